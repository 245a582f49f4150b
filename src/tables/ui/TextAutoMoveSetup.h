// The dialog "Rozsuwanie tekstów": only the selected texts, and leaders where needed; "Start"
// moves the texts apart.
#pragma once

#include <QDialog>

class QCheckBox;
class QPushButton;

class TTextAutoMoveSetupFrm : public QDialog
{
public:
    explicit TTextAutoMoveSetupFrm(QWidget *aOwner = nullptr);

    QCheckBox *CheckBoxOnlySelected = nullptr; ///< "Tylko zaznaczone teksty"
    QCheckBox *CheckBoxLeaders = nullptr;      ///< "Kreśl odnośniki w razie potrzeby"
    QPushButton *ButtonStart = nullptr;
    QPushButton *ButtonCancel = nullptr;

    /// \brief Closes the dialog and moves the texts apart with the two boxes; answers the
    /// number of texts moved.
    int ButtonStartClick();

protected:
    void showEvent(QShowEvent *aEvent) override;
};
