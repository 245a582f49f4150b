// The window "Zamiana łuków na polilinie": the largest sagitta, what becomes of the source
// entities, the selection only, and whether to ask before keeping the changes. At most one
// window exists.
#pragma once

#include <QDialog>

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class TValEdit;

class TArcsToPolylinesFrm : public QDialog
{
public:
    /// \brief EAssertionFailed ("Assertion failure") when a window exists already.
    explicit TArcsToPolylinesFrm(QWidget *aOwner = nullptr);
    ~TArcsToPolylinesFrm() override;
    /// \brief The window; null when none exists.
    static TArcsToPolylinesFrm *Instance();

    QLabel *LabelMaximumArrow = nullptr;
    TValEdit *ValEditArrow = nullptr;
    QGroupBox *RadioGroupMode = nullptr;
    QButtonGroup *RadioGroupModeButtons = nullptr;
    QRadioButton *RadioGroupModeItems[3] = {};
    QCheckBox *CheckBoxOnlySelected = nullptr;
    QCheckBox *CheckBoxConfirm = nullptr;
    QPushButton *ButtonStart = nullptr;
    QPushButton *ButtonCancel = nullptr;

    int Mode() const;
    /// \brief Runs the conversion with the window's settings (the window closed with OK first);
    /// answers the number of new polylines.
    int ButtonStartClick();

protected:
    void showEvent(QShowEvent *aEvent) override;
};
