// The base-map GML import driver and the 2021 configuration; see MapaZasGmlImport.h.
#include "MapaZasGmlImport.h"

#include "AppShellServices.h"
#include "CadLinkServices.h"
#include "CadModelImpl.h"
#include "CadModelRulesProcessing.h"
#include "CadModelToolsEx.h"
#include "CoordsData.h"
#include "GmlAttributeHelpers.h"
#include "GmlDetection.h"
#include "InvariantNumbers.h"
#include "KeyValueString.h"
#include "Lang.h"
#include "SlopeEdges.h"
#include "TrelvoCsvTools.h"

#include <QDir>
#include <QStringList>
#include <QFileInfo>

#include <cmath>
#include <vector>

// Drives the import of a base-map GML file into the open CAD drawing. ImportMapaZas2021 builds an
// object catalogue from a CSV configuration and hands it to ImportMapaZasGml, which connects to
// the CAD program, prepares the drawing, reads the file into an entity list, reworks that list and
// transfers it. The later steps all work on this one list, so their order matters. Scoped guards
// put link settings back and close the connection on every way out, exceptions included. The
// globals below carry the map scale, the text factors, the last drawing's name and the cancel hook
// between calls.
int BaseMapScaleDenominator = 500;
double BaseMapTextFactor1 = 1.0;
double BaseMapTextFactor2 = 1.0;
QString LastImportDrawingName;
std::function<bool()> MapaZasImportCancelRequested;

namespace {

const QString cMapaZasCaption = QStringLiteral("Import GML");
// The catalogue grid, the reader and the special rules all take this one value, so symbols and
// hachures come out at matching sizes; change it here rather than at one of those places.
constexpr double cMapaZasSymbolScale = 0.5;

void MapaZasPrompt(const QString &aText)
{
    CadLinkServices().ShowCadPrompt(cMapaZasCaption, aText);
}

bool MapaZasIsMicroStation(int aPlatform)
{
    return aPlatform == 1 || aPlatform == 2;
}

bool MapaZasIsAcadFamily(int aPlatform)
{
    // The built-in editor (50) keeps its drawing as AutoCAD's DXF, as the batch link writes it.
    return aPlatform == 11 || aPlatform == 12 || aPlatform == 21 || aPlatform == 50;
}

/// Puts back, when the import ends however it ends, the link settings it changes and closes a
/// connection it opened.
class TMapaZasSettingsGuard
{
public:
    // Copies the whole settings structure at construction, so the guard must stand before the
    // first change to the settings it protects.
    TMapaZasSettingsGuard() : FKept(CadLinkImportSettings()) {}
    // Writes back just these four fields; a further setting that an import changes temporarily
    // needs its own line here.
    ~TMapaZasSettingsGuard()
    {
        TCadLinkImportSettings &s = CadLinkImportSettings();
        s.UstnKeepColorIndexes = FKept.UstnKeepColorIndexes;
        s.UstnMergeSwitch = FKept.UstnMergeSwitch;
        s.CadBlockFolder = FKept.CadBlockFolder;
        s.CadElementScale = FKept.CadElementScale;
    }
    // A copied guard would write the settings back a second time, at the end of the copy's life.
    TMapaZasSettingsGuard(const TMapaZasSettingsGuard &) = delete;
    TMapaZasSettingsGuard &operator=(const TMapaZasSettingsGuard &) = delete;

private:
    TCadLinkImportSettings FKept;
};

class TMapaZasConnectionGuard
{
public:
    // Connects while being constructed and remembers the answer, so that a connection the guard
    // did not open stays open when the import ends.
    TMapaZasConnectionGuard() : FOpened(CadLinkServices().ConnectCad()) {}
    ~TMapaZasConnectionGuard()
    {
        if (FOpened) {
            // An exception leaving a destructor would end the program, the more so while another
            // error is already unwinding the stack, hence the catch-all.
            try {
                CadLinkServices().DisconnectCad();
            } catch (...) {
                // A link that cannot close now is closed with the program; the import's own
                // outcome (or error) is what the caller needs to see.
            }
        }
    }
    TMapaZasConnectionGuard(const TMapaZasConnectionGuard &) = delete;
    TMapaZasConnectionGuard &operator=(const TMapaZasConnectionGuard &) = delete;

private:
    bool FOpened;
};

// The drawing needs the styles, cells and definitions unless this is the saved drawing of the
// previous import; its name becomes the one remembered.
bool MapaZasDrawingSetUpNeeded()
{
    QString name;
    bool needed = true;
    try {
        name = CadLinkServices().GetCadDrawingFileName();
        // Set-up is skipped only when all three tests fail: the drawing has a name, it is the name
        // of the previous import, and that file exists on disk. A new drawing that was never saved
        // therefore gets the set-up each time.
        needed = name.isEmpty() || name != LastImportDrawingName || !QFileInfo(name).isFile();
    } catch (...) {
        needed = true; // a CAD program that cannot say gets the set-up
    }
    // Runs on the failure path too: when the name could not be had, an empty one is remembered,
    // and the next import sets its drawing up again. Because of this side effect the function must
    // be called once per import; a second call on the same saved drawing would answer false.
    LastImportDrawingName = name;
    return needed;
}

void MapaZasSetUpDrawing(const QString &LibraryPath)
{
    ICadLinkServices &cad = CadLinkServices();
    MapaZasPrompt(TranslateUserMsg(QStringLiteral("msgMapaZasAdjustingDrawing"), QStringLiteral("Dostosowuję ustawienia aktywnego rysunku...")));
    const int platform = cad.ActiveCadPlatform();
    // Compares with exact platform numbers rather than the two family tests above, so platforms 1
    // and 11 pass through without any set-up.
    if (platform == 2) {
        if (!LibraryPath.isEmpty()) {
            const QFileInfo library(LibraryPath);
            // The link takes folder and file name separately, and absolutePath() ends without a
            // slash, so one is added: "C:/CFG/Symb/a.rsc" goes over as "C:/CFG/Symb/" and "a.rsc".
            cad.ImportUstnLineStyles(library.absolutePath() + QLatin1Char('/'), library.fileName());
        }
        cad.AttachUstnCellLibrary();
    } else if (platform == 12 || platform == 21 || platform == 50) {
        // The template's layers (with their colours) and blocks; the built-in editor (50) keeps an
        // AutoCAD drawing and takes them as AutoCAD does.
        if (!LibraryPath.isEmpty())
            cad.LoadDrawingDefinitions(LibraryPath, true);
    }
}

// Whether the user asked to stop (the progress callback reports it to the reader).
bool MapaZasCancelRequested()
{
    // The hook is tested before the call because calling an empty std::function throws; without a
    // hook the answer is false and the import runs on.
    return MapaZasImportCancelRequested && MapaZasImportCancelRequested();
}

// Returns -1 for an empty text or one that is not a whole number, which the caller tells apart
// from a real 0: " 200 " gives 200, "200.5" and "" give -1.
int MapaZasIntOrMinusOne(const QString &aText)
{
    bool ok = false;
    const int v = aText.trimmed().toInt(&ok);
    return ok ? v : -1;
}

} // namespace

QString MapaZasConfigPath(const QString &aFolder, const QString &aName)
{
    QString folder = aFolder;
    // Strips slashes from both sides of the joint before adding one, so callers may pass folders
    // with or without a closing slash: "data/CFG/" and "/MapaZas2021.csv" give
    // "data/CFG/MapaZas2021.csv".
    while (folder.endsWith(QLatin1Char('/')) && folder.size() > 1)
        folder.chop(1);
    QString name = aName;
    while (name.startsWith(QLatin1Char('/')))
        name.remove(0, 1);
    return folder + QLatin1Char('/') + name;
}

QString GetConfigFolderPath()
{
    const QString documents = GetCommonDocumentsFolder(QStringLiteral("CFG"));
    // The test is for the catalogue file, not for the folder: a CFG folder that exists without
    // MapaZas2021.csv does not hide the shipped configuration.
    if (QFileInfo(MapaZasConfigPath(documents, QStringLiteral("MapaZas2021.csv"))).isFile())
        return documents;
    for (const QString &folder : ShippedDataFolders(QStringLiteral("gisformats"), "CARTHIS_GISFORMATS_DATA")) {
        const QString cfg = MapaZasConfigPath(folder, QStringLiteral("CFG"));
        if (QFileInfo(MapaZasConfigPath(cfg, QStringLiteral("MapaZas2021.csv"))).isFile())
            return QDir::cleanPath(QFileInfo(cfg).absoluteFilePath()) + QLatin1Char('/');
    }
    // With no catalogue found anywhere the documents folder is still returned, so loading fails
    // later with an error that names a concrete path.
    return documents;
}

void SetMapaZas2021LibraryPaths()
{
    ICadLinkServices &cad = CadLinkServices();
    // The platform must be settled before it is asked for below, since the choice of library
    // depends on the answer.
    cad.EnsureCadPlatform();
    SetBaseMapModelVersion(3);
    const int platform = cad.ActiveCadPlatform();
    // A reference to the shared settings, with no guard here: what this function sets stays in
    // force after it returns, unlike the changes an import makes.
    TCadLinkImportSettings &settings = CadLinkImportSettings();
    if (MapaZasIsMicroStation(platform)) {
        settings.CadCellLibraryPath =
            MapaZasConfigPath(GetConfigFolderPath(), QStringLiteral("MapaZas2021/Microstation8/Cell/MapaZas_2021.cel"));
        settings.UstnKeepColorIndexes = false;
        settings.UstnMergeSwitch = false;
    } else if (MapaZasIsAcadFamily(platform)) {
        settings.CadBlockFolder =
            MapaZasConfigPath(GetConfigFolderPath(), QStringLiteral("MapaZas2021/AutoCAD/Blocks")) + QLatin1Char('/');
    }
}

TMapaZasImportReport ImportMapaZas2021(const QString &FileName, const QString &ConfigFolder)
{
    // Stands before the platform branch below, which changes the merge switches. ImportMapaZasGml
    // has a guard of its own that puts back the values it found on entry, that is, the ones set
    // here; this outer guard then restores those from before the import.
    const TMapaZasSettingsGuard settingsGuard;

    TObjDefGridTable table;
    TTrelvoCsvGrid grid;
    grid.ODG = &table;
    const QString catalogue = MapaZasConfigPath(ConfigFolder, QStringLiteral("MapaZas2021.csv"));
    // The catalogue is loaded before the CAD link is touched, so an unreadable file ends the
    // import with the drawing unchanged.
    if (!grid.LoadGrid(catalogue))
        throw EMapaZasImportError(TranslateUserMsg(QStringLiteral("msgMapaZasCatalogueNotRead"),
                                                   QStringLiteral("Nie można wczytać katalogu obiektów mapy "
                                                                  "zasadniczej \"%1\": %2"))
                                      .arg(catalogue, grid.LastError()));
    grid.ColNameSl = {QStringLiteral("obiekt nadrzędny"), QStringLiteral("GML_Childs"),
                      QStringLiteral("inne atrybuty"),    QStringLiteral("domyślny tekst"),
                      QStringLiteral("opis"),             QStringLiteral("wys. tekstu"),
                      QStringLiteral("komenda użytkownika"), QStringLiteral("komenda użytkownika 2"),
                      QStringLiteral("kolor"),            QStringLiteral("nr grubości linii"),
                      QStringLiteral("styl linii"),       QStringLiteral("nazwa symbolu"),
                      QStringLiteral("kod"),              QStringLiteral("GML_El_Name"),
                      QStringLiteral("GML_target"),       QStringLiteral("GML_NsId")};
    // Runs in step with ColNameSl, entry by entry: "kolor" there stands against "MZ2021 kolor"
    // here. An entry added, removed or moved in one list needs the same in the other, or every
    // pair after it shifts.
    grid.ColOverrideSl = {QStringLiteral("MZ2021 obiekt nadrzędny"), QStringLiteral("GML_Childs2021"),
                          QStringLiteral("MZ2021 inne atrybuty"),    QStringLiteral("MZ2021 domyślny tekst"),
                          QStringLiteral("MZ2021 opis"),             QStringLiteral("MZ2021 wys. tekstu"),
                          QStringLiteral("MZ2021 komenda użytkownika"), QStringLiteral("MZ2015 komenda użytkownika 2"),
                          QStringLiteral("MZ2021 kolor"),            QStringLiteral("MZ2021 nr grubości linii"),
                          QStringLiteral("MZ2021 styl linii"),       QStringLiteral("MZ2021 nazwa symbolu"),
                          QStringLiteral("MZ2021 kod"),              QStringLiteral("MZ2021 GML_El_Name"),
                          QStringLiteral("MZ2021 GML_target"),       QStringLiteral("MZ2021 GML_NsId")};
    // Comes after both lists are filled, because the column numbers are worked out from the names
    // in them.
    grid.UpdateColIds();

    // A configuration without dictionaries still imports; its values just keep their long forms.
    LoadDictionaries(MapaZasConfigPath(ConfigFolder, QStringLiteral("MapaZas2021/dictionaries.csv")));

    grid.nrsc = 1;
    grid.SymbolScale = cMapaZasSymbolScale;
    // With the defaults this is 1.0 * 1.0 * 500 / 1000 = 0.5; at a denominator of 1000 it becomes
    // 1.0. The factors are doubles and stand first, so no step is an integer division.
    grid.TextsScale = BaseMapTextFactor1 * BaseMapTextFactor2 * BaseMapScaleDenominator / 1000.0;
    grid.HideUndefinedDefs = true;

    ICadLinkServices &cad = CadLinkServices();
    cad.EnsureCadPlatform();
    const int platform = cad.ActiveCadPlatform();
    TCadLinkImportSettings &settings = CadLinkImportSettings();
    QString libraryPath;
    if (MapaZasIsMicroStation(platform)) {
        grid.LevelDelSpaces = false;
        grid.LevelDelDia = false;
        libraryPath = MapaZasConfigPath(ConfigFolder, QStringLiteral("MapaZas2021/Microstation8/Symb/MapaZas_2021.rsc"));
        settings.UstnKeepColorIndexes = true;
        settings.UstnMergeSwitch = false;
    } else if (MapaZasIsAcadFamily(platform)) {
        grid.LevelDelSpaces = false;
        grid.LevelDelDia = true;
        grid.ByLayerColor = true;
        grid.ByLayerLinetype = false;
        grid.ByLayerLineweight = false;
        libraryPath = MapaZasConfigPath(ConfigFolder, QStringLiteral("MapaZas2021/AutoCAD/Template/MapaZas_500_2021.dwg"));
    }
    grid.CreateLayersByScheme = true;
    grid.LayerNameScheme = QStringLiteral("$(MZ2021 warstwa) - $ELM");

    // Every grid option has to be set by now, including those of the platform branch, since the
    // templates are built from the grid as it stands.
    const std::unique_ptr<TCadObjTemplateBase> templates = grid.CreateTemplateBaseFromGrid();
    // LastError is looked at a second time because building the templates can fail after the file
    // itself loaded well.
    if (!grid.LastError().isEmpty())
        throw EMapaZasImportError(TranslateUserMsg(QStringLiteral("msgMapaZasCatalogueNotRead"),
                                                   QStringLiteral("Nie można wczytać katalogu obiektów mapy "
                                                                  "zasadniczej \"%1\": %2"))
                                      .arg(catalogue, grid.LastError()));
    grid.ODG = nullptr;
    // The driver gets the templates by reference; they stay owned here and live until the import
    // has returned.
    return ImportMapaZasGml(FileName, *templates, libraryPath);
}

void ImportProgressCallback(double Percent, const QString &Text, bool &Continue)
{
    // The percentage is cut, not rounded, so 99.9 shows as 99 and 100 appears only at the true
    // end. Both texts go into one arg() call, so a "%2" inside Text is not taken for a
    // placeholder.
    MapaZasPrompt(TranslateUserMsg(QStringLiteral("msgMapaZasProgress"), QStringLiteral("%1  [wykonano %2%]"))
                      .arg(Text, QString::number(std::trunc(Percent), 'f', 0)));
    if (MapaZasCancelRequested())
        Continue = false;
}

TMapaZasImportReport ImportMapaZasGml(const QString &FileName, const TCadObjTemplateBase &Templates,
                                      const QString &LibraryPath)
{
    TMapaZasImportReport report;
    // Declared before the connection guard, and locals are destroyed in reverse order: the
    // connection is closed first and the settings are put back after that.
    const TMapaZasSettingsGuard settingsGuard;
    const TMapaZasConnectionGuard connection;
    ICadLinkServices &cad = CadLinkServices();
    TCadLinkImportSettings &settings = CadLinkImportSettings();

    if (MapaZasDrawingSetUpNeeded()) {
        MapaZasSetUpDrawing(LibraryPath);
        report.SetUpDone = true;
    }
    BaseMapGeoCS = true;

    MapaZasPrompt(TranslateUserMsg(QStringLiteral("msgMapaZasAnalysingFile"), QStringLiteral("Analizuję plik GML...")));
    // The type is found before anything else is done with the file, because the rules, the reader
    // and the later choice between accuracy symbols and special rules all depend on it.
    report.GmlType = DetectGmlType(FileName);
    MapaZasPrompt(TranslateUserMsg(QStringLiteral("msgMapaZasBuildingRules"), QStringLiteral("Tworzę listę obsługiwanych obiektów...")));
    TGmRuleList rules = GmCreateImportRules(Templates, report.GmlType);
    report.Rules = int(rules.size());
    settings.DxfAllowBlockAttributes = true;
    settings.CadElementScale = 0.5;
    MapaZasPrompt(TranslateUserMsg(QStringLiteral("msgMapaZasAnalysingFile"), QStringLiteral("Analizuję plik GML...")));

    const auto entities = std::make_shared<CmEntities>();
    ReadMapaZasGml(FileName, entities, &rules, BaseMapScaleDenominator, report.GmlType, ImportProgressCallback, false,
                   cMapaZasSymbolScale, cMapaZasSymbolScale, &report.Read);
    AdjustGeoInfoSymbols(report.GmlType, entities);
    // Registration units, addresses, persons: the register's objects without a place on the map
    // stay out of the drawing (a point at the origin would stretch its extent there).
    report.WithoutGeometryEntities = std::make_shared<CmEntities>();
    TakeOutEntitiesWithoutGeometry(entities, report.WithoutGeometryEntities, report.WithoutGeometry);
    // Objects no rule claimed keep their geometry on the layer of their class: counted, so that
    // the user learns which classes arrived without symbols.
    for (int i = 0; i < entities->Get_Count(); ++i)
        if (const auto entity = entities->Item(i); entity && entity->Get_EntityType() != cmeText
                                                   && entity->Get_LayerName().startsWith(UnrecognisedLayerPrefix))
            ++report.WithoutCatalogue[entity->Get_LayerName().mid(UnrecognisedLayerPrefix.size())];
    MapaZasPrompt(QStringLiteral("..."));
    // Freed before the two early returns below, so that a cancelled or empty import releases the
    // rules as well.
    FreeGmRuleList(rules);

    // The reader's flag covers a stop during reading; asking the hook once more catches a request
    // made after the last progress report. This is the last point where a cancel is heeded: from
    // here on the import runs through.
    if (report.Read.Cancelled || MapaZasCancelRequested()) {
        report.Cancelled = true;
        MapaZasPrompt(TranslateUserMsg(QStringLiteral("msgMapaZasImportCancelled"), QStringLiteral("Przerwano import.")));
        return report;
    }
    // An empty list is not a failure: the report goes back with Transferred 0 and its initial
    // TransferStatus, ctsDone, so a caller has to look at Transferred to tell the two apart.
    if (entities->Get_Count() == 0) {
        MapaZasPrompt(TranslateUserMsg(QStringLiteral("msgMapaZasNothingImported"), QStringLiteral("Nie zaimportowano żadnego elementu.")));
        return report;
    }

    const auto hachures = std::make_shared<CmEntities>();
    if (report.GmlType == gpAdv)
        report.AccuracySymbols = AddAccuracyClassSymbols(entities);
    else
        report.Special = DrawSpecialRules(entities, hachures, cMapaZasSymbolScale);
    for (int i = 0; i < hachures->Get_Count(); ++i) {
        const auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(hachures->Item(i));
        const std::shared_ptr<ICadModelEntities> members = complex ? complex->Get_Members() : nullptr;
        // Only the members move over to the main list, with the list as their new owner; the
        // complexes that grouped them are dropped when hachures is cleared.
        for (int k = 0; members && k < members->Get_Count(); ++k)
            if (const auto member = members->Item(k))
                entities->AddObj(member, true);
    }
    hachures->Clear();

    ExplodeComplexEntities(entities);
    // Counted after the complexes are exploded, so the number is that of the single entities
    // handed over and can exceed the number of objects read.
    report.Transferred = entities->Get_Count();
    // Nothing needs the entities after the transfer but the final adjustment, which works on a
    // CAD program's drawing: a link to a model document may take them over.
    report.TransferStatus = cad.TransferEntitiesToCadLettingGo(entities, true, true, true, cMapaZasCaption, 0);
    settings.DxfAllowBlockAttributes = true;
    switch (report.TransferStatus) {
    case ctsDone: {
        // The final adjustment finds the objects by the handles the transfer gave the entities.
        if (report.GmlType != gpAdv)
            FinalAdjustBaseMapObjects(entities);
        // The summary goes on the one line the prompt has, after the word that the import ended.
        const QString done = TranslateUserMsg(QStringLiteral("msgMapaZasDone"), QStringLiteral("Zakończono."));
        const QString summary = MapaZasImportSummary(report);
        MapaZasPrompt(summary.isEmpty() ? done : done + QLatin1Char(' ') + summary);
        break;
    }
    // The final adjustment is left out here because it looks drawn objects up by their handles,
    // which this outcome does not guarantee.
    case ctsHandlesNotAssigned:
        MapaZasPrompt(TranslateUserMsg(QStringLiteral("msgMapaZasTransferNoHandles"),
                                       QStringLiteral("Zakończono, ale nie wszystkie obiekty narysowano lub otrzymały "
                                                      "uchwyty rysunku: powiązania między nimi mogą być niepełne.")));
        break;
    case ctsFailed:
        MapaZasPrompt(TranslateUserMsg(QStringLiteral("msgMapaZasTransferFailed"),
                                       QStringLiteral("Nie udało się przenieść obiektów do rysunku.")));
        break;
    }
    return report;
}

namespace {

template <typename Count>
QString MapaZasByClass(const std::map<QString, Count> &aCounts)
{
    QStringList items;
    // The map is ordered by key, so the classes come out sorted by name: {A: 3, B: 1} gives "A 3,
    // B 1".
    for (const auto &[name, count] : aCounts)
        items << QStringLiteral("%1 %2").arg(name).arg(count);
    return items.join(QStringLiteral(", "));
}

} // namespace

QString MapaZasImportSummary(const TMapaZasImportReport &aReport)
{
    QStringList lines;
    // Each part is added only when its map holds something, so a clean import yields an empty
    // string, which the driver tests for before appending to its closing prompt.
    if (!aReport.WithoutCatalogue.empty())
        lines << TranslateUserMsg(QStringLiteral("msgMapaZasWithoutCatalogue"),
                                  QStringLiteral("Obiekty klas, których nie ma w katalogu (narysowane bez symboli i "
                                                 "stylów): %1"))
                     .arg(MapaZasByClass(aReport.WithoutCatalogue));
    if (!aReport.Read.Karto.PlainLabels.empty())
        lines << TranslateUserMsg(QStringLiteral("msgMapaZasPlainLabels"),
                                  QStringLiteral("Etykiety obiektów klas, których nie ma w katalogu (narysowane zwykłym "
                                                 "tekstem): %1"))
                     .arg(MapaZasByClass(aReport.Read.Karto.PlainLabels));
    if (!aReport.Read.Karto.LabelsWithoutText.empty())
        lines << TranslateUserMsg(QStringLiteral("msgMapaZasLabelsWithoutText"),
                                  QStringLiteral("Pominięte etykiety bez tekstu: %1"))
                     .arg(MapaZasByClass(aReport.Read.Karto.LabelsWithoutText));
    return lines.join(QStringLiteral("; "));
}

void TakeOutEntitiesWithoutGeometry(const std::shared_ptr<ICadModelEntities> &Entities,
                                    const std::shared_ptr<ICadModelEntities> &Kept, std::map<QString, int> &ByClass)
{
    if (!Entities)
        return;
    // The list is built anew in one walk: deleting in place would move the rest for each one.
    std::vector<std::shared_ptr<ICadModelEntity>> placed;
    const int count = Entities->Get_Count();
    placed.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        auto entity = Entities->Item(i);
        // A null entry is kept among the placed ones at this stage, so the size comparison below
        // measures only what was really taken out.
        if (!entity || entity->Get_EntityType() != cmeNone) {
            placed.push_back(std::move(entity));
            continue;
        }
        QString name = KvGetValue(entity->Get_XDataString(), QStringLiteral("GOn"));
        // The class comes from the attribute string; the layer name stands in when that item is
        // missing or empty, so no feature is counted under an empty name unless both are.
        if (name.isEmpty())
            name = entity->Get_LayerName();
        ++ByClass[name];
        if (Kept)
            Kept->AddObj(entity, true);
    }
    // With nothing taken out the list is left untouched. With 5 entities of which 2 have no
    // geometry, placed holds 3, and the list is cleared and refilled with those.
    if (int(placed.size()) == count)
        return;
    Entities->Clear();
    for (const auto &entity : placed)
        if (entity)
            Entities->AddObj(entity, false); // each keeps its owner
}

int AddAccuracyClassSymbols(const std::shared_ptr<ICadModelEntities> &Entities)
{
    struct TAccuracyClass {
        int Value;
        qint16 Color;
        const char *Layer;
    };
    // Values are matched exactly, not as ranges: 2200 gives colour 40 and the 6 cm layer, while
    // 2250 matches no row.
    static const TAccuracyClass classes[] = {
        {2000, 72, "GST 2 (Abweichung bis 2 cm)"},  {2100, 72, "GST 2 (Abweichung bis 3 cm)"},
        {2200, 40, "GST 2 (Abweichung bis 6 cm)"},  {2300, 40, "GST 2 (Abweichung bis 10 cm)"},
        {3000, 1, "GST 3 (Abweichung bis 30 cm)"},  {3100, 1, "GST 3 (Abweichung bis 60 cm)"},
        {3200, 1, "GST 3 (Abweichung bis 1 m)"},    {3300, 1, "GST 3 (Abweichung bis 5 m)"},
        {5000, 1, "GST 5 (Abweichung bis 5 m)"},
    };
    if (!Entities)
        return 0;
    int added = 0;
    // Read once before the loop because InsertBlock adds to this same list; the new dots must not
    // be walked as if they came from the file.
    const int count = Entities->Get_Count();
    for (int i = 0; i < count; ++i) {
        const auto entity = Entities->Item(i);
        if (!entity)
            continue;
        QString layer = entity->Get_LayerName();
        // Done for every entity, ahead of the symbol test, so that lines and areas lose the prefix
        // too and not only the points.
        if (layer.contains(UnrecognisedLayerPrefix)) {
            layer.remove(UnrecognisedLayerPrefix);
            entity->Set_LayerName(layer);
        }
        const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(entity);
        if (!symbol || entity->Get_EntityType() != cmeSymbol)
            continue;
        QString value;
        if (!KvTryGetValue(entity->Get_XDataString(), QStringLiteral("genauigkeitsstufe"), value))
            continue;
        bool ok = false;
        const int v = value.trimmed().toInt(&ok);
        if (!ok)
            continue;
        const auto dot = Entities->InsertBlock(symbol->Get_InsertionPoint(), QStringLiteral("DOT"), 2.0, 2.0, 2.0, 0.0);
        if (!dot)
            continue;
        // A number without a row still gets its dot and is counted; the dot then keeps the colour
        // and layer it was inserted with.
        for (const TAccuracyClass &c : classes)
            if (c.Value == v) {
                dot->Set_Color(c.Color);
                dot->Set_LayerName(QString::fromUtf8(c.Layer));
                break;
            }
        ++added;
    }
    return added;
}

void FinalAdjustBaseMapObjects(const std::shared_ptr<ICadModelEntities> &Entities)
{
    ICadLinkServices &cad = CadLinkServices();
    const int platform = cad.ActiveCadPlatform();
    // Leaves before the prompt and the batch mode, so nothing is shown or switched on these
    // platforms.
    if (platform == 12 || platform == 21 || !Entities)
        return;
    MapaZasPrompt(TranslateUserMsg(QStringLiteral("msgMapaZasFinalAdjusting"), QStringLiteral("Końcowe dostosowywanie obiektów...")));
    cad.SetCadBatchMode(true);
    // Ends the batch mode from a destructor, so that an exception getting out of the loop cannot
    // leave the CAD program in it; errors are swallowed there because a destructor must not throw.
    struct TBatchModeOff {
        ~TBatchModeOff()
        {
            try {
                CadLinkServices().SetCadBatchMode(false);
            } catch (...) {
            }
        }
    } batchModeOff;

    for (int i = 0; i < Entities->Get_Count(); ++i) {
        const auto entity = Entities->Item(i);
        if (!entity)
            continue;
        const QString layer = entity->Get_LayerName();
        // Objects on layers with these two prefixes keep the line-style scale they were drawn
        // with.
        if (layer.startsWith(QLatin1String("_usuniete_")) || layer.startsWith(QLatin1String("_nieaktualne_")))
            continue;
        if (entity->Get_EntityType() != cmePolyline)
            continue;
        const QString xdata = entity->Get_XDataString();
        QString code;
        if (!KvTryGetValue(xdata, QStringLiteral("KOD"), code) || !IsPipeLinetype(entity->Get_Linetype()))
            continue;
        int d = MapaZasIntOrMinusOne(KvGetValue(xdata, QStringLiteral("srednica")));
        // The horizontal dimension is tried only when the diameter is missing or unreadable (-1).
        // A diameter of 0 counts as given, and the next test then skips the object.
        if (d < 0)
            d = MapaZasIntOrMinusOne(KvGetValue(xdata, QStringLiteral("wymiarPoziomy")));
        if (d <= 0 || platform != 2)
            continue;
        try {
            // The command works on the current selection, so the element is selected first and
            // "choose none" at the end clears it before the next one. A diameter of 200 gives a
            // scale of 200 / 1000 = 0.2.
            cad.SelectUstnElement(cad.CadHandleToObject(entity->Get_Handle()));
            cad.SendCadCommand(QStringLiteral("change linestyle scale ") + InvariantFloatToStrF(d / 1000.0, 3) +
                               QStringLiteral(";xy=0,0;choose none"));
        } catch (const std::exception &) {
            // One element the drawing does not hold keeps its scale; the others go on.
        }
    }
}
