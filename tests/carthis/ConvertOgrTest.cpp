/*
 * Runs the convert command in process on small vector sources, made with GDAL or written as raw
 * bytes, and reads the results back with GDAL or Qt's JSON classes to check geometry, attributes,
 * report texts and exit status. The later tests lower convert's batch size so that a source of a
 * few records counts as a large one, and compare its files and report with those of a run that
 * holds it whole. The batch size and the hook between readings are set through free functions and
 * outlive a test, so each test that changes them has to put them back.
 */
#include "CarthisRunSupport.h"
#include "CarthisCommandLine.h"
#include "CarthisJobs.h"
#include "CoordinateTransformer.h"
#include "TestSupport.h"

#include "../coords/ManagerTestSupport.h"
#include "../gisformats/GdalTestSupport.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace gdaltest;

namespace {

/// A shapefile in WGS 84: a parcel outline with Polish attributes and a well.
QString ConvertOgrGeographicShapefile(const QTemporaryDir &aDir)
{
    const QString path = aDir.filePath(QStringLiteral("działki wgs.shp"));
    OGRSpatialReference wgs84 = Srs(4326);
    TDataset source = CreateVector("ESRI Shapefile", path);
    // CSLSetNameValue on a null list allocates a new one that the caller owns, hence the
    // CSLDestroy once the layer exists. Without UTF-8 the attribute file would default to Latin-1,
    // which has no Ż or ł.
    char **options = CSLSetNameValue(nullptr, "ENCODING", "UTF-8");
    OGRLayer *layer = source->CreateLayer("działki wgs", &wgs84, wkbPolygon, options);
    CSLDestroy(options);
    AddStringField(layer, "NUMER");
    AddStringField(layer, "OBREB");
    AddFeature(layer, "POLYGON ((19 52,19.001 52,19.001 52.001,19 52.001,19 52))",
               {{"NUMER", "12/3"}, {"OBREB", QStringLiteral("Żółwin").toUtf8()}});
    // A record with a null shape: its attributes have nothing to be drawn with.
    AddFeature(layer, nullptr, {{"NUMER", "12/4"}});
    return path;
}

} // namespace

TEST(ConvertOgr, GeographicShapefileToGeoJsonInTheTargetSystem)
{
    cataloguetest::TScratchCatalogue catalogue;
    QTemporaryDir dir;
    const QString in = ConvertOgrGeographicShapefile(dir);
    const QString out = dir.filePath(QStringLiteral("działki 2000.geojson"));
    // The file is in WGS 84 while --from says 1992: its degrees have to be transformed into the
    // drawing's system, not taken for 1992 metres.
    const TCarthisRun run = RunCarthisInProcess({QStringLiteral("convert"), QStringLiteral("--from=1992"),
                                       QStringLiteral("--to=2000/6"), in, out});
    // A record without a shape is reported but leaves the status at cxOk, unlike an entity refused
    // for its coordinates, which makes it cxPartial in the batch test below.
    ASSERT_EQ(run.Status, cxOk) << run.Err.toStdString();
    EXPECT_TRUE((run.Out + run.Err).contains(QStringLiteral("obiekt bez geometrii 1")))
        << "the null shape is named as passed over: " << (run.Out + run.Err).toStdString();

    // The source degrees went to 1992 on reading, then the drawing to 2000/6.
    OGRSpatialReference wgs84 = Srs(4326), pl2000 = Srs(2177);
    std::unique_ptr<OGRCoordinateTransformation> ct(OGRCreateCoordinateTransformation(&wgs84, &pl2000));
    double x = 19.001, y = 52.001;
    // Transform works in place: from here on x and y hold the expected 2000/6 metres of the corner
    // at 19.001, 52.001.
    ASSERT_TRUE(ct->Transform(1, &x, &y));

    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QJsonDocument json = QJsonDocument::fromJson(file.readAll());
    EXPECT_TRUE(json[QStringLiteral("crs")][QStringLiteral("properties")][QStringLiteral("name")].toString().contains(
        QStringLiteral("2177")));
    const QJsonArray features = json[QStringLiteral("features")].toArray();
    ASSERT_EQ(features.size(), 1);
    const QJsonObject properties = features[0][QStringLiteral("properties")].toObject();
    EXPECT_EQ(properties[QStringLiteral("NUMER")].toString(), QStringLiteral("12/3"));
    EXPECT_EQ(properties[QStringLiteral("OBREB")].toString(), QStringLiteral("Żółwin"));
    // Index 2 of the closed five-point ring is the corner opposite its start, so it is the same
    // point whichever way round the ring is written.
    const QJsonArray corner = features[0][QStringLiteral("geometry")][QStringLiteral("coordinates")][0][2].toArray();
    EXPECT_NEAR(corner[0].toDouble(), x, 0.05);
    EXPECT_NEAR(corner[1].toDouble(), y, 0.05);
}

TEST(ConvertOgr, ShapefileOutputsKeepAttributesAndSplitKindsIntoFilesBeside)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("mieszane.geojson"));
    {
        QFile file(in);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"type":"FeatureCollection","features":[
{"type":"Feature","properties":{"nazwa":"Łąka"},"geometry":{"type":"Point","coordinates":[1,2]}},
{"type":"Feature","properties":{"nazwa":"Droga"},"geometry":{"type":"LineString","coordinates":[[0,0],[5,5]]}},
{"type":"Feature","properties":{"nazwa":"Studnia"},"geometry":{"type":"Point","coordinates":[3,4]}}]})");
    }
    // The wells go to the file named on the command line and the road to a second one with _Line
    // added to its name, which the run announces on its error stream while still ending with cxOk.
    const QString out = dir.filePath(QStringLiteral("wynik.shp"));
    const TCarthisRun run = RunCarthisInProcess({QStringLiteral("convert"), in, out});
    ASSERT_EQ(run.Status, cxOk) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("wynik_Line.shp"))) << run.Err.toStdString();
    TDataset points = OpenVector(out);
    ASSERT_TRUE(points);
    EXPECT_EQ(points->GetLayer(0)->GetFeatureCount(), 2);
    // GetNextFeature hands the feature over to the caller, so the unique pointer has to free it.
    OGRFeatureUniquePtr first(points->GetLayer(0)->GetNextFeature());
    EXPECT_EQ(QString::fromUtf8(first->GetFieldAsString("nazwa")), QStringLiteral("Łąka"));
    TDataset lines = OpenVector(dir.filePath(QStringLiteral("wynik_Line.shp")));
    ASSERT_TRUE(lines);
    EXPECT_EQ(lines->GetLayer(0)->GetFeatureCount(), 1);
}

TEST(ConvertOgr, UnreadableSourceSaysWhichFile)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("śmieci.bin"));
    testsupport::WriteFileBytes(in, QByteArray("\x01\x02 to nie są dane wektorowe"));
    const TCarthisRun run = RunCarthisInProcess({QStringLiteral("convert"), in, dir.filePath(QStringLiteral("x.gml"))});
    EXPECT_EQ(run.Status, cxDataError);
    EXPECT_TRUE(run.Err.contains(in)) << run.Err.toStdString();
    // A failed read must not leave an empty or half-made output behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.gml"))));
}

TEST(ConvertOgr, KmlInputGoesThroughGdal)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("punkty.kml"));
    testsupport::WriteFileBytes(in, QStringLiteral(R"(<?xml version="1.0" encoding="UTF-8"?>
<kml xmlns="http://www.opengis.net/kml/2.2"><Document><Folder><name>studnie</name>
<Placemark><name>Studnia Łęczna</name><Point><coordinates>22.5,51.3,0</coordinates></Point></Placemark>
</Folder><Folder><name>drogi</name>
<Placemark><name>Droga</name><LineString><coordinates>22.5,51.3,0 22.6,51.4,0</coordinates></LineString></Placemark>
</Folder></Document></kml>)").toUtf8());
    const QString out = dir.filePath(QStringLiteral("punkty.geojson"));
    const TCarthisRun run = RunCarthisInProcess({QStringLiteral("convert"), in, out});
    ASSERT_EQ(run.Status, cxOk) << run.Err.toStdString();
    // One GeoJSON layer takes both the point and the line, in the order of the source, so the two
    // features are read one after the other from layer 0.
    TDataset back = OpenVector(out);
    ASSERT_TRUE(back);
    OGRFeatureUniquePtr feature(back->GetLayer(0)->GetNextFeature());
    ASSERT_TRUE(feature);
    EXPECT_EQ(QString::fromUtf8(feature->GetFieldAsString("Name")), QStringLiteral("Studnia Łęczna"));
    // No system is named, so the degrees pass through unchanged, and 22.5 is exact in binary,
    // which allows a comparison without a tolerance.
    EXPECT_DOUBLE_EQ(feature->GetGeometryRef()->toPoint()->getX(), 22.5);
    // Each folder's placemarks keep to the drawing's layer of its name.
    EXPECT_EQ(QString::fromUtf8(feature->GetFieldAsString("Layer")), QStringLiteral("studnie"));
    feature.reset(back->GetLayer(0)->GetNextFeature());
    ASSERT_TRUE(feature);
    EXPECT_EQ(QString::fromUtf8(feature->GetFieldAsString("Name")), QStringLiteral("Droga"));
    EXPECT_EQ(QString::fromUtf8(feature->GetFieldAsString("Layer")), QStringLiteral("drogi"));
}

namespace {

/// Convert's batch size for the scope's length.
class TConvertBatchSizeScope
{
public:
    // The old size is read in the initialiser, before the body replaces it.
    explicit TConvertBatchSizeScope(int aSize) : fSaved(ConvertBatchSize()) { SetConvertBatchSize(aSize); }
    // Runs also when a failed ASSERT leaves the test early, so a small batch size does not leak
    // into the next test.
    ~TConvertBatchSizeScope() { SetConvertBatchSize(fSaved); }
    // A copy would set the saved size a second time, at the end of its own life.
    TConvertBatchSizeScope(const TConvertBatchSizeScope &) = delete;
    TConvertBatchSizeScope &operator=(const TConvertBatchSizeScope &) = delete;

private:
    int fSaved;
};

/// A 1992 shapefile of parcels with Polish attributes of growing length, one parcel far outside
/// any system and one record without a shape.
QString ConvertOgrParcelShapefile(const QTemporaryDir &aDir)
{
    const QString path = aDir.filePath(QStringLiteral("działki.shp"));
    OGRSpatialReference pl1992 = Srs(2180);
    TDataset source = CreateVector("ESRI Shapefile", path);
    char **options = CSLSetNameValue(nullptr, "ENCODING", "UTF-8");
    OGRLayer *layer = source->CreateLayer("działki", &pl1992, wkbPolygon, options);
    CSLDestroy(options);
    AddStringField(layer, "NUMER");
    AddStringField(layer, "OPIS", 120);
    // Of the 14 records, number 4 has no shape and number 9 reaches x = 1e11, which leaves 12 to
    // be written. The others are triangles 5 m wide at steps of 10 m: record 0 runs from 500000 to
    // 500005.
    for (int i = 0; i < 14; ++i) {
        const double x = 500000 + 10 * i, y = 400000;
        const QByteArray wkt = i == 9 ? QByteArray("POLYGON ((1e11 0,1e11 1,0 1,1e11 0))")
                                      : QStringLiteral("POLYGON ((%1 %2,%3 %2,%3 %4,%1 %2))")
                                            .arg(x, 0, 'f', 2).arg(y, 0, 'f', 2).arg(x + 5, 0, 'f', 2).arg(y + 5, 0, 'f', 2)
                                            .toUtf8();
        // The pointer reaches into wkt, which lives until the end of this pass. The description
        // grows by 7 bytes of UTF-8 a record, from empty to 91 bytes for record 13, within the
        // field's 120; a width judged by the first three records, at most 14 bytes, would cut the
        // later ones.
        AddFeature(layer, i == 4 ? nullptr : wkt.constData(),
                   {{"NUMER", QByteArray::number(i) + "/1"}, {"OPIS", QStringLiteral("Łąka ").repeated(i).toUtf8()}});
    }
    return path;
}

/// A GeoJSON of wells and a road (two kinds: two output shapefiles), one well where no
/// latitude is.
QString ConvertOgrMixedGeoJson(const QTemporaryDir &aDir)
{
    const QString path = aDir.filePath(QStringLiteral("mieszane.geojson"));
    QByteArray features;
    // Both %1 marks take the same number, so well 3 is "Studnia 3" at longitude 19.3. Well 6 gets
    // latitude 95, beyond the pole. Each well ends with a comma because the road follows them.
    for (int i = 0; i < 9; ++i)
        features += QStringLiteral(R"({"type":"Feature","properties":{"nazwa":"Studnia %1"},"geometry":{"type":"Point","coordinates":[19.%1,%2]}},)")
                        .arg(i)
                        .arg(i == 6 ? QStringLiteral("95") : QStringLiteral("52.1"))
                        .toUtf8();
    features += R"({"type":"Feature","properties":{"nazwa":"Droga"},"geometry":{"type":"LineString","coordinates":[[19,52],[19.1,52.1]]}})";
    testsupport::WriteFileBytes(path, "{\"type\":\"FeatureCollection\",\"features\":[" + features + "]}");
    return path;
}

} // namespace

// A source larger than convert holds at once is read in batches and written batch by batch: the
// user gets the same files and the same report as from a source held whole, also when it is
// transformed, when entities are refused on the way, and when its entities need more than one
// output layer (then it is read whole after all).
TEST(ConvertOgr, SourcesLargerThanABatchGiveTheOutputAndReportOfOneHeldWhole)
{
    cataloguetest::TScratchCatalogue catalogue;
    QTemporaryDir dir;
    const QString parcels = ConvertOgrParcelShapefile(dir);
    const QString mixed = ConvertOgrMixedGeoJson(dir);
    struct TCase {
        const char *Name;
        QString Input;
        QStringList Options;
        const char *Output;
        // Whether the run with the small batch size is expected to write in batches; false where
        // the entities need a second output layer.
        bool Batched;
    };
    const std::vector<TCase> cases = {
        {"shapefile", parcels, {}, "kopia.shp", true},
        {"shapefile transformed", parcels, {QStringLiteral("--from=1992"), QStringLiteral("--to=2000/6")}, "kopia.shp", true},
        {"shapefile to gml", parcels, {}, "kopia.gml", true},
        {"shapefile to geojson", parcels, {}, "kopia.geojson", true},
        {"two kinds", mixed, {QStringLiteral("--from=1992"), QStringLiteral("--to=1992")}, "kopia.shp", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.Name);
        // In these arrays index 0 is the source held whole and index 1 the one read in batches.
        std::map<QString, QByteArray> files[2];
        QString out[2], err[2];
        int status[2] = {-1, -1};
        for (const int batch : {0, 1}) {
            const QString folder = dir.filePath(QStringLiteral("%1-%2").arg(QLatin1String(c.Name)).arg(batch));
            QDir().mkpath(folder);
            // 1000 is more than either source holds, 3 is less than both. The scope ends with each
            // pass, so the next one starts from the size set before.
            const TConvertBatchSizeScope size(batch ? 3 : 1000);
            const TCarthisRun run = RunCarthisInProcess(QStringList{QStringLiteral("convert")} + c.Options
                                                        + QStringList{c.Input, QDir(folder).filePath(QLatin1String(c.Output))});
            // 14 records, or the 13 with a shape, both make five batches of up to 3. Zero is
            // expected of the other runs, so the count has to start afresh with each conversion.
            EXPECT_EQ(ConvertBatchesWritten(), batch && c.Batched ? 5 : 0);
            status[batch] = run.Status;
            // The two runs write to different folders; with the paths made equal, any other
            // difference in the reports shows.
            out[batch] = QString(run.Out).replace(folder, QStringLiteral("OUT"));
            err[batch] = QString(run.Err).replace(folder, QStringLiteral("OUT"));
            files[batch] = FolderFiles(folder);
        }
        EXPECT_EQ(status[1], status[0]);
        EXPECT_EQ(out[1].toStdString(), out[0].toStdString());
        EXPECT_EQ(err[1].toStdString(), err[0].toStdString());
        // Two empty folders would also compare equal, so at least one file has to be there.
        EXPECT_GE(files[0].size(), 1u);
        EXPECT_TRUE(files[1] == files[0]);
    }
    // What the report says of the parcels: one refused, one without a shape, the rest written.
    const TCarthisRun run = RunCarthisInProcess({QStringLiteral("convert"), parcels, dir.filePath(QStringLiteral("raz.shp"))});
    // The size scopes have ended, so this run uses the batch size that was set before the loop.
    // The parcel with the huge coordinates is what makes the result partial.
    EXPECT_EQ(run.Status, cxPartial) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("zapisano obiektów: 12"))) << run.Out.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("poza zasięgiem"))) << run.Err.toStdString();
}

// A source changed between the two readings is not written half one and half the other: the
// job says so and the output file stays as it was.
TEST(ConvertOgr, SourceChangedBetweenTheReadingsLeavesTheOutputAsItWas)
{
    QTemporaryDir dir;
    const QString parcels = ConvertOgrParcelShapefile(dir);
    const QString out = dir.filePath(QStringLiteral("kopia.shp"));
    // Stands for an earlier result under the output's name; its bytes are compared after the
    // refused run.
    testsupport::WriteFileBytes(out, "poprzedni plik");
    // With 14 records and a batch of 3 the source is read twice, which gives the hook below its
    // moment.
    const TConvertBatchSizeScope size(3);
    // The lambda holds references to locals of this test, so it is taken out again right after the
    // run, before any check. A failed ASSERT inside it leaves only the lambda, not the test.
    SetConvertBetweenReadings([&] {
        QFile dbf(dir.filePath(QStringLiteral("działki.dbf")));
        // setFileTime needs an open file, and opening it with WriteOnly would empty the
        // attributes.
        ASSERT_TRUE(dbf.open(QIODevice::ReadWrite));
        // Only the time of the .dbf changes, not its contents. A full hour ahead differs even
        // where the file system keeps coarse times.
        dbf.setFileTime(QDateTime::currentDateTimeUtc().addSecs(3600), QFileDevice::FileModificationTime);
    });
    const TCarthisRun run = RunCarthisInProcess({QStringLiteral("convert"), parcels, out});
    SetConvertBetweenReadings(nullptr);
    EXPECT_EQ(run.Status, cxCantCreate);
    EXPECT_TRUE(run.Err.contains(QStringLiteral("zmienił się w trakcie konwersji"))) << run.Err.toStdString();
    EXPECT_EQ(testsupport::ReadFileBytes(out), QByteArray("poprzedni plik"));
    // The parts that go with a shapefile must not appear beside the old output either.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("kopia.dbf"))));
}
