// Numbers as the user reads and types them: the decimal separator of the user's regional
// settings, no thousands separators. Only for what a window shows or a user types; files,
// commands and requests keep the invariant conversions of InvariantNumbers.h.
#pragma once

#include <QString>

/// \brief Fixed-point text with exactly aDecimals decimals (as InvariantFloatToStrF: ties away
/// from zero, no sign on a value that shows as 0) with the user's decimal separator
/// ("-37,024" under a Polish locale for -37.0244 with 3 decimals).
QString UserFloatToStrF(double aValue, int aDecimals);
/// \brief As UserFloatToStrF for the extended type.
QString UserFloatToStrFExt(long double aValue, int aDecimals);
/// \brief Shortest text with up to 15 significant digits (as InvariantFloatToStr) with the
/// user's decimal separator ("121,460183660255" under a Polish locale).
QString UserFloatToStr(double aValue);

/// \brief A number as the user types it: blanks around it, a sign, digits with one "," or "."
/// as the decimal separator (either, whatever the regional settings) and an optional exponent.
/// False for anything else, and for a value beyond the range of a double (aValue as it was).
bool UserStrToFloat(const QString &aText, double &aValue);
