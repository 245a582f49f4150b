/*
 * Builds the text of a trace line in three layers. CadHostTraceCall joins object, member and
 * arguments, passes each argument to CadHostTraceValue, and that hands strings and types without a
 * case of their own to CadHostQuote. Nothing here keeps state or writes the line out; the caller
 * gets a string. Because line breaks inside strings are escaped, an argument can't split its call
 * over two lines.
 */
#include "CadHostTrace.h"

#include "AutomationRuntime.h"
#include "InvariantNumbers.h"

#include <QStringList>

QString CadHostQuote(const QString &aText)
{
    QString result;
    result.reserve(aText.size() + 2);
    result += QLatin1Char('"');
    for (const QChar c : aText) {
        switch (c.unicode()) {
        // Doubled so that a backslash in the text can't be read as the start of an escape.
        case '\\': result += QStringLiteral("\\\\"); break;
        case '"': result += QStringLiteral("\\\""); break;
        case '\r': result += QStringLiteral("\\r"); break;
        case '\n': result += QStringLiteral("\\n"); break;
        case '\t': result += QStringLiteral("\\t"); break;
        case 0x1B: result += QStringLiteral("\\e"); break;
        default:
            // Padded to two digits: 0x01 becomes \x01 and 0x7F becomes \x7F. Characters above 0x7F
            // pass unchanged.
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                result += QStringLiteral("\\x") +
                          QString::number(c.unicode(), 16).toUpper().rightJustified(2, QLatin1Char('0'));
            else
                result += c;
        }
    }
    result += QLatin1Char('"');
    return result;
}

QString CadHostTraceValue(const QVariant &aValue)
{
    if (!aValue.isValid() || aValue.isNull())
        return QStringLiteral("Empty");
    // Tested before the type switch, whose default would write an object as a quoted string.
    if (VarIsOleObject(aValue))
        return QStringLiteral("Object");
    switch (aValue.metaType().id()) {
    case QMetaType::Bool:
        return aValue.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return QString::number(aValue.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return InvariantFloatToStr(aValue.toDouble());
    default:
        // The quotes keep the string "1" distinct from the integer 1.
        return CadHostQuote(aValue.toString());
    }
}

QString CadHostTraceCall(const QString &aObject, const QString &aMember, const QVariantList &aArgs, bool aFailed)
{
    // Written straight into one string: a transfer traces a call for every element it copies.
    QString line;
    line.reserve(aObject.size() + aMember.size() + 16 * (aArgs.size() + 1));
    line += aObject;
    line += QLatin1Char('.');
    line += aMember;
    line += QLatin1Char('(');
    for (qsizetype i = 0; i < aArgs.size(); ++i) {
        if (i > 0)
            line += QLatin1String(", ");
        line += CadHostTraceValue(aArgs.at(i));
    }
    line += QLatin1Char(')');
    if (aFailed)
        line += QLatin1String(" !failed");
    return line;
}
