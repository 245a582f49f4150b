#include "CarthisImportCommands.h"

#include "RecordingCadDrawing.h"
#include "TestSupport.h"

#include "CadLinkTestSupport.h"
#include "../coords/ManagerTestSupport.h"
#include "../gisformats/GdalTestSupport.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace gdaltest;
using testsupport::TRecordingDrawingApplication;

namespace {

/// A recording link and client, and a scratch folder the fixtures are copied to (GDAL writes
/// its schema files beside the GML files it reads).
struct TImportScene {
    testsupport::TRecordingCadLinkScope Scope;
    std::shared_ptr<TRecordingDrawingApplication> App = std::make_shared<TRecordingDrawingApplication>();
    std::shared_ptr<cadlinktest::TRecordingClientApplication> Client =
        std::make_shared<cadlinktest::TRecordingClientApplication>();
    QTemporaryDir Dir;

    TImportScene()
    {
        Scope.Link->Application = App;
        SetCadClientApplication(Client);
    }
    ~TImportScene() { SetCadClientApplication(nullptr); }

    std::vector<testsupport::TDrawingImport> &Imports() { return App->Drawing->Imports; }

    QString Fixture(const QString &aName)
    {
        const QString target = Dir.filePath(aName);
        QFile::remove(target);
        EXPECT_TRUE(QFile::copy(testsupport::DataPath(QStringLiteral("carthis/") + aName), target)) << qPrintable(aName);
        return target;
    }
    QString Write(const QString &aName, const QByteArray &aBytes)
    {
        const QString path = Dir.filePath(aName);
        testsupport::WriteFileBytes(path, aBytes);
        return path;
    }
    /// A shapefile of one line and one point.
    QString Shapefile(const QString &aName)
    {
        const QString path = Dir.filePath(aName + QStringLiteral(".shp"));
        TDataset source = CreateVector("ESRI Shapefile", path);
        OGRLayer *layer = source->CreateLayer(aName.toUtf8().constData(), nullptr, wkbUnknown, nullptr);
        AddStringField(layer, "NAZWA");
        AddFeature(layer, "LINESTRING (100 200,110 210)", {{"NAZWA", QStringLiteral("rów").toUtf8()}});
        return path;
    }
};

int ImportedEntityCount(const std::vector<testsupport::TDrawingImport> &aImports)
{
    int count = 0;
    for (const auto &record : aImports)
        count += record.Count;
    return count;
}

} // namespace

TEST(CarthisImport, ShapefilesLandOnLayersOfTheirOwnWithColoursInDialogOrder)
{
    TImportScene scene;
    const QStringList files = {scene.Shapefile(QStringLiteral("drogi")), scene.Shapefile(QStringLiteral("rowy")),
                               scene.Shapefile(QStringLiteral("budynki"))};
    MenuItemImportSHPClick(ImportFilesGiven(files));

    ASSERT_EQ(scene.Imports().size(), 3u);
    const QStringList names = {QStringLiteral("drogi"), QStringLiteral("rowy"), QStringLiteral("budynki")};
    for (int i = 0; i < 3; ++i) {
        const auto &record = scene.Imports()[size_t(i)];
        EXPECT_EQ(record.LayerNames(), QStringList{names[i]});
        EXPECT_EQ(record.LayerColor(names[i]), i + 1) << qPrintable(names[i]);
        const auto line = record.Entities->Item(0);
        EXPECT_EQ(line->Get_Color(), 256) << "the entities follow their layer";
        EXPECT_EQ(line->Get_Linetype(), QStringLiteral("BYLAYER"));
        // The symbol of point features travels with every document.
        const auto block = std::dynamic_pointer_cast<ICadModelBlock>(
            record.Source->Get_Blocks()->GetByName(QStringLiteral("CarthisPointEntity")));
        ASSERT_TRUE(block);
        const auto shape = std::dynamic_pointer_cast<ICadModelPolylineEntity>(block->Item(0));
        ASSERT_TRUE(shape);
        EXPECT_TRUE(shape->Get_Closed());
        EXPECT_EQ(shape->Get_PolyType(), 4);
    }
    ASSERT_EQ(scene.App->Zooms.size(), 3u);
    EXPECT_DOUBLE_EQ(scene.App->Zooms[0].LowerLeft.X, 100);
    EXPECT_DOUBLE_EQ(scene.App->Zooms[0].UpperRight.Y, 210);
}

// A drawing whose transfer failed: it has said so itself; the import is not reported handed over
// and nothing is zoomed to.
TEST(CarthisImport, FileTheDrawingDidNotTakeIsNotZoomedTo)
{
    TImportScene scene;
    scene.App->Drawing->ImportStatus = ctsFailed;
    const auto document = NewShapefileDocument(scene.Shapefile(QStringLiteral("drogi")), 1);
    document->Get_ModelSpace()->AddPolyline({{100, 200, 0}, {110, 210, 0}});
    EXPECT_FALSE(ImportDocumentIntoCad(scene.App, document, QString()));
    EXPECT_EQ(scene.Imports().size(), 1u);
    EXPECT_TRUE(scene.App->Zooms.empty());
    scene.App->Drawing->ImportStatus = ctsDone;
    EXPECT_TRUE(ImportDocumentIntoCad(scene.App, document, QString()));
    EXPECT_EQ(scene.App->Zooms.size(), 1u);
}

// A long list of shapefiles never gives a layer "by block" (0) or "by layer" (256).
TEST(CarthisImport, ShapefileLayerColoursCycleThroughThePalette)
{
    const struct {
        int Number, Color;
    } cases[] = {{1, 1}, {2, 2}, {255, 255}, {256, 1}, {257, 2}, {510, 255}, {511, 1}};
    for (const auto &c : cases) {
        EXPECT_EQ(ShapefileLayerColor(c.Number), c.Color) << c.Number;
        EXPECT_EQ(NewShapefileDocument(QStringLiteral("/x/warstwa.v2.shp"), c.Number)->Get_ActiveLayer()->Get_Color(),
                  c.Color);
    }
    EXPECT_EQ(NewShapefileDocument(QStringLiteral("/x/warstwa.v2.shp"), 1)->Get_ActiveLayer()->Get_Name(),
              QStringLiteral("warstwa.v2"));
}

// The base-map import takes national base-map schemas in the Polish interface only; a WFS
// answer goes to the geoportal reader, plain GML (and any GML in another language) through the
// GML reader of the convert command.
TEST(CarthisImport, GmlRoadFollowsLanguageAndSchema)
{
    const struct {
        const char *Fixture;
        const char *Language;
        bool BaseMapRoad;
        bool GeoportalRoad;
    } cases[] = {
        {"basemap_egib.gml", "Polski", true, false},
        {"basemap_egib.gml", "English", false, false},
        {"wfs_dzialki.gml", "Polski", false, true},
        {"wfs_dzialki.gml", "English", false, false},
        {"plain.gml", "Polski", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.Fixture) + " " + c.Language);
        cataloguetest::TScratchCatalogue catalogue(QString::fromUtf8(c.Language));
        TImportScene scene;
        MenuItemImportGMLClick(ImportFilesGiven({scene.Fixture(QString::fromUtf8(c.Fixture))}));
        // The base-map import hands its entities to the CAD link itself; the others import
        // one document into the application's drawing.
        if (c.BaseMapRoad) {
            EXPECT_TRUE(scene.Imports().empty());
            ASSERT_EQ(scene.Scope.Link->Transfers.size(), 1u);
            EXPECT_GT(scene.Scope.Link->Transfers[0]->Get_Count(), 0);
        } else if (c.GeoportalRoad) {
            EXPECT_TRUE(scene.Imports().empty());
            ASSERT_EQ(scene.Scope.Link->Transfers.size(), 1u);
            // The parcel with its number label, coded by the geoportal's rules.
            const auto drawn = scene.Scope.Link->Transfers[0];
            ASSERT_EQ(drawn->Get_Count(), 2);
            EXPECT_EQ(drawn->Item(0)->Get_LayerName(), QStringLiteral("Geoportal_dzialki-granice"));
            EXPECT_TRUE(drawn->Item(0)->Get_XDataString().startsWith(QStringLiteral("KOD=GPDZI;")));
            ASSERT_FALSE(scene.Scope.Link->Prompts.isEmpty());
            EXPECT_EQ(scene.Scope.Link->Prompts.last(), QStringLiteral("Import z GUGiK WFS: Zakończono. Wczytano 1 obiektów."));
        } else {
            EXPECT_TRUE(scene.Scope.Link->Transfers.empty());
            ASSERT_EQ(scene.Imports().size(), 1u) << qPrintable(scene.App->Prompts.join('\n'));
        }
        EXPECT_TRUE(scene.App->Prompts.isEmpty()) << qPrintable(scene.App->Prompts.join('\n'));
    }
}

// Whatever a file gives, the next file of the command is still read; a file that gives nothing
// says so on the prompt with the reader's own error.
TEST(CarthisImport, FileThatGivesNothingEndsOnThePromptAndTheNextIsRead)
{
    const struct {
        const char *Name;
        QByteArray Bytes;
        QString ErrorPart; ///< what the prompt shows beside "Nic nie zaimportowano" (empty: nothing)
    } cases[] = {
        {"zepsuty.kml", "<kml><Document><Placemark><Point><coordinates>1,2", QStringLiteral("zepsuty.kml")},
        {"pusty.geojson", R"({"type":"FeatureCollection","features":[]})", QString()},
        {"brak.kml", QByteArray(), QStringLiteral("brak.kml")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TImportScene scene;
        const QString bad = c.Bytes.isNull() ? scene.Dir.filePath(QString::fromUtf8(c.Name))
                                             : scene.Write(QString::fromUtf8(c.Name), c.Bytes);
        const QString good = scene.Write(QStringLiteral("dobry.geojson"),
                                         R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":{},)"
                                         R"("geometry":{"type":"LineString","coordinates":[[1,2],[3,4]]}}]})");
        MenuItemImportOtherFormatsClick(ImportFilesGiven({bad, good}));
        ASSERT_EQ(scene.App->Prompts.size(), 1);
        const QString prompt = scene.App->Prompts[0];
        EXPECT_TRUE(prompt.startsWith(QStringLiteral("Nic nie zaimportowano"))) << qPrintable(prompt);
        if (!c.ErrorPart.isEmpty()) {
            EXPECT_TRUE(prompt.contains(c.ErrorPart)) << qPrintable(prompt);
        }
        ASSERT_EQ(scene.Imports().size(), 1u) << "the good file after the bad one";
        EXPECT_EQ(scene.Imports()[0].Count, 1);
        EXPECT_TRUE(scene.Client->Messages.empty()) << qPrintable(scene.Client->Messages.front().Msg);
    }
}

// A LandXML file broken half-way: the faces read before the fault are imported and the fault,
// with its line, is shown; a file broken before anything was read gives "Nic nie zaimportowano".
TEST(CarthisImport, LandXmlFaultIsShownWithItsLine)
{
    const QByteArray head = "<?xml version=\"1.0\"?>\n<LandXML><Surfaces><Surface name=\"teren\"><Definition "
                            "surfType=\"TIN\"><Pnts>\n<P id=\"1\">0 0 1</P>\n<P id=\"2\">0 10 2</P>\n"
                            "<P id=\"3\">10 0 3</P>\n</Pnts><Faces>\n<F>1 2 3</F>\n";
    const struct {
        const char *Name;
        QByteArray Bytes;
        int Imported;
    } cases[] = {
        {"czesc.xml", head + "<F>1 2 9</F>\n</Faces></Definition></Surface></Surfaces></LandXML>\n", 1},
        {"nic.xml", "<?xml version=\"1.0\"?>\n<LandXML>\n<Surfaces>\n</LandXML>\n", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        TImportScene scene;
        MenuItemImportLandXMLClick(ImportFilesGiven({scene.Write(QString::fromUtf8(c.Name), c.Bytes)}));
        ASSERT_EQ(scene.App->Prompts.size(), 1);
        const QString prompt = scene.App->Prompts[0];
        EXPECT_TRUE(prompt.contains(QString::fromUtf8(c.Name))) << qPrintable(prompt);
        EXPECT_EQ(prompt.startsWith(QStringLiteral("Nic nie zaimportowano")), c.Imported == 0) << qPrintable(prompt);
        EXPECT_EQ(ImportedEntityCount(scene.Imports()), c.Imported);
    }
}

// LandXML asks before it draws 3D faces into a 2D drawing; No ends the command before the file
// dialog. A 3D drawing is not asked about.
TEST(CarthisImport, TwoDimensionalDrawingIsAskedAboutFirst)
{
    const struct {
        bool Drawing3D;
        int Answer;
        bool Asked, DialogShown;
    } cases[] = {{false, mrYes, true, true}, {false, mrNo, true, false}, {true, mrNo, false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.Drawing3D << " " << c.Answer);
        TImportScene scene;
        scene.Scope.Link->Drawing3D = c.Drawing3D;
        scene.Client->Answer = c.Answer;
        bool dialogShown = false;
        MenuItemImportLandXMLClick([&](const TImportFileDialog &aDialog) {
            dialogShown = true;
            EXPECT_EQ(aDialog.Filter, QStringLiteral("LandXML|*xml"));
            EXPECT_TRUE(aDialog.MultiSelect);
            return QStringList();
        });
        EXPECT_EQ(dialogShown, c.DialogShown);
        ASSERT_EQ(scene.Client->Messages.size(), c.Asked ? 1u : 0u);
        if (c.Asked) {
            const auto &message = scene.Client->Messages[0];
            EXPECT_EQ(message.Msg, QStringLiteral("Rysunek jest 2D.\nCzy chcesz kontynuować?"));
            EXPECT_EQ(message.DlgType, TMsgDlgType::mtWarning);
            EXPECT_EQ(message.Buttons, TMsgDlgButtons(mbYes | mbNo));
        }
    }
}

// Without a CAD program the commands show no dialog at all.
TEST(CarthisImport, NoCadProgramNoDialog)
{
    TImportScene scene;
    scene.Scope.Link->Application = nullptr;
    bool dialogShown = false;
    const TImportFilesPicker picker = [&](const TImportFileDialog &) {
        dialogShown = true;
        return QStringList();
    };
    for (const auto &command : {MenuItemImportLandXMLClick, MenuItemImportGMLClick, MenuItemImportKMLClick,
                                MenuItemImportSHPClick, MenuItemImportOtherFormatsClick})
        command(picker);
    EXPECT_FALSE(dialogShown);
}

// Geographic data is reprojected into the catalogue system that holds a point of the drawing;
// without such a point it keeps its degrees.
TEST(CarthisImport, GeographicDataFollowsTheDrawingsSystem)
{
    const struct {
        bool HasSamplePoint;
        double Northing, Easting;
        double MinX, MaxX; ///< where the point feature's X must lie
    } cases[] = {
        {true, 5800000, 7500000, 7499000, 7501000}, // 2000/7, central meridian 21
        {false, 0, 0, 20.999, 21.001},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.HasSamplePoint);
        cataloguetest::TScratchCatalogue catalogue;
        TImportScene scene;
        if (c.HasSamplePoint)
            scene.Scope.Link->SetDrawingSamplePoint(c.Northing, c.Easting);
        const QString path = scene.Write(QStringLiteral("punkt.geojson"),
                                         R"({"type":"FeatureCollection","features":[{"type":"Feature","properties":)"
                                         R"({"nazwa":"studnia"},"geometry":{"type":"Point","coordinates":[21,52.3]}}]})");
        MenuItemImportKMLClick(ImportFilesGiven({path}));
        ASSERT_EQ(scene.Imports().size(), 1u) << qPrintable(scene.App->Prompts.join('\n'));
        const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(scene.Imports()[0].Entities->Item(0));
        ASSERT_TRUE(symbol);
        EXPECT_EQ(symbol->Get_Name(), QStringLiteral("CarthisPointEntity"));
        const double x = symbol->Get_InsertionPoint().X;
        EXPECT_GT(x, c.MinX);
        EXPECT_LT(x, c.MaxX);
    }
}
