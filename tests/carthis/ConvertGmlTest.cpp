// Convert of GML inputs: the reader is chosen by content, the features reach the DXF with their
// layers and attributes in easting-first order, and what batch cannot ask or do is a warning.
#include "CarthisRunSupport.h"
#include "CarthisCommandLine.h"
#include "CarthisJobs.h"

#include "CadModelDxfReader.h"
#include "CadModelImpl.h"
#include "TestSupport.h"

#include "../cadmodel/DxfTestSupport.h"
#include "../coords/ManagerTestSupport.h"
#include "../gisformats/GdalTestSupport.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QTemporaryDir>
#include <QTextStream>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

namespace {

// Passes just the command word and the two paths, so the formats have to follow from the files
// themselves: the tests below give a .dxf or .shp target, and the holes test also feeds a
// shapefile through here as input. The returned run carries the exit status and the texts of both
// streams, which the tests then search for messages.
TCarthisRun ConvertGml(const QString &aIn, const QString &aOut)
{
    return RunCarthisInProcess({QStringLiteral("convert"), aIn, aOut});
}

QByteArray ConvertGmlCollection(const QByteArray &aHeaderExtra, const QByteArray &aMembers)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gml:FeatureCollection "
           "xmlns:gml=\"http://www.opengis.net/gml/3.2\" xmlns:egb=\"urn:przyklad:egib\"" +
           aHeaderExtra + ">\n" + aMembers + "</gml:FeatureCollection>\n";
}

} // namespace

// Converts a data file, checks the summary on standard output, then reads the DXF back with the
// project's own reader and checks the entities by their position in model space. The order in
// which the writer puts them out is therefore part of what is tested.
TEST(ConvertGml, FeaturesReachTheDrawingWithLayersAttributesAndEastingFirst)
{
    cataloguetest::TScratchCatalogue catalogue;
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("dzialki.dxf"));
    const TCarthisRun run =
        ConvertGml(testsupport::DataPath(QStringLiteral("gisformats/gml/wfs20_members.gml")), out);
    // An assertion that stops the test, because all that follows reads the run's summary or the
    // file it wrote.
    ASSERT_EQ(run.Status, cxOk) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("odczytano obiektów: 3 (polilinia 2, wstawienie bloku 1), warstw: 3, bloków: 3")))
        << run.Out.toStdString();
    // A clean conversion leaves the error stream empty, so a new warning for this input would fail
    // here even with status cxOk.
    EXPECT_TRUE(run.Err.isEmpty()) << run.Err.toStdString();

    const auto doc = CmDocument::Create();
    TCadModelDxfReader::Create(doc)->ReadDXF(out);
    const auto ms = doc->Get_ModelSpace();
    // Three features give four entities: the summary counts two polylines and one block insert,
    // while the hole of the first polygon is written as a polyline of its own, right after its
    // outline.
    ASSERT_EQ(ms->Get_Count(), 4);
    EXPECT_EQ(ms->Item(0)->Get_LayerName(), QStringLiteral("dzialki"));
    // The link is made of the outline's handle as read back from this file, so outline and hole
    // must be compared within one document; a handle noted elsewhere would not do.
    EXPECT_EQ(ms->Item(1)->Get_XDataString(), "LINK=" + ms->Item(0)->Get_Handle()) << "the hole";
    EXPECT_TRUE(ms->Item(0)->Get_XDataString().contains(QStringLiteral("NAZWA_OBREBU=Żółkiewka Święta")))
        << ms->Item(0)->Get_XDataString().toStdString();
    // The cast gives null when the entity is not a vertex list, so the assertion after it has to
    // come before the vertices are touched.
    const auto parcel = std::dynamic_pointer_cast<ICadModelVertexListEntity>(ms->Item(0));
    ASSERT_TRUE(parcel);
    // The two ordinates differ widely, so swapped axes cannot pass unnoticed: X would then read
    // 250000 and Y 800000.
    EXPECT_DOUBLE_EQ(parcel->Get_Vertex(0).X, 800000) << "easting in X";
    EXPECT_DOUBLE_EQ(parcel->Get_Vertex(0).Y, 250000);
    EXPECT_EQ(ms->Item(3)->Get_LayerName(), QStringLiteral("punkty"));
    // An insert only refers to its block by name, so the definition must be in the DXF as well; it
    // holds a single entity.
    const auto dot = doc->Get_Blocks()->GetByName(QStringLiteral("DOT"));
    ASSERT_TRUE(dot) << "the points' block is written with them";
    EXPECT_EQ(std::dynamic_pointer_cast<ICadModelBlock>(dot)->Get_Count(), 1);
}

// An axis order that cannot be settled must not stop a batch run. The status stays cxOk, the error
// stream says that the file's order was kept and names the system, and the drawing has the
// coordinates as listed.
TEST(ConvertGml, WhatBatchCannotAskOrDoIsAWarning)
{
    cataloguetest::TScratchCatalogue catalogue;
    QTemporaryDir dir;
    // A point that lies in the 1992 system either way, under a short srsName that fixes no order.
    const QString in = dir.filePath(QStringLiteral("egib.gml"));
    // The position lists 500000 first and 300000 second. Both values are plausible as easting or
    // northing, so the numbers themselves cannot settle the order.
    testsupport::WriteFileBytes(
        in, ConvertGmlCollection("",
                                 "<gml:featureMember><egb:EGB_PunktGraniczny gml:id=\"P1\"><egb:geometria>"
                                 "<gml:Point gml:id=\"G1\" srsName=\"EPSG:2180\"><gml:pos>500000 "
                                 "300000</gml:pos></gml:Point></egb:geometria></egb:EGB_PunktGraniczny>"
                                 "</gml:featureMember>\n"));
    const TCarthisRun run = ConvertGml(in, dir.filePath(QStringLiteral("egib.dxf")));
    ASSERT_EQ(run.Status, cxOk) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("zachowano kolejność z pliku"))) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("EPSG:2180"))) << run.Err.toStdString();

    const auto doc = CmDocument::Create();
    TCadModelDxfReader::Create(doc)->ReadDXF(dir.filePath(QStringLiteral("egib.dxf")));
    ASSERT_EQ(doc->Get_ModelSpace()->Get_Count(), 1);
    const auto point = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(doc->Get_ModelSpace()->Item(0));
    ASSERT_TRUE(point);
    // A swap of the axes would put 300000 here.
    EXPECT_DOUBLE_EQ(point->Get_InsertionPoint().X, 500000) << "kept as the file lists it";
}

TEST(ConvertGml, BrokenFileFailsNamingFileAndLine)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("zly.gml"));
    testsupport::WriteFileBytes(in, ConvertGmlCollection("", "<gml:featureMember>\n<egb:X gml:id=\"a\">\n</egb:Y>\n"));
    const TCarthisRun run = ConvertGml(in, dir.filePath(QStringLiteral("zly.dxf")));
    EXPECT_EQ(run.Status, cxDataError);
    EXPECT_TRUE(run.Err.contains(in)) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("wiersz 5"))) << run.Err.toStdString();
}

// A base-map file goes through the base-map import with the shipped configuration: the DXF
// carries the catalogue's layers, the symbols with their blocks, the labels and the hachures.
TEST(ConvertGml, BaseMapFileIsImportedWithItsSymbolsLabelsAndHachures)
{
    // The checks run in two stages. The status and the messages are tested first and need nothing
    // but the program; the content of the drawing is then examined through a dump made by ezdxf, a
    // reader independent of the project's own.
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("mapa.dxf"));
    const TCarthisRun run =
        ConvertGml(testsupport::DataPath(QStringLiteral("gisformats/basemap2021/import2021.gml")), out);
    ASSERT_EQ(run.Status, cxOk) << run.Err.toStdString();
    // These two checks tell which road the file took: the import's closing message must be there,
    // and the notice about treating the file as ordinary GML must not. A fall back to the plain
    // reader could otherwise still end with cxOk.
    EXPECT_TRUE(run.Err.contains(QStringLiteral("Import GML: Zakończono."))) << run.Err.toStdString();
    EXPECT_FALSE(run.Err.contains(QStringLiteral("jako zwykły GML"))) << run.Err.toStdString();
    // Personal values must not surface in messages, so both streams are searched together. The
    // literals hold Polish letters in UTF-8, hence fromUtf8 and not a Latin-1 conversion.
    for (const char *personal : {"85010112345", "Józef", "Świątek", "Różana"})
        EXPECT_FALSE((run.Err + run.Out).contains(QString::fromUtf8(personal))) << personal;

    // The skip leaves the test at this point, but the checks above have already run and a failure
    // among them still counts.
    if (dxftest::PythonWithEzdxf().isEmpty())
        GTEST_SKIP() << "python3 with ezdxf is not installed";
    const QJsonObject dump = dxftest::EzdxfDump(out); // fails the test on any audit error
    QSet<QString> layers;
    for (const auto &layer : dump.value(QStringLiteral("layers")).toArray())
        layers.insert(layer.toString());
    // A subset check: the drawing may hold further layers, but each of these must be present under
    // its exact name.
    for (const char *layer : {"BUD - Budynek", "DZE - Dzialka ewidencyjna", "DZE - Numer dzialki", "WOD - Nazwa wody",
                              "SKA - Skarpa umocniona", "SUW - Hydrant", "SUW - Przewod wodociagowy"})
        EXPECT_TRUE(layers.contains(QString::fromUtf8(layer))) << layer;

    const QJsonObject blocks = dump.value(QStringLiteral("blocks")).toObject();
    EXPECT_EQ(blocks.value(QStringLiteral("HYDRANT")).toArray().size(), 3) << "the block folder's definition";
    EXPECT_FALSE(blocks.value(QStringLiteral("STRZALKA")).toArray().isEmpty());
    EXPECT_FALSE(blocks.value(QStringLiteral("RZEDNA")).toArray().isEmpty());

    // One pass over the entities sorts them into lists that the checks below search.
    // QStringList::contains compares whole elements, so a label must match in full and not just as
    // part of a longer text.
    QStringList texts;
    QStringList inserts;
    QStringList attributes;
    int hachures = 0;
    for (const auto &item : dump.value(QStringLiteral("entities")).toArray()) {
        const QJsonObject e = item.toObject();
        const QString type = e.value(QStringLiteral("type")).toString();
        if (type == QLatin1String("TEXT") || type == QLatin1String("MTEXT"))
            texts << e.value(QStringLiteral("text")).toString();
        if (type == QLatin1String("INSERT")) {
            // Name and layer are joined into one string, such as HYDRANT@SUW - Hydrant, so that a
            // symbol put on the wrong layer fails although both the block and the layer exist.
            inserts << e.value(QStringLiteral("name")).toString() + QLatin1Char('@') + e.value(QStringLiteral("layer")).toString();
            for (const auto &a : e.value(QStringLiteral("attribs")).toArray())
                attributes << a.toObject().value(QStringLiteral("tag")).toString() + QLatin1Char('=') +
                                  a.toObject().value(QStringLiteral("text")).toString();
        }
        // Counts what lies on the slope's layer apart from TEXT entities. The outline is counted
        // too, which is why the check below asks for more than three and not merely for more than
        // zero.
        if (e.value(QStringLiteral("layer")).toString() == QLatin1String("SKA - Skarpa umocniona") &&
            type != QLatin1String("TEXT"))
            ++hachures;
    }
    for (const char *label : {"12/3", "Staw Żółwi", "0001 Śródmieście"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(label))) << label << " in " << texts.join(" | ").toStdString();
    EXPECT_TRUE(inserts.contains("HYDRANT@SUW - Hydrant")) << inserts.join(" | ").toStdString();
    EXPECT_TRUE(inserts.contains("STRZALKA@BUD - Strzalka kierunku schodow")) << inserts.join(" | ").toStdString();
    EXPECT_TRUE(inserts.contains("RZEDNA@SUWP - Rzedna przewodu wodociagowego")) << inserts.join(" | ").toStdString();
    // Built above as tag, equals sign and text, so this proves that the height reached the
    // attribute with the right tag.
    EXPECT_TRUE(attributes.contains("rz=101.25")) << attributes.join(" | ").toStdString();
    EXPECT_GT(hachures, 3) << "the slope's outline and its hachures";
}

TEST(ConvertGml, BrokenBaseMapFileFailsNamingFileAndLine)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("zla_mapa.gml"));
    testsupport::WriteFileBytes(in, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gml:FeatureCollection "
                                    "xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
                                    "xmlns:egb=\"ewidencjaGruntowIBudynkow:1.0\">\n<gml:featureMember>\n"
                                    "<egb:EGB_Budynek gml:id=\"a\">\n</egb:Y>\n");
    const TCarthisRun run = ConvertGml(in, dir.filePath(QStringLiteral("zla_mapa.dxf")));
    EXPECT_EQ(run.Status, cxDataError);
    EXPECT_TRUE(run.Err.contains(in)) << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(QStringLiteral("wiersz 5"))) << run.Err.toStdString();
    // A failed import must leave no partial drawing behind under the output name.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("zla_mapa.dxf"))));
}

namespace {

/// The rings of a DXF as GDAL reads them, each as the sorted set of its vertices (a ring's
/// start and direction are the writer's matter), sorted.
std::vector<std::set<std::pair<double, double>>> ConvertGmlDxfRings(const QString &aPath)
{
    // The sets hold exact coordinate pairs, so a closing vertex that repeats the first one
    // vanishes: a ring of five listed points with equal ends becomes a set of four. Rings
    // therefore compare equal whether or not the closing point is written out.
    std::vector<std::set<std::pair<double, double>>> rings;
    const gdaltest::TDataset ds = gdaltest::OpenVector(aPath);
    // GoogleTest's ASSERT macros cannot be used in a function that returns a value, so the failure
    // is recorded here and the empty list is returned by hand before the dataset is used.
    EXPECT_TRUE(ds) << aPath.toStdString();
    if (!ds)
        return rings;
    // GDAL's DXF driver offers the entities in a single layer, so the first layer is enough.
    OGRLayer *layer = ds->GetLayer(0);
    for (auto &feature : *layer) {
        const OGRGeometry *geometry = feature->GetGeometryRef();
        // wkbFlatten drops the Z flag, so polylines with elevations count as line strings as well.
        // Entities of other kinds are passed over, which means a ring exported as something else
        // shows up as a missing one.
        if (!geometry || wkbFlatten(geometry->getGeometryType()) != wkbLineString)
            continue;
        std::set<std::pair<double, double>> ring;
        for (const OGRPoint &p : *geometry->toLineString())
            ring.insert({p.getX(), p.getY()});
        rings.push_back(ring);
    }
    // Sorting takes the order of the entities out of the comparison; that order is checked
    // separately through the links.
    std::sort(rings.begin(), rings.end());
    return rings;
}

/// The polygons of a (multi)polygon, each as its rings' vertex sets, exterior first (a ring's
/// start and direction are the writer's matter).
std::vector<std::vector<std::set<std::pair<double, double>>>> ConvertGmlPolygonRings(const OGRGeometry &aGeometry)
{
    // Unlike the rings of a DXF, nothing is sorted here: the order of polygons and of the rings in
    // each is kept, so a hole attached to the wrong part, or an exterior changing places with a
    // hole, makes the result differ.
    std::vector<std::vector<std::set<std::pair<double, double>>>> polygons;
    const auto add = [&](const OGRPolygon &aPolygon) {
        std::vector<std::set<std::pair<double, double>>> rings;
        for (const OGRLinearRing *ring : aPolygon) {
            std::set<std::pair<double, double>> points;
            for (const OGRPoint &p : *ring)
                points.insert({p.getX(), p.getY()});
            rings.push_back(points);
        }
        polygons.push_back(rings);
    };
    // A geometry that is neither a polygon nor a multipolygon gives an empty list, which cannot
    // equal the list of a real polygon.
    const OGRwkbGeometryType type = wkbFlatten(aGeometry.getGeometryType());
    if (type == wkbPolygon)
        add(*aGeometry.toPolygon());
    else if (type == wkbMultiPolygon)
        for (const OGRPolygon *polygon : *aGeometry.toMultiPolygon())
            add(*polygon);
    return polygons;
}

/// How our own reader finds the entities of a DXF: the first with the feature's attributes, the
/// others linked to it ("LINK=" and its handle) or not ("-").
QStringList ConvertGmlDxfLinks(const QString &aPath)
{
    const auto doc = CmDocument::Create();
    TCadModelDxfReader::Create(doc)->ReadDXF(aPath);
    const auto ms = doc->Get_ModelSpace();
    QStringList links;
    // In an empty drawing there is no first handle; the loop then does not run and the list stays
    // empty.
    const QString first = ms->Get_Count() > 0 ? ms->Item(0)->Get_Handle() : QString();
    for (int i = 0; i < ms->Get_Count(); ++i) {
        const QString xdata = ms->Item(i)->Get_XDataString();
        // Handles may differ between two files, so a link to the first entity is reduced to the
        // fixed word LINK=first and the lists of two drawings can be compared. A link to any other
        // entity keeps its raw text and so stands out in a failure.
        links << (xdata.startsWith(QLatin1String("LINK=")) ? (xdata == "LINK=" + first ? "LINK=first" : xdata)
                                                            : QStringLiteral("-"));
    }
    return links;
}

} // namespace

// A polygon with holes reaches the DXF as the shapefile road writes it: the outline with the
// feature's attributes, then each hole as a closed polyline linked to it.
TEST(ConvertGml, HolesReachTheDxfAsFromAShapefile)
{
    // Each case is the same geometry twice: as GML text and as WKT, from which a shapefile is
    // made. Both are converted to DXF and the drawings compared, and the GML is also converted to
    // a shapefile whose polygon is compared with the WKT.
    cataloguetest::TScratchCatalogue catalogue;
    QTemporaryDir dir;
    const QByteArray square = "500000 300000 500100 300000 500100 300100 500000 300100 500000 300000";
    const QByteArray hole1 = "500010 300010 500020 300010 500020 300020 500010 300010";
    const QByteArray hole2 = "500050 300050 500060 300050 500060 300060 500050 300050";
    const QByteArray other = "500200 300000 500300 300000 500300 300100 500200 300000";
    // Turns a posList into GML 2 coordinates. All spaces first become commas, giving
    // 500000,300000,500100,300000; then each comma before a 5 becomes a space again, giving
    // 500000,300000 500100,300000. This works only while eastings start with 5 and northings do
    // not. The list is taken by value because replace changes it in place.
    const auto gml2 = [](QByteArray aList) { return aList.replace(' ', ',').replace(",5", " 5"); };
    // The element name is a parameter since a Polygon and a PolygonPatch have the same content. An
    // empty list of holes yields just the exterior.
    const auto polygon3 = [&](const QByteArray &aElement, const QByteArray &aOuter, const QList<QByteArray> &aHoles) {
        QByteArray text = "<" + aElement + "><gml:exterior><gml:LinearRing><gml:posList>" + aOuter +
                          "</gml:posList></gml:LinearRing></gml:exterior>";
        for (const QByteArray &h : aHoles)
            text += "<gml:interior><gml:LinearRing><gml:posList>" + h + "</gml:posList></gml:LinearRing></gml:interior>";
        return text + "</" + aElement + ">";
    };
    const QByteArray gml2Polygon = "<gml:Polygon><gml:outerBoundaryIs><gml:LinearRing><gml:coordinates>" +
                                   gml2(square) + "</gml:coordinates></gml:LinearRing></gml:outerBoundaryIs>"
                                   "<gml:innerBoundaryIs><gml:LinearRing><gml:coordinates>" + gml2(hole1) +
                                   "</gml:coordinates></gml:LinearRing></gml:innerBoundaryIs><gml:innerBoundaryIs>"
                                   "<gml:LinearRing><gml:coordinates>" + gml2(hole2) +
                                   "</gml:coordinates></gml:LinearRing></gml:innerBoundaryIs></gml:Polygon>";
    struct Case {
        const char *Name;
        QByteArray GmlNs;
        QByteArray Geometry;
        // The expected geometry, used both as the source of the comparison shapefile and as the
        // measure for the shapefile written from the GML, so it has to describe the same rings as
        // the Geometry text.
        const char *Wkt;
        // Rings of all parts together, which is also the number of polylines expected in the DXF.
        // The multi-surface has a square with one hole and a second outline, so 2 + 1 = 3.
        int Rings;
    } cases[] = {
        {"GML 3 polygon", "http://www.opengis.net/gml/3.2", polygon3("gml:Polygon", square, {hole1, hole2}),
         "POLYGON ((500000 300000,500100 300000,500100 300100,500000 300100,500000 300000),"
         "(500010 300010,500020 300010,500020 300020,500010 300010),"
         "(500050 300050,500060 300050,500060 300060,500050 300050))",
         3},
        {"GML 2 polygon", "http://www.opengis.net/gml", gml2Polygon,
         "POLYGON ((500000 300000,500100 300000,500100 300100,500000 300100,500000 300000),"
         "(500010 300010,500020 300010,500020 300020,500010 300010),"
         "(500050 300050,500060 300050,500060 300060,500050 300050))",
         3},
        {"surface patch", "http://www.opengis.net/gml/3.2",
         "<gml:Surface><gml:patches>" + polygon3("gml:PolygonPatch", square, {hole1}) + "</gml:patches></gml:Surface>",
         "POLYGON ((500000 300000,500100 300000,500100 300100,500000 300100,500000 300000),"
         "(500010 300010,500020 300010,500020 300020,500010 300010))",
         2},
        {"multi-surface", "http://www.opengis.net/gml/3.2",
         "<gml:MultiSurface><gml:surfaceMember>" + polygon3("gml:Polygon", square, {hole1}) +
             "</gml:surfaceMember><gml:surfaceMember>" + polygon3("gml:Polygon", other, {}) +
             "</gml:surfaceMember></gml:MultiSurface>",
         "MULTIPOLYGON (((500000 300000,500100 300000,500100 300100,500000 300100,500000 300000),"
         "(500010 300010,500020 300010,500020 300020,500010 300010)),"
         "((500200 300000,500300 300000,500300 300100,500200 300000)))",
         3},
        {"multi-surface of a surface of two patches", "http://www.opengis.net/gml/3.2",
         "<gml:MultiSurface><gml:surfaceMember><gml:Surface><gml:patches>" +
             polygon3("gml:PolygonPatch", square, {hole1}) + polygon3("gml:PolygonPatch", other, {}) +
             "</gml:patches></gml:Surface></gml:surfaceMember></gml:MultiSurface>",
         "MULTIPOLYGON (((500000 300000,500100 300000,500100 300100,500000 300100,500000 300000),"
         "(500010 300010,500020 300010,500020 300020,500010 300010)),"
         "((500200 300000,500300 300000,500300 300100,500200 300000)))",
         3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString gml = dir.filePath(QStringLiteral("dzialka.gml"));
        testsupport::WriteFileBytes(
            gml, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gml:FeatureCollection xmlns:gml=\"" + c.GmlNs +
                     "\" xmlns:app=\"urn:przyklad:app\">\n<gml:featureMember><app:dzialka><app:nr>1</app:nr>"
                     "<app:geometria srsName=\"http://www.opengis.net/gml/srs/epsg.xml#2180\">" +
                     c.Geometry + "</app:geometria></app:dzialka></gml:featureMember>\n</gml:FeatureCollection>\n");
        const QString shp = dir.filePath(QStringLiteral("dzialka.shp"));
        {
            // The block ends the dataset's life before convert opens the file; GDAL completes a
            // shapefile's headers only when the dataset is closed.
            gdaltest::TDataset source = gdaltest::CreateVector("ESRI Shapefile", shp);
            ASSERT_TRUE(source);
            // With an unknown type the driver takes the shape type from the first geometry
            // written, so polygons and multipolygons can share this code.
            OGRLayer *layer = source->CreateLayer("dzialka", nullptr, wkbUnknown, nullptr);
            gdaltest::AddStringField(layer, "nr");
            gdaltest::AddFeature(layer, c.Wkt, {{"nr", "1"}});
        }
        const QString fromGml = dir.filePath(QStringLiteral("z_gml.dxf"));
        const QString fromShp = dir.filePath(QStringLiteral("z_shp.dxf"));
        const TCarthisRun gmlRun = ConvertGml(gml, fromGml);
        ASSERT_EQ(gmlRun.Status, cxOk) << gmlRun.Err.toStdString();
        ASSERT_EQ(ConvertGml(shp, fromShp).Status, cxOk);

        const auto rings = ConvertGmlDxfRings(fromGml);
        EXPECT_EQ(int(rings.size()), c.Rings) << "every ring, as GDAL reads the DXF";
        EXPECT_EQ(rings, ConvertGmlDxfRings(fromShp));
        const QStringList links = ConvertGmlDxfLinks(fromGml);
        EXPECT_EQ(links, ConvertGmlDxfLinks(fromShp));
        EXPECT_EQ(links.size(), c.Rings);
        // All entities but the first must point to the first, including the outline of a second
        // part: three rings give one unlinked entity and two links.
        EXPECT_EQ(links.count(QStringLiteral("LINK=first")), c.Rings - 1) << links.join(' ').toStdString();
        // The shapefile written from the GML holds the source's polygon, holes and parts.
        const QString toShp = dir.filePath(QStringLiteral("z_gml.shp"));
        ASSERT_EQ(ConvertGml(gml, toShp).Status, cxOk);
        {
            // This block also closes the dataset before the files are removed below.
            const gdaltest::TDataset written = gdaltest::OpenVector(toShp);
            ASSERT_TRUE(written);
            OGRLayer *layer = written->GetLayer(0);
            ASSERT_EQ(layer->GetFeatureCount(), 1);
            // GetNextFeature hands the feature over to the caller. Being declared after the
            // dataset, it is destroyed before the dataset closes.
            std::unique_ptr<OGRFeature> feature(layer->GetNextFeature());
            ASSERT_TRUE(feature && feature->GetGeometryRef());
            EXPECT_EQ(ConvertGmlPolygonRings(*feature->GetGeometryRef()), ConvertGmlPolygonRings(*gdaltest::Wkt(c.Wkt)))
                << feature->GetGeometryRef()->exportToWkt();
        }
        // The cases share one directory and the same file names, so the files are removed with
        // their side files; a leftover from one case could otherwise be read as the result of the
        // next. The GML itself is simply overwritten.
        for (const char *file : {"dzialka.shp", "dzialka.shx", "dzialka.dbf", "z_gml.dxf", "z_shp.dxf", "z_gml.shp",
                                 "z_gml.shx", "z_gml.dbf", "z_gml.prj", "z_gml.cpg"})
            QFile::remove(dir.filePath(QString::fromUtf8(file)));
    }
}

TEST(ConvertGml, MalformedGeometryIsReportedAsInvalidWithFileAndLine)
{
    QTemporaryDir dir;
    const QString in = dir.filePath(QStringLiteral("zle_geometrie.gml"));
    // The three features are told apart in the summary. A1 has five numbers in its posList, which
    // make two points and one number left over; A2 is a sound point; A3 has no geometry at all.
    // Two are skipped, one for each reason, and the sound one keeps the run at cxOk.
    testsupport::WriteFileBytes(
        in, ConvertGmlCollection(
                "", "<gml:featureMember><egb:A gml:id=\"A1\"><egb:g><gml:LineString gml:id=\"L1\">\n"
                    "<gml:posList>0 0 10 0 10</gml:posList></gml:LineString></egb:g></egb:A></gml:featureMember>\n"
                    "<gml:featureMember><egb:A gml:id=\"A2\"><egb:g><gml:Point gml:id=\"P2\"><gml:pos>1 2</gml:pos>"
                    "</gml:Point></egb:g></egb:A></gml:featureMember>\n"
                    "<gml:featureMember><egb:A gml:id=\"A3\"><egb:nr>3</egb:nr></egb:A></gml:featureMember>\n"));
    const TCarthisRun run = ConvertGml(in, dir.filePath(QStringLiteral("zle_geometrie.dxf")));
    EXPECT_EQ(run.Status, cxOk) << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("pominięto obiektów: 2"))) << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("nieprawidłowa geometria 1"))) << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("obiekt bez geometrii 1"))) << run.Out.toStdString();
    EXPECT_TRUE(run.Err.contains(in + QStringLiteral(": nieprawidłowa geometria, pominięto: 1 (wiersz 4)")))
        << run.Err.toStdString();
}

TEST(ConvertGml, BaseMapFeaturesWithoutGeometryStayOutOfTheDxf)
{
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("mapa.dxf"));
    const TCarthisRun run =
        ConvertGml(testsupport::DataPath(QStringLiteral("gisformats/basemap2021/import2021.gml")), out);
    ASSERT_EQ(run.Status, cxOk) << run.Err.toStdString();
    // The summary names the feature type, so that objects which have no geometry by nature can be
    // recognised in it.
    EXPECT_TRUE(run.Out.contains(QStringLiteral("obiekt bez geometrii (EGB_OsobaFizyczna) 1"))) << run.Out.toStdString();
    EXPECT_TRUE(run.Out.contains(QStringLiteral("obiekt bez geometrii (EGB_AdresZameldowania) 1")))
        << run.Out.toStdString();

    const auto doc = CmDocument::Create();
    TCadModelDxfReader::Create(doc)->ReadDXF(out);
    const auto ms = doc->Get_ModelSpace();
    ASSERT_GT(ms->Get_Count(), 0);
    // A feature without geometry must not be stood in for by a point entity; the layer name in the
    // failure text shows which kind slipped in.
    for (int i = 0; i < ms->Get_Count(); ++i)
        EXPECT_NE(ms->Item(i)->Get_EntityType(), cmePoint) << ms->Item(i)->Get_LayerName().toStdString();
    TCadPoint3D low, high;
    ASSERT_TRUE(ms->GetBoundingBox(low, high));
    // The box is a second guard against placeholders of other kinds: a single entity at the origin
    // would pull the lower corner down to 0 or below, far under the limit of one million.
    EXPECT_GT(low.X, 1e6) << "the extent is that of the mapped objects";
    EXPECT_GT(low.Y, 1e6);

    // A malformed geometry of a base-map file is named with its line too.
    const QString broken = dir.filePath(QStringLiteral("zla_geometria.gml"));
    testsupport::WriteFileBytes(broken, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<gml:FeatureCollection "
                                        "xmlns:gml=\"http://www.opengis.net/gml/3.2\" "
                                        "xmlns:egb=\"ewidencjaGruntowIBudynkow:1.0\">\n<gml:featureMember>\n"
                                        "<egb:EGB_Budynek gml:id=\"a\"><egb:geometria><gml:Polygon gml:id=\"g\">"
                                        "<gml:exterior><gml:LinearRing>\n<gml:posList>7500000 5800000 7500010"
                                        "</gml:posList></gml:LinearRing></gml:exterior></gml:Polygon></egb:geometria>"
                                        "</egb:EGB_Budynek>\n</gml:featureMember>\n</gml:FeatureCollection>\n");
    const TCarthisRun brokenRun = ConvertGml(broken, dir.filePath(QStringLiteral("zla_geometria.dxf")));
    EXPECT_TRUE(brokenRun.Out.contains(QStringLiteral("nieprawidłowa geometria 1"))) << brokenRun.Out.toStdString();
    EXPECT_TRUE(brokenRun.Err.contains(broken + QStringLiteral(": nieprawidłowa geometria, pominięto: 1 (wiersz 5)")))
        << brokenRun.Err.toStdString();
}
