// The GML reader beside GDAL's GML driver on the fixtures of each GML form: the same features per
// layer, the same identifiers and attribute values, geometry within a millimetre, arcs compared
// as arcs (centre, radius, sweep and their ends).
#include "GmlReader.h"

#include "CadModelImpl.h"
#include "KeyValueString.h"
#include "TestSupport.h"

#include "../coords/ManagerTestSupport.h"

#include <QDir>
#include <QFile>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal_priv.h>
#include <ogrsf_frmts.h>

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <set>

namespace {

// Used for coordinates, radii and arc lengths alike. Sweeps are multiplied by the radius before
// comparison, so that an angle is judged by the distance it spans.
constexpr double GdalCmpTolerance = 1e-3; // one millimetre

// A dataset from GDALOpenEx has to be released with GDALClose; unique_ptr skips the call when the
// open returned null.
struct TGdalDatasetCloser {
    void operator()(GDALDataset *p) const { GDALClose(p); }
};
using TGdalDatasetPtr = std::unique_ptr<GDALDataset, TGdalDatasetCloser>;

/// GDAL's GML driver as a user's first open: no .gfs beside the file, none written.
TGdalDatasetPtr OpenWithGdal(const QString &aPath)
{
    GDALAllRegister();
    // The driver would take layers and fields from a .gfs left by an earlier run instead of from
    // the GML itself. For arcs.gml the file removed is arcs.gfs.
    QFile::remove(aPath.left(aPath.lastIndexOf(u'.')) + QStringLiteral(".gfs"));
    // srsNames in the form of a web address are never fetched from the network.
    CPLSetConfigOption("GDAL_HTTP_PROXY", "127.0.0.1:9");
    // These options hold for the whole process and stay set after this function returns.
    CPLSetConfigOption("GDAL_HTTP_TIMEOUT", "1");
    // With this list no other driver can open the file in place of the GML one. Both arrays need
    // their closing null.
    const char *drivers[] = {"GML", nullptr};
    const char *options[] = {"WRITE_GFS=NO", nullptr};
    // Silences GDAL's messages during the open only, so the pop below must always be reached. The
    // last error is still stored, and the test prints it when the dataset is null.
    CPLPushErrorHandler(CPLQuietErrorHandler);
    TGdalDatasetPtr ds(static_cast<GDALDataset *>(
        GDALOpenEx(aPath.toUtf8().constData(), GDAL_OF_VECTOR, drivers, options, nullptr)));
    CPLPopErrorHandler();
    return ds;
}

/// Centre, radius and signed sweep of the circular arc through three points.
struct TGdalCmpArc {
    // The sweep is in radians, positive counter-clockwise.
    double Xc = 0, Yc = 0, Radius = 0, Sweep = 0;
};

// The points run start, middle, end and must not lie on one line, except in the closed case, where
// the end equals the start.
TGdalCmpArc GdalCmpArcOf(const OGRPoint &p0, const OGRPoint &p1, const OGRPoint &p2)
{
    TGdalCmpArc a;
    // Three points with equal ends fix no unique circle, so the middle one is taken as opposite
    // the start: (0,0), (10,0), (0,0) gives centre (5,0) and radius 5.
    if (p0.Equals(&p2)) { // a full circle on the diameter p0 p1
        a.Xc = (p0.getX() + p1.getX()) / 2;
        a.Yc = (p0.getY() + p1.getY()) / 2;
        a.Radius = std::hypot(p0.getX() - a.Xc, p0.getY() - a.Yc);
        a.Sweep = 2 * std::numbers::pi;
        return a;
    }
    const double ax = p0.getX(), ay = p0.getY(), bx = p1.getX(), by = p1.getY(), cx = p2.getX(), cy = p2.getY();
    // Four times the signed area of the triangle, so its sign gives the direction: positive when
    // the points run counter-clockwise. For (5,0), (0,5), (-5,0) it is 100, and the centre comes
    // out as (0,0).
    const double d = 2 * (ax * (by - cy) + bx * (cy - ay) + cx * (ay - by));
    a.Xc = ((ax * ax + ay * ay) * (by - cy) + (bx * bx + by * by) * (cy - ay) + (cx * cx + cy * cy) * (ay - by)) / d;
    a.Yc = ((ax * ax + ay * ay) * (cx - bx) + (bx * bx + by * by) * (ax - cx) + (cx * cx + cy * cy) * (bx - ax)) / d;
    a.Radius = std::hypot(ax - a.Xc, ay - a.Yc);
    const double start = std::atan2(ay - a.Yc, ax - a.Xc);
    const double end = std::atan2(cy - a.Yc, cx - a.Xc);
    double sweep = end - start;
    // atan2 jumps at 180 degrees, so the plain difference can have the wrong sign. From 170 to
    // -170 degrees it is -340; counter-clockwise one turn is added, giving 20. Clockwise arcs are
    // brought below zero in the same way.
    if (d > 0)
        while (sweep <= 0)
            sweep += 2 * std::numbers::pi;
    else
        while (sweep >= 0)
            sweep -= 2 * std::numbers::pi;
    a.Sweep = sweep;
    return a;
}

void ExpectSamePoint(double aX, double aY, const OGRPoint &aPoint, const std::string &aWhat)
{
    EXPECT_NEAR(aX, aPoint.getX(), GdalCmpTolerance) << aWhat;
    EXPECT_NEAR(aY, aPoint.getY(), GdalCmpTolerance) << aWhat;
}

/// The vertices of a GDAL ring or line against ours; a GDAL ring repeats its first vertex.
void ExpectSameVertices(const std::shared_ptr<ICadModelVertexListEntity> &aOurs, const OGRSimpleCurve &aGdal,
                        bool aRing, const std::string &aWhat)
{
    ASSERT_TRUE(aOurs) << aWhat;
    EXPECT_EQ(aOurs->Get_Closed(), aRing) << aWhat;
    // A square ring has five points in GDAL and four vertices plus the closed flag in ours.
    const int n = aGdal.getNumPoints() - (aRing ? 1 : 0);
    // Must be fatal, since the loop reads both sides by the same index.
    ASSERT_EQ(aOurs->Get_VertexCount(), n) << aWhat;
    for (int i = 0; i < n; ++i) {
        EXPECT_NEAR(aOurs->Get_Vertex(i).X, aGdal.getX(i), GdalCmpTolerance) << aWhat << " vertex " << i;
        EXPECT_NEAR(aOurs->Get_Vertex(i).Y, aGdal.getY(i), GdalCmpTolerance) << aWhat << " vertex " << i;
    }
}

/// Our arc or circle against GDAL's circular string of three points (or of five, closed, for a
/// gml:Circle, which GDAL makes of two half circles). Arcs given by centre and
/// bearings (aBearings) are read by GDAL with the angles counter-clockwise from east; ours are
/// bearings clockwise from north, the mirror image in the line through the centre at 45 degrees.
void ExpectSameArc(const std::shared_ptr<ICadModelEntity> &aOurs, const OGRSimpleCurve &aGdal, bool aBearings,
                   const std::string &aWhat)
{
    const bool fullCircle = aGdal.getNumPoints() == 5 && aGdal.get_IsClosed();
    ASSERT_TRUE(aGdal.getNumPoints() == 3 || fullCircle) << aWhat;
    OGRPoint p0, p1, p2;
    aGdal.getPoint(0, &p0);
    aGdal.getPoint(1, &p1);
    aGdal.getPoint(2, &p2);
    // For a full circle these three points cover just the first half: enough for centre and
    // radius, but the sweep has to be replaced by a whole turn below.
    TGdalCmpArc g = GdalCmpArcOf(p0, p1, p2);
    if (fullCircle)
        g.Sweep = 2 * std::numbers::pi;
    // An arc must also pass as a circle entity here, so centre and radius are checked once for
    // both kinds.
    auto circle = std::dynamic_pointer_cast<ICadModelCircleEntity>(aOurs);
    ASSERT_TRUE(circle) << aWhat;
    EXPECT_NEAR(circle->Get_InsertionPoint().X, g.Xc, GdalCmpTolerance) << aWhat;
    EXPECT_NEAR(circle->Get_InsertionPoint().Y, g.Yc, GdalCmpTolerance) << aWhat;
    EXPECT_NEAR(circle->Get_Radius(), g.Radius, GdalCmpTolerance) << aWhat;
    auto arc = std::dynamic_pointer_cast<ICadModelArcEntity>(aOurs);
    // A whole turn has to arrive as a true circle, not as an arc of 360 degrees, and has no ends
    // to compare.
    if (std::abs(std::abs(g.Sweep) - 2 * std::numbers::pi) < 1e-9) {
        EXPECT_EQ(aOurs->Get_EntityType(), cmeCircle) << aWhat;
        return;
    }
    ASSERT_TRUE(arc) << aWhat;
    // Lengths are compared without sign because the direction is only comparable when no mirroring
    // is involved; the branch below repeats the check with the sign.
    EXPECT_NEAR(std::abs(arc->Get_SweepAngle()) * g.Radius, std::abs(g.Sweep) * g.Radius, GdalCmpTolerance) << aWhat;
    const TCadPoint3D start = arc->GetStartPoint(), end = arc->GetEndPoint();
    if (!aBearings) {
        EXPECT_NEAR(arc->Get_SweepAngle() * g.Radius, g.Sweep * g.Radius, GdalCmpTolerance) << aWhat;
        ExpectSamePoint(start.X, start.Y, p0, aWhat + " start");
        ExpectSamePoint(end.X, end.Y, p2, aWhat + " end");
        return;
    }
    // Swaps the east and north offsets from the centre. With centre (100,200), the point (110,200)
    // at angle 0 from east becomes (100,210), which is bearing 0.
    const auto mirror = [&g](const OGRPoint &p) {
        return OGRPoint(g.Xc + (p.getY() - g.Yc), g.Yc + (p.getX() - g.Xc));
    };
    // Mirroring reverses the direction of travel, so our start belongs to GDAL's last point and
    // our end to its first.
    ExpectSamePoint(start.X, start.Y, mirror(p2), aWhat + " start (bearings)");
    ExpectSamePoint(end.X, end.Y, mirror(p0), aWhat + " end (bearings)");
}

void ExpectSameGeometry(const std::shared_ptr<ICadModelEntity> &aOurs, const OGRGeometry &aGdal, bool aBearings,
                        const std::string &aWhat)
{
    ASSERT_TRUE(aOurs) << aWhat;
    // Flattening drops the Z and M variants, so a point with a height takes the same branch as a
    // plain one.
    switch (wkbFlatten(aGdal.getGeometryType())) {
    case wkbPoint: {
        auto symbol = std::dynamic_pointer_cast<ICadModelSymbolEntity>(aOurs);
        ASSERT_TRUE(symbol) << aWhat;
        ExpectSamePoint(symbol->Get_InsertionPoint().X, symbol->Get_InsertionPoint().Y, *aGdal.toPoint(), aWhat);
        break;
    }
    case wkbLineString:
        EXPECT_EQ(aOurs->Get_EntityType(), cmePolyline) << aWhat;
        ExpectSameVertices(std::dynamic_pointer_cast<ICadModelVertexListEntity>(aOurs), *aGdal.toLineString(), false,
                           aWhat);
        break;
    case wkbPolygon: {
        const OGRPolygon &polygon = *aGdal.toPolygon();
        auto outline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(aOurs);
        ExpectSameVertices(outline, *polygon.getExteriorRing(), true, aWhat + " exterior");
        // The fatal checks inside ExpectSameVertices leave only that helper, so a null outline has
        // to be stopped again before it is dereferenced.
        ASSERT_TRUE(outline);
        // Interior rings are compared by position, so both readers must keep them in the same
        // order.
        ASSERT_EQ(outline->Interiors()->Get_Count(), polygon.getNumInteriorRings()) << aWhat;
        for (int i = 0; i < polygon.getNumInteriorRings(); ++i)
            ExpectSameVertices(std::dynamic_pointer_cast<ICadModelVertexListEntity>(outline->Interiors()->Item(i)),
                               *polygon.getInteriorRing(i), true, aWhat + " interior " + std::to_string(i));
        break;
    }
    case wkbCircularString:
        ExpectSameArc(aOurs, *aGdal.toCircularString(), aBearings, aWhat);
        break;
    // A geometry type without a comparison fails the test instead of passing unchecked.
    default:
        ADD_FAILURE() << aWhat << ": no comparison for " << aGdal.getGeometryName();
    }
}

class GmlReaderGdal : public testing::TestWithParam<const char *>
{
protected:
    cataloguetest::TScratchCatalogue FCatalogue;
};

TEST_P(GmlReaderGdal, ReadsWhatGdalReads)
{
    const QString path = testsupport::DataPath(QStringLiteral("gisformats/gml/") + QString::fromLatin1(GetParam()));
    // Our reader, as the convert command sets it up.
    const auto document = CmDocument::Create();
    TCadModelGmlReader reader(document);
    // The reader cannot ask about the axis order, so each fixture must settle it by its own
    // content; AxisOrderUndecided is checked for this after the read.
    reader.AllowAskForAxisOrder = false;
    reader.AllowGmlGeometriesWithEmptyGmlID = true;
    ASSERT_TRUE(reader.ReadFile(path)) << reader.ErrorText.toStdString();
    EXPECT_FALSE(reader.AxisOrderUndecided);
    // Entities keep their model space order within each layer, which matters because features are
    // paired with GDAL's by position and not by identifier.
    std::map<QString, std::vector<std::shared_ptr<ICadModelEntity>>> ours;
    const auto ms = document->Get_ModelSpace();
    for (int i = 0; i < ms->Get_Count(); ++i)
        ours[ms->Item(i)->Get_LayerName()].push_back(ms->Item(i));

    const TGdalDatasetPtr ds = OpenWithGdal(path);
    ASSERT_TRUE(ds) << CPLGetLastErrorMsg();
    // Features whose arcs are given by centre and bearings.
    const std::set<QString> bearingArcs = {QStringLiteral("L2")};
    size_t layers = 0;
    for (OGRLayer *layer : ds->GetLayers()) {
        ++layers;
        const QString name = QString::fromUtf8(layer->GetName());
        // Indexing the map adds an empty entry for a layer we did not read, and the count check
        // then fails if GDAL has features in it.
        const auto &entities = ours[name];
        // Fatal, because the loop below takes one entity for each GDAL feature without checking
        // the range.
        ASSERT_EQ(qint64(entities.size()), layer->GetFeatureCount()) << name.toStdString();
        size_t index = 0;
        for (const auto &feature : *layer) {
            // The index moves on before the label is built, so failure messages count features
            // from 1.
            const auto &entity = entities[index++];
            const std::string what = name.toStdString() + " #" + std::to_string(index);
            const QString xdata = entity->Get_XDataString();
            for (int f = 0; f < feature->GetFieldCount(); ++f) {
                const QString field = QString::fromUtf8(feature->GetFieldDefnRef(f)->GetNameRef());
                const QString value = QString::fromUtf8(feature->GetFieldAsString(f));
                // The identifier is kept as the entity's handle, while other attributes are in the
                // extended data string. There the value is escaped and has to be unescaped first;
                // fid is not compared.
                if (field == QLatin1String("gml_id")) {
                    EXPECT_EQ(entity->Get_Handle(), value) << what;
                } else if (field != QLatin1String("fid")) {
                    EXPECT_EQ(KvUnescape(KvGetValue(xdata, field)), value) << what << " " << field.toStdString();
                }
            }
            ASSERT_TRUE(feature->GetGeometryRef()) << what;
            ExpectSameGeometry(entity, *feature->GetGeometryRef(), bearingArcs.count(entity->Get_Handle()) > 0, what);
        }
    }
    // Every GDAL layer has an entry in the map by now, so a larger map means that we produced a
    // layer GDAL does not have.
    EXPECT_EQ(layers, ours.size()) << "the same layers";
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GmlReaderGdal,
                         testing::Values("wfs20_members.gml", "wfs11_featuremembers.gml", "gml2_holes_coordinates.gml",
                                         "other_prefix.gml", "arcs.gml", "epsg2180_northing_first.gml",
                                         "gml2_coord_and_circle.gml"),
                         [](const testing::TestParamInfo<const char *> &aInfo) {
                             // Test names may not contain a dot, so the extension is cut: arcs.gml
                             // becomes arcs. The part before the first dot must therefore differ
                             // between fixtures.
                             std::string name = aInfo.param;
                             return name.substr(0, name.find('.'));
                         });

} // namespace
