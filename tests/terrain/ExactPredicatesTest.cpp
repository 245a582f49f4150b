#include "ExactPredicates.h"

#include "TerrainOracle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using namespace terrain_oracle;

namespace {

int PredicateSign(double v)
{
    return (v > 0.0) - (v < 0.0);
}

// Points whose differences are whole multiples of a binary unit spanning a given number of bits
// (the integer evaluation takes up to 30), many of them collinear or cocircular by construction,
// some a unit off. Offsets are national coordinates, so the differences are exact.
struct TPredicateGridCase
{
    const char *name;
    double unit;
    int bits;
};

TPt PredicateGridPoint(double x0, double y0, double unit, std::int64_t i, std::int64_t j)
{
    return {x0 + unit * static_cast<double>(i), y0 + unit * static_cast<double>(j), 0.0};
}

} // namespace

TEST(ExactPredicates, AgreeWithRationalArithmeticOnGridsOfEveryScale)
{
    const TPredicateGridCase cases[] = {
        {"metre grid, small", 1.0, 4},        {"half metre, 20 bits", 0.5, 20},
        {"millimetre binary, 29 bits", 1.0 / 1024.0, 29}, {"unit, 30 bits", 1.0 / 256.0, 30},
        {"unit, 31 bits", 1.0 / 256.0, 31},   {"unit, 40 bits", 1.0 / 4096.0, 40},
    };
    std::mt19937_64 rng(5611);
    const double x0 = 7500000.5, y0 = 5500000.25;
    for (const TPredicateGridCase &c : cases) {
        SCOPED_TRACE(c.name);
        const std::int64_t span = std::int64_t{1} << (c.bits - 1);
        std::uniform_int_distribution<std::int64_t> u(-span + 1, span - 1);
        std::uniform_int_distribution<int> tweak(-1, 1);
        int ties = 0;
        for (int n = 0; n < 4000; ++n) {
            // A centre, a radius vector and its rotations by quarter turns lie on one circle;
            // a step along a line gives collinear triples.
            const std::int64_t cx = u(rng) / 4, cy = u(rng) / 4, rx = u(rng) / 4, ry = u(rng) / 4;
            TPt a = PredicateGridPoint(x0, y0, c.unit, cx + rx, cy + ry);
            TPt b = PredicateGridPoint(x0, y0, c.unit, cx - ry, cy + rx);
            TPt d = PredicateGridPoint(x0, y0, c.unit, cx - rx, cy - ry);
            TPt e = PredicateGridPoint(x0, y0, c.unit, cx + ry + tweak(rng), cy - rx + tweak(rng));
            const int oracleCircle = InCircle(a, b, d, e);
            const double circle = terrain_predicates::InCircle(a.x, a.y, b.x, b.y, d.x, d.y, e.x, e.y);
            ASSERT_EQ(PredicateSign(circle), oracleCircle) << n;
            ties += oracleCircle == 0;

            const TPt f = PredicateGridPoint(x0, y0, c.unit, cx + 2 * (rx / 3) + tweak(rng), cy + 2 * (ry / 3));
            const TPt g = PredicateGridPoint(x0, y0, c.unit, cx, cy);
            const TPt h = PredicateGridPoint(x0, y0, c.unit, cx + rx / 3, cy + ry / 3);
            const int oracleTurn = Orient(g, f, h);
            const double turn = terrain_predicates::Orient2D(g.x, g.y, f.x, f.y, h.x, h.y);
            ASSERT_EQ(PredicateSign(turn), oracleTurn) << n;
            // Random quadruples, mostly clear of ties.
            const TPt r[4] = {PredicateGridPoint(x0, y0, c.unit, u(rng), u(rng)),
                              PredicateGridPoint(x0, y0, c.unit, u(rng), u(rng)),
                              PredicateGridPoint(x0, y0, c.unit, u(rng), u(rng)),
                              PredicateGridPoint(x0, y0, c.unit, u(rng), u(rng))};
            ASSERT_EQ(PredicateSign(terrain_predicates::InCircle(r[0].x, r[0].y, r[1].x, r[1].y, r[2].x, r[2].y,
                                                                 r[3].x, r[3].y)),
                      InCircle(r[0], r[1], r[2], r[3]))
                << n;
        }
        EXPECT_GT(ties, 300);
    }
}

TEST(ExactPredicates, AgreeWithRationalArithmeticOnNearlyDegenerateDecimals)
{
    // Decimal coordinates are no binary grid: the general exact evaluation decides.
    std::mt19937_64 rng(5612);
    std::uniform_int_distribution<int> u(-3000, 3000);
    for (int n = 0; n < 3000; ++n) {
        const double cx = 7412345.3 + 0.1 * u(rng), cy = 5612345.7 + 0.1 * u(rng);
        const double rx = 0.1 * u(rng), ry = 0.1 * u(rng);
        const TPt a{cx + rx, cy + ry, 0}, b{cx - ry, cy + rx, 0}, d{cx - rx, cy - ry, 0}, e{cx + ry, cy - rx, 0};
        ASSERT_EQ(PredicateSign(terrain_predicates::InCircle(a.x, a.y, b.x, b.y, d.x, d.y, e.x, e.y)),
                  InCircle(a, b, d, e))
            << n;
        ASSERT_EQ(PredicateSign(terrain_predicates::Orient2D(a.x, a.y, d.x, d.y, cx, cy)), Orient(a, d, {cx, cy, 0}))
            << n;
    }
}
