// A one-line edit that holds a number: shown with a decimal comma and a fixed number of
// decimals, read back from whatever the user typed (a point or a comma).
#pragma once

#include <QLineEdit>

#include <functional>

class TValEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit TValEdit(QWidget *aParent = nullptr);

    /// \brief The text read leniently (text holding no number reads as 0).
    long double Value() const;
    /// \brief Precision decimals (the shortest form when negative), the decimal mark a comma.
    void SetValue(long double aValue);
    int Precision() const { return FPrecision; }
    /// \brief Stores the precision and rewrites the value with it.
    void SetPrecision(int aValue);
    /// \brief Value rounded to the nearest integer, halves to the even neighbour.
    int RoundValue() const;

    /// \brief A handler a form assigns to leaving the edit: it takes the place of the rewrite.
    std::function<void(QObject *)> OnExit;

protected:
    void keyPressEvent(QKeyEvent *aEvent) override;
    void focusOutEvent(QFocusEvent *aEvent) override;

private:
    int FPrecision = 2;
};
