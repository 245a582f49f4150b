// Invariant conversions between numbers and text (a point as the decimal separator, never the
// user's regional settings), rounding to a power of ten, and a few general routines beside them.
// Every number written into a file, CAD command, request or report goes through these.
#pragma once

#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <utility>

/// \brief The number in aText; the first "," is read as ".". Leading spaces (" " only), a sign
/// ("+" or "-"), digits with an optional "." and an optional exponent are accepted. The empty
/// text and any text that does not follow this syntax give 0 (trailing characters included);
/// a number too large for a double raises EOverflow, one too small reads as 0.
double InvariantStrToFloat(const QString &aText);

/// \brief Shortest general text with up to 15 significant digits ("2.5", "100", "5E-5", "1E20").
QString InvariantFloatToStr(double aValue);
/// \brief As InvariantFloatToStr, for the extended type.
QString InvariantFloatToStrExt(long double aValue);

/// \brief Fixed-point text with exactly aDecimals decimals (0 .. 18; more count as 18, fewer as
/// 0) from at most 15 significant digits, ties away from zero ("1234.500", "0.000" for -0.0004).
/// Magnitudes of 10^15 and more are written in scientific notation ("1E020" for 3 decimals).
QString InvariantFloatToStrF(double aValue, int aDecimals);
/// \brief As InvariantFloatToStrF with at most 18 significant digits.
QString InvariantFloatToStrFExt(long double aValue, int aDecimals);

/// \brief aValue rounded to a multiple of 10^aDigit (ties to even); aDigit in -20 .. 20,
/// else EInvalidArgument ("Invalid argument"). A finite value whose result does not fit a
/// double raises EOverflow.
double RoundToDigits(double aValue, int aDigit);

/// \brief InvariantFloatToStrF(RoundToDigits(aValue, -aDecimals), aDecimals).
QString FloatToStrRounded(double aValue, int aDecimals);

/// \brief True when aText is a 64-bit integer in decimal or hexadecimal ("$", "0x" or no prefix).
bool IsIntegerStr(const QString &aText);

/// \brief Reads two or three numbers separated by single spaces; fewer than two parts raise EListError.
void ParseXYZText(const QString &aText, double &aX, double &aY, double &aZ);

/// \brief Returns at once; procToRun runs later on the main thread (through its event loop),
/// after at least delayMilis milliseconds.
void RunDelayed(quint32 delayMilis, std::function<void()> procToRun);

/// \brief Deletes every item of a list of owned heap pointers, last to first. The list keeps its
/// (now dangling) entries; the caller clears or drops it next. An item whose destructor throws
/// is skipped and the walk goes on.
template <typename TList>
void FreeListItems(TList &aList) noexcept
{
    for (std::size_t i = aList.size(); i-- > 0;) {
        try {
            delete aList[i];
        } catch (...) {
        }
    }
}

/// \brief Reverses the order of the items in place (item i exchanged with item Count - 1 - i).
template <typename TList>
void ReverseList(TList &aList)
{
    const std::size_t count = aList.size();
    for (std::size_t i = 0; i < count / 2; ++i) {
        using std::swap;
        swap(aList[i], aList[count - 1 - i]);
    }
}
