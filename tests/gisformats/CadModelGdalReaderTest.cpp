/*
 * Checks that vector data opened through GDAL arrives in a drawing document with the right
 * entities, heights, attributes and messages. Sources are either in-memory layers filled from WKT
 * and passed to ReadOgrDataSet, or files written to a temporary folder and passed to ReadFile. A
 * reader is bound to one document, fills its model space and afterwards answers for warnings, the
 * last error and the counts of features passed over. Projection, entity handler and default symbol
 * are set on the reader before it reads. Files made by a test must be closed before the reader
 * opens them, hence the inner blocks around the writers.
 */
#include "CadModelGdalReader.h"

#include "CadModelImpl.h"
#include "GDALHelper.h"
#include "GdalTestSupport.h"
#include "KeyValueString.h"
#include "TestSupport.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

using namespace gdaltest;

namespace {

/// A one-layer in-memory source holding one feature of that geometry.
TDataset GdalReaderMemorySource(const char *aWkt, OGRSpatialReference *aSrs = nullptr, const char *aLayer = "warstwa")
{
    // The layer belongs to the returned dataset, so callers keep the dataset in a variable for as
    // long as they read from it. The unknown geometry type lets one layer take points, lines,
    // curves and surfaces alike.
    TDataset source = CreateVector("Memory", QString());
    OGRLayer *layer = source->CreateLayer(aLayer, aSrs, wkbUnknown, nullptr);
    AddFeature(layer, aWkt);
    return source;
}

// The reader is gone when this returns, so tests that look at warnings, counts or errors create
// their own reader instead.
std::shared_ptr<CmDocument> GdalReaderRead(GDALDataset *aSource)
{
    auto document = CmDocument::Create();
    TCadModelGdalReader reader(document);
    reader.ReadOgrDataSet(aSource);
    return document;
}

} // namespace

TEST(CadModelGdalReader, EveryGeometryKindIncludingMeasuredAndCurved)
{
    struct Case {
        const char *Wkt;
        int Kind;       // kind of the one entity, 0 for none
        int Vertices;   // vertices of a polyline, members of a complex entity
        bool Closed;
        double FirstZ;
        int Holes;      // interiors of a polygon's outline
    };
    // M values are dropped and only Z is kept: "POINT M (1 2 4)" gives Z 0, while "POINT ZM (1 2 3
    // 4)" gives 3. A ring's repeated end point becomes the closed flag, so five ring points make
    // four vertices. The two parts of the MULTILINESTRING share (1 1) and come out as one polyline
    // of three vertices. In a circular string the middle point of an arc shapes the curve but is
    // no vertex, so three points give two vertices and five give three.
    const Case cases[] = {
        {"POINT (1 2)", cmePoint, 0, false, 0, 0},
        {"POINT ZM (1 2 3 4)", cmePoint, 0, false, 3, 0},
        {"POINT M (1 2 4)", cmePoint, 0, false, 0, 0},
        {"LINESTRING M (0 0 5,1 1 6)", cmePolyline, 2, false, 0, 0},
        {"LINESTRING ZM (0 0 7 5,1 1 7 6,2 0 7 1)", cmePolyline, 3, false, 7, 0},
        {"POLYGON ((0 0,10 0,10 10,0 10,0 0))", cmePolyline, 4, true, 0, 0},
        {"POLYGON ZM ((0 0 1 9,10 0 1 9,10 10 1 9,0 0 1 9))", cmePolyline, 3, true, 1, 0},
        // A polygon with a hole: its outline, the hole as its interior.
        {"POLYGON ((0 0,10 0,10 10,0 10,0 0),(2 2,3 2,3 3,2 2))", cmePolyline, 4, true, 0, 1},
        {"MULTIPOINT ((1 1),(2 2))", cmeComplex, 2, false, 0, 0},
        {"MULTILINESTRING ((0 0,1 1),(1 1,2 0))", cmePolyline, 3, false, 0, 0},
        {"MULTIPOLYGON (((0 0,1 0,1 1,0 0)),((5 5,6 5,6 6,5 5)))", cmeComplex, 2, false, 0, 0},
        {"CIRCULARSTRING (0 0,1 1,2 0)", cmePolyarc, 2, false, 0, 0},
        {"CIRCULARSTRING M (0 0 1,1 1 1,2 0 1)", cmePolyarc, 2, false, 0, 0},
        {"CIRCULARSTRING (0 0,1 1,2 0,3 -1,4 0)", cmePolyarc, 3, false, 0, 0},
        {"CURVEPOLYGON (CIRCULARSTRING (0 0,1 1,2 0,1 -1,0 0))", cmePolyarc, 2, true, 0, 0},
        // A ring drawn as a compound curve is closed as any ring, its start not repeated.
        {"CURVEPOLYGON (COMPOUNDCURVE (CIRCULARSTRING (0 0,1 1,2 0),(2 0,0 0)))", cmePolyarc, 2, true, 0, 0},
        {"CURVEPOLYGON (COMPOUNDCURVE ((0 0 3,2 0 3),CIRCULARSTRING (2 0 3,1 -1 3,0 0 3)))", cmePolyarc, 2, true, 3, 0},
        {"CURVEPOLYGON (COMPOUNDCURVE (CIRCULARSTRING (0 0,1 1,2 0,1 -1,0 0)))", cmePolyarc, 2, true, 0, 0},
        // The faces of polyhedral surfaces and TINs.
        {"POLYHEDRALSURFACE Z (((0 0 5,1 0 5,1 1 5,0 0 5)))", cmePolyline, 3, true, 5, 0},
        {"TIN Z (((0 0 1,1 0 1,0 1 1,0 0 1)),((1 0 2,1 1 2,0 1 2,1 0 2)))", cmeComplex, 2, false, 0, 0},
        {"LINESTRING EMPTY", 0, 0, false, 0, 0},
        {"GEOMETRYCOLLECTION EMPTY", 0, 0, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Wkt);
        TDataset source = GdalReaderMemorySource(c.Wkt);
        const auto document = GdalReaderRead(source.get());
        const auto entities = document->Get_ModelSpace();
        // Empty geometry must add nothing at all, not an entity without vertices, so the checks on
        // the first item are skipped.
        if (c.Kind == 0) {
            EXPECT_EQ(entities->Get_Count(), 0);
            continue;
        }
        ASSERT_EQ(entities->Get_Count(), 1);
        const auto entity = entities->Item(0);
        EXPECT_EQ(entity->Get_EntityType(), c.Kind);
        // Vertex lists cover both polylines and polyarcs, so both kinds share these checks. For a
        // complex entity the Closed and FirstZ columns of the table are not looked at, and for a
        // point neither are Vertices and Closed.
        if (const auto poly = std::dynamic_pointer_cast<ICadModelVertexListEntity>(entity)) {
            EXPECT_EQ(poly->Get_VertexCount(), c.Vertices);
            EXPECT_EQ(poly->Get_Closed(), c.Closed);
            EXPECT_DOUBLE_EQ(poly->Get_Vertex(0).Z, c.FirstZ);
            const auto polyline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(entity);
            // Only a polyline is asked for its interiors. A polyarc, or a polyline for which null
            // comes back, counts as having no holes, which matches the 0 in the table.
            const auto holes = polyline ? ExistingInteriors(*polyline) : nullptr;
            ASSERT_EQ(holes ? holes->Get_Count() : 0, c.Holes);
            if (c.Holes > 0) {
                const auto hole = std::dynamic_pointer_cast<ICadModelVertexListEntity>(holes->Item(0));
                ASSERT_TRUE(hole);
                // The hole's ring (2 2,3 2,3 3,2 2) repeats its start, which leaves three vertices
                // and the closed flag.
                EXPECT_EQ(hole->Get_VertexCount(), 3);
                EXPECT_TRUE(hole->Get_Closed());
                EXPECT_EQ(holes->Item(0)->Get_LayerName(), entity->Get_LayerName());
            }
        } else if (const auto complex = std::dynamic_pointer_cast<ICadModelComplexEntity>(entity)) {
            EXPECT_EQ(complex->Get_Members()->Get_Count(), c.Vertices);
        } else if (const auto point = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(entity)) {
            EXPECT_DOUBLE_EQ(point->Get_InsertionPoint().X, 1);
            EXPECT_DOUBLE_EQ(point->Get_InsertionPoint().Z, c.FirstZ);
        }
    }
}

TEST(CadModelGdalReader, FeaturesWithoutGeometryAreCounted)
{
    // A shapefile's null shapes and empty geometries carry attributes a drawing cannot hold:
    // they are counted, so that the caller can say what was passed over.
    TDataset source = CreateVector("Memory", QString());
    OGRLayer *layer = source->CreateLayer("warstwa", nullptr, wkbUnknown, nullptr);
    AddStringField(layer, "nazwa");
    // Three kinds of missing shape follow: no geometry, an empty point and an empty multipolygon.
    // They make up the expected 3, and the last feature is the one entity that gets drawn.
    AddFeature(layer, nullptr, {{"nazwa", "bez geometrii"}});
    AddFeature(layer, "POINT EMPTY", {{"nazwa", "pusty punkt"}});
    AddFeature(layer, "MULTIPOLYGON EMPTY");
    AddFeature(layer, "POINT (1 2)", {{"nazwa", "punkt"}});
    auto document = CmDocument::Create();
    TCadModelGdalReader reader(document);
    reader.ReadOgrDataSet(source.get());
    EXPECT_EQ(document->Get_ModelSpace()->Get_Count(), 1);
    EXPECT_EQ(reader.FeaturesWithoutGeometry(), 3);
    // Features without geometry have a counter of their own and must not show up as skipped.
    EXPECT_EQ(reader.SkippedFeatures(), 0);
}

TEST(CadModelGdalReader, CircularStringsBecomeBulges)
{
    // A half circle from (0,0) over (1,1) to (2,0) turns clockwise: bulge -1; then a half circle
    // turning counter-clockwise.
    TDataset source = GdalReaderMemorySource("CIRCULARSTRING (0 0,1 1,2 0,3 -1,4 0)");
    const auto document = GdalReaderRead(source.get());
    const auto arc = std::dynamic_pointer_cast<ICadModelPolyarcEntity>(document->Get_ModelSpace()->Item(0));
    ASSERT_TRUE(arc);
    // A bulge is the tangent of a quarter of the arc's angle: a half circle is 180 degrees, a
    // quarter of it 45, and tan 45 is 1. The sign gives the direction, negative for clockwise.
    EXPECT_NEAR(arc->GetBulge(0), -1, 1e-9);
    EXPECT_NEAR(arc->GetBulge(1), 1, 1e-9);
    // The five points leave the vertices (0,0), (2,0) and (4,0). The polyline is open, so no arc
    // starts at the last vertex and its bulge is 0.
    EXPECT_NEAR(arc->GetBulge(2), 0, 1e-12);
    EXPECT_DOUBLE_EQ(arc->Get_Vertex(2).X, 4);
}

TEST(CadModelGdalReader, FieldsBecomeTheAttributeStringAndElevLiftsTheFeature)
{
    TDataset source = CreateVector("Memory", QString());
    OGRLayer *layer = source->CreateLayer("dzialki", nullptr, wkbUnknown, nullptr);
    for (const char *name : {"ELEV", "Opis", "Pusty", "Nazwa"})
        AddStringField(layer, name);
    // The ELEV value uses a decimal comma and must still be read as 12.5. Pusty is left unset on
    // purpose, to show that a field without a value keeps its place in the string.
    AddFeature(layer, "LINESTRING (0 0 1,5 5 2)",
               {{"ELEV", "12,5"}, {"Opis", "a;b(c)|d=e"}, {"Nazwa", QStringLiteral("Żółć").toUtf8()}});
    AddFeature(layer, "POINT (1 1 4)", {{"ELEV", "brak"}});
    const auto document = GdalReaderRead(source.get());
    const auto entities = document->Get_ModelSpace();
    ASSERT_EQ(entities->Get_Count(), 2);
    // Items follow the order in which the fields were defined. Inside a value ; ( ) and | are
    // written as #$ and their hex code, because ; separates the items: "a;b" becomes "a#$3Bb". An
    // = inside a value stays as it is.
    EXPECT_EQ(entities->Item(0)->Get_XDataString(),
              QStringLiteral("ELEV=12,5;Opis=a#$3Bb#$28c#$29#$7Cd=e;Pusty=;Nazwa=Żółć"));
    const auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(entities->Item(0));
    // ELEV replaces the heights 1 and 2 from the geometry; it is not added to them.
    EXPECT_DOUBLE_EQ(line->Get_Vertex(0).Z, 12.5);
    EXPECT_DOUBLE_EQ(line->Get_Vertex(1).Z, 12.5);
    // A value that is no number leaves the heights alone.
    const auto point = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(entities->Item(1));
    EXPECT_DOUBLE_EQ(point->Get_InsertionPoint().Z, 4);
}

TEST(CadModelGdalReader, ShapefilesAreReadInTheirDeclaredCodePage)
{
    // Written with GDAL as raw bytes, the encoding declared as a user's program would.
    const QByteArray polish1250("\xA3\xF3\x64\x9F \xBF\xF3\xB3\xE6 \x9C\xE6", 12); // "Łódź żółć ść"
    const QByteArray polish852("\x9D\xA2\x64\xAB \xBE\xA2\x88\x86 \x98\x86", 12);
    const QByteArray polishLatin2("\xA3\xF3\x64\xBC \xBF\xF3\xB3\xE6 \xB6\xE6", 12);
    const QString expected = QStringLiteral("Łódź żółć ść");
    struct Case {
        const char *Name;
        QByteArray Bytes;
        const char *Cpg;          // content of the .cpg, none when null
        bool DeclareInDbfHeader;  // language-driver byte of code page 1250
    };
    // The encoding is announced by a .cpg file, by a byte in the .dbf header or not at all. The
    // undeclared case has the same bytes as the two declared 1250 cases and must give the same
    // text.
    const Case cases[] = {
        {"utf8", expected.toUtf8(), "UTF-8", false},
        {"cpg1250", polish1250, "1250", false},
        {"ldid1250", polish1250, nullptr, true},
        {"undeclared1250", polish1250, nullptr, false},
        {"cpg852", polish852, "852", false},
        {"cpgLatin2", polishLatin2, "88592", false},
    };
    QTemporaryDir folder;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Name);
        const QString path = folder.filePath(QStringLiteral("%1.shp").arg(QLatin1String(c.Name)));
        {
            // The dataset lives only in this block. Closing it writes out the files, which have to
            // be complete before the .cpg is added, the header is patched and the reader opens
            // them.
            TDataset source = CreateVector("ESRI Shapefile", path);
            char **options = CSLSetNameValue(nullptr, "ENCODING", "");
            OGRLayer *layer = source->CreateLayer(c.Name, nullptr, wkbPoint, options);
            // CreateLayer does not take over the option list, so it is freed here.
            CSLDestroy(options);
            AddStringField(layer, "Nazwa");
            AddFeature(layer, "POINT (1 2)", {{"Nazwa", c.Bytes}});
        }
        if (c.Cpg) {
            QFile cpg(folder.filePath(QStringLiteral("%1.cpg").arg(QLatin1String(c.Name))));
            ASSERT_TRUE(cpg.open(QIODevice::WriteOnly));
            cpg.write(c.Cpg);
        }
        if (c.DeclareInDbfHeader) {
            QFile dbf(folder.filePath(QStringLiteral("%1.dbf").arg(QLatin1String(c.Name))));
            ASSERT_TRUE(dbf.open(QIODevice::ReadWrite));
            // Byte 29 of a .dbf header holds the language driver. ReadWrite mode keeps the rest of
            // the file, whereas WriteOnly would cut it to nothing.
            dbf.seek(29);
            dbf.write("\xC8", 1);
        }
        auto document = CmDocument::Create();
        TCadModelGdalReader reader(document);
        ASSERT_TRUE(reader.ReadFile(path)) << reader.LastError().toStdString();
        ASSERT_EQ(document->Get_ModelSpace()->Get_Count(), 1);
        EXPECT_EQ(document->Get_ModelSpace()->Item(0)->Get_XDataString(), QStringLiteral("Nazwa=") + expected);
    }
}

TEST(CadModelGdalReader, GeographicLayersAreReprojectedAndAFailingFeatureIsSkipped)
{
    OGRSpatialReference wgs84 = Srs(4326);
    OGRSpatialReference pl1992 = Srs(2180);
    TDataset source = CreateVector("Memory", QString());
    OGRLayer *geographic = source->CreateLayer("geo", &wgs84, wkbUnknown, nullptr);
    AddFeature(geographic, "POINT (19 52)");
    AddFeature(geographic, "POINT (19 95)"); // no such latitude
    AddFeature(geographic, "LINESTRING (21 50,21.5 50.5)");
    OGRLayer *projected = source->CreateLayer("rzut", &pl1992, wkbUnknown, nullptr);
    AddFeature(projected, "POINT (500000 400000)");

    auto document = CmDocument::Create();
    TCadModelGdalReader reader(document);
    // A projection string that cannot be used is refused with false, and the same reader must
    // still accept a good one afterwards.
    ASSERT_FALSE(reader.SetProjection(QStringLiteral("+proj=nonsense")));
    ASSERT_TRUE(reader.SetProjection(QStringLiteral(
        "+proj=tmerc +lat_0=0 +lon_0=19 +k=0.9993 +x_0=500000 +y_0=-5300000 +ellps=GRS80 +units=m +no_defs")));
    reader.ReadOgrDataSet(source.get());

    const auto entities = document->Get_ModelSpace();
    // Two of the three geographic features and the one projected point arrive; the point at
    // latitude 95 is missing.
    ASSERT_EQ(entities->Get_Count(), 3);
    // The expected positions from GDAL's own transformation.
    std::unique_ptr<OGRCoordinateTransformation> ct(OGRCreateCoordinateTransformation(&wgs84, &pl1992));
    // Longitudes go in x and latitudes in y: first the point, then the two vertices of the line.
    // The array is transformed in place, so after the call it holds the expected metres.
    double x[] = {19, 21, 21.5}, y[] = {52, 50, 50.5};
    ASSERT_TRUE(ct->Transform(3, x, y));
    const auto first = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(entities->Item(0));
    EXPECT_NEAR(first->Get_InsertionPoint().X, x[0], 1e-6);
    EXPECT_NEAR(first->Get_InsertionPoint().Y, y[0], 1e-6);
    // Longitude 19 equals lon_0 of the projection, so the easting is exactly the false easting x_0
    // of 500000, whatever the scale factor.
    EXPECT_NEAR(first->Get_InsertionPoint().X, 500000, 1e-6); // the central meridian
    const auto line = std::dynamic_pointer_cast<ICadModelVertexListEntity>(entities->Item(1));
    EXPECT_NEAR(line->Get_Vertex(1).X, x[2], 1e-6);
    EXPECT_NEAR(line->Get_Vertex(1).Y, y[2], 1e-6);
    // The projected layer is read as it is.
    const auto kept = std::dynamic_pointer_cast<ICadModelInsertionPointEntity>(entities->Item(2));
    EXPECT_DOUBLE_EQ(kept->Get_InsertionPoint().X, 500000);

    EXPECT_EQ(reader.SkippedFeatures(), 1);
    ASSERT_EQ(reader.Warnings().size(), 1);
    const QString warning = reader.Warnings().front();
    // Features are numbered from 0, so the failing second feature of the layer is reported as
    // object 1.
    EXPECT_TRUE(warning.contains(QStringLiteral("warstwa \"geo\", obiekt 1"))) << warning.toStdString();
}

TEST(CadModelGdalReader, BadInputIsReportedWithFileLayerAndFeature)
{
    QTemporaryDir folder;
    auto document = CmDocument::Create();
    TCadModelGdalReader reader(document);
    const QString missing = folder.filePath(QStringLiteral("brak.shp"));
    // A failed ReadFile returns false and names the path in LastError. The reader stays usable:
    // the same one goes on to the broken GeoJSON and then to the in-memory source.
    EXPECT_FALSE(reader.ReadFile(missing));
    EXPECT_TRUE(reader.LastError().contains(missing)) << reader.LastError().toStdString();

    const QString garbage = folder.filePath(QStringLiteral("smieci.geojson"));
    {
        QFile file(garbage);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The JSON stops in the middle of a feature, so the file exists and can be opened but
        // cannot be parsed.
        file.write("{\"type\": \"FeatureCollection\", \"features\": [ {\"type\": ");
    }
    EXPECT_FALSE(reader.ReadFile(garbage));
    EXPECT_TRUE(reader.LastError().contains(garbage)) << reader.LastError().toStdString();

    // A coordinate that is not a number: that feature is passed over, the next one is read.
    TDataset source = CreateVector("Memory", QString());
    OGRLayer *layer = source->CreateLayer("punkty", nullptr, wkbUnknown, nullptr);
    {
        OGRFeature feature(layer->GetLayerDefn());
        auto *line = new OGRLineString();
        line->addPoint(0, 0);
        line->addPoint(1, std::numeric_limits<double>::quiet_NaN());
        // The feature takes ownership of the line, so the raw pointer must not be deleted here.
        feature.SetGeometryDirectly(line);
        ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
    }
    AddFeature(layer, "POINT (3 4)");
    reader.ReadOgrDataSet(source.get());
    // Only the point counts: neither the two failed files nor the line with the bad coordinate
    // left an entity behind. The single warning belongs to that line, feature 0 of its layer.
    EXPECT_EQ(document->Get_ModelSpace()->Get_Count(), 1);
    ASSERT_EQ(reader.Warnings().size(), 1);
    EXPECT_TRUE(reader.Warnings().front().contains(QStringLiteral("warstwa \"punkty\", obiekt 0")))
        << reader.Warnings().front().toStdString();
}

TEST(CadModelGdalReader, TruncatedShapefileKeepsTheFeaturesBeforeTheDamage)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("drogi.shp"));
    {
        // The writer is closed at the end of this block, so the size taken below is that of the
        // finished file.
        TDataset source = CreateVector("ESRI Shapefile", path);
        OGRLayer *layer = source->CreateLayer("drogi", nullptr, wkbLineString, nullptr);
        for (int i = 0; i < 3; ++i)
            AddFeature(layer, "LINESTRING (0 0,1 1,2 2,3 3)");
    }
    QFile shp(path);
    ASSERT_TRUE(shp.open(QIODevice::ReadWrite));
    // Each record ends with its four points at 16 bytes apiece, 64 bytes in all. Cutting 30 bytes
    // therefore damages only the third record and leaves the first two whole.
    ASSERT_TRUE(shp.resize(shp.size() - 30)); // the last record loses its tail
    shp.close();

    auto document = CmDocument::Create();
    TCadModelGdalReader reader(document);
    // Damage half-way through does not make the read fail: the two good features are kept, true is
    // returned, and a warning names the file and the layer.
    ASSERT_TRUE(reader.ReadFile(path));
    EXPECT_EQ(document->Get_ModelSpace()->Get_Count(), 2);
    ASSERT_FALSE(reader.Warnings().isEmpty());
    EXPECT_TRUE(reader.Warnings().front().contains(path)) << reader.Warnings().join('\n').toStdString();
    EXPECT_TRUE(reader.Warnings().front().contains(QStringLiteral("\"drogi\""))) << reader.Warnings().front().toStdString();
}

TEST(CadModelGdalReader, HandlerSeesEveryPartAndCanRejectIt)
{
    TDataset source = GdalReaderMemorySource("MULTIPOINT ((1 1),(2 2))", nullptr, "studnie");
    auto document = CmDocument::Create();
    TCadModelGdalReader reader(document);
    std::vector<int> parents;
    QStringList types;
    // The handler runs once per point of the multipoint, not once per feature, so it is called
    // twice. Each time it sees the multipoint as the parent type and the layer name in
    // FetuareType. Reject drops that part only, and the complex left without members is then
    // dropped as well.
    reader.SetOnCreateEntity([&](TCadModelGdalReader &, TCadModelGdalReader::TCreateEntityData &aData) {
        parents.push_back(aData.ParentGeometryType);
        types << aData.FetuareType;
        aData.Reject();
    });
    reader.ReadOgrDataSet(source.get());
    EXPECT_EQ(document->Get_ModelSpace()->Get_Count(), 0); // an empty complex is not added
    EXPECT_EQ(parents, (std::vector<int>{wkbMultiPoint, wkbMultiPoint}));
    EXPECT_EQ(types, QStringList({"studnie", "studnie"}));

    // With a default symbol, points become block references.
    auto document2 = CmDocument::Create();
    TCadModelGdalReader symbols(document2);
    // The symbol name has to be set before the read, since it decides which kind of entity a point
    // turns into.
    symbols.DefaultSymbolName = QStringLiteral("CarthisPointEntity");
    TDataset one = GdalReaderMemorySource("POINT (5 6)");
    symbols.ReadOgrDataSet(one.get());
    const auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(document2->Get_ModelSpace()->Item(0));
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->Get_Name(), QStringLiteral("CarthisPointEntity"));
}

TEST(CadModelGdalReader, DxfSourceGivesCadPropertiesNotAttributes)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("mapa.dxf"));
    QByteArray dxf;
    // A DXF file is a run of pairs, a group code on one line and its value on the next. Code 0
    // starts a new section or entity, so the codes after it belong to that entity until the next
    // 0.
    const auto group = [&dxf](const char *aCode, const char *aValue) { dxf.append(aCode).append('\n').append(aValue).append('\n'); };
    group("0", "SECTION");
    group("2", "ENTITIES");
    group("0", "LINE");
    group("8", "GRANICE");
    group("6", "DASHED");
    // Only the first element names std::pair. It fixes the element type of the list, and the bare
    // braces after it are converted to that type.
    for (const auto &[code, value] : {std::pair{"10", "0"}, {"20", "0"}, {"30", "0"}, {"11", "10"}, {"21", "5"}, {"31", "0"}})
        group(code, value);
    group("0", "LINE");
    group("8", "CIAGLE");
    group("6", "CONTINUOUS");
    for (const auto &[code, value] : {std::pair{"10", "0"}, {"20", "0"}, {"30", "0"}, {"11", "1"}, {"21", "1"}, {"31", "0"}})
        group(code, value);
    group("0", "TEXT");
    group("8", "OPISY");
    for (const auto &[code, value] : {std::pair{"10", "1"}, {"20", "2"}, {"30", "0"}, {"40", "2.5"}})
        group(code, value);
    group("1", "Dzialka 12");
    group("0", "LINE");
    group("67", "1"); // paper space
    group("8", "PAPIER");
    for (const auto &[code, value] : {std::pair{"10", "0"}, {"20", "0"}, {"30", "0"}, {"11", "1"}, {"21", "1"}, {"31", "0"}})
        group(code, value);
    group("0", "ENDSEC");
    group("0", "EOF");
    testsupport::WriteFileBytes(path, dxf);

    auto document = CmDocument::Create();
    TCadModelGdalReader reader(document);
    ASSERT_TRUE(reader.ReadFile(path)) << reader.LastError().toStdString();
    const auto entities = document->Get_ModelSpace();
    ASSERT_EQ(entities->Get_Count(), 3); // the paper-space line is not imported
    const auto line = entities->Item(0);
    EXPECT_EQ(line->Get_LayerName(), QStringLiteral("GRANICE"));
    // A named linetype such as DASHED is carried over to the entity, but CONTINUOUS is not: the
    // second line has to report some other value.
    EXPECT_EQ(line->Get_Linetype(), QStringLiteral("DASHED"));
    const auto continuous = entities->Item(1);
    EXPECT_EQ(continuous->Get_LayerName(), QStringLiteral("CIAGLE"));
    EXPECT_NE(continuous->Get_Linetype(), QStringLiteral("CONTINUOUS"));
    const auto text = std::dynamic_pointer_cast<ICadModelTextEntity>(entities->Item(2));
    ASSERT_TRUE(text);
    EXPECT_EQ(text->Get_TextString(), QStringLiteral("Dzialka 12"));
    // The file gives 2.5 under code 40, yet the entity is expected with a height of 1.8, so the
    // height in the file does not reach the drawing.
    EXPECT_DOUBLE_EQ(text->Get_Height(), 1.8);
    EXPECT_EQ(text->Get_LayerName(), QStringLiteral("OPISY"));
    for (int i = 0; i < entities->Get_Count(); ++i) {
        const QString xdata = entities->Item(i)->Get_XDataString();
        // These properties have already gone into the entity itself. Each name is looked for at
        // the start of the string or right after a ;, so a longer field name that merely ends in
        // "Layer" would not count as a match.
        for (const char *special : {"Layer=", "Linetype=", "Text=", "PaperSpace="})
            EXPECT_FALSE(xdata.startsWith(QLatin1String(special)) || xdata.contains(QLatin1Char(';') + QLatin1String(special)))
                << xdata.toStdString();
    }
}

// A GML file is read without writing anything beside it; one broken half-way says where.
TEST(CadModelGdalReader, GmlIsReadWithoutASchemaFileBesideItAndABrokenOneSaysWhy)
{
    QTemporaryDir folder;
    // The text stops after the first complete feature, with the collection still open. The good
    // file adds the closing tag; the broken one starts a second feature and ends inside a tag
    // name.
    const QByteArray gml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<ogr:FeatureCollection xmlns:ogr=\"http://ogr.maptools.org/\" "
                           "xmlns:gml=\"http://www.opengis.net/gml\">\n"
                           "<gml:featureMember><ogr:droga fid=\"d.1\"><ogr:nazwa>Łąkowa</ogr:nazwa>"
                           "<ogr:geometryProperty><gml:LineString><gml:coordinates>1,2 3,4</gml:coordinates>"
                           "</gml:LineString></ogr:geometryProperty></ogr:droga></gml:featureMember>\n";
    const QString good = folder.filePath(QStringLiteral("drogi.gml"));
    const QString broken = folder.filePath(QStringLiteral("zepsuty.gml"));
    for (const auto &[path, bytes] : {std::pair{good, gml + "</ogr:FeatureCollection>\n"},
                                      std::pair{broken, gml + "<gml:featureMember><ogr:droga><ogr:na"}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    auto document = CmDocument::Create();
    TCadModelGdalReader reader(document);
    EXPECT_TRUE(reader.ReadFile(good)) << reader.LastError().toStdString();
    EXPECT_EQ(document->Get_ModelSpace()->Get_Count(), 1);
    // GDAL's GML driver can save the schema it worked out as a .gfs file next to the source. The
    // user's folder must stay as it was, so none may be found.
    EXPECT_EQ(QDir(folder.path()).entryList({QStringLiteral("*.gfs")}, QDir::Files), QStringList());

    auto brokenDocument = CmDocument::Create();
    TCadModelGdalReader brokenReader(brokenDocument);
    // A fresh reader is used, so the error cannot be left over from the good file. The result of
    // the call is not checked, only that the message names the file.
    brokenReader.ReadFile(broken);
    EXPECT_TRUE(brokenReader.LastError().contains(broken)) << brokenReader.LastError().toStdString();
}

// Plain ASCII values skip the conversion and the escaping: every kind of value must still give
// the attribute item the general path gives (the text decoded, then escaped).
TEST(CadModelGdalReader, EveryKindOfValueGivesTheItemOfTheGeneralPath)
{
    // The special characters stand alone, inside a value and at its end, because a shortcut for
    // plain text has to notice them in each position. One value already looks like an escape, two
    // have bytes outside ASCII and one is 300 characters long.
    const std::vector<QByteArray> values{"",          "abc 123",          "a;b",         ";",
                                         "(x)",       "k|l",              "x=y=z",       "#$3B",
                                         "\x8c\xb9",  "\xc5\x81\xc3\xb3", "tail;",       QByteArray(300, 'q'),
                                         "ends ("};
    TDataset source = CreateVector("Memory", QString());
    OGRLayer *layer = source->CreateLayer("wartosci", nullptr, wkbUnknown, nullptr);
    // The width of 400 leaves room for the value of 300 characters, so it is not cut on the way
    // in.
    AddStringField(layer, "Tekst", 400);
    OGRFieldDefn number("Liczba", OFTReal);
    ASSERT_EQ(layer->CreateField(&number), OGRERR_NONE);
    for (const QByteArray &value : values)
        AddFeature(layer, "POINT (1 1)", {{"Tekst", value}});
    // A feature without values and one with a number.
    AddFeature(layer, "POINT (1 1)");
    {
        OGRFeature feature(layer->GetLayerDefn());
        // Index 1 is Liczba, the second field defined. Tekst stays unset and must come out as an
        // empty item.
        feature.SetField(1, 12.25);
        feature.SetGeometryDirectly(Wkt("POINT (1 1)").release());
        ASSERT_EQ(layer->CreateFeature(&feature), OGRERR_NONE);
    }
    const auto document = GdalReaderRead(source.get());
    const auto entities = document->Get_ModelSpace();
    ASSERT_EQ(entities->Get_Count(), int(values.size()) + 2);
    for (std::size_t i = 0; i < values.size(); ++i) {
        // The expected text comes from the general path itself: decode first, then escape. In the
        // other order the escaping would work on raw bytes that are not yet text. The empty value
        // bypasses both.
        const QString expected =
            QStringLiteral("Tekst=%1;Liczba=").arg(values[i].isEmpty() ? QString() : KvEscape(OgrTextToUtf8(values[i].constData())));
        EXPECT_EQ(entities->Item(int(i))->Get_XDataString(), expected) << values[i].toStdString();
    }
    // An unset field gives the same item as an empty string, so the two cannot be told apart in
    // the result.
    EXPECT_EQ(entities->Item(int(values.size()))->Get_XDataString(), QStringLiteral("Tekst=;Liczba="));
    // 12.25 has an exact binary form, so the number is expected without rounding digits, and it is
    // written with a decimal point.
    EXPECT_EQ(entities->Item(int(values.size()) + 1)->Get_XDataString(), QStringLiteral("Tekst=;Liczba=12.25"));
}
