// Invariant conversions between numbers and text (a point as the decimal separator, never the
// user's regional settings), rounding to a power of ten, and a few general routines beside them.
// Every number written into a file, CAD command, request or report goes through these.
#pragma once

#include <QString>

#include <cstdint>
#include <functional>

/// \brief The number in aText; the first "," is read as ".". Leading blanks and a sign are accepted.
double InvariantStrToFloat(const QString &aText);

/// \brief Shortest general text with up to 15 significant digits ("2.5", "100", "5E-5", "1E20").
QString InvariantFloatToStr(double aValue);
/// \brief As InvariantFloatToStr, for the extended type.
QString InvariantFloatToStrExt(long double aValue);

/// \brief Fixed-point text with exactly aDecimals decimals from at most 15 significant digits.
QString InvariantFloatToStrF(double aValue, int aDecimals);
/// \brief As InvariantFloatToStrF with at most 18 significant digits.
QString InvariantFloatToStrFExt(long double aValue, int aDecimals);

/// \brief aValue rounded to a multiple of 10^aDigit (ties to even); aDigit in -20 .. 20,
/// else EInvalidArgument ("Invalid argument").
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
