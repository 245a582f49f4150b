// The options dialog of Brenlow: the sheet layout and the scan limits that the tool window reads
// on every command, kept in the program's ini file through the control-state store.
#pragma once

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class TBrenlowButtonsFrm;

class TBrenlowButtonsOptionsFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TBrenlowButtonsOptionsFrm(QWidget *aParent = nullptr);

    /// \brief The tool window whose column and button choice the options set.
    void SetMainForm(TBrenlowButtonsFrm *aMain) { fMain = aMain; }

    /// \brief Stores the five controls and the button choice.
    void SaveConfig();
    /// \brief Restores the controls (when the ini file exists) and the button choice, and sets
    /// the tool window's ColumnX.
    void LoadConfig();
    void ButtonOKClick();
    void ButtonCancelClick();

    QLabel *LabelXHeaderCellText = nullptr;
    QLineEdit *EditXHeaderCellText = nullptr;
    QSpinBox *EditDefColNr = nullptr;
    QSpinBox *EditMaxRows = nullptr;
    QSpinBox *EditMaxEmptyCells = nullptr;
    QCheckBox *CheckBoxActivateCADafterZOOM = nullptr;
    QPushButton *ButtonOK = nullptr;
    QPushButton *ButtonCancel = nullptr;

private:
    QList<QObject *> StoredControls() const;
    TBrenlowButtonsFrm *fMain = nullptr;
};
