// Differential check of the invariant number conversions against a table computed from the
// exact decimal value of each input by an independent reference (tests/data/common/
// gen_invariant_numbers.py, which also says how to regenerate it).
#include "InvariantNumbers.h"
#include "SysErrors.h"
#include "TestSupport.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace {

/// "0x1.8p+3", "-0x8000000000000000p-63", "inf", "-inf", "nan".
template <typename T>
bool ParseHex(const QString &aText, T &aValue)
{
    const std::string s = aText.toStdString();
    const char *p = s.c_str();
    const char *end = p + s.size();
    bool negative = false;
    // The sign is taken off by hand because it stands before the 0x, and from_chars does not
    // accept that prefix in hex format.
    if (*p == '-') {
        negative = true;
        ++p;
    }
    const std::string_view rest(p, end - p);
    if (rest == "inf")
        aValue = std::numeric_limits<T>::infinity();
    else if (rest == "nan")
        aValue = std::numeric_limits<T>::quiet_NaN();
    else {
        if (rest.substr(0, 2) != "0x")
            return false;
        const auto res = std::from_chars(p + 2, end, aValue, std::chars_format::hex);
        // The number has to use up the whole text, so trailing characters are an error, as is a
        // value that T cannot hold.
        if (res.ec != std::errc() || res.ptr != end)
            return false;
    }
    // Negating at the end also covers "-inf" and gives a true negative zero for "-0x0p+0".
    if (negative)
        aValue = -aValue;
    return true;
}

// Plain equality is not enough: NaN never equals itself, and 0.0 equals -0.0. Here two NaNs match
// whatever their sign, and zeros match only with the same sign.
bool SameDouble(double a, double b)
{
    if (std::isnan(a) || std::isnan(b))
        return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}

/// Runs aCall and gives its text, or "OVERFLOW" / "INVALID" for the two errors it may raise.
template <typename F>
QString Outcome(F aCall)
{
    // Turning the errors into words lets a table line expect an error in the same column as a
    // result. Any other exception passes through and fails the test.
    try {
        return aCall();
    } catch (const EInvalidArgument &) {
        return QStringLiteral("INVALID");
    } catch (const EOverflow &) {
        return QStringLiteral("OVERFLOW");
    }
}

QString HexOutcome(double aValue)
{
    // compared through the parsed expectation, so any exact form will do
    if (std::isnan(aValue))
        return QStringLiteral("nan");
    if (std::isinf(aValue))
        return aValue < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");
    char buf[64];
    // to_chars writes no 0x, and a minus has to stand before it, so the digits are made from the
    // absolute value and both are put in front. For example, -3.0 gives "1.8p+1" and then
    // "-0x1.8p+1", which ParseHex can read back. Using signbit keeps the sign of negative zero.
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(aValue), std::chars_format::hex);
    return QLatin1String(std::signbit(aValue) ? "-0x" : "0x") + QString::fromLatin1(buf, res.ptr - buf);
}

class TTableChecker
{
public:
    int Failures = 0;

    void Fail(const QString &aLine, const QString &aWhat, const QString &aGot)
    {
        // Only the first 30 failures are printed, so a broad error does not flood the log, but all
        // are counted for the final check.
        if (++Failures <= 30)
            ADD_FAILURE() << qPrintable(aLine) << "\n  " << qPrintable(aWhat) << " gave \""
                          << qPrintable(aGot) << "\"";
    }

    void CheckText(const QString &aLine, const QString &aWhat, const QString &aGot,
                   const QString &aExpected)
    {
        if (aGot != aExpected)
            Fail(aLine, aWhat, aGot);
    }

    void CheckDouble(const QString &aLine, const QString &aWhat, const QString &aGot,
                     const QString &aExpected)
    {
        // The error words are not numbers and ParseHex would refuse them, so they are compared as
        // text. An error on one side only therefore counts as a failure.
        if (aGot == QLatin1String("INVALID") || aGot == QLatin1String("OVERFLOW") ||
            aExpected == QLatin1String("INVALID") || aExpected == QLatin1String("OVERFLOW")) {
            CheckText(aLine, aWhat, aGot, aExpected);
            return;
        }
        double got = 0, expected = 0;
        // Numbers are compared by value because one double has several hex spellings: 0x1.8p+3 and
        // 0xcp+0 are both 12. Text that cannot be parsed is a failure too.
        if (!ParseHex(aGot, got) || !ParseHex(aExpected, expected) || !SameDouble(got, expected))
            Fail(aLine, aWhat, aGot);
    }
};

} // namespace

TEST(InvariantNumbers, MatchesExactReferenceTable)
{
    QFile file(testsupport::DataPath(QStringLiteral("common/invariant_numbers.txt")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly | QIODevice::Text)) << qPrintable(file.fileName());
    TTableChecker check;
    // Counts the lines of each kind, in the order D, R, X, S.
    int kinds[4] = {0, 0, 0, 0};
    int lineNo = 0;
    while (!file.atEnd()) {
        QString line = QString::fromLatin1(file.readLine());
        ++lineNo;
        // readLine keeps the line end, which would otherwise become part of the last field. The
        // last line of the file may have none.
        if (line.endsWith(QLatin1Char('\n')))
            line.chop(1);
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QString where = QStringLiteral("line %1: %2").arg(lineNo).arg(line);
        const QStringList f = line.split(QLatin1Char('\t'));
        const QString kind = f.value(0);
        if (kind == QLatin1String("D") && f.size() == 7) {
            ++kinds[0];
            double x = 0;
            ASSERT_TRUE(ParseHex(f[1], x)) << qPrintable(where);
            const int decimals = f[2].toInt();
            check.CheckText(where, QStringLiteral("InvariantFloatToStr"), InvariantFloatToStr(x), f[3]);
            check.CheckText(where, QStringLiteral("InvariantFloatToStrF"),
                            InvariantFloatToStrF(x, decimals), f[4]);
            // RoundToDigits counts the other way from the number of decimals, so two decimals are
            // passed as -2. The R lines give the digit directly.
            check.CheckDouble(where, QStringLiteral("RoundToDigits"),
                              Outcome([&] { return HexOutcome(RoundToDigits(x, -decimals)); }), f[5]);
            check.CheckText(where, QStringLiteral("FloatToStrRounded"),
                            Outcome([&] { return FloatToStrRounded(x, decimals); }), f[6]);
            // the extended forms of a double give the same texts where the digits agree
            check.CheckText(where, QStringLiteral("InvariantFloatToStrExt"),
                            InvariantFloatToStrExt(x), f[3]);
        } else if (kind == QLatin1String("R") && f.size() == 4) {
            ++kinds[1];
            double x = 0;
            ASSERT_TRUE(ParseHex(f[1], x)) << qPrintable(where);
            const int digit = f[2].toInt();
            check.CheckDouble(where, QStringLiteral("RoundToDigits"),
                              Outcome([&] { return HexOutcome(RoundToDigits(x, digit)); }), f[3]);
        } else if (kind == QLatin1String("X") && f.size() == 5) {
            ++kinds[2];
            // Parsed as long double, because going through double would drop the extra digits on
            // platforms where long double is wider.
            long double x = 0;
            ASSERT_TRUE(ParseHex(f[1], x)) << qPrintable(where);
            const int decimals = f[2].toInt();
            check.CheckText(where, QStringLiteral("InvariantFloatToStrExt"),
                            InvariantFloatToStrExt(x), f[3]);
            check.CheckText(where, QStringLiteral("InvariantFloatToStrFExt"),
                            InvariantFloatToStrFExt(x, decimals), f[4]);
        } else if (kind == QLatin1String("S") && f.size() >= 2) {
            ++kinds[3];
            // The text is taken from the line and not from f, so it is whole even if it holds
            // tabs, and a line with no third field gives an empty text. The two characters \t then
            // become a real tab.
            QString text = line.section(QLatin1Char('\t'), 2);
            text.replace(QLatin1String("\\t"), QLatin1String("\t"));
            check.CheckDouble(where, QStringLiteral("InvariantStrToFloat"),
                              Outcome([&] { return HexOutcome(InvariantStrToFloat(text)); }), f[1]);
        } else {
            // An unknown kind or a wrong number of fields ends the test at once, so a damaged line
            // cannot be skipped unnoticed.
            FAIL() << "malformed table " << qPrintable(where);
        }
    }
    // Without this, a table that had lost all lines of one kind would pass with those conversions
    // never checked.
    for (int k : kinds)
        EXPECT_GT(k, 0) << "a kind of line is missing from the table";
    EXPECT_EQ(check.Failures, 0);
}
