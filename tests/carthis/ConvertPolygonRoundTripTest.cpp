// Polygons with holes and multipolygons through the convert command: a shapefile made with GDAL
// goes to a DXF and back to a shapefile, GeoJSON and GML, and GDAL reads from each the features
// of the source: one per source feature, its attributes once, every ring and every part.
#include "CarthisRunSupport.h"
#include "CarthisCommandLine.h"
#include "CarthisJobs.h"

#include "CadModelDxfWriter.h"
#include "CadModelImpl.h"
#include "ConsoleProgress.h"
#include "ConvertFormats.h"

#include "../gisformats/GdalTestSupport.h"

#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

using namespace gdaltest;

namespace {

TCarthisRun RoundTripConvert(const QString &aIn, const QString &aOut)
{
    return RunConvertJob(aIn, aOut);
}

/// Parcels in the 1992 system, at millimetres: a polygon with two holes, one with one hole, a
/// multipolygon whose second part has a hole, one whose first part has a hole, an island lying
/// in the hole of the other part, and a plain polygon.
struct TParcel {
    const char *Name;
    const char *Wkt;
};
const TParcel RoundTripParcels[] = {
    {"Działka 1/1 dwa stawy",
     "POLYGON ((500000.001 300000.002,500100.003 300000.004,500100.005 300080.006,500000.007 300080.008,"
     "500000.001 300000.002),(500010 300010,500020 300010,500020 300020,500010 300020,500010 300010),"
     "(500060.125 300040.25,500070.5 300040.25,500070.5 300055.75,500060.125 300040.25))"},
    {"Działka 2 źródło",
     "POLYGON ((500200 300000,500260 300000,500260 300050,500200 300050,500200 300000),"
     "(500220 300020,500230 300020,500230 300030,500220 300020))"},
    {"Łąki nad rzeką",
     "MULTIPOLYGON (((500300 300000,500340 300000,500340 300030,500300 300030,500300 300000)),"
     "((500400 300000,500460 300000,500460 300040,500400 300040,500400 300000),"
     "(500410 300010,500420 300010,500420 300020,500410 300020,500410 300010)))"},
    {"Żwirownia Ćmielów",
     "MULTIPOLYGON (((500500 300000,500560 300000,500560 300040,500500 300040,500500 300000),"
     "(500510 300010,500520 300010,500520 300020,500510 300010)),"
     "((500600 300000,500640 300000,500640 300030,500600 300000)))"},
    {"Wyspa na stawie",
     "MULTIPOLYGON (((500700 300000,500800 300000,500800 300100,500700 300100,500700 300000),"
     "(500720 300020,500780 300020,500780 300080,500720 300080,500720 300020)),"
     "((500740 300040,500760 300040,500760 300060,500740 300060,500740 300040)))"},
    {"Sad śliwowy",
     "POLYGON ((500900 300000,500950 300000,500950 300040,500900 300000))"},
};

QString RoundTripShapefile(const QTemporaryDir &aDir)
{
    const QString path = aDir.filePath(QStringLiteral("działki.shp"));
    TDataset source = CreateVector("ESRI Shapefile", path);
    char **options = CSLSetNameValue(nullptr, "ENCODING", "UTF-8");
    OGRLayer *layer = source->CreateLayer("działki", nullptr, wkbPolygon, options);
    CSLDestroy(options);
    AddStringField(layer, "NAZWA");
    AddStringField(layer, "UŻYTEK");
    int k = 0;
    for (const TParcel &parcel : RoundTripParcels)
        AddFeature(layer, parcel.Wkt,
                   {{"NAZWA", QByteArray(parcel.Name)}, {"UŻYTEK", (k++ % 2 ? QStringLiteral("Łz") : QStringLiteral("ŚII")).toUtf8()}});
    return path;
}

/// A polygon or multipolygon as parts of rings (the outer ring first), each ring's vertices.
using TRing = std::vector<std::pair<double, double>>;
using TPart = std::vector<TRing>;

std::vector<TPart> RoundTripParts(const OGRGeometry *aGeometry)
{
    std::vector<TPart> parts;
    const auto addPolygon = [&](const OGRPolygon *aPolygon) {
        TPart part;
        for (int r = 0; r < aPolygon->getNumInteriorRings() + 1; ++r) {
            const OGRLinearRing *ring = r == 0 ? aPolygon->getExteriorRing() : aPolygon->getInteriorRing(r - 1);
            TRing points;
            for (int i = 0; i < ring->getNumPoints(); ++i)
                points.emplace_back(ring->getX(i), ring->getY(i));
            part.push_back(points);
        }
        parts.push_back(part);
    };
    const OGRwkbGeometryType kind = wkbFlatten(aGeometry->getGeometryType());
    if (kind == wkbPolygon)
        addPolygon(aGeometry->toPolygon());
    else if (kind == wkbMultiPolygon)
        for (const OGRPolygon *polygon : *aGeometry->toMultiPolygon())
            addPolygon(polygon);
    return parts;
}

double RoundTripRingArea(const TRing &aRing)
{
    double area = 0;
    for (std::size_t i = 0; i + 1 < aRing.size(); ++i)
        area += aRing[i].first * aRing[i + 1].second - aRing[i + 1].first * aRing[i].second;
    return std::abs(area) / 2;
}

/// Every vertex of one ring lies within 1 mm of a vertex of the other.
bool RoundTripRingWithin(const TRing &aRing, const TRing &aOther)
{
    return std::all_of(aRing.begin(), aRing.end(), [&](const auto &p) {
        return std::any_of(aOther.begin(), aOther.end(), [&](const auto &q) {
            return std::hypot(p.first - q.first, p.second - q.second) <= 0.001;
        });
    });
}

/// Parts and, inside each part, holes in order of size, so that two writings of one shape compare.
void RoundTripSort(std::vector<TPart> &aParts)
{
    const auto bigger = [](const TRing &a, const TRing &b) { return RoundTripRingArea(a) > RoundTripRingArea(b); };
    for (TPart &part : aParts)
        if (part.size() > 2)
            std::sort(part.begin() + 1, part.end(), bigger);
    std::sort(aParts.begin(), aParts.end(), [&](const TPart &a, const TPart &b) { return bigger(a[0], b[0]); });
}

struct TRoundTripFeature {
    std::map<QString, QString> Fields;
    OGRwkbGeometryType Kind = wkbUnknown;
    std::vector<TPart> Parts;
    double Area = 0;
};

/// GDAL's reading of every layer of a data source, by the NAZWA field.
std::map<QString, TRoundTripFeature> RoundTripRead(const QString &aPath, int &aCount)
{
    std::map<QString, TRoundTripFeature> features;
    aCount = 0;
    TDataset dataset = OpenVector(aPath);
    EXPECT_TRUE(dataset) << aPath.toStdString();
    if (!dataset)
        return features;
    for (int l = 0; l < dataset->GetLayerCount(); ++l) {
        OGRLayer *layer = dataset->GetLayer(l);
        for (auto &feature : *layer) {
            ++aCount;
            TRoundTripFeature read;
            for (int i = 0; i < feature->GetFieldCount(); ++i)
                if (feature->IsFieldSetAndNotNull(i))
                    read.Fields[QString::fromUtf8(feature->GetFieldDefnRef(i)->GetNameRef())] =
                        QString::fromUtf8(feature->GetFieldAsString(i));
            if (const OGRGeometry *geometry = feature->GetGeometryRef()) {
                read.Kind = geometry->getGeometryType(); // flat data stays flat
                read.Parts = RoundTripParts(geometry);
                RoundTripSort(read.Parts);
                if (const auto *surface = dynamic_cast<const OGRSurface *>(geometry))
                    read.Area = surface->get_Area();
                else if (const auto *multi = dynamic_cast<const OGRMultiSurface *>(geometry))
                    read.Area = multi->get_Area();
            }
            features[read.Fields[QStringLiteral("NAZWA")]] = read;
        }
    }
    return features;
}

/// The output holds the source's features: as many, each with its attributes, the same kind of
/// geometry, as many parts and rings, the area and every vertex within 1 mm.
void RoundTripCompare(const QString &aSource, const QString &aOutput)
{
    SCOPED_TRACE(aOutput.toStdString());
    int sourceCount = 0, outputCount = 0;
    const auto source = RoundTripRead(aSource, sourceCount);
    const auto output = RoundTripRead(aOutput, outputCount);
    ASSERT_EQ(sourceCount, int(std::size(RoundTripParcels)));
    EXPECT_EQ(outputCount, sourceCount);
    for (const auto &[name, expected] : source) {
        SCOPED_TRACE(name.toStdString());
        const auto found = output.find(name);
        ASSERT_NE(found, output.end());
        const TRoundTripFeature &got = found->second;
        for (const auto &[field, value] : expected.Fields)
            EXPECT_EQ(got.Fields.count(field) ? got.Fields.at(field) : QStringLiteral("(brak)"), value) << field.toStdString();
        EXPECT_EQ(got.Kind, expected.Kind);
        EXPECT_NEAR(got.Area, expected.Area, 0.01);
        ASSERT_EQ(got.Parts.size(), expected.Parts.size());
        for (std::size_t p = 0; p < expected.Parts.size(); ++p) {
            ASSERT_EQ(got.Parts[p].size(), expected.Parts[p].size()) << "rings of part " << p;
            for (std::size_t r = 0; r < expected.Parts[p].size(); ++r) {
                const TRing &a = expected.Parts[p][r], &b = got.Parts[p][r];
                EXPECT_EQ(a.size(), b.size()) << "part " << p << " ring " << r;
                EXPECT_TRUE(RoundTripRingWithin(a, b) && RoundTripRingWithin(b, a)) << "part " << p << " ring " << r;
            }
        }
    }
}

} // namespace

TEST(ConvertPolygonRoundTrip, HolesAndPartsComeBackFromDxfAsTheSourceFeatures)
{
    QTemporaryDir dir;
    const QString source = RoundTripShapefile(dir);
    const QString dxf = dir.filePath(QStringLiteral("działki.dxf"));
    TCarthisRun run = RoundTripConvert(source, dxf);
    ASSERT_EQ(run.Status, cxOk) << run.Err.toStdString();
    for (const char *name : {"z dxf.shp", "z dxf.geojson", "z dxf.gml"}) {
        const QString output = dir.filePath(QString::fromUtf8(name));
        run = RoundTripConvert(dxf, output);
        ASSERT_EQ(run.Status, cxOk) << name << ": " << run.Err.toStdString();
        // One polygon file: polygons and multipolygons share it.
        EXPECT_FALSE(run.Err.contains(QStringLiteral("zapisano także"))) << run.Err.toStdString();
        RoundTripCompare(source, output);
    }
}

TEST(ConvertPolygonRoundTrip, ShapefileToShapefileKeepsMultipolygonsWithHoles)
{
    QTemporaryDir dir;
    const QString source = RoundTripShapefile(dir);
    const QString output = dir.filePath(QStringLiteral("kopia.shp"));
    const TCarthisRun run = RoundTripConvert(source, output);
    ASSERT_EQ(run.Status, cxOk) << run.Err.toStdString();
    EXPECT_FALSE(run.Err.contains(QStringLiteral("zapisano także"))) << run.Err.toStdString();
    RoundTripCompare(source, output);
}

TEST(ConvertPolygonRoundTrip, FilledHatchWithHolesBecomesAPolygonWithItsHoles)
{
    // A filled shape with a square and a round hole, written as a HATCH by the program.
    QTemporaryDir dir;
    const QString dxf = dir.filePath(QStringLiteral("staw.dxf"));
    {
        auto document = CmDocument::Create();
        auto shape = document->Get_ModelSpace()->Add3DPoly(
            TCadPoint3DArray{{500000, 300000, 0}, {500040, 300000, 0}, {500040, 300030, 0}, {500020, 300035, 0},
                             {500000, 300030, 0}});
        shape->Set_Closed(true);
        shape->Set_PolyType(4);
        shape->Interiors()
            ->Add3DPoly(TCadPoint3DArray{{500005, 300005, 0}, {500010, 300005, 0}, {500010, 300010, 0}, {500005, 300010, 0}})
            ->Set_Closed(true);
        shape->Interiors()->AddCircle({500030, 300020, 0}, 5);
        TCadModelDxfWriter writer(document);
        ASSERT_TRUE(writer.WriteFile(dxf));
    }
    const QString output = dir.filePath(QStringLiteral("staw.geojson"));
    const TCarthisRun run = RoundTripConvert(dxf, output);
    ASSERT_EQ(run.Status, cxOk) << run.Err.toStdString();
    int count = 0;
    const auto features = RoundTripRead(output, count);
    ASSERT_EQ(count, 1);
    const TRoundTripFeature &pond = features.begin()->second;
    EXPECT_EQ(pond.Kind, wkbPolygon);
    ASSERT_EQ(pond.Parts.size(), 1u);
    EXPECT_EQ(pond.Parts[0].size(), 3u);
    EXPECT_NEAR(pond.Area, 1300 - 25 - M_PI * 25, 0.3); // the circle as chords within 1 cm
}

TEST(ConvertPolygonRoundTrip, CurvedRingsGoOutAsChordsWithTheirHoles)
{
    // A parcel with a round hole kept as a complex, and a shape with an arc side and a square
    // hole: both are polygons with one hole in the GeoJSON.
    auto document = CmDocument::Create();
    const auto space = document->Get_ModelSpace();
    auto parcel = std::make_shared<CmComplexEntity>();
    parcel->Get_Members()->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {20, 0, 0}, {20, 20, 0}, {0, 20, 0}})->Set_Closed(true);
    parcel->Get_Members()->AddCircle({10, 10, 0}, 5);
    parcel->Set_XDataString(QStringLiteral("NAZWA=Studnia"));
    space->AddObj(parcel, true);
    auto shape = space->AddPolyline(TCadPoint3DArray());
    shape->AddVertexB(30, 0, 0, 0);
    shape->AddVertexB(50, 0, 0, 1); // a half circle of radius 10 up to the next vertex
    shape->AddVertexB(50, 20, 0, 0);
    shape->AddVertexB(30, 20, 0, 0);
    shape->Set_Closed(true);
    shape->Interiors()->Add3DPoly(TCadPoint3DArray{{35, 5, 0}, {40, 5, 0}, {40, 10, 0}, {35, 10, 0}})->Set_Closed(true);
    shape->Set_XDataString(QStringLiteral("NAZWA=Łuk"));

    QTemporaryDir dir;
    const QString output = dir.filePath(QStringLiteral("łuki.geojson"));
    QString errors;
    QTextStream err(&errors);
    TConsoleProgress progress(stderr, false);
    TConvertContext context{QString(), output, QString(), QString(), progress, err, QString()};
    const TConvertWriteResult result = WriteConvertOutput(TConvertOutput::GeoJson, document, context);
    ASSERT_TRUE(result.Error.isEmpty()) << result.Error.toStdString();
    EXPECT_TRUE(result.Warnings.isEmpty()) << result.Warnings.join('\n').toStdString();

    int count = 0;
    const auto features = RoundTripRead(output, count);
    EXPECT_EQ(count, 2);
    const struct {
        const char *Name;
        double Area;
    } expected[] = {{"Studnia", 400 - M_PI * 25}, {"Łuk", 400 + M_PI * 50 - 25}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.Name);
        const auto found = features.find(QString::fromUtf8(e.Name));
        ASSERT_NE(found, features.end());
        EXPECT_EQ(found->second.Kind, wkbPolygon);
        ASSERT_EQ(found->second.Parts.size(), 1u);
        EXPECT_EQ(found->second.Parts[0].size(), 2u);
        EXPECT_NEAR(found->second.Area, e.Area, 0.5); // chords within 1 cm
    }
}
