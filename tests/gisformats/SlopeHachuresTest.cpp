// Slope hachures between a crest and a foot, and the corners of rotated text boxes. Expected
// geometry is worked out by hand from the slope's shape.
#include "SlopeHachures.h"

#include <gtest/gtest.h>

#include <chrono>
#include <numbers>
#include <vector>

namespace {

struct THachureLine
{
    double U1, V1, Z1, U2, V2, Z2;
};

struct TSlopeInput
{
    std::vector<double> TopU, TopV, TopZ, FootU, FootV, FootZ;
};

TSlopeInput HachureSlope(std::vector<double> aTopU, std::vector<double> aTopV, std::vector<double> aFootU,
                         std::vector<double> aFootV, double aTopZ = 10, double aFootZ = 8)
{
    TSlopeInput slope{aTopU, aTopV, {}, aFootU, aFootV, {}};
    slope.TopZ.assign(aTopU.size(), aTopZ);
    slope.FootZ.assign(aFootU.size(), aFootZ);
    return slope;
}

std::vector<THachureLine> HachuresOf(const TSlopeInput &aSlope, double aSpacing, int aStyle)
{
    TDynDoubleArray su, sv, sz, eu, ev, ez;
    int count = -1;
    const int result = ComputeSlopeHachures(aSlope.TopU, aSlope.TopV, aSlope.TopZ, aSlope.FootU, aSlope.FootV,
                                            aSlope.FootZ, int(aSlope.TopU.size()), int(aSlope.FootU.size()),
                                            aSpacing, aStyle, su, sv, sz, eu, ev, ez, count);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(size_t(count), su.size());
    EXPECT_EQ(ez.size(), su.size());
    std::vector<THachureLine> lines;
    for (size_t i = 0; i < su.size(); ++i)
        lines.push_back(THachureLine{su[i], sv[i], sz[i], eu[i], ev[i], ez[i]});
    return lines;
}

void ExpectHachures(const std::vector<THachureLine> &aActual, const std::vector<THachureLine> &aExpected,
                    const char *aWhat)
{
    ASSERT_EQ(aActual.size(), aExpected.size()) << aWhat;
    for (size_t i = 0; i < aActual.size(); ++i) {
        const THachureLine &a = aActual[i];
        const THachureLine &e = aExpected[i];
        EXPECT_NEAR(a.U1, e.U1, 1e-9) << aWhat << " #" << i;
        EXPECT_NEAR(a.V1, e.V1, 1e-9) << aWhat << " #" << i;
        EXPECT_NEAR(a.Z1, e.Z1, 1e-9) << aWhat << " #" << i;
        EXPECT_NEAR(a.U2, e.U2, 1e-9) << aWhat << " #" << i;
        EXPECT_NEAR(a.V2, e.V2, 1e-9) << aWhat << " #" << i;
        EXPECT_NEAR(a.Z2, e.Z2, 1e-9) << aWhat << " #" << i;
    }
}

/// Straight hachures across a crest along the u axis at the given positions; every second one
/// (aHalved) ends halfway, in height too.
std::vector<THachureLine> HachuresAcross(const std::vector<double> &aPositions, double aFootV, bool aHalved)
{
    std::vector<THachureLine> lines;
    for (size_t i = 0; i < aPositions.size(); ++i) {
        const bool half = aHalved && i % 2 == 1;
        lines.push_back(THachureLine{aPositions[i], 0, 10, aPositions[i], half ? aFootV / 2 : aFootV, half ? 9.0 : 8.0});
    }
    return lines;
}

} // namespace

// A crest and a foot 2 m apart, 10 m long: automatic spacing is 0.85 of the width.
TEST(SlopeHachures, ParallelEdgesAlternateLongAndShort)
{
    const TSlopeInput normalSide = HachureSlope({0, 10}, {0, 0}, {0, 10}, {2, 2});
    ExpectHachures(HachuresOf(normalSide, 0, 1), HachuresAcross({0, 1.7, 3.4, 5.1, 6.8, 8.5}, 2, true), "auto");
    ExpectHachures(HachuresOf(normalSide, 1.0, 1), HachuresAcross({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, 2, true),
                   "spacing 1");

    // A foot drawn the other way gives the same hachures.
    const TSlopeInput reversed = HachureSlope({0, 10}, {0, 0}, {10, 0}, {2, 2});
    ExpectHachures(HachuresOf(reversed, 0, 1), HachuresAcross({0, 1.7, 3.4, 5.1, 6.8, 8.5}, 2, true), "reversed");

    // A foot on the other side of the crest.
    const TSlopeInput otherSide = HachureSlope({0, 10}, {0, 0}, {0, 10}, {-2, -2});
    ExpectHachures(HachuresOf(otherSide, 0, 1), HachuresAcross({0, 1.7, 3.4, 5.1, 6.8, 8.5}, -2, true),
                   "other side");

    // Any style outside 1 to 4 draws plain hachures, with the width itself as automatic spacing,
    // evened out to an even number of intervals (five of 2 m become six of 10/6 m).
    ExpectHachures(HachuresOf(normalSide, 0, 7),
                   HachuresAcross({0, 10.0 / 6, 20.0 / 6, 30.0 / 6, 40.0 / 6, 50.0 / 6}, 2, false), "plain");
}

// A foot that starts 3 mm from the crest and widens to 2 m: no hachure where the slope has no
// width, the rest run straight across (not to the nearest point of the slanted foot), and the
// long-short alternation starts at the first hachure that is drawn.
TEST(SlopeHachures, NoHachureWhereTheFootTouchesTheCrest)
{
    const TSlopeInput slope = HachureSlope({0, 10}, {0, 0}, {0, 10}, {0.003, 2.003}, 0, 0);
    std::vector<THachureLine> expected;
    for (int pos = 1; pos <= 9; ++pos) {
        const double v = 0.003 + 0.2 * pos;
        expected.push_back(THachureLine{double(pos), 0, 0, double(pos), pos % 2 == 0 ? v / 2 : v, 0});
    }
    ExpectHachures(HachuresOf(slope, 1.0, 1), expected, "narrow start");
}

// A hachure that ends within a tenth of its length of a vertex of the foot moves onto it where
// the foot turns by more than 15 degrees or ends there.
TEST(SlopeHachures, EndsSnapToSharpCornersOfTheFoot)
{
    struct Case {
        const char *What;
        std::vector<double> FootU, FootV;
        double EndU5; // where the hachure at u = 5 ends
    } const cases[] = {
        {"turn of 22 degrees", {0, 5.05, 10}, {2, 2, 4}, 5.05},
        {"turn of 6 degrees", {0, 5.05, 10}, {2, 2, 2.5}, 5.0},
        {"last vertex", {0, 5.05}, {2, 2}, 5.05},
    };
    for (const Case &c : cases) {
        const TSlopeInput slope = HachureSlope({0, 10}, {0, 0}, c.FootU, c.FootV);
        const std::vector<THachureLine> lines = HachuresOf(slope, 1.0, 0);
        ASSERT_GE(lines.size(), 6u) << c.What;
        EXPECT_DOUBLE_EQ(lines[5].U1, 5) << c.What;
        EXPECT_DOUBLE_EQ(lines[5].U2, c.EndU5) << c.What;
        EXPECT_DOUBLE_EQ(lines[5].V2, 2) << c.What;
        // The hachure 1 m before the corner keeps its own end.
        EXPECT_DOUBLE_EQ(lines[4].U2, 4) << c.What;
        EXPECT_DOUBLE_EQ(lines[4].V2, 2) << c.What;
    }
}

// Groups of eight hachures (spacing 1, 16 m) leave two or three lines each.
TEST(SlopeHachures, GroupedPatterns)
{
    const TSlopeInput slope = HachureSlope({0, 16}, {0, 0}, {0, 16}, {2, 2});
    const double third = 2.0 / 3;
    ExpectHachures(HachuresOf(slope, 1.0, 2),
                   {{2, 0, 10, 2, 2, 8}, {3, 0, 10, 3, third, 10 - third}, {4, 0, 10, 4, 2, 8},
                    {10, 0, 10, 10, 2, 8}, {11, 0, 10, 11, third, 10 - third}, {12, 0, 10, 12, 2, 8}},
                   "style 2");
    ExpectHachures(HachuresOf(slope, 1.0, 3),
                   {{2, 0, 10, 3, 2, 8}, {4, 0, 10, 3, 2, 8}, {10, 0, 10, 11, 2, 8}, {12, 0, 10, 11, 2, 8}},
                   "style 3");
    ExpectHachures(HachuresOf(slope, 1.0, 4),
                   {{2, 0, 10, 3, 1, 9}, {3, 1, 9, 3, 2, 8}, {4, 0, 10, 3, 1, 9},
                    {10, 0, 10, 11, 1, 9}, {11, 1, 9, 11, 2, 8}, {12, 0, 10, 11, 1, 9}},
                   "style 4");

    // 12 m: the second group of style 4 has too few hachures after its third and is dropped.
    const TSlopeInput shorter = HachureSlope({0, 12}, {0, 0}, {0, 12}, {2, 2});
    ExpectHachures(HachuresOf(shorter, 1.0, 4), {{2, 0, 10, 3, 1, 9}, {3, 1, 9, 3, 2, 8}, {4, 0, 10, 3, 1, 9}},
                   "style 4, short");
    ExpectHachures(HachuresOf(shorter, 1.0, 3), {{2, 0, 10, 3, 2, 8}, {4, 0, 10, 3, 2, 8}, {10, 0, 10, 11, 2, 8}},
                   "style 3, short");
}

TEST(SlopeHachures, DegenerateEdgesGiveNone)
{
    struct Case {
        const char *What;
        TSlopeInput Slope;
    } const cases[] = {
        {"crest of 9 mm", HachureSlope({0, 0.009}, {0, 0}, {0, 10}, {2, 2})},
        {"foot of one point", HachureSlope({0, 10}, {0, 0}, {5}, {2})},
        {"no foot", HachureSlope({0, 10}, {0, 0}, {}, {})},
        {"no crest", HachureSlope({}, {}, {0, 10}, {2, 2})},
    };
    for (const Case &c : cases)
        EXPECT_TRUE(HachuresOf(c.Slope, 0, 1).empty()) << c.What;

    // Counts beyond the arrays given are clamped to them.
    const TSlopeInput slope = HachureSlope({0, 10}, {0, 0}, {0, 10}, {2, 2});
    TDynDoubleArray su, sv, sz, eu, ev, ez;
    int count = -1;
    ComputeSlopeHachures(slope.TopU, slope.TopV, slope.TopZ, slope.FootU, slope.FootV, slope.FootZ, 1000, 1000, 1.0,
                         1, su, sv, sz, eu, ev, ez, count);
    EXPECT_EQ(count, 10);
}

// A tiny spacing can neither fill memory nor run without end: the outputs stop at their room,
// and the positions tried are bounded even where no hachure can be drawn.
TEST(SlopeHachures, CountsAndWorkAreBounded)
{
    const TSlopeInput slope = HachureSlope({0, 10}, {0, 0}, {0, 10}, {2, 2});
    const std::vector<THachureLine> many = HachuresOf(slope, 1e-6, 0);
    ASSERT_EQ(int(many.size()), SlopeHachuresMaxCount);
    EXPECT_NEAR(many.back().U1, (SlopeHachuresMaxCount - 1) * 1e-6, 1e-9);

    // The foot 1 mm from the crest: no position makes a hachure.
    const auto started = std::chrono::steady_clock::now();
    const TSlopeInput flat = HachureSlope({0, 1000}, {0, 0}, {0, 1000}, {0.001, 0.001}, 0, 0);
    EXPECT_TRUE(HachuresOf(flat, 1e-9, 1).empty());
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
}

TEST(SlopeHachures, TextBoxCorners)
{
    struct Case {
        const char *Text;
        double C1, C2, Angle, H1, H2;
        double K[8];
    } const cases[] = {
        {"ABCD", 0, 0, 0, 1, 1, {-0.7, -1.5, -0.7, 1.5, 0.7, -1.5, 0.7, 1.5}},
        // The underline switches take no room: two characters.
        {"AB%%u", 0, 0, 0, 1, 1, {-0.7, -0.75, -0.7, 0.75, 0.7, -0.75, 0.7, 0.75}},
        {"%%uAB%%u", 0, 0, 0, 1, 1, {-0.7, -0.75, -0.7, 0.75, 0.7, -0.75, 0.7, 0.75}},
        // Height 2 and character width 1 around (10, 20).
        {"ABCD", 10, 20, 0, 2, 1, {8.6, 18.5, 8.6, 21.5, 11.4, 18.5, 11.4, 21.5}},
        // A quarter turn.
        {"ABCD", 10, 20, std::numbers::pi / 2, 1, 1, {11.5, 19.3, 8.5, 19.3, 11.5, 20.7, 8.5, 20.7}},
    };
    for (const Case &c : cases) {
        double k[8];
        TextBoxCorners(QString::fromUtf8(c.Text), c.C1, c.C2, c.Angle, c.H1, c.H2, k[0], k[1], k[2], k[3], k[4], k[5],
                       k[6], k[7]);
        for (int i = 0; i < 8; ++i)
            EXPECT_NEAR(k[i], c.K[i], 1e-12) << c.Text << " " << c.Angle << " #" << i;
    }
}

// The box of "ABCD" with height 2 and character width 1 around (10, 20): K1 (8.6, 18.5),
// K2 (8.6, 21.5), K3 (11.4, 18.5), K4 (11.4, 21.5). The argument order is text, side, centre,
// angle, height, character width, point; a swap of any pair changes these results.
TEST(SlopeHachures, RotatedTextBoxCornersFaceThePoint)
{
    struct Case {
        int Side;
        double P1, P2;
        double R[4];
    } const cases[] = {
        {0, 5, 23, {8.6, 18.5, 8.6, 21.5}},    // K1-K2 side, towards K2
        {0, 5, 17, {8.6, 21.5, 8.6, 18.5}},    // K1-K2 side, towards K1
        {0, 15, 17, {11.4, 21.5, 11.4, 18.5}}, // K3-K4 side, towards K3
        {0, 15, 23, {11.4, 18.5, 11.4, 21.5}}, // K3-K4 side, towards K4
        {0, 10, 25, {11.4, 18.5, 11.4, 21.5}}, // on the long axis: K3-K4
        {1, 15, 23, {8.6, 18.5, 8.6, 21.5}},   // side given: K1-K2 whatever the point
        {2, 5, 17, {11.4, 21.5, 11.4, 18.5}},  // side given: K3-K4
    };
    for (const Case &c : cases) {
        double r[4];
        GetRotatedTextBoxCorners(QStringLiteral("ABCD"), c.Side, 10, 20, 0, 2, 1, c.P1, c.P2, r[0], r[1], r[2], r[3]);
        for (int i = 0; i < 4; ++i)
            EXPECT_NEAR(r[i], c.R[i], 1e-12) << c.Side << " (" << c.P1 << ", " << c.P2 << ") #" << i;
    }
}
