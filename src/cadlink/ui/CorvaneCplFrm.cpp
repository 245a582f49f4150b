/*
 * Shows and stores the CAD platform settings, one tab sheet per platform beside a general sheet.
 * The link's settings are global variables that hold one platform at a time, so both filling the
 * window and storing it walk the visible sheets: switch the globals to the sheet's platform, load,
 * then copy to or from its controls. ShowCadPlatformSettings brackets this by copying the running
 * link's values first and putting them back afterwards. The sheets must be chosen before the
 * window is first shown, because that is when the visible ones are filled.
 */
#include "CorvaneCplFrm.h"

#include "CadLinkEditor.h"
#include "CadLinkSettings.h"
#include "CadLinkStartup.h"
#include "Corvane.h"
#include "Lang.h"
#include "LangUi.h"
#include "RvxDialogs.h"

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <array>

namespace {

// The base name under which the running link's settings are parked while the dialog is open.
const QString CplParkedBaseName = QStringLiteral("Corvane\\Temp");

// Every variable that loading the settings sets, with the platform they were loaded for. The
// registry copy under "Corvane\Temp" holds only the values stored for the running platform, not
// those the link changed by itself at its start (VBA off on IntelliCAD, the channel switched by
// the automatic settings): the running link gets these back from here.
struct TCplRunningSettings {
    // The initialisers read the globals when the object is constructed, so declaring a variable of
    // this type is what takes the snapshot. A setting added to the link needs a field here and a
    // line in Restore, or the running link keeps whatever value the dialog loaded last.
    int Platform = CadPlatform;
    int Version = CadVersion;
    std::array<int, 8> PreferredPlatforms = CadPreferredPlatforms;
    bool AutoDetectPlatform = CadAutoDetectPlatform;
    bool UseAutoSettings = CadUseAutoSettings;
    bool UseOle = CadUseOle;
    int GetComObjMode = CadGetComObjMode;
    bool UseVba = CadUseVba;
    bool PreferVba = CadPreferVba;
    bool KeepConnection = CadKeepConnection;
    bool IcadUseDxf = CadIcadUseDxf;
    bool IcadTestRasterObjBug = CadIcadTestRasterObjBug;
    bool IcadOnlyTfw = CadIcadOnlyTfw;
    QString IcadClassString = CadIcadClassString;
    bool UstnUsePanForZoomCenter = CadUstnUsePanForZoomCenter;
    bool DcadEx17DisableMacros = CadDcadEx17DisableMacros;
    int CodePage = CadLinkCodePage;

    // Writes the snapshot back into the globals alone and stores nothing. It has to follow the
    // last load of the settings, since a later load would overwrite it again.
    void Restore() const
    {
        CadPlatform = Platform;
        CadVersion = Version;
        CadPreferredPlatforms = PreferredPlatforms;
        CadAutoDetectPlatform = AutoDetectPlatform;
        CadUseAutoSettings = UseAutoSettings;
        CadUseOle = UseOle;
        CadGetComObjMode = GetComObjMode;
        CadUseVba = UseVba;
        CadPreferVba = PreferVba;
        CadKeepConnection = KeepConnection;
        CadIcadUseDxf = IcadUseDxf;
        CadIcadTestRasterObjBug = IcadTestRasterObjBug;
        CadIcadOnlyTfw = IcadOnlyTfw;
        CadIcadClassString = IcadClassString;
        CadUstnUsePanForZoomCenter = UstnUsePanForZoomCenter;
        CadDcadEx17DisableMacros = DcadEx17DisableMacros;
        CadLinkCodePage = CodePage;
    }
};

QString CplBit(bool aValue)
{
    return aValue ? QStringLiteral("1") : QStringLiteral("0");
}

// The parent given here makes the box a descendant of the dialog, which is how the constructor's
// findChildren loop reaches it to connect the change signal.
QCheckBox *CplCheckBox(QWidget *aParent, const char *aName, const QString &aText)
{
    auto *box = new QCheckBox(aText, aParent);
    box->setObjectName(QLatin1String(aName));
    return box;
}

QRadioButton *CplRadioButton(QWidget *aParent, const char *aName, const QString &aText)
{
    auto *button = new QRadioButton(aText, aParent);
    button->setObjectName(QLatin1String(aName));
    return button;
}

QWidget *CplSheet(QTabWidget *aPages, const char *aName, const QString &aCaption)
{
    // Created without a parent because addTab takes the page over; from then on the tab widget
    // owns it and the controls placed on it.
    auto *sheet = new QWidget;
    sheet->setObjectName(QLatin1String(aName));
    aPages->addTab(sheet, aCaption);
    return sheet;
}

// The channel group of a sheet: COM automation or DDE.
QGroupBox *CplChannelGroup(QWidget *aSheet, const char *aName, const char *aOleName, const char *aDdeName,
                           QRadioButton *&aOle, QRadioButton *&aDde)
{
    auto *group = new QGroupBox(QStringLiteral("Technologia komunikacji"), aSheet);
    group->setObjectName(QLatin1String(aName));
    // Both buttons have the group box as parent, and Qt makes radio buttons with the same parent
    // exclude one another. The pair of one sheet therefore does not disturb the pair of another.
    // The two pointers are handed back through the reference parameters, so the call must come
    // before they are used.
    aOle = CplRadioButton(group, aOleName, QStringLiteral("użyj OLE Automation (większa wydajność)"));
    aDde = CplRadioButton(group, aDdeName, QStringLiteral("użyj DDE (większa kompatybilność)"));
    auto *layout = new QVBoxLayout(group);
    layout->addWidget(aOle);
    layout->addWidget(aDde);
    return group;
}

// The sheet's layout: its controls one below the other, from the top.
void CplStack(QWidget *aSheet, std::initializer_list<QWidget *> aControls)
{
    auto *layout = new QVBoxLayout(aSheet);
    for (QWidget *control : aControls)
        layout->addWidget(control);
    // The stretch takes up the spare height of a sheet with few controls, such as the TurboCAD one
    // with its single box, when a fuller sheet sets the height of the window.
    layout->addStretch(1);
}

} // namespace

// Builds the controls, layouts and connections without reading any of the link's settings; the
// values arrive in FormShow, once it is known which sheets stay visible. The order matters near
// the end: the signals are connected by searching for the existing children, so the controls must
// all be created before that.
TCorvaneCplFrm::TCorvaneCplFrm(QWidget *aParent)
    : QDialog(aParent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                           Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("CorvanecplFrm"));
    setWindowTitle(QStringLiteral("Ustawienia platform CAD"));

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    // Every sheet's tab in sight: the window grows to the tabs instead of scrolling them.
    PageControl1->setUsesScrollButtons(false);
    PageControl1->setElideMode(Qt::ElideNone);

    // General sheet
    TabSheetMain = CplSheet(PageControl1, "TabSheetMain", QStringLiteral("Ogólne"));
    LabelPrefCads = new QLabel(QStringLiteral("Preferowane platformy CAD:"), TabSheetMain);
    LabelPrefCads->setObjectName(QStringLiteral("LabelPrefCads"));
    ListBoxCads = new QListWidget(TabSheetMain);
    ListBoxCads->setObjectName(QStringLiteral("ListBoxCads"));
    ListBoxCads->setSelectionMode(QAbstractItemView::SingleSelection);
    LabelPrefCads->setBuddy(ListBoxCads);
    ButtonPrefCADup = new QToolButton(TabSheetMain);
    ButtonPrefCADup->setObjectName(QStringLiteral("ButtonPrefCADup"));
    ButtonPrefCADup->setArrowType(Qt::UpArrow);
    ButtonPrefCADup->setToolTip(QStringLiteral("Przesuń w górę"));
    // No row is selected yet. ListBoxCadsClick enables the arrows as soon as a row that can move
    // becomes the current one.
    ButtonPrefCADup->setEnabled(false);
    ButtonPrefCADdown = new QToolButton(TabSheetMain);
    ButtonPrefCADdown->setObjectName(QStringLiteral("ButtonPrefCADdown"));
    ButtonPrefCADdown->setArrowType(Qt::DownArrow);
    ButtonPrefCADdown->setToolTip(QStringLiteral("Przesuń w dół"));
    ButtonPrefCADdown->setEnabled(false);
    GroupBoxNoPlatform = new QGroupBox(QStringLiteral("Jeżeli nie określono platformy CAD:"), TabSheetMain);
    GroupBoxNoPlatform->setObjectName(QStringLiteral("GroupBoxNoPlatform"));
    RadioButtonAutoDetectPlatform = CplRadioButton(GroupBoxNoPlatform, "RadioButtonAutoDetectPlatform",
                                                   QStringLiteral("Rozpoznaj automatycznie uruchomioną platformę CAD"));
    RadioButtonShowSelectPlatformDialog = CplRadioButton(GroupBoxNoPlatform, "RadioButtonShowSelectPlatformDialog",
                                                         QStringLiteral("Wyświetl okno wyboru platformy CAD"));
    auto *detection = new QVBoxLayout(GroupBoxNoPlatform);
    detection->addWidget(RadioButtonAutoDetectPlatform);
    detection->addWidget(RadioButtonShowSelectPlatformDialog);
    LabelModeInfo = new QLabel(TabSheetMain);
    LabelModeInfo->setObjectName(QStringLiteral("LabelModeInfo"));
    {
        auto *arrows = new QVBoxLayout;
        arrows->addWidget(ButtonPrefCADup);
        arrows->addWidget(ButtonPrefCADdown);
        arrows->addStretch(1);
        auto *list = new QHBoxLayout;
        list->addWidget(ListBoxCads, 1);
        list->addLayout(arrows);
        auto *layout = new QVBoxLayout(TabSheetMain);
        layout->addWidget(LabelPrefCads);
        layout->addLayout(list, 1);
        layout->addWidget(GroupBoxNoPlatform);
        layout->addWidget(LabelModeInfo);
    }

    // MicroStation 95/SE/V7/J
    TabSheetUSTN7 = CplSheet(PageControl1, "TabSheetUSTN7", QStringLiteral("MicroStation 95/SE/V7/J"));
    GroupBoxUSTN7Channel = CplChannelGroup(TabSheetUSTN7, "GroupBoxUSTN7Channel", "RadioButtonUSTN7useaxauto",
                                           "RadioButtonUSTN7usedde", RadioButtonUSTN7useaxauto, RadioButtonUSTN7usedde);
    CheckBoxUSTN7cvnLock = CplCheckBox(TabSheetUSTN7, "CheckBoxUSTN7cvnLock", QStringLiteral("Utrzymuj stałe połączenie"));
    CheckBoxUSTN7UseCreateOleObject = CplCheckBox(TabSheetUSTN7, "CheckBoxUSTN7UseCreateOleObject",
                                                  QStringLiteral("Zezwalaj na wywołania CreateOleObject"));
    CheckBoxUSTN7UsePanForZoomCenter = CplCheckBox(TabSheetUSTN7, "CheckBoxUSTN7UsePanForZoomCenter",
                                                   QStringLiteral("Użyj komendy PAN VIEW zamiast centrowania widoku"));
    CplStack(TabSheetUSTN7, {GroupBoxUSTN7Channel, CheckBoxUSTN7cvnLock, CheckBoxUSTN7UseCreateOleObject,
                             CheckBoxUSTN7UsePanForZoomCenter});

    // MicroStation V8
    TabSheetUSTN = CplSheet(PageControl1, "TabSheetUSTN", QStringLiteral("MicroStation V8"));
    CheckBoxUSTNcvnLock = CplCheckBox(TabSheetUSTN, "CheckBoxUSTNcvnLock", QStringLiteral("Utrzymuj stałe połączenie"));
    CheckBoxUSTNUseCreateOleObject = CplCheckBox(TabSheetUSTN, "CheckBoxUSTNUseCreateOleObject",
                                                 QStringLiteral("Zezwalaj na wywołania CreateOleObject"));
    CheckBoxUSTNcvnUseVbaMacro = CplCheckBox(TabSheetUSTN, "CheckBoxUSTNcvnUseVbaMacro",
                                             QStringLiteral("Zezwalaj na wykonywanie makr VBA"));
    CheckBoxUSTNcvnPreferVbaMacro = CplCheckBox(TabSheetUSTN, "CheckBoxUSTNcvnPreferVbaMacro",
                                                QStringLiteral("Preferuj realizację funkcji przy pomocy makr VBA"));
    GroupBoxUSTNChannel = CplChannelGroup(TabSheetUSTN, "GroupBoxUSTNChannel", "RadioButtonUSTNuseaxauto",
                                          "RadioButtonUSTNusedde", RadioButtonUSTNuseaxauto, RadioButtonUSTNusedde);
    CheckBoxUSTNUsePanForZoomCenter = CplCheckBox(TabSheetUSTN, "CheckBoxUSTNUsePanForZoomCenter",
                                                  QStringLiteral("Użyj komendy PAN VIEW zamiast centrowania widoku"));
    CplStack(TabSheetUSTN, {CheckBoxUSTNcvnLock, CheckBoxUSTNUseCreateOleObject, CheckBoxUSTNcvnUseVbaMacro,
                            CheckBoxUSTNcvnPreferVbaMacro, GroupBoxUSTNChannel, CheckBoxUSTNUsePanForZoomCenter});

    // MicroStation XM: automation only, no channel to choose
    TabSheetUSTNXM = CplSheet(PageControl1, "TabSheetUSTNXM", QStringLiteral("MicroStation XM"));
    CheckBoxUSTNXMcvnLock = CplCheckBox(TabSheetUSTNXM, "CheckBoxUSTNXMcvnLock",
                                        QStringLiteral("Utrzymuj stałe połączenie"));
    CheckBoxUSTNXMcvnUseVbaMacro = CplCheckBox(TabSheetUSTNXM, "CheckBoxUSTNXMcvnUseVbaMacro",
                                               QStringLiteral("Zezwalaj na wykonywanie makr VBA"));
    CheckBoxUSTNXMcvnPreferVbaMacro = CplCheckBox(TabSheetUSTNXM, "CheckBoxUSTNXMcvnPreferVbaMacro",
                                                  QStringLiteral("Preferuj realizację funkcji przy pomocy makr VBA"));
    CheckBoxUSTNXMUseCreateOleObject = CplCheckBox(TabSheetUSTNXM, "CheckBoxUSTNXMUseCreateOleObject",
                                                   QStringLiteral("Zezwalaj na wywołania CreateOleObject"));
    CheckBoxUSTNXMUsePanForZoomCenter = CplCheckBox(TabSheetUSTNXM, "CheckBoxUSTNXMUsePanForZoomCenter",
                                                    QStringLiteral("Użyj komendy PAN VIEW zamiast centrowania widoku"));
    CplStack(TabSheetUSTNXM, {CheckBoxUSTNXMcvnLock, CheckBoxUSTNXMcvnUseVbaMacro, CheckBoxUSTNXMcvnPreferVbaMacro,
                              CheckBoxUSTNXMUseCreateOleObject, CheckBoxUSTNXMUsePanForZoomCenter});

    // AutoCAD
    TabSheetACAD = CplSheet(PageControl1, "TabSheetACAD", QStringLiteral("AutoCAD"));
    CheckBoxACADcvnLock = CplCheckBox(TabSheetACAD, "CheckBoxACADcvnLock", QStringLiteral("Utrzymuj stałe połączenie"));
    CheckBoxACADcvnUseVbaMacro = CplCheckBox(TabSheetACAD, "CheckBoxACADcvnUseVbaMacro",
                                             QStringLiteral("Zezwalaj na wykonywanie makr VBA"));
    CheckBoxACADcvnPreferVbaMacro = CplCheckBox(TabSheetACAD, "CheckBoxACADcvnPreferVbaMacro",
                                                QStringLiteral("Preferuj realizację funkcji przy pomocy makr VBA"));
    GroupBoxACADChannel = CplChannelGroup(TabSheetACAD, "GroupBoxACADChannel", "RadioButtonACADuseaxauto",
                                          "RadioButtonACADusedde", RadioButtonACADuseaxauto, RadioButtonACADusedde);
    CplStack(TabSheetACAD,
             {CheckBoxACADcvnLock, CheckBoxACADcvnUseVbaMacro, CheckBoxACADcvnPreferVbaMacro, GroupBoxACADChannel});

    // IntelliCAD
    TabSheetICAD = CplSheet(PageControl1, "TabSheetICAD", QStringLiteral("IntelliCAD"));
    CheckBoxIcadUseDXF = CplCheckBox(TabSheetICAD, "CheckBoxIcadUseDXF", QStringLiteral("Wstawiaj rastry jako blok DXF"));
    CheckBoxIcadOnlyTFW = CplCheckBox(
        TabSheetICAD, "CheckBoxIcadOnlyTFW",
        QStringLiteral("używaj georeferencji tylko z rozszerzeniem TFW (zalecane dla starszych wersji)"));
    CheckBoxICADcvnLock = CplCheckBox(TabSheetICAD, "CheckBoxICADcvnLock", QStringLiteral("Utrzymuj stałe połączenie"));
    LabelIcadClassString = new QLabel(QStringLiteral("Ciąg klasy obiektu:"), TabSheetICAD);
    LabelIcadClassString->setObjectName(QStringLiteral("LabelIcadClassString"));
    // This text is just a starting value: FillSheet replaces it with the stored class string when
    // the IntelliCAD sheet is visible, and when the sheet is hidden the text is not read back.
    EditcvnIcadClassString = new QLineEdit(QStringLiteral("ICAD.Application"), TabSheetICAD);
    EditcvnIcadClassString->setObjectName(QStringLiteral("EditcvnIcadClassString"));
    LabelIcadClassString->setBuddy(EditcvnIcadClassString);
    CplStack(TabSheetICAD,
             {CheckBoxIcadUseDXF, CheckBoxIcadOnlyTFW, CheckBoxICADcvnLock, LabelIcadClassString, EditcvnIcadClassString});

    // DesignCAD
    TabSheetDCAD = CplSheet(PageControl1, "TabSheetDCAD", QStringLiteral("DesignCAD"));
    CheckBoxDCADcvnLock = CplCheckBox(TabSheetDCAD, "CheckBoxDCADcvnLock", QStringLiteral("Utrzymuj stałe połączenie"));
    CheckBoxDCADEx17DisableMacros = CplCheckBox(TabSheetDCAD, "CheckBoxDCADEx17DisableMacros",
                                                QStringLiteral("Nie używaj makr w wersji Express v17"));
    CplStack(TabSheetDCAD, {CheckBoxDCADcvnLock, CheckBoxDCADEx17DisableMacros});

    // TurboCAD and CorelDRAW
    TabSheetTCAD = CplSheet(PageControl1, "TabSheetTCAD", QStringLiteral("TurboCAD, CorelDRAW"));
    CheckBoxTCADcvnLock = CplCheckBox(TabSheetTCAD, "CheckBoxTCADcvnLock", QStringLiteral("Utrzymuj stałe połączenie"));
    CplStack(TabSheetTCAD, {CheckBoxTCADcvnLock});

    CheckBoxUseAutoSettings = CplCheckBox(this, "CheckBoxUseAutoSettings", QStringLiteral("użyj ustawień automatycznych"));
    BitBtn1 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setDefault(true);
    // OK stays disabled until OptionClick reports a change, so an untouched dialog can only be
    // cancelled or closed.
    BitBtn1->setEnabled(false);
    BitBtn2 = new QPushButton(QStringLiteral("Anuluj"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(CheckBoxUseAutoSettings);
    bottom->addStretch(1);
    bottom->addWidget(BitBtn1);
    bottom->addWidget(BitBtn2);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl1);
    layout->addLayout(bottom);
    // The window keeps to the size its layout asks for, so it adapts by itself when sheets are
    // hidden or translated texts change the widths.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // Each entry ties a sheet to the platform and version under which its values are loaded and
    // saved. The two MicroStation sheets share the code cadUstn and differ in the version: 201 for
    // XM, 0 for V8. The general sheet is not in the table, since its values are common to the
    // platforms, so the loops over the table neither hide nor fill it.
    FSheets = {{TabSheetUSTN7, cadUstn7, 0}, {TabSheetUSTN, cadUstn, 0},     {TabSheetUSTNXM, cadUstn, 201},
               {TabSheetACAD, cadAcad, 0},   {TabSheetICAD, cadIcad, 0},     {TabSheetDCAD, cadDesignCad, 0},
               {TabSheetTCAD, cadTurboCad, 0}};

    // Every option's change, also one made while the dialog fills itself (FormShow clears it).
    for (QCheckBox *box : findChildren<QCheckBox *>())
        connect(box, &QCheckBox::toggled, this, &TCorvaneCplFrm::OptionClick);
    // Choosing the other button of a pair emits toggled twice, once for each button. That does no
    // harm, as OptionClick merely sets a flag and enables OK.
    for (QRadioButton *button : findChildren<QRadioButton *>())
        connect(button, &QRadioButton::toggled, this, &TCorvaneCplFrm::OptionClick);
    // textChanged is also emitted by setText, so filling the field counts as a change until
    // FormShow clears the flag at its end.
    connect(EditcvnIcadClassString, &QLineEdit::textChanged, this, &TCorvaneCplFrm::OptionClick);
    connect(ListBoxCads, &QListWidget::currentRowChanged, this, &TCorvaneCplFrm::ListBoxCadsClick);
    connect(ButtonPrefCADup, &QToolButton::clicked, this, &TCorvaneCplFrm::ButtonPrefCADupClick);
    connect(ButtonPrefCADdown, &QToolButton::clicked, this, &TCorvaneCplFrm::ButtonPrefCADdownClick);
    connect(BitBtn1, &QPushButton::clicked, this, &TCorvaneCplFrm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TCorvaneCplFrm::BitBtn2Click);
}

// A hidden tab keeps its index in the tab widget, so the index alone does not tell whether the
// sheet is in use; the visibility has to be asked too. FormShow and BitBtn1Click rely on this test
// to choose the platforms they load and save.
bool TCorvaneCplFrm::SheetPresent(const QWidget *aSheet) const
{
    const int index = PageControl1->indexOf(const_cast<QWidget *>(aSheet));
    return index >= 0 && PageControl1->isTabVisible(index);
}

// Hides the tab but leaves the page and its controls in place, so the member pointers stay valid.
// A hidden sheet is neither filled nor saved, which leaves the stored values of its platform as
// they are.
void TCorvaneCplFrm::HideSheet(QWidget *aSheet)
{
    const int index = PageControl1->indexOf(aSheet);
    if (index >= 0)
        PageControl1->setTabVisible(index, false);
}

// Decides which platform sheets take part, and so which platforms are loaded and stored. With
// aAllSheets the sheets of unsupported platforms are hidden; without it all but the sheet of the
// given platform. It only hides and does not bring a sheet back, so it is meant for a newly built
// form, before it is shown.
void TCorvaneCplFrm::ShowSheetByCAD(int aPlatform, int aVersion, bool aAllSheets)
{
    // The sheet that stands for a platform code; TurboCAD's serves CorelDRAW too.
    auto sheetOf = [this](int aCode, int aVer) -> QWidget * {
        switch (aCode) {
        case cadUstn7:
            return TabSheetUSTN7;
        case cadUstn:
            // Version 201 leads to the XM sheet; any other version of cadUstn, 0 included, leads
            // to the V8 sheet. The number must agree with the one in FSheets.
            return aVer == 201 ? TabSheetUSTNXM : TabSheetUSTN;
        case cadAcadR14:
        case cadAcad:
            return TabSheetACAD;
        case cadIcad:
            return TabSheetICAD;
        case cadDesignCad:
            return TabSheetDCAD;
        case cadTurboCad:
        case cadCorelDraw:
            return TabSheetTCAD;
        default:
            return nullptr;
        }
    };
    QWidget *current = sheetOf(aPlatform, aVersion);
    if (aAllSheets) {
        if (!IsCadPlatformSupported(cadUstn7))
            HideSheet(TabSheetUSTN7);
        if (!IsCadPlatformSupported(cadUstn)) {
            HideSheet(TabSheetUSTN);
            HideSheet(TabSheetUSTNXM);
        }
        // The sheet serves two platform codes and goes only when neither is supported. The same
        // holds for the sheet shared by TurboCAD and CorelDRAW below.
        if (!IsCadPlatformSupported(cadAcadR14) && !IsCadPlatformSupported(cadAcad))
            HideSheet(TabSheetACAD);
        if (!IsCadPlatformSupported(cadIcad))
            HideSheet(TabSheetICAD);
        if (!IsCadPlatformSupported(cadDesignCad))
            HideSheet(TabSheetDCAD);
        if (!IsCadPlatformSupported(cadTurboCad) && !IsCadPlatformSupported(cadCorelDraw))
            HideSheet(TabSheetTCAD);
    } else {
        // A platform code without a sheet gives a null current, which differs from every entry, so
        // all platform sheets are hidden and the general one remains. BitBtn1Click then stores the
        // common values through its separate branch.
        for (const TCplSheet &sheet : FSheets)
            if (sheet.Sheet != current)
                HideSheet(sheet.Sheet);
    }
    // With aAllSheets the current platform's own sheet may just have been hidden as unsupported,
    // so its presence is checked before it is brought to the front.
    if (current && SheetPresent(current))
        PageControl1->setCurrentWidget(current);
}

void TCorvaneCplFrm::showEvent(QShowEvent *aEvent)
{
    // A window can receive several show events, for instance when it is hidden and shown again.
    // Filling it a second time would replace what the user has entered with the stored values, so
    // the flag lets FormShow run once per form. It runs before the base handler, so that the
    // controls are filled by then.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
    QDialog::showEvent(aEvent);
}

// Copies the globals into the controls of one sheet. The caller must have loaded the settings for
// that sheet's platform just before, because the same globals, CadKeepConnection for example, feed
// several sheets with different values.
void TCorvaneCplFrm::FillSheet(const TCplSheet &aSheet)
{
    // The mode is a number but the box knows two states: any value above 0 shows as ticked, and
    // TakeSheet turns a tick into 1 and a cleared box into 0.
    const bool createOle = CadGetComObjMode > 0;
    if (aSheet.Sheet == TabSheetUSTN7) {
        RadioButtonUSTN7useaxauto->setChecked(CadUseOle);
        // Both buttons are set because Qt ignores unchecking the checked button of an exclusive
        // pair. With CadUseOle false the first call leaves the pair without a choice, and it is
        // this one that selects DDE.
        RadioButtonUSTN7usedde->setChecked(!CadUseOle);
        CheckBoxUSTN7cvnLock->setChecked(CadKeepConnection);
        CheckBoxUSTN7UseCreateOleObject->setChecked(createOle);
        CheckBoxUSTN7UsePanForZoomCenter->setChecked(CadUstnUsePanForZoomCenter);
    } else if (aSheet.Sheet == TabSheetUSTN) {
        CheckBoxUSTNcvnLock->setChecked(CadKeepConnection);
        CheckBoxUSTNUseCreateOleObject->setChecked(createOle);
        CheckBoxUSTNcvnUseVbaMacro->setChecked(CadUseVba);
        CheckBoxUSTNcvnPreferVbaMacro->setChecked(CadPreferVba);
        RadioButtonUSTNuseaxauto->setChecked(CadUseOle);
        RadioButtonUSTNusedde->setChecked(!CadUseOle);
        CheckBoxUSTNUsePanForZoomCenter->setChecked(CadUstnUsePanForZoomCenter);
    } else if (aSheet.Sheet == TabSheetUSTNXM) {
        CheckBoxUSTNXMcvnLock->setChecked(CadKeepConnection);
        CheckBoxUSTNXMcvnUseVbaMacro->setChecked(CadUseVba);
        CheckBoxUSTNXMcvnPreferVbaMacro->setChecked(CadPreferVba);
        CheckBoxUSTNXMUseCreateOleObject->setChecked(createOle);
        CheckBoxUSTNXMUsePanForZoomCenter->setChecked(CadUstnUsePanForZoomCenter);
    } else if (aSheet.Sheet == TabSheetACAD) {
        CheckBoxACADcvnLock->setChecked(CadKeepConnection);
        CheckBoxACADcvnUseVbaMacro->setChecked(CadUseVba);
        CheckBoxACADcvnPreferVbaMacro->setChecked(CadPreferVba);
        RadioButtonACADuseaxauto->setChecked(CadUseOle);
        RadioButtonACADusedde->setChecked(!CadUseOle);
    } else if (aSheet.Sheet == TabSheetICAD) {
        CheckBoxIcadUseDXF->setChecked(CadIcadUseDxf);
        CheckBoxIcadOnlyTFW->setChecked(CadIcadOnlyTfw);
        CheckBoxICADcvnLock->setChecked(CadKeepConnection);
        EditcvnIcadClassString->setText(CadIcadClassString);
    } else if (aSheet.Sheet == TabSheetDCAD) {
        CheckBoxDCADcvnLock->setChecked(CadKeepConnection);
        CheckBoxDCADEx17DisableMacros->setChecked(CadDcadEx17DisableMacros);
    } else if (aSheet.Sheet == TabSheetTCAD) {
        CheckBoxTCADcvnLock->setChecked(CadKeepConnection);
    }
}

// The counterpart of FillSheet: it overwrites just the globals that the sheet has controls for and
// leaves the others as loaded. A control added to a sheet needs its line in both methods,
// otherwise it shows a value that is not stored or stores one that was not shown.
void TCorvaneCplFrm::TakeSheet(const TCplSheet &aSheet)
{
    if (aSheet.Sheet == TabSheetUSTN7) {
        // Reading one button of the pair is enough, since FillSheet has made sure that one of the
        // two is checked.
        CadUseOle = RadioButtonUSTN7useaxauto->isChecked();
        CadKeepConnection = CheckBoxUSTN7cvnLock->isChecked();
        CadGetComObjMode = CheckBoxUSTN7UseCreateOleObject->isChecked() ? 1 : 0;
        CadUstnUsePanForZoomCenter = CheckBoxUSTN7UsePanForZoomCenter->isChecked();
    } else if (aSheet.Sheet == TabSheetUSTN) {
        CadKeepConnection = CheckBoxUSTNcvnLock->isChecked();
        CadGetComObjMode = CheckBoxUSTNUseCreateOleObject->isChecked() ? 1 : 0;
        CadUseVba = CheckBoxUSTNcvnUseVbaMacro->isChecked();
        CadPreferVba = CheckBoxUSTNcvnPreferVbaMacro->isChecked();
        CadUseOle = RadioButtonUSTNuseaxauto->isChecked();
        CadUstnUsePanForZoomCenter = CheckBoxUSTNUsePanForZoomCenter->isChecked();
    } else if (aSheet.Sheet == TabSheetUSTNXM) {
        CadKeepConnection = CheckBoxUSTNXMcvnLock->isChecked();
        CadUseVba = CheckBoxUSTNXMcvnUseVbaMacro->isChecked();
        CadPreferVba = CheckBoxUSTNXMcvnPreferVbaMacro->isChecked();
        CadGetComObjMode = CheckBoxUSTNXMUseCreateOleObject->isChecked() ? 1 : 0;
        CadUstnUsePanForZoomCenter = CheckBoxUSTNXMUsePanForZoomCenter->isChecked();
    } else if (aSheet.Sheet == TabSheetACAD) {
        CadKeepConnection = CheckBoxACADcvnLock->isChecked();
        CadUseVba = CheckBoxACADcvnUseVbaMacro->isChecked();
        CadPreferVba = CheckBoxACADcvnPreferVbaMacro->isChecked();
        CadUseOle = RadioButtonACADuseaxauto->isChecked();
    } else if (aSheet.Sheet == TabSheetICAD) {
        CadIcadUseDxf = CheckBoxIcadUseDXF->isChecked();
        CadIcadOnlyTfw = CheckBoxIcadOnlyTFW->isChecked();
        CadKeepConnection = CheckBoxICADcvnLock->isChecked();
        CadIcadClassString = EditcvnIcadClassString->text();
    } else if (aSheet.Sheet == TabSheetDCAD) {
        CadKeepConnection = CheckBoxDCADcvnLock->isChecked();
        CadDcadEx17DisableMacros = CheckBoxDCADEx17DisableMacros->isChecked();
    } else if (aSheet.Sheet == TabSheetTCAD) {
        CadKeepConnection = CheckBoxTCADcvnLock->isChecked();
    }
}

// Fills the window from the stored settings, using the link's globals as the carrier: they are
// switched to each visible sheet's platform in turn and set back to the original platform at the
// end. The general sheet is filled after that loop from whatever the last load left in the
// globals.
void TCorvaneCplFrm::FormShow()
{
    TranslateForm(this, QStringLiteral("CorvanecplFrm"));
    // Written before the loop below, which changes these globals. With version 201, OLE and VBA on
    // and the other switches off, the text reads "( n,201,1,0,1,0,0 )", where n is the platform
    // code.
    LabelModeInfo->setText(QStringLiteral("( ") + QString::number(CadPlatform) + QLatin1Char(',') +
                           QString::number(CadVersion) + QLatin1Char(',') + CplBit(CadUseOle) + QLatin1Char(',') +
                           CplBit(CadUseServer) + QLatin1Char(',') + CplBit(CadUseVba) + QLatin1Char(',') +
                           CplBit(CadPreferVba) + QLatin1Char(',') + CplBit(CadIcadUseDxf) + QStringLiteral(" )"));

    const int platform = CadPlatform;
    const int version = CadVersion;
    bool loaded = false;
    for (const TCplSheet &sheet : FSheets) {
        if (!SheetPresent(sheet.Sheet))
            continue;
        // Platform and version select what LoadCadLinkSettings reads, so they are set first. The
        // sheet must be filled before the next round, whose load replaces the values.
        CadPlatform = sheet.Platform;
        CadVersion = sheet.Version;
        LoadCadLinkSettings();
        FillSheet(sheet);
        loaded = true;
    }
    if (!loaded) {
        // Without a platform sheet the common values still come from the store, not from the
        // running link (which turns the automatic settings off once it detected its program).
        CadPlatform = cadNone;
        CadVersion = 0;
        LoadCadLinkSettings();
    }
    RadioButtonAutoDetectPlatform->setChecked(CadAutoDetectPlatform);
    RadioButtonShowSelectPlatformDialog->setChecked(!CadAutoDetectPlatform);
    CheckBoxUseAutoSettings->setChecked(CadUseAutoSettings);
    // The rows follow the preferred order, the first being the most preferred. Each item carries
    // its platform code as user data, because the display name is for the eye and BitBtn1Click
    // needs the code when it reads the order back.
    ListBoxCads->clear();
    for (int code : CadPreferredPlatforms) {
        auto *item = new QListWidgetItem(CadPlatformDisplayName(code), ListBoxCads);
        item->setData(Qt::UserRole, code);
    }

    // Back to the platform that was set on entry, with its stored values reloaded. With cadNone
    // there is no reload, and the globals keep the values of the last load.
    CadPlatform = platform;
    CadVersion = version;
    if (CadPlatform != cadNone)
        LoadCadLinkSettings();
    // This has to come last: the setChecked and setText calls above have triggered OptionClick
    // wherever they changed a control, and without the reset the dialog would open as already
    // changed.
    ConfigIsChanged = false;
    BitBtn1->setEnabled(false);
}

void TCorvaneCplFrm::OptionClick()
{
    ConfigIsChanged = true;
    BitBtn1->setEnabled(true);
}

// Enables the arrows that can move the current row. In a list of eight, row 0 allows only down,
// row 7 only up, and the rows between allow both. Without a current row the index is -1 and both
// arrows are off.
void TCorvaneCplFrm::ListBoxCadsClick()
{
    const int row = ListBoxCads->currentRow();
    ButtonPrefCADup->setEnabled(row > 0);
    ButtonPrefCADdown->setEnabled(row >= 0 && row < ListBoxCads->count() - 1);
}

// Moves the current row by aStep, -1 for up and 1 for down. Row 2 with -1 goes to 1, and the
// former row 1 becomes row 2. Without a current row, or with a target outside the list, it returns
// without marking a change.
void TCorvaneCplFrm::MovePreferred(int aStep)
{
    const int row = ListBoxCads->currentRow();
    const int to = row + aStep;
    if (row < 0 || to < 0 || to >= ListBoxCads->count())
        return;
    // takeItem hands the item over to this method and insertItem gives it back to the list, so
    // nothing may return between the two. The target needs no correction for the row taken out, as
    // it is the position wanted in the complete list.
    QListWidgetItem *item = ListBoxCads->takeItem(row);
    ListBoxCads->insertItem(to, item);
    ListBoxCads->setCurrentRow(to);
    // While the item was out, the list was one row short and the current row may have changed, so
    // the arrows are worked out again now that the list is complete.
    ListBoxCadsClick();
    // Moving a row touches none of the controls connected to OptionClick, so the change is
    // reported by hand.
    OptionClick();
}

void TCorvaneCplFrm::ButtonPrefCADupClick()
{
    MovePreferred(-1);
}

void TCorvaneCplFrm::ButtonPrefCADdownClick()
{
    MovePreferred(1);
}

// Stores the window: for each visible sheet it loads the platform's settings, lays the common
// values and the sheet's own values over them, and saves. At the end the globals return to the
// platform set on entry and the dialog closes as accepted.
void TCorvaneCplFrm::BitBtn1Click()
{
    const bool autoDetect = RadioButtonAutoDetectPlatform->isChecked();
    const bool useAutoSettings = CheckBoxUseAutoSettings->isChecked();
    // Starting from the present order means that places beyond the end of the list keep a valid
    // value; the loop stops at the shorter of the array and the list.
    std::array<int, 8> preferred = CadPreferredPlatforms;
    for (int i = 0; i < int(preferred.size()) && i < ListBoxCads->count(); ++i)
        preferred[size_t(i)] = ListBoxCads->item(i)->data(Qt::UserRole).toInt();
    // The common values are kept in locals and applied through this lambda after each load,
    // because a load sets the same three globals again from the store.
    auto takeCommon = [&] {
        CadAutoDetectPlatform = autoDetect;
        CadUseAutoSettings = useAutoSettings;
        CadPreferredPlatforms = preferred;
    };

    const int platform = CadPlatform;
    const int version = CadVersion;
    bool saved = false;
    for (const TCplSheet &sheet : FSheets) {
        if (!SheetPresent(sheet.Sheet))
            continue;
        CadPlatform = sheet.Platform;
        CadVersion = sheet.Version;
        // The platform's stored values first, so that those the sheet does not show (the
        // IntelliCAD raster test, the code page) are written back as they were.
        LoadCadLinkSettings();
        // Both steps belong between the load and the save: earlier, the load would overwrite the
        // user's choices; later, the old values would have been written back.
        takeCommon();
        TakeSheet(sheet);
        SaveCadLinkSettings();
        saved = true;
    }
    if (!saved) {
        // No platform sheet (the built-in editor, or no supported platform): the common values
        // are stored all the same; without a platform code nothing per platform is written.
        CadPlatform = cadNone;
        CadVersion = 0;
        LoadCadLinkSettings();
        takeCommon();
        SaveCadLinkSettings();
    }

    CadPlatform = platform;
    CadVersion = version;
    // After this reload, or with cadNone after the last save, the globals hold the order and the
    // detection choice just stored. ShowCadPlatformSettings reads them from there once the dialog
    // has closed.
    if (CadPlatform != cadNone)
        LoadCadLinkSettings();
    accept();
}

// Nothing is saved on this way out. The globals that FormShow has changed are put right by
// ShowCadPlatformSettings, which restores them whatever the result of the dialog.
void TCorvaneCplFrm::BitBtn2Click()
{
    reject();
}

// Runs the dialog around a link that may be in use. The link's values are copied to memory and
// parked in the store, the dialog works freely on the globals, and afterwards both copies are
// brought back. New settings thus reach the store but not the running link, apart from the renewed
// choice of platform at the end.
void ShowCadPlatformSettings(bool aAllSheets)
{
    // This must stay the first statement: the dialog's first load already replaces the values
    // being copied here.
    const TCplRunningSettings running;
    SaveCadLinkSettings(CplParkedBaseName);
    bool changed = false;
    // The order and the way of choosing the platform as stored with OK.
    bool accepted = false;
    std::array<int, 8> storedOrder{};
    bool storedAutoDetect = false;
    {
        TCorvaneCplFrm form(QApplication::activeWindow());
        // Comes before exec, since showing the window fills the sheets that are visible at that
        // moment.
        form.ShowSheetByCAD(CadPlatform, CadVersion, aAllSheets);
        accepted = form.exec() == QDialog::Accepted;
        changed = form.ConfigIsChanged;
        // Read here because the load of the parked settings and Restore below both overwrite these
        // globals. The comparison at the end needs the stored values on one side and the running
        // ones on the other.
        storedOrder = CadPreferredPlatforms;
        storedAutoDetect = CadAutoDetectPlatform;
    }
    if (changed) {
        QString text = TranslateUserMsg(
            QStringLiteral("Corvanemsg1"),
            QStringLiteral("Zmiany w konfiguracji będą uwzględnione podczas ponownego uruchomienia programu %s"));
        // The placeholder is filled in after the translation, so a translated text must contain %s
        // as well for the program's name to appear in it.
        text.replace(QStringLiteral("%s"), QCoreApplication::applicationName());
        ShowInfoDialog(TranslateUserMsg(QStringLiteral("Information"), QStringLiteral("Informacja")), text);
    }
    // The order of the two calls counts: the parked copy brings back the stored values, and
    // Restore then lays over them those the link had changed by itself. The other way round, the
    // load would undo these changes.
    LoadCadLinkSettings(CplParkedBaseName);
    running.Restore();
    // In a program with the built-in editor the user chooses the drawing target here: a changed
    // order or way of choosing chooses the platform again now (detection in the new order, or the
    // selection window), the editor being one of the choices. A link that has not chosen yet
    // chooses with them at its first command; a program without the editor keeps its CAD
    // program until it starts again.
    if (accepted && running.Platform != cadNone && GetCadLinkEditor() &&
        (storedOrder != running.PreferredPlatforms || storedAutoDetect != running.AutoDetectPlatform))
        ChooseCadPlatformAgain();
}
