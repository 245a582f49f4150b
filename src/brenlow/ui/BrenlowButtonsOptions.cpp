/*
 * Builds the options dialog and keeps its settings in the application's ini file. The controls
 * themselves hold the current values, so loading and saving work directly on the widgets. OK
 * writes them and then reads them back, while Cancel only reads, which replaces unsaved edits with
 * the stored values. Loading also passes the start column and the choice of button set on to the
 * main window when one is linked.
 */
#include "BrenlowButtonsOptions.h"

#include "AppIniFile.h"
#include "BrenlowButtonsMain.h"
#include "ControlState.h"
#include "LangUi.h"

#include <QAction>
#include <QCheckBox>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TBrenlowButtonsOptionsFrm::TBrenlowButtonsOptionsFrm(QWidget *aParent) : QDialog(aParent)
{
    setObjectName(QStringLiteral("BrenlowButtonsOptionsFrm"));
    setWindowTitle(QStringLiteral("Opcje"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    auto *form = new QFormLayout;

    EditXHeaderCellText = new QLineEdit(this);
    EditXHeaderCellText->setObjectName(QStringLiteral("EditXHeaderCellText"));
    EditXHeaderCellText->setEnabled(false);
    LabelXHeaderCellText = new QLabel(QStringLiteral("Nagłówek kolumny zawierającej współrzędne X:"), this);
    LabelXHeaderCellText->setEnabled(false);
    form->addRow(LabelXHeaderCellText, EditXHeaderCellText);

    EditDefColNr = new QSpinBox(this);
    EditDefColNr->setObjectName(QStringLiteral("EditDefColNr"));
    // The lower bound of 1 means LoadConfig can't hand the main window a column of 0 or less.
    EditDefColNr->setRange(1, 9999);
    EditDefColNr->setValue(2);
    EditDefColNr->setToolTip(QStringLiteral("Numer kolumny ze współrzędną X"));
    form->addRow(QStringLiteral("Domyślny numer kolumny zawierającej współrzędne X:"), EditDefColNr);

    EditMaxRows = new QSpinBox(this);
    EditMaxRows->setObjectName(QStringLiteral("EditMaxRows"));
    EditMaxRows->setRange(1, 999999999);
    EditMaxRows->setSingleStep(1000);
    // The range has to be set first: a new QSpinBox stops at 99 and would cut 10000 down to that.
    EditMaxRows->setValue(10000);
    form->addRow(QStringLiteral("Maksymalna liczba wierszy do przeszukiwania:"), EditMaxRows);

    EditMaxEmptyCells = new QSpinBox(this);
    EditMaxEmptyCells->setObjectName(QStringLiteral("EditMaxEmptyCells"));
    EditMaxEmptyCells->setRange(0, 999999999);
    EditMaxEmptyCells->setValue(100);
    form->addRow(QStringLiteral("Przerwij przeszukiwanie jeśli liczba kolejnych pustych komórek przekroczy:"),
                 EditMaxEmptyCells);

    CheckBoxActivateCADafterZOOM = new QCheckBox(QStringLiteral("Uaktywnij okno CAD po użyciu przycisku ZOOM"), this);
    CheckBoxActivateCADafterZOOM->setObjectName(QStringLiteral("CheckBoxActivateCADafterZOOM"));
    form->addRow(CheckBoxActivateCADafterZOOM);

    ButtonOK = new QPushButton(QStringLiteral("OK"), this);
    ButtonOK->setObjectName(QStringLiteral("ButtonOK"));
    ButtonOK->setDefault(true);
    ButtonCancel = new QPushButton(QStringLiteral("Anuluj"), this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ButtonOK);
    buttons->addWidget(ButtonCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // These are the same five controls that StoredControls returns; keep both places in step when
    // adding a setting.
    SetStoredControlClass(EditXHeaderCellText, QStringLiteral("TEdit"));
    for (QSpinBox *spin : {EditDefColNr, EditMaxRows, EditMaxEmptyCells})
        SetStoredControlClass(spin, QStringLiteral("TSpinEdit"));
    SetStoredControlClass(CheckBoxActivateCADafterZOOM, QStringLiteral("TCheckBox"));

    connect(ButtonOK, &QPushButton::clicked, this, [this] {
        // Saving comes before accept(), so the ini file and the main window are already up to date
        // when the dialog reports acceptance.
        ButtonOKClick();
        accept();
    });
    connect(ButtonCancel, &QPushButton::clicked, this, [this] {
        ButtonCancelClick();
        reject();
    });
}

QList<QObject *> TBrenlowButtonsOptionsFrm::StoredControls() const
{
    return {EditDefColNr, EditXHeaderCellText, CheckBoxActivateCADafterZOOM, EditMaxRows, EditMaxEmptyCells};
}

void TBrenlowButtonsOptionsFrm::SaveConfig()
{
    const bool opened = OpenAppIniFile();
    WriteControlsState(*AppIniFileObject(), StoredControls());
    // The button set lives in the main window's menu, not in this dialog; with no window linked, 0
    // is written.
    AppIniWriteInteger(QStringLiteral("Buttons"), QStringLiteral("All"),
                       fMain && fMain->MenuItemButtonsAll->isChecked() ? 1 : 0);
    if (opened)
        CloseAppIniFile();
}

void TBrenlowButtonsOptionsFrm::LoadConfig()
{
    const bool opened = OpenAppIniFile();
    // With no ini file yet, the controls keep the values they have, such as column 2 and 10000
    // rows from the constructor.
    if (QFileInfo::exists(GetAppIniFileName()))
        ReadControlsState(*AppIniFileObject(), StoredControls());
    // Only a stored 1 selects the full set; a missing entry reads as 0 and gives the standard one.
    const bool all = AppIniReadInteger(QStringLiteral("Buttons"), QStringLiteral("All"), 0) == 1;
    if (opened)
        CloseAppIniFile();
    if (fMain) {
        fMain->MenuItemButtonsAll->setChecked(all);
        fMain->MenuItemButtonsStandard->setChecked(!all);
        // Must follow ReadControlsState, or the window would get the column from before the load.
        fMain->ColumnX = EditDefColNr->value();
    }
}

void TBrenlowButtonsOptionsFrm::ButtonOKClick()
{
    // Loading first would overwrite the user's edits with the old stored values.
    SaveConfig();
    LoadConfig();
}

void TBrenlowButtonsOptionsFrm::ButtonCancelClick()
{
    LoadConfig();
}
