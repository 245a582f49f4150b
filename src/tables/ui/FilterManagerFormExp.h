// The expression editor "Warunek filtrowania": a filter expression written by typing, by double
// clicking attribute names and operators, or by dropping a table cell's text, optionally saved
// under a name. Cells of the attribute table are dragged as CellTextMimeType.
#pragma once

#include <QDialog>

#include <functional>

class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QLabel;
class QMimeData;

/// \brief The MIME type of a dragged table cell's text (UTF-8).
inline constexpr const char *CellTextMimeType = "application/x-carthis-cell-text";

/// \brief The mime data of a dragged cell: its text as CellTextMimeType and as plain text.
QMimeData *MakeCellTextMimeData(const QString &aText);
/// \brief A value for an expression: in single quotes, inner single quotes doubled.
QString QuoteFilterValue(const QString &aText);

class TfrmFilterManagerFormExp : public QDialog
{
public:
    explicit TfrmFilterManagerFormExp(QWidget *aOwner = nullptr);
    ~TfrmFilterManagerFormExp() override;

    QString Value() const;
    void SetValue(const QString &aValue);
    /// \brief True for a plain value, false for an expression (the default).
    bool Simple() const;
    void SetSimple(bool aSimple);
    QString FilterName() const;
    void SetFilterName(const QString &aName);
    void SetFilterName(const QString &aName, bool aEnabled);
    bool FilterNameRequired() const { return fFilterNameRequired; }
    void SetFilterNameRequired(bool aRequired);
    void AddAttribute(const QString &aValue);
    /// \brief Appends a value to the expression, quoted (a dropped or chosen cell).
    void AppendQuotedValue(const QString &aText);

    /// \brief Called with the editor after "Zastosuj" closed it.
    std::function<void(TfrmFilterManagerFormExp *)> OnSave;
    /// \brief Called with the editor when it closes in any way.
    std::function<void(TfrmFilterManagerFormExp *)> OnCloseWindow;

    QLineEdit *EditFilter = nullptr;
    QLineEdit *EditName = nullptr;
    QLabel *LabelName = nullptr;
    QRadioButton *RadioValue = nullptr;
    QRadioButton *RadioExpression = nullptr;
    QListWidget *ListOperators = nullptr;
    QListWidget *ListAttributes = nullptr;
    QPushButton *ButtonApply = nullptr;

    /// \brief "Zastosuj": closes the editor with OK and calls OnSave.
    void ButtonApplyClick();

protected:
    void showEvent(QShowEvent *aEvent) override;
    void done(int aResult) override;
    bool eventFilter(QObject *aWatched, QEvent *aEvent) override;

private:
    void UpdateApply();
    bool fFilterNameRequired = false;
    bool fClosed = false;
};
