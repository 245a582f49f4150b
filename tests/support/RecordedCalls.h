// The call log of a recording CAD program a test plays: each automation call or DDE execute as
// one trace line "Object.Member(args)", and the calls the test makes fail (traced " !failed").
#pragma once

#include "AutomationRuntime.h"

#include <QFile>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QVariantList>
#include <QVariantMap>

#include <functional>
#include <map>
#include <set>

namespace cadlinktest {

/// \brief A text as traces write it: in double quotes, with "\\", "\"", "\r", "\n", "\t", "\e"
/// (ESC) and "\xHH" for other control characters.
inline QString TracedText(const QString &aText)
{
    QString out = QStringLiteral("\"");
    for (const QChar c : aText) {
        switch (c.unicode()) {
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case 0x1B:
            out += QStringLiteral("\\e");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7F)
                out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
            else
                out += c;
        }
    }
    return out + QLatin1Char('"');
}

/// \brief A value as traces write it: texts as TracedText, whole numbers as digits, other numbers
/// with aDigits significant digits, True/False, lists "[a, b]", maps "{K: v}" (keys sorted), an
/// unassigned value "Empty", objects as aObjectName names them.
inline QString TracedValue(const QVariant &aValue, const std::function<QString(const QVariant &)> &aObjectName,
                           int aDigits = 15)
{
    if (!aValue.isValid())
        return QStringLiteral("Empty");
    if (VarIsOleObject(aValue))
        return aObjectName(aValue);
    switch (aValue.typeId()) {
    case QMetaType::Bool:
        return aValue.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(aValue.toLongLong());
    case QMetaType::Double:
        return QString::number(aValue.toDouble(), 'g', aDigits);
    case QMetaType::QVariantList: {
        QStringList items;
        for (const QVariant &item : aValue.toList())
            items << TracedValue(item, aObjectName, aDigits);
        return QLatin1Char('[') + items.join(QStringLiteral(", ")) + QLatin1Char(']');
    }
    case QMetaType::QVariantMap: {
        const QVariantMap map = aValue.toMap();
        QStringList items;
        for (auto it = map.cbegin(); it != map.cend(); ++it)
            items << it.key() + QStringLiteral(": ") + TracedValue(it.value(), aObjectName, aDigits);
        return QLatin1Char('{') + items.join(QStringLiteral(", ")) + QLatin1Char('}');
    }
    default:
        return TracedText(aValue.toString());
    }
}

/// \brief A file the CAD program reads or wrote, in the link's code page (1250); "<missing PATH>"
/// when it cannot be read.
inline QString ReadCadFileText(const QString &aPath)
{
    QFile file(aPath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("<missing %1>").arg(aPath);
    QStringDecoder decoder("windows-1250");
    return decoder.decode(file.readAll());
}

/// \brief "Object.Member" -> the numbers of its calls that fail (from 1; 0: every call).
using TFailingCalls = std::map<QString, std::set<int>>;

class TRecordedCalls
{
public:
    using TFormat = std::function<QString(const QVariant &)>;
    explicit TRecordedCalls(TFormat aFormat) : FFormat(std::move(aFormat)) {}

    /// \brief Traces one call into aTrace; raises EOleError when aFails or aFailing names it.
    void Call(QStringList &aTrace, const TFailingCalls &aFailing, const QString &aObject, const char *aMember,
              const QVariantList &aArgs, bool aFails)
    {
        const QString key = aObject + QLatin1Char('.') + QLatin1String(aMember);
        const int number = ++FCounts[key];
        QStringList args;
        for (const QVariant &arg : aArgs)
            args << FFormat(arg);
        const auto fails = aFailing.find(key);
        const bool failing =
            aFails || (fails != aFailing.end() && (fails->second.count(0) || fails->second.count(number)));
        aTrace << key + QLatin1Char('(') + args.join(QStringLiteral(", ")) + QLatin1Char(')') +
                      (failing ? QStringLiteral(" !failed") : QString());
        if (failing)
            throw EOleError(key + QStringLiteral(" failed"));
    }

private:
    TFormat FFormat;
    std::map<QString, int> FCounts;
};

} // namespace cadlinktest
