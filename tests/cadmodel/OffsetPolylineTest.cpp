#include "OffsetPolyline.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace {

struct Poly {
    std::vector<double> x, y, z;
};

Poly Make(std::initializer_list<std::pair<double, double>> pts, double z = 0)
{
    Poly p;
    for (auto [x, y] : pts) {
        p.x.push_back(x);
        p.y.push_back(y);
        p.z.push_back(z);
    }
    return p;
}

void ExpectPoly(const Poly &got, std::initializer_list<std::pair<double, double>> want, double tol = 1e-9)
{
    ASSERT_EQ(got.x.size(), want.size());
    size_t i = 0;
    for (auto [x, y] : want) {
        EXPECT_NEAR(got.x[i], x, tol) << "vertex " << i;
        EXPECT_NEAR(got.y[i], y, tol) << "vertex " << i;
        ++i;
    }
}

bool Offset(bool closed, const Poly &in, double d, Poly &out)
{
    return OffsetPolyline(closed, in.x, in.y, in.z, d, out.x, out.y, out.z);
}

TEST(OffsetPolyline, SquareGrowsToTheRightAndShrinksToTheLeft)
{
    const Poly square = Make({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    Poly out;
    ASSERT_TRUE(Offset(true, square, 1, out));
    ExpectPoly(out, {{-1, -1}, {11, -1}, {11, 11}, {-1, 11}});
    ASSERT_TRUE(Offset(true, square, -1, out));
    ExpectPoly(out, {{1, 1}, {9, 1}, {9, 9}, {1, 9}});
}

TEST(OffsetPolyline, OpenSegmentMovesPerpendicular)
{
    const Poly seg = Make({{0, 0}, {10, 0}}, 7);
    Poly out;
    ASSERT_TRUE(Offset(false, seg, 1, out));
    ExpectPoly(out, {{0, -1}, {10, -1}});
    EXPECT_EQ(out.z, (std::vector<double>{7, 7}));
    ASSERT_TRUE(Offset(false, seg, -2, out));
    ExpectPoly(out, {{0, 2}, {10, 2}});
}

TEST(OffsetPolyline, OpenPolylineKeepsCornerParallel)
{
    // An L: the corner vertex moves along the bisector, sqrt(2) away.
    const Poly l = Make({{0, 0}, {10, 0}, {10, 10}});
    Poly out;
    ASSERT_TRUE(Offset(false, l, -1, out));
    ExpectPoly(out, {{0, 1}, {9, 1}, {9, 10}});
}

TEST(OffsetPolyline, SquareCollapsingToAPointFails)
{
    const Poly square = Make({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    for (double d : {-5.0, -6.0}) {
        Poly out;
        EXPECT_FALSE(Offset(true, square, d, out)) << d;
        EXPECT_LT(out.x.size(), 3u) << d;
    }
}

TEST(OffsetPolyline, DegenerateInputIsCopiedAndFails)
{
    Poly out;
    const Poly two = Make({{0, 0}, {5, 5}});
    EXPECT_FALSE(Offset(true, two, 1, out));
    ExpectPoly(out, {{0, 0}, {5, 5}});
    const Poly one = Make({{3, 4}});
    EXPECT_FALSE(Offset(false, one, 1, out));
    ExpectPoly(out, {{3, 4}});
    const Poly square = Make({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    EXPECT_TRUE(Offset(true, square, 0, out));
    ExpectPoly(out, {{0, 0}, {10, 0}, {10, 10}, {0, 10}});
}

TEST(OffsetPolyline, VerticesMeetingOnTheWayAreMergedWithMeanHeight)
{
    // A trapezoid whose short top edge (2 long) vanishes when shrunk: the two top vertices
    // meet and become one, the rest goes on in the next step.
    Poly trap = Make({{0, 0}, {10, 0}, {5.5, 4}, {4.5, 4}});
    trap.z = {0, 0, 10, 20};
    Poly out;
    ASSERT_TRUE(Offset(true, trap, -1.5, out));
    ASSERT_EQ(out.x.size(), 3u);
    // The merged vertex keeps the mean height of the two it replaced.
    EXPECT_DOUBLE_EQ(out.z[2], 15);
    // Every edge of the triangle stays parallel to its original edge at the full distance.
    auto distToLine = [](double px, double py, double ax, double ay, double bx, double by) {
        return std::abs((bx - ax) * (py - ay) - (px - ax) * (by - ay)) / std::hypot(bx - ax, by - ay);
    };
    EXPECT_NEAR(distToLine(out.x[0], out.y[0], 0, 0, 10, 0), 1.5, 1e-9);
    EXPECT_NEAR(distToLine(out.x[0], out.y[0], 0, 0, 4.5, 4), 1.5, 1e-9);
    EXPECT_NEAR(distToLine(out.x[1], out.y[1], 10, 0, 5.5, 4), 1.5, 1e-9);
    EXPECT_NEAR(distToLine(out.x[2], out.y[2], 0, 0, 4.5, 4), 1.5, 1e-9);
    EXPECT_NEAR(distToLine(out.x[2], out.y[2], 10, 0, 5.5, 4), 1.5, 1e-9);
}

TEST(OffsetPolyline, NegligibleDistanceIsOneStep)
{
    const Poly square = Make({{0, 0}, {10, 0}, {10, 10}, {0, 10}});
    Poly out;
    ASSERT_TRUE(Offset(true, square, 0.00004, out));
    EXPECT_NEAR(out.x[0], -0.00004, 1e-12);
    EXPECT_NEAR(out.y[2], 10.00004, 1e-12);
}

TEST(OffsetPolyline, SelfCrossingResultIsDiscarded)
{
    // A narrow U (1 wide) offset into itself by more than half its width: the arms pass
    // through each other. Never a result with a vertex thrown far away.
    const Poly u = Make({{0, 10}, {0, 0}, {1, 0}, {1, 10}});
    for (double d : {-0.6, -1.0, -3.0}) {
        Poly out;
        EXPECT_FALSE(Offset(false, u, d, out)) << d;
        EXPECT_TRUE(out.x.empty());
        EXPECT_TRUE(out.y.empty());
        EXPECT_TRUE(out.z.empty());
    }
    // A square with a narrow notch, grown so that the notch's sides cross.
    const Poly notched = Make({{0, 0}, {10, 0}, {10, 10}, {5.6, 10}, {5.6, 2}, {4.4, 2}, {4.4, 10}, {0, 10}});
    for (double d : {1.0, 2.0}) {
        Poly out;
        EXPECT_FALSE(Offset(true, notched, d, out)) << d;
        EXPECT_TRUE(out.x.empty());
    }
    // Shrunk past its walls' width: the inner sides cross the outer ones.
    Poly out;
    EXPECT_FALSE(Offset(true, notched, -1.0, out));
    EXPECT_TRUE(out.x.empty());
}

TEST(OffsetPolyline, WorksAtNationalGridCoordinates)
{
    // The same square far from the origin, as in the 2000 zones.
    const double ox = 7500000, oy = 5600000;
    const Poly square = Make({{ox, oy}, {ox + 10, oy}, {ox + 10, oy + 10}, {ox, oy + 10}});
    Poly out;
    ASSERT_TRUE(Offset(true, square, 1, out));
    ExpectPoly(out, {{ox - 1, oy - 1}, {ox + 11, oy - 1}, {ox + 11, oy + 11}, {ox - 1, oy + 11}}, 1e-6);
}

TEST(OffsetPolyline, LargeRingGrowsEvenly)
{
    // A regular 2000-gon offset outwards keeps a circle of radius r + d / cos(pi / n).
    const int n = 2000;
    const double r = 100, d = 2.5;
    Poly ring;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * std::numbers::pi * i / n;
        ring.x.push_back(r * std::cos(a));
        ring.y.push_back(r * std::sin(a));
        ring.z.push_back(0);
    }
    Poly out;
    ASSERT_TRUE(Offset(true, ring, d, out));
    ASSERT_EQ(out.x.size(), size_t(n));
    const double expected = r + d / std::cos(std::numbers::pi / n);
    for (int i = 0; i < n; i += 97)
        EXPECT_NEAR(std::hypot(out.x[i], out.y[i]), expected, 1e-9);
}

} // namespace
