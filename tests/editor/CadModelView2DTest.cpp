// The editor's 2D view: corners, conversions, zooms and the guards against degenerate input,
// one table of cases.
#include "CadModelView2D.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

// Checks how the 2D view maps between world and pixel coordinates. Each table row sizes a view,
// sets its scale and centre, runs one action and lists the scale, centre and edges expected
// afterwards. The remaining tests call the conversions directly, since rounding and repeated zooms
// need more than one end state. Scale is world units per pixel, so 200 pixels at 0.5 span 100
// units, 50 on either side of the centre.
struct ViewCase
{
    const char *Name;
    int Width, Height;
    double Scale;
    TCadPoint3D Center;
    std::function<void(TCadModelView2D &)> Action;
    // Expected state afterwards.
    double Scale2;
    double CenterX, CenterY;
    double MinX, MaxX, MinY, MaxY;
};

// Every ordered comparison with NaN is false, so a guard that only tests for values at or below
// zero would let it through.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// A zoom moves the centre towards or away from the zoom point: with X 40, factor 2 gives 40 - 40 /
// 2 = 20 and factor 0.5 gives 40 - 40 / 0.5 = -40. A window takes the larger of the two ratios:
// 400 / 200 = 2 beats 100 / 100 = 1. At the finest scale the centre must follow the factor
// actually applied, not the 1e6 asked for, or the zoom point would drift.
const ViewCase kCases[] = {
    {"new view", 1, 1, 1.0, {0, 0, 0}, [](TCadModelView2D &) {}, 1.0, 0, 0, -0.5, 0.5, -0.5, 0.5},
    {"surface and centre", 200, 100, 0.5, {7500000, 5600000, 0}, [](TCadModelView2D &) {},
     0.5, 7500000, 5600000, 7499950, 7500050, 5599975, 5600025},
    {"zoom in by 2 halves the scale", 200, 100, 1.0, {0, 0, 0},
     [](TCadModelView2D &v) { v.Zoom({40, 20, 0}, 2.0); }, 0.5, 20, 10, -30, 70, -15, 35},
    {"zoom out by 0.5 doubles the scale", 200, 100, 1.0, {0, 0, 0},
     [](TCadModelView2D &v) { v.Zoom({40, 20, 0}, 0.5); }, 2.0, -40, -20, -240, 160, -120, 80},
    {"window fits the wider side", 200, 100, 1.0, {0, 0, 0},
     [](TCadModelView2D &v) { v.ZoomWindow(10, 10, 410, 110); }, 2.0, 210, 60, 10, 410, -40, 160},
    {"window fits the taller side, corners swapped", 200, 100, 1.0, {0, 0, 0},
     [](TCadModelView2D &v) { v.ZoomWindow(TCadPoint3D{100, 300, 0}, TCadPoint3D{0, 0, 0}); }, 3.0, 50,
     150, -250, 350, 0, 300},
    {"window of one point only centres", 200, 100, 0.25, {0, 0, 0},
     [](TCadModelView2D &v) { v.ZoomWindow(5, 7, 5, 7); }, 0.25, 5, 7, -20, 30, -5.5, 19.5},
    {"window with a NaN corner changes nothing", 200, 100, 0.25, {0, 0, 0},
     [](TCadModelView2D &v) { v.ZoomWindow(nan, 0, 5, 7); }, 0.25, 0, 0, -25, 25, -12.5, 12.5},
    {"scale 0 and a negative scale are refused", 200, 100, 0.25, {0, 0, 0},
     [](TCadModelView2D &v) {
         v.SetScale(0.0);
         v.SetScale(-3.0);
         v.SetScale(nan);
     },
     0.25, 0, 0, -25, 25, -12.5, 12.5},
    {"zoom stops at the finest scale and keeps the zoom point", 200, 100, 1e-4, {0, 0, 0},
     [](TCadModelView2D &v) { v.Zoom({0.01, 0.005, 0}, 1e6); }, TCadModelView2D::MinScale, 0.009,
     0.0045, 0.008, 0.010, 0.0040, 0.0050},
    {"a zero surface is one pixel", 0, -5, 2.0, {0, 0, 0}, [](TCadModelView2D &) {}, 2.0, 0, 0, -1, 1,
     -1, 1},
};

} // namespace

TEST(CadModelView2D, TableOfCases)
{
    for (const ViewCase &c : kCases) {
        SCOPED_TRACE(c.Name);
        TCadModelView2D v;
        v.SetPixelWidth(c.Width);
        v.SetPixelHeight(c.Height);
        v.SetScale(c.Scale);
        v.SetCenter(c.Center);
        c.Action(v);
        // Grows with the coordinates, because near 7500000 neighbouring doubles already lie about
        // 1e-9 apart; the floor of 1 keeps views near the origin at 1e-9.
        const double tol = 1e-9 * std::max(1.0, std::abs(c.CenterX) + std::abs(c.CenterY));
        EXPECT_NEAR(v.Scale(), c.Scale2, 1e-15);
        EXPECT_NEAR(v.Center().X, c.CenterX, tol);
        EXPECT_NEAR(v.Center().Y, c.CenterY, tol);
        EXPECT_NEAR(v.MinX(), c.MinX, tol);
        EXPECT_NEAR(v.MaxX(), c.MaxX, tol);
        EXPECT_NEAR(v.MinY(), c.MinY, tol);
        EXPECT_NEAR(v.MaxY(), c.MaxY, tol);
        EXPECT_NEAR(v.Width(), c.MaxX - c.MinX, tol);
        EXPECT_NEAR(v.Height(), c.MaxY - c.MinY, tol);
    }
}

TEST(CadModelView2D, NewViewCornersAndEdgesInView)
{
    TCadModelView2D v;
    double x, y;
    // Pixel Y runs downwards, so pixel (0, 0) is the corner with the smallest X and the largest Y.
    v.ScreenToWorld(0, 0, x, y);
    EXPECT_DOUBLE_EQ(x, -0.5);
    EXPECT_DOUBLE_EQ(y, 0.5);
    v.ScreenToWorld(1, 1, x, y);
    EXPECT_DOUBLE_EQ(x, 0.5);
    EXPECT_DOUBLE_EQ(y, -0.5);
    // Points exactly on an edge count as in view.
    EXPECT_TRUE(v.IsPtInView(0.5, -0.5));
    EXPECT_TRUE(v.IsPtInView(-0.5, 0.5));
    EXPECT_FALSE(v.IsPtInView(0.5000001, 0));
}

TEST(CadModelView2D, RoundTripWithinHalfAPixel)
{
    // National coordinates at a coarse, a plain and the finest scale.
    for (double scale : {25.0, 0.05, TCadModelView2D::MinScale}) {
        TCadModelView2D v;
        v.SetPixelWidth(1920);
        v.SetPixelHeight(1080);
        v.SetScale(scale);
        v.SetCenter({7512345.678, 5587654.321, 0});
        for (double fx : {-0.49, -0.1, 0.0, 0.33, 0.5}) {
            for (double fy : {-0.5, 0.2, 0.49}) {
                const double wx = v.Center().X + fx * v.Width(), wy = v.Center().Y + fy * v.Height();
                int px, py;
                v.WorldToScreen(wx, wy, px, py);
                double bx, by;
                v.ScreenToWorld(px, py, bx, by);
                // Rounding to a whole pixel shifts a point by at most half a pixel, which is 12.5
                // world units at scale 25.
                EXPECT_LE(std::abs(bx - wx), 0.5 * scale * (1 + 1e-6)) << scale << " " << fx;
                EXPECT_LE(std::abs(by - wy), 0.5 * scale * (1 + 1e-6)) << scale << " " << fy;
            }
        }
    }
}

TEST(CadModelView2D, ZoomKeepsTheZoomPointsPixel)
{
    TCadModelView2D v;
    v.SetPixelWidth(640);
    v.SetPixelHeight(480);
    v.SetScale(0.8);
    v.SetCenter({1000, 2000, 0});
    const TCadPoint3D z{1123.4, 1911.1, 0};
    int px0, py0;
    v.WorldToScreen(z.X, z.Y, px0, py0);
    // The zooms accumulate: 2 and 0.5 cancel, as do 1 / 0.6 and 0.6, which leaves 37 for the final
    // scale.
    for (double factor : {2.0, 0.5, 1 / 0.6, 0.6, 37.0}) {
        v.Zoom(z, factor);
        int px, py;
        v.WorldToScreen(z.X, z.Y, px, py);
        EXPECT_EQ(px, px0) << factor;
        EXPECT_EQ(py, py0) << factor;
    }
    EXPECT_NEAR(v.Scale(), 0.8 / 37.0, 1e-12);
}

TEST(CadModelView2D, WorldToScreenRoundsHalfToEvenAndHoldsFarPointsInRange)
{
    TCadModelView2D v;
    v.SetPixelWidth(10);
    v.SetPixelHeight(10);
    v.SetCenter({5, 5, 0}); // pixel = world X, pixel Y = 10 - world Y
    int px, py;
    // Both axes land on 2.5, which goes to the even 2; rounding halves up would give 3.
    v.WorldToScreen(2.5, 7.5, px, py);
    EXPECT_EQ(px, 2);
    EXPECT_EQ(py, 2);
    v.WorldToScreen(3.5, 6.5, px, py);
    EXPECT_EQ(px, 4);
    EXPECT_EQ(py, 4);
    v.SetScale(TCadModelView2D::MinScale);
    // 1e12 divided by so fine a scale exceeds the int range, where a plain conversion is
    // undefined, so the result must be held at the limit. The negative Y also ends at the maximum
    // because the axis is flipped.
    v.WorldToScreen(1e12, -1e12, px, py);
    EXPECT_EQ(px, std::numeric_limits<int>::max());
    EXPECT_EQ(py, std::numeric_limits<int>::max());
}
