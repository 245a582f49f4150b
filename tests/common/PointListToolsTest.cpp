// Geometry on point lists: measures, searches, polygons and intersections, simplification and
// conversions.
#include "CadTypesTools.h"
#include "PointListImpl.h"
#include "SysErrors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace {

using std::numbers::pi;

// Builds a list that the returned pointer alone owns, so a test may change it in place without
// touching another test's data.
std::shared_ptr<IPointList> Pts(std::initializer_list<TCadPoint3D> aPoints)
{
    auto list = std::make_shared<TInterfacedPointList>();
    for (const TCadPoint3D &p : aPoints)
        list->AddPoint(p);
    return list;
}

// Without a third argument the point lies in the plane at height zero, which keeps the purely
// horizontal cases short.
TCadPoint3D P(double x, double y, double z = 0)
{
    return CadPoint3D(x, y, z);
}

// Counter-clockwise square 0..10 without a repeated first point.
std::shared_ptr<IPointList> Square()
{
    return Pts({P(0, 0), P(10, 0), P(10, 10), P(0, 10)});
}

// A U open at the top; its vertex mean (5, 6.67) lies in the notch.
std::shared_ptr<IPointList> UShape()
{
    return Pts({P(0, 0), P(10, 0), P(10, 10), P(8, 10), P(8, 2), P(2, 2), P(2, 10), P(0, 10)});
}

// Compares the list with the expected points in order. It returns nothing because gtest's ASSERT
// macros need a void function.
void ExpectPoints(const std::shared_ptr<IPoint3DList> &l,
                  std::initializer_list<TCadPoint3D> expected)
{
    // A wrong count ends this helper before an index out of range is read; the calling test
    // carries on with its next statement.
    ASSERT_EQ(l->Count(), static_cast<int>(expected.size()));
    int i = 0;
    for (const TCadPoint3D &e : expected) {
        EXPECT_TRUE(SameCadPoint3D(l->Get_Item(i), e))
            << "point " << i << ": " << l->GetX(i) << " " << l->GetY(i) << " " << l->GetZ(i);
        ++i;
    }
}

} // namespace

TEST(PointListTools, AreaSignFollowsOrientationWithImpliedClosingEdge)
{
    auto cw = Pts({P(0, 0), P(0, 10), P(10, 10), P(10, 0)});
    // The four points do not repeat the first, so the side from (10,0) back to (0,0) is implied;
    // without it the square would not have area 100.
    EXPECT_DOUBLE_EQ(TPointListTools::Area(cw), 100.0);
    TPointListTools::Reverse(*cw->AsTPointList());
    EXPECT_DOUBLE_EQ(TPointListTools::Area(*cw->AsTPointList()), -100.0);
    // A repeated closing point changes nothing.
    cw->AddPoint(cw->FirstPoint());
    EXPECT_DOUBLE_EQ(cw->Area(), -100.0);
    // The outline is the 10 by 10 square less a notch 6 wide and 8 deep, 52 in all, and negative
    // because its points run counter-clockwise.
    EXPECT_DOUBLE_EQ(TPointListTools::Area(UShape()), -(100.0 - 6.0 * 8.0));
}

TEST(PointListTools, AreaAtZoneCoordinatesKeepsItsSquareMillimetres)
{
    // A parcel corner list in a 2000 zone: the plain cross products of millions of metres would
    // give -9.6016 here.
    auto parcel = Pts({P(5600000.1, 6500000.2), P(5600003.4, 6500000.7), P(5600001.3, 6500004.9), P(5599999.8, 6500002.6)});
    // Taken from (5600000, 6500000) the corners are (0.1,0.2), (3.4,0.7), (1.3,4.9), (-0.2,2.6);
    // their cross products sum to 19.2, half of which is 9.6. The products of the full coordinates
    // are near 3.64e13, where neighbouring doubles lie about 0.008 apart, so the sum must be
    // formed from differences.
    EXPECT_NEAR(TPointListTools::Area(parcel), -9.6, 1e-6);
    EXPECT_NEAR(TPointListTools::Area(*parcel->AsTPointList()), -9.6, 1e-6);
}

TEST(PointListTools, LengthsAndCentreOfMass)
{
    auto l = Pts({P(0, 0, 0), P(3, 4, 100)});
    // The 100 m height difference is ignored, leaving the 3-4-5 triangle. Closing two points walks
    // the same segment back, hence 10.
    EXPECT_DOUBLE_EQ(TPointListTools::LengthHorizontal(l, false), 5.0);
    EXPECT_DOUBLE_EQ(TPointListTools::LengthHorizontal(l, true), 10.0);
    EXPECT_DOUBLE_EQ(TPointListTools::LengthHorizontal(Pts({P(1, 1)}), true), 0.0);
    // Segments count from 0, and index 1 of a two-point list is the closing segment back to the
    // start; index 2 has no segment and raises an error.
    EXPECT_DOUBLE_EQ(TPointListTools::SegmentLengthHorizontal(l, 1), 5.0);
    EXPECT_THROW(TPointListTools::SegmentLengthHorizontal(l, 2), EListError);

    double x = 1, y = 1, z = 1;
    // An empty list overwrites the outputs with zeros, so the ones set above must not survive.
    TPointListTools::CenterOfMass(Pts({}), x, y, z);
    EXPECT_EQ(x + y + z, 0.0);
    // This is the plain mean of the vertices, not an area centroid: X is (0 + 4 + 4 + 0) / 4 = 2
    // and Z is (0 + 2 + 4 + 0) / 4 = 1.5.
    TPointListTools::CenterOfMass(Pts({P(0, 0, 0), P(4, 0, 2), P(4, 4, 4), P(0, 0, 0)}), x, y, z);
    EXPECT_DOUBLE_EQ(x, 2.0); // the repeated point counts twice
    EXPECT_DOUBLE_EQ(y, 1.0);
    EXPECT_DOUBLE_EQ(z, 1.5);
}

TEST(PointListTools, TransformationsActOnEveryPoint)
{
    // The list is edited in place, so each call starts from the result checked just before it and
    // the steps cannot be reordered.
    auto l = Pts({P(1, 0, 1), P(2, 0, 3)});
    TPointListTools::Translate(l, P(1, 1, 1));
    ExpectPoints(l, {P(2, 1, 2), P(3, 1, 4)});
    // Each coordinate has its own factor: (2,1,2) becomes (2 * 2, 1 * -1, 2 * 0.5) = (4,-1,1).
    TPointListTools::Multiply(l, P(2, -1, 0.5));
    ExpectPoints(l, {P(4, -1, 1), P(6, -1, 2)});
    // A positive angle turns counter-clockwise: the offset (2,0) becomes (0,2), moving (6,-1) to
    // (4,1). The centre's height 50 plays no part and heights stay as they were.
    TPointListTools::Rotate(l, P(4, -1, 50), pi / 2);
    ExpectPoints(l, {P(4, -1, 1), P(4, 1, 2)});
    // Scaling, unlike rotation, includes the height: the offset (0,2,1) from the centre becomes
    // (0,6,3), giving (4,5,4).
    TPointListTools::Scale(l, P(4, -1, 1), 3);
    ExpectPoints(l, {P(4, -1, 1), P(4, 5, 4)});
    TPointListTools::SwapXY(l);
    ExpectPoints(l, {P(-1, 4, 1), P(5, 4, 4)});
}

TEST(PointListTools, LengthenPolylineAtEitherEnd)
{
    auto l = Pts({P(0, 0, 7), P(10, 0, 7), P(10, 10, 7)});
    // Each end moves along its own segment, away from the neighbouring point: the first goes 2 to
    // the left, the last 2 upwards. The middle point and the heights stay.
    TPointListTools::LengthenPolyline(l, 2, true, true);
    ExpectPoints(l, {P(-2, 0, 7), P(10, 0, 7), P(10, 12, 7)});
    // A negative length shortens, here only at the end, from 12 back to 11.
    TPointListTools::LengthenPolyline(l, -1, false, true);
    ExpectPoints(l, {P(-2, 0, 7), P(10, 0, 7), P(10, 11, 7)});
    // The first two points are a millionth apart, too close to give a direction, so the list must
    // stay unchanged rather than be thrown far off.
    auto degenerate = Pts({P(5, 5), P(5, 5.000001), P(6, 6)});
    TPointListTools::LengthenPolyline(degenerate, 3, true, false);
    ExpectPoints(degenerate, {P(5, 5), P(5, 5.000001), P(6, 6)});
}

TEST(PointListTools, VectorIndexNumbering)
{
    // Segments are numbered from 1 here, so that 0 can mean no match: segment 1 joins points 0 and
    // 1, segment 2 joins points 1 and 2.
    auto open = Pts({P(0, 0), P(1, 0), P(1, 1)});
    struct Case
    {
        bool closed;
        double x1, y1, x2, y2;
        int expected;
    };
    const Case cases[] = {
        {false, 1, 1, 1, 0, 2},         // reversed direction still matches
        {false, 0, 0, 1, 0, 1},
        {false, 0.0009, 0, 1, 0.0009, 1}, // within 0.001
        {false, 0.001, 0, 1, 0, 0},     // tolerance is strict
        {false, 1, 1, 0, 0, 0},         // the closing segment does not exist when open
        {true, 1, 1, 0, 0, 0},          // closing segment: 0, indistinguishable from no match
        {true, 1, 0, 1, 1, 2},
        {false, 5, 5, 6, 6, 0},
    };
    // The last argument is the tolerance for the end points; the rows with 0.0009 and 0.001 lie on
    // either side of it.
    for (const Case &c : cases)
        EXPECT_EQ(TPointListTools::VectorIndex(open, c.closed, c.x1, c.y1, c.x2, c.y2, 0.001),
                  c.expected)
            << c.x1 << " " << c.y1 << " " << c.x2 << " " << c.y2 << " closed " << c.closed;
}

TEST(PointListTools, EqualsAndUniformZ)
{
    auto a = Pts({P(0, 0, 0), P(1, 1, 1)});
    // These are the points of the first list in reverse, one height off by 0.00005, so a match
    // needs both the flag for reversed order and the tolerance.
    auto b = Pts({P(1, 1, 1), P(0, 0, 0.00005)});
    EXPECT_FALSE(TPointListTools::Equals(a, b, false));
    EXPECT_TRUE(TPointListTools::Equals(a, b, true));
    // Lists of different length are unequal, even though the points they share agree.
    EXPECT_FALSE(TPointListTools::Equals(a, Pts({P(0, 0, 0)}), true));

    double z = -1;
    // An empty list counts as uniform but has no height to report, so the output keeps its earlier
    // value.
    EXPECT_TRUE(TPointListTools::HasUniformZ(Pts({}), z));
    EXPECT_EQ(z, -1.0);
    EXPECT_TRUE(TPointListTools::HasUniformZ(Pts({P(1, 2, 5), P(3, 4, 5)}), z));
    EXPECT_EQ(z, 5.0);
    // Heights are compared exactly; a difference of a ten-millionth is enough to answer no.
    EXPECT_FALSE(TPointListTools::HasUniformZ(Pts({P(1, 2, 5), P(3, 4, 5.0000001)})));
}

TEST(PointListTools, PointSearchesAreExact)
{
    auto l = Pts({P(1, 2, 3), P(1, 2, 4), P(1, 2, 3)});
    // The same point stands at indexes 0 and 2, and the first is returned. A miss gives -1, with
    // no tolerance even at the seventh decimal.
    EXPECT_EQ(TPointListTools::PointIndex(l, 1, 2, 3), 0);
    EXPECT_EQ(TPointListTools::PointIndex(l, 1, 2, 4), 1);
    EXPECT_EQ(TPointListTools::PointIndex(l, 1, 2, 3.0000001), -1);
    EXPECT_EQ(l->PointIndex(1, 2, 4), 1);
    // Seen as a plane list, the overload without a height is chosen, and the three points
    // differing only in Z all match; the first wins.
    const std::shared_ptr<IPoint2DList> plane = l;
    EXPECT_EQ(TPointListTools::PointIndex(plane, 1, 2), 0);
    EXPECT_EQ(TPointListTools::PointIndex(plane, 1.0000001, 2), -1);
}

TEST(PointListTools, ConvexityInBothOrientationsWithAngleLimit)
{
    // The second argument is the largest angle allowed at a vertex. The square's right angles are
    // well below it, in either orientation.
    EXPECT_TRUE(TPointListTools::IsConvex(Square(), 0.99 * pi));
    auto cw = Square();
    cw->Reverse();
    EXPECT_TRUE(TPointListTools::IsConvex(cw, 0.99 * pi));
    EXPECT_FALSE(TPointListTools::IsConvex(UShape(), 0.99 * pi));
    // A flat vertex (180 degrees) exceeds a limit below pi.
    auto flat = Pts({P(0, 0), P(5, 0), P(10, 0), P(10, 10), P(0, 10)});
    EXPECT_FALSE(TPointListTools::IsConvex(flat, 0.99 * pi));
    // Right angles fail a limit of 80 degrees.
    EXPECT_FALSE(TPointListTools::IsConvex(Square(), 80.0 / 180.0 * pi));

    const TCadPoint3DArray quad{P(0, 0), P(4, 1), P(5, 5), P(1, 4)};
    EXPECT_TRUE(TPointListTools::IsConvex(quad, 3.1101767270538954));
    // Moving the third corner in to (1.5,1.5) makes the outline turn right there while the other
    // corners turn left, so it is no longer convex.
    const TCadPoint3DArray dart{P(0, 0), P(4, 1), P(1.5, 1.5), P(1, 4)};
    EXPECT_FALSE(TPointListTools::IsConvex(dart, 3.1101767270538954));
}

TEST(PointListTools, ClosestCenterAndProjectedPoints)
{
    auto l = Pts({P(0, 0, 0), P(10, 0, 10), P(10, 10, 20)});
    // The candidates are segment middles, not vertices: (5,0,5) and (10,5,15). The second is about
    // 1.4 from (9,4), and its height is the mean of 10 and 20.
    const TCadPoint3D mid = TPointListTools::GetHorizontalClosestCenterPoint(l, P(9, 4), false);
    EXPECT_TRUE(mid.IsEqual(P(10, 5, 15)));
    const TCadPoint3D closing =
        TPointListTools::GetHorizontalClosestCenterPoint(l, P(4, 6), true);
    EXPECT_TRUE(closing.IsEqual(P(5, 5, 10)));
    // With no segments to choose from the result is the zero point, which a caller cannot tell
    // from a real middle at the origin.
    EXPECT_TRUE(TPointListTools::GetHorizontalClosestCenterPoint(Pts({}), P(1, 1), true).IsZero());

    // The outputs start at values that none of the results below has, so one left unset would
    // show.
    double fromBegin = -1, fromSegment = -1, fromRef = -1;
    int segment = -5;
    bool projected = false;
    TCadPoint3D r = TPointListTools::GetHorizontalClosestProjectedPoint(
        l, P(4, -3), false, fromBegin, fromSegment, fromRef, segment, projected);
    // The foot of the perpendicular lies 4 along the first segment, and its height is
    // interpolated: 10 * 4 / 10 = 4. Segments are numbered from 1.
    EXPECT_TRUE(SameCadPoint3D(r, P(4, 0, 4)));
    EXPECT_TRUE(projected);
    EXPECT_EQ(segment, 1);
    EXPECT_DOUBLE_EQ(fromBegin, 4.0);
    EXPECT_DOUBLE_EQ(fromSegment, 4.0);
    EXPECT_DOUBLE_EQ(fromRef, 3.0);

    r = TPointListTools::GetHorizontalClosestProjectedPoint(l, P(13, 6), false, fromBegin,
                                                            fromSegment, fromRef, segment,
                                                            projected);
    // The foot lies 6 up the second segment, so the distance from the start is 10 + 6 = 16 and the
    // height 10 + 6 = 16.
    EXPECT_TRUE(SameCadPoint3D(r, P(10, 6, 16)));
    EXPECT_EQ(segment, 2);
    EXPECT_DOUBLE_EQ(fromBegin, 16.0);
    EXPECT_DOUBLE_EQ(fromSegment, 6.0);

    // Beyond the outer corner no foot exists: the corner itself, numbered segment + 1.
    r = TPointListTools::GetHorizontalClosestProjectedPoint(l, P(12, -2), false, fromBegin,
                                                            fromSegment, fromRef, segment,
                                                            projected);
    EXPECT_TRUE(r.IsEqual(P(10, 0, 10)));
    EXPECT_FALSE(projected);
    EXPECT_EQ(segment, 2);
    EXPECT_DOUBLE_EQ(fromBegin, 10.0);
    EXPECT_DOUBLE_EQ(fromSegment, 10.0);
    // The corner (10,0) differs from (12,-2) by 2 in both directions.
    EXPECT_DOUBLE_EQ(fromRef, std::sqrt(8.0));

    // Near the closing segment only when closed.
    r = TPointListTools::GetHorizontalClosestProjectedPoint(l, P(3, 7), true, fromBegin,
                                                            fromSegment, fromRef, segment);
    // The foot falls on the middle of the closing segment, after the 20 of the two drawn sides and
    // half of a diagonal of length sqrt(200), which is sqrt(50).
    EXPECT_TRUE(SameCadPoint3D(r, P(5, 5, 10)));
    EXPECT_EQ(segment, 3);
    EXPECT_DOUBLE_EQ(fromBegin, 20.0 + std::sqrt(50.0));

    // An empty list sets nothing.
    fromRef = 123;
    TPointListTools::GetHorizontalClosestProjectedPoint(Pts({}), P(1, 1), true, fromBegin,
                                                        fromSegment, fromRef);
    // The marker survives, so a caller must set its own starting values before asking about a list
    // that may be empty.
    EXPECT_EQ(fromRef, 123.0);
}

TEST(PointListTools, PointAtDistanceAlongPolyline)
{
    auto l = Pts({P(0, 0, 0), P(10, 0, 10), P(10, 10, 20)});
    struct Case
    {
        double distance;
        bool closed;
        int segment;
        TCadPoint3D point;
    };
    // Here segments count from 0, and -1 means no point. Distance 0 itself gives -1, a distance
    // that ends exactly on a vertex belongs to the segment before it (10 gives segment 0), and
    // 20.5 runs past the open length of 20. Closed, 20 + sqrt(50) is half way along segment 2.
    const Case cases[] = {
        {0, false, -1, P(0, 0, 0)},  {2.5, false, 0, P(2.5, 0, 2.5)},
        {10, false, 0, P(10, 0, 10)}, {15, false, 1, P(10, 5, 15)},
        {20, false, 1, P(10, 10, 20)}, {20.5, false, -1, P(0, 0, 0)},
        {20 + std::sqrt(50.0), true, 2, P(5, 5, 10)},
    };
    for (const Case &c : cases) {
        int segment = 99;
        const TCadPoint3D p =
            TPointListTools::GetHorizontalProjectedPoint(l, c.distance, c.closed, segment);
        EXPECT_EQ(segment, c.segment) << c.distance;
        // With segment -1 the returned point carries no meaning, so the one in the table is not
        // compared.
        if (segment >= 0) {
            EXPECT_TRUE(SameCadPoint3D(p, c.point)) << c.distance;
        }
    }
}

TEST(PointListTools, PointsInPolygonAcceptVerticesExactly)
{
    auto square = Square();
    // (10, 10) is outside by the even-odd rule, but it is a vertex.
    EXPECT_FALSE(TPointListTools::IsPointInPolygon(square, 10, 10));
    EXPECT_TRUE(TPointListTools::IsPointsInPolygon(square, Pts({P(5, 5), P(10, 10)})));
    // The vertex exception is exact: a millimetre above the corner the point is simply outside.
    EXPECT_FALSE(TPointListTools::IsPointsInPolygon(square, Pts({P(5, 5), P(10, 10.001)})));
    // On an empty set "all inside" holds and "some inside" does not, so the two methods differ
    // here.
    EXPECT_TRUE(TPointListTools::IsPointsInPolygon(square, Pts({})));
    EXPECT_FALSE(TPointListTools::IsSomePointsInPolygon(square, Pts({})));
    // (20,20) is outside; the vertex (10,10) alone makes the answer yes.
    EXPECT_TRUE(TPointListTools::IsSomePointsInPolygon(square, Pts({P(20, 20), P(10, 10)})));
    EXPECT_FALSE(TPointListTools::IsPointInPolygon(Pts({}), 0, 0));

    auto u = UShape();
    // The three points lie in the notch, in the left arm and in the bar at the bottom, so a test
    // against the bounding box alone would fail on the first.
    EXPECT_FALSE(TPointListTools::IsPointInPolygon(u, 5, 6));
    EXPECT_TRUE(TPointListTools::IsPointInPolygon(u, 1, 9));
    EXPECT_TRUE(TPointListTools::IsPointInPolygon(*u->AsTPointList(), 5, 1));
}

TEST(PointListTools, PolylineInPolygonFailsOnTouchOrCrossing)
{
    auto u = UShape();
    // The path runs along the bottom bar and up the right arm without meeting the outline.
    EXPECT_TRUE(TPointListTools::IsPolylineInPolygon(u, Pts({P(1, 1), P(9, 1), P(9, 9)})));
    // Both ends inside the arms, but the line crosses the notch.
    EXPECT_FALSE(TPointListTools::IsPolylineInPolygon(u, Pts({P(1, 9), P(9, 9)})));
    // A vertex on a polygon vertex fails through the shared end point.
    EXPECT_FALSE(TPointListTools::IsPolylineInPolygon(u, Pts({P(1, 1), P(2, 2)})));
    // An empty polyline has nothing that could leave the polygon.
    EXPECT_TRUE(TPointListTools::IsPolylineInPolygon(u, Pts({})));
}

TEST(PointListTools, PolylineIntersectionsListsCrossingPoints)
{
    auto square = Pts({P(0, 0), P(10, 0), P(10, 10), P(0, 10)});
    auto line = Pts({P(-5, 5), P(15, 5)});
    auto found = std::make_shared<TInterfacedPointList>();
    // Open, the square has no left side.
    EXPECT_TRUE(TPointListTools::PolylinesIntersections(square, line, false, false, found));
    // Only the right side x = 10 is met, because the left side of the square is its closing
    // segment.
    ExpectPoints(found, {P(10, 5)});
    // Emptied between calls so that each check sees the points of one call only.
    found->Clear();
    EXPECT_TRUE(TPointListTools::PolylinesIntersections(square, line, true, false, found));
    // The points follow the order of the square's segments, not the direction of the line: the
    // right side comes first, the closing left side last.
    ExpectPoints(found, {P(10, 5), P(0, 5)});
    found->Clear();
    // The diagonal from (2,2) to (8,8) stays clear of every side, so there is no crossing even
    // with both figures closed.
    EXPECT_FALSE(TPointListTools::PolylinesIntersections(square, Pts({P(2, 2), P(8, 8)}), true,
                                                         true, found));
    EXPECT_EQ(found->Count(), 0);

    EXPECT_TRUE(TPointListTools::PolylinesIntersect(square, line, false, false));
    EXPECT_TRUE(TPointListTools::PolylinesIntersect(*square->AsTPointList(), line, false, false));
    auto inner = Pts({P(2, 2), P(8, 8)});
    EXPECT_FALSE(TPointListTools::PolylinesIntersect(square, inner, true, false));
    // The same diagonal that crosses nothing is accepted here for lying inside.
    EXPECT_TRUE(TPointListTools::IsPolylineIntersectOrInsidePolygon(square, inner, false));
    // No vertex of this path is in the square; only its last segment, down x = 5, passes through
    // it, so checking vertices alone would miss it.
    EXPECT_TRUE(TPointListTools::IsPolylineIntersectOrInsidePolygon(
        square, Pts({P(-5, 5), P(-1, 5), P(-1, 20), P(5, 20), P(5, -20)}), false));
    // The first segment of the path above, taken alone, ends at x = -1 and never reaches the
    // square.
    EXPECT_FALSE(TPointListTools::IsPolylineIntersectOrInsidePolygon(
        square, Pts({P(-5, 5), P(-1, 5)}), false));
}

TEST(PointListTools, AzimuthLineCrossingsIncludingDueNorth)
{
    auto square = Pts({P(0, 0), P(10, 0), P(10, 10), P(0, 10)});
    // Passed in empty: the method itself must supply the list, since the checks below read through
    // this pointer.
    std::shared_ptr<IPointList> pts;
    std::vector<int> segments;
    // Azimuth 0 is due north: the line x = 5.
    TPointListTools::PointAzPlineIntersections(square, 5, 5, 0.0, true, false, pts, segments);
    ExpectPoints(pts, {P(5, 0), P(5, 10)});
    // Segment numbers start at 1 and run parallel to the points: the bottom side is 1, the top
    // side 3.
    EXPECT_EQ(segments, (std::vector<int>{1, 3}));

    // The ray runs towards azimuth Az + pi: due south.
    segments.clear();
    TPointListTools::PointAzPlineIntersections(square, 5, 5, 0.0, true, true, pts, segments);
    ExpectPoints(pts, {P(5, 0)});
    EXPECT_EQ(segments, (std::vector<int>{1}));

    // Azimuth pi/2 is due east: the ray points west and finds the closing segment.
    segments.clear();
    TPointListTools::PointAzPlineIntersections(square, 5, 5, pi / 2, true, true, pts, segments);
    ExpectPoints(pts, {P(0, 5)});
    // The left side x = 0 joins the last point to the first, so with four points it is number 4.
    EXPECT_EQ(segments, (std::vector<int>{4}));

    // Diagonal through two corners; open ring has no closing segment.
    segments.clear();
    TPointListTools::PointAzPlineIntersections(square, 5, 5, pi / 4, false, false, pts, segments);
    // (0,0) is counted once because, with the ring open, only the first side touches it; together
    // with the doubled (10,10) that makes three.
    EXPECT_EQ(pts->Count(), 3); // (10, 10) lies on both of its segments
    // The points lie on the line x = y; the small tolerance allows for rounding in the sine and
    // cosine of pi/4.
    for (int i = 0; i < pts->Count(); ++i)
        EXPECT_NEAR(pts->GetX(i), pts->GetY(i), 1e-12);
}

TEST(PointListTools, CentroidStaysInsideConcavePolygons)
{
    double x = 0, y = 0;
    // With no points there is no centre, and the return value is the only sign of it.
    EXPECT_FALSE(TPointListTools::Centroid(Pts({}), x, y));
    ASSERT_TRUE(TPointListTools::Centroid(Square(), x, y));
    EXPECT_DOUBLE_EQ(x, 5.0);
    EXPECT_DOUBLE_EQ(y, 5.0);

    auto u = UShape();
    ASSERT_TRUE(TPointListTools::Centroid(u, x, y));
    // The property that matters to callers is checked before the exact position below: the point
    // must lie in the polygon itself, not in its notch.
    EXPECT_TRUE(TPointListTools::IsPointInPolygon(u, x, y)) << x << " " << y;
    // The vertex mean (5, 5.5) lies in the notch, nearest to its right side at N = (8, 5.5).
    // The first ray runs north out of the open notch and finds nothing; the second runs
    // north-east, crosses x = 8 at (8, 8.5) and the top of the right arm at (9.5, 10): the
    // result is the middle of N and (9.5, 10).
    EXPECT_NEAR(x, 8.75, 1e-9);
    EXPECT_NEAR(y, 7.75, 1e-9);
}

TEST(PointListTools, SimplifyPolylineKeepsOnlyVerticesBeyondTolerance)
{
    // Simplifying edits the list in place, so each run needs a fresh one.
    auto wavy = [] { return Pts({P(0, 0), P(1, 0.05), P(2, 0), P(3, 0.05), P(4, 0)}); };
    auto l = wavy();
    // The waves stand 0.05 off the line between the ends: below 0.1 they vanish and only the ends
    // remain, above 0.01 they stay and the result is false.
    EXPECT_TRUE(TPointListTools::SimplifyPolyline(l, false, 0.1));
    ExpectPoints(l, {P(0, 0), P(4, 0)});
    l = wavy();
    EXPECT_FALSE(TPointListTools::SimplifyPolyline(l, false, 0.01));
    EXPECT_EQ(l->Count(), 5);

    auto ring = Pts({P(0, 0), P(5, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0)});
    // Two points go: (5,0), which lies on the line between its neighbours, and the repeated first
    // point at the end.
    EXPECT_TRUE(TPointListTools::SimplifyPolyline(ring, true, 0.001));
    ExpectPoints(ring, {P(0, 0), P(10, 0), P(10, 10), P(0, 10)});

    // A ring whose first point sits in the middle of a side loses that point.
    auto midStart = Pts({P(5, 0), P(10, 0), P(10, 10), P(0, 10), P(0, 0)});
    EXPECT_TRUE(TPointListTools::SimplifyPolyline(midStart, true, 0.001));
    ExpectPoints(midStart, {P(10, 0), P(10, 10), P(0, 10), P(0, 0)});

    auto triangle = Pts({P(0, 0), P(1, 0), P(0, 1)});
    // A ring of three points is left alone however large the tolerance, since fewer could not
    // enclose an area; the same holds for an open line of two points.
    EXPECT_FALSE(TPointListTools::SimplifyPolyline(triangle, true, 100));
    auto two = Pts({P(0, 0), P(1, 1)});
    EXPECT_FALSE(TPointListTools::SimplifyPolyline(two, false, 100));
}

TEST(PointListTools, DuplicateRemoval)
{
    auto nest = Pts({P(0, 0, 0), P(0.00005, 0, 0), P(1, 0, 0)});
    // Only neighbours are compared. The second point is 0.00005 from the first and goes, while the
    // earlier of the two is kept.
    EXPECT_TRUE(TPointListTools::RemoveNestDuplicates(nest));
    ExpectPoints(nest, {P(0, 0, 0), P(1, 0, 0)});
    // A run drifting in small steps keeps only its first point.
    auto drift = Pts({P(0, 0), P(0.00006, 0), P(0.00012, 0), P(5, 5)});
    EXPECT_TRUE(TPointListTools::RemoveNestDuplicates(drift));
    ExpectPoints(drift, {P(0, 0), P(5, 5)});
    // The equal points are not next to each other, so nothing is removed; a closed ring therefore
    // keeps its repeated end point.
    EXPECT_FALSE(TPointListTools::RemoveNestDuplicates(Pts({P(0, 0), P(1, 0), P(0, 0)})));

    auto dup = Pts({P(1, 1, 1), P(2, 2, 2), P(1, 1, 1), P(1, 1, 1.0001), P(2, 2, 2)});
    // Here repeats are found anywhere in the list. The first of each stays in its place, and a
    // height differing by 0.0001 makes a point of its own.
    EXPECT_TRUE(TPointListTools::RemoveDuplicates(dup));
    ExpectPoints(dup, {P(1, 1, 1), P(2, 2, 2), P(1, 1, 1.0001)});
    // A second run finds nothing left to remove and says so.
    EXPECT_FALSE(TPointListTools::RemoveDuplicates(dup));
}

TEST(PointListTools, ArrayConversions)
{
    auto l = Pts({P(1, 2, 3), P(4, 5, 6), P(7, 8, 9)});
    TCadPoint3DArray a(10);
    TPointListTools::ToArray(l, a);
    // The array is set to the size of the list, so the seven spare elements are dropped.
    ASSERT_EQ(a.size(), 3u);
    EXPECT_TRUE(a[2].IsEqual(P(7, 8, 9)));
    TPointListTools::ToArray(*l->AsTPointList(), a);
    EXPECT_EQ(a.size(), 3u);

    double xs[2] = {0, 0}, ys[2] = {0, 0}, zs[2] = {0, 0};
    // The arrays hold two elements and the list three points: copying stops where the arrays end.
    TPointListTools::ToArrays(l, xs, ys, zs);
    EXPECT_EQ(xs[1], 4.0);
    EXPECT_EQ(zs[1], 6.0);

    TDynDoubleArray dx(5, -1.0), dy, dz;
    TPointListTools::ToDynArrays(l, dx, dy, dz);
    // Unlike ToArray, this one only grows its targets: the elements past the third keep their old
    // -1, and a caller must take the number of points from the list.
    EXPECT_EQ(dx.size(), 5u); // never shrunk
    EXPECT_EQ(dx[3], -1.0);
    EXPECT_EQ(dy.size(), 3u);
    EXPECT_EQ(dz[2], 9.0);
    TDynDoubleArray px, py;
    // The cast to the plane interface selects the overload that takes no array for heights.
    TPointListTools::ToDynArrays(std::shared_ptr<IPoint2DList>(l), px, py);
    EXPECT_EQ(py, (TDynDoubleArray{2, 5, 8}));

    std::vector<double> sx(3), sy(3), tooShort(2);
    TPointListTools::PointsListToXYArray(*l->AsTPointList(), sx, sy);
    EXPECT_EQ(sx, (std::vector<double>{1, 4, 7}));
    // One target shorter than the list is an error here, not a reason to copy less.
    EXPECT_THROW(TPointListTools::PointsListToXYArray(*l->AsTPointList(), sx, tooShort),
                 EListError);
}

TEST(PointListTools, SpaceSeparatedTextBothWays)
{
    struct Case
    {
        // The first flag reads numbers in threes instead of pairs; the second says that the
        // easting comes before the northing, and without it the two are swapped.
        bool hasZ, eastNorth;
        std::initializer_list<TCadPoint3D> expected;
    };
    // The text holds four numbers. As pairs they make two points; as triples they make one, and
    // the 40 left over is dropped.
    const Case cases[] = {
        {false, true, {P(10, 20, 0), P(30, 40, 0)}},
        {false, false, {P(20, 10, 0), P(40, 30, 0)}},
        {true, true, {P(10, 20, 30)}},
        {true, false, {P(20, 10, 30)}},
    };
    for (const Case &c : cases) {
        auto l = Pts({});
        TPointListTools::AddXYZSpaceSeparatedText(l, QStringLiteral(" 10  20 30 40"), c.hasZ,
                                                  c.eastNorth);
        // The trace tells the four rows apart by number: 0 for neither flag, 1 for the second, 2
        // for the first, 3 for both.
        SCOPED_TRACE(c.hasZ * 2 + c.eastNorth);
        ExpectPoints(l, c.expected);
    }
    auto none = Pts({});
    // A null string is treated as empty text and adds no points.
    TPointListTools::AddXYZSpaceSeparatedText(none, QString(), true, true);
    EXPECT_EQ(none->Count(), 0);

    EXPECT_EQ(TPointListTools::ToXYZSpaceSeparatedText(Pts({P(1, 2, 3)})),
              QStringLiteral("1.0000 2.0000 3.0000"));
    // Each number is rounded to four decimals, so -7500000.123456 ends in .1235. One space
    // separates both the numbers and the points, so the text does not show where a point ends.
    EXPECT_EQ(TPointListTools::ToXYZSpaceSeparatedText(Pts({P(0.5, -7500000.123456, 0), P(1, 1, 1)})),
              QStringLiteral("0.5000 -7500000.1235 0.0000 1.0000 1.0000 1.0000"));
    EXPECT_EQ(TPointListTools::ToXYZSpaceSeparatedText(Pts({})), QString());
}
