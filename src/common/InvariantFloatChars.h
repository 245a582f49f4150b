// Invariant numbers in character buffers, for writers that build bytes rather than a QString per
// number (the text is that of InvariantFloatToStrF), and for readers of large files whose numbers
// are mostly plain decimals.
#pragma once

#include <cstdint>
#include <string_view>

/// \brief Room InvariantFloatToCharsF needs at most.
constexpr int InvariantFloatCharsFSize = 80;

/// \brief InvariantFloatToStrF(aValue, aDecimals) written as Latin-1 into aBuffer (at least
/// InvariantFloatCharsFSize bytes); returns the end of the text.
char *InvariantFloatToCharsF(double aValue, int aDecimals, char *aBuffer);

/// \brief A plain decimal "digits.digits" or "digits" (no sign, blank or exponent) whose digits
/// fit 2^53 and whose fraction has at most 22 digits; false for anything else. The digits as an
/// integer divided by a power of ten, both exact, is one correctly rounded operation: the very
/// double the general conversion gives.
inline bool ParseInvariantPlainDecimal(std::string_view aText, double &aValue)
{
    static constexpr double exactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
    const size_t n = aText.size();
    if (n == 0 || n > 20)
        return false;
    // The whole part, then the fraction: each a tight loop over digits.
    const char *p = aText.data();
    const char *const end = p + n;
    std::uint64_t mantissa = 0;
    unsigned d;
    while ((d = unsigned(static_cast<unsigned char>(*p)) - unsigned('0')) <= 9) {
        mantissa = mantissa * 10 + d;
        if (++p == end)
            break;
    }
    const size_t whole = size_t(p - aText.data());
    size_t fraction = 0;
    if (p != end) {
        // Digits on both sides of the point.
        if (*p != '.' || whole == 0 || ++p == end)
            return false;
        const char *const first = p;
        do {
            d = unsigned(static_cast<unsigned char>(*p)) - unsigned('0');
            if (d > 9)
                return false;
            mantissa = mantissa * 10 + d;
        } while (++p != end);
        fraction = size_t(end - first);
    }
    // Twenty digits may have wrapped the mantissa; nineteen cannot.
    if (whole + fraction > 19 || mantissa > (std::uint64_t(1) << 53))
        return false;
    aValue = double(mantissa) / exactPowersOfTen[fraction];
    return true;
}
