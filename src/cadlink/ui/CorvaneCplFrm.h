// The CAD platform settings dialog: the preferred order of the platforms, detection or the
// selection window, the automatic settings, and per platform the channel, VBA and product
// options. It edits the stored settings: the running link keeps the values it started with until
// the program starts again, except, in a program with the built-in editor, the choice of its
// platform (the drawing target), which follows the order and the way of choosing at once.
#pragma once

#include <QDialog>

#include <vector>

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;

class TCorvaneCplFrm : public QDialog
{
    Q_OBJECT
public:
    explicit TCorvaneCplFrm(QWidget *aParent = nullptr);

    QTabWidget *PageControl1 = nullptr;

    QWidget *TabSheetMain = nullptr; ///< "Ogólne"
    QLabel *LabelPrefCads = nullptr;
    QListWidget *ListBoxCads = nullptr; ///< display names; each item's data is its platform code
    QToolButton *ButtonPrefCADup = nullptr;
    QToolButton *ButtonPrefCADdown = nullptr;
    QGroupBox *GroupBoxNoPlatform = nullptr;
    QRadioButton *RadioButtonAutoDetectPlatform = nullptr;
    QRadioButton *RadioButtonShowSelectPlatformDialog = nullptr;
    QLabel *LabelModeInfo = nullptr;

    QWidget *TabSheetUSTN7 = nullptr; ///< platform 1
    QGroupBox *GroupBoxUSTN7Channel = nullptr;
    QRadioButton *RadioButtonUSTN7useaxauto = nullptr;
    QRadioButton *RadioButtonUSTN7usedde = nullptr;
    QCheckBox *CheckBoxUSTN7cvnLock = nullptr;
    QCheckBox *CheckBoxUSTN7UseCreateOleObject = nullptr;
    QCheckBox *CheckBoxUSTN7UsePanForZoomCenter = nullptr;

    QWidget *TabSheetUSTN = nullptr; ///< platform 2
    QCheckBox *CheckBoxUSTNcvnLock = nullptr;
    QCheckBox *CheckBoxUSTNUseCreateOleObject = nullptr;
    QCheckBox *CheckBoxUSTNcvnUseVbaMacro = nullptr;
    QCheckBox *CheckBoxUSTNcvnPreferVbaMacro = nullptr;
    QGroupBox *GroupBoxUSTNChannel = nullptr;
    QRadioButton *RadioButtonUSTNuseaxauto = nullptr;
    QRadioButton *RadioButtonUSTNusedde = nullptr;
    QCheckBox *CheckBoxUSTNUsePanForZoomCenter = nullptr;

    QWidget *TabSheetUSTNXM = nullptr; ///< platform 2, version 201
    QCheckBox *CheckBoxUSTNXMcvnLock = nullptr;
    QCheckBox *CheckBoxUSTNXMcvnUseVbaMacro = nullptr;
    QCheckBox *CheckBoxUSTNXMcvnPreferVbaMacro = nullptr;
    QCheckBox *CheckBoxUSTNXMUseCreateOleObject = nullptr;
    QCheckBox *CheckBoxUSTNXMUsePanForZoomCenter = nullptr;

    QWidget *TabSheetACAD = nullptr; ///< platform 12 (and 11)
    QCheckBox *CheckBoxACADcvnLock = nullptr;
    QCheckBox *CheckBoxACADcvnUseVbaMacro = nullptr;
    QCheckBox *CheckBoxACADcvnPreferVbaMacro = nullptr;
    QGroupBox *GroupBoxACADChannel = nullptr;
    QRadioButton *RadioButtonACADuseaxauto = nullptr;
    QRadioButton *RadioButtonACADusedde = nullptr;

    QWidget *TabSheetICAD = nullptr; ///< platform 21
    QCheckBox *CheckBoxIcadUseDXF = nullptr;
    QCheckBox *CheckBoxIcadOnlyTFW = nullptr;
    QCheckBox *CheckBoxICADcvnLock = nullptr;
    QLabel *LabelIcadClassString = nullptr;
    QLineEdit *EditcvnIcadClassString = nullptr;

    QWidget *TabSheetDCAD = nullptr; ///< platform 41
    QCheckBox *CheckBoxDCADcvnLock = nullptr;
    QCheckBox *CheckBoxDCADEx17DisableMacros = nullptr;

    QWidget *TabSheetTCAD = nullptr; ///< platform 31 (and 60)
    QCheckBox *CheckBoxTCADcvnLock = nullptr;

    QCheckBox *CheckBoxUseAutoSettings = nullptr;
    QPushButton *BitBtn1 = nullptr; ///< OK, enabled by the first change
    QPushButton *BitBtn2 = nullptr; ///< "Anuluj"

    bool ConfigIsChanged = false; ///< an option was changed (even when changed back)

    /// \brief With aAllSheets, removes the sheets of the platforms the program does not support;
    /// otherwise keeps only the sheet of aPlatform (and the general one). Then the sheet of
    /// aPlatform becomes the active page.
    void ShowSheetByCAD(int aPlatform, int aVersion, bool aAllSheets);
    /// \brief True while the sheet is one of the dialog's pages.
    bool SheetPresent(const QWidget *aSheet) const;

    /// \brief Translates the dialog and fills it from the stored settings (runs at the first
    /// showing).
    void FormShow();
    void OptionClick();
    void ListBoxCadsClick();
    void ButtonPrefCADupClick();
    void ButtonPrefCADdownClick();
    /// \brief OK: stores the common values and every present sheet's values, then closes.
    void BitBtn1Click();
    void BitBtn2Click();

protected:
    void showEvent(QShowEvent *aEvent) override;

private:
    // One platform sheet and the platform whose registry key it stands for.
    struct TCplSheet {
        QWidget *Sheet;
        int Platform;
        int Version;
    };

    void FillSheet(const TCplSheet &aSheet);
    void TakeSheet(const TCplSheet &aSheet);
    void MovePreferred(int aStep);
    void HideSheet(QWidget *aSheet);

    std::vector<TCplSheet> FSheets;
    bool FShown = false;
};

/// \brief Shows the dialog modally for the current platform (every supported platform with
/// aAllSheets). The running link's settings are parked under "Corvane\Temp" meanwhile and come
/// back as they were whichever way the dialog closed; after any change the user is told that it
/// applies at the next start of the program. In a program with the built-in editor registered, a
/// preferred order or a way of choosing the platform changed with OK is the exception: a link
/// that has chosen its platform chooses it again at once (ChooseCadPlatformAgain).
void ShowCadPlatformSettings(bool aAllSheets);
