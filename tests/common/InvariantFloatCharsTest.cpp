// The byte writer of fixed-point numbers gives the text of InvariantFloatToStrF for every value
// and number of decimals, specials, ties and huge magnitudes included.
#include "InvariantFloatChars.h"
#include "InvariantNumbers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

TEST(InvariantFloatChars, SameTextAsTheStringWriter)
{
    std::vector<double> values = {0.0, -0.0, 0.5, -0.5, 1.25, 2.5e-5, -0.0004, 1234.5, 999999999999999.0, 1e15, 1e20,
                                  -3.7e300, 5e-324, std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
                                  std::numeric_limits<double>::quiet_NaN(), 52.365947621499999, 6580482.09285};
    // The fixed seed gives the same values on each run, so a difference can be reproduced.
    std::mt19937_64 rng(62);
    std::uniform_real_distribution<double> coordinate(-1e7, 1e7), exponent(-30, 30);
    for (int i = 0; i < 20000; ++i) {
        values.push_back(coordinate(rng));
        // Drawing the exponent evenly spreads the values over about sixty orders of magnitude,
        // which drawing the numbers themselves would not do. Odd i gives a positive value and even
        // i a negative one.
        values.push_back(std::pow(10.0, exponent(rng)) * (i % 2 ? 1 : -1));
    }
    int differences = 0;
    for (const double value : values)
        for (const int decimals : {-1, 0, 1, 3, 4, 9, 15, 18, 25}) {
            char buffer[InvariantFloatCharsFSize];
            const char *end = InvariantFloatToCharsF(value, decimals, buffer);
            // The length comes from the returned end pointer, so the text needs no terminating
            // zero.
            const QString text = QString::fromLatin1(buffer, end - buffer);
            const QString expected = InvariantFloatToStrF(value, decimals);
            // The counter goes up only when the texts differ. The first five differences are
            // printed, and the check after the loops still fails on the full count.
            if (text != expected && ++differences <= 5)
                ADD_FAILURE() << value << " with " << decimals << " decimals: " << text.toStdString() << " against "
                              << expected.toStdString();
        }
    EXPECT_EQ(differences, 0);
}
