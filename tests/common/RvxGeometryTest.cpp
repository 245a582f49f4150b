// Angles, arcs, distances, stations and offsets. Expected values come from independent closed
// forms (circle through three points by perpendicular bisectors, circle parametrisation, vector
// projections), not from the routines under test.
#include "common/RvxGeometry.h"
#include "common/SysErrors.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace
{

using std::numbers::pi;
// Tolerance for angles and for coordinates of small size. Checks on large coordinates or on the
// finite-slope approximation state their own, wider one.
constexpr double kEps = 1e-9;

struct Circle
{
    double x, y, r;
};

// Circumcircle by Cramer's rule on the two perpendicular-bisector equations.
Circle Circumcircle(double x1, double y1, double x2, double y2, double x3, double y3)
{
    // Each equation a x + b y = c says that the centre is equally far from two of the points; the
    // squares of the unknowns cancel when the two distances are subtracted.
    const double a1 = 2 * (x2 - x1), b1 = 2 * (y2 - y1);
    const double c1 = x2 * x2 - x1 * x1 + y2 * y2 - y1 * y1;
    const double a2 = 2 * (x3 - x2), b2 = 2 * (y3 - y2);
    const double c2 = x3 * x3 - x2 * x2 + y3 * y3 - y2 * y2;
    // Collinear points make det 0, so the table that uses this helper must not hold any. For (1,
    // 0), (0, 1), (-1, 0) it is (-2)(-2) - (-2)(2) = 8 and both right-hand sides are 0, giving the
    // centre (0, 0).
    const double det = a1 * b2 - a2 * b1;
    const double cx = (c1 * b2 - c2 * b1) / det;
    const double cy = (a1 * c2 - a2 * c1) / det;
    return {cx, cy, std::hypot(x1 - cx, y1 - cy)};
}

} // namespace

// With the flag set the range is 0 up to but not including the period; without it, the range runs
// from minus half the period, excluded, to plus half, included. That is why -pi comes back as pi.
// Example: 3.25 with period 2 leaves 1.25, which exceeds 1 and so becomes -0.75.
TEST(RvxGeometry, FloatModReducesIntoHalfOpenRanges)
{
    struct Case
    {
        double value, period;
        bool positive;
        double expected;
    } cases[] = {
        {-pi / 2, 2 * pi, true, 3 * pi / 2},
        {3 * pi / 2, 2 * pi, false, -pi / 2},
        {pi, 2 * pi, false, pi},
        {-pi, 2 * pi, false, pi},
        {0.0, 2 * pi, true, 0.0},
        {7.5, 2.0, true, 1.5},
        {-7.5, 2.0, true, 0.5},
        {-7.5, 2.0, false, 0.5},
        {2.75, 2.0, false, 0.75},
        {3.25, 2.0, false, -0.75},
        {4.0, 2.0, true, 0.0},
        {5 * pi, 2 * pi, false, pi},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(FloatMod(c.value, c.period, c.positive), c.expected, kEps)
            << c.value << " mod " << c.period << (c.positive ? " positive" : " centred");
    EXPECT_THROW(FloatMod(1.0, 0.0, true), EZeroDivide);
    // Results stay strictly below the period even when rounding pushes r + period up to it.
    const double r = FloatMod(-1e-300, 2 * pi, true);
    // In double arithmetic -1e-300 + 2 pi is exactly 2 pi, so simply adding the period would break
    // the upper bound checked next.
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 2 * pi);
}

TEST(RvxGeometry, AtanAndDistanceFollowTheAxes)
{
    // The arguments are y first, then x, as in std::atan2.
    EXPECT_NEAR(Atan2(1, 0), pi / 2, kEps);
    EXPECT_NEAR(Atan2(0, -1), pi, kEps);
    EXPECT_NEAR(Atan2(-1, -1), -3 * pi / 4, kEps);
    EXPECT_DOUBLE_EQ(Distance2D(1, 2, 4, 6), 5.0);
    EXPECT_EQ(Distance2DExt(1, 2, 4, 6), 5.0L);
    double x = 0, y = 0;
    // The angle comes before the radius: 2 cos(pi / 6) is the square root of 3, and 2 sin(pi / 6)
    // is 1.
    PolarToXY(pi / 6, 2, x, y);
    EXPECT_NEAR(x, std::sqrt(3.0), kEps);
    EXPECT_NEAR(y, 1.0, kEps);
}

TEST(RvxGeometry, SweepAngleTurnsCounterClockwiseFromPointOneToPointTwo)
{
    EXPECT_NEAR(SweepAngle(1, 0, 0, 1, 0, 0), pi / 2, kEps);
    // The short way from (0, 1) to (1, 0) is a clockwise quarter. The function always measures
    // counter-clockwise, so it returns the other three quarters.
    EXPECT_NEAR(SweepAngle(0, 1, 1, 0, 0, 0), 3 * pi / 2, kEps);
    // Two equal directions give 0 and not a whole turn. A result of 2 pi comes up here just when
    // one of the points is the centre itself.
    EXPECT_NEAR(SweepAngle(11, 5, 11, 5, 10, 5), 0.0, kEps);
    EXPECT_NEAR(SweepAngle(8, 5, 10, 3, 10, 5), pi / 2, kEps); // about a shifted centre
    // A point at the centre has no direction: the whole turn, exactly.
    EXPECT_EQ(SweepAngle(0, 0, 1, 0, 0, 0), 2 * pi);
    EXPECT_EQ(SweepAngle(1, 0, 0, 0, 0, 0), 2 * pi);
    EXPECT_NEAR(static_cast<double>(SweepAngleExt(1, 0, -1, 0, 0, 0)), pi, kEps);
}

// Angles are compared as directions, so any representation may be passed. In the seam row the arc
// runs from 3 pi / 4 to 5 pi / 4, and -pi + 0.1 is the same direction as pi + 0.1, which lies in
// between.
TEST(RvxGeometry, AngleInSweepHonoursSignAndIncludesBothEnds)
{
    struct Case
    {
        double angle, start, sweep;
        bool expected;
    } cases[] = {
        {pi / 4, 0, pi / 2, true},
        {pi / 2, 0, pi / 2, true},             // end included
        {0, 0, pi / 2, true},                   // start included
        {-0.01, 0, pi / 2, false},
        {pi / 2 + 0.01, 0, pi / 2, false},
        {-pi / 4, 0, -pi / 2, true},           // clockwise arc
        {pi / 4, 0, -pi / 2, false},
        {3 * pi / 2, 0, -pi / 2, true},        // same direction, other representation
        {-pi + 0.1, 3 * pi / 4, pi / 2, true}, // across the -pi/pi seam
        {2.0, 1.0, 2 * pi, true},
        {-3.0, 1.0, -2 * pi, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AngleInSweep(c.angle, c.start, c.sweep), c.expected)
            << c.angle << " in " << c.start << " + " << c.sweep;
}

// Point 1 is the start, point 3 the end, and point 2 decides which of the two possible arcs is
// meant. The last row runs from -pi / 2 through 0 to pi, a sweep of 3 pi / 2.
TEST(RvxGeometry, ArcFromThreePointsMatchesTheCircumcircle)
{
    struct Case
    {
        double x1, y1, x2, y2, x3, y3;
    } cases[] = {
        {1, 0, 0, 1, -1, 0},
        {1, 0, 0, -1, -1, 0},
        {3, 7, 5, 9.5, 8, 6},
        {500000.25, 5600000.5, 500010.0, 5600004.0, 500020.0, 5600000.0}, // large coordinates
        {8, 6, 5, 9.5, 3, 7},                                             // reversed: clockwise
        {0, -10, 10, 0, -10, 0},                                          // more than a half turn
    };
    for (const Case &c : cases)
    {
        // The large coordinates are multiples of 1/4, so their squares, up to about 3e13, are
        // still exact in double. Values such as 0.1 there could cost the reference more digits
        // than the tolerance of 1e-6 allows.
        const Circle ref = Circumcircle(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3);
        double xc = 0, yc = 0, start = 1, sweep = 1;
        ASSERT_TRUE(ArcFromThreePoints(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, xc, yc, start, sweep));
        EXPECT_NEAR(xc, ref.x, 1e-6);
        EXPECT_NEAR(yc, ref.y, 1e-6);
        // The start is compared without reduction, so it must come in the range of atan2, -pi to
        // pi.
        EXPECT_NEAR(start, std::atan2(c.y1 - ref.y, c.x1 - ref.x), 1e-9);
        // The arc ends at point 3 and passes point 2 (its direction lies within the sweep).
        EXPECT_NEAR(ref.x + ref.r * std::cos(start + sweep), c.x3, 1e-6);
        EXPECT_NEAR(ref.y + ref.r * std::sin(start + sweep), c.y3, 1e-6);
        EXPECT_TRUE(AngleInSweep(std::atan2(c.y2 - ref.y, c.x2 - ref.x), start, sweep));
        // Orientation from the sign of the cross product (P2 - P1) x (P3 - P2).
        const double turn = (c.x2 - c.x1) * (c.y3 - c.y2) - (c.y2 - c.y1) * (c.x3 - c.x2);
        // A positive cross product is a left turn at point 2, and a left turn means a
        // counter-clockwise, positive sweep.
        EXPECT_EQ(sweep > 0, turn > 0);
        EXPECT_LT(std::fabs(sweep), 2 * pi);
    }
    double xc = 0, yc = 0, start = 0, sweep = 0;
    ASSERT_TRUE(ArcFromThreePoints(1, 0, 0, 1, -1, 0, xc, yc, start, sweep));
    EXPECT_NEAR(xc, 0, kEps);
    EXPECT_NEAR(yc, 0, kEps);
    EXPECT_NEAR(start, 0, kEps);
    EXPECT_NEAR(sweep, pi, kEps);
    // Same ends as before, but point 2 now lies below: the arc is the other half circle and the
    // sign of the sweep flips.
    ASSERT_TRUE(ArcFromThreePoints(1, 0, 0, -1, -1, 0, xc, yc, start, sweep));
    EXPECT_NEAR(sweep, -pi, kEps);
}

TEST(RvxGeometry, ArcFromThreePointsWithVerticalChordUsesAFiniteSlope)
{
    // P1-P2 vertical: the slope 1e6 stands in for infinity, so the centre is close but not exact.
    double xc = 0, yc = 0, start = 0, sweep = 0;
    ASSERT_TRUE(ArcFromThreePoints(0, 0, 0, 2, 2, 2, xc, yc, start, sweep));
    // The corner at (0, 2) is a right angle, so the chord from (0, 0) to (2, 2) is a diameter and
    // the exact centre is (1, 1). The wide tolerance leaves room for the finite slope.
    EXPECT_NEAR(xc, 1.0, 1e-5);
    EXPECT_NEAR(yc, 1.0, 1e-5);
    EXPECT_NEAR(sweep, -pi, 1e-5); // (0,0) -> (0,2) -> (2,2) turns clockwise
    // Both chords' other slope vertical: P2-P3.
    ASSERT_TRUE(ArcFromThreePoints(-1, 0, 0, 1, 0, -1, xc, yc, start, sweep));
    // All three points are at distance 1 from the origin, which is therefore the exact centre.
    EXPECT_NEAR(xc, 0.0, 1e-5);
    EXPECT_NEAR(yc, 0.0, 1e-5);
}

// On failure the start and sweep are set to 0 and the centre is left as it was, so a caller must
// check the return value before using the centre. Equal first and last points are degenerate only
// if the middle one coincides with them too.
TEST(RvxGeometry, ArcFromThreePointsRejectsDegenerateInput)
{
    struct Case
    {
        const char *what;
        double x1, y1, x2, y2, x3, y3;
    } cases[] = {
        {"all equal", 1, 1, 1, 1, 1, 1},
        {"first and last equal, middle within tolerance", 0, 0, 0.000005, 0, 0, 0},
        {"first two within tolerance", 0, 0, 0.000001, 0.000001, 5, 5},
        {"last two equal", 0, 0, 5, 5, 5, 5},
        {"collinear vertical", 2, 0, 2, 3, 2, 7},
        {"collinear horizontal", 0, 1, 3, 1, 7, 1},
        {"collinear oblique", 0, 0, 1, 2, 3, 6},
    };
    for (const Case &c : cases)
    {
        // Start values other than 0 make both effects visible: start and sweep have to be written,
        // 42 and 43 have to survive.
        double xc = 42, yc = 43, start = 1, sweep = 1;
        EXPECT_FALSE(ArcFromThreePoints(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, xc, yc, start, sweep))
            << c.what;
        EXPECT_EQ(start, 0.0) << c.what;
        EXPECT_EQ(sweep, 0.0) << c.what;
        EXPECT_EQ(xc, 42.0) << c.what;
        EXPECT_EQ(yc, 43.0) << c.what;
    }
}

// With equal ends there is no chord to build on, so point 2 is taken as the opposite end of a
// diameter. (3, 4) and (3, 6) give the centre (3, 5), and seen from there the start lies straight
// down, at -pi / 2. This is the one case here with a sweep of a whole turn.
TEST(RvxGeometry, ArcFromThreePointsWithEqualEndsGivesFullCircleOverDiameter)
{
    double xc = 0, yc = 0, start = 0, sweep = 0;
    ASSERT_TRUE(ArcFromThreePoints(3, 4, 3, 6, 3, 4, xc, yc, start, sweep));
    EXPECT_DOUBLE_EQ(xc, 3.0);
    EXPECT_DOUBLE_EQ(yc, 5.0);
    EXPECT_NEAR(start, -pi / 2, kEps);
    EXPECT_NEAR(sweep, 2 * pi, kEps);
}

// The bulge is the tangent of a quarter of the included angle, so 1 is a half circle and its sign
// gives the direction of the sweep. In the fifth row a bulge of 0.001 over a chord of 6 makes a
// radius of about 1500, which tests very flat arcs.
TEST(RvxGeometry, BulgeToArcGivesTheDxfArc)
{
    struct Case
    {
        double x1, y1, x2, y2, bulge;
    } cases[] = {
        {0, 0, 10, 0, 0.5}, {0, 0, 10, 0, -0.5}, {0, 0, 10, 0, 1},   {0, 0, 10, 0, -1},
        {2, 3, 2, 9, 0.001}, {2, 9, 2, 3, 0.25}, {5, 5, -3, 1, 2.5}, {5, 5, -3, 1, -0.01},
    };
    for (const Case &c : cases)
    {
        double xc = 0, yc = 0, r = 0, sweep = 0, start = 0;
        // The outputs end with sweep and then start, the reverse of the order in
        // ArcFromThreePoints. All are doubles, so the compiler does not notice a mix-up.
        BulgeToArc(c.x1, c.y1, c.x2, c.y2, c.bulge, xc, yc, r, sweep, start);
        const double chord = std::hypot(c.x2 - c.x1, c.y2 - c.y1);
        // Independent: included angle 4 atan(b), r = chord (1 + b^2) / (4 |b|).
        EXPECT_NEAR(sweep, 4 * std::atan(c.bulge), kEps);
        // The sign of the bulge belongs to the sweep alone; the radius stays positive.
        EXPECT_NEAR(r, chord * (1 + c.bulge * c.bulge) / (4 * std::fabs(c.bulge)), 1e-6);
        EXPECT_NEAR(std::hypot(c.x1 - xc, c.y1 - yc), r, 1e-6);
        EXPECT_NEAR(std::hypot(c.x2 - xc, c.y2 - yc), r, 1e-6);
        // The start is reduced to 0 .. 2 pi here, whereas ArcFromThreePoints may return a negative
        // one such as -pi / 2.
        EXPECT_GE(start, 0.0);
        EXPECT_LT(start, 2 * pi);
        EXPECT_NEAR(xc + r * std::cos(start), c.x1, 1e-6);
        EXPECT_NEAR(yc + r * std::sin(start), c.y1, 1e-6);
        EXPECT_NEAR(xc + r * std::cos(start + sweep), c.x2, 1e-6);
        EXPECT_NEAR(yc + r * std::sin(start + sweep), c.y2, 1e-6);
        // The arc's middle agrees with the sagitta construction of BulgeArcMidPoint.
        double xm = 0, ym = 0;
        BulgeArcMidPoint(c.x1, c.y1, c.x2, c.y2, c.bulge, xm, ym);
        EXPECT_NEAR(xc + r * std::cos(start + sweep / 2), xm, 1e-6);
        EXPECT_NEAR(yc + r * std::sin(start + sweep / 2), ym, 1e-6);
    }
    double xc = 0, yc = 0, r = 0, sweep = 0, start = 0;
    // Chord 10 and bulge 0.5 give the radius 10 * 1.25 / 2 = 6.25 and the sagitta 0.5 * 5 = 2.5.
    // The arc sags below the chord, so the centre lies 6.25 - 2.5 = 3.75 above it, and the start
    // points from there down to the left at pi + atan(0.75) = 3.7851.
    BulgeToArc(0, 0, 10, 0, 0.5, xc, yc, r, sweep, start);
    EXPECT_NEAR(sweep, 1.8546, 1e-4);
    EXPECT_NEAR(r, 6.25, kEps);
    EXPECT_NEAR(xc, 5, kEps);
    EXPECT_NEAR(yc, 3.75, kEps);
    EXPECT_NEAR(start, 3.7851, 1e-4);
}

// A straight segment is not accepted as a flat arc, so callers have to handle bulge 0 before
// converting. BulgeArcMidPoint differs: it takes 0 and returns the middle of the chord.
TEST(RvxGeometry, BulgeZeroIsADivisionByZero)
{
    double xc = 0, yc = 0, r = 0, sweep = 0, start = 0;
    EXPECT_THROW(BulgeToArc(0, 0, 10, 0, 0, xc, yc, r, sweep, start), EZeroDivide);
    // With the chord length 0 as well, the radius is 0 / 0 instead of a number divided by 0, which
    // matches the different exception type.
    EXPECT_THROW(BulgeToArc(1, 1, 1, 1, 0, xc, yc, r, sweep, start), EInvalidOp);
    TDynDoubleArray x, y;
    EXPECT_THROW(BulgeToPoints(0, 0, 10, 0, 0, 0.01, x, y), EZeroDivide);
}

// The point lies at bulge * chord / 2 from the chord's midpoint, to the right of the direction of
// travel for a positive bulge. For 0.5 and a chord of 10 that is 2.5, so travelling along +X it
// ends up at y = -2.5.
TEST(RvxGeometry, BulgeArcMidPointLiesAtTheSagitta)
{
    struct Case
    {
        double x1, y1, x2, y2, bulge, xm, ym;
    } cases[] = {
        {0, 0, 10, 0, 0.5, 5, -2.5},
        {0, 0, 10, 0, -0.5, 5, 2.5},
        {0, 0, 10, 0, 1, 5, -5},   // half circle: the radius from the chord's midpoint
        {0, 0, 10, 0, -1, 5, 5},
        {0, 0, 10, 0, 0, 5, 0},    // straight: the midpoint
        {0, 0, 0, 10, 1, 5, 5},    // vertical chord, half circle to the right (+X)
        {4, 4, 4, 4, 0.7, 4, 4},   // no chord
    };
    for (const Case &c : cases)
    {
        double xm = 0, ym = 0;
        BulgeArcMidPoint(c.x1, c.y1, c.x2, c.y2, c.bulge, xm, ym);
        EXPECT_NEAR(xm, c.xm, kEps) << c.bulge;
        EXPECT_NEAR(ym, c.ym, kEps) << c.bulge;
    }
}

TEST(RvxGeometry, ArcBoundingBoxHoldsEndsAndPassedExtremes)
{
    struct Case
    {
        double start, sweep;
    } cases[] = {
        {0, pi / 2},           {pi / 4, pi / 4},    {pi / 4, -pi / 2},     {3, 2},
        {-2.5, 4.0},            {1, -5.5},             {0, 2 * pi},            {pi / 2, pi},
        {3 * pi / 2, pi / 2}, {-pi / 2, -pi / 2},  {6.0, 0.5},              {0.1, 6.1},
    };
    const double xc = 3, yc = -2, r = 4;
    for (const Case &c : cases)
    {
        // Reference: sample the arc densely and include both exact ends.
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
        // Samples lie at most 2 pi / 200000 apart, so an extreme is missed by less than 1e-9 at
        // radius 4, far below the tolerance of 1e-6. Far fewer steps would make the reference
        // itself too coarse.
        const int steps = 200000;
        for (int i = 0; i <= steps; ++i)
        {
            const double a = c.start + c.sweep * i / steps;
            minX = std::min(minX, xc + r * std::cos(a));
            maxX = std::max(maxX, xc + r * std::cos(a));
            minY = std::min(minY, yc + r * std::sin(a));
            maxY = std::max(maxY, yc + r * std::sin(a));
        }
        double bx0 = 0, by0 = 0, bx1 = 0, by1 = 0;
        // The outputs are minimum x, minimum y, maximum x, maximum y, also when the sweep is
        // negative.
        ArcBoundingBox(xc, yc, r, c.start, c.sweep, bx0, by0, bx1, by1);
        EXPECT_NEAR(bx0, minX, 1e-6) << c.start << " " << c.sweep;
        EXPECT_NEAR(by0, minY, 1e-6) << c.start << " " << c.sweep;
        EXPECT_NEAR(bx1, maxX, 1e-6) << c.start << " " << c.sweep;
        EXPECT_NEAR(by1, maxY, 1e-6) << c.start << " " << c.sweep;
    }
}

TEST(RvxGeometry, ArcToPointsStepsWithinTheDeviation)
{
    TDynDoubleArray x, y;
    // Quarter circle of radius 10, deviation 0.01.
    const double step = 2 * std::atan(std::sqrt(0.8 - 0.0004) / 20);
    // A sagitta of 0.01 at radius 10 belongs to a chord with the square 0.8 - 0.0004, that is 4 (2
    // r d - d * d), and 20 is the diameter. The step is about 0.08936, the quarter holds 17.58 of
    // them, and so n = 18 segments with 19 vertices. Taking the arc tangent where the exact angle
    // needs the arc sine makes the step slightly smaller, which keeps the deviation within its
    // limit.
    const int n = static_cast<int>(std::trunc((pi / 2) / step + 1));
    ASSERT_EQ(ArcToPoints(0, 0, 10, 0, pi / 2, 0.01, x, y), n + 1);
    ASSERT_EQ(x.size(), std::size_t(n + 1));
    ASSERT_EQ(y.size(), std::size_t(n + 1));
    for (int k = 0; k <= n; ++k)
    {
        EXPECT_NEAR(std::hypot(x[k], y[k]), 10.0, 1e-9);
        if (k > 0)
        {
            // The chord's sagitta stays within the deviation.
            const double chord = std::hypot(x[k] - x[k - 1], y[k] - y[k - 1]);
            // The sagitta of a chord c at radius r is r - sqrt(r * r - c * c / 4). The small
            // addition covers rounding only.
            EXPECT_LE(10 - std::sqrt(100 - chord * chord / 4), 0.01 + 1e-12);
        }
    }
    EXPECT_NEAR(x.front(), 10, kEps);
    EXPECT_NEAR(y.back(), 10, 1e-9);
    // Deviation at least the radius: pi/8 steps, 5 vertices for a quarter.
    EXPECT_EQ(ArcToPoints(0, 0, 10, 0, pi / 2, 20, x, y), 5);
    EXPECT_EQ(x.size(), 5u);
    // A whole circle (sweep 0) returns to its start; a negative sweep runs clockwise.
    const int full = ArcToPoints(1, 2, 3, 0.3, 0, 0.5, x, y);
    // The sweep 0 stands for the whole circle, not for an empty arc, so a caller whose arc may
    // shrink to nothing has to catch that first.
    EXPECT_NEAR(x[full - 1], x[0], 1e-9);
    EXPECT_NEAR(y[full - 1], y[0], 1e-9);
    ArcToPoints(0, 0, 1, 0, -pi / 2, 5, x, y);
    EXPECT_NEAR(x.back(), 0, 1e-9);
    EXPECT_NEAR(y.back(), -1, 1e-9);
    // The first step already goes below the X axis, so the vertices really run clockwise and do
    // not just end at the right place.
    EXPECT_LT(y[1], 0.0);
    // Output arrays are resized, not appended to.
    x.assign(100, 7.0);
    // A sweep of pi / 8 is a single step at this coarse deviation, hence two vertices; the 100 old
    // values must be gone.
    EXPECT_EQ(ArcToPoints(0, 0, 1, 0, pi / 8, 5, x, y), 2);
    EXPECT_EQ(x.size(), 2u);
}

// The type of exception depends on the input: a deviation of 0 is a division by zero and a
// negative one an invalid operation. A sweep of 1e300 needs more vertices than an int can count
// and gives an overflow, not a wrapped number.
TEST(RvxGeometry, ArcToPointsRejectsNonPositiveDeviation)
{
    TDynDoubleArray x, y;
    EXPECT_THROW(ArcToPoints(0, 0, 10, 0, 1, 0, x, y), EZeroDivide);
    EXPECT_THROW(ArcToPoints(0, 0, 10, 0, 1, -1, x, y), EInvalidOp);
    EXPECT_THROW(ArcToPoints(0, 0, 10, 0, 1e300, 5, x, y), EOverflow);
}

TEST(RvxGeometry, BulgeToPointsRunsFromFirstToSecondPoint)
{
    // The bulge 3 covers arcs beyond a half circle, with an included angle of 4 atan(3), about 286
    // degrees.
    for (double bulge : {1.0, -1.0, 0.05, -0.3, 3.0})
    {
        TDynDoubleArray x, y;
        const int n = BulgeToPoints(2, 1, 8, 5, bulge, 0.001, x, y);
        ASSERT_GE(n, 2);
        EXPECT_NEAR(x.front(), 2, 1e-9);
        EXPECT_NEAR(y.front(), 1, 1e-9);
        EXPECT_NEAR(x.back(), 8, 1e-9);
        EXPECT_NEAR(y.back(), 5, 1e-9);
        // Every vertex lies on the side the bulge's sign says: right of the chord for positive.
        for (int k = 1; k + 1 < n; ++k)
        {
            // The cross product is negative to the right of the chord. The two end vertices are
            // left out of the loop because theirs is 0 up to rounding and has no meaningful sign.
            const double cross = (8 - 2) * (y[k] - 1) - (5 - 1) * (x[k] - 2);
            EXPECT_EQ(cross < 0, bulge > 0) << bulge << " vertex " << k;
        }
    }
}

// --- stations, offsets, heights ---------------------------------------------------------------

TEST(RvxGeometry, LineStationOffsetProjectsWithOffsetPositiveToTheLeft)
{
    struct Case
    {
        double ax, ay, bx, by, px, py;
    } cases[] = {
        {0, 0, 1, 0, 0, 1},   {0, 0, 1, 0, 2, -1},  {5, 1, -3, 1, 0, 4},   // horizontal, both ways
        {2, 0, 2, 8, -1, 3},  {2, 8, 2, 0, -1, 3},                         // vertical, both ways
        {1, 1, 4, 5, 6, 1},   {4, 5, 1, 1, 6, 1},   {1, 1, 4, 5, -2, -3},  // oblique; before A
        {500000, 5600000, 500030, 5600040, 500010, 5600050},              // large coordinates
    };
    for (const Case &c : cases)
    {
        // Station and offset are the dot and cross products with AB divided by its length. For A =
        // (2, 0), B = (2, 8) and P = (-1, 3) that gives station 3 and offset 3; with A and B
        // swapped it gives station 5 and offset -3, since P is then on the right.
        const double l = std::hypot(c.bx - c.ax, c.by - c.ay);
        const double station = ((c.px - c.ax) * (c.bx - c.ax) + (c.py - c.ay) * (c.by - c.ay)) / l;
        const double offset = ((c.bx - c.ax) * (c.py - c.ay) - (c.by - c.ay) * (c.px - c.ax)) / l;
        double s = 0, o = 0;
        LineStationOffset(c.ax, c.ay, c.bx, c.by, c.px, c.py, s, o);
        EXPECT_NEAR(s, station, 1e-9) << c.ax << "," << c.ay << " -> " << c.bx << "," << c.by;
        EXPECT_NEAR(o, offset, 1e-9) << c.ax << "," << c.ay << " -> " << c.bx << "," << c.by;
        long double se = 0, oe = 0;
        LineStationOffsetExt(c.ax, c.ay, c.bx, c.by, c.px, c.py, se, oe);
        EXPECT_NEAR(static_cast<double>(se), station, 1e-9);
        EXPECT_NEAR(static_cast<double>(oe), offset, 1e-9);
        // The inverse gives P back.
        double x = 0, y = 0;
        // This starts from the values the function returned, not from the reference, so the two
        // routines are tested as exact opposites of each other.
        StationOffsetToPoint(c.ax, c.ay, c.bx, c.by, s, o, x, y);
        EXPECT_NEAR(x, c.px, 1e-8);
        EXPECT_NEAR(y, c.py, 1e-8);
        long double xe = 0, ye = 0;
        StationOffsetToPointExt(c.ax, c.ay, c.bx, c.by, se, oe, xe, ye);
        EXPECT_NEAR(static_cast<double>(xe), c.px, 1e-8);
        EXPECT_NEAR(static_cast<double>(ye), c.py, 1e-8);
    }
    double s = 0, o = 0;
    LineStationOffset(0, 0, 1, 0, 0, 1, s, o);
    // With an axis-parallel line of length 1 there is nothing to round, so exact values can be
    // required.
    EXPECT_EQ(s, 0.0);
    EXPECT_EQ(o, 1.0);
    LineStationOffset(0, 0, 1, 0, 2, -1, s, o);
    EXPECT_EQ(s, 2.0);
    EXPECT_EQ(o, -1.0);
}

// Without a direction there is neither a station nor a side: the offset is the plain distance,
// here 5 from the differences 3 and 4. The way back is not possible, and StationOffsetToPoint
// leaves its outputs alone, so callers need to give them a value beforehand.
TEST(RvxGeometry, DegenerateLineHasStationZeroAndUnsignedOffset)
{
    double s = 9, o = 9;
    LineStationOffset(3, 3, 3, 3, 0, -1, s, o);
    EXPECT_EQ(s, 0.0);
    EXPECT_DOUBLE_EQ(o, 5.0);
    double x = 7, y = 8;
    StationOffsetToPoint(3, 3, 3, 3, 1, 1, x, y);
    EXPECT_EQ(x, 7.0); // untouched
    EXPECT_EQ(y, 8.0);
}

// The distance is not limited to the segment: 10 on a segment of length 5 goes on to (6, 8), and
// -5 goes back behind A to (-3, -4). On a tiny segment the distance is ignored altogether, as its
// direction would mean little.
TEST(RvxGeometry, PointAlongSegmentWalksFromAAndStopsOnTinySegments)
{
    struct Case
    {
        double ax, ay, bx, by, dist, px, py;
    } cases[] = {
        {0, 0, 3, 4, 5, 3, 4},      {0, 0, 3, 4, 2.5, 1.5, 2},  {0, 0, 3, 4, 10, 6, 8},
        {0, 0, 3, 4, -5, -3, -4},   {1, 1, 1, 1.000009, 4, 1, 1}, // shorter than 0.00001: A
        {2, 2, 2, 2, 4, 2, 2},
    };
    for (const Case &c : cases)
    {
        double x = 0, y = 0;
        PointAlongSegment(c.ax, c.ay, c.bx, c.by, c.dist, x, y);
        EXPECT_NEAR(x, c.px, 1e-12);
        EXPECT_NEAR(y, c.py, 1e-12);
        long double xe = 0, ye = 0;
        PointAlongSegmentExt(c.ax, c.ay, c.bx, c.by, c.dist, xe, ye);
        EXPECT_NEAR(static_cast<double>(xe), c.px, 1e-12);
        EXPECT_NEAR(static_cast<double>(ye), c.py, 1e-12);
    }
}

// The test compares |AP| + |PB| with |AB|. At (10.000004, 0) the excess is 0.000008 and still
// passes; at (5, 0.01) it is about 0.00002 and fails. Sideways distance enters by its square, so
// near the middle the function lets a point lie much further off the line than beyond an end.
TEST(RvxGeometry, IsPointBetweenUsesTheDistanceSumWithinTolerance)
{
    struct Case
    {
        double x3, y3;
        bool expected;
    } cases[] = {
        {5, 0, true},      {0, 0, true},        {10, 0, true},       {10.000004, 0, true},
        {10.0001, 0, false}, {-0.0001, 0, false}, {5, 0.01, false},  {5, 5, false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsPointBetween(0, 0, 10, 0, c.x3, c.y3), c.expected) << c.x3 << "," << c.y3;
}

TEST(RvxGeometry, HeightsOnSegmentsAndPlanes)
{
    // P is projected onto the segment and its offset has no effect: station 5 of 10 gives the
    // height halfway between 10 and 20.
    EXPECT_NEAR(SegmentHeightAt(0, 0, 10, 10, 0, 20, 5, 3), 15.0, 1e-12);
    EXPECT_NEAR(SegmentHeightAt(0, 0, 10, 10, 0, 20, 15, 0), 25.0, 1e-12); // extrapolated
    EXPECT_NEAR(SegmentHeightAt(0, 0, 10, 10, 0, 20, -5, 0), 5.0, 1e-12);
    // The dot product (-2.5 * 3 + 5 * 4) / 25 = 0.5 puts P halfway along an oblique segment.
    EXPECT_NEAR(SegmentHeightAt(1, 1, 10, 4, 5, 20, -1.5, 6), 15.0, 1e-12);
    // Both ends share one position, so no station exists and the mean of the two heights is
    // returned, wherever P lies.
    EXPECT_EQ(SegmentHeightAt(1, 1, 10, 1, 1, 20, 7, 7), 15.0);
    // Plane z = 2x - 3y + 1 through three of its points.
    const auto z = [](double x, double y) { return 2 * x - 3 * y + 1; };
    EXPECT_NEAR(PlaneHeightAt(0, 0, z(0, 0), 4, 1, z(4, 1), -2, 5, z(-2, 5), 7, -3), z(7, -3),
                1e-9);
    // The plane rises by 1 over 10 in X and falls by 1 over 10 in Y. At (5, 5) from the corner the
    // two cancel out and leave 100.
    EXPECT_NEAR(PlaneHeightAt(500000, 5600000, 100, 500010, 5600000, 101, 500000, 5600010, 99,
                              500005, 5600005),
                100.0, 1e-9);
    // Three points in one vertical plane give no height.
    EXPECT_THROW(PlaneHeightAt(0, 0, 0, 1, 1, 5, 2, 2, 3, 5, 0), EZeroDivide);
    // Here P lies on the same line in plan as the three points, so the numerator vanishes too and
    // the quotient is 0 / 0; hence the other exception type.
    EXPECT_THROW(PlaneHeightAt(0, 0, 0, 1, 1, 5, 2, 2, 3, 3, 3), EInvalidOp);
}

// --- polylines ---------------------------------------------------------------------------------

namespace
{

// Distance from P to the segment AB by clamped projection (independent reference).
double DistToSegment(double px, double py, double ax, double ay, double bx, double by)
{
    const double dx = bx - ax, dy = by - ay;
    const double l2 = dx * dx + dy * dy;
    // A segment of length 0 has no direction, so t = 0 makes the result the distance to A and
    // avoids the division.
    double t = l2 == 0 ? 0 : ((px - ax) * dx + (py - ay) * dy) / l2;
    // The clamp turns the distance to the infinite line into the distance to the segment: beyond
    // an end, the end point itself counts.
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - ax - t * dx, py - ay - t * dy);
}

} // namespace

// The count argument limits how many vertices are used, and the length is measured in plan without
// the heights: 5 + 6 = 11. Segments are numbered from 0 here, unlike in the nearest-foot and
// closest-point functions, which number them from 1.
TEST(RvxGeometry, PolylineLengthAndPointAtDistance)
{
    const std::vector<double> x{0, 3, 3}, y{0, 4, 10}, z{0, 10, 40};
    EXPECT_DOUBLE_EQ(PolylineLength(x, y, 3), 11.0);
    EXPECT_DOUBLE_EQ(PolylineLength(x, y, 2), 5.0);
    EXPECT_EQ(PolylineLength(x, y, 1), 0.0);
    struct Case
    {
        double dist;
        int segment;
        double px, py, pz;
    } cases[] = {
        {0, 0, 0, 0, 0},    {2.5, 0, 1.5, 2, 5},  {5, 1, 3, 4, 10}, {8, 1, 3, 7, 25},
        {11, -1, 3, 10, 40}, // the total length itself is outside
        {-1, -1, 3, 10, 40}, {50, -1, 3, 10, 40},
    };
    // A distance that falls on an inner vertex belongs to the segment that starts there, so 5
    // gives segment 1. Distance 8 is halfway along it, (8 - 5) / 6 = 0.5, which gives the height
    // 25. Outside the range the result is -1 and the last vertex is returned, even for a negative
    // distance.
    for (const Case &c : cases)
    {
        double px = 0, py = 0, pz = 0;
        EXPECT_EQ(PolylinePointAtDistance(x, y, z, 3, c.dist, px, py, pz), c.segment) << c.dist;
        EXPECT_NEAR(px, c.px, 1e-12) << c.dist;
        EXPECT_NEAR(py, c.py, 1e-12) << c.dist;
        EXPECT_NEAR(pz, c.pz, 1e-12) << c.dist;
    }
    // A zero-length segment holds no distance.
    const std::vector<double> x2{0, 0, 4}, y2{0, 0, 0}, z2{1, 2, 6};
    double px = 0, py = 0, pz = 0;
    // Distance 0 skips the first segment, so the height is that of the second vertex, 2, and not
    // 1.
    EXPECT_EQ(PolylinePointAtDistance(x2, y2, z2, 3, 0, px, py, pz), 1);
    EXPECT_NEAR(pz, 2.0, 1e-12);
    px = py = pz = 9;
    // With no vertices there is no last one to return either, and the outputs keep their values.
    EXPECT_EQ(PolylinePointAtDistance(x2, y2, z2, 0, 1, px, py, pz), -1);
    EXPECT_EQ(px, 9.0);
}

TEST(RvxGeometry, NearestVertexAndFootWithSideFilter)
{
    const std::vector<double> x{0, 10, 10}, y{0, 0, 10}; // east, then north (left turn)
    // Vertices are numbered from 1, so 2 stands for (10, 0). Callers have to subtract 1 before
    // indexing the arrays.
    EXPECT_EQ(NearestVertexIndex(x, y, 9, 1), 2);
    EXPECT_EQ(NearestVertexIndex(x, y, 5, 0), 1); // equally near vertices 1 and 2: the first
    EXPECT_EQ(NearestVertexIndex(std::vector<double>{}, std::vector<double>{}, 0, 0), -1);
    // The three results are the segment found without a side filter, with -1 for the right and
    // with 1 for the left. A segment takes part only if the perpendicular from P meets it between
    // its ends, and -1 means that none does.
    struct Case
    {
        double px, py;
        int any, right, left;
    } cases[] = {
        {5, 2, 1, -1, 1},    // left of segment 1 (and left of segment 2, but farther)
        {5, -2, 1, 1, -1},   // right of segment 1; segment 2 has no foot
        {12, 5, 2, 2, -1},   // right of segment 2 only
        {8, 6, 2, -1, 2},    // left of both, nearer segment 2
        {12, -2, -1, -1, -1}, // outside the corner: no foot
        {5, 0, 1, 1, 1},     // on the segment passes every filter
    };
    for (const Case &c : cases)
    {
        EXPECT_EQ(NearestFootSegment(x, y, c.px, c.py), c.any) << c.px << "," << c.py;
        EXPECT_EQ(NearestFootSegmentSide(x, y, c.px, c.py, 0), c.any);
        EXPECT_EQ(NearestFootSegmentSide(x, y, c.px, c.py, -1), c.right) << c.px << "," << c.py;
        EXPECT_EQ(NearestFootSegmentSide(x, y, c.px, c.py, 1), c.left) << c.px << "," << c.py;
    }
}

TEST(RvxGeometry, ClosestPointOnPolylineMatchesBruteForceDistance)
{
    const std::vector<double> x{0, 10, 14, 20, 20, 5}, y{0, 0, 6, 6, 15, 12};
    const int n = static_cast<int>(x.size());
    for (double px = -4; px <= 24; px += 1.3)
        for (double py = -4; py <= 19; py += 1.7)
        {
            double best = 1e300;
            // The reference tries all segments with their ends, so corners and the points beyond
            // the start and end are covered as well.
            for (int i = 1; i < n; ++i)
                best = std::min(best, DistToSegment(px, py, x[i - 1], y[i - 1], x[i], y[i]));
            double fx = 0, fy = 0;
            const int s = ClosestPointOnPolyline(px, py, x, y, n, fx, fy);
            ASSERT_GE(s, 1);
            ASSERT_LE(s, n - 1);
            // The distance is compared, not the point, because two segments can be equally near
            // and either foot would then be right.
            EXPECT_NEAR(std::hypot(px - fx, py - fy), best, 1e-9) << px << "," << py;
            // F lies on the segment the result names.
            EXPECT_NEAR(DistToSegment(fx, fy, x[s - 1], y[s - 1], x[s], y[s]), 0.0, 1e-9)
                << px << "," << py;
        }
}

TEST(RvxGeometry, ClosestPointOnPolylineAtEndsCornersAndSides)
{
    const std::vector<double> x{0, 10, 10}, y{0, 0, 10};
    struct Case
    {
        double px, py;
        int side, segment;
        double fx, fy;
    } cases[] = {
        {5, 2, 0, 1, 5, 0},     // foot
        {12, -2, 0, 2, 10, 0},  // outside the corner: the vertex, numbered as the next segment
        {-3, 1, 0, 1, 0, 0},    // before the start
        {10, 13, 0, 2, 10, 10}, // beyond the end: the last vertex, as the last segment
        {12, 5, 1, 1, 10, 0},   // left side wanted: only segment 1 qualifies, its nearer end
        {12, 5, -1, 2, 10, 5},  // right side: the foot on segment 2
    };
    for (const Case &c : cases)
    {
        // These start values show that F is written in every row, including those that fall back
        // to a vertex because no perpendicular foot exists.
        double fx = -1, fy = -1;
        EXPECT_EQ(ClosestPointOnPolylineSide(c.px, c.py, x, y, 3, c.side, fx, fy), c.segment)
            << c.px << "," << c.py << " side " << c.side;
        EXPECT_NEAR(fx, c.fx, 1e-12) << c.px << "," << c.py << " side " << c.side;
        EXPECT_NEAR(fy, c.fy, 1e-12) << c.px << "," << c.py << " side " << c.side;
    }
    // Two vertices, point beyond the end: last vertex, segment 1.
    double fx = 0, fy = 0;
    // The count is 2, so the third vertex is ignored and (10, 0) is the end of the line.
    EXPECT_EQ(ClosestPointOnPolyline(15, 1, x, y, 2, fx, fy), 1);
    EXPECT_EQ(fx, 10.0);
    EXPECT_EQ(fy, 0.0);
    fx = fy = 7;
    EXPECT_EQ(ClosestPointOnPolyline(15, 1, x, y, 1, fx, fy), -1);
    EXPECT_EQ(fx, 7.0);
    // Nothing on the wanted side: -1, F untouched.
    const std::vector<double> lx{0, 10}, ly{0, 0};
    EXPECT_EQ(ClosestPointOnPolylineSide(5, 3, lx, ly, 2, -1, fx, fy), -1);
    EXPECT_EQ(fx, 7.0);
}

// The result is the number of the segment, counted from 1, or the vertex count, 3, for a point
// beyond the end. Before the start and beyond the end the first and last segments are extended, so
// the station can be negative or exceed the total length of 20.
TEST(RvxGeometry, PolylineStationOffsetAlongTheWholePolyline)
{
    const std::vector<double> lx{0, 10, 10}, ly{0, 0, 10};  // left turn
    const std::vector<double> rx{0, 10, 10}, ry{0, 0, -10}; // right turn
    struct Case
    {
        const char *what;
        bool leftTurn;
        double px, py;
        int result;
        double station, offset;
    } cases[] = {
        {"foot on the first segment, left", true, 8, 2, 1, 8, 2},
        {"foot on the first segment, right", true, 5, -3, 1, 5, -3},
        {"foot on the second segment", true, 11, 6, 2, 16, -1},
        {"outside the corner of a left turn is right", true, 12, -2, 2, 10, -std::sqrt(8.0)},
        {"outside the corner of a right turn is left", false, 12, 2, 2, 10, std::sqrt(8.0)},
        {"before the start", true, -2, 1, 1, -2, 1},
        {"beyond the end", true, 10, 13, 3, 23, 0},
        {"beyond the end, beside", true, 9, 12, 3, 22, 1},
    };
    // Outside a corner the station stays at the vertex, 10, and the offset is the distance to it,
    // sqrt(2 * 2 + 2 * 2), with the sign of the side. The mirrored polyline must give the same
    // size with the opposite sign.
    for (const Case &c : cases)
    {
        const auto &x = c.leftTurn ? lx : rx;
        const auto &y = c.leftTurn ? ly : ry;
        double s = 0, o = 0;
        EXPECT_EQ(PolylineStationOffset(x, y, 3, c.px, c.py, s, o), c.result) << c.what;
        EXPECT_NEAR(s, c.station, 1e-9) << c.what;
        EXPECT_NEAR(o, c.offset, 1e-9) << c.what;
    }
    double s = 5, o = 5;
    // A single vertex has no direction to measure along, so the result is -1 and the station is
    // not touched.
    EXPECT_EQ(PolylineStationOffset(lx, ly, 1, 1, 1, s, o), -1);
    EXPECT_EQ(s, 5.0);
}

// RvxNoValue in both lists ends one part and starts the next. The gap adds nothing to the station:
// (25, 0) lies 5 into the second part, so its station is 10 + 5 = 15, and a point inside the gap,
// like one off the line, gets RvxNoValue. Just before the start the station is slightly negative
// and is not raised to 0.
TEST(RvxGeometry, StationOfPointOnPolylineSkipsBreaks)
{
    const std::vector<double> x{0, 10, RvxNoValue, 20, 30}, y{0, 0, RvxNoValue, 0, 0};
    struct Case
    {
        double px, py, station;
    } cases[] = {
        {5, 0, 5},           {10, 0, 10},          {5, 0.000009, 5}, {-0.000009, 0, -0.000009},
        {25, 0, 15},         {5, 0.0001, RvxNoValue}, {15, 0, RvxNoValue},
        {30.00002, 0, RvxNoValue},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(StationOfPointOnPolyline(x, y, c.px, c.py), c.station, 1e-9)
            << c.px << "," << c.py;
}

TEST(RvxGeometry, IsSameDirectionComparesProgressAlongTheReference)
{
    const std::vector<double> rx{0, 10, 10}, ry{0, 0, 10};
    // The first pair of lists is the line under test, the second the reference. Its end lies on a
    // later reference segment than its start, so the two run the same way.
    EXPECT_TRUE(IsSameDirection(std::vector<double>{1, 9, 9}, std::vector<double>{1, 1, 9}, rx, ry));
    EXPECT_FALSE(IsSameDirection(std::vector<double>{9, 9, 1}, std::vector<double>{9, 1, 1}, rx, ry));
    // Within one reference segment the distance from its start decides.
    EXPECT_TRUE(IsSameDirection(std::vector<double>{2, 6}, std::vector<double>{-1, 1}, rx, ry));
    // Both points belong to the first reference segment, on either side of it. Their distances
    // from its start fall from 6 to 2, so the line runs backwards.
    EXPECT_FALSE(IsSameDirection(std::vector<double>{6, 2}, std::vector<double>{-1, 1}, rx, ry));
    // No progress at all is not the same direction.
    EXPECT_FALSE(IsSameDirection(std::vector<double>{3, 3}, std::vector<double>{1, -1}, rx, ry));
}

// The elements beyond the count stay in place, and a count above the size is cut down to the whole
// array. Each call works on the result of the one before, so the expected lists build on each
// other.
TEST(RvxGeometry, ReverseDoubleArrayReversesTheLeadingCount)
{
    std::vector<double> a{1, 2, 3, 4, 5};
    ReverseDoubleArray(a, 3);
    EXPECT_EQ(a, (std::vector<double>{3, 2, 1, 4, 5}));
    ReverseDoubleArray(a, 10);
    EXPECT_EQ(a, (std::vector<double>{5, 4, 1, 2, 3}));
    ReverseDoubleArray(a, 0);
    EXPECT_EQ(a, (std::vector<double>{5, 4, 1, 2, 3}));
}
