// Numbers in reports: distances, heights and coordinates written with the decimals the program
// set for each, in the length unit it shows, and the matching reader of a typed length.
// Every report of the program formats its numbers here, so that they read alike everywhere.
#pragma once

#include <QString>

/// \brief 0: lengths are shown as stored (metres); 1: in feet (shown = stored / 3.2808399, read
/// = typed × 3.2808399); any other value: FormatInUnits gives an empty text. Process-wide; the
/// program leaves it at 0.
extern int LengthUnit;
/// \brief Decimals of FormatDistance (3 at start; the main window sets 2 when first shown).
extern int DistanceDecimals;
/// \brief Decimals of FormatHeight (2 at start).
extern int HeightDecimals;
/// \brief Decimals of FormatCoordinate (2 at start).
extern int CoordinateDecimals;

/// \brief The feet in a metre.
inline constexpr double FeetPerMetre = 3.2808399;

/// \brief aValue in the length unit, in fixed-point notation with exactly aDecimals decimals
/// (0 .. 18), a point as the decimal separator, no grouping and no leading blanks ("12.50" for
/// 12.5 with 2 decimals, "-0.125" for −0.125 with 3). Empty for a length unit other than 0 or 1.
QString FormatInUnits(int aDecimals, double aValue);
/// \brief FormatInUnits(DistanceDecimals, aValue).
QString FormatDistance(double aValue);
/// \brief FormatInUnits(HeightDecimals, aValue).
QString FormatHeight(double aValue);
/// \brief FormatInUnits(CoordinateDecimals, aValue).
QString FormatCoordinate(double aValue);

/// \brief A typed length: the number at the start of aText with a point as the decimal separator
/// (leading blanks, a sign, digits, a point and an exponent; whatever follows is not read, so
/// "12.5 m" gives 12.5 and "1,5" gives 1), multiplied by 3.2808399 when LengthUnit is 1. A text
/// without a number at its start, or one beyond the range of a double, gives 0.
double LengthFromText(const QString &aText);
