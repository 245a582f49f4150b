// The base-map import driver with the shipped 2021 configuration: what it sends through the CAD
// link on MicroStation and AutoCAD, the settings it puts back however it ends, and the drawing
// it makes through the batch rec.
#include "BaseMapTestSupport.h"
#include "BatchCadLink.h"
#include "CadModelImpl.h"
#include "KeyValueString.h"
#include "MapaZasGmlImport.h"
#include "RecordingCadLink.h"
#include "XmlSaxReader.h"

#include <QFile>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::TRecordingCadLink;
using testsupport::TRecordingCadLinkScope;

namespace {

// Shared input of the tests that need real objects. Counts asserted further down, such as 6
// cartographic objects, 1 slope and 2 features without geometry, describe this file, so a change
// to it has to be followed there.
QString MzgiFixture()
{
    return testsupport::DataPath(QStringLiteral("gisformats/basemap2021/import2021.gml"));
}

// The link settings, model version and dictionaries of one test, put back after it.
class MapaZasGmlImport : public ::testing::Test
{
protected:
    // Keeps a copy of the global settings and of the remembered drawing name before a test touches
    // them. Clearing the name makes the first import of a test do its set-up whatever ran earlier,
    // because an import into the drawing named there skips it.
    void SetUp() override
    {
        FKept = CadLinkImportSettings();
        FKeptDrawing = LastImportDrawingName;
        LastImportDrawingName.clear();
        BaseMapGeoCS = false;
    }
    // Puts the two kept values back and sets the other globals to fixed values. GoogleTest also
    // runs this after a failed ASSERT, so a cancel hook that answers true cannot stay behind and
    // stop the imports of later tests.
    void TearDown() override
    {
        CadLinkImportSettings() = FKept;
        LastImportDrawingName = FKeptDrawing;
        MapaZasImportCancelRequested = nullptr;
        SetBaseMapModelVersion(2);
        BaseMapGeoCS = false;
        FreeDictionaries();
    }

    // Settings unlike the defaults, so that "put back" cannot pass by resetting to defaults.
    static void OddSettings()
    {
        // A reference and not a copy: the assignments go straight into the global settings that
        // the import reads.
        TCadLinkImportSettings &s = CadLinkImportSettings();
        s.CadBlockFolder = QStringLiteral("/moje/bloki/");
        s.UstnKeepColorIndexes = true;
        s.UstnMergeSwitch = false;
        s.CadElementScale = 2.0;
        // ExpectOddSettings leaves this value out on purpose: the MicroStation test expects it to
        // be true after the import, not the false written here.
        s.DxfAllowBlockAttributes = false;
    }
    // Counterpart of OddSettings, called after an import that started from those values. It uses
    // EXPECT and not ASSERT, so one run reports each setting that was not put back.
    static void ExpectOddSettings()
    {
        const TCadLinkImportSettings &s = CadLinkImportSettings();
        EXPECT_EQ(s.CadBlockFolder, "/moje/bloki/");
        EXPECT_TRUE(s.UstnKeepColorIndexes);
        EXPECT_FALSE(s.UstnMergeSwitch);
        EXPECT_DOUBLE_EQ(s.CadElementScale, 2.0);
    }

    // Drops the progress prompts and keeps the rest in order: a text ending in "[wykonano 100%]"
    // goes, "Import GML: Zakończono." stays. The steps can then be compared exactly, however often
    // progress is reported between them.
    static QStringList StepPrompts(const QStringList &aPrompts)
    {
        QStringList steps;
        for (const QString &p : aPrompts)
            if (!p.contains(QLatin1String("[wykonano ")))
                steps << p;
        return steps;
    }

    // Built with the fixture before SetUp and destroyed after TearDown, so both run while the
    // scope is alive. GoogleTest makes a new fixture for each test, which gives each test a scope
    // of its own.
    TRecordingCadLinkScope Cad;

private:
    TCadLinkImportSettings FKept;
    QString FKeptDrawing;
};

} // namespace

TEST_F(MapaZasGmlImport, ConfigurationIsShippedWithTheProgram)
{
    const QString cfg = GetConfigFolderPath();
    // The closing slash matters: the tests below build their expected paths by plain
    // concatenation, as in cfg + "MapaZas2021/...".
    EXPECT_TRUE(cfg.endsWith(QLatin1String("/CFG/"))) << cfg.toStdString();
    for (const char *name : {"MapaZas2021.csv", "MapaZas2021/dictionaries.csv", "MapaZas2021/AutoCAD/Blocks/HYDRANT.dxf",
                             "MapaZas2021/AutoCAD/Template/MapaZas_500_2021.dxf"})
        EXPECT_TRUE(QFile::exists(MapaZasConfigPath(cfg, QString::fromUtf8(name)))) << name;
    // A folder that ends in a slash and a name that starts with one must join with a single slash.
    EXPECT_EQ(MapaZasConfigPath(QStringLiteral("/a/CFG/"), QStringLiteral("/MapaZas2021.csv")), "/a/CFG/MapaZas2021.csv");
}

// Runs one import in full, then repeats it with the same recorder to see when the set-up is
// skipped. The order of the parts matters, because the later ones rely on the drawing name
// remembered by the first import.
TEST_F(MapaZasGmlImport, MicroStationGetsTheStepsKeyInsAndFinalAdjustments)
{
    QTemporaryDir dir;
    const QString drawing = dir.filePath(QStringLiteral("mapa.dgn"));
    testsupport::WriteFileBytes(drawing, "dgn");
    TRecordingCadLink &rec = *Cad.Link;
    // 2 leads the import down its MicroStation path; the AutoCAD test uses 12.
    rec.Platform = 2;
    rec.DrawingFileName = drawing;
    // The handle the final adjustment can work with; it must turn up again in SelectedElements
    // below.
    rec.DrawingHandles = {QStringLiteral("P1")};
    // Has to come before the library paths are set, since that call overwrites some of these
    // values: UstnKeepColorIndexes goes from true to false, as checked below.
    OddSettings();

    SetMapaZas2021LibraryPaths();
    const QString cfg = GetConfigFolderPath();
    // The model version is a global that the library call changes as well; TearDown sets it back
    // to 2.
    EXPECT_EQ(BaseMapModelVersion, 3);
    EXPECT_EQ(CadLinkImportSettings().CadCellLibraryPath, cfg + "MapaZas2021/Microstation8/Cell/MapaZas_2021.cel");
    EXPECT_FALSE(CadLinkImportSettings().UstnKeepColorIndexes);
    EXPECT_FALSE(CadLinkImportSettings().UstnMergeSwitch);
    // With true here, the check after the import can tell a restored value from the false that the
    // library call left.
    CadLinkImportSettings().UstnKeepColorIndexes = true; // what the import must put back

    const TMapaZasImportReport report = ImportMapaZas2021(MzgiFixture(), cfg);
    EXPECT_TRUE(report.SetUpDone);
    EXPECT_EQ(report.Rules, 10); // every catalogue object with a GML target
    // The whole list is compared, so the order and the repetition count too: the analysis prompt
    // comes once before and once after the list of supported objects is made.
    EXPECT_EQ(StepPrompts(rec.Prompts),
              QStringList({"Import GML: Dostosowuję ustawienia aktywnego rysunku...", "Import GML: Analizuję plik GML...",
                           "Import GML: Tworzę listę obsługiwanych obiektów...", "Import GML: Analizuję plik GML...",
                           "Import GML: ...", "Import GML: Końcowe dostosowywanie obiektów...", "Import GML: Zakończono."}));
    // The complement of StepPrompts: only the progress prompts. The ASSERT below guards last(),
    // which must not be called on an empty list.
    const QStringList progress = rec.Prompts.filter(QStringLiteral("[wykonano "));
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_TRUE(progress.last().endsWith(QLatin1String("  [wykonano 100%]"))) << progress.last().toStdString();
    // The line styles are imported before the cell library is attached. The single backslash
    // before the resource file name belongs to the expected key-in.
    EXPECT_EQ(rec.KeyIns, QStringList({"linestyle import todgn " + cfg + "MapaZas2021/Microstation8/Symb/symb\\MapaZas_2021.rsc",
                                        "attach library " + cfg + "MapaZas2021/Microstation8/Cell/MapaZas_2021.cel"}));
    // The pipe of diameter 250 gets its line-style scale, selected alone.
    EXPECT_EQ(rec.SelectedElements, QStringList({"P1"}));
    // The scale is the diameter divided by 1000 with three decimals: 250 / 1000 = 0.250. The
    // closing "choose none" drops the selection, so the pipe does not stay selected for the user.
    EXPECT_EQ(rec.Commands, QStringList({"change linestyle scale 0.250;xy=0,0;choose none"}));
    // Batch mode is switched on once and off once, in that order; a list ending in true would mean
    // that the link was left in batch mode.
    EXPECT_EQ(rec.BatchModes, QList<bool>({true, false}));
    // Objects without geometry are not transferred: no level is made for them to hide.
    EXPECT_TRUE(rec.HiddenLevels.isEmpty()) << rec.HiddenLevels.join(" | ").toStdString();
    // An ASSERT, because front() on an empty container is undefined behaviour.
    ASSERT_EQ(rec.Transfers.size(), 1u);
    EXPECT_EQ(rec.Transfers.front()->Get_Count(), report.Transferred);
    for (int i = 0; i < rec.Transfers.front()->Get_Count(); ++i)
        EXPECT_NE(rec.Transfers.front()->Item(i)->Get_EntityType(), cmeNone);
    // Without this line the next check would also pass for 0 connections and 0 disconnections.
    EXPECT_GT(rec.Connects, 0);
    EXPECT_EQ(rec.Disconnects, rec.Connects); // every connection opened is closed

    // Everything set for the import is put back; block attributes stay allowed.
    EXPECT_TRUE(CadLinkImportSettings().UstnKeepColorIndexes);
    // Still the false from OddSettings, which the library call did not change.
    EXPECT_FALSE(CadLinkImportSettings().UstnMergeSwitch);
    EXPECT_EQ(CadLinkImportSettings().CadBlockFolder, "/moje/bloki/");
    EXPECT_DOUBLE_EQ(CadLinkImportSettings().CadElementScale, 2.0);
    EXPECT_TRUE(CadLinkImportSettings().DxfAllowBlockAttributes);

    // Personal data of the register never reaches the command line.
    for (const QString &text : rec.Prompts + rec.Commands + rec.KeyIns)
        for (const char *personal : {"85010112345", "Józef", "Świątek", "Różana"})
            EXPECT_FALSE(text.contains(QString::fromUtf8(personal))) << text.toStdString();

    // The same saved drawing again: no set-up.
    rec.Prompts.clear();
    // Cleared so that the check for no key-ins speaks of the second import alone.
    rec.KeyIns.clear();
    // LastImportDrawingName still holds the name from the first import, and the link reports the
    // same one, so the drawing counts as already set up.
    EXPECT_FALSE(ImportMapaZas2021(MzgiFixture(), cfg).SetUpDone);
    EXPECT_TRUE(rec.KeyIns.isEmpty());
    EXPECT_FALSE(rec.Prompts.contains("Import GML: Dostosowuję ustawienia aktywnego rysunku..."));
    // An unsaved drawing, or one the CAD program cannot name, always gets it.
    rec.DrawingFileName.clear();
    EXPECT_TRUE(ImportMapaZas2021(MzgiFixture(), cfg).SetUpDone);
    // The second call with an empty name is the telling one: two empty names in a row are equal,
    // yet must not count as the same drawing.
    EXPECT_TRUE(ImportMapaZas2021(MzgiFixture(), cfg).SetUpDone);
    // A failing query for the name does not end the import; the drawing counts as unknown and gets
    // its set-up.
    rec.DrawingNameFails = true;
    EXPECT_TRUE(ImportMapaZas2021(MzgiFixture(), cfg).SetUpDone);
}

// Both cases end without an exception: the import returns normally, hands the link's status on in
// its report and closes with a prompt that fits the status.
TEST_F(MapaZasGmlImport, TransferThatDidNotEndIsSaidAndGetsNoFinalAdjustment)
{
    // The final adjustment finds MicroStation's elements by the handles the transfer gave: after a
    // transfer that gave none (or not all), it would change other elements.
    const struct {
        TCadTransferStatus Status;
        const char *LastPrompt;
    } cases[] = {
        {ctsHandlesNotAssigned, "Import GML: Zakończono, ale nie wszystkie obiekty narysowano lub otrzymały uchwyty "
                                "rysunku: powiązania między nimi mogą być niepełne."},
        {ctsFailed, "Import GML: Nie udało się przenieść obiektów do rysunku."},
    };
    // The cases share one recorder, so its lists are emptied at the start of each round; otherwise
    // the second case would see the prompts of the first.
    for (const auto &c : cases) {
        TRecordingCadLink &rec = *Cad.Link;
        rec.Prompts.clear();
        rec.Commands.clear();
        rec.SelectedElements.clear();
        rec.Platform = 2;
        // A handle is on offer here, so an empty SelectedElements below comes from the transfer
        // status and not from a lack of handles.
        rec.DrawingHandles = {QStringLiteral("P1")};
        rec.TransferStatus = c.Status;
        SetMapaZas2021LibraryPaths();
        const TMapaZasImportReport report = ImportMapaZas2021(MzgiFixture(), GetConfigFolderPath());
        EXPECT_EQ(report.TransferStatus, c.Status);
        EXPECT_EQ(StepPrompts(rec.Prompts).last(), QString::fromUtf8(c.LastPrompt));
        // contains() on a string list compares whole entries, so the prompt has to be written in
        // full.
        EXPECT_FALSE(StepPrompts(rec.Prompts).contains("Import GML: Końcowe dostosowywanie obiektów..."));
        EXPECT_TRUE(rec.SelectedElements.isEmpty());
        EXPECT_TRUE(rec.Commands.isEmpty());
    }
}

TEST_F(MapaZasGmlImport, AutoCadLoadsTheTemplateAndGetsNoFinalAdjustment)
{
    TRecordingCadLink &rec = *Cad.Link;
    rec.Platform = 12;
    // The platform must be set before this call: with 12 it fills in CadBlockFolder, whereas in
    // the MicroStation test the user's own folder stays.
    SetMapaZas2021LibraryPaths();
    const QString cfg = GetConfigFolderPath();
    EXPECT_EQ(CadLinkImportSettings().CadBlockFolder, cfg + "MapaZas2021/AutoCAD/Blocks/");
    const TMapaZasImportReport report = ImportMapaZas2021(MzgiFixture(), cfg);
    // On AutoCAD one definition file is loaded in place of the two key-ins that MicroStation gets.
    EXPECT_EQ(rec.Definitions, QStringList({cfg + "MapaZas2021/AutoCAD/Template/MapaZas_500_2021.dwg|1"}));
    EXPECT_TRUE(rec.KeyIns.isEmpty());
    EXPECT_TRUE(rec.Commands.isEmpty());
    EXPECT_TRUE(rec.BatchModes.isEmpty());
    EXPECT_FALSE(StepPrompts(rec.Prompts).contains("Import GML: Końcowe dostosowywanie obiektów..."));
    EXPECT_EQ(StepPrompts(rec.Prompts).last(), "Import GML: Zakończono.");
    ASSERT_EQ(rec.Transfers.size(), 1u);

    // The layers come from the catalogue's scheme, without Polish letters on AutoCAD.
    QSet<QString> layers;
    const auto &entities = rec.Transfers.front();
    // Many entities share a layer and their order does not matter here, so the names are gathered
    // in a set.
    for (int i = 0; i < entities->Get_Count(); ++i)
        layers.insert(entities->Item(i)->Get_LayerName());
    // The expected names have plain letters where Polish spelling has accented ones: "Dzialka" for
    // "Działka", "Przewod wodociagowy" for "Przewód wodociągowy".
    for (const char *layer : {"BUD - Budynek", "DZE - Dzialka ewidencyjna", "SUW - Przewod wodociagowy", "SKA - Skarpa umocniona"})
        EXPECT_TRUE(layers.contains(QString::fromUtf8(layer))) << layer << " in " << QStringList(layers.values()).join(" | ").toStdString();
    EXPECT_GE(report.Special.Arrows, 1);
}

// Takes four ways out of an import in turn: a failing transfer, an unreadable file, a missing
// catalogue and a cancel. OddSettings is called once only, so each stage starts from what the one
// before it put back. The connection counts add up over the stages, and each comparison also
// covers the earlier ones.
TEST_F(MapaZasGmlImport, SettingsAndConnectionArePutBackAfterAnErrorOrACancel)
{
    TRecordingCadLink &rec = *Cad.Link;
    rec.Platform = 2;
    const QString cfg = GetConfigFolderPath();

    // The CAD program fails while the entities are transferred.
    OddSettings();
    // The link fails late, after the file was read and the settings were changed for the import.
    rec.TransferFails = true;
    EXPECT_THROW(ImportMapaZas2021(MzgiFixture(), cfg), Exception);
    ExpectOddSettings();
    EXPECT_EQ(rec.Disconnects, rec.Connects);

    // The file cannot be read.
    rec.TransferFails = false;
    // The link works again by now, so the exception can only come from the path that does not
    // exist.
    EXPECT_THROW(ImportMapaZas2021(QStringLiteral("/nie/ma/takiego.gml"), cfg), Exception);
    ExpectOddSettings();
    EXPECT_EQ(rec.Disconnects, rec.Connects);

    // The catalogue cannot be read: a clear error naming it, nothing changed.
    QTemporaryDir empty;
    // A try block and not EXPECT_THROW, because the message has to be examined. ADD_FAILURE covers
    // the case where nothing is thrown; an exception of another type passes this handler and is
    // reported by GoogleTest.
    try {
        ImportMapaZas2021(MzgiFixture(), empty.path());
        ADD_FAILURE() << "no error for a missing catalogue";
    } catch (const EMapaZasImportError &e) {
        EXPECT_TRUE(e.Message().contains(QLatin1String("MapaZas2021.csv"))) << e.Message().toStdString();
    }
    ExpectOddSettings();

    // The user stops the import: nothing is transferred, everything is put back.
    rec.Transfers.clear();
    rec.Prompts.clear();
    // Answers true at the first question, so the import stops at the earliest point where it asks.
    MapaZasImportCancelRequested = [] { return true; };
    // A cancel is not an error: the call returns normally and says so in the report, unlike the
    // three failures above.
    const TMapaZasImportReport cancelled = ImportMapaZas2021(MzgiFixture(), cfg);
    EXPECT_TRUE(cancelled.Cancelled);
    EXPECT_TRUE(rec.Transfers.empty());
    EXPECT_EQ(rec.Prompts.last(), "Import GML: Przerwano import.");
    ExpectOddSettings();
    EXPECT_EQ(rec.Disconnects, rec.Connects);
}

TEST_F(MapaZasGmlImport, FileWithoutObjectsTransfersNothing)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("pusty.gml"));
    // Well-formed XML with a root element and no members, so the result comes from the lack of
    // objects and not from a read error.
    testsupport::WriteFileBytes(in, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gml:FeatureCollection "
                                    "xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
                                    "xmlns:egb=\"urn:gugik:specyfikacje:gmlas:ewidencjaGruntowBudynkow:2.0\"/>\n");
    OddSettings();
    ImportMapaZas2021(in, GetConfigFolderPath());
    // This text takes the place of the usual closing prompt "Import GML: Zakończono.".
    EXPECT_EQ(Cad.Link->Prompts.last(), "Import GML: Nie zaimportowano żadnego elementu.");
    EXPECT_TRUE(Cad.Link->Transfers.empty());
    ExpectOddSettings();
}

TEST_F(MapaZasGmlImport, AdvDataGetAccuracyClassSymbols)
{
    const auto entities = std::make_shared<CmEntities>();
    // Layer has three meanings here: a name is compared, an empty string means that a symbol is
    // added but its layer is not checked, and null means that no symbol is added. A negative Color
    // goes with the second meaning.
    struct Case {
        const char *Xdata;
        const char *Layer; // of the companion symbol; null when none is added
        int Color;
    };
    // 2000 and 2300 both belong to class 2 but differ in layer and colour. 1234 still gives a
    // symbol, while a value that is no number, or a missing key, gives none.
    const Case cases[] = {
        {"genauigkeitsstufe=2000", "GST 2 (Abweichung bis 2 cm)", 72},
        {"genauigkeitsstufe=2300", "GST 2 (Abweichung bis 10 cm)", 40},
        {"genauigkeitsstufe=5000", "GST 5 (Abweichung bis 5 m)", 1},
        {"genauigkeitsstufe=1234", "", -2},
        {"genauigkeitsstufe=abc", nullptr, 0},
        {"x=1", nullptr, 0},
    };
    for (const Case &c : cases) {
        // Emptied for each row, so that the point is item 0 and an added symbol is item 1.
        entities->Clear();
        const auto point = entities->InsertBlock(TCadPoint3D{5, 6, 7}, QStringLiteral("P"), 1, 1, 1, 0);
        point->Set_XDataString(QString::fromUtf8(c.Xdata));
        // The prefix must come off the layer name in each row, also where no symbol is added; that
        // is why it is checked before the loop continues.
        point->Set_LayerName(UnrecognisedLayerPrefix + QStringLiteral("AX_Punkt"));
        // The return value is the number of symbols added, here 1 or 0 for the single point.
        EXPECT_EQ(AddAccuracyClassSymbols(entities), c.Layer ? 1 : 0) << c.Xdata;
        EXPECT_EQ(point->Get_LayerName(), "AX_Punkt");
        if (!c.Layer)
            continue;
        const auto dot = std::dynamic_pointer_cast<ICadModelSymbolEntity>(entities->Item(1));
        ASSERT_TRUE(dot);
        EXPECT_EQ(dot->Get_Name(), "DOT");
        EXPECT_DOUBLE_EQ(dot->Get_XScale(), 2.0);
        EXPECT_EQ(dot->Get_InsertionPoint().Y, 6);
        // The row with colour -2 stops here: that its symbol exists, with the right name, scale
        // and place, is all it checks.
        if (c.Color > 0) {
            EXPECT_EQ(dot->Get_LayerName(), QString::fromUtf8(c.Layer));
            EXPECT_EQ(dot->Get_Color(), c.Color);
        }
    }
}

TEST_F(MapaZasGmlImport, BatchLinkDrawingCarriesLayersSymbolsLabelsAndHachures)
{
    // The test owns the document, so it can look into the finished drawing after the import has
    // returned.
    const auto document = CmDocument::Create();
    QString errText;
    QTextStream err(&errText);
    // Declared after the document, the string and the stream, and so destroyed before them: the
    // link never outlives what it writes to.
    const TBatchCadLinkScope batch(document, &err);
    SetMapaZas2021LibraryPaths();
    const TMapaZasImportReport report = ImportMapaZas2021(MzgiFixture(), GetConfigFolderPath());
    // QTextStream buffers its output, so errText may be incomplete until the stream is flushed.
    err.flush();
    EXPECT_EQ(report.Read.ErrorLine, 0u) << report.Read.ErrorText.toStdString();
    // The other counters are in the failure message because they show where missing objects went:
    // not found, or skipped by scale.
    EXPECT_EQ(report.Read.Karto.KartoObjects, 6) << report.Read.Karto.ObjectsNotFound << " " << report.Read.Karto.LabelTexts
                                                 << " " << report.Read.Karto.SkippedByScale << " " << report.GmlType;

    // Definitions of the template and the symbols' blocks from the block folder.
    for (const char *block : {"HYDRANT", "RZEDNA", "STRZALKA"})
        EXPECT_TRUE(document->Get_Blocks()->GetByName(QString::fromUtf8(block))) << block;
    EXPECT_TRUE(document->Get_Layers()->GetByName(QStringLiteral("OBR - Nazwa obrebu")));

    QStringList texts;
    int hachures = 0;
    const auto ms = document->Get_ModelSpace();
    for (int i = 0; i < ms->Get_Count(); ++i) {
        const auto e = ms->Item(i);
        if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(e))
            texts << text->Get_TextString();
        // A hachure is told from the outline of the slope by its two vertices. The type is tested
        // first, so the cast is reached for polylines only.
        if (e->Get_LayerName() == QLatin1String("SKA - Skarpa umocniona") && e->Get_EntityType() == cmePolyline &&
            std::dynamic_pointer_cast<ICadModelPolylineEntity>(e)->Get_VertexCount() == 2)
            ++hachures;
    }
    // One line for each entity with its type, layer and attributes, used only to make failure
    // messages readable.
    QString dump;
    for (int i = 0; i < ms->Get_Count(); ++i)
        dump += QString::number(ms->Item(i)->Get_EntityType()) + QLatin1Char(' ') + ms->Item(i)->Get_LayerName() +
                QLatin1Char(' ') + ms->Item(i)->Get_XDataString() + QLatin1Char('\n');
    for (const char *label : {"12/3", "Staw Żółwi", "0001 Śródmieście"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(label))) << label << " in " << texts.join(" | ").toStdString() << "\n"
                                                              << dump.toStdString();
    // The height of the height point is an attribute of its symbol.
    QStringList attributes;
    // Looks for texts among the attributes of the RZEDNA symbols. A symbol can have no attribute
    // collection, so the inner loop tests the pointer before it asks for the count.
    for (int i = 0; i < ms->Get_Count(); ++i)
        if (const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(ms->Item(i)))
            if (symbol->Get_Name() == QLatin1String("RZEDNA"))
                for (int k = 0; symbol->GetAttributes() && k < symbol->GetAttributes()->Get_Count(); ++k)
                    if (const auto a = std::dynamic_pointer_cast<ICadModelTextEntity>(symbol->GetAttributes()->Item(k)))
                        attributes << a->Get_XDataString() + QLatin1Char('|') + a->Get_TextString();
    // A comparison of the whole list: exactly one attribute, its attribute string and its text
    // joined with "|".
    EXPECT_EQ(attributes, QStringList({"AT=rz;AL=rzednaGory|101.25"})) << dump.toStdString();
    EXPECT_EQ(report.Special.Slopes, 1);
    // The comparison with the report would also hold for 0 and 0, so a lower bound is checked
    // first.
    EXPECT_GT(hachures, 2);
    EXPECT_EQ(hachures, report.Special.Hachures);
    // The job's error stream shows the steps but no personal data.
    EXPECT_TRUE(errText.contains(QStringLiteral("Import GML: Zakończono."))) << errText.toStdString();
    for (const char *personal : {"85010112345", "Józef", "Świątek", "Różana"})
        EXPECT_FALSE(errText.contains(QString::fromUtf8(personal)));
}

TEST_F(MapaZasGmlImport, FeaturesWithoutGeometryStayOutOfTheDrawingCountedByClass)
{
    const auto document = CmDocument::Create();
    QString errText;
    QTextStream err(&errText);
    const TBatchCadLinkScope batch(document, &err);
    SetMapaZas2021LibraryPaths();
    const TMapaZasImportReport report = ImportMapaZas2021(MzgiFixture(), GetConfigFolderPath());
    ASSERT_EQ(report.Read.ErrorLine, 0u) << report.Read.ErrorText.toStdString();

    // Nothing at a made-up place: the drawing's extent is that of the mapped objects.
    const auto ms = document->Get_ModelSpace();
    for (int i = 0; i < ms->Get_Count(); ++i) {
        const auto e = ms->Item(i);
        EXPECT_NE(e->Get_EntityType(), cmeNone) << e->Get_LayerName().toStdString();
        // A feature without geometry must not come out as a point entity either.
        EXPECT_NE(e->Get_EntityType(), cmePoint) << e->Get_LayerName().toStdString();
    }
    TCadPoint3D low, high;
    // low and high only mean something when a box was found, hence the ASSERT.
    ASSERT_TRUE(ms->GetBoundingBox(low, high));
    // The mapped objects have both coordinates above a million; one entity left at 0,0 would pull
    // the low corner down to 0 and fail here.
    EXPECT_GT(low.X, 1e6);
    EXPECT_GT(low.Y, 1e6);
    // Not even an empty layer may be made for a class that stays out of the drawing.
    EXPECT_FALSE(document->Get_Layers()->GetByName(QStringLiteral("EGB_OsobaFizyczna")));

    // The maps are compared as a whole, so an unexpected further class fails as well as a wrong
    // count.
    const std::map<QString, int> expected{{QStringLiteral("EGB_AdresZameldowania"), 1},
                                          {QStringLiteral("EGB_OsobaFizyczna"), 1}};
    EXPECT_EQ(report.WithoutGeometry, expected);
    // Their attributes stay reachable by the references of the register's objects.
    ASSERT_TRUE(report.WithoutGeometryEntities);
    const auto kept = report.WithoutGeometryEntities;
    ASSERT_EQ(kept->Get_Count(), 2);
    // The lookup goes by handle, which for these entities is the gml:id from the file.
    const auto person = std::dynamic_pointer_cast<ICadModelEntity>(kept->HandleToObject(QStringLiteral("OS1")));
    ASSERT_TRUE(person);
    // The personal data stays in the collection held by the report; the tests above check that it
    // does not reach the prompts or the error stream.
    EXPECT_TRUE(person->Get_XDataString().contains(QStringLiteral("Józef")));
    // The person refers to the address by its gml:id, which is the kept entity's handle.
    EXPECT_TRUE(person->Get_XDataString().contains(QStringLiteral("egb:adresOsoby(xlink:href=\"#AO1\")")))
        << person->Get_XDataString().toStdString();
    // The reference found above, "#AO1" without its "#", is the handle to look up.
    const auto address = std::dynamic_pointer_cast<ICadModelEntity>(kept->HandleToObject(QStringLiteral("AO1")));
    ASSERT_TRUE(address);
    EXPECT_EQ(KvGetValue(address->Get_XDataString(), QStringLiteral("GOn")), "EGB_AdresZameldowania");
}
