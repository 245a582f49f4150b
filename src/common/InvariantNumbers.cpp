// Invariant number texts. Everything here is built on std::to_chars / std::from_chars, which
// never look at the locale, so the output is the same under any regional settings and on any
// thread; no format-settings object is needed.
#include "InvariantNumbers.h"
#include "InvariantFloatChars.h"

#include "SysErrors.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QStringList>

#include <algorithm>
#include <cfenv>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

// Formatting starts from the value's decimal expansion correctly rounded to 18 significant
// digits (ties to even, as to_chars does); every later rounding works on those digits, half
// away from zero. 18 digits are enough for the extended type and keep double and extended
// output consistent.
constexpr int KExpansionDigits = 18;
constexpr int KDoublePrecision = 15;
constexpr int KExtendedPrecision = 18;
constexpr int KMaxDecimals = 18;

/// A decimal number 0.d1d2...dCount x 10^Exponent (Count == 0 is zero).
struct TDecimal
{
    bool Negative = false;
    int Exponent = 0;
    int Count = 0;
    char Digits[KExpansionDigits + 2];
};

void SetDigits(TDecimal &aDec, quint64 aDigits, int aExponent)
{
    // aDigits holds exactly 18 digits
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, aDigits);
    std::memcpy(aDec.Digits, buf, res.ptr - buf);
    aDec.Count = KExpansionDigits;
    aDec.Exponent = aExponent;
}

void ToDecimal(double aValue, TDecimal &aDec)
{
    aDec.Negative = std::signbit(aValue);
    if (aValue == 0) {
        aDec.Count = 0;
        aDec.Exponent = 0;
        return;
    }
    // "-d.ddddddddddddddddde-XXX"
    char buf[48];
    const auto res = std::to_chars(buf, buf + sizeof buf, aValue, std::chars_format::scientific,
                                   KExpansionDigits - 1);
    const char *p = buf;
    if (*p == '-')
        ++p;
    aDec.Digits[0] = *p;
    p += 2; // digit and "."
    std::memcpy(aDec.Digits + 1, p, KExpansionDigits - 1);
    p += KExpansionDigits; // digits and "e"
    const bool negExp = *p == '-';
    ++p;
    int e = 0;
    for (; p < res.ptr; ++p)
        e = e * 10 + (*p - '0');
    aDec.Exponent = (negExp ? -e : e) + 1;
    aDec.Count = KExpansionDigits;
}

/// Unsigned integer of any size, just what the exact expansion of an extended value needs.
class TBigUInt
{
public:
    explicit TBigUInt(quint64 aValue) { FWords = {quint32(aValue), quint32(aValue >> 32)}; Trim(); }

    void MulSmall(quint32 aFactor)
    {
        quint64 carry = 0;
        for (quint32 &w : FWords) {
            const quint64 t = quint64(w) * aFactor + carry;
            w = quint32(t);
            carry = t >> 32;
        }
        if (carry != 0)
            FWords.push_back(quint32(carry));
    }
    void MulPow10(int aPower)
    {
        for (; aPower >= 9; aPower -= 9)
            MulSmall(1000000000u);
        for (; aPower > 0; --aPower)
            MulSmall(10u);
    }
    void ShiftLeft(int aBits)
    {
        const int words = aBits / 32, bits = aBits % 32;
        if (bits != 0) {
            quint32 carry = 0;
            for (quint32 &w : FWords) {
                const quint32 next = w >> (32 - bits);
                w = (w << bits) | carry;
                carry = next;
            }
            if (carry != 0)
                FWords.push_back(carry);
        }
        FWords.insert(FWords.begin(), size_t(words), 0u);
    }
    void ShiftRight1()
    {
        for (size_t i = 0; i < FWords.size(); ++i)
            FWords[i] = (FWords[i] >> 1) | (i + 1 < FWords.size() ? FWords[i + 1] << 31 : 0u);
        Trim();
    }
    void Subtract(const TBigUInt &aOther) // *this >= aOther
    {
        qint64 borrow = 0;
        for (size_t i = 0; i < FWords.size(); ++i) {
            qint64 t = qint64(FWords[i]) - borrow - (i < aOther.FWords.size() ? aOther.FWords[i] : 0);
            borrow = t < 0 ? 1 : 0;
            FWords[i] = quint32(t + (borrow << 32));
        }
        Trim();
    }
    static int Compare(const TBigUInt &a, const TBigUInt &b)
    {
        if (a.FWords.size() != b.FWords.size())
            return a.FWords.size() < b.FWords.size() ? -1 : 1;
        for (size_t i = a.FWords.size(); i-- > 0;)
            if (a.FWords[i] != b.FWords[i])
                return a.FWords[i] < b.FWords[i] ? -1 : 1;
        return 0;
    }
    bool IsZero() const { return FWords.empty(); }

private:
    void Trim()
    {
        while (!FWords.empty() && FWords.back() == 0)
            FWords.pop_back();
    }
    std::vector<quint32> FWords;
};

/// The quotient of aNum / aDen (known to be below 2^64), and in aHalfCompare how the remainder
/// compares with half of aDen (-1, 0, 1).
quint64 DivideExact(TBigUInt aNum, TBigUInt aDen, int &aHalfCompare)
{
    // binary long division; the quotient is known to be below 2^64
    TBigUInt shifted = aDen;
    shifted.ShiftLeft(63);
    quint64 q = 0;
    for (int bit = 63; bit >= 0; --bit) {
        if (TBigUInt::Compare(aNum, shifted) >= 0) {
            aNum.Subtract(shifted);
            q |= quint64(1) << bit;
        }
        shifted.ShiftRight1();
    }
    TBigUInt twice = aNum;
    twice.ShiftLeft(1);
    aHalfCompare = TBigUInt::Compare(twice, aDen);
    return q;
}

/// The extended type's 18-digit expansion is computed exactly here: the standard library
/// formats long double with precision through the C library, which is not safe against the
/// locale.
void ToDecimal(long double aValue, TDecimal &aDec)
{
    aDec.Negative = std::signbit(aValue);
    if (aValue == 0) {
        aDec.Count = 0;
        aDec.Exponent = 0;
        return;
    }
    int binExp = 0;
    const long double frac = std::frexp(std::fabs(aValue), &binExp); // 0.5 <= frac < 1
    const quint64 mantissa = quint64(std::ldexp(frac, 64));
    const int e2 = binExp - 64; // value = mantissa * 2^e2
    int e10 = int(std::floor(std::log10(std::fabs(aValue)))) + 1;
    constexpr quint64 KLow = 100000000000000000ull;   // 10^17
    constexpr quint64 KHigh = 1000000000000000000ull; // 10^18
    for (int attempt = 0; attempt < 3; ++attempt) {
        // digits = value * 10^(18 - e10)
        const int q = KExpansionDigits - e10;
        TBigUInt num(mantissa), den(1);
        if (e2 > 0)
            num.ShiftLeft(e2);
        else
            den.ShiftLeft(-e2);
        if (q > 0)
            num.MulPow10(q);
        else
            den.MulPow10(-q);
        // the estimate of e10 may be one off, which keeps the quotient below 10^19
        int half = 0;
        quint64 digits = DivideExact(std::move(num), std::move(den), half);
        if (digits >= KHigh) {
            ++e10;
            continue;
        }
        if (digits < KLow) {
            --e10;
            continue;
        }
        if (half > 0 || (half == 0 && (digits & 1) != 0))
            ++digits;
        if (digits == KHigh) {
            digits = KLow;
            ++e10;
        }
        SetDigits(aDec, digits, e10);
        return;
    }
    SetDigits(aDec, KLow, e10); // not reached for finite non-zero values
}

/// Keeps aKeep significant digits, rounding half away from zero, and drops trailing zeros.
/// A number that rounds to zero loses its sign.
void RoundDecimal(TDecimal &aDec, int aKeep)
{
    if (aKeep < aDec.Count) {
        if (aKeep < 0) {
            aDec.Count = 0;
        } else {
            const bool up = aDec.Digits[aKeep] >= '5';
            aDec.Count = aKeep;
            if (up) {
                int i = aKeep - 1;
                while (i >= 0 && aDec.Digits[i] == '9')
                    --i;
                if (i < 0) {
                    aDec.Digits[0] = '1';
                    aDec.Count = 1;
                    ++aDec.Exponent;
                } else {
                    ++aDec.Digits[i];
                    aDec.Count = i + 1;
                }
            }
        }
    }
    while (aDec.Count > 0 && aDec.Digits[aDec.Count - 1] == '0')
        --aDec.Count;
    if (aDec.Count == 0) {
        aDec.Negative = false;
        aDec.Exponent = 0;
    }
}

/// "d.dddE-x": the exponent written with at least aMinExpDigits digits, never with "+".
char *WriteScientific(char *p, const TDecimal &aDec, int aMinExpDigits)
{
    if (aDec.Negative)
        *p++ = '-';
    *p++ = aDec.Digits[0];
    if (aDec.Count > 1) {
        *p++ = '.';
        std::memcpy(p, aDec.Digits + 1, aDec.Count - 1);
        p += aDec.Count - 1;
    }
    *p++ = 'E';
    int e = aDec.Exponent - 1;
    if (e < 0) {
        *p++ = '-';
        e = -e;
    }
    char tmp[12];
    int n = 0;
    do {
        tmp[n++] = char('0' + e % 10);
        e /= 10;
    } while (e != 0);
    while (n < aMinExpDigits)
        tmp[n++] = '0';
    while (n > 0)
        *p++ = tmp[--n];
    return p;
}

template <typename T>
bool SpecialText(T aValue, QString &aText)
{
    if (std::isnan(aValue)) {
        aText = QStringLiteral("NAN");
        return true;
    }
    if (std::isinf(aValue)) {
        aText = aValue < 0 ? QStringLiteral("-INF") : QStringLiteral("INF");
        return true;
    }
    return false;
}

template <typename T>
QString FormatGeneral(T aValue)
{
    QString special;
    if (SpecialText(aValue, special))
        return special;
    TDecimal dec;
    ToDecimal(aValue, dec);
    RoundDecimal(dec, KDoublePrecision);
    if (dec.Count == 0)
        return QStringLiteral("0");

    char buf[64];
    char *p = buf;
    // Fixed notation for magnitudes from 0.0001 up to (not including) 10^15.
    if (dec.Exponent >= -3 && dec.Exponent <= KDoublePrecision) {
        if (dec.Negative)
            *p++ = '-';
        if (dec.Exponent > 0) {
            for (int i = 0; i < dec.Exponent; ++i)
                *p++ = i < dec.Count ? dec.Digits[i] : '0';
            if (dec.Count > dec.Exponent) {
                *p++ = '.';
                std::memcpy(p, dec.Digits + dec.Exponent, dec.Count - dec.Exponent);
                p += dec.Count - dec.Exponent;
            }
        } else {
            *p++ = '0';
            *p++ = '.';
            for (int i = dec.Exponent; i < 0; ++i)
                *p++ = '0';
            std::memcpy(p, dec.Digits, dec.Count);
            p += dec.Count;
        }
    } else {
        p = WriteScientific(p, dec, 0);
    }
    return QString::fromLatin1(buf, p - buf);
}

/// Writes the fixed-point text of a finite value into aBuffer (at least FloatCharsFBufferSize
/// bytes); returns the end.
template <typename T>
char *WriteFixed(T aValue, int aDecimals, int aPrecision, char *aBuffer)
{
    const int decimals = std::clamp(aDecimals, 0, KMaxDecimals);
    TDecimal dec;
    ToDecimal(aValue, dec);
    RoundDecimal(dec, std::min(dec.Exponent + decimals, aPrecision));

    char *p = aBuffer;
    if (dec.Exponent > aPrecision) {
        // More integer digits than significant ones: scientific, with the exponent padded
        // to the number of decimals when there are few of them ("1E020").
        return WriteScientific(p, dec, decimals <= 4 ? decimals : 0);
    }
    if (dec.Negative)
        *p++ = '-';
    if (dec.Exponent > 0) {
        for (int i = 0; i < dec.Exponent; ++i)
            *p++ = i < dec.Count ? dec.Digits[i] : '0';
    } else {
        *p++ = '0';
    }
    if (decimals > 0) {
        *p++ = '.';
        for (int j = 0; j < decimals; ++j) {
            const int idx = dec.Exponent + j;
            *p++ = (idx >= 0 && idx < dec.Count) ? dec.Digits[idx] : '0';
        }
    }
    return p;
}

template <typename T>
QString FormatFixed(T aValue, int aDecimals, int aPrecision)
{
    QString special;
    if (SpecialText(aValue, special))
        return special;
    char buf[InvariantFloatCharsFSize];
    const char *end = WriteFixed(aValue, aDecimals, aPrecision, buf);
    return QString::fromLatin1(buf, end - buf);
}

/// Restores the caller's rounding mode on every way out of a scope.
class TRoundingModeGuard
{
public:
    explicit TRoundingModeGuard(int aMode) : FSaved(std::fegetround())
    {
        if (FSaved != aMode)
            std::fesetround(aMode);
    }
    ~TRoundingModeGuard()
    {
        if (std::fegetround() != FSaved)
            std::fesetround(FSaved);
    }
    TRoundingModeGuard(const TRoundingModeGuard &) = delete;
    TRoundingModeGuard &operator=(const TRoundingModeGuard &) = delete;

private:
    int FSaved;
};

// 10^k for k = -20 .. 20 as the nearest doubles; rounding multiplies by them (never divides).
constexpr double KPowersOf10[41] = {
    1e-20, 1e-19, 1e-18, 1e-17, 1e-16, 1e-15, 1e-14, 1e-13, 1e-12, 1e-11, 1e-10,
    1e-9,  1e-8,  1e-7,  1e-6,  1e-5,  1e-4,  1e-3,  1e-2,  1e-1,  1e0,   1e1,
    1e2,   1e3,   1e4,   1e5,   1e6,   1e7,   1e8,   1e9,   1e10,  1e11,  1e12,
    1e13,  1e14,  1e15,  1e16,  1e17,  1e18,  1e19,  1e20};

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

int HexValue(char16_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

/// Reads a whole text as a 64-bit integer: leading spaces, an optional sign, then decimal
/// digits, or hexadecimal ones after "$", "0x", "0X", "x" or "X". Hexadecimal texts may use
/// all 64 bits (as the platform's integer conversion does).
bool TryTextToInt64(const QChar *s, qsizetype n)
{
    qsizetype i = 0;
    while (i < n && s[i] == u' ')
        ++i;
    bool negative = false;
    if (i < n && (s[i] == u'+' || s[i] == u'-')) {
        negative = s[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && (s[i] == u'$' || s[i] == u'x' || s[i] == u'X')) {
        hex = true;
        ++i;
    } else if (i + 1 < n && s[i] == u'0' && (s[i + 1] == u'x' || s[i + 1] == u'X')) {
        hex = true;
        i += 2;
    }
    if (i >= n)
        return false;
    quint64 value = 0;
    if (hex) {
        for (; i < n; ++i) {
            const int d = HexValue(s[i].unicode());
            if (d < 0 || value > (std::numeric_limits<quint64>::max() >> 4))
                return false;
            value = (value << 4) | quint64(d);
        }
        return true;
    }
    const quint64 limit = negative ? quint64(1) << 63 : (quint64(1) << 63) - 1;
    for (; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c < '0' || c > '9')
            return false;
        const quint64 d = c - '0';
        if (value > (limit - d) / 10)
            return false;
        value = value * 10 + d;
    }
    return true;
}

} // namespace

double InvariantStrToFloat(const QString &aText)
{
    const qsizetype n = aText.size();
    if (n == 0)
        return 0.0;
    // Plain ASCII copy (anything else cannot be part of a number) with the first "," as ".".
    char local[64];
    std::string heap;
    char *buf = local;
    if (n > qsizetype(sizeof local)) {
        heap.resize(size_t(n));
        buf = heap.data();
    }
    const QChar *src = aText.constData();
    bool commaSeen = false;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = src[i].unicode();
        if (c > 0x7F)
            return 0.0;
        if (c == u',' && !commaSeen) {
            commaSeen = true;
            buf[i] = '.';
        } else {
            buf[i] = char(c);
        }
    }

    qsizetype i = 0;
    while (i < n && buf[i] == ' ')
        ++i;
    if (i == n)
        return 0.0;
    bool negative = false;
    if (buf[i] == '+' || buf[i] == '-') {
        negative = buf[i] == '-';
        ++i;
    }
    const qsizetype start = i;
    // Decimal exponent of the leading significant digit, to tell overflow from underflow.
    long magnitude = 0;
    bool nonZeroSeen = false;
    qsizetype digits = 0;
    for (; i < n && IsDigit(buf[i]); ++i, ++digits) {
        if (nonZeroSeen)
            ++magnitude;
        else if (buf[i] != '0') {
            nonZeroSeen = true;
            magnitude = 1;
        }
    }
    if (i < n && buf[i] == '.') {
        for (++i; i < n && IsDigit(buf[i]); ++i, ++digits) {
            if (!nonZeroSeen) {
                if (buf[i] != '0')
                    nonZeroSeen = true;
                else
                    --magnitude;
            }
        }
    }
    if (digits == 0)
        return 0.0;
    if (i < n && (buf[i] == 'e' || buf[i] == 'E')) {
        ++i;
        bool negExp = false;
        if (i < n && (buf[i] == '+' || buf[i] == '-')) {
            negExp = buf[i] == '-';
            ++i;
        }
        long exponent = 0;
        qsizetype expDigits = 0;
        for (; i < n && IsDigit(buf[i]); ++i, ++expDigits)
            exponent = std::min(exponent * 10 + (buf[i] - '0'), 1000000L);
        if (expDigits == 0)
            return 0.0;
        magnitude += negExp ? -exponent : exponent;
    }
    if (i != n)
        return 0.0;

    double value = 0.0;
    const auto res = std::from_chars(buf + start, buf + n, value, std::chars_format::general);
    if (res.ec == std::errc::result_out_of_range) {
        if (nonZeroSeen && magnitude > 0)
            throw EOverflow();
        value = 0.0; // too small: reads as zero
    } else if (res.ec != std::errc() || res.ptr != buf + n) {
        return 0.0;
    }
    return negative ? -value : value;
}

QString InvariantFloatToStr(double aValue)
{
    return FormatGeneral(aValue);
}

QString InvariantFloatToStrExt(long double aValue)
{
    return FormatGeneral(aValue);
}

QString InvariantFloatToStrF(double aValue, int aDecimals)
{
    return FormatFixed(aValue, aDecimals, KDoublePrecision);
}

char *InvariantFloatToCharsF(double aValue, int aDecimals, char *aBuffer)
{
    if (std::isnan(aValue) || std::isinf(aValue)) {
        const char *text = std::isnan(aValue) ? "NAN" : aValue < 0 ? "-INF" : "INF";
        const size_t size = std::strlen(text);
        std::memcpy(aBuffer, text, size);
        return aBuffer + size;
    }
    return WriteFixed(aValue, aDecimals, KDoublePrecision, aBuffer);
}

QString InvariantFloatToStrFExt(long double aValue, int aDecimals)
{
    return FormatFixed(aValue, aDecimals, KExtendedPrecision);
}

double RoundToDigits(double aValue, int aDigit)
{
    TRoundingModeGuard guard(FE_TONEAREST);
    if (aDigit < -20 || aDigit > 20)
        throw EInvalidArgument();
    // The volatiles keep the arithmetic between the mode switches (the compiler may otherwise
    // move it, as it assumes the default rounding mode).
    volatile double value = aValue;
    double s = value * KPowersOf10[20 - aDigit];
    if (std::fabs(s) < 9223372036854775808.0) // 2^63
        s = std::nearbyint(s) + 0.0;            // ties to even; "+ 0.0" turns -0 into 0
    volatile double result = s * KPowersOf10[20 + aDigit];
    if (std::isfinite(aValue) && !std::isfinite(result))
        throw EOverflow();
    return result;
}

QString FloatToStrRounded(double aValue, int aDecimals)
{
    return InvariantFloatToStrF(RoundToDigits(aValue, -aDecimals), aDecimals);
}

bool IsIntegerStr(const QString &aText)
{
    if (TryTextToInt64(aText.constData(), aText.size()))
        return true;
    // Again as hexadecimal without a prefix, as DXF handles are written ("1A2F").
    const QString hex = QLatin1Char('$') + aText;
    return TryTextToInt64(hex.constData(), hex.size());
}

void ParseXYZText(const QString &aText, double &aX, double &aY, double &aZ)
{
    QStringList parts;
    if (!aText.isEmpty()) {
        parts = aText.split(QLatin1Char(' '), Qt::KeepEmptyParts);
        if (aText.endsWith(QLatin1Char(' ')))
            parts.removeLast(); // a trailing space ends the last part, it starts no new one
    }
    if (parts.isEmpty())
        throw EListError(0);
    aX = InvariantStrToFloat(parts[0]);
    if (parts.size() < 2)
        throw EListError(1);
    aY = InvariantStrToFloat(parts[1]);
    aZ = parts.size() == 3 ? InvariantStrToFloat(parts[2]) : 0.0;
}

void RunDelayed(quint32 delayMilis, std::function<void()> procToRun)
{
    std::thread([delayMilis, proc = std::move(procToRun)]() mutable {
        if (delayMilis > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMilis));
        QCoreApplication *app = QCoreApplication::instance();
        if (app == nullptr || !proc)
            return; // no event loop to run it on (the program is ending)
        QMetaObject::invokeMethod(app, std::move(proc), Qt::QueuedConnection);
    }).detach();
}
