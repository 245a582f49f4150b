// Invariant number texts, rounding and the small routines beside them. The suite runs under a
// Polish locale, so any conversion that consulted the locale would show a decimal comma here.
#include "InvariantNumbers.h"
#include "SysErrors.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <cfenv>
#include <clocale>
#include <cmath>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr double KInf = std::numeric_limits<double>::infinity();
constexpr double KNaN = std::numeric_limits<double>::quiet_NaN();

struct TGeneralCase
{
    double Value;
    const char *Expected;
};

struct TFixedCase
{
    double Value;
    int Decimals;
    const char *Expected;
};

// Value is a long double so that the L literals keep their digits: as a double, 123456789012345678
// would become 123456789012345680. The table therefore relies on a long double wider than double.
struct TFixedExtCase
{
    long double Value;
    int Decimals;
    const char *Expected;
};

} // namespace

// The value is rounded to 15 significant digits and trailing zeros are dropped, so 0.1 + 0.2,
// about 0.30000000000000004 as a double, comes out as 0.3.
TEST(InvariantNumbers, WritesGeneralFormWithFifteenDigits)
{
    const TGeneralCase cases[] = {
        {0.1, "0.1"},
        {2.5, "2.5"},
        {100, "100"},
        {-1234.5678, "-1234.5678"},
        {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"},
        {0.1 + 0.2, "0.3"},
        {999999999999999.0, "999999999999999"},
        {123456789012345.6, "123456789012346"},
        {0.0001, "0.0001"},
        {0.00012345, "0.00012345"},
        {0, "0"},
        {-0.0, "0"},
        // exact binary ties at the 16th digit go away from zero
        {562949953421312.5, "562949953421313"},
        {-562949953421312.5, "-562949953421313"},
        // digits 16..18 of the 18-digit expansion are 500 although the exact value is below
        // the half: the 18-digit expansion decides
        {1.970426788663175, "1.97042678866318"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InvariantFloatToStr(c.Value).toStdString(), c.Expected);
}

// The notation is chosen after rounding: 999999999999999.9 becomes 1000000000000000 at 15 digits,
// one integer digit too many for plain notation. At the small end 0.0001 is still written plainly,
// while 0.00005 already becomes 5E-5.
TEST(InvariantNumbers, WritesExponentWithoutPlusOrLeadingZeros)
{
    const TGeneralCase cases[] = {
        {1e15, "1E15"},
        {999999999999999.9, "1E15"}, // rounds up into the next decade
        {1e20, "1E20"},
        {-1e20, "-1E20"},
        {1.5e-7, "1.5E-7"},
        {0.00001, "1E-5"},
        {0.00005, "5E-5"},
        {-0.000012345, "-1.2345E-5"},
        {123456789012345678.0, "1.23456789012346E17"},
        {1e-300, "1E-300"},
        {std::numeric_limits<double>::max(), "1.79769313486232E308"},
        {std::numeric_limits<double>::denorm_min(), "4.94065645841247E-324"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InvariantFloatToStr(c.Value).toStdString(), c.Expected);
}

TEST(InvariantNumbers, WritesInfinityAndNaNAsWords)
{
    EXPECT_EQ(InvariantFloatToStr(KInf), "INF");
    EXPECT_EQ(InvariantFloatToStr(-KInf), "-INF");
    EXPECT_EQ(InvariantFloatToStr(KNaN), "NAN");
    EXPECT_EQ(InvariantFloatToStrF(-KInf, 3), "-INF");
    EXPECT_EQ(InvariantFloatToStrF(KNaN, 3), "NAN");
    EXPECT_EQ(InvariantFloatToStrExt(std::numeric_limits<long double>::infinity()), "INF");
    EXPECT_EQ(InvariantFloatToStrFExt(-std::numeric_limits<long double>::infinity(), 2), "-INF");
}

// Rounding happens once, not on top of a 15-digit text: 1.005 is stored as about
// 1.00499999999999989 and gives 1.00, whereas 1.00500000000000 would give 1.01. A result of zero
// drops its minus sign. The 15-digit limit still holds, so twelve integer digits leave three
// decimals and zeros fill the rest.
TEST(InvariantNumbers, WritesFixedFormHalfAwayFromZero)
{
    const TFixedCase cases[] = {
        {2.5, 0, "3"},
        {-2.5, 0, "-3"},
        {0.5, 0, "1"},
        {0.125, 2, "0.13"},
        {1.005, 2, "1.00"}, // the double lies below 1.005
        {0.0005, 3, "0.001"},
        {-0.0004, 3, "0.000"},
        {-0.4, 0, "0"},
        {-0.0, 2, "0.00"},
        {0, 3, "0.000"},
        {1234.5, 3, "1234.500"},
        {-1234.5678, 2, "-1234.57"},
        {5432123.4567, 3, "5432123.457"},
        {1e-20, 18, "0.000000000000000000"},
        {1.5, -2, "2"},                         // fewer than 0 decimals count as 0
        {0.1, 25, "0.100000000000000000"},      // more than 18 count as 18
        {123456789012.345678, 6, "123456789012.346000"}, // 15 digits, then zeros
        {999999999999999.0, 2, "999999999999999.00"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InvariantFloatToStrF(c.Value, c.Decimals).toStdString(), c.Expected);
}

// From 1e15 on an exponent replaces the fixed form, and the decimals count then acts as the least
// number of exponent digits: 3 gives 1E020, 4 gives 1E0020. The row with 8 shows that a larger
// count pads nothing.
TEST(InvariantNumbers, WritesLargeFixedValuesWithPaddedExponent)
{
    const TFixedCase cases[] = {
        {1e20, 3, "1E020"},
        {1e20, 8, "1E20"},
        {1e20, 0, "1E20"},
        {-1e20, 4, "-1E0020"},
        {1e15, 2, "1E15"},
        {1.5e300, 1, "1.5E300"},
        {999999999999999.9, 3, "1E015"},
        {123456789012345678.0, 2, "1.23456789012346E17"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InvariantFloatToStrF(c.Value, c.Decimals).toStdString(), c.Expected);
}

// With 18 digits instead of 15 the exponent takes over at 1e18: 999999999999999999 is still
// written out, while 1e18 with 3 decimals becomes 1E018.
TEST(InvariantNumbers, WritesExtendedWithEighteenDigitsInFixedForm)
{
    const TFixedExtCase cases[] = {
        {1.0L / 3, 18, "0.333333333333333333"},
        {2.0L / 3, 18, "0.666666666666666667"},
        {2.5L, 0, "3"},
        {-0.0004L, 3, "0.000"},
        {123456789012345678.0L, 2, "123456789012345678.00"},
        {999999999999999999.0L, 0, "999999999999999999"},
        {1e18L, 3, "1E018"},
        {1e20L, 3, "1E020"},
        {0.1L, 20, "0.100000000000000000"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InvariantFloatToStrFExt(c.Value, c.Decimals).toStdString(), c.Expected);
    // the general form keeps 15 digits for the extended type too
    EXPECT_EQ(InvariantFloatToStrExt(1.0L / 3), "0.333333333333333");
    EXPECT_EQ(InvariantFloatToStrExt(1e20L), "1E20");
    EXPECT_EQ(InvariantFloatToStrExt(-0.0L), "0");
    // beyond the double range
    EXPECT_EQ(InvariantFloatToStrExt(1e4000L), "1E4000");
}

// The first comma is taken as a point, so in "1,5,3" the second one is left over and makes the
// text malformed. Leading spaces are skipped, but a tab or a trailing space is malformed. A caller
// can't tell such a text from a real zero.
TEST(InvariantNumbers, ReadsPointOrFirstCommaAsDecimalSeparator)
{
    struct TCase
    {
        const char *Text;
        double Expected;
    };
    const TCase cases[] = {
        {"12,5", 12.5},
        {" -3.25e2", -325},
        {"", 0},
        {"+1.5E+3", 1500},
        {"  7", 7},
        {"5.", 5},
        {".5", 0.5},
        {"0.1", 0.1},
        {"1e-2", 0.01},
        {"1.7976931348623157e308", std::numeric_limits<double>::max()},
        {"4.9e-324", std::numeric_limits<double>::denorm_min()},
        {"1e-400", 0}, // too small reads as zero
        {"0000000000000000000000000000000000000000000000000000000000000000000000000001.25", 1.25},
        // malformed texts give 0
        {"1,5,3", 0},
        {"1.5.3", 0},
        {"\t5", 0},
        {"12 ", 0},
        {"1e", 0},
        {"-", 0},
        {".", 0},
        {"abc", 0},
        {"INF", 0},
        {"0x10", 0},
        {"1 2", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(InvariantStrToFloat(QString::fromLatin1(c.Text)), c.Expected) << c.Text;
    // This text stands outside the table because the table goes through fromLatin1, and ą is not a
    // Latin-1 character.
    EXPECT_EQ(InvariantStrToFloat(QStringLiteral("1ą")), 0.0);
    // EXPECT_EQ takes -0.0 and 0.0 as equal, so the kept sign has to be read from the sign bit.
    EXPECT_TRUE(std::signbit(InvariantStrToFloat(QStringLiteral("-0"))));
}

// Too large raises an error, while too small reads as 0. The texts overflow by exponent, by a
// mantissa just above the largest double, and by length alone.
TEST(InvariantNumbers, RaisesOverflowForTooLargeText)
{
    EXPECT_THROW(InvariantStrToFloat(QStringLiteral("1e400")), EOverflow);
    EXPECT_THROW(InvariantStrToFloat(QStringLiteral("-1,8e308")), EOverflow);
    EXPECT_THROW(InvariantStrToFloat(QString(400, QLatin1Char('9'))), EOverflow);
}

TEST(InvariantNumbers, RoundTripsShortestTexts)
{
    // 15 significant digits survive text and back for values that carry no more
    const double values[] = {0.1, 1234.567, -98765.4321, 1e-5, 3.14159265358979, 5e300};
    for (double v : values)
        EXPECT_EQ(InvariantStrToFloat(InvariantFloatToStr(v)), v) << v;
}

// The second argument is a power of ten: 1234.567 with 2 is scaled to 12.34567, rounded to 12 and
// scaled back to 1200. Ties go to the even neighbour, so 2.5 gives 2 and 3.5 gives 4. Expectations
// such as 12346.0 * 0.1 repeat the last multiplication, because the literal 1234.6 may differ from
// it in the last bit.
TEST(RoundToDigits, RoundsTiesToEvenByMultiplying)
{
    EXPECT_EQ(RoundToDigits(1234.567, 2), 1200.0);
    EXPECT_EQ(RoundToDigits(1234.567, -1), 12346.0 * 0.1);
    EXPECT_EQ(RoundToDigits(2.5, 0), 2.0);
    EXPECT_EQ(RoundToDigits(3.5, 0), 4.0);
    EXPECT_EQ(RoundToDigits(-2.5, 0), -2.0);
    EXPECT_EQ(RoundToDigits(0.125, -2), 12.0 * 0.01);
    // The scaled value is about 1.2e23, past 2^63, so it is not rounded to an integer. The
    // expectation multiplies in the same order to meet the same rounding errors.
    EXPECT_EQ(RoundToDigits(1234.5678, -20), 1234.5678 * 1e20 * 1e-20);
    EXPECT_EQ(RoundToDigits(1e19, 0), 1e19); // beyond 2^63 the scaled value stays as it is
    const double zero = RoundToDigits(-0.4, 0);
    EXPECT_EQ(zero, 0.0);
    EXPECT_FALSE(std::signbit(zero));
    EXPECT_TRUE(std::isnan(RoundToDigits(KNaN, -2)));
    EXPECT_EQ(RoundToDigits(KInf, -2), KInf);
}

TEST(RoundToDigits, RejectsDigitOutsideRange)
{
    // The exception is caught by hand because its message is checked too. ADD_FAILURE reports a
    // digit that raised nothing and lets the loop go on.
    for (int digit : {21, -21, 1000}) {
        try {
            RoundToDigits(1.0, digit);
            ADD_FAILURE() << digit;
        } catch (const EInvalidArgument &e) {
            EXPECT_EQ(e.Message(), "Invalid argument");
        }
    }
    EXPECT_NO_THROW(RoundToDigits(1.0, 20));
    EXPECT_NO_THROW(RoundToDigits(1.0, -20));
}

TEST(RoundToDigits, RaisesOverflowWhenTheScaledValueDoesNotFit)
{
    EXPECT_THROW(RoundToDigits(1e300, -20), EOverflow);
}

// RoundToDigits rounds to nearest whatever mode the caller has set, and must put that mode back
// both on return and on an exception, or the caller's later arithmetic would change.
TEST(RoundToDigits, RoundsToNearestAndRestoresCallersMode)
{
    ASSERT_EQ(std::fesetround(FE_UPWARD), 0);
    const double rounded = RoundToDigits(0.125, -2); // 12.5 would go up to 13 in upward mode
    const int modeAfterCall = std::fegetround();
    bool raised = false;
    try {
        RoundToDigits(1.0, 25);
    } catch (const EInvalidArgument &) {
        raised = true;
    }
    const int modeAfterError = std::fegetround();
    // Nearest mode is set again before the checks, so that 12.0 * 0.01 and later tests are not
    // computed in upward mode.
    std::fesetround(FE_TONEAREST);
    EXPECT_EQ(rounded, 12.0 * 0.01);
    EXPECT_EQ(modeAfterCall, FE_UPWARD);
    EXPECT_TRUE(raised);
    EXPECT_EQ(modeAfterError, FE_UPWARD);
}

// The value is rounded to even before it is written, so 0.125 gives 0.12 where the fixed form
// alone gives 0.13. A count of 21 is refused here, whereas InvariantFloatToStrF lowers large
// counts to 18.
TEST(InvariantNumbers, FloatToStrRoundedRoundsTiesToEvenFirst)
{
    EXPECT_EQ(FloatToStrRounded(0.125, 2), "0.12");
    EXPECT_EQ(InvariantFloatToStrF(0.125, 2), "0.13");
    EXPECT_EQ(FloatToStrRounded(2.5, 0), "2");
    EXPECT_EQ(FloatToStrRounded(1234.5678, 2), "1234.57");
    EXPECT_EQ(FloatToStrRounded(-0.004, 2), "0.00");
    EXPECT_THROW(FloatToStrRounded(1.0, 21), EInvalidArgument);
}

// A bare FF counts as hexadecimal even without a prefix. Decimal texts must fit a signed 64-bit
// integer and hexadecimal ones 64 bits, so sixteen F pass and seventeen do not.
// 9223372036854775808 fails both ways: one too large as a decimal, 19 digits long as hexadecimal.
// Leading zeros do not count.
TEST(IsIntegerStr, AcceptsDecimalAndHexadecimalIntegers)
{
    const char *integers[] = {"42", "-1", "+7", " 12", "FF", "$FF", "-$FF", "0x10", "0X1f",
                              "x1F", "1A2F", "9223372036854775807", "-9223372036854775808",
                              "FFFFFFFFFFFFFFFF", "00000000000000000000000001"};
    for (const char *t : integers)
        EXPECT_TRUE(IsIntegerStr(QString::fromLatin1(t))) << t;
    const char *others[] = {"1.5", "", " ", "12 a", "12 ", "$", "0x", "G", "-",
                            "9223372036854775808", "FFFFFFFFFFFFFFFFF", "12g", "1,5"};
    for (const char *t : others)
        EXPECT_FALSE(IsIntegerStr(QString::fromLatin1(t))) << t;
}

// The third number is used when there are exactly three parts; with four, Z is 0 as with two. "1
// 2" splits into "1", "" and "2", and the empty part reads as 0.
TEST(ParseXYZText, ReadsTwoOrThreeNumbersSeparatedBySingleSpaces)
{
    struct TCase
    {
        const char *Text;
        double X, Y, Z;
    };
    const TCase cases[] = {
        {"1 2", 1, 2, 0},
        {"1 2 3", 1, 2, 3},
        {"1 2 3 4", 1, 2, 0},
        {"1,5 2.5 -3,5", 1.5, 2.5, -3.5},
        {"1  2", 1, 0, 2}, // two spaces make an empty part
        {"1 2 ", 1, 2, 0}, // a trailing space makes no extra part
    };
    for (const auto &c : cases) {
        // Starting from -1 shows that Z is really written as 0 and not just left alone.
        double x = -1, y = -1, z = -1;
        ParseXYZText(QString::fromLatin1(c.Text), x, y, z);
        EXPECT_EQ(x, c.X) << c.Text;
        EXPECT_EQ(y, c.Y) << c.Text;
        EXPECT_EQ(z, c.Z) << c.Text;
    }
}

TEST(ParseXYZText, RaisesListErrorForFewerThanTwoParts)
{
    double x = -1, y = -1, z = -1;
    EXPECT_THROW(ParseXYZText(QStringLiteral("5"), x, y, z), EListError);
    EXPECT_EQ(x, 5.0); // the first part is read before the error
    EXPECT_EQ(y, -1.0);
    EXPECT_THROW(ParseXYZText(QString(), x, y, z), EListError);
    EXPECT_THROW(ParseXYZText(QStringLiteral(" "), x, y, z), EListError);
}

TEST(ListRoutines, ReverseListExchangesMirroredItems)
{
    std::vector<int> odd{1, 2, 3, 4, 5};
    ReverseList(odd);
    EXPECT_EQ(odd, (std::vector<int>{5, 4, 3, 2, 1}));
    std::vector<int> even{1, 2, 3, 4};
    ReverseList(even);
    EXPECT_EQ(even, (std::vector<int>{4, 3, 2, 1}));
    std::vector<int> empty;
    ReverseList(empty);
    EXPECT_TRUE(empty.empty());
}

namespace {
struct TTracked
{
    explicit TTracked(std::vector<int> &aLog, int aId) : Log(aLog), Id(aId) {}
    // Destructors are noexcept by default. Without noexcept(false) the throw would end the program
    // through std::terminate before FreeListItems could handle it.
    ~TTracked() noexcept(false)
    {
        Log.push_back(Id);
        if (Id == 2)
            throw std::runtime_error("destructor fails");
    }
    std::vector<int> &Log;
    int Id;
};
} // namespace

TEST(ListRoutines, FreeListItemsFreesLastToFirstAndGoesOnAfterErrors)
{
    std::vector<int> log;
    std::vector<TTracked *> items{new TTracked(log, 1), new TTracked(log, 2),
                                  new TTracked(log, 3)};
    // The error of item 2 does not come out of the call. If it ended the loop, item 1 would not be
    // freed. Afterwards the pointers dangle, so they must not be followed.
    FreeListItems(items);
    EXPECT_EQ(log, (std::vector<int>{3, 2, 1}));
    EXPECT_EQ(items.size(), 3u); // entries stay; the caller clears the list
}

namespace {
struct TDelayedState
{
    std::vector<int> Order;
    QThread *Thread = nullptr;
};
} // namespace

TEST(RunDelayed, RunsLaterOnMainThreadNeverInsideTheCall)
{
    ASSERT_NE(QCoreApplication::instance(), nullptr);
    auto state = std::make_shared<TDelayedState>();
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    qint64 slowElapsed = -1;
    // The longer delay is requested first, so the order 1, 2 can come from the delays but not from
    // the order of the calls.
    RunDelayed(60, [state, &loop, &clock, &slowElapsed] {
        state->Order.push_back(2);
        slowElapsed = clock.elapsed();
        loop.quit();
    });
    RunDelayed(0, [state] {
        state->Order.push_back(1);
        state->Thread = QThread::currentThread();
    });
    EXPECT_TRUE(state->Order.empty()); // even with 0 ms nothing ran inside the call
    // If the callback that quits the loop is lost, this ends the loop after 5 seconds and the
    // order check fails instead of hanging.
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    ASSERT_EQ(state->Order, (std::vector<int>{1, 2}));
    EXPECT_EQ(state->Thread, QCoreApplication::instance()->thread());
    // The bound lies 5 ms below the requested 60 to allow for a timer that fires slightly early.
    EXPECT_GE(slowElapsed, 55);
}

TEST(InvariantNumbers, IgnoresLocaleSwitchedOnAnotherThread)
{
    // The C library's formatting of long double consults the global locale; ours must not,
    // even while another thread changes it.
    const std::string saved = std::setlocale(LC_NUMERIC, nullptr);
    std::atomic<bool> done{false};
    std::atomic<int> wrong{0};
    std::vector<std::thread> workers;
    for (int t = 0; t < 4; ++t)
        workers.emplace_back([t, &wrong] {
            for (int i = 0; i < 20000; ++i) {
                const long double v = (i + t) * 1.37L + 0.5L;
                if (InvariantFloatToStrFExt(v, 3).contains(QLatin1Char(',')) ||
                    InvariantFloatToStr(double(v)).contains(QLatin1Char(',')))
                    ++wrong;
            }
        });
    std::thread switcher([&done] {
        for (int i = 0; !done; ++i)
            std::setlocale(LC_NUMERIC, i % 2 ? "C" : "pl_PL.UTF-8");
    });
    for (auto &w : workers)
        w.join();
    // The flag is set after the workers have finished, so the locale keeps changing for as long as
    // they convert numbers.
    done = true;
    switcher.join();
    // saved is a std::string because later setlocale calls may overwrite the text that the first
    // one returned.
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(wrong, 0);
}
