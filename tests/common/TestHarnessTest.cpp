// The suite only means something when the locale really leaks into naive conversions.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>

TEST(TestHarness, RunsUnderDecimalCommaLocale)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.1f", 0.5);
    EXPECT_STREQ(buf, "0,5");
    std::ostringstream os;
    os.imbue(std::locale());
    os << 1.5;
    EXPECT_EQ(os.str(), "1,5");
}
