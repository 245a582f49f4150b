// Centre lines of elongated polygons: rectangles whose start vertex decides the cut, too few
// points, and a bent road strip against its known axis.
#include "common/CadTypesTools.h"
#include "common/PointListImpl.h"
#include "common/RvxGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{

std::shared_ptr<IPointList> Ring(std::vector<TCadPoint3D> pts)
{
    auto list = std::make_shared<TInterfacedPointList>();
    for (const TCadPoint3D &p : pts)
        list->AddPoint(p);
    return list;
}

} // namespace

TEST(CenterLine, RectangleGivesTheLineBetweenTheSidesThatItsStartVertexCuts)
{
    struct Case
    {
        std::vector<TCadPoint3D> ring;
        TCadPoint3D first, last;
    } cases[] = {
        {{{0, 0, 0}, {100, 0, 0}, {100, 10, 0}, {0, 10, 0}}, {0.0001, 5, 0}, {99.9999, 5, 0}},
        // Listed from the other corner: the one cut runs across the long sides.
        {{{0, 0, 0}, {0, 10, 0}, {100, 10, 0}, {100, 0, 0}}, {50, 0.0001, 0}, {50, 9.9999, 0}},
    };
    for (const Case &c : cases)
    {
        const auto line = TPointListTools::ComputeCenterLine(Ring(c.ring));
        ASSERT_EQ(line->Count(), 2);
        EXPECT_NEAR(line->GetX(0), c.first.X, 1e-9);
        EXPECT_NEAR(line->GetY(0), c.first.Y, 1e-9);
        EXPECT_NEAR(line->GetX(1), c.last.X, 1e-9);
        EXPECT_NEAR(line->GetY(1), c.last.Y, 1e-9);
    }
}

TEST(CenterLine, FewerThanFourPointsGiveAnEmptyLine)
{
    EXPECT_EQ(TPointListTools::ComputeCenterLine(Ring({{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}))->Count(), 0);
    EXPECT_EQ(TPointListTools::ComputeCenterLine(nullptr)->Count(), 0);
    // Five points of which simplification leaves a triangle.
    EXPECT_EQ(TPointListTools::ComputeCenterLine(
                  Ring({{0, 0, 0}, {5, 0, 0}, {10, 0, 0}, {5, 5, 0}, {2.5, 2.5, 0}}))
                  ->Count(),
              0);
}

TEST(CenterLine, CurvedRoadStripFollowsItsAxisWithTheVertexHeights)
{
    // Axis: an arc of radius 100 about the origin from -60 to 60 degrees; the road is 6 m wide,
    // a vertex every 10 degrees on each edge (far enough off the chords to survive the 0.1 m
    // simplification), heights rising along the road.
    constexpr double pi = 3.14159265358979323846;
    std::vector<TCadPoint3D> left, right;
    for (int i = 0; i <= 12; ++i)
    {
        const double a = (-60.0 + 10.0 * i) * pi / 180;
        left.push_back({103 * std::cos(a), 103 * std::sin(a), 200.0 + i});
        right.push_back({97 * std::cos(a), 97 * std::sin(a), 200.0 + i});
    }
    // The ring starts so that its edge from vertex 1 to vertex 2 is the start cap, the one edge
    // cut in every try: R1, R0, L0, L1 .. L12, R12 .. R2.
    std::vector<TCadPoint3D> ring{right[1], right[0]};
    for (const TCadPoint3D &p : left)
        ring.push_back(p);
    for (std::size_t i = right.size() - 1; i >= 2; --i)
        ring.push_back(right[i]);

    const auto line = TPointListTools::ComputeCenterLine(Ring(ring));
    ASSERT_GE(line->Count(), 13);
    double length = 0;
    for (int i = 0; i < line->Count(); ++i)
    {
        const double x = line->GetX(i), y = line->GetY(i);
        EXPECT_NEAR(std::hypot(x, y), 100, 0.2) << i;
        // Each centre point carries the height of the vertex its rung started from.
        const double z = line->GetZ(i);
        EXPECT_TRUE(z == std::round(z) && z >= 200 && z <= 212) << i;
        if (i)
            length += std::hypot(x - line->GetX(i - 1), y - line->GetY(i - 1));
    }
    // From cap to cap, in either direction along the road.
    const double firstAngle = std::atan2(line->GetY(0), line->GetX(0)) * 180 / pi;
    const double lastAngle =
        std::atan2(line->GetY(line->Count() - 1), line->GetX(line->Count() - 1)) * 180 / pi;
    EXPECT_NEAR(std::fabs(firstAngle), 60, 0.01);
    EXPECT_NEAR(std::fabs(lastAngle), 60, 0.01);
    EXPECT_NEAR(firstAngle, -lastAngle, 0.01);
    EXPECT_NEAR(length, 100 * 2 * pi / 3, 0.5);
}
