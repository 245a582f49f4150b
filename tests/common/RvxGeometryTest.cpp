// Angles, arcs, distances, stations and offsets. Expected values come from independent closed
// forms (circle through three points by perpendicular bisectors, circle parametrisation, vector
// projections), not from the routines under test.
#include "common/RvxGeometry.h"
#include "common/SysErrors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

constexpr double kPi = std::numbers::pi;
constexpr double kEps = 1e-9;

struct Circle
{
    double x, y, r;
};

// Circumcircle by Cramer's rule on the two perpendicular-bisector equations.
Circle Circumcircle(double x1, double y1, double x2, double y2, double x3, double y3)
{
    const double a1 = 2 * (x2 - x1), b1 = 2 * (y2 - y1);
    const double c1 = x2 * x2 - x1 * x1 + y2 * y2 - y1 * y1;
    const double a2 = 2 * (x3 - x2), b2 = 2 * (y3 - y2);
    const double c2 = x3 * x3 - x2 * x2 + y3 * y3 - y2 * y2;
    const double det = a1 * b2 - a2 * b1;
    const double cx = (c1 * b2 - c2 * b1) / det;
    const double cy = (a1 * c2 - a2 * c1) / det;
    return {cx, cy, std::hypot(x1 - cx, y1 - cy)};
}

} // namespace

TEST(RvxGeometry, FloatModReducesIntoHalfOpenRanges)
{
    struct Case
    {
        double value, period;
        bool positive;
        double expected;
    } cases[] = {
        {-kPi / 2, 2 * kPi, true, 3 * kPi / 2},
        {3 * kPi / 2, 2 * kPi, false, -kPi / 2},
        {kPi, 2 * kPi, false, kPi},
        {-kPi, 2 * kPi, false, kPi},
        {0.0, 2 * kPi, true, 0.0},
        {7.5, 2.0, true, 1.5},
        {-7.5, 2.0, true, 0.5},
        {-7.5, 2.0, false, 0.5},
        {2.75, 2.0, false, 0.75},
        {3.25, 2.0, false, -0.75},
        {4.0, 2.0, true, 0.0},
        {5 * kPi, 2 * kPi, false, kPi},
    };
    for (const Case &c : cases)
        EXPECT_NEAR(FloatMod(c.value, c.period, c.positive), c.expected, kEps)
            << c.value << " mod " << c.period << (c.positive ? " positive" : " centred");
    EXPECT_THROW(FloatMod(1.0, 0.0, true), EZeroDivide);
    // Results stay strictly below the period even when rounding pushes r + period up to it.
    const double r = FloatMod(-1e-300, 2 * kPi, true);
    EXPECT_GE(r, 0.0);
    EXPECT_LT(r, 2 * kPi);
}

TEST(RvxGeometry, AtanAndDistanceFollowTheAxes)
{
    EXPECT_NEAR(Atan2(1, 0), kPi / 2, kEps);
    EXPECT_NEAR(Atan2(0, -1), kPi, kEps);
    EXPECT_NEAR(Atan2(-1, -1), -3 * kPi / 4, kEps);
    EXPECT_DOUBLE_EQ(Distance2D(1, 2, 4, 6), 5.0);
    EXPECT_EQ(Distance2DExt(1, 2, 4, 6), 5.0L);
    double x = 0, y = 0;
    PolarToXY(kPi / 6, 2, x, y);
    EXPECT_NEAR(x, std::sqrt(3.0), kEps);
    EXPECT_NEAR(y, 1.0, kEps);
}

TEST(RvxGeometry, SweepAngleTurnsCounterClockwiseFromPointOneToPointTwo)
{
    EXPECT_NEAR(SweepAngle(1, 0, 0, 1, 0, 0), kPi / 2, kEps);
    EXPECT_NEAR(SweepAngle(0, 1, 1, 0, 0, 0), 3 * kPi / 2, kEps);
    EXPECT_NEAR(SweepAngle(11, 5, 11, 5, 10, 5), 0.0, kEps);
    EXPECT_NEAR(SweepAngle(8, 5, 10, 3, 10, 5), kPi / 2, kEps); // about a shifted centre
    // A point at the centre has no direction: the whole turn, exactly.
    EXPECT_EQ(SweepAngle(0, 0, 1, 0, 0, 0), 2 * kPi);
    EXPECT_EQ(SweepAngle(1, 0, 0, 0, 0, 0), 2 * kPi);
    EXPECT_NEAR(static_cast<double>(SweepAngleExt(1, 0, -1, 0, 0, 0)), kPi, kEps);
}

TEST(RvxGeometry, AngleInSweepHonoursSignAndIncludesBothEnds)
{
    struct Case
    {
        double angle, start, sweep;
        bool expected;
    } cases[] = {
        {kPi / 4, 0, kPi / 2, true},
        {kPi / 2, 0, kPi / 2, true},             // end included
        {0, 0, kPi / 2, true},                   // start included
        {-0.01, 0, kPi / 2, false},
        {kPi / 2 + 0.01, 0, kPi / 2, false},
        {-kPi / 4, 0, -kPi / 2, true},           // clockwise arc
        {kPi / 4, 0, -kPi / 2, false},
        {3 * kPi / 2, 0, -kPi / 2, true},        // same direction, other representation
        {-kPi + 0.1, 3 * kPi / 4, kPi / 2, true}, // across the -pi/pi seam
        {2.0, 1.0, 2 * kPi, true},
        {-3.0, 1.0, -2 * kPi, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(AngleInSweep(c.angle, c.start, c.sweep), c.expected)
            << c.angle << " in " << c.start << " + " << c.sweep;
}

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
        const Circle ref = Circumcircle(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3);
        double xc = 0, yc = 0, start = 1, sweep = 1;
        ASSERT_TRUE(ArcFromThreePoints(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, xc, yc, start, sweep));
        EXPECT_NEAR(xc, ref.x, 1e-6);
        EXPECT_NEAR(yc, ref.y, 1e-6);
        EXPECT_NEAR(start, std::atan2(c.y1 - ref.y, c.x1 - ref.x), 1e-9);
        // The arc ends at point 3 and passes point 2 (its direction lies within the sweep).
        EXPECT_NEAR(ref.x + ref.r * std::cos(start + sweep), c.x3, 1e-6);
        EXPECT_NEAR(ref.y + ref.r * std::sin(start + sweep), c.y3, 1e-6);
        EXPECT_TRUE(AngleInSweep(std::atan2(c.y2 - ref.y, c.x2 - ref.x), start, sweep));
        // Orientation from the sign of the cross product (P2 - P1) x (P3 - P2).
        const double turn = (c.x2 - c.x1) * (c.y3 - c.y2) - (c.y2 - c.y1) * (c.x3 - c.x2);
        EXPECT_EQ(sweep > 0, turn > 0);
        EXPECT_LT(std::fabs(sweep), 2 * kPi);
    }
    double xc = 0, yc = 0, start = 0, sweep = 0;
    ASSERT_TRUE(ArcFromThreePoints(1, 0, 0, 1, -1, 0, xc, yc, start, sweep));
    EXPECT_NEAR(xc, 0, kEps);
    EXPECT_NEAR(yc, 0, kEps);
    EXPECT_NEAR(start, 0, kEps);
    EXPECT_NEAR(sweep, kPi, kEps);
    ASSERT_TRUE(ArcFromThreePoints(1, 0, 0, -1, -1, 0, xc, yc, start, sweep));
    EXPECT_NEAR(sweep, -kPi, kEps);
}

TEST(RvxGeometry, ArcFromThreePointsWithVerticalChordUsesAFiniteSlope)
{
    // P1-P2 vertical: the slope 1e6 stands in for infinity, so the centre is close but not exact.
    double xc = 0, yc = 0, start = 0, sweep = 0;
    ASSERT_TRUE(ArcFromThreePoints(0, 0, 0, 2, 2, 2, xc, yc, start, sweep));
    EXPECT_NEAR(xc, 1.0, 1e-5);
    EXPECT_NEAR(yc, 1.0, 1e-5);
    EXPECT_NEAR(sweep, -kPi, 1e-5); // (0,0) -> (0,2) -> (2,2) turns clockwise
    // Both chords' other slope vertical: P2-P3.
    ASSERT_TRUE(ArcFromThreePoints(-1, 0, 0, 1, 0, -1, xc, yc, start, sweep));
    EXPECT_NEAR(xc, 0.0, 1e-5);
    EXPECT_NEAR(yc, 0.0, 1e-5);
}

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
        double xc = 42, yc = 43, start = 1, sweep = 1;
        EXPECT_FALSE(ArcFromThreePoints(c.x1, c.y1, c.x2, c.y2, c.x3, c.y3, xc, yc, start, sweep))
            << c.what;
        EXPECT_EQ(start, 0.0) << c.what;
        EXPECT_EQ(sweep, 0.0) << c.what;
        EXPECT_EQ(xc, 42.0) << c.what;
        EXPECT_EQ(yc, 43.0) << c.what;
    }
}

TEST(RvxGeometry, ArcFromThreePointsWithEqualEndsGivesFullCircleOverDiameter)
{
    double xc = 0, yc = 0, start = 0, sweep = 0;
    ASSERT_TRUE(ArcFromThreePoints(3, 4, 3, 6, 3, 4, xc, yc, start, sweep));
    EXPECT_DOUBLE_EQ(xc, 3.0);
    EXPECT_DOUBLE_EQ(yc, 5.0);
    EXPECT_NEAR(start, -kPi / 2, kEps);
    EXPECT_NEAR(sweep, 2 * kPi, kEps);
}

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
        BulgeToArc(c.x1, c.y1, c.x2, c.y2, c.bulge, xc, yc, r, sweep, start);
        const double chord = std::hypot(c.x2 - c.x1, c.y2 - c.y1);
        // Independent: included angle 4 atan(b), r = chord (1 + b^2) / (4 |b|).
        EXPECT_NEAR(sweep, 4 * std::atan(c.bulge), kEps);
        EXPECT_NEAR(r, chord * (1 + c.bulge * c.bulge) / (4 * std::fabs(c.bulge)), 1e-6);
        EXPECT_NEAR(std::hypot(c.x1 - xc, c.y1 - yc), r, 1e-6);
        EXPECT_NEAR(std::hypot(c.x2 - xc, c.y2 - yc), r, 1e-6);
        EXPECT_GE(start, 0.0);
        EXPECT_LT(start, 2 * kPi);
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
    BulgeToArc(0, 0, 10, 0, 0.5, xc, yc, r, sweep, start);
    EXPECT_NEAR(sweep, 1.8546, 1e-4);
    EXPECT_NEAR(r, 6.25, kEps);
    EXPECT_NEAR(xc, 5, kEps);
    EXPECT_NEAR(yc, 3.75, kEps);
    EXPECT_NEAR(start, 3.7851, 1e-4);
}

TEST(RvxGeometry, BulgeZeroIsADivisionByZero)
{
    double xc = 0, yc = 0, r = 0, sweep = 0, start = 0;
    EXPECT_THROW(BulgeToArc(0, 0, 10, 0, 0, xc, yc, r, sweep, start), EZeroDivide);
    EXPECT_THROW(BulgeToArc(1, 1, 1, 1, 0, xc, yc, r, sweep, start), EInvalidOp);
    TDynDoubleArray x, y;
    EXPECT_THROW(BulgeToPoints(0, 0, 10, 0, 0, 0.01, x, y), EZeroDivide);
}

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
        {0, kPi / 2},           {kPi / 4, kPi / 4},    {kPi / 4, -kPi / 2},     {3, 2},
        {-2.5, 4.0},            {1, -5.5},             {0, 2 * kPi},            {kPi / 2, kPi},
        {3 * kPi / 2, kPi / 2}, {-kPi / 2, -kPi / 2},  {6.0, 0.5},              {0.1, 6.1},
    };
    const double xc = 3, yc = -2, r = 4;
    for (const Case &c : cases)
    {
        // Reference: sample the arc densely and include both exact ends.
        double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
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
    const int n = static_cast<int>(std::trunc((kPi / 2) / step + 1));
    ASSERT_EQ(ArcToPoints(0, 0, 10, 0, kPi / 2, 0.01, x, y), n + 1);
    ASSERT_EQ(x.size(), std::size_t(n + 1));
    ASSERT_EQ(y.size(), std::size_t(n + 1));
    for (int k = 0; k <= n; ++k)
    {
        EXPECT_NEAR(std::hypot(x[k], y[k]), 10.0, 1e-9);
        if (k > 0)
        {
            // The chord's sagitta stays within the deviation.
            const double chord = std::hypot(x[k] - x[k - 1], y[k] - y[k - 1]);
            EXPECT_LE(10 - std::sqrt(100 - chord * chord / 4), 0.01 + 1e-12);
        }
    }
    EXPECT_NEAR(x.front(), 10, kEps);
    EXPECT_NEAR(y.back(), 10, 1e-9);
    // Deviation at least the radius: pi/8 steps, 5 vertices for a quarter.
    EXPECT_EQ(ArcToPoints(0, 0, 10, 0, kPi / 2, 20, x, y), 5);
    EXPECT_EQ(x.size(), 5u);
    // A whole circle (sweep 0) returns to its start; a negative sweep runs clockwise.
    const int full = ArcToPoints(1, 2, 3, 0.3, 0, 0.5, x, y);
    EXPECT_NEAR(x[full - 1], x[0], 1e-9);
    EXPECT_NEAR(y[full - 1], y[0], 1e-9);
    ArcToPoints(0, 0, 1, 0, -kPi / 2, 5, x, y);
    EXPECT_NEAR(x.back(), 0, 1e-9);
    EXPECT_NEAR(y.back(), -1, 1e-9);
    EXPECT_LT(y[1], 0.0);
    // Output arrays are resized, not appended to.
    x.assign(100, 7.0);
    EXPECT_EQ(ArcToPoints(0, 0, 1, 0, kPi / 8, 5, x, y), 2);
    EXPECT_EQ(x.size(), 2u);
}

TEST(RvxGeometry, ArcToPointsRejectsNonPositiveDeviation)
{
    TDynDoubleArray x, y;
    EXPECT_THROW(ArcToPoints(0, 0, 10, 0, 1, 0, x, y), EZeroDivide);
    EXPECT_THROW(ArcToPoints(0, 0, 10, 0, 1, -1, x, y), EInvalidOp);
    EXPECT_THROW(ArcToPoints(0, 0, 10, 0, 1e300, 5, x, y), EOverflow);
}

TEST(RvxGeometry, BulgeToPointsRunsFromFirstToSecondPoint)
{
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
            const double cross = (8 - 2) * (y[k] - 1) - (5 - 1) * (x[k] - 2);
            EXPECT_EQ(cross < 0, bulge > 0) << bulge << " vertex " << k;
        }
    }
}
