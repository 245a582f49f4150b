// The batch commands say what happened: no command replaces its input, a drawing comes out at
// the scale of its data, and what is not read whole, not placed or not written is counted.
#include "CarthisRunSupport.h"
#include "CarthisCommandLine.h"
#include "CarthisJobs.h"
#include "ConvertFormats.h"

#include "CadModelDxfReader.h"
#include "CadModelDxfWriter.h"
#include "CadModelImpl.h"
#include "SysErrors.h"

#include "../coords/ManagerTestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

// Succeeds when the file opens and the whole text is taken. An earlier file of that name is
// truncated first, so a loop over cases can reuse one path. The file closes when the function
// returns, before a command reads it.
bool WriteText(const QString &aPath, const QByteArray &aText)
{
    QFile file(aPath);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(aText) == aText.size();
}

// Gives an empty array for a file that cannot be opened. A missing output therefore shows up as a
// failed comparison or a line count of 0, not as a separate error.
QByteArray ReadAll(const QString &aPath)
{
    QFile file(aPath);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Reads into a fresh document and does not look at the reader's result. Callers find a failed read
// through the entity counts they check afterwards.
std::shared_ptr<ICadModelDocument> ReadDxf(const QString &aPath)
{
    const auto document = CmDocument::Create();
    TCadModelDxfReader::Create(document)->ReadDXF(aPath);
    return document;
}

/// The working folder set for the length of a scope.
class TCurrentFolder
{
public:
    // The old folder is stored in the initialiser list, which runs before the body changes the
    // folder.
    explicit TCurrentFolder(const QString &aPath) : FOld(QDir::currentPath()) { QDir::setCurrent(aPath); }
    // Runs also when a failed ASSERT leaves the test early, so a failure here does not move the
    // working folder of the tests that follow.
    ~TCurrentFolder() { QDir::setCurrent(FOld); }

private:
    QString FOld;
};

} // namespace

TEST(TransformCommandOutput, RefusesToWriteOverItsInputHoweverSpelled)
{
    cataloguetest::TScratchCatalogue catalogue;
    QTemporaryDir dir;
    // Two points on two lines, the second with a height. The same bytes are compared after each
    // refusal, and the two lines give the count of 2 at the end.
    const QByteArray points = "500000 500000\n600000.5 400000.25 12\n";
    const QString input = dir.filePath(QStringLiteral("s.txt"));
    // The link is made before its target exists: s.txt is first written inside the loop. It gives
    // the input a second name that comparing path texts would not recognise.
    ASSERT_TRUE(QFile::link(input, dir.filePath(QStringLiteral("link.txt"))));
    // The folder has to exist, or the spelling "sub/../s.txt" would not lead back to the input on
    // systems that walk through each part of a path.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("sub")));
    // The cases use relative names, which resolve against this folder. Declared after the
    // QTemporaryDir, it is destroyed first, so the process has left the folder by the time it is
    // deleted.
    const TCurrentFolder inDir(dir.path());
    // Each pair names one and the same file: equal texts, a leading "./", a detour through a
    // subfolder, and a link.
    struct Case {
        const char *In;
        const char *Out;
    } const cases[] = {
        {"s.txt", "s.txt"},
        {"s.txt", "./s.txt"},
        {"./s.txt", "sub/../s.txt"},
        {"s.txt", "link.txt"},
    };
    for (const Case &c : cases) {
        // Written anew for each case, so an input damaged by one spelling does not make the next
        // ones fail as well.
        ASSERT_TRUE(WriteText(input, points));
        const TCarthisRun run = RunCarthisInProcess({QStringLiteral("transform"), QStringLiteral("--from"), QStringLiteral("1992"),
                                                    QStringLiteral("--to"), QStringLiteral("2000/7"),
                                                    QString::fromUtf8(c.In), QString::fromUtf8(c.Out)});
        EXPECT_EQ(run.Status, cxUsage) << c.In << " -> " << c.Out << ": " << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(QStringLiteral("jest plikiem wejściowym"))) << run.Err.toStdString();
        // The status and the message are not enough: a command that opened its output before
        // comparing the paths would report the error with the input already emptied.
        EXPECT_EQ(ReadAll(input), points) << c.In << " -> " << c.Out << ": the input is kept as it was";
    }
    // Another file is still written.
    const TCarthisRun other = RunCarthisInProcess({QStringLiteral("transform"), QStringLiteral("--from"), QStringLiteral("1992"),
                                                  QStringLiteral("--to"), QStringLiteral("2000/7"), QStringLiteral("s.txt"),
                                                  QStringLiteral("wynik.txt")});
    EXPECT_EQ(other.Status, cxOk) << other.Err.toStdString();
    // One output line per point, so two newlines. A file that was not written would read as empty
    // and count 0.
    EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("wynik.txt"))).count('\n'), 2);
}

// A point of a geographic source is drawn with its symbol at the symbol's own size (0.2 drawing
// units), whether the drawing stays in degrees or is transformed into metres.
TEST(ConvertPointSymbols, KeepTheirSizeWhateverTheSourceSystem)
{
    cataloguetest::TScratchCatalogue catalogue;
    QTemporaryDir dir;
    // KML gives longitude before latitude, so point A is at X 19, Y 52 without any swapping of
    // axes.
    const QString kml = dir.filePath(QStringLiteral("placemarks.kml"));
    ASSERT_TRUE(WriteText(kml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document>\n"
                               "<Placemark><name>A</name><Point><coordinates>19.0,52.0</coordinates></Point></Placemark>\n"
                               "<Placemark><name>B</name><Point><coordinates>19.1,52.1</coordinates></Point></Placemark>\n"
                               "</Document></kml>\n"));
    // CRS84 is WGS 84 with longitude first, so the numbers stand in the same order as in the KML.
    const QString geojson = dir.filePath(QStringLiteral("punkty.geojson"));
    ASSERT_TRUE(WriteText(geojson, "{\"type\":\"FeatureCollection\",\"crs\":{\"type\":\"name\",\"properties\":"
                                   "{\"name\":\"urn:ogc:def:crs:OGC:1.3:CRS84\"}},\"features\":[\n"
                                   "{\"type\":\"Feature\",\"properties\":{\"n\":\"A\"},\"geometry\":{\"type\":\"Point\","
                                   "\"coordinates\":[19.0,52.0]}},\n"
                                   "{\"type\":\"Feature\",\"properties\":{\"n\":\"B\"},\"geometry\":{\"type\":\"Point\","
                                   "\"coordinates\":[19.1,52.1]}}]}\n"));
    // The URN form of EPSG:4326 puts latitude first, hence "52.0 19.0" here. The expected position
    // is still 19 east, 52 north, so this source also checks that the axes are swapped on reading.
    const QString gml = dir.filePath(QStringLiteral("punkty.gml"));
    ASSERT_TRUE(WriteText(gml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                               "<wfs:FeatureCollection xmlns:wfs=\"http://www.opengis.net/wfs/2.0\" "
                               "xmlns:gml=\"http://www.opengis.net/gml/3.2\" xmlns:ms=\"http://example.org/ms\">\n"
                               "<wfs:member><ms:punkt gml:id=\"p1\"><ms:geom><gml:Point gml:id=\"g1\" "
                               "srsName=\"urn:ogc:def:crs:EPSG::4326\"><gml:pos>52.0 19.0</gml:pos></gml:Point>"
                               "</ms:geom></ms:punkt></wfs:member>\n"
                               "<wfs:member><ms:punkt gml:id=\"p2\"><ms:geom><gml:Point gml:id=\"g2\" "
                               "srsName=\"urn:ogc:def:crs:EPSG::4326\"><gml:pos>52.1 19.1</gml:pos></gml:Point>"
                               "</ms:geom></ms:punkt></wfs:member>\n"
                               "</wfs:FeatureCollection>\n"));
    // Empty From and To leave the drawing in degrees. 19° E is the central meridian of 1992, so
    // its easting is exactly the false easting, 500000. Zone 6 of 2000 is centred on 18° E, so the
    // same point lies one degree, about 68.7 km, east of 6500000.
    struct Case {
        QString In;
        QString From, To;
        double E, N;  // where the first point lands
        // Degrees are copied and must match to 1e-9. The metre values above are written to a
        // tenth, and a tolerance of 1 m is enough to catch a wrong zone or swapped axes.
        double Tolerance;
    } const cases[] = {
        {kml, {}, {}, 19.0, 52.0, 1e-9},
        {kml, QStringLiteral("WGS 84"), QStringLiteral("1992"), 500000, 459309.2, 1},
        {geojson, {}, {}, 19.0, 52.0, 1e-9},
        {geojson, QStringLiteral("WGS 84"), QStringLiteral("1992"), 500000, 459309.2, 1},
        {gml, {}, {}, 19.0, 52.0, 1e-9},
        {gml, QStringLiteral("WGS 84"), QStringLiteral("1992"), 500000, 459309.2, 1},
        {gml, QStringLiteral("WGS 84"), QStringLiteral("2000/6"), 6568671.9, 5763372.0, 1},
    };
    for (const Case &c : cases) {
        const QString out = dir.filePath(QStringLiteral("out.dxf"));
        // The cases share one output name. Without this, a drawing left by the previous case could
        // pass for the result of this one.
        QFile::remove(out);
        const TCarthisRun run = RunConvertJob(c.In, out, c.From, c.To);
        const std::string label = QStringLiteral("%1 %2 -> %3").arg(QFileInfo(c.In).fileName(), c.From, c.To).toStdString();
        ASSERT_EQ(run.Status, cxOk) << label << ": " << run.Err.toStdString();
        const auto doc = ReadDxf(out);
        const auto space = doc->Get_ModelSpace();
        int symbols = 0;
        // Start values above any coordinate in the test. If no symbol is found they stay at 1e300,
        // and the position checks fail along with the count.
        double minE = 1e300, minN = 1e300;
        for (int i = 0; i < space->Get_Count(); ++i) {
            // The cast gives null for an entity that is not a block insertion; such entities are
            // passed over and do not count as symbols.
            const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(space->Item(i));
            if (!symbol)
                continue;
            ++symbols;
            // A scale of 1 means the symbol is drawn at the size its block defines. A scale
            // derived from the extent of the data would differ between degrees and metres.
            EXPECT_DOUBLE_EQ(symbol->Get_XScale(), 1) << label;
            EXPECT_DOUBLE_EQ(symbol->Get_YScale(), 1) << label;
            // Point A is smaller than B in both directions, 19.0 and 52.0 against 19.1 and 52.1,
            // and stays so after each transformation used here. The minimum thus finds A whatever
            // the order of entities in the drawing.
            minE = std::min(minE, symbol->Get_InsertionPoint().X);
            minN = std::min(minN, symbol->Get_InsertionPoint().Y);
        }
        EXPECT_EQ(symbols, 2) << label;
        EXPECT_NEAR(minE, c.E, c.Tolerance) << label;
        EXPECT_NEAR(minN, c.N, c.Tolerance) << label;
    }
}

// A point its own system holds may land outside the target system's area (a zone of 2000 far
// from its meridian): it is written, with a warning naming the line, as for the source's area.
TEST(TransformCommandArea, PointsOutsideTheTargetAreaAreWarnedAbout)
{
    cataloguetest::TScratchCatalogue catalogue;
    QTemporaryDir dir;
    // Coordinates are given east first. 23° E is far from the 15° meridian of zone 5, while "15
    // 52" lies on it. Easting 6500000 is the 18° meridian of zone 6, six degrees from that of zone
    // 8. Easting 500000 in 1992 is 19° E, one degree from the meridian of zone 6.
    struct Case {
        const char *Line, *From, *To;
        const char *Warning; // empty: none
    } const cases[] = {
        {"23 50", "WGS 84", "2000/5", "Wiersz 1: przeliczony punkt leży poza obszarem układu \"2000/5\""},
        {"15 52", "WGS 84", "2000/5", ""},
        {"6500000 5800000", "2000/6", "2000/8", "Wiersz 1: przeliczony punkt leży poza obszarem układu \"2000/8\""},
        {"500000 500000", "1992", "2000/6", ""},
    };
    for (const Case &c : cases) {
        const QString in = dir.filePath(QStringLiteral("in.txt")), out = dir.filePath(QStringLiteral("out.txt"));
        // The file has a single line, so the expected warnings name "Wiersz 1" and the output must
        // have exactly one newline.
        ASSERT_TRUE(WriteText(in, QByteArray(c.Line) + "\n"));
        const TCarthisRun run = RunCarthisInProcess({QStringLiteral("transform"), QStringLiteral("--from"), QString::fromUtf8(c.From),
                                                    QStringLiteral("--to"), QString::fromUtf8(c.To), in, out});
        // A point outside the target area is a warning and no failure: the status is the same for
        // the cases with a warning and for those without.
        EXPECT_EQ(run.Status, cxOk) << c.Line << ": " << run.Err.toStdString();
        EXPECT_EQ(ReadAll(out).count('\n'), 1) << c.Line << ": the point is written";
        if (*c.Warning) {
            EXPECT_TRUE(run.Err.contains(QString::fromUtf8(c.Warning))) << run.Err.toStdString();
            // The closing count of such points is expected besides the warning for the single
            // line.
            EXPECT_TRUE(run.Err.contains(QStringLiteral("Przeliczonych punktów poza obszarem układu"))) << run.Err.toStdString();
        } else {
            // This shorter phrase is part of both the line's warning and the closing count, so its
            // absence rules out both at once.
            EXPECT_FALSE(run.Err.contains(QStringLiteral("poza obszarem"))) << c.Line << ": " << run.Err.toStdString();
        }
    }
}

// A shapefile written over an earlier one of the same name takes no .prj of the old one along:
// GDAL would read the new data in the old system.
TEST(ConvertShapefileOutput, StaleProjectionFileIsRemovedAndAMissingSystemSaidSo)
{
    cataloguetest::TScratchCatalogue catalogue;
    QTemporaryDir dir;
    const QString dxf = dir.filePath(QStringLiteral("a.dxf"));
    {
        const auto doc = CmDocument::Create();
        // Eastings near 6500000 fit zone 6 of 2000, the system the first conversion names for this
        // drawing.
        doc->Get_ModelSpace()->Add3DPoly(TCadPoint3DArray{TCadPoint3D{6500000, 5560000, 0}, TCadPoint3D{6500100, 5560100, 0}});
        // The inner scope ends the writer and its document before the drawing is converted.
        TCadModelDxfWriter writer(doc);
        ASSERT_TRUE(writer.WriteFile(dxf));
    }
    const QString shp = dir.filePath(QStringLiteral("out.shp")), prj = dir.filePath(QStringLiteral("out.prj"));
    // The same system on both sides leaves the coordinates where they are, yet tells the command
    // what system the data is in, and so what to put in the .prj.
    const TCarthisRun withSystem = RunConvertJob(dxf, shp, QStringLiteral("2000/6"), QStringLiteral("2000/6"));
    ASSERT_EQ(withSystem.Status, cxOk) << withSystem.Err.toStdString();
    // An ASSERT, because the second half depends on it: were there no .prj at this point, the
    // check that it is gone would pass without anything having been removed.
    ASSERT_TRUE(QFile::exists(prj)) << "a shapefile in a known system has its .prj";
    EXPECT_FALSE(withSystem.Err.contains(QStringLiteral(".prj"))) << withSystem.Err.toStdString();

    // The same output name again, this time with no system given, so the .prj on disk describes
    // the earlier file and not this one.
    const TCarthisRun without = RunConvertJob(dxf, shp);
    ASSERT_EQ(without.Status, cxOk) << without.Err.toStdString();
    EXPECT_FALSE(QFile::exists(prj)) << "the earlier file's system is not left beside the new one";
    EXPECT_TRUE(without.Err.contains(QStringLiteral("plik nie ma układu współrzędnych"))) << without.Err.toStdString();
    // The message gives the full path of the removed file, so the user learns which file was
    // deleted.
    EXPECT_TRUE(without.Err.contains(QStringLiteral("usunięto %1").arg(prj))) << without.Err.toStdString();
    EXPECT_TRUE(QFile::exists(shp));
}

// A shapefile cut short: what was read is written, the features lost to read errors are counted
// and named (not taken for features without geometry), and the job fails as for a file that
// cannot be read.
TEST(ConvertReadsWhole, ShapefileCutShortFailsWithItsLostFeaturesNamed)
{
    QTemporaryDir dir;
    // Three lines of equal length, so that a cut near the middle of the shapefile leaves the first
    // one whole and reaches the other two.
    const QString geojson = dir.filePath(QStringLiteral("linie.geojson"));
    ASSERT_TRUE(WriteText(geojson, "{\"type\":\"FeatureCollection\",\"features\":[\n"
                                   "{\"type\":\"Feature\",\"properties\":{\"n\":\"A\"},\"geometry\":{\"type\":\"LineString\","
                                   "\"coordinates\":[[0,0],[10,0]]}},\n"
                                   "{\"type\":\"Feature\",\"properties\":{\"n\":\"B\"},\"geometry\":{\"type\":\"LineString\","
                                   "\"coordinates\":[[0,5],[10,5]]}},\n"
                                   "{\"type\":\"Feature\",\"properties\":{\"n\":\"C\"},\"geometry\":{\"type\":\"LineString\","
                                   "\"coordinates\":[[0,9],[10,9]]}}]}\n"));
    const QString shp = dir.filePath(QStringLiteral("linie.shp"));
    // The shapefile to be cut is made by the command itself; its layer takes the file's name,
    // "linie", which the messages below repeat.
    ASSERT_EQ(RunConvertJob(geojson, shp).Status, cxOk);
    // The uncut file has to convert without error first. Otherwise the failure below could have a
    // cause other than the cut.
    const TCarthisRun whole = RunConvertJob(shp, dir.filePath(QStringLiteral("whole.dxf")));
    ASSERT_EQ(whole.Status, cxOk) << whole.Err.toStdString();

    QFile file(shp);
    // With plain 2D lines the file has a 100-byte header and three records of 88 bytes, 364 in
    // all. It is cut to 182 + 10 = 192 bytes: the first record ends at 188, the second loses all
    // but 4 bytes and the third is gone. The index and attribute files beside it are not touched,
    // so they still list three features.
    ASSERT_TRUE(file.resize(file.size() / 2 + 10));
    const QString out = dir.filePath(QStringLiteral("cut.dxf"));
    const TCarthisRun cut = RunConvertJob(shp, out);
    // Although a drawing is written, the status is that of bad data and not of a partial result:
    // part of the input itself could not be read.
    EXPECT_EQ(cut.Status, cxDataError) << cut.Err.toStdString();
    EXPECT_TRUE(cut.Err.contains(QStringLiteral("pliku nie odczytano w całości: obiektów utraconych przez błędy odczytu: 2")))
        << cut.Err.toStdString();
    // Features are numbered from 0, so the lost second and third are 1 and 2.
    EXPECT_TRUE(cut.Err.contains(QStringLiteral("warstwa \"linie\", obiekt 1"))
                && cut.Err.contains(QStringLiteral("warstwa \"linie\", obiekt 2")))
        << cut.Err.toStdString();
    // A feature lost to a read error may also arrive without a geometry. Counting it as such would
    // hide the damage, so that reason must not appear in the summary.
    EXPECT_FALSE(cut.Out.contains(QStringLiteral("bez geometrii"))) << cut.Out.toStdString();
    EXPECT_TRUE(cut.Out.contains(QStringLiteral("obiekt nieodczytany (błąd odczytu) 2"))) << cut.Out.toStdString();
    EXPECT_EQ(ReadDxf(out)->Get_ModelSpace()->Get_Count(), 1) << "the feature read whole is written";
}

// KML of a drawing with a point that cannot be brought into WGS 84: the point is counted and
// named, the status is 1, and the document has no empty geometry and no style it does not define.
TEST(ConvertKmlOutput, PointThatCannotBeTransformedIsCountedAndLeavesNoEmptyPlacemark)
{
    cataloguetest::TScratchCatalogue catalogue;
    QTemporaryDir dir;
    const QString dxf = dir.filePath(QStringLiteral("mapa.dxf"));
    {
        const auto doc = CmDocument::Create();
        // The two insertions below refer to this block by name, so its definition is added first.
        AddOgrPointSymbol(doc);
        const auto space = doc->Get_ModelSpace();
        space->Add3DPoly(TCadPoint3DArray{TCadPoint3D{6500000, 5560000, 0}, TCadPoint3D{6500100, 5560100, 0}});
        space->InsertBlock(TCadPoint3D{6500050, 5560050, 0}, OgrPointSymbolName(), 1, 1, 1, 0);
        // The one entity meant to fail: 900000000 is far outside anything zone 6 can turn into
        // degrees. The polyline and the other symbol lie close together inside the zone.
        space->InsertBlock(TCadPoint3D{900000000, 900000000, 0}, OgrPointSymbolName(), 1, 1, 1, 0);
        TCadModelDxfWriter writer(doc);
        ASSERT_TRUE(writer.WriteFile(dxf));
    }
    const QString kml = dir.filePath(QStringLiteral("mapa.kml"));
    // The target is given as 2000/6, but KML holds WGS 84 degrees, so writing it needs a further
    // transformation. That is the step at which the far point fails.
    const TCarthisRun run = RunConvertJob(dxf, kml, QStringLiteral("2000/6"), QStringLiteral("2000/6"));
    EXPECT_EQ(run.Status, cxPartial) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("nie zapisano obiektów: 1"))) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("pominięte obiekty (uchwyty): "))) << run.Err.toStdString();
    // The two written objects and the one left out add up to the three put into the drawing, so
    // none is lost without being counted.
    EXPECT_TRUE(run.Out.contains(QStringLiteral("zapisano obiektów: 2"))) << run.Out.toStdString();
    const QString text = QString::fromUtf8(ReadAll(kml));
    // The closing tag has a slash after the bracket, so only opening tags match, with or without
    // attributes.
    EXPECT_EQ(text.count(QStringLiteral("<Placemark")), 2) << text.toStdString();
    // Covers both spellings of an empty element: self-closed, and an opening and closing tag with
    // nothing but white space between them.
    static const QRegularExpression emptyMulti(QStringLiteral("<MultiGeometry\\s*/>|<MultiGeometry>\\s*</MultiGeometry>"));
    EXPECT_FALSE(emptyMulti.match(text).hasMatch()) << text.toStdString();
    static const QRegularExpression styleUrl(QStringLiteral("<styleUrl>#([^<]+)</styleUrl>"));
    // Each style reference must have its definition in the same document. A placemark without a
    // styleUrl is accepted, as the rule concerns only references that are made.
    for (auto it = styleUrl.globalMatch(text); it.hasNext();) {
        const QString id = it.next().captured(1);
        EXPECT_TRUE(text.contains(QStringLiteral("<Style id=\"%1\">").arg(id))) << "style " << id.toStdString();
    }
}

// A coordinate no system reaches (1e308) is refused by convert as transform refuses a point it
// cannot place: the entity is left out, counted and named, and the status is 1.
TEST(ConvertCoordinates, AbsurdCoordinatesAreRefusedAndNamed)
{
    QTemporaryDir dir;
    // Each file pairs one impossible feature with an ordinary one. Named is the text by which the
    // message must identify the one left out: the block insertion with its id p1, or the polyline.
    struct Case {
        const char *Name;
        QByteArray Text;
        const char *Named;
    } const cases[] = {
        {"punkty.gml",
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
         "<wfs:FeatureCollection xmlns:wfs=\"http://www.opengis.net/wfs/2.0\" "
         "xmlns:gml=\"http://www.opengis.net/gml/3.2\" xmlns:ms=\"http://example.org/ms\">\n"
         "<wfs:member><ms:punkt gml:id=\"p1\"><ms:geom><gml:Point gml:id=\"g1\" srsName=\"urn:ogc:def:crs:EPSG::2180\">"
         "<gml:pos>1e308 1e308</gml:pos></gml:Point></ms:geom></ms:punkt></wfs:member>\n"
         "<wfs:member><ms:punkt gml:id=\"p2\"><ms:geom><gml:Point gml:id=\"g2\" srsName=\"urn:ogc:def:crs:EPSG::2180\">"
         "<gml:pos>500000 600000</gml:pos></gml:Point></ms:geom></ms:punkt></wfs:member>\n"
         "</wfs:FeatureCollection>\n",
         "wstawienie bloku p1"},
        {"linie.geojson",
         "{\"type\":\"FeatureCollection\",\"features\":[\n"
         "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[0,0],[1e308,5]]}},\n"
         "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[0,0],[600000,5]]}}]}\n",
         "polilinia"},
    };
    for (const Case &c : cases) {
        const QString in = dir.filePath(QString::fromUtf8(c.Name)), out = dir.filePath(QStringLiteral("out.dxf"));
        ASSERT_TRUE(WriteText(in, c.Text));
        const TCarthisRun run = RunConvertJob(in, out);
        // Partial and not a data error: the file was read whole, and one of its entities was
        // refused.
        EXPECT_EQ(run.Status, cxPartial) << c.Name << ": " << run.Err.toStdString();
        EXPECT_TRUE(run.Err.contains(QStringLiteral("poza zasięgiem każdego układu"))
                    && run.Err.contains(QString::fromUtf8(c.Named)))
            << run.Err.toStdString();
        EXPECT_TRUE(run.Out.contains(QStringLiteral("współrzędne poza zasięgiem 1"))) << run.Out.toStdString();
        const auto doc = ReadDxf(out);
        // Exactly one entity is left. The line from 0,0 to 1e308,5 is dropped whole, not shortened
        // to its good vertex. The ASSERT also keeps the box below from being asked of an empty
        // drawing.
        ASSERT_EQ(doc->Get_ModelSpace()->Get_Count(), 1) << c.Name;
        TCadPoint3D lower{}, upper{};
        ASSERT_TRUE(doc->Get_ModelSpace()->GetBoundingBox(lower, upper));
        // The ordinary features reach 600000 at most, so 1e7 leaves ample room. A single leftover
        // 1e308 would stretch the drawing's extent far beyond it.
        EXPECT_LT(upper.X, 1e7) << c.Name;
        EXPECT_LT(upper.Y, 1e7) << c.Name;
    }
}

// Every vector source keeps its layer's name in the drawing, as a shapefile keeps its file's.
TEST(ConvertLayers, FeaturesKeepTheirLayerNameWhateverTheSource)
{
    QTemporaryDir dir;
    // This collection has no name of its own, so the layer is expected to be called after the
    // file, "drogi".
    const QString geojson = dir.filePath(QStringLiteral("drogi.geojson"));
    ASSERT_TRUE(WriteText(geojson, "{\"type\":\"FeatureCollection\",\"features\":[\n"
                                   "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"LineString\","
                                   "\"coordinates\":[[0,0],[10,0]]}}]}\n"));
    // The collection's own name, "Ulice", must win over the file name "nazwana"; the two differ so
    // that the test can tell which was used.
    const QString named = dir.filePath(QStringLiteral("nazwana.geojson"));
    ASSERT_TRUE(WriteText(named, "{\"type\":\"FeatureCollection\",\"name\":\"Ulice\",\"features\":[\n"
                                 "{\"type\":\"Feature\",\"properties\":{},\"geometry\":{\"type\":\"LineString\","
                                 "\"coordinates\":[[0,0],[10,0]]}}]}\n"));
    // Made from drogi.geojson under another file name. The expected layer "rowy" shows that the
    // shapefile's own name counts, not that of the source it came from.
    const QString shp = dir.filePath(QStringLiteral("rowy.shp"));
    ASSERT_EQ(RunConvertJob(geojson, shp).Status, cxOk);
    struct Case {
        QString In;
        const char *Layer;
    } const cases[] = {{geojson, "drogi"}, {named, "Ulice"}, {shp, "rowy"}};
    for (const Case &c : cases) {
        const QString out = dir.filePath(QStringLiteral("out.dxf"));
        ASSERT_EQ(RunConvertJob(c.In, out).Status, cxOk) << c.Layer;
        const auto doc = ReadDxf(out);
        // An ASSERT, since the next line takes the first item and needs it to exist.
        ASSERT_EQ(doc->Get_ModelSpace()->Get_Count(), 1);
        EXPECT_EQ(doc->Get_ModelSpace()->Item(0)->Get_LayerName(), QString::fromUtf8(c.Layer));
    }
}

namespace {

// Collects the texts of one layer in the order of the model space. An entity must pass the cast
// and also report the type cmeText, so another kind of entity that offers the text interface is
// not counted. An unknown layer gives an empty list.
std::vector<std::shared_ptr<ICadModelTextEntity>> TextsOnLayer(const std::shared_ptr<ICadModelDocument> &aDocument,
                                                               const QString &aLayer)
{
    std::vector<std::shared_ptr<ICadModelTextEntity>> texts;
    const auto space = aDocument->Get_ModelSpace();
    for (int i = 0; i < space->Get_Count(); ++i)
        if (const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(space->Item(i));
            text && space->Item(i)->Get_EntityType() == cmeText && text->Get_LayerName() == aLayer)
            texts.push_back(text);
    return texts;
}

} // namespace

// Objects and labels of classes the shipped catalogue lacks are drawn plainly and counted by
// class; a label that has no text at all is counted as passed over, with status 1.
TEST(ConvertBaseMap, UncataloguedClassesAreDrawnPlainlyAndCounted)
{
    QTemporaryDir dir;
    const QString in = QStringLiteral(CARTHIS_TEST_DATA "/carthis/basemap_uncatalogued.gml");
    const QString out = dir.filePath(QStringLiteral("mapa.dxf"));
    const TCarthisRun run = RunConvertJob(in, out);
    // The status comes from the label without text. The uncatalogued classes alone are drawn and
    // counted.
    EXPECT_EQ(run.Status, cxPartial) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("etykieta bez tekstu (OT_Komunikacja) 1"))) << run.Out.toStdString();
    // OT_Komunikacja is listed as an object but not as a drawn label, because its label is the one
    // without text, checked above.
    for (const char *item : {"etykieta (OT_Rzedna) 1", "etykieta (GES_PrzewodKanalizacyjny) 1", "obiekt (OT_Rzedna) 1",
                             "obiekt (OT_Komunikacja) 1", "obiekt (GES_PrzewodKanalizacyjny) 1"})
        EXPECT_TRUE(run.Out.contains(QString::fromUtf8(item))) << item << "\n" << run.Out.toStdString();

    const auto doc = ReadDxf(out);
    // The height point's label: its height, the label's angle, the default height.
    const auto heights = TextsOnLayer(doc, QStringLiteral("_nierozpoznane_OT_Rzedna_O"));
    // Stops the test before heights[0] would be read from an empty list.
    ASSERT_EQ(heights.size(), 1u);
    EXPECT_EQ(heights[0]->Get_TextString(), QStringLiteral("101.36"));
    EXPECT_NEAR(heights[0]->Get_Rotation(), 0.5, 1e-6);
    EXPECT_NEAR(heights[0]->Get_Height(), 0.9, 1e-6);
    const auto sewer = TextsOnLayer(doc, QStringLiteral("_nierozpoznane_GES_PrzewodKanalizacyjny_O"));
    ASSERT_EQ(sewer.size(), 1u);
    EXPECT_FALSE(sewer[0]->Get_TextString().isEmpty());
    // A quarter turn in radians, rounded to four places. The exact value differs by about 3.7e-6,
    // more than the tolerance, so the expected angle is 1.5708 itself.
    EXPECT_NEAR(sewer[0]->Get_Rotation(), 1.5708, 1e-6);
    // The catalogued building's label stays as its rule draws it.
    EXPECT_EQ(TextsOnLayer(doc, QStringLiteral("BUD - Opis budynku")).size(), 1u);
}

// Under an English environment the base-map import's progress lines are English like the rest.
TEST(ConvertBaseMap, ProgressSpeaksTheUsersLanguage)
{
    // Has to be created before the run and to live until its end, as the progress lines are
    // written during the run.
    const TCarthisEnglishScope english;
    // Without the translation the program would answer in Polish, and the checks below would fail
    // for a reason that has nothing to do with the import.
    ASSERT_TRUE(english.Loaded);
    QTemporaryDir dir;
    const TCarthisRun run = RunConvertJob(QStringLiteral(CARTHIS_TEST_DATA "/carthis/basemap_uncatalogued.gml"),
                                          dir.filePath(QStringLiteral("mapa.dxf")));
    EXPECT_EQ(run.Status, cxPartial) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Analysing the GML file"))) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Objects of classes the catalogue lacks"))) << run.Err.toStdString();
    // Finding some English lines does not show that all were translated. These Polish words catch
    // single progress lines left in the program's own language.
    for (const char *polish : {"Analizuję", "wykonano", "Odczyt", "Zamykanie", "Tworzę", "Zakończono", "Dostosowuję"})
        EXPECT_FALSE(run.Err.contains(QString::fromUtf8(polish))) << polish << "\n" << run.Err.toStdString();
}
