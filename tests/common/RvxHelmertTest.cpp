// Least-squares similarity fit. The reference solution solves the 4x4 normal equations of
// X = a x - b y + tx, Y = b x + a y + ty directly, independent of the centred formulas.
#include "common/RvxHelmert.h"
#include "common/SysErrors.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace
{

// Gathers the outputs of one HelmertFit call. Lower-case means belong to the source points,
// upper-case ones to the target points.
struct Fit
{
    bool ok = false;
    long double xm = 0, ym = 0, Xm = 0, Ym = 0, a = 0, b = 0, scale = 0, rotation = 0, rms = 0,
                rmsX = 0, rmsY = 0;
};

// Takes the points by non-const reference because the fit stores the residuals vX and vY in them.
// The count is separate from the vector so that a test can pass one that differs from its size.
Fit RunFit(std::vector<THelmertPoint> &pts, int n)
{
    Fit f;
    f.ok = HelmertFit(n, pts, f.xm, f.ym, f.Xm, f.Ym, f.a, f.b, f.scale, f.rotation, f.rms, f.rmsX,
                      f.rmsY);
    return f;
}

// Gaussian elimination with partial pivoting on a 4x5 augmented matrix.
void Solve4(long double m[4][5], long double out[4])
{
    // Each column is cleared above as well as below the diagonal, so no back substitution is
    // needed. The caller's matrix is overwritten, and it must be non-singular.
    for (int c = 0; c < 4; ++c)
    {
        int p = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(m[r][c]) > std::fabs(m[p][c]))
                p = r;
        for (int k = 0; k < 5; ++k)
            std::swap(m[c][k], m[p][k]);
        for (int r = 0; r < 4; ++r)
            if (r != c)
            {
                // The factor is taken before the inner loop, whose first step (k = c) changes
                // m[r][c]. Columns left of c are already zero in the pivot row and can be skipped.
                const long double f = m[r][c] / m[c][c];
                for (int k = c; k < 5; ++k)
                    m[r][k] -= f * m[c][k];
            }
    }
    for (int c = 0; c < 4; ++c)
        out[c] = m[c][4] / m[c][c];
}

} // namespace

TEST(RvxHelmert, TwoPairsGiveAQuarterTurn)
{
    // Two pairs give four equations for four unknowns, so the fit is exact. A step of 10 along x
    // becomes a step of 10 along Y, hence a = 0 and b = 1.
    std::vector<THelmertPoint> pts{{0, 0, 100, 200}, {10, 0, 100, 210}};
    const Fit f = RunFit(pts, 2);
    ASSERT_TRUE(f.ok);
    EXPECT_NEAR(double(f.a), 0, 1e-12);
    EXPECT_NEAR(double(f.b), 1, 1e-12);
    EXPECT_NEAR(double(f.scale), 1, 1e-12);
    EXPECT_NEAR(double(f.rotation), 90, 1e-12);
    EXPECT_NEAR(double(f.rms), 0, 1e-12);
    for (const THelmertPoint &p : pts)
    {
        EXPECT_NEAR(double(p.vX), 0, 1e-12);
        EXPECT_NEAR(double(p.vY), 0, 1e-12);
    }
    long double X = 0, Y = 0;
    // (5, 0) is the mean of the source points, so it must land on the target mean (100, 205)
    // whatever a and b are.
    HelmertTransformPoint(5, 0, f.a, f.b, f.xm, f.ym, f.Xm, f.Ym, X, Y);
    EXPECT_NEAR(double(X), 100, 1e-12);
    EXPECT_NEAR(double(Y), 205, 1e-12);
}

TEST(RvxHelmert, IdentityAndPureScale)
{
    std::vector<THelmertPoint> same{{1, 2, 1, 2}, {5, -3, 5, -3}, {7, 7, 7, 7}};
    Fit f = RunFit(same, 3);
    ASSERT_TRUE(f.ok);
    EXPECT_NEAR(double(f.a), 1, 1e-15);
    EXPECT_NEAR(double(f.b), 0, 1e-15);
    EXPECT_NEAR(double(f.scale), 1, 1e-15);
    EXPECT_NEAR(double(f.rotation), 0, 1e-12);
    std::vector<THelmertPoint> doubled{{0, 0, 0, 0}, {1, 0, 2, 0}};
    f = RunFit(doubled, 2);
    ASSERT_TRUE(f.ok);
    EXPECT_NEAR(double(f.scale), 2, 1e-15);
    EXPECT_NEAR(double(f.rotation), 0, 1e-12);
    // Half a turn is reported as +180 or -180, within the range either way.
    std::vector<THelmertPoint> flipped{{0, 0, 0, 0}, {1, 0, -1, 0}};
    f = RunFit(flipped, 2);
    EXPECT_NEAR(std::fabs(double(f.rotation)), 180, 1e-12);
}

TEST(RvxHelmert, RecoversAKnownTransformationOnSurveyCoordinates)
{
    const long double scale = 1.0003L, rot = 0.52L; // rotation in radians
    const long double a = scale * std::cos(rot), b = scale * std::sin(rot);
    const long double tx = 5500000.25L, ty = 7400000.5L;
    std::vector<THelmertPoint> pts;
    // The first element names std::pair so that the list's element type can be deduced; the
    // remaining braces then convert to it.
    for (auto [x, y] : {std::pair{12.5, 8.0}, {340.0, -25.0}, {128.0, 410.0}, {-60.0, 95.0}})
        pts.push_back({x, y, a * x - b * y + tx, b * x + a * y + ty});
    const Fit f = RunFit(pts, 4);
    ASSERT_TRUE(f.ok);
    EXPECT_NEAR(double(f.scale), double(scale), 1e-12);
    EXPECT_NEAR(double(f.rotation), double(rot * 180 / std::numbers::pi_v<long double>), 1e-9);
    // Looser than the scale check, because target coordinates in the millions leave larger
    // absolute rounding errors in the residuals.
    EXPECT_NEAR(double(f.rms), 0, 1e-7);
}

TEST(RvxHelmert, NoisyFitMatchesNormalEquationsAndResidualRms)
{
    std::vector<THelmertPoint> pts{{0, 0, 10.02, 19.97},  {100, 0, 108.9, 37.4},
                                   {100, 80, 95.1, 116.3}, {0, 80, -3.8, 98.6},
                                   {50, 40, 52.7, 68.2}};
    const int n = static_cast<int>(pts.size());
    const Fit f = RunFit(pts, n);
    ASSERT_TRUE(f.ok);
    // Reference: normal equations for (a, b, tx, ty).
    long double m[4][5] = {};
    for (const THelmertPoint &p : pts)
    {
        // Each point adds two equations, one for X and one for Y. For (100, 80) the rows are {100,
        // -80, 1, 0} and {80, 100, 0, 1}, which add 16400 to m[0][0] and cancel to 0 in m[0][1].
        const long double rx[4] = {p.x, -p.y, 1, 0}, ry[4] = {p.y, p.x, 0, 1};
        for (int i = 0; i < 4; ++i)
        {
            for (int j = 0; j < 4; ++j)
                m[i][j] += rx[i] * rx[j] + ry[i] * ry[j];
            m[i][4] += rx[i] * p.X + ry[i] * p.Y;
        }
    }
    long double ref[4];
    Solve4(m, ref);
    EXPECT_NEAR(double(f.a), double(ref[0]), 1e-12);
    EXPECT_NEAR(double(f.b), double(ref[1]), 1e-12);
    long double sx = 0, sy = 0, sumX = 0, sumY = 0;
    for (const THelmertPoint &p : pts)
    {
        const long double rX = ref[0] * p.x - ref[1] * p.y + ref[2];
        const long double rY = ref[1] * p.x + ref[0] * p.y + ref[3];
        // Residuals are given minus fitted; the opposite sign would fail here although the rms
        // values would not change.
        EXPECT_NEAR(double(p.vX), double(p.X - rX), 1e-9);
        EXPECT_NEAR(double(p.vY), double(p.Y - rY), 1e-9);
        sx += p.vX * p.vX;
        sy += p.vY * p.vY;
        sumX += p.vX;
        sumY += p.vY;
    }
    EXPECT_GT(double(sx + sy), 1e-4); // the data really are noisy
    EXPECT_NEAR(double(sumX), 0, 1e-9); // the translation absorbs the mean residual
    EXPECT_NEAR(double(sumY), 0, 1e-9);
    EXPECT_NEAR(double(f.rmsX), std::sqrt(double(sx) / n), 1e-12);
    EXPECT_NEAR(double(f.rmsY), std::sqrt(double(sy) / n), 1e-12);
    // The total is divided by n points, not 2n coordinates, so rms squared equals rmsX squared
    // plus rmsY squared.
    EXPECT_NEAR(double(f.rms), std::sqrt(double(sx + sy) / n), 1e-12);
    long double t = 0, ex = 0, ey = 0;
    HelmertErrors(n, pts, t, ex, ey);
    // Exact comparison: HelmertErrors, working from the residuals left in pts, must reproduce the
    // fit's figures to the last bit.
    EXPECT_EQ(t, f.rms);
    EXPECT_EQ(ex, f.rmsX);
    EXPECT_EQ(ey, f.rmsY);
}

TEST(RvxHelmert, MeansOverTheFirstNPoints)
{
    const std::vector<THelmertPoint> pts{{1, 2, 3, 4}, {3, 4, 5, 6}, {100, 100, 100, 100}};
    long double xm = 0, ym = 0, Xm = 0, Ym = 0;
    // The third point must be left out; including it would make xm 104 / 3, not 2.
    HelmertMeans(2, pts, xm, ym, Xm, Ym);
    EXPECT_EQ(xm, 2.0L);
    EXPECT_EQ(ym, 3.0L);
    EXPECT_EQ(Xm, 4.0L);
    EXPECT_EQ(Ym, 5.0L);
    // A count of zero must give a mean of 0 and not a division by zero.
    HelmertMeans(0, pts, xm, ym, Xm, Ym);
    EXPECT_EQ(xm, 0.0L);
}

TEST(RvxHelmert, TooFewOrCoincidentPointsFail)
{
    std::vector<THelmertPoint> one{{1, 2, 3, 4, 9, 9}};
    Fit f;
    // A marker value, like the 9s in the point's residuals. HelmertFit is called directly because
    // RunFit starts from a fresh Fit and could not show that a was left alone.
    f.a = 7;
    f.ok = HelmertFit(1, one, f.xm, f.ym, f.Xm, f.Ym, f.a, f.b, f.scale, f.rotation, f.rms, f.rmsX,
                      f.rmsY);
    EXPECT_FALSE(f.ok);
    EXPECT_EQ(f.a, 7.0L);      // nothing written
    EXPECT_EQ(one[0].vX, 9.0L);
    // A count beyond the array is limited to it: still one point.
    EXPECT_FALSE(RunFit(one, 5).ok);
    // All source points coincide, so their spread about the mean is zero and no scale can be
    // found. Unlike too few points, this is reported by an exception, not by false.
    std::vector<THelmertPoint> same{{1, 1, 0, 0}, {1, 1, 5, 5}, {1, 1, 2, 9}};
    EXPECT_THROW(RunFit(same, 3), EZeroDivide);
}
