/*
 * Turns a colour text into one colour number for the current platform. The parser first collects a
 * MicroStation and an AutoCAD number as texts, either of which may stay empty, and only then lets
 * CadPlatform choose between them. An RGB part fills both through the nearest palette entries. A
 * later part overrides an earlier one.
 */
#include "CadColorText.h"

#include "CadPropertyCodes.h"
#include "Corvane.h"
#include "RvxUtils.h"

#include <cmath>

namespace {

// Rounds to the nearest whole number ("12.6" gives 13); the limit of 1e9 keeps the result within
// int.
int CadColorTextNumber(const QString &aText)
{
    const double value = LooseStrToFloat(aText);
    return std::isfinite(value) && std::fabs(value) < 1e9 ? int(std::lround(value)) : 0;
}

} // namespace

void ParseCadColorSpec(const QString &aSpec, int &aColor, int &aR, int &aG, int &aB)
{
    QString spec = aSpec;
    spec.replace(QLatin1Char(';'), QLatin1Char(' '));
    const int count = FieldCount(spec, 0);
    QString ustnText, acadText;
    // The number of "ustn"/"acad" follows the word ("acad6") or stands after it as a field of
    // its own ("acad 6 ustn 5", as the object catalogues write it).
    const auto numberOf = [&](const QString &aField, int &aIndex) {
        QString rest = aField.mid(4);
        // Taking the next field also moves the loop's index, so the number is not visited again as
        // a field.
        if (rest.isEmpty() && aIndex < count) {
            const QString next = GetField(spec, 0, aIndex + 1);
            bool number = false;
            next.toDouble(&number);
            if (number) {
                rest = next;
                ++aIndex;
            }
        }
        return rest;
    };
    for (int i = 1; i <= count; ++i) {
        const QString field = GetField(spec, 0, i).toLower();
        if (field.startsWith(QLatin1String("ustn"))) {
            ustnText = numberOf(field, i);
        } else if (field.startsWith(QLatin1String("acad"))) {
            acadText = numberOf(field, i);
        } else if (field.startsWith(QLatin1String("rgb:"))) {
            const QString rgb = field.mid(4).replace(QLatin1Char(','), QLatin1Char(' '));
            aR = CadColorTextNumber(GetField(rgb, 0, 1));
            aG = CadColorTextNumber(GetField(rgb, 0, 2));
            aB = CadColorTextNumber(GetField(rgb, 0, 3));
            // Red is the lowest byte: "rgb:255,128,0" gives 255 + 128 * 256 = 33023. The mask
            // affects only this value; aR, aG and aB keep the numbers as read.
            const TColorValue color = TColorValue(aR & 255) + TColorValue(aG & 255) * 256u + TColorValue(aB & 255) * 65536u;
            int index = 0;
            NearestPaletteColor(color, AciPalette, index);
            acadText = QString::number(index);
            NearestPaletteColor(color, UstnPalette, index);
            ustnText = QString::number(index);
        }
    }
    // A text with neither number counts as a MicroStation colour: "7 3" gives 7.
    if (ustnText.isEmpty() && acadText.isEmpty())
        ustnText = count >= 2 ? GetField(spec, 0, 1) : spec;

    // The platform's own number wins; the other family's is converted only when it is missing.
    switch (CadPlatform) {
    case cadUstn7:
    case cadUstn:
        aColor = !ustnText.isEmpty() ? CadColorTextNumber(ustnText) : AciToUstnColor(CadColorTextNumber(acadText));
        break;
    case cadAcadR14:
    case cadAcad:
    case cadIcad:
    case cadRvxCad:
        aColor = !acadText.isEmpty() ? CadColorTextNumber(acadText) : UstnColorToAci(CadColorTextNumber(ustnText));
        break;
    default:
        break;
    }
}

int CadColorFromSpec(const QString &aSpec)
{
    // Starts at 0 because the parser leaves the colour untouched on other platforms.
    int color = 0, r = 0, g = 0, b = 0;
    ParseCadColorSpec(aSpec, color, r, g, b);
    return color;
}
