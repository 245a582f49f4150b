// Numbers as the user reads and types them. The suite runs under a Polish locale: what is shown
// carries a decimal comma, what is typed may carry either separator, and a text that is no number
// (or none a double holds) is refused without a value.
#include "UserNumbers.h"

#include <QLocale>
#include <gtest/gtest.h>

#include <cmath>
#include <string>

TEST(UserNumbers, ShownWithTheUsersSeparatorAndTheInvariantDigits)
{
    ASSERT_EQ(QLocale().decimalPoint(), QStringLiteral(","));
    struct Case
    {
        QString Shown;
        const char *Expected;
    };
    const Case cases[] = {
        {UserFloatToStrF(-37.0244, 3), "-37,024"},
        {UserFloatToStrF(-0.0004, 3), "0,000"}, // no sign on a value that shows as 0
        {UserFloatToStrF(1234567.5, 2), "1234567,50"}, // no thousands separators
        {UserFloatToStrF(2.5, 0), "3"},                 // ties away from zero, no separator left
        {UserFloatToStrFExt(5600314.53765L, 3), "5600314,538"},
        {UserFloatToStr(121.460183660255), "121,460183660255"},
        {UserFloatToStr(100), "100"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.Shown.toStdString(), std::string(c.Expected));
}

TEST(UserNumbers, TypedNumbersTakeEitherSeparator)
{
    struct Case
    {
        const char *Typed;
        bool Read;
        double Value;
    };
    const Case cases[] = {
        {"12,5", true, 12.5},   {" -37,024 ", true, -37.024}, {"12.5", true, 12.5}, {"+3", true, 3},
        {",5", true, 0.5},      {"1,5e3", true, 1500},        {"12,", true, 12},    {"", false, 0},
        {"12a", false, 0},      {"1,2,3", false, 0},          {"1 000", false, 0},  {"1e999", false, 0},
        {"-", false, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Typed);
        double value = -99;
        EXPECT_EQ(UserStrToFloat(QString::fromUtf8(c.Typed), value), c.Read);
        EXPECT_DOUBLE_EQ(value, c.Read ? c.Value : -99) << "a refused text leaves the value";
    }
}
