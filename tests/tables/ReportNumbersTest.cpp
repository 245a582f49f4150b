/*
 * Checks how lengths, heights and coordinates are written as text and read back as numbers. The
 * unit and the decimals are global settings which the functions read when called, so a test sets
 * them and calls straight afterwards. Each test uses the same fixture, which resets those settings
 * when the test ends.
 */
#include "ReportNumbers.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Puts the unit's settings back as the program starts with them, whatever a test changed.
class ReportNumbersSettings : public ::testing::Test
{
protected:
    void TearDown() override
    {
        LengthUnit = 0;
        DistanceDecimals = 3;
        HeightDecimals = 2;
        CoordinateDecimals = 2;
    }
};

} // namespace

TEST_F(ReportNumbersSettings, FormatInUnitsWritesFixedPointWithAPoint)
{
    struct Case {
        int Decimals;
        double Value;
        const char *Expected;
    };
    // 2.5 at no decimals gives "3", so this half goes up and not to the even 2. -0.0004 rounds to
    // zero and loses its minus, and -1 decimals works as 0.
    const Case cases[] = {
        {2, 12.5, "12.50"},          {3, -0.125, "-0.125"},      {0, 2.5, "3"},
        {2, 1234567.891, "1234567.89"}, {3, 0.0, "0.000"},       {2, -0.0004, "0.00"},
        {4, 5600000.12346, "5600000.1235"}, {-1, 7.6, "8"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(FormatInUnits(c.Decimals, c.Value), QString::fromLatin1(c.Expected))
            << c.Decimals << " " << c.Value;
}

TEST_F(ReportNumbersSettings, ShortcutsFollowTheirDecimals)
{
    EXPECT_EQ(FormatDistance(1), "1.000");
    EXPECT_EQ(FormatHeight(101.256), "101.26");
    EXPECT_EQ(FormatCoordinate(-5), "-5.00");
    DistanceDecimals = 2; // as the main window sets it when first shown
    EXPECT_EQ(FormatDistance(1), "1.00");
    HeightDecimals = 1;
    CoordinateDecimals = 3;
    EXPECT_EQ(FormatHeight(101.25), "101.3");
    EXPECT_EQ(FormatCoordinate(5501234.5), "5501234.500");
}

TEST_F(ReportNumbersSettings, LengthUnitConvertsBothWays)
{
    // Writing divides by 3.2808399 and reading multiplies by it: 32.808399 becomes "10.00", and
    // "2" becomes 6.5616798.
    LengthUnit = 1;
    EXPECT_EQ(FormatDistance(3.2808399), "1.000");
    EXPECT_EQ(FormatInUnits(2, 32.808399), "10.00");
    EXPECT_DOUBLE_EQ(LengthFromText(QStringLiteral("2")), 2 * 3.2808399);
    LengthUnit = 7; // no unit of the program: the formatter gives nothing
    EXPECT_EQ(FormatDistance(1), QString());
    EXPECT_DOUBLE_EQ(LengthFromText(QStringLiteral("2")), 2.0);
}

TEST_F(ReportNumbersSettings, LengthFromTextReadsTheNumberAtTheStart)
{
    struct Case {
        const char *Text;
        double Expected;
    };
    // Reading stops at the first character that cannot continue the number: "1,5" gives 1, and
    // "12e" gives 12 because the exponent has no digits. "1e999", too large for a double, gives 0.
    const Case cases[] = {
        {"12.5", 12.5},    {"  -3.25", -3.25}, {"+4", 4},       {"1e3", 1000},    {"2.5E-1", 0.25},
        {"12.5 m", 12.5},  {"1,5", 1},         {"12e", 12},     {".5", 0.5},      {"7.", 7},
        {"", 0},           {"abc", 0},         {"-", 0},        {".", 0},         {"1e999", 0},
        {"inf", 0},        {"nan", 0},         {"0x10", 0},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(LengthFromText(QString::fromLatin1(c.Text)), c.Expected) << c.Text;
}
