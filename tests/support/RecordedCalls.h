// The call log of a recording CAD program a test plays: each automation call or DDE execute as
// one trace line "Object.Member(args)", and the calls the test makes fail (traced " !failed").
#pragma once

#include "AutomationRuntime.h"

#include <QString>
#include <QStringList>
#include <QVariantList>

#include <functional>
#include <map>
#include <set>

namespace cadlinktest {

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
