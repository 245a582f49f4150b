/*
 * Runs Carthis's main window: a narrow strip with a menu bar, a ribbon or both, whose commands are
 * passed on to the import, map, terrain and road tools. Construction builds the menu first,
 * because the ribbon, the tray menu and the option handlers all work on its actions, found by name
 * in fItems and fMenus. Checked options live in those actions and are mirrored to the ribbon.
 * FormCreate sets up the services the commands share, and FormDestroy takes them down in an order
 * that respects who uses whom. Closing first asks the other windows through a list of close
 * queries.
 */
#include "CarthisMain.h"

#include "CadLinkRunningEditor.h"
#include "RunningObjects.h"

#include "AboutBox.h"
#include "ArcsToPolylinesForm.h"
#include "AppIniFile.h"
#include "AsyncItemsList.h"
#include "CacheInfo.h"
#include "CadClientCarthisApplication.h"
#include "CadClientMessages.h"
#include "CadLinkStartup.h"
#include "CadTextTools.h"
#include "CadUstnTags.h"
#include "CarthisAnalysisCommands.h"
#include "CadLinkEditor.h"
#include "CarthisImportGrid.h"
#include "CarthisIntro.h"
#include "CarthisProgram.h"
#include "CadLinkSettings.h"
#include <QCoreApplication>
#include "CadPlatformSettings.h"
#include "Corvane.h"
#include "CorvaneModelApplicationImpl.h"
#include "DebugLog.h"
#include "GeoTableCollection.h"
#include "HtmlHelpHook.h"
#include "Lang.h"
#include "MessageBus.h"
#include "MessageBusCommon.h"
#include "MeshVolumeFrm.h"
#include "NMTcreatorView.h"
#include "CarthisNmtDownload.h"
#include "GeoTableCollectionView.h"
#include "KvoGeoportalNMTAppl.h"
#include "Projections.h"
#include "ReportNumbers.h"
#include "RibbonMenuItem.h"
#include "StdMessageDialog.h"
#include "TalvaneCadLinkEditor.h"
#include "TalvaneMain.h"
#include "TextAutoMoveSetup.h"
#include "FindDuplicatesSetup.h"
#include "TransHForm.h"
#include "CadTableServices.h"
#include "TrelvoService.h"
#include "TxtReport.h"
#include "TerrainBalanceFrm.h"
#include "RoadFrm.h"
#include "ScreenFit.h"
#include "CrossSectionFrm.h"
#include "TalvaneSectionEditors.h"
#include "VelmoraApplication.h"
#include "WaitClock.h"

#include <QAction>
#include <QPointer>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// One text for two places: the tray icon's tooltip, and the balloon shown each time the window
// goes into the tray.
const QString kCarthisMainTrayHint = QStringLiteral(
    "Carthis\r\nKliknij dwa razy aby przywrócić okno.\r\nKliknij prawy klawisz myszki aby pokazać menu.");

// The help for a help context (0: the start page). Where no help file is installed, or no viewer
// opens it, the user is told so and where the program looks for the file: a help item that does
// nothing would leave the user guessing.
void CarthisMainShowHelp(qint64 aContext)
{
    // Each step runs only when the one before it failed: the topic, then the start page, then the
    // message. Context 0 skips the topic, so the Help menu item, which passes 0, begins with the
    // start page.
    if (aContext != 0 && ApplicationHelpContext(aContext))
        return;
    if (ShowHelp())
        return;
    // An empty path selects the "not installed" text with the place searched. Any other path
    // selects the "could not be opened" text with that path, so the user can try the file by hand.
    const QString help = HelpFilePath();
    const QString message =
        help.isEmpty()
            ? TranslateUserMsg(QStringLiteral("msgHelpFileNotInstalled"),
                               QStringLiteral("Plik pomocy nie jest zainstalowany. Program szuka go tutaj:")) +
                  QLatin1Char('\n') + QDir::toNativeSeparators(HelpFileSoughtPath())
            : TranslateUserMsg(QStringLiteral("msgHelpFileNotOpened"), QStringLiteral("Nie można otworzyć pliku pomocy:")) +
                  QLatin1Char('\n') + QDir::toNativeSeparators(help);
    CadClientMessageDlg(message, TMsgDlgType::mtInformation, mbOK, 0);
}

// Close queries of the program's windows, by window.
std::map<QWidget *, TCarthisCloseQuery> &CarthisMainCloseQueries()
{
    // The map is a local static, so it is built at the first call, whichever window registers
    // first. Every access goes through this function.
    static std::map<QWidget *, TCarthisCloseQuery> queries;
    return queries;
}

TRibbon::IVclFactoryPtr &CarthisMainRibbonFactory()
{
    // Stays empty until SetRibbonFactory fills it; BuildMainMenuAndRibbon passes on whatever is
    // here at that time.
    static TRibbon::IVclFactoryPtr factory;
    return factory;
}

} // namespace

// "GML|*.gml;*.xml" as the Qt dialog shows it: "GML (*.gml *.xml)"; empty for all files.
QString CarthisQtFileFilter(const QString &aFilter)
{
    if (aFilter.isEmpty())
        return QString();
    const qsizetype bar = aFilter.indexOf(QLatin1Char('|'));
    // Without a bar there is no name to split off, and the text goes to the dialog unchanged.
    if (bar < 0)
        return aFilter;
    QString patterns = aFilter.mid(bar + 1);
    patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
    // For "GML|*.gml;*.xml" the bar is at 3: left(3) gives "GML" and the rest, with its semicolon
    // turned into a space, gives "*.gml *.xml". The two-argument arg() fills both places in one
    // pass, so a "%2" inside the name would not be filled by mistake.
    return QStringLiteral("%1 (%2)").arg(aFilter.left(bar), patterns);
}

// Has to be called before a TCarthisFrm is created, since the constructor already builds the
// ribbon with this factory. A later call changes nothing in a window that exists.
void TCarthisFrm::SetRibbonFactory(TRibbon::IVclFactoryPtr aFactory)
{
    CarthisMainRibbonFactory() = std::move(aFactory);
}

// Registers, replaces or, with an empty query, removes the question asked of aWindow before the
// program closes. A null window is ignored.
void SetCarthisCloseQuery(QWidget *aWindow, TCarthisCloseQuery aQuery)
{
    if (!aWindow)
        return;
    auto &queries = CarthisMainCloseQueries();
    if (!aQuery) {
        queries.erase(aWindow);
        return;
    }
    // The entry goes when its window is destroyed, so FormCloseQuery cannot call a query for a
    // window that is gone. The pointer serves only as the map's key there, because the widget is
    // already being taken apart when destroyed is emitted. Replacing a listed query adds no second
    // connection.
    if (!queries.contains(aWindow))
        QObject::connect(aWindow, &QObject::destroyed, [aWindow] { CarthisMainCloseQueries().erase(aWindow); });
    queries[aWindow] = std::move(aQuery);
}

// -----------------------------------------------------------------------------------------------
// TRibbonForm

TRibbonForm::TRibbonForm(TCarthisFrm *aOwner, TMainMenuStyle aStyle) : fOwner(aOwner), fMainMenuStyle(aStyle) {}

QWidget *TRibbonForm::GetForm()
{
    return fOwner.data();
}

// A movie request opens the command's address in the user's browser, and does nothing for a
// command without a movie. Any other request goes to the help file by the command's help id; an id
// of 0 ends at the start page.
void TRibbonForm::ExecuteHelp(TExecuteHelpType aHelpType, int aCmdId)
{
    if (aHelpType == TExecuteHelpType::ehMovie) {
        const QString url = TCarthisRibbon::GetMovieURL(aCmdId);
        if (!url.isEmpty())
            QDesktopServices::openUrl(QUrl(url));
        return;
    }
    CarthisMainShowHelp(TCarthisRibbon::GetHelpId(aCmdId));
}

void TRibbonForm::OnCommand(const IRibbonResultPtr &)
{
    // Every command has its own bound handler.
}

// Stores the new style and tells the user that a restart is needed; the open window keeps the menu
// it was built with. Choosing the style already held returns at once, with neither a write nor a
// message.
void TRibbonForm::SetMainMenuStyle(TMainMenuStyle aStyle)
{
    if (aStyle == fMainMenuStyle)
        return;
    fMainMenuStyle = aStyle;
    StoreCarthisMainMenuStyle(aStyle);
    CadClientMessageDlg(TranslateUserMsg(QStringLiteral("msgApplicationRibbonReboot"),
                                         QStringLiteral("Zmiana stylu menu głównego wymaga ponownego uruchomienia "
                                                        "aplikacji.")),
                        TMsgDlgType::mtInformation, mbOK, 0);
}

// -----------------------------------------------------------------------------------------------
// TCarthisFrm: creation and the menu

TCarthisFrm::TCarthisFrm(const QStringList &aArguments, bool aOpenEditor, QWidget *aParent)
    : QWidget(aParent), fArguments(aArguments), fOpenEditor(aOpenEditor)
{
    setObjectName(QStringLiteral("CarthisFrm"));
    setWindowTitle(QStringLiteral("Carthis"));
    // No maximize button is asked for, because FormShow fixes the window at the size the menu and
    // ribbon need.
    setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    QFont font(QStringLiteral("Tahoma"));
    font.setPointSize(8);
    setFont(font);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The client area: one pixel under the menu bar or the ribbon.
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    client->setFixedHeight(1);
    layout->addWidget(client);
    resize(513, 103);
    // Comes last: CreateMenu casts layout() to QVBoxLayout to attach the menu bar, so the layout
    // has to be in place. The arguments and the editor flag, which FormCreate also reads, are set
    // in the initializer list.
    FormCreate();
}

TCarthisFrm::~TCarthisFrm()
{
    // Done here, while the window's members and child widgets still exist; QWidget's own
    // destructor deletes the children afterwards.
    FormDestroy();
}

// Adds an action and enters it in fItems under its name, and in fHandlers when it has a handler.
// The ribbon binds its commands through these two maps, so a name must be used once only: a second
// action of the same name would take the first one's place in fItems. The action is returned so
// that the caller can add data, a shortcut or a check mark.
QAction *TCarthisFrm::AddItem(QMenu *aMenu, const QString &aName, const QString &aCaption,
                              void (TCarthisFrm::*aHandler)(QObject *))
{
    QAction *item = aMenu->addAction(aCaption);
    item->setObjectName(aName);
    fItems[aName] = item;
    if (aHandler) {
        fHandlers[item] = aHandler;
        // The handler gets the action itself as Sender. The check items depend on this: a Sender
        // equal to the action means that Qt has already toggled it.
        connect(item, &QAction::triggered, this, [this, item, aHandler] { (this->*aHandler)(item); });
    } else {
        // The command's subsystem is not part of the program yet.
        item->setEnabled(false);
    }
    return item;
}

// Builds the whole classic menu, whether or not it will be shown. The ribbon and the tray menu
// reuse its actions, so it is needed in every menu style.
void TCarthisFrm::CreateMenu()
{
    fMainMenu = new QMenuBar(this);
    fMainMenu->setObjectName(QStringLiteral("MainMenu1"));
    // Where the desktop has a global menu bar, Qt would move this one out of the window. Kept
    // inside, it is laid out above the client area and can be shown or hidden with the chosen
    // style.
    fMainMenu->setNativeMenuBar(false);
    static_cast<QVBoxLayout *>(layout())->setMenuBar(fMainMenu);
    // A null parent puts the menu on the bar, any other parent makes it a submenu. The popup
    // handlers later look menus up in fMenus, so the name given here has to match the one they
    // use.
    auto menu = [this](QMenu *aParent, const QString &aName, const QString &aCaption) {
        QMenu *m = aParent ? aParent->addMenu(aCaption) : fMainMenu->addMenu(aCaption);
        m->setObjectName(aName);
        // The menu's action carries the same name as the menu, because the action is the part that
        // is shown, hidden or disabled in its parent.
        m->menuAction()->setObjectName(aName);
        fMenus[aName] = m;
        return m;
    };
    // Items made here get no handler, so they are disabled as well as invisible, yet MenuItem()
    // still finds them by name.
    auto hidden = [this](QMenu *aMenu, const QString &aName, const QString &aCaption) {
        AddItem(aMenu, aName, aCaption)->setVisible(false);
    };

    QMenu *file = menu(nullptr, QStringLiteral("MenuFile"), QStringLiteral("Plik"));
    hidden(file, QStringLiteral("MenuItemNewProject"), QStringLiteral("Nowy projekt"));
    hidden(file, QStringLiteral("MenuItemOpen"), QStringLiteral("Otwórz"));
    hidden(file, QStringLiteral("MenuItemSave"), QStringLiteral("Zapisz"));
    hidden(file, QStringLiteral("MenuItemSaveAs"), QStringLiteral("Zapisz jako"));
    QMenu *import = menu(file, QStringLiteral("MenuImport"), QStringLiteral("Import"));
    AddItem(import, QStringLiteral("MenuItemImportLandXML"), QStringLiteral("LandXML"), &TCarthisFrm::MenuItemImportLandXMLClick);
    AddItem(import, QStringLiteral("MenuItemImportGML"), QStringLiteral("GML"), &TCarthisFrm::MenuItemImportGMLClick);
    AddItem(import, QStringLiteral("MenuItemImportKML"), QStringLiteral("KML"), &TCarthisFrm::MenuItemImportKMLClick);
    AddItem(import, QStringLiteral("MenuItemImportSHP"), QStringLiteral("ESRI® Shapefile"), &TCarthisFrm::MenuItemImportSHPClick);
    AddItem(import, QStringLiteral("MenuItemImportASC"), QStringLiteral("ESRI® Grid"), &TCarthisFrm::MenuItemImportASCClick);
    AddItem(import, QStringLiteral("MenuItemImportOtherFormats"), QStringLiteral("Inne formaty plików..."),
            &TCarthisFrm::MenuItemImportOtherFormatsClick);
    QMenu *exportMenu = menu(file, QStringLiteral("MenuExport"), QStringLiteral("Eksport"));
    // SHP, GML and GeoJSON share one handler, which receives the clicked action as Sender; KML has
    // a handler of its own.
    AddItem(exportMenu, QStringLiteral("MenuItemExportSHP"), QStringLiteral("ESRI® Shapefile"), &TCarthisFrm::MenuItemExportClick);
    AddItem(exportMenu, QStringLiteral("MenuItemExportGML"), QStringLiteral("GML"), &TCarthisFrm::MenuItemExportClick);
    AddItem(exportMenu, QStringLiteral("MenuItemExportGeoJson"), QStringLiteral("GeoJSON"), &TCarthisFrm::MenuItemExportClick);
    AddItem(exportMenu, QStringLiteral("MenuItemExportKML"), QStringLiteral("KML"), &TCarthisFrm::MenuItemExportKMLClick);
    exportMenu->addSeparator();
    AddItem(exportMenu, QStringLiteral("MenuItemExportSelectedOnly"), QStringLiteral("Tylko zaznaczone"),
            &TCarthisFrm::MenuItemExportSelectedOnlyClick);
    AddItem(file, QStringLiteral("MenuItemShowInGoogleEarth"), QStringLiteral("Pokaż mapę w Google Earth"),
            &TCarthisFrm::MenuItemShowInGoogleEarthClick);
    AddItem(file, QStringLiteral("MenuItemOpenDesignFileLocation"), QStringLiteral("Otwórz lokalizację aktywnego pliku"),
            &TCarthisFrm::MenuItemOpenDesignFileLocationClick);
    AddItem(file, QStringLiteral("MenuItemCADSetup"), QStringLiteral("Ustawienia CAD..."), &TCarthisFrm::MenuItemCADSetupClick);
    AddItem(file, QStringLiteral("MenuItemCoordinateSets"), QStringLiteral("Zbiory współrzędnych..."),
            &TCarthisFrm::MenuItemCoordinateSetsClick);
    AddItem(file, QStringLiteral("MenuItemClose"), QStringLiteral("Zamknij"), &TCarthisFrm::MenuItemCloseClick);

    QMenu *coords = menu(nullptr, QStringLiteral("MenuCoordinates"), QStringLiteral("Współrzędne"));
    AddItem(coords, QStringLiteral("MenuItemMirevuWindow"), QStringLiteral("Operacje na współrzędnych"),
            &TCarthisFrm::MenuItemMirevuWindowClick);
    AddItem(coords, QStringLiteral("MenuItemPoinIinformation"), QStringLiteral("Informacje o punkcie"),
            &TCarthisFrm::MenuItemPoinIinformationClick);
    AddItem(coords, QStringLiteral("MenuItemCheckCoordinateDrawingSystem"), QStringLiteral("Sprawdź układ współrzędnych rysunku"),
            &TCarthisFrm::MenuItemCheckCoordinateDrawingSystemClick);
    AddItem(coords, QStringLiteral("MenuItemTransformation"), QStringLiteral("Transformacja CAD (zmiana układu współrzędnych)"),
            &TCarthisFrm::MenuItemTransformationClick);
    AddItem(coords, QStringLiteral("MenuItemsManageProjections"), QStringLiteral("Zarządzanie układami współrzędnych..."),
            &TCarthisFrm::MenuItemsManageProjectionsClick);

    QMenu *attributes = menu(nullptr, QStringLiteral("MenuAttributes"), QStringLiteral("Atrybuty"));
    AddItem(attributes, QStringLiteral("MenuItemObjectAttributes"), QStringLiteral("Atrybuty obiektu"));
    AddItem(attributes, QStringLiteral("MenuItemObjectAttributeTables"), QStringLiteral("Tabele atrybutów obiektu"));
    AddItem(attributes, QStringLiteral("MenuItemFindByAttributes"), QStringLiteral("Wyszukiwanie obiektów wg atrybutów..."))
        ->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_F));

    QMenu *vector = menu(nullptr, QStringLiteral("MenuVector"), QStringLiteral("Wektor"));
    QMenu *drawing = menu(vector, QStringLiteral("MenuDrawing"), QStringLiteral("Kreślenie"));
    AddItem(drawing, QStringLiteral("MenuItemRoad"), QStringLiteral("Trasa"), &TCarthisFrm::MenuItemRoadClick);
    AddItem(drawing, QStringLiteral("MenuItemDrawingBuffers"), QStringLiteral("Bufory"), &TCarthisFrm::MenuItemDrawingBuffersClick);
    QMenu *sections = menu(drawing, QStringLiteral("MenuCrossSections"), QStringLiteral("Przekroje i profile"));
    AddItem(sections, QStringLiteral("MenuItemCrossSectionWizard"), QStringLiteral("Kreator przekrojów..."),
            &TCarthisFrm::MenuItemCrossSectionWizardClick);
    AddItem(sections, QStringLiteral("MenuItemCrossSectionEditor"), QStringLiteral("Edytor..."),
            &TCarthisFrm::MenuItemCrossSectionEditorClick);
    QMenu *processing = menu(vector, QStringLiteral("MenuProcessing"), QStringLiteral("Przetwarzanie"));
    AddItem(processing, QStringLiteral("MenuItemMapProcessingTranslation"),
            QStringLiteral("Translacja, zaokrąglanie, aktualizacja opisów rzędnych"),
            &TCarthisFrm::MenuItemMapProcessingTranslationClick);
    AddItem(processing, QStringLiteral("MenuItemMapProcessingFlatten3DDrawing"), QStringLiteral("Spłaszcz rysunek 3D"),
            &TCarthisFrm::MenuItemMapProcessingFlatten3DDrawingClick);
    QMenu *tags = menu(processing, QStringLiteral("MenuItemTagsIntoTexts"), QStringLiteral("Przetwarzanie tagów na teksty + XDATA"));
    AddItem(tags, QStringLiteral("MenuItemClickedItem"), QStringLiteral("Kliknięty element"), &TCarthisFrm::MenuItemClickedItemClick);
    AddItem(tags, QStringLiteral("MenuItemWholeDrawing"), QStringLiteral("Cały rysunek"), &TCarthisFrm::MenuItemWholeDrawingClick);
    AddItem(processing, QStringLiteral("MenuItemMapProcessingsBlockAttributesIntoText"),
            QStringLiteral("Przetwarzanie atrybutów bloków na teksty"),
            &TCarthisFrm::MenuItemMapProcessingsBlockAttributesIntoTextClick);
    QMenu *mask = menu(processing, QStringLiteral("MenuTextMask"), QStringLiteral("Maska tekstu"));
    // The data tells the shared handler which way to go: it takes 1 as on and any other value as
    // off.
    AddItem(mask, QStringLiteral("MenuItemMapProcessingTextMaskOn"), QStringLiteral("Włącz"),
            &TCarthisFrm::MenuItemMapProcessingTextMaskClick)
        ->setData(1);
    AddItem(mask, QStringLiteral("MenuItemMapProcessingTextMaskOff"), QStringLiteral("Wyłącz"),
            &TCarthisFrm::MenuItemMapProcessingTextMaskClick)
        ->setData(0);
    AddItem(processing, QStringLiteral("MenuItemMapProcessingTextExpansion"), QStringLiteral("Rozsuwanie tekstów..."),
            &TCarthisFrm::MenuItemMapProcessingTextExpansionClick);
    AddItem(processing, QStringLiteral("MenuItemMapProcessingCurvesToPolyLine"), QStringLiteral("Zmiana łuków na polilinie..."),
            &TCarthisFrm::MenuItemMapProcessingCurvesToPolyLineClick);
    AddItem(processing, QStringLiteral("MenuItemMapProcessingMapCutting"), QStringLiteral("Przycinanie mapy"),
            &TCarthisFrm::MenuItemMapProcessingMapCuttingClick);
    AddItem(processing, QStringLiteral("MenuItemMapProcessingShowHiddenElements"), QStringLiteral("Pokaż elementy ukryte"),
            &TCarthisFrm::MenuItemMapProcessingShowHiddenElementsClick);
    AddItem(processing, QStringLiteral("MenuItemMapProcessingHideSelectedElements"), QStringLiteral("Ukryj zaznaczone elementy"),
            &TCarthisFrm::MenuItemMapProcessingHideSelectedElementsClick);
    QMenu *geoportal = menu(vector, QStringLiteral("MenuGUGiKTools"), QStringLiteral("Pobieranie z Geoportalu"));
    AddItem(geoportal, QStringLiteral("MenuItemGUGiKToolsDownloadingPlot"), QStringLiteral("Pobierz działkę z GUGiK ULDK"),
            &TCarthisFrm::MenuItemGUGiKToolsDownloadingPlotClick);
    QMenu *plots = menu(geoportal, QStringLiteral("MenuDownloadingPlots"), QStringLiteral("Pobierz działki z GUGiK ULDK"));
    AddItem(plots, QStringLiteral("mnuZaznaczenie"), QStringLiteral("Wskazany obszar"), &TCarthisFrm::mnuZaznaczenieClick);
    AddItem(plots, QStringLiteral("mnuPobierzDzialkiNaLinii"), QStringLiteral("Wzdłuż polilinii"),
            &TCarthisFrm::mnuPobierzDzialkiNaLiniiClick);
    AddItem(plots, QStringLiteral("mnuPobierzDzialkiPoligon"), QStringLiteral("Wewnątrz poligonu"),
            &TCarthisFrm::mnuPobierzDzialkiPoligonClick);
    // The six border items share one handler and differ in their data, which falls with the size
    // of the unit: 5 for voivodeships, 4 for counties, then 3, 2 and 1, down to 0 for the
    // cadastral districts. A new item needs its own number.
    AddItem(geoportal, QStringLiteral("MenuItemWojewodztwoBorder"), QStringLiteral("Pobierz granice województw"), &TCarthisFrm::MenuItemGminaBorderClick)
        ->setData(5);
    AddItem(geoportal, QStringLiteral("MenuItemPowiatBorder"), QStringLiteral("Pobierz granice powiatów"), &TCarthisFrm::MenuItemGminaBorderClick)
        ->setData(4);
    AddItem(geoportal, QStringLiteral("MenuItemGminaBorder"), QStringLiteral("Pobierz granice gmin"), &TCarthisFrm::MenuItemGminaBorderClick)
        ->setData(3);
    AddItem(geoportal, QStringLiteral("MenuItemCityBorder"), QStringLiteral("Pobierz granice miast"), &TCarthisFrm::MenuItemGminaBorderClick)
        ->setData(2);
    AddItem(geoportal, QStringLiteral("MenuItemRecordUnitBorder"), QStringLiteral("Pobierz granice jednostek ewidencyjnych"), &TCarthisFrm::MenuItemGminaBorderClick)
        ->setData(1);
    AddItem(geoportal, QStringLiteral("MenuItemAmbitUnitBorder"), QStringLiteral("Pobierz granice obrebów ewidencyjnych"), &TCarthisFrm::MenuItemGminaBorderClick)
        ->setData(0);
    AddItem(geoportal, QStringLiteral("MenuItemGUGiKToolsDownloadingGeographicNames"), QStringLiteral("Pobierz nazwy geograficzne"),
            &TCarthisFrm::MenuItemGUGiKToolsDownloadingGeographicNamesClick);
    AddItem(geoportal, QStringLiteral("MenuItemPobierzGMLGruntyibudynkipowiatu"),
            QStringLiteral("Pobierz GML dla całego powiatu (działki, budynki i inne)"),
            &TCarthisFrm::MenuItemPobierzGMLGruntyibudynkipowiatuClick);
    vector->addSeparator();
    AddItem(vector, QStringLiteral("MenuItemSpreadsheetLink"), QStringLiteral("Łącz z arkuszem kalkulacyjnym"),
            &TCarthisFrm::MenuItemSpreadsheetLinkClick);

    QMenu *raster = menu(nullptr, QStringLiteral("MenuRaster"), QStringLiteral("Raster/WMS"));
    AddItem(raster, QStringLiteral("MenuItemOnlineMapDownload"), QStringLiteral("Pobieranie map online"),
            &TCarthisFrm::MenuItemOnlineMapDownloadClick);
    AddItem(raster, QStringLiteral("MenuItemRasterManagementAndEditing"), QStringLiteral("Zarządzanie i edycja"),
            &TCarthisFrm::MenuItemRasterManagementAndEditingClick);
    AddItem(raster, QStringLiteral("MenuItemRasterCalibration"), QStringLiteral("Wpasowanie rastra"),
            &TCarthisFrm::MenuItemRasterCalibrationClick);

    QMenu *threeD = menu(nullptr, QStringLiteral("Menu3D"), QStringLiteral("3D"));
    AddItem(threeD, QStringLiteral("MenuItemCreatingNMT"), QStringLiteral("Tworzenie NMT (TIN)"),
            &TCarthisFrm::MenuItemCreatingNMTClick);
    AddItem(threeD, QStringLiteral("MenuItemDownloadingNMT"), QStringLiteral("Pobieranie NMT z Geoportalu"),
            &TCarthisFrm::MenuItemDownloadingNMTClick);
    hidden(threeD, QStringLiteral("MenuItemContours"), QStringLiteral("Generowanie warstwic"));
    AddItem(threeD, QStringLiteral("MenuItemVolumeCalculations"), QStringLiteral("Obliczenia objętości mas ziemnych"),
            &TCarthisFrm::MenuItemVolumeCalculationsClick);

    QMenu *analysis = menu(nullptr, QStringLiteral("MenuAnalysis"), QStringLiteral("Analizy"));
    AddItem(analysis, QStringLiteral("MenuItemParcelsInBuffer"), QStringLiteral("Poligony (np. działki) we wskazanym poligonie"));
    AddItem(analysis, QStringLiteral("MenuItemListObjectsOnTheParcel"), QStringLiteral("Obiekty znajdujące się we wskazanym poligonie"));
    AddItem(analysis, QStringLiteral("MenuItemListParcelsObjectsLocated"),
            QStringLiteral("Poligony (np. działki) na których znajduje się wskazany obiekt"));
    AddItem(analysis, QStringLiteral("MenuItemListNetworksOwners"), QStringLiteral("Lista gestorów sieci uzbrojenia terenu"));
    AddItem(analysis, QStringLiteral("MenuItemSelectionNetworksWithoutOwners"), QStringLiteral("Sieci uzbrojenia terenu bez właścicieli"));
    AddItem(analysis, QStringLiteral("MenuItemListNetworkSections"), QStringLiteral("Odcinki sieci uzbrojenia terenu"));
    AddItem(analysis, QStringLiteral("MenuItemMapProcessingDuplicatesSearching"), QStringLiteral("Wyszukiwanie duplikatów obiektów..."),
            &TCarthisFrm::MenuItemMapProcessingDuplicatesSearchingClick);
    QMenu *balance = menu(analysis, QStringLiteral("MenuTerrainBalance"), QStringLiteral("Bilans terenu"));
    AddItem(balance, QStringLiteral("MenuItemTerrainBalanceInBuffer"), QStringLiteral("w buforze"),
            &TCarthisFrm::MenuItemTerrainBalanceInBufferClick);
    AddItem(balance, QStringLiteral("MenuItemTerrainBalanceAll"), QStringLiteral("całkowity"),
            &TCarthisFrm::MenuItemTerrainBalanceAllClick);
    QMenu *egib = menu(analysis, QStringLiteral("MenuEGiB"), QStringLiteral("EGIB"));
    AddItem(egib, QStringLiteral("MenuItemGMLParcelInfo"), QStringLiteral("Informacje o działce wg danych EGiB z GML"));
    AddItem(egib, QStringLiteral("MenuItemGMLListOfParcels"), QStringLiteral("Wykaz działek i podmiotów wg danych EGiB z GML"));

    QMenu *view = menu(nullptr, QStringLiteral("MenuView"), QStringLiteral("Widok"));
    AddItem(view, QStringLiteral("MenuItemStayOnTop"), QStringLiteral("Zawsze na wierzchu"), &TCarthisFrm::MenuItemStayOnTopClick)
        ->setCheckable(true);
    hidden(view, QStringLiteral("MenuItemToolbars"), QStringLiteral("Paski narzędzi"));
    QAction *tray = AddItem(view, QStringLiteral("MenuItemHideWindowToTaskBar"), QStringLiteral("Chowaj do paska zadań"),
                            &TCarthisFrm::MenuItemHideWindowToTaskBarClick);
    tray->setCheckable(true);
    // The data is the style that a click asks for. It starts as mmMenu, and BuildMainMenuAndRibbon
    // changes it to mmBoth when the window runs in that style.
    AddItem(view, QStringLiteral("MenuItemSwitchRibbon"), QStringLiteral("Styl menu głównego"),
            &TCarthisFrm::MenuItemSwitchRibbonClick)
        ->setData(int(TMainMenuStyle::mmMenu));
    AddItem(view, QStringLiteral("MenuItemMonitorBackgroundTask"), QStringLiteral("Monitor działań w tle"),
            &TCarthisFrm::MenuItemMonitorBackgroundTaskClick);
    // The built-in editor comes back after its window was closed; shown where there is one.
    AddItem(view, QStringLiteral("MenuItemShowEditor"), QStringLiteral("Edytor rysunku"), &TCarthisFrm::MenuItemShowEditorClick)
        ->setVisible(false);

    QMenu *help = menu(nullptr, QStringLiteral("MenuHelp"), QStringLiteral("Po&moc"));
    AddItem(help, QStringLiteral("MenuItemHelp1"), QStringLiteral("&Pomoc"), &TCarthisFrm::MenuItemHelp1Click);
    help->addSeparator();
    AddItem(help, QStringLiteral("MenuItemCheckUpdates"), QStringLiteral("&Sprawdź aktualizacje..."),
            &TCarthisFrm::MenuItemCheckUpdatesClick);
    AddItem(help, QStringLiteral("MenuItemAbout"), QStringLiteral("&O programie..."), &TCarthisFrm::MenuItemAboutClick);
    // Placed after the last item, when every name can be found in fItems.
    BindAttributeTableItems();
    // "Export selected only" is a check item too.
    fItems[QStringLiteral("MenuItemExportSelectedOnly")]->setCheckable(true);

    // Visibility and enabling are worked out each time a menu is about to open, so a language or
    // CAD platform changed since the last opening is taken into account without any notification.
    connect(vector, &QMenu::aboutToShow, this, [this] { MenuVectorPopup(); });
    connect(threeD, &QMenu::aboutToShow, this, [this] { Menu3DPopup(); });
    connect(analysis, &QMenu::aboutToShow, this, [this] { MenuAnalysisPopup(); });
    connect(processing, &QMenu::aboutToShow, this, [this] { MenuProcessingPopup(); });
    // Before a menu of the window opens, the ribbon's popups close.
    for (auto &[name, m] : fMenus)
        connect(m, &QMenu::aboutToShow, this, [] { TCarthisRibbon::CloseRibbonPopupMenus(); });
}

// Gives null for an unknown name and leaves the map alone. The fItems[...] form used elsewhere
// would insert a null action for a misspelt name, so it is only for names that CreateMenu has
// added.
QAction *TCarthisFrm::MenuItem(const QString &aName) const
{
    const auto it = fItems.find(aName);
    return it == fItems.end() ? nullptr : it->second;
}

QMenu *TCarthisFrm::Menu(const QString &aName) const
{
    const auto it = fMenus.find(aName);
    return it == fMenus.end() ? nullptr : it->second;
}

// Null when the window was created without the built-in editor. A closed editor is only hidden, so
// it is still returned.
TTalvaneFrm *TCarthisFrm::Editor() const
{
    return fEditor.data();
}

// The check mark is the option's only state in this window. The client application asks through
// this method at the time it needs the answer, and FormClose stores what it returns.
bool TCarthisFrm::StayOnTop() const
{
    const QAction *item = MenuItem(QStringLiteral("MenuItemStayOnTop"));
    return item && item->isChecked();
}

bool TCarthisFrm::HideToTray() const
{
    const QAction *item = MenuItem(QStringLiteral("MenuItemHideWindowToTaskBar"));
    return item && item->isChecked();
}

namespace {

/// The main window as the drawing services' callback.
class TTrelvoServiceCallbackImpl : public TTrelvoService::ITrelvoService
{
public:
    // The window is held through a guarded pointer that turns null when the window is destroyed,
    // so a late question is answered with null and not with a read of freed memory.
    explicit TTrelvoServiceCallbackImpl(TCarthisFrm *aOwner) : fOwner(aOwner) {}
    double GetMaxPointDistance() override { return 1.0; }
    TAbstractGeoTable *GetPointTable() override
    {
        // The table belongs to the window's collection and is looked up at each call. The answer
        // is null before FormCreate has made the collection and after FormDestroy has released it,
        // so a caller must allow for null and should not keep the pointer.
        return fOwner && fOwner->GeoTables() ? &fOwner->GeoTables()->Table() : nullptr;
    }

private:
    QPointer<TCarthisFrm> fOwner;
};

} // namespace

// Sets up the window's parts in order of need. The menu comes first, as later steps use its
// actions; the message dialog follows, so that any question can be seen. Then come the client
// application, the coordinate tables and the drawing services, whose callback reads those tables.
// The ribbon is built after these, and the editor last.
void TCarthisFrm::FormCreate()
{
    CreateMenu();
    // The program's questions are asked in its own message dialog; without it every question
    // would be answered "Cancel" unseen (an editor with changes could never close).
    InstallStdMessageDialog();
    fMessageBusSubscribers = new TMessageBusSubscribers(this);
    TCacheInfo::Init();
    // The second argument is asked whenever the client application needs the current option, so no
    // copy of it has to be kept in step. Both arguments refer to this window, and FormDestroy
    // therefore withdraws the registration before the window goes.
    fClientApplication = std::make_shared<TCadClientCarthisApplication>(this, [this] { return StayOnTop(); });
    SetCadClientApplication(fClientApplication);
    fGeoTables = std::make_unique<TGeoTableCollection>();
    RegisterTrelvoForms();
    RegisterCadTableServices();
    fTrelvoService = std::make_unique<TTrelvoService>(std::make_shared<TTrelvoServiceCallbackImpl>(this));
    InitLanguageAndHelp(QStringLiteral("Carthis_PL.chm"), QStringLiteral("HelpFile"));
    // The built-in editor first, then the CAD programs: AutoCAD family, IntelliCAD family,
    // MicroStation V8.
    SetSupportedCadPlatforms({50, 12, 21, 2});
    fMessageBusSubscribers->Subscribe<TMSB_ICadModelEntitiesWraper *>(
        MSB_CAD_MODEL_ENTITIES_CHANNEL, [this](TMSB_ICadModelEntitiesWraper *const &aPayload) {
            ProvideCadEntitiesOnBus(aPayload);
        });
    fTrayIcon = new QSystemTrayIcon(this);
    fTrayIcon->setObjectName(QStringLiteral("TrayIcon1"));
    fTrayIcon->setToolTip(kCarthisMainTrayHint);
    // Trigger is a single click, so one click is enough to bring the window back. A right click
    // arrives as another reason and is left to the icon's context menu.
    connect(fTrayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason aReason) {
        if (aReason == QSystemTrayIcon::DoubleClick || aReason == QSystemTrayIcon::Trigger)
            TrayIcon1DblClick();
    });
    BuildMainMenuAndRibbon();
    if (fOpenEditor)
        OpenEditor();
    // The item was created hidden; without an editor a click on it would have nothing to show.
    fItems[QStringLiteral("MenuItemShowEditor")]->setVisible(!fEditor.isNull());
}

// Decides between menu bar and ribbon, binds the ribbon's commands to the menu's actions, and then
// fits the window to the result. It needs the complete menu, and it has to be finished before
// FormShow freezes the size.
void TCarthisFrm::BuildMainMenuAndRibbon()
{
    fMainMenuStyle = CarthisMainMenuStyle(fArguments);
    if (fMainMenuStyle == TMainMenuStyle::mmBoth)
        fItems[QStringLiteral("MenuItemSwitchRibbon")]->setData(int(TMainMenuStyle::mmBoth));
    if (fMainMenuStyle != TMainMenuStyle::mmMenu) {
        fRibbonBuilt = TCarthisRibbon::InitRibbon(std::make_shared<TRibbonForm>(this, fMainMenuStyle), CarthisMainRibbonFactory());
        if (fRibbonBuilt) {
            // Finds an action and a callable for each name the ribbon asks about, with three
            // outcomes: an unknown name gives an empty answer, an action without a handler gives
            // an empty function, and a bound action gives its window method. Menu and ribbon thus
            // run the same code.
            TCarthisRibbon::BindMenuItems([this](const QString &aName) -> TCarthisRibbon::TMenuItemHandler {
                QAction *item = MenuItem(aName);
                if (!item)
                    return {};
                const auto handler = fHandlers.find(item);
                if (handler == fHandlers.end())
                    return {item, [](QObject *) {}};
                const auto method = handler->second;
                // The ribbon keeps this callable, so it holds the window through a guarded
                // pointer: a command arriving after the window has gone does nothing.
                QPointer<TCarthisFrm> self(this);
                return {item, [self, method](QObject *aSender) {
                            if (self)
                                (self.data()->*method)(aSender);
                        }};
            });
            // Commands without their subsystem stay visible and disabled in the ribbon too.
            if (TRibbon *ribbon = TRibbon::ActiveRibbon())
                for (const TCarthisRibbonCommand &command : TCarthisRibbon::Commands())
                    if (const QAction *item = MenuItem(command.BoundItem); item && !item->isEnabled())
                        if (TCommand *cmd = ribbon->GetCommand(command.CmdId))
                            cmd->SetEnabled(false);
        }
    }
    // A ribbon that could not be built leaves the classic menu: never a window without commands.
    fMainMenu->setVisible(CarthisKeepsMenuBar(fMainMenuStyle, fRibbonBuilt));
    // Brings the widths of the window and of the ribbon's pages up to date, since the calculation
    // below subtracts one from the other.
    adjustSize();
    // As wide as every tab of the ribbon needs, so that none is reached only by scrolling.
    int width = 513;
    // The window has not been shown yet, so isVisible() would be false for all its children;
    // isVisibleTo(this) tells whether the pages will appear with it. The width is the tab bar's
    // need plus what lies beside the pages plus 8. With a tab bar of 900, a window of 520 and
    // pages of 500 this gives 900 + 20 + 8 = 928; 513 stays the lower limit.
    if (const auto *pages = findChild<QTabWidget *>(QStringLiteral("RibbonPages")); pages && pages->isVisibleTo(this))
        width = std::max(width, pages->tabBar()->sizeHint().width() + std::max(0, this->width() - pages->width()) + 8);
    setMinimumWidth(width);
    resize(width, sizeHint().height());
}

// Creates the drawing editor and makes it known to the rest: as the CAD link's editor, as the
// source of section editors and as a running object. The returned handles are kept because
// FormDestroy needs them to withdraw exactly these registrations. The window is not shown here;
// FormShow does that once the main window has a place on the screen.
void TCarthisFrm::OpenEditor()
{
    // Has no parent, so it is a window of its own that can stand beside the main one. Nothing in
    // Qt will delete it, and FormDestroy does so.
    fEditor = new TTalvaneFrm();
    // Closing only hides the editor. The drawing and the link built on this object stay alive, and
    // MenuItemShowEditorClick can bring the same window back.
    fEditor->setAttribute(Qt::WA_DeleteOnClose, false);
    fLinkEditor = RegisterTalvaneCadLinkEditor(fEditor);
    fSectionEditors = RegisterTalvaneSectionEditors();
    // Brenlow and other programs of the user reach the editor as a running object.
    fEditorServer = PublishRunningEditor(fLinkEditor);
    // The editor's close box hides it after its save question; the program asks it again at
    // its end for a drawing still unsaved.
    QPointer<TTalvaneFrm> editor = fEditor;
    // The captured pointer is guarded: an editor that no longer exists counts as agreeing, so it
    // cannot hold up the program's end.
    SetCarthisCloseQuery(fEditor, [editor] { return !editor || editor->CheckSaveDrawingBeforeClose(); });
}

// Answers a request on the message bus by filling in the active drawing's model space. The
// sender's own object carries the answer back. If no application or no open document can be had,
// it stays empty, so the sender has to check it afterwards.
void TCarthisFrm::ProvideCadEntitiesOnBus(TMSB_ICadModelEntitiesWraper *aPayload)
{
    // A request that already holds entities was answered by another subscriber, and that answer is
    // kept.
    if (!aPayload || aPayload->CadModelEntities())
        return;
    std::shared_ptr<ICadModelApplication> application;
    if (!GetCadModelApplication(application, TCvnCadApplicationPurpose::capAutomatic) || !application)
        return;
    if (const auto document = application->Get_ActiveDocument())
        aPayload->SetCadModelEntities(document->Get_ModelSpace());
}

// -----------------------------------------------------------------------------------------------
// Showing, closing, destruction

void TCarthisFrm::showEvent(QShowEvent *aEvent)
{
    // Spontaneous events come from the window system, for instance when a minimized window is
    // restored. Only a show made by the program itself, such as the first one or the return from
    // the tray, goes on to FormShow.
    QWidget::showEvent(aEvent);
    if (!aEvent->spontaneous())
        FormShow();
}

// Runs at each showing made by the program. Title, size, first-run questions and the editor's
// placement belong to the first showing only; the decimals, the stay-on-top option and the delayed
// start screen are handled every time.
void TCarthisFrm::FormShow()
{
    // The count is compared before it is raised, so only the first call sees 0.
    const bool first = fShowCount++ == 0;
    if (first) {
        QGuiApplication::setApplicationDisplayName(AppNameVer());
        setWindowTitle(AppNameVer());
        // Locks the size that BuildMainMenuAndRibbon worked out for the tabs and the menu.
        setFixedSize(size());
        // The marks are replaced after the translation, so a translated text can use them too:
        // "%s" becomes the name and "#13" a line break.
        PersonalizeProjectionsOnFirstRun(
            TranslateUserMsg(QStringLiteral("ProjectionsMsg3"),
                             QStringLiteral("%s uruchomiony po raz pierwszy!#13Po wybraniu \"OK\" wyświetlona zostanie "
                                            "lista krajów. #13Z tej listy wybierz kraje, z których układów współrzędnych "
                                            "używasz w rysunkach CAD."))
                .replace(QStringLiteral("%s"), QStringLiteral("Quellin"))
                .replace(QStringLiteral("#13"), QStringLiteral("\n")),
            13);
        ParseCadLinkCommandLine(fArguments);
        if (fEditor) {
            // The editor opens beside the main window: to its right where the screen has room,
            // else under it.
            fEditor->resize(900, 650);
            // The frame's geometry includes title bar and borders, so the 8 pixels are a visible
            // gap. On a screen 1920 wide the area ends at 1919: with the main window's right edge
            // at 600, 600 + 8 + 900 = 1508 fits and the editor goes to the right; at 1100 the sum
            // is 2008 and it goes underneath. Without a known screen it goes to the right.
            const QRect main = frameGeometry();
            const QScreen *screen = this->screen();
            const QRect area = screen ? screen->availableGeometry() : QRect();
            if (!screen || main.right() + 8 + fEditor->width() <= area.right())
                fEditor->move(main.right() + 8, main.top());
            else
                fEditor->move(main.left(), main.bottom() + 8);
            fEditor->show();
            // The frame is known once shown: the whole window inside the screen.
            KeepWindowOnScreen(fEditor);
        }
    }
    // Distances in text reports carry two decimals (every showing, as the stay-on-top option).
    DistanceDecimals = 2;
    // The stay-on-top option as stored: the item is set to the opposite and clicked.
    QAction *stayOnTop = fItems[QStringLiteral("MenuItemStayOnTop")];
    const bool stored = AppIniReadBool(QStringLiteral("View"), QStringLiteral("MenuItemStayOnTop"), stayOnTop->isChecked());
    // With a stored value of true the item is unchecked first; trigger() then toggles it to
    // checked and runs MenuItemStayOnTopClick, which sets the window's flag and the ribbon's mark.
    // setChecked() alone would change only the mark, since it does not emit triggered.
    stayOnTop->setChecked(!stored);
    stayOnTop->trigger();
    // The timer's function holds the window through a guarded pointer, as the window may be closed
    // and destroyed before the 2000 ms are over.
    QPointer<TCarthisFrm> self(this);
    // A showing again within the 2000 ms starts them again: one start screen, not two.
    fDelayedShowTimer = WaitClock().CreateTimer(TWaitTimerKind::SingleShot, 2000, [self] {
        if (!self || !self->fClientApplication)
            return;
        // Stay-on-top is lifted while the start screen is opened and restored afterwards. The
        // pointer is tested again after the call, because the window may have gone while the
        // handler was running.
        self->fClientApplication->DisableStayOnTop();
        if (self->OnDelayedShow)
            self->OnDelayedShow();
        if (self)
            self->fClientApplication->RestoreStayOnTop();
    });
    fDelayedShowTimer->Start();
}

// Asks the program's other windows whether they can close and stops at the first refusal, so the
// windows after it are not asked. Windows without a registered query do not count. A window
// destroyed by an earlier answer does no harm: its pointer in the list is only compared and looked
// up, and its entry has already left the map.
bool TCarthisFrm::FormCloseQuery()
{
    const auto &queries = CarthisMainCloseQueries();
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (window == this)
            continue;
        const auto it = queries.find(window);
        if (it == queries.end())
            continue;
        const TCarthisCloseQuery query = it->second; // the query may change the list
        if (!query())
            return false;
    }
    return true;
}

void TCarthisFrm::closeEvent(QCloseEvent *aEvent)
{
    // A refusal comes before anything is changed, so the window stays open with its link, options
    // and tray icon as they were.
    if (!FormCloseQuery()) {
        aEvent->ignore();
        return;
    }
    // The program ends: the editor's changes the user has just refused to save go now, so that
    // closing the editor at the program's end does not ask for them a second time.
    if (fEditor && fEditor->HasUnsavedChanges())
        fEditor->CloseDrawing();
    FormClose();
    if (fTrayIcon)
        fTrayIcon->hide();
    aEvent->accept();
}

// Ends the CAD link and stores the stay-on-top option. It runs while the menu still exists,
// because the option is read from its action.
void TCarthisFrm::FormClose()
{
    CloseCadLink();
    AppIniWriteBool(QStringLiteral("View"), QStringLiteral("MenuItemStayOnTop"), StayOnTop());
}

// Takes the window's parts down with users before what they use: the drawing services before the
// coordinate tables they read, the running object before the link editor it publishes, and the
// link and section editors before the editor window. Global registrations are withdrawn as well,
// so that other code does not reach objects of a window that has gone.
void TCarthisFrm::FormDestroy()
{
    // Makes a second call harmless; the work is done once for each window.
    if (fDestroyed)
        return;
    fDestroyed = true;
    fTrelvoService.reset();
    delete fArcsToPolylinesFrm.data();
    fGeoTables.reset();
    // The global registration is cleared before this window drops its own reference, so nobody can
    // fetch the object from there while it is being released.
    SetCadClientApplication(nullptr);
    fClientApplication.reset();
    TCacheInfo::Done();
    TCarthisRibbon::FinishRibbon();
    fEditorServer.reset();
    // Cleared only if the registered editor is still this window's. Had another been registered
    // since, setting null would take that one away. The section editors below follow the same
    // rule.
    if (fLinkEditor && GetCadLinkEditor() == fLinkEditor)
        SetCadLinkEditor(nullptr);
    fLinkEditor.reset();
    if (fSectionEditors && GetCrossSectionEditors() == fSectionEditors)
        SetCrossSectionEditors(nullptr);
    fSectionEditors.reset();
    // The editor has no parent, so it is deleted here. Its destroyed signal also removes its close
    // query from the list. If there was no editor, the pointer is null and delete does nothing.
    delete fEditor.data();
}

void TCarthisFrm::changeEvent(QEvent *aEvent)
{
    QWidget::changeEvent(aEvent);
    // Hiding the window from inside its own state change would interfere with the change still in
    // progress, so the move to the tray waits for the next turn of the event loop. With this
    // window as context the call is dropped if the window is destroyed first.
    if (aEvent->type() == QEvent::WindowStateChange && isMinimized() && HideToTray())
        QTimer::singleShot(0, this, [this] { TrayIcon1Show(); });
}

// -----------------------------------------------------------------------------------------------
// Window options

void TCarthisFrm::SetRibbonChecked(int aCmdId, bool aChecked)
{
    // Does nothing when there is no ribbon, no such command, or a control that is not a menu
    // entry. The option handlers can therefore call it in every menu style.
    TRibbon *ribbon = TRibbon::ActiveRibbon();
    TCommand *command = ribbon ? ribbon->GetCommand(aCmdId) : nullptr;
    if (auto *entry = command ? dynamic_cast<TRibbonMenuItem *>(command->Control()) : nullptr)
        entry->SetChecked(aChecked);
}

// Applies the option to the window and mirrors it to the ribbon's command 927. FormShow also comes
// through here, by way of trigger(), to apply the stored value.
void TCarthisFrm::MenuItemStayOnTopClick(QObject *Sender)
{
    // A ribbon entry passes the item without its toggle: the item follows the click then.
    QAction *item = fItems[QStringLiteral("MenuItemStayOnTop")];
    // Any Sender other than the action means that Qt has not toggled the check mark, so it is done
    // here. Toggling in both cases would cancel a click made in the menu.
    if (Sender != item)
        item->setChecked(!item->isChecked());
    const bool onTop = item->isChecked();
    // The window may not have a native window yet; create() makes one, so that the flag below has
    // something to act on.
    if (!windowHandle())
        create();
    SetWidgetTopMost(this, onTop);
    SetRibbonChecked(927, onTop);
}

// Only records the choice, in the action and in the ribbon's command 928. It takes effect at the
// next minimizing, when changeEvent asks HideToTray.
void TCarthisFrm::MenuItemHideWindowToTaskBarClick(QObject *Sender)
{
    QAction *item = fItems[QStringLiteral("MenuItemHideWindowToTaskBar")];
    if (Sender != item)
        item->setChecked(!item->isChecked());
    SetRibbonChecked(928, item->isChecked());
}

// Toggles by the same rule as the two options above, and command 934 shows the state in the
// ribbon.
void TCarthisFrm::MenuItemExportSelectedOnlyClick(QObject *Sender)
{
    QAction *item = fItems[QStringLiteral("MenuItemExportSelectedOnly")];
    if (Sender != item)
        item->setChecked(!item->isChecked());
    SetRibbonChecked(934, item->isChecked());
}

// Hides the window and puts an icon in the tray instead. It returns false, with the window
// untouched, if the option is off or there is no tray: a window hidden without an icon would leave
// the user no way back to it. The option is tested again because this runs a moment after the
// minimizing that asked for it.
bool TCarthisFrm::TrayIcon1Show()
{
    if (!HideToTray() || !fTrayIcon || !QSystemTrayIcon::isSystemTrayAvailable())
        return false;
    hide();
    setWindowState(windowState() | Qt::WindowMinimized);
    fTrayIcon->setIcon(QApplication::windowIcon());
    // The tray menu is built anew each time, and the old one is deleted first so that they do not
    // pile up as children of the window. The actions belong to the main menu's submenus, so
    // deleting the tray menu leaves them alone.
    delete fTrayMenu;
    fTrayMenu = new QMenu(this);
    fTrayMenu->setObjectName(QStringLiteral("TrayPopupMenu"));
    // The whole main menu, the same items (and handlers) in the tray's menu.
    for (QAction *action : fMainMenu->actions())
        fTrayMenu->addAction(action);
    fTrayIcon->setContextMenu(fTrayMenu);
    fTrayIcon->show();
    fTrayIcon->showMessage(QStringLiteral("Carthis"), kCarthisMainTrayHint, QSystemTrayIcon::Information);
    return true;
}

// Undoes TrayIcon1Show: the icon and its menu go, and the window returns to the front.
void TCarthisFrm::TrayIcon1DblClick()
{
    if (fTrayIcon)
        fTrayIcon->hide();
    delete fTrayMenu;
    // Without this, the next trip to the tray would delete the same menu twice.
    fTrayMenu = nullptr;
    // The minimized state was kept while the window was hidden; left set, show() would bring the
    // window back minimized. That show() is not spontaneous, so FormShow runs again.
    setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
}

// Takes the wanted style from the clicked action's data. A Sender that is not an action carries
// none, and the current style is used.
void TCarthisFrm::MenuItemSwitchRibbonClick(QObject *Sender)
{
    const auto *item = qobject_cast<QAction *>(Sender);
    const auto style = TMainMenuStyle(item ? item->data().toInt() : int(fMainMenuStyle));
    TCarthisRibbon::SwitchMenu(std::make_shared<TRibbonForm>(this, style));
}

// The Geoportal menu offers data of the Polish survey office, so it appears only when the program
// runs in Polish. The download item in the 3D menu follows the same rule.
void TCarthisFrm::MenuVectorPopup()
{
    fMenus[QStringLiteral("MenuGUGiKTools")]->menuAction()->setVisible(LanguageName() == QLatin1String("Polski"));
}

void TCarthisFrm::Menu3DPopup()
{
    fItems[QStringLiteral("MenuItemDownloadingNMT")]->setVisible(LanguageName() == QLatin1String("Polski"));
}

// These five items concern Polish network and land registers and are hidden in other languages.
// Visibility is separate from enabling: an item without a command stays disabled even when it is
// shown.
void TCarthisFrm::MenuAnalysisPopup()
{
    const bool polish = LanguageName() == QLatin1String("Polski");
    for (const char *name : {"MenuItemListNetworksOwners", "MenuItemSelectionNetworksWithoutOwners",
                             "MenuItemListNetworkSections", "MenuItemGMLParcelInfo", "MenuItemGMLListOfParcels"})
        fItems[QLatin1String(name)]->setVisible(polish);
}

void TCarthisFrm::MenuProcessingPopup()
{
    // Tags are MicroStation's, block attributes and hidden elements the AutoCAD and IntelliCAD
    // families'; before a platform is chosen all may be asked for.
    fMenus[QStringLiteral("MenuItemTagsIntoTexts")]->menuAction()->setEnabled(CadPlatform == 0 || CadPlatform == 2);
    // On platform 2 the tag menu is enabled and the three items below are not; on 12 or 21 it is
    // the other way round; on 0 all are enabled.
    const bool acadLike = CadPlatform == 0 || CadPlatform == 12 || CadPlatform == 21;
    // An item whose command is not bound stays disabled.
    for (const char *name : {"MenuItemMapProcessingsBlockAttributesIntoText", "MenuItemMapProcessingShowHiddenElements",
                             "MenuItemMapProcessingHideSelectedElements"}) {
        QAction *item = fItems[QLatin1String(name)];
        item->setEnabled(acadLike && fHandlers.contains(item));
    }
}

// -----------------------------------------------------------------------------------------------
// Commands

QStringList TCarthisFrm::PickFiles(const TImportFileDialog &aDialog)
{
    // A picker that has been set takes over completely: no dialog opens and its answer is returned
    // as it is.
    if (FilePicker)
        return FilePicker(aDialog);
    // The stay-on-top window could cover the file dialog, so the option is lifted while the dialog
    // is open. The restoring call below belongs to this one; a return added between them would
    // leave the option lifted.
    if (fClientApplication)
        fClientApplication->DisableStayOnTop();
    QStringList files;
    const QString filter = CarthisQtFileFilter(aDialog.Filter);
    if (aDialog.MultiSelect) {
        files = QFileDialog::getOpenFileNames(this, QString(), QString(), filter);
    } else {
        // A cancelled dialog gives an empty name, which is dropped. Cancelling therefore returns
        // an empty list in both modes, and never a list with an empty file name in it.
        const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), filter);
        if (!file.isEmpty())
            files << file;
    }
    if (fClientApplication)
        fClientApplication->RestoreStayOnTop();
    return files;
}

bool TCarthisFrm::ConfirmationBefore3DObjectsCreating()
{
    // The leading "::" selects the global function; without it the method would call itself
    // without end.
    return ::ConfirmationBefore3DObjectsCreating();
}

// This handler and the import handlers after it pass PickFiles to the global function of the same
// name. The import decides on filter and multiple choice, while the window supplies the dialog.
// The "::" matters here too, as the plain name would mean the method.
void TCarthisFrm::MenuItemImportLandXMLClick(QObject *)
{
    ::MenuItemImportLandXMLClick([this](const TImportFileDialog &aDialog) { return PickFiles(aDialog); });
}

void TCarthisFrm::MenuItemImportGMLClick(QObject *)
{
    ::MenuItemImportGMLClick([this](const TImportFileDialog &aDialog) { return PickFiles(aDialog); });
}

void TCarthisFrm::MenuItemImportKMLClick(QObject *)
{
    ::MenuItemImportKMLClick([this](const TImportFileDialog &aDialog) { return PickFiles(aDialog); });
}

void TCarthisFrm::MenuItemImportSHPClick(QObject *)
{
    ::MenuItemImportSHPClick([this](const TImportFileDialog &aDialog) { return PickFiles(aDialog); });
}

void TCarthisFrm::MenuItemImportASCClick(QObject *)
{
    ::MenuItemImportASCClick([this](const TImportFileDialog &aDialog) { return PickFiles(aDialog); }, this);
}

void TCarthisFrm::MenuItemImportOtherFormatsClick(QObject *)
{
    ::MenuItemImportOtherFormatsClick([this](const TImportFileDialog &aDialog) { return PickFiles(aDialog); });
}

void TCarthisFrm::MenuItemCADSetupClick(QObject *)
{
    OpenCadPlatformSettings(false);
}

// Goes through close(), so closeEvent asks the same questions as it does for the window's close
// button.
void TCarthisFrm::MenuItemCloseClick(QObject *)
{
    close();
}

// Brings back an editor that was closed or minimized. A minimized one needs showNormal(), because
// show() would leave it minimized. Without an editor nothing happens.
void TCarthisFrm::MenuItemShowEditorClick(QObject *)
{
    TTalvaneFrm *editor = fEditor.data();
    if (!editor)
        return;
    if (editor->isMinimized())
        editor->showNormal();
    else
        editor->show();
    editor->raise();
    editor->activateWindow();
}

void TCarthisFrm::MenuItemMonitorBackgroundTaskClick(QObject *)
{
    TfrmAsyncItemsList::ShowNow();
}

void TCarthisFrm::MenuItemHelp1Click(QObject *)
{
    CarthisMainShowHelp(0);
}

void TCarthisFrm::MenuItemCheckUpdatesClick(QObject *)
{
    CheckForUpdatesNow();
}

// Lifts stay-on-top for as long as the box is open, with the same pair of calls as PickFiles.
void TCarthisFrm::MenuItemAboutClick(QObject *)
{
    if (fClientApplication)
        fClientApplication->DisableStayOnTop();
    ShowAboutBox(this);
    if (fClientApplication)
        fClientApplication->RestoreStayOnTop();
}

// -----------------------------------------------------------------------------------------------
// The drawing's coordinate system, the text tools and MicroStation's tags

void TCarthisFrm::MenuItemCheckCoordinateDrawingSystemClick(QObject *)
{
    TAnalysisContext ctx;
    ctx.Language = LanguageName();
    // The report goes to TextReport if that has been set, otherwise to the report window. The
    // choice is made when the report arrives, not when the check starts.
    ctx.Views.ShowReport = [this](const QString &aText) {
        if (TextReport)
            TextReport(aText);
        else
            ShowTextReport(aText, true);
    };
    CheckCoordinateDrawingSystem(ctx);
}

void TCarthisFrm::MenuItemClickedItemClick(QObject *)
{
    // Both conditions are tested after this call, since it may end without a link or with another
    // platform. Tags exist only in MicroStation, platform 2, so in any other case the command ends
    // quietly. The whole-drawing command below works the same way.
    EnsureCadPlatform();
    if (CadLinkActive && CadPlatform == 2)
        DropTagsOfPickedElement();
}

void TCarthisFrm::MenuItemWholeDrawingClick(QObject *)
{
    EnsureCadPlatform();
    if (CadLinkActive && CadPlatform == 2)
        DropTagsOfAllElements();
}

void TCarthisFrm::MenuItemMapProcessingsBlockAttributesIntoTextClick(QObject *Sender)
{
    EnsureCadPlatform();
    // Block attributes are handled for platforms 12 and 21 only. The menu also enables the item
    // while no platform is chosen, so the test has to be repeated here, once the choice has been
    // made.
    if (!CadLinkActive || (CadPlatform != 12 && CadPlatform != 21))
        return;
    ActivateCadWindow();
    const auto *item = qobject_cast<QAction *>(Sender);
    // The clicked item's caption is passed along; a Sender that is not an action gives an empty
    // text.
    ExplodeBlockAttributesToTexts(item ? item->text() : QString());
}

void TCarthisFrm::MenuItemMapProcessingTextMaskClick(QObject *Sender)
{
    const auto *item = qobject_cast<QAction *>(Sender);
    // Only data equal to 1 switches the mask on. A Sender that is not an action counts as off.
    SetMTextBackgroundMask(item && item->data().toInt() == 1);
}

void TCarthisFrm::MenuItemMapProcessingShowHiddenElementsClick(QObject *)
{
    const QString question =
        TranslateUserMsg(QStringLiteral("msgWarningOperationCannotBeUndone"),
                         QStringLiteral("Operacji tej nie można będzie cofnąć. Zaleca się zapisanie rysunku przed "
                                        "rozpoczęciem."))
        + QStringLiteral("\r\n") + TranslateUserMsg(QStringLiteral("continueconfirm"), QStringLiteral("Czy chcesz kontynuować?"));
    // Only an explicit Yes goes on; any other answer leaves the drawing as it is, which matters
    // for a step that cannot be undone.
    if (CadClientMessageDlg(question, TMsgDlgType::mtWarning, mbYes | mbCancel, 0) == mrYes)
        ShowAllCadEntities();
}

void TCarthisFrm::MenuItemMapProcessingHideSelectedElementsClick(QObject *)
{
    HideSelectedCadEntities();
}

// Registers how the main window is made; nothing is created until the factory is called. mid(1)
// drops the program's own name, so the window receives only the real arguments. The start screen
// is attached before the window is returned, and so before its first showing can start the delayed
// timer.
void RegisterCarthisMainForm()
{
    SetCarthisMainFormFactory([] {
        auto *form = new TCarthisFrm(QApplication::arguments().mid(1));
        form->OnDelayedShow = &TCarthisIntro::Run;
        return form;
    });
}

void TCarthisFrm::MenuItemMapProcessingTranslationClick(QObject *)
{
    // The service exists from FormCreate to FormDestroy; outside that time the command does
    // nothing. The flatten and crop commands below have the same guard.
    if (fTrelvoService)
        fTrelvoService->TranslacjaZaokraglenieRzednych();
}

void TCarthisFrm::MenuItemMapProcessingFlatten3DDrawingClick(QObject *)
{
    if (fTrelvoService)
        fTrelvoService->SplaszczRysunek();
}

void TCarthisFrm::MenuItemMapProcessingMapCuttingClick(QObject *)
{
    if (fTrelvoService)
        fTrelvoService->CropMap();
}

void TCarthisFrm::MenuItemMapProcessingTextExpansionClick(QObject *)
{
    TTextAutoMoveSetupFrm dialog(this);
    dialog.exec();
}

void TCarthisFrm::MenuItemMapProcessingCurvesToPolyLineClick(QObject *)
{
    // The dialog is made at its first use and then kept, so later openings use the same object.
    // FormDestroy deletes it ahead of the coordinate tables.
    if (!fArcsToPolylinesFrm)
        fArcsToPolylinesFrm = new TArcsToPolylinesFrm(this);
    fArcsToPolylinesFrm->exec();
}

namespace {

TCarthisProgramStarter &CarthisProgramStarterSlot()
{
    // Empty by default, which means that programs are started by StartProgramWithCadLink.
    static TCarthisProgramStarter starter;
    return starter;
}

} // namespace

// Returns the previous starter, so a caller can replace it for a while and put the old one back
// afterwards. An empty starter brings back the normal way of starting.
TCarthisProgramStarter SetCarthisProgramStarter(TCarthisProgramStarter aStarter)
{
    return std::exchange(CarthisProgramStarterSlot(), std::move(aStarter));
}

void TCarthisFrm::MenuItemSpreadsheetLinkClick(QObject *)
{
    // Brenlow beside this program, with the same CAD program. The program's folder is the one
    // the link takes as its own (this program's folder unless one was set).
    const QString program = CorvaneProgramFolder() + QStringLiteral("/Brenlow");
    // A starter that has been set replaces the real start and receives the same program path and
    // an empty argument list.
    if (const TCarthisProgramStarter &starter = CarthisProgramStarterSlot())
        starter(program, {});
    else
        StartProgramWithCadLink(program, {});
}

void TCarthisFrm::MenuItemMapProcessingDuplicatesSearchingClick(QObject *)
{
    RunDuplicateSearch();
}

void TCarthisFrm::MenuItemRoadClick(QObject *)
{
    // One road window serves all calls: it is created when there is none, and otherwise shown
    // again and raised.
    if (!fRoadFrm)
        fRoadFrm = new TRoadFrm(this);
    // Set at every opening, not just at creation. The table stays the property of the collection.
    fRoadFrm->GeoTable = fGeoTables ? &fGeoTables->Table() : nullptr;
    fRoadFrm->show();
    fRoadFrm->raise();
}

void TCarthisFrm::MenuItemCrossSectionEditorClick(QObject *)
{
    // Without owner: each window frees itself when closed.
    auto *window = new TCrossSectionFrm();
    // Each call opens a further window, so several sections can be edited side by side. They all
    // point to the same table, which the main window owns.
    window->GeoTable = fGeoTables ? &fGeoTables->Table() : nullptr;
    window->show();
}

void TCarthisFrm::MenuItemCreatingNMTClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    // The creator borrows the tables and gets the confirmation as a callable, so the question is
    // asked at the point where the creator calls it, not when the command starts.
    RunNMTcreator(fGeoTables.get(), [this] { return ConfirmationBefore3DObjectsCreating(); });
}

void TCarthisFrm::MenuItemDownloadingNMTClick(QObject *Sender)
{
    QAction *item = qobject_cast<QAction *>(Sender);
    // A Sender that is not an action is replaced by the menu's own item, so the download receives
    // the same caption from menu and ribbon.
    if (!item)
        item = MenuItem(QStringLiteral("MenuItemDownloadingNMT"));
    // The notice of the download opens the task monitor through its menu command.
    QPointer<TCarthisFrm> self(this);
    const QAction *monitor = MenuItem(QStringLiteral("MenuItemMonitorBackgroundTask"));
    // Set before the download starts, so the command is in place when the notice needs it. The
    // function may be called much later: it holds the window through a guarded pointer and looks
    // the item up again, and trigger() then takes the same way as a click in the menu.
    TKvoGeoportalNMTAppl::SetMonitorCommand(monitor ? monitor->text() : QString(), [self] {
        if (self)
            if (QAction *action = self->MenuItem(QStringLiteral("MenuItemMonitorBackgroundTask")))
                action->trigger();
    });
    StartNmtSheetDownload(item ? item->text() : QString());
}

void TCarthisFrm::MenuItemCoordinateSetsClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    // The view works on the window's own collection, the same one the road, section and terrain
    // commands use, and does not become its owner through this raw pointer.
    ShowGeoTableCollectionView(fGeoTables.get());
}

void TCarthisFrm::MenuItemVolumeCalculationsClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    TfrmMeshVolume::MeshVolume();
}

void TCarthisFrm::MenuItemTerrainBalanceInBufferClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    TFrmTerrainBalance::ShowByBuffor();
}

void TCarthisFrm::MenuItemTerrainBalanceAllClick(QObject *Sender)
{
    Q_UNUSED(Sender);
    TFrmTerrainBalance::ShowAll();
}
