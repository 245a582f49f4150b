// The cross-section window: its controls, the section document and the derived values.
#include "CrossSectionFrm.h"
#include "CrossSectionExchange.h"
#include "CrossSectionModelTab.h"
#include "CrossSectionMultiple.h"
#include "CrossSectionPicks.h"
#include "CrossSectionTableTools.h"
#include "CrossSectionTextCommands.h"
#include "CrossSectionTextIO.h"
#include "SurvDataFileSelectorView.h"

#include "AnsiCodePage.h"
#include "AppShellServices.h"
#include "CadClientMessages.h"
#include "ControlState.h"
#include "CoordsData.h"
#include "FileDialogs.h"
#include "GeoTableAbstract.h"
#include "IniFiles.h"
#include "InvariantNumbers.h"
#include "Lang.h"
#include "LangUi.h"
#include "ReportNumbers.h"
#include "RvxGeometry.h"
#include "RvxUtils.h"
#include "ScreenFit.h"
#include "SimpleGrid.h"
#include "StdDialogs.h"
#include "SysErrors.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QShowEvent>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Titles of row 0, columns 0 to 10, for a blank table. The positions matter as well as the words:
// MigrateVersion1 addresses the same layout by number (4 distance, 5 elevation, 6 scale, 7 break,
// 8 land use, 9 point description, 10 water level), so a title moved here no longer agrees with
// it.
const QStringList &CrossSectionDefaultTitles()
{
    static const QStringList titles{QStringLiteral(" "),          QStringLiteral("nr"),
                                    QStringLiteral("x"),          QStringLiteral("y"),
                                    QStringLiteral("odległości [m]"), QStringLiteral("rzędne [m]"),
                                    QStringLiteral("skala poz."), QStringLiteral("załamanie"),
                                    QStringLiteral("użytki"),     QStringLiteral("opis punktu"),
                                    QStringLiteral("z.w.")};
    return titles;
}

// The object name and the stored class together identify the edit in a section file:
// MenuItemFileOpenListClick has the file list look for a section's name under "TEdit" and "Edit6".
// Renaming a control or changing its class therefore loses its value in files already written.
QLineEdit *CrossSectionEdit(QWidget *aParent, const char *aName, const QString &aText, const QString &aClass = QStringLiteral("TEdit"))
{
    auto *edit = new QLineEdit(aText, aParent);
    edit->setObjectName(QLatin1String(aName));
    SetStoredControlClass(edit, aClass);
    return edit;
}

// With aStored false the box gets no stored class. The boxes made that way are also absent from
// PersistedControls, so their state neither reaches a section file nor counts as a change in
// SaveProject.
QCheckBox *CrossSectionCheck(QWidget *aParent, const char *aName, const QString &aCaption, bool aChecked,
                             bool aStored = true)
{
    auto *box = new QCheckBox(aCaption, aParent);
    box->setObjectName(QLatin1String(aName));
    box->setChecked(aChecked);
    if (aStored)
        SetStoredControlClass(box, QStringLiteral("TCheckBox"));
    return box;
}

QComboBox *CrossSectionCombo(QWidget *aParent, const char *aName, const QStringList &aItems, int aIndex)
{
    auto *combo = new QComboBox(aParent);
    combo->setObjectName(QLatin1String(aName));
    combo->addItems(aItems);
    combo->setCurrentIndex(aIndex);
    SetStoredControlClass(combo, QStringLiteral("TComboBox"));
    return combo;
}

// The option pages are long: on a low screen they scroll instead of making the window taller.
QScrollArea *CrossSectionScrolled(QWidget *aPage, QWidget *aParent)
{
    auto *area = new QScrollArea(aParent);
    area->setObjectName(aPage->objectName().isEmpty() ? QString() : aPage->objectName() + QStringLiteral("Scroll"));
    area->setFrameShape(QFrame::NoFrame);
    // The page follows the width of the area, which is what allows the horizontal scroll bar to be
    // switched off; only the height scrolls.
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setWidget(aPage);
    return area;
}

// Finds "$name" as a tag: the name must be followed by "=", "$" or the end of the cell, so that
// "$line" is not found inside "$line_end".
int CrossSectionFindTag(const QString &aSpecial, const QString &aName)
{
    const QString key = QLatin1Char('$') + aName;
    int from = 0;
    while (true) {
        // Case does not matter. A hit that is just the beginning of a longer name is passed over
        // and the search goes on one character further: for "line" in "$line_end=2$line=5" the hit
        // at 0 is followed by "_", so the result is 11.
        const int at = aSpecial.indexOf(key, from, Qt::CaseInsensitive);
        if (at < 0)
            return -1;
        const int after = at + key.size();
        if (after >= aSpecial.size() || aSpecial.at(after) == QLatin1Char('=') || aSpecial.at(after) == QLatin1Char('$'))
            return at;
        from = at + 1;
    }
}

} // namespace

TCrossSectionFrm::TCrossSectionFrm(QWidget *aParent, bool aOpenTemplate) : QMainWindow(aParent)
{
    setObjectName(QStringLiteral("CrossSectionFrm"));
    // A window without a parent has no owner to free it, so it deletes itself on closing. One
    // created on the stack has to switch this off again, as SaveProject does with its blank
    // window.
    setAttribute(Qt::WA_DeleteOnClose, aParent == nullptr);
    BuildControls();
    BuildMenus();
    SetLanguageTexts();
    SetDefaultTable();
    const QString tmpl = TemplateFilePath();
    if (aOpenTemplate && QFileInfo::exists(tmpl))
        OpenFile(tmpl, false);
    // The template only supplies the content. With the path cleared, saving asks for a name
    // instead of overwriting the template, and SaveProject compares the document with the
    // template.
    SetActiveFilePath(QString());
}

TCrossSectionFrm::~TCrossSectionFrm() = default;

// The initial values given here are also the definition of a blank document: when there is no file
// or template to compare with, SaveProject builds a second window and takes these values as the
// unchanged state. Changing a default of a stored control changes what counts as modified there.
void TCrossSectionFrm::BuildControls()
{
    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    PageControl = new QTabWidget(central);
    layout->addWidget(PageControl);
    setCentralWidget(central);

    // Table page.
    auto *tablePage = new QWidget(PageControl);
    auto *tableLayout = new QVBoxLayout(tablePage);
    StG2 = new TCGrid(tablePage);
    // IsSectionFile recognises a section file by a key in the section "StG2", so this name is part
    // of the file format.
    StG2->setObjectName(QStringLiteral("StG2"));
    SetStoredControlClass(StG2, QStringLiteral("TCGrid"));
    tableLayout->addWidget(StG2);
    PageControl->addTab(tablePage, QStringLiteral("Tabela"));
    // The signal gives the row before the column, StG2SelectCell takes the column before the row;
    // the lambda swaps both pairs.
    connect(StG2, &QTableWidget::currentCellChanged, this,
            [this](int aRow, int aCol, int aPrevRow, int aPrevCol) { StG2SelectCell(aCol, aRow, aPrevCol, aPrevRow); });

    // Section options.
    auto *optPage = new QWidget(PageControl);
    auto *form = new QFormLayout(optPage);
    Edit6 = CrossSectionEdit(optPage, "Edit6", QStringLiteral("1"));
    Edit2 = CrossSectionEdit(optPage, "Edit2", QStringLiteral("1"));
    Edit3 = CrossSectionEdit(optPage, "Edit3", QStringLiteral("1"));
    VEpp = CrossSectionEdit(optPage, "VEpp", QStringLiteral("0,00"), QStringLiteral("TValEdit"));
    EditDate = CrossSectionEdit(optPage, "EditDate", QString());
    EditKM = CrossSectionEdit(optPage, "EditKM", QString());
    form->addRow(QStringLiteral("Nazwa (numer):"), Edit6);
    form->addRow(QStringLiteral("Skala pozioma:"), Edit2);
    form->addRow(QStringLiteral("Skala pionowa:"), Edit3);
    form->addRow(QStringLiteral("Poziom porównawczy:"), VEpp);
    form->addRow(QStringLiteral("Data pomiaru:"), EditDate);
    form->addRow(QStringLiteral("KM:"), EditKM);
    ChBdm = CrossSectionCheck(optPage, "ChBdm", QStringLiteral("Odległości malejąco"), false);
    CheckBox1 = CrossSectionCheck(optPage, "CheckBox1", QStringLiteral("Odległości od zera jeśli mniejsza od poprzedniej"),
                                  false, false);
    ChBodh = CrossSectionCheck(optPage, "ChBodh", QStringLiteral("Odległości od hektometrów / kilometrów"), false);
    ChBRzutuj = CrossSectionCheck(optPage, "ChBRzutuj", QStringLiteral("Rzutuj na prostą"), true, false);
    ChBMTxt = CrossSectionCheck(optPage, "ChBMTxt", QStringLiteral("Rozsuwaj rzędne i odległości"), true);
    EditMtxtPerc = CrossSectionEdit(optPage, "EditMtxtPerc", QStringLiteral("100"));
    ChBRTxt = CrossSectionCheck(optPage, "ChBRTxt", QStringLiteral("Rzędne i odległości odwrotnie"), false);
    ChBlpdt = CrossSectionCheck(optPage, "ChBlpdt", QStringLiteral("Linie pomocnicze od dołu tabelki"), false);
    ChBoppt = CrossSectionCheck(optPage, "ChBoppt", QStringLiteral("Opis punktu przy tabelce"), true);
    ChBTabZ = CrossSectionCheck(optPage, "ChBTabZ", QStringLiteral("Tabelka \"zamknięta\""), false);
    ChBLegend = CrossSectionCheck(optPage, "ChBLegend", QStringLiteral("Rysuj legendę"), false);
    ChBOod = CrossSectionCheck(optPage, "ChBOod", QStringLiteral("Umieść opis odcinka"), false);
    ChBOodOdKonca = CrossSectionCheck(optPage, "ChBOodOdKonca", QStringLiteral("Opis odcinka czytaj od końca"), false);
    ChBkm = CrossSectionCheck(optPage, "ChBkm", QStringLiteral("Umieść kilometraż"), false);
    ChBhm = CrossSectionCheck(optPage, "ChBhm", QStringLiteral("Umieść hektometraż"), false);
    ChBTabNrp = CrossSectionCheck(optPage, "ChBTabNrp", QStringLiteral("Dodatkowa tabelka z numerem punktu"), false);
    ChBdh = CrossSectionCheck(optPage, "ChBdh", QStringLiteral("Umieść spadki"), false);
    CBdhfrmt = CrossSectionCombo(optPage, "CBdhfrmt", {QStringLiteral("%"), QStringLiteral("1 : X")}, 0);
    for (QWidget *w : std::initializer_list<QWidget *>{ChBdm, CheckBox1, ChBodh, ChBRzutuj, ChBMTxt})
        form->addRow(w);
    form->addRow(QStringLiteral("% wysokości tekstu:"), EditMtxtPerc);
    for (QWidget *w : std::initializer_list<QWidget *>{ChBRTxt, ChBlpdt, ChBoppt, ChBTabZ, ChBLegend, ChBOod,
                                                       ChBOodOdKonca, ChBkm, ChBhm, ChBTabNrp, ChBdh})
        form->addRow(w);
    form->addRow(QStringLiteral("Format spadków:"), CBdhfrmt);
    VEh_tab = CrossSectionEdit(optPage, "VEh_tab", QStringLiteral("9"), QStringLiteral("TValEdit"));
    VEfonth_tab = CrossSectionEdit(optPage, "VEfonth_tab", QStringLiteral("2,00"), QStringLiteral("TValEdit"));
    VEsot = CrossSectionEdit(optPage, "VEsot", QStringLiteral("30"), QStringLiteral("TValEdit"));
    VEfontH_tabop = CrossSectionEdit(optPage, "VEfontH_tabop", QStringLiteral("2,00"), QStringLiteral("TValEdit"));
    form->addRow(QStringLiteral("Wysokość wiersza tabelki: "), VEh_tab);
    form->addRow(QStringLiteral("Wysokość tekstu w tabelce:"), VEfonth_tab);
    form->addRow(QStringLiteral("Szerokość opisu tabelki:"), VEsot);
    form->addRow(QStringLiteral("Wysokość tekstu opisu tabelki:"), VEfontH_tabop);
    const QStringList anchors{QString::fromUtf8("\u2B76"), QString::fromUtf8("\u2B71"), QString::fromUtf8("\u2B77")};
    VEOpisPrzekrX = CrossSectionEdit(optPage, "VEOpisPrzekrX", QStringLiteral("150"), QStringLiteral("TValEdit"));
    VEOpisPrzekrY = CrossSectionEdit(optPage, "VEOpisPrzekrY", QStringLiteral("-50"), QStringLiteral("TValEdit"));
    CBOpisPrzekr = CrossSectionCombo(optPage, "CBOpisPrzekr", anchors, 0);
    VEOpisPrzekr2X = CrossSectionEdit(optPage, "VEOpisPrzekr2X", QStringLiteral("237"), QStringLiteral("TValEdit"));
    VEOpisPrzekr2Y = CrossSectionEdit(optPage, "VEOpisPrzekr2Y", QStringLiteral("0"), QStringLiteral("TValEdit"));
    CBOpisPrzekr2 = CrossSectionCombo(optPage, "CBOpisPrzekr2", anchors, 2);
    VEfontH_opisprzekr = CrossSectionEdit(optPage, "VEfontH_opisprzekr", QStringLiteral("3,00"), QStringLiteral("TValEdit"));
    auto *pos1 = new QHBoxLayout;
    pos1->addWidget(VEOpisPrzekrX);
    pos1->addWidget(VEOpisPrzekrY);
    pos1->addWidget(CBOpisPrzekr);
    form->addRow(QStringLiteral("Położenie głównego opisu przekroju:"), pos1);
    auto *pos2 = new QHBoxLayout;
    pos2->addWidget(VEOpisPrzekr2X);
    pos2->addWidget(VEOpisPrzekr2Y);
    pos2->addWidget(CBOpisPrzekr2);
    form->addRow(QStringLiteral("Położenie dodatkowego opisu przekroju:"), pos2);
    form->addRow(QStringLiteral("Wysokość tekstu opisu przekroju:"), VEfontH_opisprzekr);
    MemoOpisPrzekr = new QPlainTextEdit(optPage);
    MemoOpisPrzekr->setObjectName(QStringLiteral("MemoOpisPrzekr"));
    SetStoredControlClass(MemoOpisPrzekr, QStringLiteral("TRichEdit"));
    MemoOpisPrzekr2 = new QPlainTextEdit(optPage);
    MemoOpisPrzekr2->setObjectName(QStringLiteral("MemoOpisPrzekr2"));
    SetStoredControlClass(MemoOpisPrzekr2, QStringLiteral("TRichEdit"));
    form->addRow(QStringLiteral("Opis przekroju:"), MemoOpisPrzekr);
    form->addRow(QStringLiteral("Opis dodatkowy:"), MemoOpisPrzekr2);
    // These four edits hold column titles, not numbers. ResolveColumns looks each text up in row
    // 0, so a column can be moved without touching the edit, while renaming its title breaks the
    // link. An empty edit leaves the role without a column (-1).
    EditColDist = CrossSectionEdit(optPage, "EditColDist", QString());
    EditColH0 = CrossSectionEdit(optPage, "EditColH0", QString());
    EditColPlDesc = CrossSectionEdit(optPage, "EditColPlDesc", QString());
    EditColPtDesc = CrossSectionEdit(optPage, "EditColPtDesc", QString());
    auto *special = new QGroupBox(QStringLiteral("Kolumny specjalne"), optPage);
    auto *specialForm = new QFormLayout(special);
    specialForm->addRow(QStringLiteral("Odległości:"), EditColDist);
    specialForm->addRow(QStringLiteral("Rzędne:"), EditColH0);
    specialForm->addRow(QStringLiteral("Użytki:"), EditColPlDesc);
    specialForm->addRow(QStringLiteral("Opis punktu:"), EditColPtDesc);
    form->addRow(special);
    // The lookup waits for the end of the entry, so a half-typed title does not drop the column.
    // The signal is not sent for texts set by the program, which is why OpenFile and
    // MigrateVersion1 call ResolveColumns themselves.
    for (QLineEdit *e : {EditColDist, EditColH0, EditColPlDesc, EditColPtDesc})
        connect(e, &QLineEdit::editingFinished, this, [this] { ResolveColumns(); });
    PageControl->addTab(CrossSectionScrolled(optPage, PageControl), QStringLiteral("Opcje przekroju"));

    // Common options (not stored in section files).
    auto *common = new QWidget(PageControl);
    auto *cform = new QFormLayout(common);
    ChBRealScale = CrossSectionCheck(common, "ChBRealScale", QStringLiteral("Skala rzeczywista"), false, false);
    ChBNrp = CrossSectionCheck(common, "ChBNrp", QStringLiteral("Umieść numer punktu na linii przekroju"), false, false);
    ChBscpoz = CrossSectionCheck(common, "ChBscpoz", QStringLiteral("Uwzględnij zmiany skali poziomej"), false, false);
    ChB2Row = CrossSectionCheck(common, "ChB2Row", QStringLiteral("Kreśl w dwóch wierszach"), false, false);
    VE2RowH = CrossSectionEdit(common, "VE2RowH", QStringLiteral("300"), QString());
    VE2RowW = CrossSectionEdit(common, "VE2RowW", QStringLiteral("60"), QString());
    for (QWidget *w : std::initializer_list<QWidget *>{ChBRealScale, ChBNrp, ChBscpoz, ChB2Row})
        cform->addRow(w);
    cform->addRow(QStringLiteral("Rozstaw wierszy:"), VE2RowH);
    cform->addRow(QStringLiteral("Odstęp pomiędzy przekrojami:"), VE2RowW);
    GroupBoxSheetFrame = new QGroupBox(QStringLiteral("Ramka arkusza"), common);
    GroupBoxSheetFrame->setObjectName(QStringLiteral("GroupBoxSheetFrame"));
    auto *frameForm = new QFormLayout(GroupBoxSheetFrame);
    ChBArkRamk = CrossSectionCheck(GroupBoxSheetFrame, "ChBArkRamk", QStringLiteral("Kreśl ramkę arkusza"), false, false);
    ChBArkFN = CrossSectionCheck(GroupBoxSheetFrame, "ChBArkFN", QStringLiteral("Kreśl nazwę pliku w lewym dolnym narożniku"),
                                 false, false);
    VEArkH = CrossSectionEdit(GroupBoxSheetFrame, "VEArkH", QStringLiteral("297"), QString());
    frameForm->addRow(ChBArkRamk);
    frameForm->addRow(ChBArkFN);
    frameForm->addRow(QStringLiteral("Wysokość arkusza:"), VEArkH);
    cform->addRow(GroupBoxSheetFrame);
    // The two radio buttons exclude each other because they share the parent widget; moving one
    // into a group box would let both be checked.
    RBActiveDrawingFile = new QRadioButton(QStringLiteral("Kreśl na bieżącym rysunku"), common);
    RBActiveDrawingFile->setObjectName(QStringLiteral("RBActiveDrawingFile"));
    RBActiveDrawingFile->setChecked(true);
    RBCreateSeparateFiles = new QRadioButton(QStringLiteral("Twórz osobne pliki"), common);
    RBCreateSeparateFiles->setObjectName(QStringLiteral("RBCreateSeparateFiles"));
    cform->addRow(RBActiveDrawingFile);
    cform->addRow(RBCreateSeparateFiles);
    DirectoryEditDst = CrossSectionEdit(common, "DirectoryEditDst", QString(), QString());
    FilenameEditSeed = CrossSectionEdit(common, "FilenameEditSeed", QString(), QString());
    LabelDirectoryDst = new QLabel(QStringLiteral("Folder docelowy:"), common);
    LabelFilenameSeed = new QLabel(QStringLiteral("Plik prototypowy:"), common);
    cform->addRow(LabelDirectoryDst, DirectoryEditDst);
    cform->addRow(LabelFilenameSeed, FilenameEditSeed);
    CheckBoxUseTalvaneForHorizontalDrawings =
        CrossSectionCheck(common, "CheckBoxUseTalvaneForHorizontalDrawings",
                          QStringLiteral("Użyj wbudowanego edytora CAD do rysunków planu"), false, false);
    CheckBoxUseTalvaneForVerticalDrawings =
        CrossSectionCheck(common, "CheckBoxUseTalvaneForVerticalDrawings",
                          QStringLiteral("Użyj wbudowanego edytora CAD do kreślenia przekrojów"), true, false);
    cform->addRow(CheckBoxUseTalvaneForHorizontalDrawings);
    cform->addRow(CheckBoxUseTalvaneForVerticalDrawings);
    PageControl->addTab(CrossSectionScrolled(common, PageControl), QStringLiteral("Opcje wspólne"));

    statusBar();
    resize(900, 600);
}

void TCrossSectionFrm::BuildMenus()
{
    QMenu *file = menuBar()->addMenu(QStringLiteral("Plik"));
    file->addAction(QStringLiteral("Nowy"), this, [this] { MenuItemFileNewClick(); });
    file->addAction(QStringLiteral("Otwórz..."), this, [this] { Otwrz1Click(); });
    file->addAction(QStringLiteral("Otwórz (lista)..."), this, [this] { MenuItemFileOpenListClick(); });
    file->addAction(QStringLiteral("Zapisz"), this, [this] { MenuItemFileSaveClick(); });
    file->addAction(QStringLiteral("Zapisz jako..."), this, [this] { MenuItemFileSaveAsClick(); });
    file->addAction(QStringLiteral("Wybierz folder roboczy..."), this, [this] { MenuItemSelectWorkFolderClick(); });
    // "Import" has to exist before AddSectionExchangeMenuItems runs, since that puts "Eksport"
    // after it and adds the archive import to it.
    QMenu *import = file->addMenu(QStringLiteral("Import"));
    import->addAction(QStringLiteral("Numery punktów (*.txt)"), this, [this] { MenuItemImportTxtStationsClick(); });
    AddSectionExchangeMenuItems(*this); // "Eksport" and the archive import
    file->addSeparator();
    file->addAction(QStringLiteral("Zamknij"), this, [this] { MenuItemFileCloseClick(); });
    QMenu *draw = menuBar()->addMenu(QStringLiteral("Kreśl"));
    draw->addAction(QStringLiteral("Bieżący"), this, [this] { Szkic1Click(); });
    draw->addAction(QStringLiteral("Wybrane..."), this, [this] { MenuItemDrawChosenClick(*this); });
    QMenu *report = menuBar()->addMenu(QStringLiteral("Raport"));
    report->addAction(QStringLiteral("Bieżący"), this, [this] { Raport1Click(*this); });
    report->addAction(QStringLiteral("Wybrane..."), this, [this] { MenuItemReportChosenClick(*this); });
    report->addAction(QStringLiteral("Zestawienie przekrojów"), this, [this] { MenuItemCrossSectionSheetClick(*this); });
    QMenu *toolsMenu = menuBar()->addMenu(QStringLiteral("Narzędzia"));
    toolsMenu->addAction(QStringLiteral("Zmień poziomy porównawcze..."), this,
                         [this] { MenuItemChangeReferenceElevationsClick(*this); });
    toolsMenu->addAction(QStringLiteral("Zmień skale przekrojów..."), this, [this] { MenuItemChangeScalesClick(*this); });
    AddSectionTextMenuItems(*this); // text imports and exports, the kilometre from a profile

    QToolBar *tools = addToolBar(QStringLiteral("Przekroje"));
    tools->addAction(QStringLiteral("Nowy"), this, [this] { MenuItemFileNewClick(); });
    tools->addAction(QStringLiteral("Otwórz..."), this, [this] { Otwrz1Click(); });
    tools->addAction(QStringLiteral("Zapisz"), this, [this] { MenuItemFileSaveClick(); });
    tools->addAction(QStringLiteral("Rysuj bieżący przekrój"), this, [this] { Szkic1Click(); });
    ToolBarSectionCad = addToolBar(QStringLiteral("CAD - Przekroje - rysunek"));
    ToolBarSectionCad->setObjectName(QStringLiteral("ToolBarSectionCad"));

    // With this policy the grid's context menu is simply its list of actions, in the order in
    // which they are added. An action added to StG2 anywhere else appears in that menu as well.
    StG2->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto *calc = new QAction(QStringLiteral("Oblicz odległości"), StG2);
    connect(calc, &QAction::triggered, this, [this] { MenuItemCalculateDistancesClick(); });
    StG2->addAction(calc);
    auto *alt = new QAction(QStringLiteral("Dodatkowe przekroje..."), StG2);
    connect(alt, &QAction::triggered, this, [this] { SEldpChange(); });
    StG2->addAction(alt);
    // Table tools: the context menu's editing items, "Otwórz następny" and the tools over chosen files.
    BuildTableToolsMenus(*this, file, toolsMenu);
    AddCrossSectionPickCommands(*this, draw);
    ModelTab = new TCrossSectionModelTab(*this);
}

// Runs in the constructor and again on each show, so a language changed while the window was
// hidden is picked up. It fills texts and tag names and switches item visibility; it does not
// touch the table.
void TCrossSectionFrm::SetLanguageTexts()
{
    // The language decides more than captions: the stake and water-level tags are "palik" and "zw"
    // in Polish, "mark" and "wl" in any other language. The Geoportal height items are shown in
    // Polish alone.
    const bool polish = CurrentLanguageName() == QLatin1String("Polski");
    StakeTagName = polish ? QStringLiteral("palik") : QStringLiteral("mark");
    WaterLevelTagName = polish ? QStringLiteral("zw") : QStringLiteral("wl");
    auto t = [](const char *aKey, const char *aDefault) {
        return TranslateUserMsg(QLatin1String(aKey), QString::fromUtf8(aDefault));
    };
    strScaleChange = t("msgScaleChange", "Zmiana skali");
    strStationName = t("msgStationName", "Numer punktu");
    strScale = t("msgScale", "Skala").toLower();
    strAuxLines = t("msgAuxlinaryLines", "Linie pomocnicze");
    strTable = t("msgTable", "Tabelka");
    strData = t("msgData", "dane").toLower();
    strReferenceElevation = t("msgReferenceElevation", "Poziom porównawczy");
    strGroundSlopes = t("msgGroundSlopes", "Spadki");
    strKilometrage = t("msgKilometrage", "Kilometraż");
    strHektometrage = t("msgHektometrage", "Hektometraż");
    strPointDescription = t("msgPointDescription", "Opis punktu");
    strOthers = t("msgOthers", "Inne");
    strPipes = t("msgPipes", "Przewody");
    strWaterLevel = t("msgWaterLevel", "Zwierciadło");
    strLayerMarks = t("msgMarks", "Paliki");
    strDrawingDescription = t("msgDrawingDescription", "Rysunek opis");
    strWaterLevelShort = t("msgWaterLewelShort", "l.w.");
    strReferenceElevationShort = t("msgReferenceElevationShort", "p.p.");
    strPickPoint = t("msgPickPoint", "Wskaż punkt") + QLatin1Char(':');
    ReportFileName = t("Report", "Raport") + QStringLiteral(".txt");
    for (QAction *item : GeoportalHeightItems)
        item->setVisible(polish);
}

void TCrossSectionFrm::showEvent(QShowEvent *aEvent)
{
    TranslateForm(this, QStringLiteral("TCrossSectionFrm"));
    SetLanguageTexts();
    // The path is unchanged; setting it again rebuilds the title after the translation, in the
    // current language and with the file name in brackets.
    SetActiveFilePath(FActiveFilePath);
    QMainWindow::showEvent(aEvent);
    FitColumnsToTexts(StG2);
    // Spontaneous show events come from the window system, for example when a minimised window is
    // restored. The position is corrected only when the program shows the window, so a place
    // chosen by the user is left alone.
    if (!aEvent->spontaneous())
        KeepWindowOnScreen(this);
}

// The window stays open when SaveProject returns false, that is when the question was cancelled or
// the file could not be written. Answering "No" returns true and closes without saving.
void TCrossSectionFrm::closeEvent(QCloseEvent *aEvent)
{
    if (SaveProject())
        aEvent->accept();
    else
        aEvent->ignore();
}

// Leaves a title row and one empty data row. The column numbers of the roles are not looked up
// here, so a caller that goes on to use them has to run ResolveColumns, as OpenFile does after
// reading the file into this table.
void TCrossSectionFrm::SetDefaultTable()
{
    StG2->ClearGrid();
    StG2->SetColCount(CrossSectionDefaultTitles().size());
    StG2->SetRowCount(2);
    for (int c = 0; c < StG2->ColCount(); ++c)
        StG2->SetCells(c, 0, CrossSectionDefaultTitles().at(c));
    for (int c = 0; c < StG2->ColCount(); ++c)
        StG2->SetCells(c, 1, QString());
    FitColumnsToTexts(StG2);
}

double TCrossSectionFrm::Num(QLineEdit *aEdit) const
{
    return LooseStrToFloat(aEdit->text());
}

// ---------------------------------------------------------------------------------------------
// Columns, tags and derived values
// ---------------------------------------------------------------------------------------------

void TCrossSectionFrm::ResolveColumns()
{
    // Row 0 is searched from column 1, ignoring case, and the first match wins; with two columns
    // of the same title the right one has no role. The result -1 means no such column and is what
    // the other methods test for.
    auto byTitle = [this](const QString &aTitle) {
        if (aTitle.isEmpty())
            return -1;
        for (int c = 1; c < StG2->ColCount(); ++c)
            if (StG2->Cells(c, 0).compare(aTitle, Qt::CaseInsensitive) == 0)
                return c;
        return -1;
    };
    ColNr = byTitle(QStringLiteral("Nr"));
    // "Nr" is preferred and "Stn" is tried only when it is missing; the special column below is
    // found the same way, by its Polish and then its English title.
    if (ColNr < 0)
        ColNr = byTitle(QStringLiteral("Stn"));
    ColX = byTitle(QStringLiteral("x"));
    ColY = byTitle(QStringLiteral("y"));
    ColSpecial = byTitle(QStringLiteral("specjalne"));
    if (ColSpecial < 0)
        ColSpecial = byTitle(QStringLiteral("special"));
    ColH0 = byTitle(EditColH0->text());
    ColDist = byTitle(EditColDist->text());
    ColPlDesc = byTitle(EditColPlDesc->text());
    ColPtDesc = byTitle(EditColPtDesc->text());

    // One letter and number for each column from 1 on, in table order. The number, x, y and main
    // elevation columns get a fixed 1, the others their index plus one. A table of number, x, y,
    // distance, elevation and special columns gives "n1x1y1d5z1t7".
    QString sgi;
    // Starts at -1 because the main elevation column is not among the roles below and is counted
    // with the additional ones. With number, x, y, distance, elevation, "h1" and "h2" three
    // columns are counted, giving 2. Titles beginning with "$" are left out, and the table of
    // point numbers adds one more.
    AltSectCount = -1;
    for (int c = 1; c < StG2->ColCount(); ++c) {
        const QString next = QString::number(c + 1);
        if (c == ColNr)
            sgi += QStringLiteral("n1");
        else if (c == ColX)
            sgi += QStringLiteral("x1");
        else if (c == ColY)
            sgi += QStringLiteral("y1");
        else if (c == ColH0)
            sgi += QStringLiteral("z1");
        else if (c == ColDist)
            sgi += QLatin1Char('d') + next;
        else if (c == ColPlDesc || c == ColPtDesc || c == ColSpecial)
            sgi += QLatin1Char('t') + next;
        else
            sgi += QLatin1Char('z') + next;
        const bool role = c == ColNr || c == ColX || c == ColY || c == ColDist || c == ColSpecial || c == ColPlDesc ||
                          c == ColPtDesc;
        if (!role && !StG2->Cells(c, 0).startsWith(QLatin1Char('$')))
            ++AltSectCount;
    }
    StG2->SGI = sgi;
    if (ChBTabNrp->isChecked())
        ++AltSectCount;
}

// Both cells only have to be non-empty; whether they hold numbers is not checked here. Without an
// x or a y column no row qualifies.
bool TCrossSectionFrm::RowHasXY(int aRow) const
{
    if (ColX < 0 || ColY < 0)
        return false;
    return !StG2->Cells(ColX, aRow).isEmpty() && !StG2->Cells(ColY, aRow).isEmpty();
}

// Looks for the first row with coordinates from the top and the last one from the bottom. The two
// scans overlap, so both can end on the same row: with four rows and coordinates in row 2 alone,
// start and end are both 2. Row 0 holds titles, hence the lower limits. The results stay in
// VtxRowStart and VtxRowEnd, and IsVertexRow depends on them.
bool TCrossSectionFrm::FindVertexRows()
{
    VtxRowStart = -1;
    VtxRowEnd = -1;
    const int rows = StG2->RowCount();
    for (int r = 1; r <= rows - 2; ++r)
        if (RowHasXY(r)) {
            VtxRowStart = r;
            break;
        }
    for (int r = rows - 1; r >= 2; --r)
        if (RowHasXY(r)) {
            VtxRowEnd = r;
            break;
        }
    return VtxRowStart > 0 && VtxRowEnd > 0;
}

bool TCrossSectionFrm::IsVertexRow(int aRow) const
{
    // The ends of the section are vertices without any tag. This needs a FindVertexRows run on the
    // current table; after rows were inserted or removed the stored numbers are stale.
    if (aRow == VtxRowStart || aRow == VtxRowEnd)
        return true;
    // The added "$" lets a tag at the very end of the cell match the same pattern as one in the
    // middle: "$zw=1$vtx" becomes "$zw=1$vtx$". A longer name such as "$vtx_a" does not match.
    const QString s = SpecialCell(aRow) + QLatin1Char('$');
    return s.contains(QStringLiteral("$vtx$"), Qt::CaseInsensitive) ||
           s.contains(QStringLiteral("$zalam$"), Qt::CaseInsensitive);
}

// Despite its name, ptcount is the number of the last row with a distance, not the number of
// filled rows: with distances in rows 1, 2 and 5 it is 5. It is 0 without a distance column or
// without any distance.
void TCrossSectionFrm::UpdatePointCount()
{
    ptcount = 0;
    if (ColDist < 0)
        return;
    for (int r = StG2->RowCount() - 1; r >= 1; --r)
        if (!StG2->Cells(ColDist, r).isEmpty()) {
            ptcount = r;
            return;
        }
}

// A table without the special column behaves like one with empty special cells, so the tag
// searches need no test of their own.
QString TCrossSectionFrm::SpecialCell(int aRow) const
{
    return ColSpecial < 0 ? QString() : StG2->Cells(ColSpecial, aRow);
}

// aName and aAlias are two accepted spellings of one tag; either is enough.
bool TCrossSectionFrm::HasTag(const QString &aSpecial, const QString &aName, const QString &aAlias)
{
    return CrossSectionFindTag(aSpecial, aName) >= 0 || CrossSectionFindTag(aSpecial, aAlias) >= 0;
}

// aName has priority: the alias is tried only when the first search fails, so with both in the
// cell the value of aName is returned.
bool TCrossSectionFrm::TagValue(const QString &aSpecial, const QString &aName, const QString &aAlias, QString &aValue)
{
    return SectionTagValue(aSpecial, aName, aValue) || SectionTagValue(aSpecial, aAlias, aValue);
}

// A cell may refer to a point instead of holding a height: "#101" is looked up as point "101" in
// GeoTable and replaced by its formatted height. Without a table, or when the point is not found,
// the cell text comes back unchanged. The table cell itself is not modified.
QString TCrossSectionFrm::ResolveElevationText(const QString &aCell) const
{
    if (!aCell.startsWith(QLatin1Char('#')) || !GeoTable)
        return aCell;
    QString code;
    double n = 0, e = 0, z = 0;
    if (GeoTable->GetPointByName(aCell.mid(1), code, n, e, z))
        return FormatHeight(z);
    return aCell;
}

double TCrossSectionFrm::CellElevation(const QString &aCell) const
{
    return LooseStrToFloat(ResolveElevationText(aCell));
}

double TCrossSectionFrm::RowElevation(int aRow) const
{
    return ColH0 < 0 ? 0.0 : CellElevation(StG2->Cells(ColH0, aRow));
}

// The outputs are valid only when true is returned: if the second coordinate overflows, aX has
// already been overwritten.
bool TCrossSectionFrm::GetCurrentRowXY(double &aX, double &aY) const
{
    const int row = StG2->currentRow();
    if (row < 1 || !RowHasXY(row))
        return false;
    try {
        aX = InvariantStrToFloat(StG2->Cells(ColX, row));
        aY = InvariantStrToFloat(StG2->Cells(ColY, row));
    } catch (const EOverflow &) {
        // A coordinate too large for a double is no place to click or zoom to.
        return false;
    }
    return true;
}

// Fills the distance column in two passes. A plain number is a measured point, placed by its
// coordinates along the broken line of vertices; "+2" lies 2 beyond the last measured point; "-1"
// lies 1 before the next one. With measured rows at (0,0) and (10,0), "+2" and "-1" between them
// and a first distance of 100, the rows become 100, 102, 109 and 110. Rows without a number are
// left as they are. The column numbers have to be current on entry.
void TCrossSectionFrm::CalculateDistances()
{
    if (ColNr < 0 || ColDist < 0 || !FindVertexRows())
        return;
    const int rows = StG2->RowCount();
    auto nr = [this](int r) { return StG2->Cells(ColNr, r); };
    auto x = [this](int r) { return LooseStrToFloat(StG2->Cells(ColX, r)); };
    auto y = [this](int r) { return LooseStrToFloat(StG2->Cells(ColY, r)); };
    // A "$" at the start of the old distance is a mark on the cell and not part of the number, so
    // it is put back before the new value.
    auto writeDist = [this](int r, double aValue) {
        const bool dollar = StG2->Cells(ColDist, r).startsWith(QLatin1Char('$'));
        StG2->SetCells(ColDist, r, (dollar ? QStringLiteral("$") : QString()) + FormatCoordinate(aValue));
    };
    auto nextVertex = [this, rows](int aFrom) {
        for (int r = aFrom + 1; r < rows; ++r)
            if (IsVertexRow(r))
                return r;
        return -1;
    };

    // The distance already in the table sets the origin, so it has to be read before anything is
    // written. The first filled distance counts, except in a "-" row, whose value is itself
    // derived from a later one. If there is none the section starts at 0.
    double d0 = 0;
    for (int r = 1; r < rows; ++r) {
        const QString n = nr(r);
        if ((n.isEmpty() || !n.startsWith(QLatin1Char('-'))) && !StG2->Cells(ColDist, r).isEmpty()) {
            d0 = LooseStrToFloat(StG2->Cells(ColDist, r));
            break;
        }
    }
    // State of the forward pass: a is the vertex where the current leg starts and c its distance,
    // w the vertex where the leg ends (-1 after the last one), and b the distance of the latest
    // measured point.
    int a = VtxRowStart;
    double c = d0;
    double b = d0;
    int w = nextVertex(a);
    for (int r = 1; r < rows; ++r) {
        const QString n = nr(r);
        if (n.isEmpty() || n.startsWith(QLatin1Char('-')))
            continue;
        double dist;
        if (n.startsWith(QLatin1Char('+'))) {
            // b is not moved here, so consecutive "+" rows all count from the same measured point:
            // after a point at 10, "+2" and "+5" give 12 and 15.
            dist = b + LooseStrToFloat(n.mid(1));
        } else {
            double along;
            // With projection the distance is that of the foot on the leg, otherwise the straight
            // distance from its start. On a leg from (0,0) to (10,0) the point (3,4) gives 3 with
            // projection and 5 without. Behind the last vertex there is no leg to project on, so
            // the straight distance is used.
            if (w > 0 && ChBRzutuj->isChecked()) {
                double station = 0, offset = 0;
                LineStationOffset(x(a), y(a), x(w), y(w), x(r), y(r), station, offset);
                along = station;
            } else {
                along = Distance2D(x(a), y(a), x(r), y(r));
            }
            b = c + along;
            dist = b;
            // A vertex ends the leg and starts the next one. It has to be measured on the old leg
            // first, and its distance then becomes the base c, so lengths add up around the bend.
            // The start row is excluded because a already points to it.
            if (r != a && IsVertexRow(r) && r > a) {
                a = r;
                c = b;
                w = nextVertex(r);
            }
        }
        writeDist(r, dist);
    }
    // Dependent points behind a measured one: counted back from the nearest following plain row.
    int following = -1;
    // Runs upwards and after the first pass, because a "-" row needs the finished distance of the
    // plain row below it. "+" rows are skipped and do not serve as a base. A "-" row with no plain
    // row below keeps its old distance.
    for (int r = rows - 1; r >= 1; --r) {
        const QString n = nr(r);
        if (n.isEmpty() || n.startsWith(QLatin1Char('+')))
            continue;
        if (n.startsWith(QLatin1Char('-'))) {
            if (following > 0)
                writeDist(r, LooseStrToFloat(StG2->Cells(ColDist, following)) - LooseStrToFloat(n.mid(1)));
            continue;
        }
        following = r;
    }
}

// Finds where a point belongs in the table: the row before which it falls, its distance along the
// section and its offset from the leg. Each leg between neighbouring vertices is tested in turn;
// where several legs accept the point, the last of them decides. The outputs are set only when
// true is returned.
bool TCrossSectionFrm::LocatePointOnSection(double aX, double aY, double aTolerance, int &aRow, double &aDistance,
                                            double &aOffset)
{
    if (ColDist < 0 || !FindVertexRows())
        return false;
    // Gives the search below a row behind the last vertex, so that a point slightly past the end,
    // still within the tolerance, has a row to be assigned to. The table keeps this extra row
    // whether or not a point is found.
    if (VtxRowEnd == StG2->RowCount() - 1)
        StG2->SetRowCount(StG2->RowCount() + 1);
    const int rows = StG2->RowCount();
    // The origin is taken from the table by the same rule as in CalculateDistances, so that
    // distances computed here can be compared with the cells.
    double base = 0;
    for (int r = 1; r < rows; ++r) {
        const QString n = ColNr < 0 ? QString() : StG2->Cells(ColNr, r);
        if (!n.startsWith(QLatin1Char('-')) && !StG2->Cells(ColDist, r).isEmpty()) {
            base = LooseStrToFloat(StG2->Cells(ColDist, r));
            break;
        }
    }
    auto x = [this](int r) { return LooseStrToFloat(StG2->Cells(ColX, r)); };
    auto y = [this](int r) { return LooseStrToFloat(StG2->Cells(ColY, r)); };
    auto dist = [this](int r) { return LooseStrToFloat(StG2->Cells(ColDist, r)); };
    bool found = false;
    int v = VtxRowStart;
    while (v > 0 && v < VtxRowEnd) {
        int w = -1;
        for (int r = v + 1; r < rows; ++r)
            if (IsVertexRow(r)) {
                w = r;
                break;
            }
        if (w < 0)
            break;
        double s = 0, o = 0;
        LineStationOffset(x(v), y(v), x(w), y(w), aX, aY, s, o);
        // The foot must lie on the leg itself (within the tolerance of its ends): a point on the
        // leg's line far beyond its end is no point of the section.
        const double length = Distance2D(x(v), y(v), x(w), y(w));
        if (std::fabs(o) <= aTolerance && s >= -aTolerance && s <= length + aTolerance) {
            // The distance takes the same way through FormatCoordinate as the values
            // CalculateDistances writes. Without it, a point exactly at a table row could differ
            // from its cell in the last digits and land in the wrong interval.
            const double d = LooseStrToFloat(FormatCoordinate(base + s));
            // Looks for the interval with the previous distance below d and the current one at or
            // above it: among distances 0, 4 and 10 a value of 6 gives the row of 10, and a value
            // of 4 the row of 4. The range reaches one row past the vertex w because the tolerance
            // lets the point lie beyond the end of the leg.
            for (int r = v + 1; r <= w + 1 && r < rows; ++r) {
                if (dist(r - 1) < d && dist(r) >= d && !StG2->Cells(ColDist, r).isEmpty()) {
                    aRow = r;
                    aDistance = d;
                    aOffset = o;
                    found = true;
                    break;
                }
                if (dist(r - 1) < d && StG2->Cells(ColDist, r).isEmpty()) {
                    // The row after the last point: the point lies beyond every row of the table.
                    aRow = r;
                    aDistance = d;
                    aOffset = o;
                    found = true;
                    break;
                }
            }
        }
        // The start of the next leg comes from the lengths of the legs in coordinates, not from
        // the distance cells of the vertices. It has to be advanced for rejected legs too.
        base += Distance2D(x(v), y(v), x(w), y(w));
        v = w;
    }
    return found;
}

// ---------------------------------------------------------------------------------------------
// Files
// ---------------------------------------------------------------------------------------------

QList<QObject *> TCrossSectionFrm::PersistedControls() const
{
    // The content of a section document: what is in this list is read, saved and compared for
    // changes, and nothing else is. CheckBox1, ChBRzutuj and the common options are not in it. A
    // control added to the list needs an object name and a stored class, and a type that
    // SaveProject can compare.
    return {StG2,          Edit6,         Edit3,         Edit2,         VEpp,          VEh_tab,
            VEfonth_tab,   VEsot,         VEfontH_tabop, VEfontH_opisprzekr, VEOpisPrzekrX, VEOpisPrzekrY,
            VEOpisPrzekr2X, VEOpisPrzekr2Y, EditMtxtPerc, EditColH0,   EditColDist,   EditColPlDesc,
            EditColPtDesc, EditKM,        EditDate,      ChBdm,         ChBodh,        ChBMTxt,
            ChBRTxt,       ChBlpdt,       ChBoppt,       ChBTabZ,       ChBLegend,     ChBOod,
            ChBOodOdKonca, ChBkm,         ChBhm,         ChBTabNrp,     ChBdh,         CBdhfrmt,
            CBOpisPrzekr,  CBOpisPrzekr2, MemoOpisPrzekr, MemoOpisPrzekr2};
}

bool TCrossSectionFrm::IsSectionFile(const QString &aPath)
{
    const QFileInfo info(aPath);
    if (!info.isFile() || !info.isReadable())
        return false;
    try {
        TIniFile ini(aPath);
        // One table key decides, not the file extension; an ini file without it is refused. A file
        // that cannot be read as an ini file counts as not being a section, and no exception
        // leaves this method.
        return ini.ValueExists(QStringLiteral("StG2"), QStringLiteral("1_0"));
    } catch (...) {
        return false;
    }
}

// The file is tested before anything is changed, so a refusal leaves the open section as it was
// and the reason in LastFileError, even when no message is shown. Unsaved changes are not asked
// about here; the open commands and NewFile call SaveProject first.
bool TCrossSectionFrm::OpenFile(const QString &aPath, bool aShowMessage)
{
    if (!IsSectionFile(aPath)) {
        LastFileError = TranslateUserMsg(QStringLiteral("msgNotCrossSectionFile"),
                                         QStringLiteral("Plik nie jest plikiem przekroju:")) +
                        QLatin1Char(' ') + QDir::toNativeSeparators(aPath);
        if (aShowMessage)
            CadClientMessageDlg(LastFileError, TMsgDlgType::mtError, mbOK, 0);
        return false;
    }
    EnableSectionCadTools(false);
    // MigrateVersion1 sets the land-use and point-description titles only when the table has those
    // columns. Without this clearing, the titles of the previously open file could remain and be
    // matched in the new table.
    for (QLineEdit *e : {EditColDist, EditColH0, EditColPlDesc, EditColPtDesc})
        e->clear();
    SetDefaultTable();
    int version = 1;
    {
        TIniFile ini(aPath);
        ReadControlsState(ini, PersistedControls());
        // A file without a version entry counts as version 1. WriteProjectFile writes 2, so a
        // migrated section is not migrated again after it has been saved.
        version = ini.ReadInteger(QStringLiteral("File"), QStringLiteral("Version"), 1);
    }
    if (version < 2)
        MigrateVersion1();
    ResolveColumns();
    UpdatePointCount();
    FitColumnsToTexts(StG2);
    SetActiveFilePath(aPath);
    return true;
}

// Turns a version 1 table, whose columns are known by position, into one whose columns are known
// by title. Water level, break and scale are merged into one "specjalne" column of "$" tags. The
// titles go into the edits first, because the positions change once columns are removed.
void TCrossSectionFrm::MigrateVersion1()
{
    auto title = [this](int c) { return c < StG2->ColCount() ? StG2->Cells(c, 0) : QString(); };
    EditColDist->setText(title(4));
    EditColH0->setText(title(5));
    if (StG2->ColCount() > 8)
        EditColPlDesc->setText(title(8));
    if (StG2->ColCount() > 9)
        EditColPtDesc->setText(title(9));
    // A narrower table is widened to eleven columns so that column 10 exists to take the tags; a
    // wider one keeps its further columns.
    if (StG2->ColCount() <= 10)
        StG2->SetColCount(11);
    StG2->SetCells(10, 0, QStringLiteral("specjalne"));
    ResolveColumns();

    const int rows = StG2->RowCount();
    // The old water-level column holds lines, pipes and water levels.
    for (int r = 1; r < rows; ++r) {
        const QString s = StG2->Cells(10, r);
        if (s.isEmpty())
            continue;
        QString out;
        if (s.startsWith(QLatin1String("$ln"))) {
            // Whether a line goes on or ends is told by the row below: as long as that starts with
            // "$ln" too, the line continues. The downward loop matters here, since row r + 1 still
            // has its old text when row r is converted.
            const bool nextLine = r + 1 < rows && StG2->Cells(10, r + 1).startsWith(QLatin1String("$ln"));
            out = (nextLine ? QStringLiteral("$linia=") : QStringLiteral("$koniec_linii")) + s.mid(3);
        } else if (s.startsWith(QLatin1String("$sm"))) {
            out = QStringLiteral("$przewod=") + s.mid(3);
        } else {
            // Anything without one of the two prefixes is a water level: "101,20" becomes
            // "$zw=101,20".
            out = QStringLiteral("$zw=") + s;
        }
        StG2->SetCells(10, r, out);
    }
    // A "=" in the break column marks a vertex. The tag is appended only after the loop above,
    // which would otherwise take a lone "$vtx" for a water level. A row with both ends up as
    // "$zw=101,20$vtx".
    for (int r = 1; r < rows; ++r)
        if (StG2->Cells(7, r) == QLatin1String("="))
            StG2->SetCells(10, r, StG2->Cells(10, r) + QStringLiteral("$vtx"));
    // The break column goes before the scale column, so the scale is still at 6 in the next loop.
    // Each removal moves the special column one to the left, from 10 to 9 and then 8, so the roles
    // have to be resolved again before ColSpecial is used.
    StG2->removeColumn(7);
    ResolveColumns();
    for (int r = 1; r < rows; ++r) {
        const QString scale = StG2->Cells(6, r);
        if (!scale.isEmpty())
            StG2->SetCells(ColSpecial, r, StG2->Cells(ColSpecial, r) + QStringLiteral("$skala_poz=") + scale);
    }
    StG2->removeColumn(6);
    ResolveColumns();
    if (ColPtDesc >= 0 && ColSpecial >= 0) {
        for (int r = 1; r < rows; ++r) {
            const QString desc = StG2->Cells(ColPtDesc, r);
            if (!desc.startsWith(QLatin1Char('@')))
                continue;
            // After "@" the next seven characters are the pipe, padded with spaces, and the text
            // starts at the ninth. "@  300  rura" gives the tag "$przewod=300" and leaves "rura"
            // as the description.
            QString pipe = desc.mid(1, 7);
            pipe.remove(QLatin1Char(' '));
            StG2->SetCells(ColSpecial, r, StG2->Cells(ColSpecial, r) + QStringLiteral("$przewod=") + pipe);
            StG2->SetCells(ColPtDesc, r, desc.mid(8));
        }
    }
    // Kilometre and date move from the descriptions into their edits; the main description wins.
    for (QPlainTextEdit *memo : {MemoOpisPrzekr2, MemoOpisPrzekr}) {
        QStringList lines = MemoTextLines(memo->toPlainText());
        bool km = false, date = false;
        for (QString &line : lines) {
            // The value moves into its edit and a placeholder takes its place in the text: "km
            // 0+150" puts "0+150" into EditKM and leaves "km $km". Only the first such line of
            // each description is converted. The 14 characters kept for the date are the prefix
            // "Data pomiaru: " in the spelling of the file.
            if (!km && line.startsWith(QLatin1String("km "))) {
                EditKM->setText(line.mid(3));
                line = QStringLiteral("km $km");
                km = true;
            } else if (!date && line.startsWith(QLatin1String("Data pomiaru: "), Qt::CaseInsensitive)) {
                EditDate->setText(line.mid(14));
                line = line.left(14) + QStringLiteral("$data");
                date = true;
            }
        }
        if (km || date)
            memo->setPlainText(lines.join(QLatin1Char('\n')));
    }
    if (StG2->RowCount() > 1 && StG2->ColCount() > 4)
        StG2->setCurrentCell(1, 4);
}

// Writes the section to aPath without making it the active file; that is left to the caller, which
// also shows LastFileError when false is returned. The controls go into a temporary copy, the copy
// is read back and converted to the code page, and only then is the target replaced.
bool TCrossSectionFrm::WriteProjectFile(const QString &aPath)
{
    LastFileError.clear();
    // Every refusal says why: the target, then the reason ("..", a folder, a folder that is
    // missing or cannot be written, a full disk).
    const auto fail = [this, &aPath](const QString &aReason) {
        LastFileError = TranslateUserMsg(QStringLiteral("msgCannotWriteFile"), QStringLiteral("Nie można zapisać pliku:")) +
                        QLatin1Char(' ') + QDir::toNativeSeparators(aPath) + QStringLiteral(" - ") + aReason;
        return false;
    };
    const QFileInfo info(aPath);
    if (aPath.isEmpty() || info.fileName().isEmpty() || info.fileName() == QLatin1String(".") ||
        info.fileName() == QLatin1String(".."))
        return fail(TranslateUserMsg(QStringLiteral("msgInvalidSectionName"), QStringLiteral("niedozwolona nazwa przekroju")));
    if (info.exists() && !info.isFile())
        return fail(TranslateUserMsg(QStringLiteral("msgNotRegularFile"), QStringLiteral("istnieje i nie jest zwykłym plikiem")));
    // The controls are written into a copy beside the file; the file itself is replaced only by
    // the whole section in the section files' code page (1250), so that the programs that share
    // these files read it and a failure never leaves half a file.
    QTemporaryFile work(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
    if (!work.open())
        return fail(work.errorString());
    // The copy starts from the present content of the file, so the controls are written over its
    // existing entries and not into an empty ini file. An old file that cannot be read stops the
    // save before anything is replaced.
    if (info.exists()) {
        QFile old(aPath);
        if (!old.open(QIODevice::ReadOnly))
            return fail(old.errorString());
        if (work.write(old.readAll()) < 0 || old.error() != QFileDevice::NoError)
            return fail(work.errorString());
    }
    // Closing passes the copied bytes to the file so that TIniFile can open it by name. The
    // temporary file itself stays until work is destroyed, which covers every return below.
    work.close();
    try {
        TIniFile ini(work.fileName());
        WriteControlsState(ini, PersistedControls());
        // Tells OpenFile that the columns are already in the new layout. Without it the file would
        // be taken for version 1 and columns 7 and 6 would be removed on opening.
        ini.WriteInteger(QStringLiteral("File"), QStringLiteral("Version"), 2);
    } catch (const Exception &e) {
        return fail(e.Message());
    } catch (const std::exception &e) {
        return fail(QString::fromLocal8Bit(e.what()));
    }
    QFile written(work.fileName());
    if (!written.open(QIODevice::ReadOnly))
        return fail(written.errorString());
    TIniEncoding encoding = TIniEncoding::Utf8;
    // The encoding of the working copy is detected and not assumed; from here on the text is
    // independent of how the ini file was stored.
    const QString text = DecodeIniText(written.readAll(), encoding);
    written.close();
    TAnsiText ansi = EncodeAnsi(text, SectionFileCodePage);
    if (!ansi.Ok()) {
        // A character the code page lacks never becomes "?", and the section is never refused
        // (the user's work would be lost): such a file is written whole in UTF-8 with a
        // byte-order mark, as the ini files are, and reads back the same.
        ansi.Bytes = QByteArrayLiteral("\xEF\xBB\xBF") + text.toUtf8();
    }
    QSaveFile target(aPath);
    // QSaveFile replaces the target only on a successful commit. Comparing the number of bytes
    // written catches a short write, and after any failure the old file is still in place.
    if (!target.open(QIODevice::WriteOnly) || target.write(ansi.Bytes) != ansi.Bytes.size() || !target.commit())
        return fail(target.errorString());
    return true;
}

// Only the path and the title change; the file is neither opened nor checked. An empty path stands
// for a document that has not been saved. "a.b.prt" is shown as "[a.b]", since just the last
// extension is cut off.
void TCrossSectionFrm::SetActiveFilePath(const QString &aPath)
{
    FActiveFilePath = aPath;
    const QString caption = TranslateUserMsg(QStringLiteral("msgCrossSections"), QStringLiteral("Przekroje"));
    if (aPath.isEmpty())
        setWindowTitle(caption);
    else
        setWindowTitle(caption + QStringLiteral(" [") + QFileInfo(aPath).completeBaseName() + QLatin1Char(']'));
}

// A template in the common documents folder takes precedence over the one shipped with the
// program, so users can have their own. When neither exists the shared path is still returned, so
// the callers have to test for the file.
QString TCrossSectionFrm::TemplateFilePath()
{
    const QString name = CurrentLanguageName() == QLatin1String("Polski") ? QStringLiteral("StandardPL.prt")
                                                                         : QStringLiteral("StandardEN.prt");
    const QString shared = GetCommonDocumentsFolder(QStringLiteral("CrossSections/Templates")) + name;
    if (QFileInfo::exists(shared))
        return shared;
    for (const QString &folder : ShippedDataFolders(QStringLiteral("terrain"), "CARTHIS_TERRAIN_DATA")) {
        const QString path = QDir(folder).filePath(name);
        if (QFileInfo::exists(path))
            return path;
    }
    return shared;
}

// Unlike TemplateFilePath, this returns an empty text when the drawing template is in none of the
// shipped folders.
QString TCrossSectionFrm::SectionDrawingTemplatePath()
{
    for (const QString &folder : ShippedDataFolders(QStringLiteral("terrain"), "CARTHIS_TERRAIN_DATA")) {
        const QString path = QDir(folder).filePath(QStringLiteral("cross-sections.dxf"));
        if (QFileInfo::exists(path))
            return path;
    }
    return QString();
}

void TCrossSectionFrm::NewFile(const QString &aTemplate)
{
    // A cancelled question or a failed save stops here, before the open section is replaced.
    if (!SaveProject())
        return;
    if (QFileInfo::exists(aTemplate))
        OpenFile(aTemplate, false);
    SetActiveFilePath(QString());
}

void TCrossSectionFrm::NewFile()
{
    NewFile(TemplateFilePath());
}

// Asks about unsaved changes before the document is closed or replaced. True means the caller may
// go on: nothing changed, the user declined to save, or the save succeeded. False means the
// document has to stay, after a cancelled question or a failed write.
bool TCrossSectionFrm::SaveProject()
{
    // A document without a file is compared with the template it came from, so closing a new,
    // untouched section asks nothing.
    const QString compared = FActiveFilePath.isEmpty() ? TemplateFilePath() : FActiveFilePath;
    bool same = false;
    if (IsSectionFile(compared)) {
        try {
            TIniFile ini(compared);
            same = ControlsStateMatches(ini, PersistedControls());
        } catch (...) {
            same = false;
        }
    } else {
        // Without the file (or the template) the document is compared with a blank one.
        TCrossSectionFrm blank(nullptr, false);
        // blank lives on the stack, but its constructor set deletion on close because it has no
        // parent. Its second argument keeps the template from being loaded, so it holds just the
        // defaults of BuildControls.
        blank.setAttribute(Qt::WA_DeleteOnClose, false);
        same = true;
        const QList<QObject *> mine = PersistedControls();
        const QList<QObject *> theirs = blank.PersistedControls();
        // Both lists come from PersistedControls, so index i is the same control in both windows;
        // the static casts below rely on that. The loop stops at the first difference.
        for (int i = 0; i < mine.size() && same; ++i) {
            if (auto *e = qobject_cast<QLineEdit *>(mine[i]))
                same = e->text() == static_cast<QLineEdit *>(theirs[i])->text();
            else if (auto *b = qobject_cast<QCheckBox *>(mine[i]))
                same = b->isChecked() == static_cast<QCheckBox *>(theirs[i])->isChecked();
            else if (auto *cb = qobject_cast<QComboBox *>(mine[i]))
                same = cb->currentIndex() == static_cast<QComboBox *>(theirs[i])->currentIndex();
            else if (auto *m = qobject_cast<QPlainTextEdit *>(mine[i]))
                same = m->toPlainText() == static_cast<QPlainTextEdit *>(theirs[i])->toPlainText();
            else if (auto *g = qobject_cast<TCGrid *>(mine[i])) {
                auto *o = static_cast<TCGrid *>(theirs[i]);
                // The sizes are compared first: the cell loops run over this table's dimensions
                // and would otherwise ask the blank table for cells it does not have.
                same = g->RowCount() == o->RowCount() && g->ColCount() == o->ColCount();
                for (int r = 0; r < g->RowCount() && same; ++r)
                    for (int c = 0; c < g->ColCount() && same; ++c)
                        same = g->Cells(c, r) == o->Cells(c, r);
            }
        }
    }
    if (same)
        return true;
    const int answer = CadClientMessageDlg(windowTitle() + QLatin1Char('\r') +
                                               TranslateUserMsg(QStringLiteral("msgSaveChangesConfirm"),
                                                                QStringLiteral("Czy chcesz zapisać zmiany?")),
                                           TMsgDlgType::mtConfirmation, mbYes | mbNo | mbCancel, 0);
    if (answer == mrNo)
        return true;
    // Whatever is neither "Yes" nor "No" counts as cancel.
    if (answer != mrYes)
        return false;
    if (!FActiveFilePath.isEmpty()) {
        if (WriteProjectFile(FActiveFilePath))
            return true;
        CadClientMessageDlg(LastFileError, TMsgDlgType::mtError, mbOK, 0);
        return false;
    }
    return SaveAsDialog();
}

// Returns true only when the file was written. SaveProject passes the result on, so cancelling
// this dialog also keeps the window from closing.
bool TCrossSectionFrm::SaveAsDialog()
{
    TSaveDialogEx dialog(this);
    // Without a usable working folder this first opens the folder choice. Cancelling that does not
    // cancel the save; the dialog then just has no starting folder set.
    if (CheckWorkingDirectory())
        dialog.setDirectory(ProjDir);
    dialog.SetFileName(QFileInfo(FActiveFilePath).fileName());
    dialog.SetFilter(TranslateUserMsg(QStringLiteral("msgCrossSections"), QStringLiteral("Przekroje")) +
                     QStringLiteral("|*.prt|") +
                     TranslateUserMsg(QStringLiteral("msgAllFiles"), QStringLiteral("Wszystkie pliki")) +
                     QStringLiteral("|*.*"));
    dialog.SetDefaultExt(QStringLiteral("prt"));
    if (!dialog.Execute())
        return false;
    if (!WriteProjectFile(dialog.FileName())) {
        CadClientMessageDlg(LastFileError, TMsgDlgType::mtError, mbOK, 0);
        return false;
    }
    // The new path becomes active only after the write succeeded; until then the document still
    // belongs to its previous file.
    SetActiveFilePath(dialog.FileName());
    return true;
}

// Makes sure a working folder exists and asks for one if it does not, also when the folder chosen
// earlier has since been removed. False means the user cancelled the choice.
bool TCrossSectionFrm::CheckWorkingDirectory()
{
    if (!ProjDir.isEmpty() && QFileInfo(ProjDir).isDir())
        return true;
    return SelectWorkingFolder();
}

bool TCrossSectionFrm::SelectWorkingFolder()
{
    TFolderDialogEx dialog(this,
                           TranslateUserMsg(QStringLiteral("msgSelectWorkingFolder"), QStringLiteral("Wybierz folder roboczy")),
                           QString());
    if (!ProjDir.isEmpty())
        dialog.setDirectory(ProjDir);
    if (!dialog.Execute())
        return false;
    QString dir = dialog.FileName();
    // ProjDir is kept with a slash at its end, so a file name can be appended directly. On cancel
    // it keeps its former value.
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    ProjDir = dir;
    return true;
}

// Widens or narrows the table at its right end until it has aCount additional sections. A negative
// count is ignored, which also covers a negative entry in SEldpChange. The roles are resolved
// first because the present count comes from that.
void TCrossSectionFrm::SetAltSectCount(int aCount)
{
    ResolveColumns();
    if (aCount < 0)
        return;
    // Only the difference is applied: with 8 columns, 2 additional sections and 4 wanted, the
    // table gets 10 columns. A result that would leave less than one column beside column 0 is
    // refused.
    const int cols = StG2->ColCount() + aCount - AltSectCount;
    if (cols < 2)
        return;
    const int old = StG2->ColCount();
    StG2->SetColCount(cols);
    // Numbering continues from the old count, so AltSectCount may be changed only after this loop.
    // In the example of 8 columns and a count of 2, columns 8 and 9 become "h3" and "h4".
    for (int c = old; c < cols; ++c)
        StG2->SetCells(c, 0, QStringLiteral("h") + QString::number(c - old + AltSectCount + 1));
    AltSectCount = aCount;
    ResolveColumns();
}

// ---------------------------------------------------------------------------------------------
// Commands
// ---------------------------------------------------------------------------------------------

void TCrossSectionFrm::MenuItemFileNewClick()
{
    NewFile();
}

void TCrossSectionFrm::Otwrz1Click()
{
    // The question about changes comes before the file dialog, so cancelling it ends the command
    // at once.
    if (!SaveProject())
        return;
    TOpenDialogEx dialog(this);
    dialog.SetFilter(QStringLiteral("Przekroje terenu|*.prt|Wszystkie pliki|*.*"));
    if (!ProjDir.isEmpty())
        dialog.setDirectory(ProjDir);
    if (!dialog.Execute())
        return;
    OpenFile(dialog.FileName());
}

void TCrossSectionFrm::MenuItemFileOpenListClick()
{
    // The list shows files of the working folder, so a folder is needed before anything is asked
    // about the open section.
    if (!CheckWorkingDirectory() || !SaveProject())
        return;
    TfrmSurvDataFileSelectorView selector(this);
    selector.Mask = QStringLiteral("*.prt");
    selector.ProjDir = ProjDir;
    // Where the list finds the name of each section: the key "Edit6" in the section "TEdit" of its
    // file. Both have to match the control made in BuildControls.
    selector.NamSect = QStringLiteral("TEdit");
    selector.NamKey = QStringLiteral("Edit6");
    selector.OpSect = QStringLiteral("MemoOpisPrzekr");
    selector.StringGrid1->SetNaglowek(
        {QStringLiteral(" "), TranslateUserMsg(QStringLiteral("msgFileName"), QStringLiteral("Nazwa pliku")),
         TranslateUserMsg(QStringLiteral("msgName"), QStringLiteral("Nazwa")), QString()});
    if (selector.Execute())
        OpenFile(selector.FileName);
}

void TCrossSectionFrm::MenuItemFileSaveClick()
{
    if (FActiveFilePath.isEmpty()) {
        MenuItemFileSaveAsClick();
        return;
    }
    if (!WriteProjectFile(FActiveFilePath))
        CadClientMessageDlg(LastFileError, TMsgDlgType::mtError, mbOK, 0);
}

void TCrossSectionFrm::MenuItemFileSaveAsClick()
{
    SaveAsDialog();
}

void TCrossSectionFrm::MenuItemFileCloseClick()
{
    close();
}

void TCrossSectionFrm::MenuItemSelectWorkFolderClick()
{
    SelectWorkingFolder();
}

void TCrossSectionFrm::MenuItemImportTxtStationsClick()
{
    TOpenDialogEx dialog(this);
    dialog.SetFilter(QStringLiteral("pliki tekstowe|*.txt|wszystkie pliki|*.*"));
    if (dialog.Execute())
        ImportStations(dialog.FileName());
}

// Replaces the point numbers by the lines of a text file, one line a row, and recalculates the
// distances. False means that the file could not be opened or that the table has no number column;
// the table is unchanged then.
bool TCrossSectionFrm::ImportStations(const QString &aFileName)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    TIniEncoding encoding;
    const QStringList lines = MemoTextLines(DecodeIniText(file.readAll(), encoding));
    ResolveColumns();
    if (ColNr < 0)
        return false;
    for (int i = 0; i < lines.size() && i + 1 < StG2->RowCount(); ++i)
        StG2->SetCells(ColNr, i + 1, lines.at(i).trimmed());
    CalculateDistances();
    return true;
}

void TCrossSectionFrm::MenuItemCalculateDistancesClick()
{
    // Titles may have been edited since the last lookup, and CalculateDistances relies on the
    // stored column numbers.
    ResolveColumns();
    CalculateDistances();
}

void TCrossSectionFrm::SEldpChange()
{
    ResolveColumns();
    bool ok = false;
    const QString answer =
        QInputDialog::getText(this, QStringLiteral("Liczba dodatkowych przekrojów"), QStringLiteral("Ustaw nową wartość:"),
                              QLineEdit::Normal, QString::number(AltSectCount), &ok);
    if (!ok)
        return;
    // The entry is rounded to the nearest whole number, so "2.6" asks for 3 sections.
    SetAltSectCount(static_cast<int>(std::lround(LooseStrToFloat(answer))));
}

void TCrossSectionFrm::StG2SelectCell(int aCol, int aRow, int aPrevCol, int aPrevRow)
{
    (void)aPrevCol;
    (void)aPrevRow;
    // Only the user's moves: cells changed by the program are no entries to evaluate.
    if (aRow < 0 || aCol < 0 || !StG2->hasFocus())
        return;
    // The cell just left may have been a title, so the columns are looked up again before the
    // calculation. The typed entry is evaluated before the distances, which then already use its
    // result.
    ResolveColumns();
    // The entry typed into the cell being left.
    EvaluateCell(GeoTable, *StG2, aPrevCol, aPrevRow);
    CalculateDistances();
    QString title = StG2->Cells(aCol, 0);
    // Leading "$" and "=" characters are marks and not part of the name: a title "$h1" is shown as
    // "h1". Only the status bar text is shortened.
    while (title.startsWith(QLatin1Char('$')) || title.startsWith(QLatin1Char('=')))
        title.remove(0, 1);
    // The status bar shows the height behind a point reference, while the cell keeps its "#" text.
    statusBar()->showMessage(title + QStringLiteral(": ") + ResolveElevationText(StG2->Cells(aCol, aRow)));
}

// Switches all actions of the section toolbar except the last, which keeps its state; with four
// actions the first three change. OpenFile switches them off whenever another section is loaded.
void TCrossSectionFrm::EnableSectionCadTools(bool aEnable)
{
    if (!ToolBarSectionCad)
        return;
    const QList<QAction *> actions = ToolBarSectionCad->actions();
    for (int i = 0; i + 1 < actions.size(); ++i)
        actions[i]->setEnabled(aEnable);
}
