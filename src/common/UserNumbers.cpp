#include "UserNumbers.h"

#include "InvariantNumbers.h"

#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace {

// The invariant text carries exactly one "." (or none); the rounding and the digits stay those
// of the invariant conversions, only the separator follows the user's settings.
QString WithUserSeparator(QString aText)
{
    const QString separator = QLocale().decimalPoint();
    if (separator != QLatin1String("."))
        aText.replace(QLatin1Char('.'), separator);
    return aText;
}

} // namespace

QString UserFloatToStrF(double aValue, int aDecimals)
{
    return WithUserSeparator(InvariantFloatToStrF(aValue, aDecimals));
}

QString UserFloatToStrFExt(long double aValue, int aDecimals)
{
    return WithUserSeparator(InvariantFloatToStrFExt(aValue, aDecimals));
}

QString UserFloatToStr(double aValue)
{
    return WithUserSeparator(InvariantFloatToStr(aValue));
}

bool UserStrToFloat(const QString &aText, double &aValue)
{
    static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+([.,]\\d*)?|[.,]\\d+)([eE][+-]?\\d+)?$"));
    QString text = aText.trimmed();
    if (!number.match(text).hasMatch())
        return false;
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    double value = 0;
    try {
        value = InvariantStrToFloat(text);
    } catch (...) {
        return false;
    }
    if (!std::isfinite(value))
        return false;
    aValue = value;
    return true;
}
