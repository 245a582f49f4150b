/*
 * Runs the buffer function on small drawings and checks the outlines it returns by area and
 * extent. A recording source supplies entities, distance and mode and collects the messages; a
 * helper runs the function into a new document and gathers the closed polylines. Rounded results
 * are compared with a GEOS buffer of the same shape, flat-ended ones with plain arithmetic.
 */
#include "GdalBuffers.h"

#include "CadModelImpl.h"
#include "GdalTestSupport.h"

#include <gdal_priv.h>
#include <ogr_geometry.h>

#include <gtest/gtest.h>

#include <cmath>

using namespace gdaltest;

namespace {

/// Stands in for the main window: hands over the entities and records the messages.
class RecordingBufferSource : public TGDALBuffers::IGDALBuffers
{
public:
    std::shared_ptr<ICadModelEntities> Entities;
    double Distance = 1;
    bool Rounded = true;
    QStringList Errors, Infos;

    void GetSourceEntities(std::shared_ptr<ICadModelEntities> &aEntities) override { aEntities = Entities; }
    double GetDistance() override { return Distance; }
    // The largest distance between a chord and its arc when a circle is broken into segments; the
    // tolerance of the circle test rests on it.
    double GetArrow() override { return 0.1; }
    bool GetNewMode() override { return Rounded; }
    void ShowError(const QString &aText) override { Errors << aText; }
    void ShowInfo(const QString &aText) override { Infos << aText; }
};

std::shared_ptr<RecordingBufferSource> BuffersSource(bool aRounded)
{
    auto source = std::make_shared<RecordingBufferSource>();
    source->Entities = CmDocument::Create()->Get_ModelSpace();
    source->Rounded = aRounded;
    return source;
}

/// The closed result polylines of a buffer run.
std::vector<std::shared_ptr<ICadModelPolylineEntity>> BuffersRun(const std::shared_ptr<RecordingBufferSource> &aSource,
                                                                 int &aCount)
{
    auto result = CmDocument::Create();
    aCount = TGDALBuffers::EntityBuffer(aSource, result);
    // Reported errors fail the test with their own text, whereas infos are recorded but not
    // checked.
    EXPECT_TRUE(aSource->Errors.isEmpty()) << aSource->Errors.join('\n').toStdString();
    std::vector<std::shared_ptr<ICadModelPolylineEntity>> outlines;
    for (int i = 0; i < result->Get_ModelSpace()->Get_Count(); ++i) {
        auto polyline = std::dynamic_pointer_cast<ICadModelPolylineEntity>(result->Get_ModelSpace()->Item(i));
        EXPECT_TRUE(polyline) << "entity " << i << " is no polyline";
        // An entity of another kind has already failed the test above; it is skipped so that the
        // null pointer is not used.
        if (polyline) {
            EXPECT_TRUE(polyline->Get_Closed());
            outlines.push_back(polyline);
        }
    }
    return outlines;
}

double BuffersGeosArea(const char *aWkt, double aDistance)
{
    // The 30 segments per quarter circle must equal those of the tested function. An arc made of
    // chords loses a little area, so another number would break the 1e-6 tolerance.
    std::unique_ptr<OGRGeometry> buffer(Wkt(aWkt)->Buffer(aDistance, 30));
    return buffer->toPolygon()->get_Area();
}

// Counter-clockwise and without a repeated first point; the ring is closed by Set_Closed.
const TCadPoint3DArray BuffersSquare{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};

} // namespace

TEST(GdalBuffers, RoundedBufferOfASquareIsItsOuterOutlineOnly)
{
    // Without GEOS, Buffer returns null and BuffersGeosArea would dereference it, so the test has
    // to stop here.
    ASSERT_TRUE(OGRGeometryFactory::haveGEOS());
    // The direction of the vertices decides which side is the outer one, so both directions must
    // give the same outline.
    for (bool reversed : {false, true}) {
        SCOPED_TRACE(reversed ? "clockwise" : "counter-clockwise");
        auto source = BuffersSource(true);
        TCadPoint3DArray square = BuffersSquare;
        if (reversed)
            std::reverse(square.begin(), square.end());
        auto polyline = source->Entities->Add3DPoly(square);
        polyline->Set_Closed(true);
        polyline->Set_XDataString(QStringLiteral("Nr=1"));
        int count = 0;
        const auto outlines = BuffersRun(source, count);
        ASSERT_EQ(count, 1);
        ASSERT_EQ(outlines.size(), 1u);
        // The sign of the area depends on direction, hence the absolute value. Expected is a
        // little under 100 + 4 * 10 * 1 + pi, about 143.14; a ring buffer would also bring an
        // inner 8 by 8 outline.
        EXPECT_NEAR(std::abs(outlines[0]->Area()), BuffersGeosArea("POLYGON ((0 0,10 0,10 10,0 10,0 0))", 1), 1e-6);
        // 30 segments per quarter circle at each of the four corners.
        EXPECT_GE(outlines[0]->Get_VertexCount(), 4 * 30);
        EXPECT_TRUE(outlines[0]->Get_XDataString().contains(TGDALBuffers::KeyAttribute));
    }
}

TEST(GdalBuffers, RoundedBufferOfALineAndOfACircle)
{
    auto source = BuffersSource(true);
    source->Entities->Add3DPoly(TCadPoint3DArray{{0, 0, 0}, {10, 0, 0}, {10, 5, 0}});
    source->Entities->AddCircle({50, 50, 0}, 5);
    source->Entities->AddPoint({100, 100, 0});
    source->Entities->AddText(QStringLiteral("nic"), {0, 0, 0}, 1);
    int count = 0;
    const auto outlines = BuffersRun(source, count);
    ASSERT_EQ(count, 2); // the point and the text give nothing
    ASSERT_EQ(outlines.size(), 2u);
    double lineArea = 0, circleArea = 0;
    for (const auto &outline : outlines) {
        TCadPoint3D minPoint, maxPoint;
        // The extent tells the two outlines apart without relying on their order: the line's
        // begins near x = -1, the circle's near 44.
        outline->GetBoundingBox(minPoint, maxPoint);
        (minPoint.X < 20 ? lineArea : circleArea) = std::abs(outline->Area());
    }
    // Two strips of 20 and 10 overlap by 1; two half circles at the ends and a quarter at the bend
    // bring the area to about 32.9.
    EXPECT_NEAR(lineArea, BuffersGeosArea("LINESTRING (0 0,10 0,10 5)", 1), 1e-6);
    // The circle's chords lie within the sagitta 0.1 of it: the outline is nearly a circle of radius 6.
    EXPECT_NEAR(circleArea, M_PI * 36, M_PI * 36 * 0.02);
}

TEST(GdalBuffers, FlatEndedBuffersAreOffsets)
{
    for (bool reversed : {false, true}) {
        auto source = BuffersSource(false);
        TCadPoint3DArray square = BuffersSquare;
        if (reversed)
            std::reverse(square.begin(), square.end());
        source->Entities->Add3DPoly(square)->Set_Closed(true);
        // An open line of length 10, far enough from the square for the two outlines not to meet.
        source->Entities->Add3DPoly(TCadPoint3DArray{{100, 0, 0}, {110, 0, 0}});
        source->Entities->AddCircle({50, 50, 0}, 5); // no vertices: skipped
        int count = 0;
        const auto outlines = BuffersRun(source, count);
        ASSERT_EQ(count, 2);
        ASSERT_EQ(outlines.size(), 2u);
        // Corners stay sharp in this mode, so the side is 10 + 2 * 1 = 12 and the area exactly
        // 144, not the 143.14 of the rounded mode. Results come in the order of the source
        // entities.
        EXPECT_NEAR(std::abs(outlines[0]->Area()), 12.0 * 12.0, 1e-9) << (reversed ? "clockwise" : "counter-clockwise");
        // The line's outline reaches 1 beyond both ends.
        EXPECT_NEAR(std::abs(outlines[1]->Area()), 12.0 * 2.0, 1e-9);
        TCadPoint3D minPoint, maxPoint;
        outlines[1]->GetBoundingBox(minPoint, maxPoint);
        EXPECT_NEAR(minPoint.X, 99, 1e-9);
        EXPECT_NEAR(maxPoint.X, 111, 1e-9);
    }
}
