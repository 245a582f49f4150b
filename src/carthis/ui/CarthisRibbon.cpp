/*
 * Turns one static table of commands into a ribbon and wires its clicks back to the main window.
 * InitRibbon stores the form in a file-level pointer and CreateRibbon feeds the table rows in
 * order to a builder, looking up texts, pictures and help kinds by command id as it goes.
 * BindMenuItems then walks the same table and needs an active ribbon, so it has to follow
 * InitRibbon. Results and help requests reach the window through the stored form, which
 * FinishRibbon releases after deleting the ribbon. A failed build is recorded and logged instead
 * of being thrown on, and the style functions at the end decide whether the classic menu bar
 * stays.
 */
#include "CarthisRibbon.h"

#include "AppIniFile.h"
#include "DebugLog.h"
#include "Lang.h"
#include "RibbonVcl.h"
#include "RibonSwitch.h"
#include "SysErrors.h"
#include "VelmoraApplication.h"

#include <QAction>
#include <QDialog>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMainWindow>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QUrl>
#include <QUrlQuery>
#include <QVBoxLayout>
#include <QWidget>

#include <unordered_map>

namespace {


// The rows in the order the ribbon is built: the main menu, then the pages.
std::vector<TCarthisRibbonCommand> CarthisRibbonTable()
{
    // A null string for the columns a row leaves empty. An empty bound item makes BindMenuItems
    // pass over the row.
    const QString none;
    // The arguments are positional: after the help topic come the movie flag, the Polish-only
    // flag, the bound item and, for check items, the clicked flag, which defaults to false.
    auto row = [](int aId, TCarthisCmdKind aKind, int aOwner, const QString &aCaption, const QString &aDescription,
                  int aHelp, bool aMovie, bool aPolish, const QString &aItem, bool aClicked = false) {
        // Aggregate initialisation, so this order must follow the order of the fields in
        // TCarthisRibbonCommand. Swapping two fields of the same type there would still compile
        // and silently mix up the columns.
        return TCarthisRibbonCommand{aId, aKind, aOwner, aCaption, aDescription, aHelp, aMovie, aPolish, aItem, aClicked};
    };
    using TKind = TCarthisCmdKind;
    const TKind mm = TKind::ckMainMenuEntry, dv = TKind::ckDivider, pg = TKind::ckPage, gr = TKind::ckGroup,
                bb = TKind::ckBigButton, mb = TKind::ckMenuButton, me = TKind::ckMenuEntry;
    // Both are plain true; the two names just make the columns readable. V belongs in the movie
    // column and P in the Polish-only column, and the compiler cannot tell one from the other.
    const bool V = true, P = true;
    // Order matters. An owner's row stands above the rows it owns, because CreateRibbon adds them
    // to the builder in this sequence. The divider ids count down from -100 in order of
    // appearance, so a divider inserted between two others means renumbering those after it.
    return {
        // The "Plik" main menu.
        row(901, mm, 900, "Import", none, 1, false, false, none),
        row(902, mm, 901, "LandXML", none, 0, false, false, "MenuItemImportLandXML"),
        row(903, mm, 901, "GML", none, 0, false, false, "MenuItemImportGML"),
        row(904, mm, 901, "KML", none, 0, false, false, "MenuItemImportKML"),
        row(905, mm, 901, "ESRI® Shapefile", none, 0, false, false, "MenuItemImportSHP"),
        row(906, mm, 901, "ESRI® Grid", none, 0, false, false, "MenuItemImportASC"),
        row(907, mm, 901, "Inne formaty plików...", none, 0, false, false, "MenuItemImportOtherFormats"),
        row(910, mm, 900, "Eksport", none, 2, false, false, none),
        row(911, mm, 910, "ESRI® Shapefile", none, 0, false, false, "MenuItemExportSHP"),
        row(912, mm, 910, "GML", none, 0, false, false, "MenuItemExportGML"),
        row(913, mm, 910, "GeoJSON", none, 0, false, false, "MenuItemExportGeoJson"),
        row(914, mm, 910, "KML", none, 0, false, false, "MenuItemExportKML"),
        row(-100, dv, 910, "-", none, 0, false, false, none),
        row(934, mm, 910, "Tylko zaznaczone", none, 0, false, false, "MenuItemExportSelectedOnly", true),
        row(920, mm, 900, "Pokaż mapę w Google Earth", none, 6, false, false, "MenuItemShowInGoogleEarth"),
        row(-101, dv, 900, "-", none, 0, false, false, none),
        row(921, mm, 900, "Otwórz lokalizację aktywnego pliku", none, 7, false, false, "MenuItemOpenDesignFileLocation"),
        row(922, mm, 900, "Ustawienia CAD...", none, 8, false, false, "MenuItemCADSetup"),
        row(923, mm, 900, "Zbiory Współrzędnych", none, 9, V, false, "MenuItemCoordinateSets"),
        row(-102, dv, 900, "-", none, 0, false, false, none),
        row(924, mm, 900, "Widok", none, 0, false, false, none),
        row(927, mm, 924, "Zawsze na wierzchu", none, 0, false, false, "MenuItemStayOnTop", true),
        row(928, mm, 924, "Chowaj do paska zadań", none, 0, false, false, "MenuItemHideWindowToTaskBar", true),
        row(-3, mm, 924, "Styl menu głównego", none, 0, false, false, none),
        row(929, mm, 924, "Monitor działań w tle", none, 0, false, false, "MenuItemMonitorBackgroundTask"),
        row(925, mm, 900, "Pomoc", none, 35, false, false, "MenuItemHelp1"),
        row(930, mm, 925, "Pomoc", none, 51, false, false, "MenuItemHelp1"),
        row(931, mm, 925, "Sprawdź aktualizacje...", none, 52, false, false, "MenuItemCheckUpdates"),
        row(932, mm, 925, "O programie...", none, 55, false, false, "MenuItemAbout"),
        row(-103, dv, 900, "-", none, 0, false, false, none),
        row(926, mm, 900, "Zamknij", none, 10, false, false, "MenuItemClose"),

        // Coordinates.
        row(100, pg, 0, "Współrzędne", none, 3, false, false, none),
        row(101, gr, 100, none, none, 0, false, false, none),
        row(102, bb, 101, "Operacje na\rwspółrzędnych", none, 4, V, false, "MenuItemMirevuWindow"),
        row(103, bb, 101, "Informacje\ro punkcie", none, 11, V, false, "MenuItemPoinIinformation"),
        row(104, bb, 101, "Transformacja\rCAD", none, 5, V, false, "MenuItemTransformation"),
        row(105, bb, 101, "Sprawdź\rukład", "Sprawdź układ współrzędnych rysunku.", 12, false, false,
            "MenuItemCheckCoordinateDrawingSystem"),
        row(106, bb, 101, "Zarządzaj\rukładami", "Zarządzanie układami współrzędnych.", 13, V, false,
            "MenuItemsManageProjections"),
        // Attributes.
        row(200, pg, 0, "Atrybuty", none, 14, V, false, none),
        row(201, gr, 200, none, none, 0, false, false, none),
        row(202, bb, 201, "Atrybuty\robiektu", none, 15, false, false, "MenuItemObjectAttributes"),
        row(203, bb, 201, "Tabele\ratrybutów", "Tabele atrybutów obiektu.", 16, false, false,
            "MenuItemObjectAttributeTables"),
        row(204, bb, 201, "Wyszukaj\rwg atrybutów", "Wyszukiwanie obiektów wg atrybutów.", 17, false, false,
            "MenuItemFindByAttributes"),
        // Vector.
        row(300, pg, 0, "Wektor", none, 18, false, false, none),
        row(330, gr, 300, none, none, 0, false, false, none),
        row(301, mb, 330, "Kreśl\r", "Kreślenie.", 19, false, false, none),
        row(310, me, 301, "Trasa", none, 20, false, false, "MenuItemRoad"),
        row(311, me, 301, "Bufory", none, 21, false, false, "MenuItemDrawingBuffers"),
        row(312, me, 301, "Przekroje i profile", none, 22, V, false, none),
        row(313, me, 312, "Kreator przekrojów...", none, 23, false, false, "MenuItemCrossSectionWizard"),
        row(314, me, 312, "Edytor...", none, 24, false, false, "MenuItemCrossSectionEditor"),
        row(302, mb, 330, "Przetwarzaj\r", "Przetwarzanie.", 25, false, false, none),
        row(315, me, 302, "Translacja, zaokrąglanie, aktualizacja opisów rzędnych", none, 57, V, false,
            "MenuItemMapProcessingTranslation"),
        row(316, me, 302, "Spłaszcz rysunek 3D", none, 58, false, false, "MenuItemMapProcessingFlatten3DDrawing"),
        row(317, me, 302, "Przetwarzanie tagów na teksty + XDATA", none, 59, false, false, none),
        row(318, me, 317, "Kliknięty element", none, 60, false, false, "MenuItemClickedItem"),
        row(319, me, 317, "Cały rysunek", none, 62, false, false, "MenuItemWholeDrawing"),
        row(320, me, 302, "Przetwarzanie atrybutów bloków na teksty", none, 0, false, false,
            "MenuItemMapProcessingsBlockAttributesIntoText"),
        row(321, me, 302, "Maska tekstu", none, 63, false, false, none),
        row(331, me, 321, "Włącz", none, 49, false, false, "MenuItemMapProcessingTextMaskOn"),
        row(329, me, 321, "Wyłącz", none, 53, false, false, "MenuItemMapProcessingTextMaskOff"),
        row(322, me, 302, "Rozsuwanie tekstów...", none, 64, false, false, "MenuItemMapProcessingTextExpansion"),
        row(323, me, 302, "Zmiana łuków na polilinie...", none, 65, V, false, "MenuItemMapProcessingCurvesToPolyLine"),
        row(324, me, 302, "Przycinanie mapy", none, 67, false, false, "MenuItemMapProcessingMapCutting"),
        row(325, me, 302, "Pokaż elementy ukryte", none, 68, false, false, "MenuItemMapProcessingShowHiddenElements"),
        row(326, me, 302, "Ukryj zaznaczone elementy", none, 80, false, false,
            "MenuItemMapProcessingHideSelectedElements"),
        row(327, mb, 330, "Pobierz z\rGeoportalu", "Pobieranie z Geoportalu.", 26, false, P, none),
        row(341, me, 327, "Pobierz działkę z GUGiK ULDK", none, 54, V, P, "MenuItemGUGiKToolsDownloadingPlot"),
        row(342, me, 327, "Pobierz działki z GUGiK ULDK", none, 66, V, P, none),
        row(346, me, 342, "Wskazany obszar", none, 80, false, P, "mnuZaznaczenie"),
        row(347, me, 342, "Wzdłuż polilinii", none, 81, false, P, "mnuPobierzDzialkiNaLinii"),
        row(348, me, 342, "Wewnątrz poligonu", none, 82, false, P, "mnuPobierzDzialkiPoligon"),
        row(349, me, 327, "Pobierz granice województw", none, 69, false, P, "MenuItemWojewodztwoBorder"),
        row(350, me, 327, "Pobierz granice powiatów", none, 71, false, P, "MenuItemPowiatBorder"),
        row(351, me, 327, "Pobierz granice gmin", none, 72, false, P, "MenuItemGminaBorder"),
        row(352, me, 327, "Pobierz granice miast", none, 73, false, P, "MenuItemCityBorder"),
        row(343, me, 327, "Pobierz granice jednostek ewidencyjnych", none, 74, false, P, "MenuItemRecordUnitBorder"),
        row(353, me, 327, "Pobierz granice obrębów ewidencyjnych", none, 75, false, P, "MenuItemAmbitUnitBorder"),
        row(344, me, 327, "Pobierz nazwy geograficzne", none, 76, false, P,
            "MenuItemGUGiKToolsDownloadingGeographicNames"),
        row(345, me, 327, "Pobierz GML dla całego powiatu (działki, budynki i inne)", none, 77, false, P,
            "MenuItemPobierzGMLGruntyibudynkipowiatu"),
        row(328, bb, 330, "Łącz\rz arkuszem", "Łącz z arkuszem kalkulacyjnym.", 27, false, false,
            "MenuItemSpreadsheetLink"),
        // Raster and WMS.
        row(400, pg, 0, "Raster/WMS", none, 28, false, false, none),
        row(401, gr, 400, none, none, 0, false, false, none),
        row(402, bb, 401, "Pobierz\rmapę", "Pobieranie map online.", 29, V, false, "MenuItemOnlineMapDownload"),
        row(403, bb, 401, "Zarządzaj\r/Edytuj", "Zarządzanie i edycja.", 30, V, false,
            "MenuItemRasterManagementAndEditing"),
        row(404, bb, 401, "Wpasuj\rraster", "Wpasowanie rastra.", 31, V, false, "MenuItemRasterCalibration"),
        // 3D.
        row(500, pg, 0, "3D", none, 32, false, false, none),
        row(501, gr, 500, none, none, 0, false, false, none),
        row(502, bb, 501, "Stwórz\rNMT", "Tworzenie NMT.", 45, false, false, "MenuItemCreatingNMT"),
        row(503, bb, 501, "Pobierz\rNMT", "Pobieranie NMT z geportalu.", 46, V, P, "MenuItemDownloadingNMT"),
        row(504, bb, 501, "Oblicz\robjętość", "Obliczenia objętości map ziemnych.", 48, false, false,
            "MenuItemVolumeCalculations"),
        // Analyses.
        row(600, pg, 0, "Analizy", none, 33, false, false, none),
        row(601, gr, 600, none, none, 0, false, false, none),
        row(602, mb, 601, "Analiza\robszarów", none, 33, false, false, none),
        row(610, me, 602, "Poligony (np. działki) we wskazanym poligonie", none, 37, false, false,
            "MenuItemParcelsInBuffer"),
        row(611, me, 602, "Obiekty znajdujące się we wskazanym poligonie", none, 38, false, false,
            "MenuItemListObjectsOnTheParcel"),
        row(612, me, 602, "Poligony (np. działki) na których znajduje się wskazany obiekt", none, 39, false, false,
            "MenuItemListParcelsObjectsLocated"),
        row(603, mb, 601, "Sieci\ruzbrojenia", "Sieci uzbrojenia terenu.", 0, false, P, none),
        row(620, me, 603, "Lista gestorów sieci uzbrojenia terenu", none, 40, false, P, "MenuItemListNetworksOwners"),
        row(621, me, 603, "Sieci uzbrojenia terenu bez właścicieli", none, 41, false, P,
            "MenuItemSelectionNetworksWithoutOwners"),
        row(622, me, 603, "Odcinki sieci uzbrojenia terenu", none, 42, false, P, "MenuItemListNetworkSections"),
        row(604, bb, 601, "Wyszukaj\rduplikaty", "Wyszukiwanie duplikatów obiektów.", 43, false, false,
            "MenuItemMapProcessingDuplicatesSearching"),
        row(605, mb, 601, "Bilans\rterenu", none, 44, false, false, none),
        row(613, me, 605, "we wskazanym poligonie", none, 78, false, false, "MenuItemTerrainBalanceInBuffer"),
        row(614, me, 605, "dla całego rysunku", none, 79, false, false, "MenuItemTerrainBalanceAll"),
        row(606, mb, 601, "EGiB", none, 0, false, P, none),
        row(630, me, 606, "Informacje o działce wg danych EGiB z GML", none, 0, false, P, "MenuItemGMLParcelInfo"),
        row(631, me, 606, "Wykaz działek i podmiotów wg danych EGiB z GML", none, 0, false, P,
            "MenuItemGMLListOfParcels"),
    };
}

// This id has no row of its own. Top-level menu entries name it as owner, and CreateRibbon passes
// 0 to the builder in its place.
constexpr int kCarthisMainMenuId = 900;
// Matches the id of the "Styl menu głównego" row. That row has no bound item; its result is caught
// in CreateRibbon and opens the style dialog.
constexpr int kCarthisStyleCommandId = -3;
// In unscaled pixels; CreateRibbon passes it through RibbonScaledPixels before adding it to a
// form's height.
constexpr int kCarthisRibbonHeight = 126;

// Shared ownership keeps the form object alive from InitRibbon to FinishRibbon. The ribbon's
// callbacks read this variable at the time of the event, so after the reset they do nothing.
TCarthisRibbon::IFormPtr gCarthisRibbonForm;
// Cleared at the start of each build, so it describes the latest attempt. FinishRibbon leaves it
// as it is.
QString gCarthisRibbonBuildError;

// The text of a message key: "@key" refers to a key of section "Translations".
QString CarthisRibbonText(const QString &aKey, const QString &aDefault)
{
    // The engine's own lookup, not TranslateUserMsg: an empty default stays empty instead of
    // turning into the key's name.
    TLanguage *language = GlobalLanguage();
    // First lookup, without a section name. The result may be the final text, the default, or a
    // reference such as "@Close".
    const QString text = language->TranslateUserMessage2(aKey, aDefault, QString());
    if (!text.startsWith(QLatin1Char('@')))
        return text;
    // For "@Close" this looks up "Close". The reference is followed once: a second text that also
    // starts with "@" is returned as it stands.
    return language->TranslateUserMessage2(text.mid(1), aDefault, QStringLiteral("Translations"));
}

// The default video of a command: a search of the public video service for the program and the
// command's caption.
QString CarthisRibbonDefaultMovie(const TCarthisRibbonCommand &aCommand)
{
    // Taken from the table and not from RibbonCaption, so the search words are Polish whatever the
    // interface language is.
    QString words = aCommand.Caption;
    words.replace(QLatin1Char('\r'), QLatin1Char(' '));
    QUrl url(QStringLiteral("https://www.youtube.com/results"));
    QUrlQuery query;
    // simplified() removes the blank left by a trailing line break: "Kreśl\r" becomes "Kreśl " and
    // then "Kreśl", which gives the search "Carthis Kreśl".
    query.addQueryItem(QStringLiteral("search_query"), QStringLiteral("Carthis ") + words.simplified());
    url.setQuery(query);
    // Full encoding turns the Polish letters and the spaces into percent escapes, so the address
    // is plain ASCII.
    return url.toString(QUrl::FullyEncoded);
}

// The one size in which a command gets a drawn picture: small for entries of menu buttons, big for
// the other kinds. A picture in the other size can come from the resources alone.
TSizeType CarthisRibbonOwnSize(TCarthisCmdKind aKind)
{
    return aKind == TCarthisCmdKind::ckMenuEntry ? TSizeType::stSmall : TSizeType::stBig;
}

// Accepts null, so callers can pass the result of FindCommand unchecked. Main menu entries,
// dividers, pages and groups get no drawn picture in either size.
bool CarthisRibbonHasOwnPicture(const TCarthisRibbonCommand *aCommand, TSizeType aSize)
{
    if (!aCommand)
        return false;
    const TCarthisCmdKind kind = aCommand->Kind;
    const bool pageCommand = kind == TCarthisCmdKind::ckBigButton || kind == TCarthisCmdKind::ckMenuButton
                             || kind == TCarthisCmdKind::ckMenuEntry;
    return pageCommand && CarthisRibbonOwnSize(aCommand->Kind) == aSize;
}

// Integer division leaves the page number: 327 / 100 is 3, the colour of page 300. The commands of
// page 600 take the default branch, as would those of a new page without a case of its own.
QColor CarthisRibbonPageColour(int aCmdId)
{
    switch (aCmdId / 100) {
    case 1: return QColor(0x2f, 0x6f, 0xc0);
    case 2: return QColor(0x2e, 0x8b, 0x57);
    case 3: return QColor(0xd0, 0x7a, 0x1c);
    case 4: return QColor(0x7b, 0x4f, 0xb0);
    case 5: return QColor(0x8b, 0x5a, 0x2b);
    default: return QColor(0x1f, 0x8a, 0x8a);
    }
}

// The program's own picture of a ribbon command: a rounded square in the colour of its page
// with the first letter of its caption.
QPixmap CarthisRibbonDrawPicture(const TCarthisRibbonCommand &aCommand, TSizeType aSize)
{
    const int side = aSize == TSizeType::stBig ? 32 : 16;
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(CarthisRibbonPageColour(aCommand.CmdId));
    // The half-pixel inset keeps the smoothed edge inside the image. For side 32 the square is 31
    // by 31 with a corner radius of 6.4.
    painter.drawRoundedRect(QRectF(0.5, 0.5, side - 1, side - 1), side / 5.0, side / 5.0);
    QString letter;
    // Looks for the first letter or digit, skipping punctuation and blanks. If a caption has
    // neither, the letter stays empty and the square is drawn without text.
    for (const QChar ch : aCommand.Caption)
        if (ch.isLetterOrNumber()) {
            letter = ch.toUpper();
            break;
        }
    QFont font = painter.font();
    font.setBold(true);
    // Gives a 20 pixel letter on the 32 pixel picture and a 10 pixel letter on the 16 pixel one.
    font.setPixelSize(side * 5 / 8);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, letter);
    // Painting has to be finished before the image is converted, while the painter object itself
    // lives on until the function returns.
    painter.end();
    return QPixmap::fromImage(image);
}

// Pictures for the command and, depth first, for its sub-commands (the entries of menu buttons,
// for which the builder makes no call of its own).
void CarthisRibbonAssignPictures(TCommand *aCommand)
{
    for (const TSizeType size : {TSizeType::stSmall, TSizeType::stBig}) {
        // Sizes without a picture get no callback, so the check here must agree with what Picture
        // can deliver.
        if (!TCarthisRibbon::PictureExists(aCommand->CmdId(), size))
            continue;
        // The callback captures nothing and asks the command it is handed for id and size. The
        // picture is therefore fetched when the callback runs, not here.
        aCommand->PictureAssign(
            [](TCommand *aSelf) { return TCarthisRibbon::Picture(aSelf->CmdId(), aSelf->SizeType()); }, size,
            TPictureType::ptNormal);
    }
    // The recursion reaches nested entries such as 346 under 342 under 327, and ends at commands
    // that have no sub-commands.
    aCommand->ForEachSubCommand([](TCommand *aSub, TCommand *&) { CarthisRibbonAssignPictures(aSub); });
}

void CarthisRibbonLog(const QString &aText)
{
    DebugLog(aText);
    // The text goes in as an argument and not as the format, so a percent sign in an error message
    // is printed literally.
    qWarning("%s", qUtf8Printable(aText));
}

} // namespace

const std::vector<TCarthisRibbonCommand> &TCarthisRibbon::Commands()
{
    // Built on the first call and never changed afterwards, so references to the table and
    // pointers to its rows stay valid while the program runs.
    static const std::vector<TCarthisRibbonCommand> table = CarthisRibbonTable();
    return table;
}

const TCarthisRibbonCommand *TCarthisRibbon::FindCommand(int aCmdId)
{
    // Maps an id to its position in the table, built once on the first lookup. emplace keeps the
    // first row if an id occurs twice, so a repeated id would make the later row unreachable by
    // id.
    static const std::unordered_map<int, size_t> index = [] {
        std::unordered_map<int, size_t> byId;
        for (size_t i = 0; i < Commands().size(); ++i)
            byId.emplace(Commands()[i].CmdId, i);
        return byId;
    }();
    const auto it = index.find(aCmdId);
    return it == index.end() ? nullptr : &Commands()[it->second];
}

// An unknown id gives 0, the same answer as a row without a topic, so callers cannot tell the two
// apart.
int TCarthisRibbon::GetHelpId(int aCmdId)
{
    const TCarthisRibbonCommand *command = FindCommand(aCmdId);
    return command ? command->HelpId : 0;
}

QString TCarthisRibbon::GetMovieURL(int aCmdId)
{
    // 341 and 342 share one video.
    const int id = aCmdId == 342 ? 341 : aCmdId;
    const TCarthisRibbonCommand *command = FindCommand(id);
    // The flag in the table is checked before the settings are read. An address stored in the
    // settings file therefore cannot give a video to a command whose row has none.
    if (!command || !command->Movie)
        return QString();
    // The key is the mapped id, so for 342 the settings entry "341" is read and the default search
    // uses the caption of 341.
    return AppIniReadString(QStringLiteral("Movies"), QString::number(id), CarthisRibbonDefaultMovie(*command));
}

// Works from the same two lookups that serve the actual help request. Command 102 has topic 4 and
// a video, so it gets both kinds; 202 has topic 15 alone; 603 has neither and gets an empty set.
// An empty video address counts as no video.
TExecuteHelpTypes TCarthisRibbon::RibbonHelpTypes(int aCmdId)
{
    const bool topic = GetHelpId(aCmdId) != 0;
    const bool movie = !GetMovieURL(aCmdId).isEmpty();
    if (topic && movie)
        return TExecuteHelpTypes::All();
    if (topic)
        return {TExecuteHelpType::ehTopic};
    if (movie)
        return {TExecuteHelpType::ehMovie};
    return {};
}

// The id needs no row in the table. CreateRibbon also asks for -1, -2 and 900, which gives keys
// such as "CarthisRibbon-1".
QString TCarthisRibbon::RibbonCaption(int aCmdId, const QString &aDefault)
{
    return CarthisRibbonText(QStringLiteral("CarthisRibbon") + QString::number(aCmdId), aDefault);
}

// The suffix keeps the key apart from the caption's: command 105 has its caption under
// "CarthisRibbon105" and its description under "CarthisRibbon105A".
QString TCarthisRibbon::RibbonDescription(int aCmdId, const QString &aDefault)
{
    return CarthisRibbonText(QStringLiteral("CarthisRibbon") + QString::number(aCmdId) + QLatin1Char('A'), aDefault);
}

// Must test the same two sources as Picture, the resource and then the drawn picture. If they
// drift apart, a command is promised a picture and receives a null one.
bool TCarthisRibbon::PictureExists(int aCmdId, TSizeType aSize)
{
    const QString resource = TRibbon::PictureResourceName(aCmdId, aSize, TPictureType::ptNormal);
    return QFile::exists(QStringLiteral(":/") + resource) || CarthisRibbonHasOwnPicture(FindCommand(aCmdId), aSize);
}

QPixmap TCarthisRibbon::Picture(int aCmdId, TSizeType aSize)
{
    const QString resource = TRibbon::PictureResourceName(aCmdId, aSize, TPictureType::ptNormal);
    // A resource wins over the drawn picture, so adding a file under the expected name replaces
    // the drawing without a change here. It also serves ids without a row, such as 900, for which
    // the drawn fallback does not apply.
    if (QFile::exists(QStringLiteral(":/") + resource))
        return TRibbon::ReadPngFromResources(aCmdId, aSize, TPictureType::ptNormal);
    const TCarthisRibbonCommand *command = FindCommand(aCmdId);
    if (!CarthisRibbonHasOwnPicture(command, aSize))
        return QPixmap();
    return CarthisRibbonDrawPicture(*command, aSize);
}

// Returns a copy of the shared pointer, so a caller that holds on to it keeps the form object
// alive past FinishRibbon.
TCarthisRibbon::IFormPtr TCarthisRibbon::MainForm()
{
    return gCarthisRibbonForm;
}

QString TCarthisRibbon::LastBuildError()
{
    return gCarthisRibbonBuildError;
}

bool TCarthisRibbon::InitRibbon(const IFormPtr &aMainForm, TRibbon::IVclFactoryPtr aFactory)
{
    // Checked before anything is stored, so a refused call leaves the running ribbon and its form
    // as they were.
    if (TRibbon::ActiveRibbon())
        throw EAssertionFailed(QStringLiteral("CarthisRibbon: InitRibbon while a ribbon exists"));
    // Has to come before CreateRibbon, which reads the form from this variable. It stays set when
    // the build fails, until FinishRibbon or a later InitRibbon.
    gCarthisRibbonForm = aMainForm;
    CreateRibbon(std::move(aFactory));
    return TRibbon::ActiveRibbon() != nullptr;
}

void TCarthisRibbon::CreateRibbon(TRibbon::IVclFactoryPtr aFactory)
{
    gCarthisRibbonBuildError.clear();
    // Null when no form was given. The build is still attempted with it, and the height adjustment
    // at the end is skipped.
    QWidget *form = gCarthisRibbonForm ? gCarthisRibbonForm->GetForm() : nullptr;
    TRibbon *ribbon = nullptr;
    // Exceptions of the two caught types become an error text here, so a ribbon that fails to
    // build does not stop the main window from starting with its classic menu.
    try {
        const TRibbonResultEvent onResult = [](const IRibbonResultPtr &aResult) {
            // The local copy keeps the form object alive for the whole handler, even if the
            // command ends up calling FinishRibbon and the global pointer is reset.
            const IFormPtr keptForm = gCarthisRibbonForm;
            if (!keptForm || !aResult)
                return;
            if (aResult->GetCmdId() == kCarthisStyleCommandId)
                SwitchMenu(keptForm);
            else
                keptForm->OnCommand(aResult);
        };
        // Passes help requests on unchanged; the form decides what to open. As with results, a
        // request that arrives after the form was dropped is ignored.
        const TRibbon::TExecuteHelpEvent onHelp = [](TExecuteHelpType aType, int aCmdId) {
            if (const IFormPtr keptForm = gCarthisRibbonForm)
                keptForm->ExecuteHelp(aType, aCmdId);
        };
        const TRibbon::TBuilder::TOnCreateCommand onCreateCommand = [](TRibbon *, TCommand *aCommand) {
            // The main menu command gets a small picture and returns before the walk over its
            // sub-commands. Without a resource it gets none, because 900 has no row to draw from.
            if (aCommand->CmdId() == kCarthisMainMenuId) {
                if (PictureExists(kCarthisMainMenuId, TSizeType::stSmall))
                    aCommand->PictureAssign([](TCommand *) { return Picture(kCarthisMainMenuId, TSizeType::stSmall); },
                                            TSizeType::stSmall, TPictureType::ptNormal);
                return;
            }
            CarthisRibbonAssignPictures(aCommand);
        };
        // The loop over the table never captions 900, as it has no row, so its caption is set on
        // the control once that exists. A command may come without a control, hence the null
        // check.
        const TRibbon::TControlCallback onCreateControl = [](TRibbon *, TCommand *aCommand, IVclControl *aControl) {
            if (aControl && aCommand->CmdId() == kCarthisMainMenuId)
                aControl->SetCaption(RibbonCaption(kCarthisMainMenuId, QStringLiteral("Plik")));
        };

        auto builder = TRibbon::TBuilder::Create(form, onResult, std::move(aFactory));
        // -1 and -2 are used here as text ids for the two items of the help popup; they are not
        // commands of the table.
        builder->WithOnCreateProcs(onCreateCommand, onCreateControl)
            .WithHelp(onHelp, RibbonCaption(-1, QStringLiteral("Przejdź do instrukcji")),
                      RibbonCaption(-2, QStringLiteral("Obejrzyj film")))
            .WithMainMenu(kCarthisMainMenuId);
        const bool polish = LanguageName() == QLatin1String("Polski");
        for (const TCarthisRibbonCommand &command : Commands()) {
            // Owners and their entries must agree on this flag. The entries under 327, 603 and 606
            // are marked like their owners; an unmarked one would be added to an owner that was
            // left out.
            if (command.OnlyPolish && !polish)
                continue;
            const int id = command.CmdId;
            const QString caption = RibbonCaption(id, command.Caption);
            const QString description = RibbonDescription(id, command.Description);
            switch (command.Kind) {
            case TCarthisCmdKind::ckMainMenuEntry:
                // The builder takes 0 for the top level. Entry 920, owned by 900, is added with 0,
                // while 902 keeps its owner 901.
                builder->AddMainMenu(id, caption, description, command.Owner == kCarthisMainMenuId ? 0 : command.Owner);
                break;
            case TCarthisCmdKind::ckDivider: {
                // The builder is given no id for a divider, so the one it assigned is read back
                // from its last entry and compared with the row. If a row said -102 where the
                // builder had reached -101, the throw would end the build before Build is called.
                builder->AddMainMenuDivider(command.Owner == kCarthisMainMenuId ? 0 : command.Owner);
                if (builder->Entries().back().CmdId != id)
                    throw EAssertionFailed(QStringLiteral("CarthisRibbon: divider %1 out of sequence").arg(id));
                break;
            }
            case TCarthisCmdKind::ckPage:
                builder->AddPage(id, caption);
                continue; // pages and groups get no help popup
            case TCarthisCmdKind::ckGroup:
                // Groups are added without a caption, whatever the table or the translations hold
                // for them.
                builder->AddGroup(command.Owner, id, QString());
                continue;
            case TCarthisCmdKind::ckBigButton:
                builder->AddButton(command.Owner, id, TSizeType::stBig, caption, description);
                break;
            case TCarthisCmdKind::ckMenuButton:
                builder->AddMenuButton(command.Owner, id, caption, description);
                break;
            case TCarthisCmdKind::ckMenuEntry:
                // The owner may be a menu button or another entry: 313 hangs below 312, which
                // hangs below 301. That is how the nested menus arise.
                builder->AddButton(command.Owner, id, TSizeType::stSmall, caption, description);
                break;
            }
            // Reached by dividers too, but they have neither topic nor video and so pass an empty
            // set.
            builder->CreateHelpPopup(id, RibbonHelpTypes(id));
        }
        ribbon = builder->Build();
        // Build can also fail by returning null without throwing. The reason then has to be
        // fetched while the builder still exists, since it goes out of scope with the try block.
        if (!ribbon)
            gCarthisRibbonBuildError = builder->BuildError();
    } catch (const Exception &e) {
        gCarthisRibbonBuildError = e.Message();
    } catch (const std::exception &e) {
        // Standard exceptions carry bytes, which are read as UTF-8; the library's own exceptions
        // above already carry a QString.
        gCarthisRibbonBuildError = QString::fromUtf8(e.what());
    }
    if (!ribbon) {
        // Covers a failure that left no reason behind, so LastBuildError is never empty when there
        // is no ribbon.
        if (gCarthisRibbonBuildError.isEmpty())
            gCarthisRibbonBuildError = QStringLiteral("no main form");
        CarthisRibbonLog(QStringLiteral("Ribbon not built (%1); the classic menu stays").arg(gCarthisRibbonBuildError));
    }

    // Room for the ribbon over the form's client area, whether or not it was built.
    if (form && form->minimumHeight() < kCarthisRibbonHeight) {
        auto *mainWindow = qobject_cast<QMainWindow *>(form);
        // The difference between form height and client height is what frame parts such as a menu
        // bar take up. Without a central widget the form's own height is used and the difference
        // is 0.
        const int client = mainWindow && mainWindow->centralWidget() ? mainWindow->centralWidget()->height()
                                                                       : form->height();
        // With a form 600 high, a central widget 540 high and a scaled ribbon height of 126, the
        // minimum becomes 600 + 126 - 540 = 186: the ribbon plus the 60 pixels around the client
        // area.
        form->setMinimumHeight(form->height() + RibbonScaledPixels(kCarthisRibbonHeight) - client);
    }
}

void TCarthisRibbon::FinishRibbon()
{
    // The ribbon goes first, because the reset may release the last reference to the form object
    // that its callbacks use. Deleting a null pointer does nothing, so the call is harmless
    // without a ribbon.
    delete TRibbon::ActiveRibbon();
    gCarthisRibbonForm.reset();
}

void TCarthisRibbon::SwitchMenu(const IFormPtr &aMainForm)
{
    if (!aMainForm)
        return;
    // Lives on the stack; the layout and the frame created below have it as parent and are freed
    // with it on return.
    QDialog dialog(aMainForm->GetForm());
    dialog.setObjectName(QStringLiteral("RibbonSwitchDialog"));
    dialog.setWindowTitle(QStringLiteral("Wybierz styl menu głównego"));
    dialog.setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *frame = new TfrmRibbonSwitch(&dialog, aMainForm->GetMainMenuStyle());
    layout->addWidget(frame);
    // With zero margins the frame fills the dialog. The size must be fixed before the move below,
    // which works from the dialog's rectangle.
    dialog.setFixedSize(frame->size());
    // Centres on the primary screen, which need not be the one showing the form. With a screen
    // centre of (959, 519) and a 400 by 200 dialog, whose own centre is (199, 99), the corner
    // lands at (760, 420). Without a screen the position is left to the system.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        dialog.move(screen->availableGeometry().center() - dialog.rect().center());
    // exec() blocks until the dialog closes. The frame still exists then, so its state can be
    // read; any outcome but acceptance leaves the style untouched.
    if (dialog.exec() == QDialog::Accepted)
        aMainForm->SetMainMenuStyle(frame->State());
}

void TCarthisRibbon::CloseRibbonPopupMenus()
{
    TRbnPopupMenu::CloseAll();
}

void TCarthisRibbon::MenuItemSynchroCheck(QAction *aFormMenuItem, int aRibonCmdMenuItem)
{
    TRibbon *ribbon = TRibbon::ActiveRibbon();
    TCommand *command = ribbon ? ribbon->GetCommand(aRibonCmdMenuItem) : nullptr;
    // The cast gives null when the command's control is not a menu item or has not been created.
    // Like a missing ribbon or command, that ends the call silently.
    auto *entry = command ? dynamic_cast<TRibbonMenuItem *>(command->Control()) : nullptr;
    if (!entry || !aFormMenuItem)
        return;
    // The guarded pointer turns null when the action is destroyed, so an entry that outlives its
    // menu item does nothing when clicked.
    QPointer<QAction> item(aFormMenuItem);
    entry->OnClick = [item](TRbnMenuItem *) {
        if (item)
            item->trigger();
    };
}

int TCarthisRibbon::BindMenuItems(const TMenuItemLookup &aLookup)
{
    TRibbon *ribbon = TRibbon::ActiveRibbon();
    // Returns 0 when the ribbon was not built, so the window can call this whatever InitRibbon
    // returned.
    if (!ribbon || !aLookup)
        return 0;
    int count = 0;
    for (const TCarthisRibbonCommand &command : Commands()) {
        // Skips rows that merely open something, such as pages, groups and most menu buttons, and
        // the style entry, which is handled in the result callback.
        if (command.BoundItem.isEmpty())
            continue;
        const TMenuItemHandler handler = aLookup(command.BoundItem);
        if (!handler.Item)
            continue;
        // Check items get no click event and are not counted, so the returned number is lower than
        // the number of rows that found a menu item.
        if (command.Clicked) {
            // The check items click the menu item, so that its check and the ribbon's follow.
            MenuItemSynchroCheck(handler.Item, command.CmdId);
            continue;
        }
        // Works per row, not per menu item: 925 and 930 both name "MenuItemHelp1", so each gets
        // its own registration and the count rises by two.
        ribbon->AddClickEvent(command.CmdId, handler.OnClick, handler.Item);
        ++count;
    }
    return count;
}

// A switch on the command line wins over the settings file and is not stored. The whole argument
// has to match: "-r" does, "/Ribbon" does not.
TMainMenuStyle CarthisMainMenuStyle(const QStringList &aArguments)
{
    for (const QString &argument : aArguments)
        if (argument.compare(QLatin1String("/R"), Qt::CaseInsensitive) == 0
            || argument.compare(QLatin1String("-R"), Qt::CaseInsensitive) == 0)
            return TMainMenuStyle::mmRibbon;
    const int value = AppIniReadInteger(QStringLiteral("Main"), QStringLiteral("Ribbon"), 1);
    switch (value) {
    case 0: return TMainMenuStyle::mmMenu;
    case 2: return TMainMenuStyle::mmBoth;
    default: return TMainMenuStyle::mmRibbon;
    }
}

void StoreCarthisMainMenuStyle(TMainMenuStyle aStyle)
{
    // Writes the enumerator's number, so the values of TMainMenuStyle must stay in step with the
    // cases in CarthisMainMenuStyle, or the next start picks another style.
    AppIniWriteInteger(QStringLiteral("Main"), QStringLiteral("Ribbon"), int(aStyle));
}

// aRibbonBuilt matters in ribbon style alone: built gives false, not built gives true. The menu
// style and the combined style give true either way.
bool CarthisKeepsMenuBar(TMainMenuStyle aStyle, bool aRibbonBuilt)
{
    return aStyle != TMainMenuStyle::mmRibbon || !aRibbonBuilt;
}
