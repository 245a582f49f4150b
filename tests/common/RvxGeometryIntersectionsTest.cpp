// Intersections of lines, segments, circles and rectangles; points in polygons and label points.
// Expected points come from parametric (Cramer) solutions or are worked out by hand.
#include "common/RvxGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

using std::numbers::pi;

// Vertex i is (x[i], y[i]), so both lists need the same length. Some tests repeat the first vertex
// at the end and others leave the ring open; the point-in-polygon test runs the same square in
// both forms and expects equal answers.
struct Poly
{
    std::vector<double> x, y;
};

} // namespace

// The status says where the meeting point of the two infinite lines falls: 1 on both segments, -1
// on the first only, -2 on the second only, 0 on neither. End points count as on the segment, as
// the T-junction and shared end point rows show.
TEST(RvxGeometryIntersections, LinesIntersectionStatusCodes)
{
    struct Case
    {
        const char *what;
        double x1, y1, x2, y2, x3, y3, x4, y4;
        int status;
    } cases[] = {
        {"crossing inside both", 0, 0, 2, 2, 0, 2, 2, 0, 1},
        {"outside both", 0, 0, 1, 1, 3, 0, 2, 1, 0},
        {"on segment 1 only", 0, 0, 2, 2, 3, 0, 2, 1, -1},
        {"on segment 2 only", 3, 0, 2, 1, 0, 0, 2, 2, -2},
        {"crossing at the origin", -1, -1, 1, 1, -1, 1, 1, -1, 1},
        {"line 1 vertical", 1, -5, 1, 5, 0, 0, 4, 2, 1},
        {"line 2 vertical, beyond it", 0, 0, 4, 2, 6, -5, 6, 5, -2},
        {"T-junction on the end of segment 2", 0, 0, 4, 0, 2, 3, 2, 0, 1},
        {"shared end point", 0, 0, 1, 0, 1, 0, 1, 5, 1},
        {"shared end point, lines otherwise far", 0, 0, 1, 1, 1, 1, 2, 3, 1},
        {"large coordinates", 500000, 5600000, 500010, 5600010, 500000, 5600010, 500010,
         5600000, 1},
    };
    for (const Case &c : cases)
    {
        // The start value 99 is no status the function is expected to give, so a call that left
        // its output untouched would fail at the first check.
        long double x = 9, y = 9;
        int status = 99;
        LinesIntersectionExt(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4, x, y, status);
        EXPECT_EQ(status, c.status) << c.what;
        // Independent: P1 + t (P2 - P1) = P3 + u (P4 - P3) by Cramer's rule.
        const double ax = c.x2 - c.x1, ay = c.y2 - c.y1, bx = c.x4 - c.x3, by = c.y4 - c.y3;
        // Parallel rows must stay out of this table, since det would be 0 and the reference would
        // divide by it. For the first row det = 2 * -2 - 2 * 2 = -8 and t = (0 * -2 - 2 * 2) / -8
        // = 0.5, which gives the point (1, 1).
        const double det = ax * by - ay * bx;
        const double t = ((c.x3 - c.x1) * by - (c.y3 - c.y1) * bx) / det;
        EXPECT_NEAR(static_cast<double>(x), c.x1 + t * ax, 1e-7) << c.what;
        EXPECT_NEAR(static_cast<double>(y), c.y1 + t * ay, 1e-7) << c.what;
        double xd = 0, yd = 0;
        int sd = 99;
        LinesIntersection(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4, xd, yd, sd);
        EXPECT_EQ(sd, status);
        // The comparison is exact on purpose: the double overload has to return the long double
        // result rounded to double, not a separate calculation that merely comes close.
        EXPECT_EQ(xd, static_cast<double>(x));
        EXPECT_EQ(yd, static_cast<double>(y));
        using LD = long double;
        // This overload takes long double coordinates but still writes its point to doubles. Just
        // its status is compared here.
        LinesIntersection(LD(c.x1), LD(c.y1), LD(c.x2), LD(c.y2), LD(c.x3), LD(c.y3), LD(c.x4),
                          LD(c.y4), xd, yd, sd);
        EXPECT_EQ(sd, status);
    }
    long double x = 0, y = 0;
    int status = 0;
    LinesIntersectionExt(0, 0, 2, 2, 0, 2, 2, 0, x, y, status);
    EXPECT_EQ(x, 1.0L);
    EXPECT_EQ(y, 1.0L);
    // The lines y = x and x + y = 3 meet at (1.5, 1.5). Like the point before it, this one is
    // exactly representable in binary, so an exact comparison holds.
    LinesIntersectionExt(0, 0, 1, 1, 3, 0, 2, 1, x, y, status);
    EXPECT_EQ(x, 1.5L);
    EXPECT_EQ(y, 1.5L);
}

// A pair without a single meeting point gives status -3 and the point (0, 0). That includes two
// pieces of the same line, so -3 alone does not tell parallel lines from coinciding ones, and (0,
// 0) must not be read as a result without looking at the status.
TEST(RvxGeometryIntersections, ParallelLinesReportNoSingleIntersection)
{
    struct Case
    {
        const char *what;
        long double x1, y1, x2, y2, x3, y3, x4, y4;
    } cases[] = {
        {"both vertical", 0, 0, 0, 1, 3, 0, 3, 5},
        {"same vertical line", 0, 0, 0, 1, 0, 2, 0, 5},
        {"parallel oblique", 0, 0, 1, 1, 0, 1, 1, 2},
        {"collinear horizontal", 0, 0, 1, 0, 2, 0, 3, 0},
        {"nearly parallel", 0, 0, 1, 1, 0, 1, 1, 2.0L + 1e-14L},
    };
    for (const Case &c : cases)
    {
        // Starting at 9 shows that the zeros expected below are written by the call and are not
        // left over.
        long double x = 9, y = 9;
        int status = 99;
        LinesIntersectionExt(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4, x, y, status);
        EXPECT_EQ(status, -3) << c.what;
        EXPECT_EQ(x, 0.0L) << c.what;
        EXPECT_EQ(y, 0.0L) << c.what;
    }
    // Slopes that differ clearly, even slightly, still meet.
    long double x = 0, y = 0;
    int status = 0;
    // The slopes are 1 and (1000.5 - 1) / 1000 = 0.9995, so x = 1 + 0.9995 x gives x = 2000. That
    // lies beyond the ends of both segments at x = 1000, hence status 0.
    LinesIntersectionExt(0, 0, 1000, 1000, 0, 1, 1000, 1000.5L, x, y, status);
    EXPECT_EQ(status, 0);
    EXPECT_NEAR(static_cast<double>(x), 2000.0, 1e-6);
    EXPECT_NEAR(static_cast<double>(y), 2000.0, 1e-6);
}

// A clear crossing gives the same answer whichever way the segments run, but a mere touch does
// not: swapping the end points of the touching segment turns true into false. The last two rows
// bracket the tolerance, as an overshoot of 0.000001 is not counted and one of 0.001 is. Collinear
// segments that overlap count as intersecting, although LinesIntersectionExt reports -3 for
// collinear lines.
TEST(RvxGeometryIntersections, SegmentsIntersectWithToleranceAndOrientation)
{
    struct Case
    {
        const char *what;
        double x1, y1, x2, y2, x3, y3, x4, y4;
        bool expected;
    } cases[] = {
        {"crossing", 0, 0, 2, 0, 1, -1, 1, 1, true},
        {"crossing, reversed", 2, 0, 0, 0, 1, 1, 1, -1, true},
        {"beyond the end", 0, 0, 2, 0, 3, -1, 3, 1, false},
        {"parallel apart", 0, 0, 2, 0, 0, 1, 2, 1, false},
        {"collinear overlapping", 0, 0, 4, 0, 2, 0, 6, 0, true},
        {"collinear apart", 0, 0, 1, 0, 2, 0, 3, 0, false},
        {"oblique crossing", 0, 0, 4, 4, 0, 4, 4, 0, true},
        {"oblique missing", 0, 0, 1, 1, 3, 0, 2, 1, false},
        // A segment ending on the other: counted or not by its orientation.
        {"T touch from above, downward", 0, 0, 2, 0, 1, 1, 1, 0, true},
        {"T touch from above, upward", 0, 0, 2, 0, 1, 0, 1, 1, false},
        {"downward, stopping short", 0, 0, 2, 0, 1, 1, 1, 0.000001, false},
        {"upward, crossing by less than the tolerance", 0, 0, 2, 0, 1, -0.000001, 1, 1, false},
        {"upward, crossing by more", 0, 0, 2, 0, 1, -0.001, 1, 1, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SegmentsIntersect(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, c.x4, c.y4), c.expected)
            << c.what;
}

TEST(RvxGeometryIntersections, SegmentTestsAgreeWithOrientationsInGeneralPosition)
{
    // Random segments on a survey-sized grid; cases near touching are skipped, the rest must agree
    // with the sign test of the four orientations.
    unsigned state = 12345;
    // A linear congruential generator with a fixed seed, so every run tests the same pairs and a
    // failing index i can be reproduced. The state is unsigned because its overflow wraps by
    // definition, where a signed one would be undefined.
    const auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after short periods, so eight of them are
        // shifted out first. The result runs from 500000.00 to 500199.99 in steps of 0.01.
        return static_cast<double>((state >> 8) % 20000) / 100.0 + 500000.0;
    };
    // Twice the signed area of the triangle a, b, p: positive when p lies left of the direction a
    // to b. With a = (0, 0), b = (1, 0) and p = (0, 1) it gives 1.
    const auto orient = [](double ax, double ay, double bx, double by, double px, double py) {
        return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
    };
    int checked = 0, crossing = 0;
    for (int i = 0; i < 4000; ++i)
    {
        // Separate declarators are evaluated from left to right, which fixes the order of the
        // draws. Calls to next() placed directly in an argument list would have no guaranteed
        // order.
        const double x1 = next(), y1 = next(), x2 = next(), y2 = next();
        const double x3 = next(), y3 = next(), x4 = next(), y4 = next();
        const double o1 = orient(x1, y1, x2, y2, x3, y3), o2 = orient(x1, y1, x2, y2, x4, y4);
        const double o3 = orient(x3, y3, x4, y4, x1, y1), o4 = orient(x3, y3, x4, y4, x2, y2);
        // Near a touch the answer depends on the tolerance and on the direction of the segment,
        // which a plain sign test does not model.
        if (std::fabs(o1) < 1 || std::fabs(o2) < 1 || std::fabs(o3) < 1 || std::fabs(o4) < 1)
            continue;
        const bool expected = (o1 > 0) != (o2 > 0) && (o3 > 0) != (o4 > 0);
        ++checked;
        crossing += expected;
        EXPECT_EQ(SegmentsIntersect(x1, y1, x2, y2, x3, y3, x4, y4), expected) << i;
        long double x = 0, y = 0;
        int status = 0;
        LinesIntersectionExt(x1, y1, x2, y2, x3, y3, x4, y4, x, y, status);
        EXPECT_EQ(status == 1, expected) << i;
        // The other codes name the segment that holds the point.
        const bool on1 = (o3 > 0) != (o4 > 0), on2 = (o1 > 0) != (o2 > 0);
        // Parallel pairs can pass the filter above, with both ends of one segment equally far from
        // the other line. They have no meeting point to assign to a segment, so -3 is left out of
        // this comparison.
        if (status != -3)
        {
            EXPECT_EQ(status, on1 && on2 ? 1 : on1 ? -1 : on2 ? -2 : 0) << i;
        }
    }
    // These two counts keep the test from passing emptily, for instance if a changed generator or
    // filter skipped nearly all pairs or left hardly any crossings.
    EXPECT_GT(checked, 3000);
    EXPECT_GT(crossing, 200);
}

TEST(RvxGeometryIntersections, SameSegmentInEitherDirection)
{
    EXPECT_TRUE(SameSegment(1, 2, 3, 4, 1, 2, 3, 4));
    EXPECT_TRUE(SameSegment(1, 2, 3, 4, 3, 4, 1, 2));
    // There is no tolerance of the size used for intersections: a difference of 0.0000001 already
    // makes the segments different.
    EXPECT_FALSE(SameSegment(1, 2, 3, 4, 1, 2, 3, 4.0000001));
    // The other diagonal of the same box: each coordinate value occurs in both segments, but the
    // end points differ.
    EXPECT_FALSE(SameSegment(1, 2, 3, 4, 3, 2, 1, 4));
}

// A segment wholly inside gives false, so a caller who wants "inside or crossing" has to test an
// end point as well. The corner row lies on x + y = 20 and meets the rectangle in the single point
// (10, 10), which counts.
TEST(RvxGeometryIntersections, SegmentTouchesRectangleOnlyThroughItsSides)
{
    struct Case
    {
        const char *what;
        double x1, y1, x2, y2;
        bool expected;
    } cases[] = {
        {"across", -5, 5, 15, 5, true},
        {"in through the top", 5, 5, 5, 15, true},
        {"wholly inside", 2, 2, 8, 8, false},
        {"wholly outside", 12, 0, 12, 10, false},
        {"across a corner", 8, 12, 12, 8, true},
        {"diagonal past the corner", 11, 12, 12, 11, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(SegmentIntersectsRect(c.x1, c.y1, c.x2, c.y2, 0, 0, 10, 10), c.expected)
            << c.what;
}

TEST(RvxGeometryIntersections, CircleMeetsLine)
{
    double xa = 0, ya = 0, xb = 0, yb = 0;
    // A receives the point further along the direction from the first to the second line point,
    // here +X, and B the other one.
    ASSERT_EQ(CircleLineIntersections(-2, 0, 2, 0, 0, 0, 1, xa, ya, xb, yb), 2);
    EXPECT_NEAR(xa, 1, 1e-12);
    EXPECT_NEAR(ya, 0, 1e-12);
    EXPECT_NEAR(xb, -1, 1e-12);
    EXPECT_NEAR(yb, 0, 1e-12);
    ASSERT_EQ(CircleLineIntersections(-2, 1, 2, 1, 0, 0, 1, xa, ya, xb, yb), 1);
    EXPECT_NEAR(xa, 0, 1e-12);
    EXPECT_NEAR(ya, 1, 1e-12);
    EXPECT_EQ(CircleLineIntersections(-2, 1.5, 2, 1.5, 0, 0, 1, xa, ya, xb, yb), 0);
    // Two equal points define no direction. The result is 0 although the point given is the
    // circle's own centre.
    EXPECT_EQ(CircleLineIntersections(3, 3, 3, 3, 3, 3, 1, xa, ya, xb, yb), 0); // no line
    // Oblique lines about a shifted centre: both points on the circle and on the line.
    struct Case
    {
        // The first two rows are one line in both directions. The last is vertical and runs
        // through the centre, so its x difference is 0.
        double x1, y1, x2, y2;
    } cases[] = {{0, 0, 10, 3}, {10, 3, 0, 0}, {4, -6, 5, 12}, {-1, 8, 9, -2}, {5, -9, 5, 9}};
    const double xc = 5, yc = 2, r = 4;
    for (const Case &c : cases)
    {
        ASSERT_EQ(CircleLineIntersections(c.x1, c.y1, c.x2, c.y2, xc, yc, r, xa, ya, xb, yb), 2);
        for (auto [px, py] : {std::pair{xa, ya}, std::pair{xb, yb}})
        {
            EXPECT_NEAR(std::hypot(px - xc, py - yc), r, 1e-9);
            // The cross product is twice the area of the triangle formed with the line's two
            // points, which is 0 exactly when the point lies on the line.
            EXPECT_NEAR((c.x2 - c.x1) * (py - c.y1) - (c.y2 - c.y1) * (px - c.x1), 0.0, 1e-9);
        }
        // Without this check one root returned twice would pass the two tests above.
        EXPECT_GT(std::hypot(xa - xb, ya - yb), 1e-6);
    }
}

TEST(RvxGeometryIntersections, CircleSegmentKeepsPointsOnTheSegmentFirstInA)
{
    double xa = 0, ya = 0, xb = 0, yb = 0;
    // Only the second root of the line (-1, 0) lies on this segment: it comes back in A.
    ASSERT_EQ(CircleSegmentIntersections(-2, 0, 0, 0, 0, 0, 1, xa, ya, xb, yb), 1);
    EXPECT_NEAR(xa, -1, 1e-12);
    EXPECT_NEAR(ya, 0, 1e-12);
    ASSERT_EQ(CircleSegmentIntersections(0, 0, 2, 0, 0, 0, 1, xa, ya, xb, yb), 1);
    EXPECT_NEAR(xa, 1, 1e-12);
    // The line meets the circle at x = -1 and x = 1, but the segment ends at 0.5 on both sides, so
    // a segment wholly inside the circle has no intersection.
    EXPECT_EQ(CircleSegmentIntersections(-0.5, 0, 0.5, 0, 0, 0, 1, xa, ya, xb, yb), 0);
    EXPECT_EQ(CircleSegmentIntersections(-3, 0, 3, 0, 0, 0, 1, xa, ya, xb, yb), 2);
    EXPECT_EQ(CircleSegmentIntersections(-2, 1, 2, 1, 0, 0, 1, xa, ya, xb, yb), 1); // tangent
    // The tangent point (0, 1) lies before the start of this segment.
    EXPECT_EQ(CircleSegmentIntersections(1, 1, 2, 1, 0, 0, 1, xa, ya, xb, yb), 0);
}

// The arc belongs to the unit circle about the origin, and a positive sweep runs
// counter-clockwise. The line x = -0.5 meets the circle at angles of 2 pi / 3 and 4 pi / 3, both
// outside the quarter 0 .. pi / 2, so that row is false although the circle itself is crossed.
TEST(RvxGeometryIntersections, ArcMeetsSegmentsAndRectangles)
{
    struct Case
    {
        const char *what;
        double x1, y1, x2, y2, start, sweep;
        bool expected;
    } cases[] = {
        {"upper half, crossing at the top", -2, 1, 2, 1, 0, pi, true},
        {"upper half, crossing below", -2, -0.5, 2, -0.5, 0, pi, false},
        {"lower half by a clockwise sweep", -2, -0.5, 2, -0.5, 0, -pi, true},
        {"quarter, crossing at its end", 0, -1, 0, 2, 0, pi / 2, true},
        {"quarter, crossing beyond its end", -0.5, -2, -0.5, 2, 0, pi / 2, false},
        {"segment inside the circle", -0.5, 0, 0.5, 0, 0, 2 * pi, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ArcIntersectsSegment(c.x1, c.y1, c.x2, c.y2, 0, 0, 1, c.start, c.sweep),
                  c.expected)
            << c.what;
    // A window around part of the arc, a window holding the whole arc, a window off the arc.
    EXPECT_TRUE(ArcIntersectsRect(0, 0, 1, 0, pi / 2, 0.5, 0.5, 2, 2));
    // As for segments and rectangles, an arc that crosses no side is not reported, even when the
    // window holds all of it.
    EXPECT_FALSE(ArcIntersectsRect(0, 0, 1, 0, pi / 2, -2, -2, 2, 2));
    EXPECT_FALSE(ArcIntersectsRect(0, 0, 1, 0, pi / 2, -2, -2, -0.5, -0.5));
    // The same window as in the line before, now with the arc in the third quarter: x = -0.5 is
    // crossed at about y = -0.866.
    EXPECT_TRUE(ArcIntersectsRect(0, 0, 1, pi, pi / 2, -2, -2, -0.5, -0.5));
}

TEST(RvxGeometryIntersections, PointInPolygonByEvenOddRule)
{
    const Poly open{{0, 10, 10, 0}, {0, 0, 10, 10}};
    const Poly closed{{0, 10, 10, 0, 0}, {0, 0, 10, 10, 0}};
    const Poly clockwise{{0, 0, 10, 10}, {0, 10, 10, 0}};
    struct Case
    {
        double px, py;
        bool expected;
    } cases[] = {
        {5, 5, true},   {15, 5, false}, {-1, 5, false}, {5, -0.001, false},
        // On the boundary: left and bottom edges inside, right and top outside.
        {0, 5, true},   {5, 0, true},   {10, 5, false}, {5, 10, false},
        {0, 0, true},   {10, 10, false},
    };
    // The result must not depend on the ring being closed or on its direction. With left and
    // bottom edges inside and right and top outside, a point on the side shared by two adjoining
    // squares belongs to exactly one of them.
    for (const Case &c : cases)
        for (const Poly *p : {&open, &closed, &clockwise})
            EXPECT_EQ(PointInPolygonXY(p->x, p->y, c.px, c.py), c.expected)
                << c.px << "," << c.py;
    // A U shape: the notch is outside.
    const Poly u{{0, 30, 30, 20, 20, 10, 10, 0}, {0, 0, 20, 20, 10, 10, 20, 20}};
    EXPECT_FALSE(PointInPolygonXY(u.x, u.y, 15, 15));
    EXPECT_TRUE(PointInPolygonXY(u.x, u.y, 5, 15));
    EXPECT_TRUE(PointInPolygonXY(u.x, u.y, 15, 5));
    EXPECT_FALSE(PointInPolygonXY(std::vector<double>{}, std::vector<double>{}, 0, 0));
}

TEST(RvxGeometryIntersections, PointInPolygonAgreesWithWindingNumberOfAStar)
{
    // A simple (non-crossing) star: even-odd and the winding number agree off the boundary.
    Poly star;
    for (int k = 0; k < 14; ++k)
    {
        // Even k gives a tip at radius 9 and odd k an inner corner at radius 3, which makes seven
        // tips.
        const double a = k * 2 * pi / 14, r = k % 2 ? 3.0 : 9.0;
        star.x.push_back(100 + r * std::cos(a));
        star.y.push_back(50 + r * std::sin(a));
    }
    const std::size_t n = star.x.size();
    for (double px = 89.05; px < 111; px += 0.7)
        for (double py = 39.05; py < 61; py += 0.9)
        {
            double turn = 0;
            for (std::size_t i = 0; i < n; ++i)
            {
                // The star is stored open, so the last vertex has to wrap round to the first to
                // close the turn.
                const std::size_t j = (i + 1) % n;
                // The cross and dot products give the signed angle under which P sees one edge.
                // Over the closed ring these angles add up to plus or minus 2 pi inside and to 0
                // outside.
                turn += std::atan2((star.x[i] - px) * (star.y[j] - py) -
                                       (star.y[i] - py) * (star.x[j] - px),
                                   (star.x[i] - px) * (star.x[j] - px) +
                                       (star.y[i] - py) * (star.y[j] - py));
            }
            // The limit pi lies midway between the two possible sums, so rounding cannot tip the
            // decision.
            const bool inside = std::fabs(turn) > pi;
            EXPECT_EQ(PointInPolygonXY(star.x, star.y, px, py), inside) << px << "," << py;
        }
}

// For the bar, neither polygon has a vertex in the other, so nothing but the crossing edges can
// reveal the overlap. For "inside" and "around" no edges cross, and the vertices have to decide.
TEST(RvxGeometryIntersections, PolygonsOverlapByVerticesOrCrossingEdges)
{
    const Poly square{{0, 10, 10, 0, 0}, {0, 0, 10, 10, 0}};
    struct Case
    {
        const char *what;
        Poly other;
        bool expected;
    } cases[] = {
        {"apart", {{20, 30, 30, 20, 20}, {0, 0, 10, 10, 0}}, false},
        {"inside", {{2, 4, 4, 2, 2}, {2, 2, 4, 4, 2}}, true},
        {"around", {{-5, 15, 15, -5, -5}, {-5, -5, 15, 15, -5}}, true},
        {"a bar across, no vertex inside", {{-5, 15, 15, -5, -5}, {4, 4, 6, 6, 4}}, true},
        {"corner poking in", {{8, 20, 20, 8, 8}, {8, 8, 20, 20, 8}}, true},
    };
    for (const Case &c : cases)
    {
        // Both argument orders must agree, which also tests the vertices of each polygon against
        // the other.
        EXPECT_EQ(PolygonsOverlap(square.x, square.y, c.other.x, c.other.y), c.expected) << c.what;
        EXPECT_EQ(PolygonsOverlap(c.other.x, c.other.y, square.x, square.y), c.expected) << c.what;
    }
}

TEST(RvxGeometryIntersections, PolygonCentroidWeighsFanTrianglesByUnsignedArea)
{
    struct Case
    {
        const char *what;
        Poly p;
        double cx, cy;
    } cases[] = {
        {"one vertex", {{3}, {4}}, 3, 4},
        {"two vertices", {{0, 4}, {0, 2}}, 2, 1},
        {"triangle", {{0, 6, 0}, {0, 0, 3}}, 2, 1},
        {"square", {{0, 10, 10, 0}, {0, 0, 10, 10}}, 5, 5},
        {"clockwise square", {{0, 0, 10, 10}, {0, 10, 10, 0}}, 5, 5},
        // Every fan triangle from vertex 0 lies inside: the true centroid.
        {"L hexagon", {{0, 20, 20, 10, 10, 0}, {0, 0, 10, 10, 20, 20}}, 25.0 / 3, 25.0 / 3},
        // One fan triangle runs back over the notch and still weighs positively: not the true
        // centroid (15, 9) but (30500/2100, 6500/700), worked out triangle by triangle.
        {"U", {{0, 30, 30, 20, 20, 10, 10, 0}, {0, 0, 20, 20, 10, 10, 20, 20}}, 30500.0 / 2100,
         6500.0 / 700},
        {"all on a line", {{1, 2, 3, 4}, {1, 2, 3, 4}}, 1, 1},
    };
    // In the U, the fan triangle of vertices 0, 3 and 4 has the cross product 20 * 10 - 20 * 20 =
    // -200. It weighs in with +100, so the weights add up to 700 where the true area is 500.
    for (const Case &c : cases)
    {
        double cx = 0, cy = 0;
        // Zero total area is no failure: points all on a line give true and return vertex 0, here
        // (1, 1), and two vertices give their midpoint.
        ASSERT_TRUE(PolygonCentroid(c.p.x, c.p.y, cx, cy)) << c.what;
        EXPECT_NEAR(cx, c.cx, 1e-9) << c.what;
        EXPECT_NEAR(cy, c.cy, 1e-9) << c.what;
    }
    double cx = 7, cy = 7;
    // An empty polygon gives false and leaves the outputs as they were.
    EXPECT_FALSE(PolygonCentroid(std::vector<double>{}, std::vector<double>{}, cx, cy));
    EXPECT_EQ(cx, 7.0);
    EXPECT_EQ(cy, 7.0);
}

TEST(RvxGeometryIntersections, PolygonInteriorPointFallsInsideConcaveShapes)
{
    struct Case
    {
        const char *what;
        Poly p;
    } cases[] = {
        {"U opening up", {{0, 30, 30, 20, 20, 10, 10, 0, 0}, {0, 0, 20, 20, 2, 2, 20, 20, 0}}},
        {"U opening right", {{0, 20, 20, 2, 2, 20, 20, 0, 0}, {0, 0, 10, 10, 20, 20, 30, 30, 0}}},
        {"U opening left", {{0, 20, 20, 0, 0, 18, 18, 0, 0}, {0, 0, 30, 30, 20, 20, 10, 10, 0}}},
        {"U opening down", {{0, 30, 30, 20, 20, 10, 10, 0, 0}, {30, 30, 10, 10, 28, 28, 10, 10, 30}}},
        {"C with a long notch", {{0, 40, 40, 1, 1, 40, 40, 0, 0}, {0, 0, 1, 1, 39, 39, 40, 40, 0}}},
    };
    for (const Case &c : cases)
    {
        double cx = 0, cy = 0, gx = 0, gy = 0;
        ASSERT_TRUE(PolygonCentroid(c.p.x, c.p.y, gx, gy)) << c.what;
        // The row is useful only if the centroid misses the polygon; otherwise it could be
        // returned as it is and the search for another point would not be tested.
        ASSERT_FALSE(PointInPolygonXY(c.p.x, c.p.y, gx, gy)) << c.what << ": centroid not in notch";
        ASSERT_TRUE(PolygonInteriorPoint(c.p.x, c.p.y, cx, cy)) << c.what;
        EXPECT_TRUE(PointInPolygonXY(c.p.x, c.p.y, cx, cy)) << c.what << " " << cx << "," << cy;
    }
    // The first ray runs from the centroid C to the nearest boundary point N (straight down to
    // the notch's bottom here) and the label sits in the middle of the strip beyond N.
    const Poly right{{0, 20, 20, 2, 2, 20, 20, 0, 0}, {0, 0, 10, 10, 20, 20, 30, 30, 0}};
    double gx = 0, gy = 0, cx = 0, cy = 0;
    ASSERT_TRUE(PolygonCentroid(right.x, right.y, gx, gy));
    ASSERT_TRUE(PolygonInteriorPoint(right.x, right.y, cx, cy));
    // The centroid lies in the notch (y 10 .. 20), nearest to its bottom. The strip below runs
    // from y = 0 to 10, so the label keeps the centroid's x and gets y = 5.
    EXPECT_NEAR(cx, gx, 1e-9);
    EXPECT_NEAR(cy, 5, 1e-9);
    // Here N lies straight towards -X, a ray that finds nothing; the ray turned by pi/4 crosses
    // the thin left bar (x 0 .. 1) at 45 degrees, and the label is that strip's middle.
    const Poly c{{0, 40, 40, 1, 1, 40, 40, 0, 0}, {0, 0, 1, 1, 39, 39, 40, 40, 0}};
    ASSERT_TRUE(PolygonCentroid(c.x, c.y, gx, gy));
    ASSERT_TRUE(PolygonInteriorPoint(c.x, c.y, cx, cy));
    EXPECT_NEAR(cx, 0.5, 1e-9);
    // The turned ray has slope 1 and passes through the centroid, so y = gy + (x - gx), taken at x
    // = 0.5.
    EXPECT_NEAR(cy, gy - gx + 0.5, 1e-9);
    // A convex polygon keeps its centroid; two vertices give their midpoint.
    const Poly square{{0, 10, 10, 0, 0}, {0, 0, 10, 10, 0}};
    ASSERT_TRUE(PolygonInteriorPoint(square.x, square.y, cx, cy));
    EXPECT_NEAR(cx, 5, 1e-9);
    EXPECT_NEAR(cy, 5, 1e-9);
    ASSERT_TRUE(PolygonInteriorPoint(std::vector<double>{0, 4}, std::vector<double>{0, 0}, cx, cy));
    EXPECT_NEAR(cx, 2, 1e-12);
    EXPECT_FALSE(PolygonInteriorPoint(std::vector<double>{}, std::vector<double>{}, cx, cy));
}
