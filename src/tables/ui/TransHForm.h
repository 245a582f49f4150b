// The height transformation window "Translacja, zaokrąglanie, aktualizacja rzędnych": the
// operation (a constant shift or the heights of the point table), a height range, the precision
// of the new labels and whether the elements move in Z. One window serves the program's run, so
// its options persist between uses.
#pragma once

#include "TransH.h"

#include <QDialog>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QRadioButton;
class QSpinBox;
class TValEdit;
class TTrelvoService;

class TTransHfrm : public QDialog
{
public:
    explicit TTransHfrm(QWidget *aOwner = nullptr);

    QGroupBox *RadioGroupOperation = nullptr; ///< "Rodzaj operacji"
    QRadioButton *RadioButtonDH = nullptr;
    TValEdit *ValEditDH = nullptr;
    QRadioButton *RadioButtonUpd = nullptr;
    QCheckBox *CheckBoxHRange = nullptr;
    QLabel *Label1 = nullptr;
    TValEdit *ValEditHmin = nullptr;
    QLabel *Label2 = nullptr;
    TValEdit *ValEditHmax = nullptr;
    QGroupBox *GroupBoxPrecision = nullptr; ///< "Precyzja rzędnej"
    QRadioButton *RadioButtonOrg = nullptr;
    QRadioButton *RadioButtonPrecFixed = nullptr;
    QSpinBox *SpinEditPrec = nullptr;
    QCheckBox *CheckBox3D = nullptr;
    QPushButton *ButtonStart = nullptr;
    QPushButton *ButtonCancel = nullptr;

    /// \brief The whole command: the window (made once) shown modally, the transformation run on
    /// "Start" with the window's options.
    static void Execute(const std::shared_ptr<IFormOwner> &aOwner, TTrelvoService &aService);
    /// \brief The window of the program's run; null before its first use.
    static TTransHfrm *Instance();

    /// \brief The controls as options, and back.
    TTransHOptions Options() const;
    void SetOptions(const TTransHOptions &aOptions);
    /// \brief Enables the range edits with the box, the precision with "Ustalona".
    void UpdateEnabled();
    void RadioButtonDHClick();

protected:
    void showEvent(QShowEvent *aEvent) override;
};

/// \brief Installs the height transformation's window and its wait window as the drawing
/// services' hooks (the program's start).
void RegisterTrelvoForms();
