/*
 * Numbers of reports are written and typed lengths read back under the same process-wide unit and
 * decimals. The three named formatters differ just in the decimals they pass to FormatInUnits.
 * LengthFromText applies the opposite scaling, so a written value reads back the same up to
 * rounding while the unit is 0 or 1.
 */
#include "ReportNumbers.h"

#include "InvariantNumbers.h"

#include <charconv>
#include <cmath>
#include <string>

int LengthUnit = 0;
int DistanceDecimals = 3;
int HeightDecimals = 2;
int CoordinateDecimals = 2;

QString FormatInUnits(int aDecimals, double aValue)
{
    switch (LengthUnit) {
    case 0:
        return InvariantFloatToStrF(aValue, aDecimals);
    case 1:
        return InvariantFloatToStrF(aValue / FeetPerMetre, aDecimals);
    default:
        // An unknown unit gives no text rather than a number in the wrong unit.
        return QString();
    }
}

QString FormatDistance(double aValue)
{
    return FormatInUnits(DistanceDecimals, aValue);
}

QString FormatHeight(double aValue)
{
    return FormatInUnits(HeightDecimals, aValue);
}

QString FormatCoordinate(double aValue)
{
    return FormatInUnits(CoordinateDecimals, aValue);
}

double LengthFromText(const QString &aText)
{
    // The longest number at the start of the text: [blanks] [sign] digits [. digits] [e [sign] digits].
    std::string number;
    qsizetype i = 0;
    const qsizetype n = aText.size();
    const auto isDigit = [&aText](qsizetype k) { return aText.at(k) >= QLatin1Char('0') && aText.at(k) <= QLatin1Char('9'); };
    while (i < n && (aText.at(i) == QLatin1Char(' ') || aText.at(i) == QLatin1Char('\t')))
        ++i;
    if (i < n && (aText.at(i) == QLatin1Char('+') || aText.at(i) == QLatin1Char('-'))) {
        // A plus is skipped but not copied, since std::from_chars takes a leading "-" and no
        // leading "+".
        if (aText.at(i) == QLatin1Char('-'))
            number += '-';
        ++i;
    }
    // One digit on either side of the point is enough: "5." and ".5" are numbers, "-" and "." give
    // 0.
    bool digits = false;
    while (i < n && isDigit(i)) {
        number += char(aText.at(i++).unicode());
        digits = true;
    }
    if (i < n && aText.at(i) == QLatin1Char('.')) {
        number += '.';
        ++i;
        while (i < n && isDigit(i)) {
            number += char(aText.at(i++).unicode());
            digits = true;
        }
    }
    if (!digits)
        return 0.0;
    if (i < n && (aText.at(i) == QLatin1Char('e') || aText.at(i) == QLatin1Char('E'))) {
        // Collected apart and joined once a digit has followed: "2e+3" becomes "2e3" and gives
        // 2000.
        std::string exponent = "e";
        qsizetype k = i + 1;
        if (k < n && (aText.at(k) == QLatin1Char('+') || aText.at(k) == QLatin1Char('-'))) {
            if (aText.at(k) == QLatin1Char('-'))
                exponent += '-';
            ++k;
        }
        bool exponentDigits = false;
        while (k < n && isDigit(k)) {
            exponent += char(aText.at(k++).unicode());
            exponentDigits = true;
        }
        if (exponentDigits) // "12e" reads as 12: the letter is where the number ends
            number += exponent;
    }
    double value = 0.0;
    // Does not depend on the locale, so the point stays the decimal separator on all systems.
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
    // "1e999" is out of range and ends here.
    if (ec != std::errc() || !std::isfinite(value))
        return 0.0;
    return LengthUnit == 1 ? value * FeetPerMetre : value;
}
