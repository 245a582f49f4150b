/*
 * Search conditions are prepared once in upper case and then tested against the attribute string
 * of each entity in a collection. FindEntitiesByFilter runs that loop and knows the condition just
 * as an IFilter, so a new kind of condition needs no change there. Separately, a process-wide list
 * gathers attribute names from the message bus between StartAttributeNameCollection and
 * StopAttributeNameCollection.
 */
#include "FindObjects.h"

#include "CadModelImpl.h"
#include "CadTableEngine.h"
#include "KeyValueString.h"
#include "MessageBus.h"

#include <QLocale>

namespace {

struct TKnownNames {
    QStringList Names;
    // Zero means not subscribed; start and stop both decide by it.
    quintptr Subscription = 0;
};

TKnownNames &Known()
{
    static TKnownNames known;
    return known;
}

} // namespace

// "dom" is kept as "DOM;". An empty text becomes ";" alone, which each tested string contains
// because one is appended to it, so it lets all entities through.
TFilterProcSimple::TFilterProcSimple(const QString &aValue) : fValue(aValue.toUpper() + QLatin1Char(';')) {}

bool TFilterProcSimple::IsFilteredOut(const QString &aText)
{
    // The attribute string as the table shows its values: "(", ")", ";" and "|" are stored escaped.
    return !(KvUnescape(aText) + QLatin1Char(';')).toUpper().contains(fValue);
}

void TFilterProcSimple::GetDescription(QString &aText)
{
    // Takes off the ";" added by the constructor; the text stays upper-cased.
    aText = fValue.left(fValue.size() - 1);
}

TFilterProc::TFilterProc(const QString &aFieldName, const QString &aFieldValue, TFunkcja aFunction)
    : fFieldName(aFieldName), fFieldValue(aFieldValue.toUpper()), fFunction(aFunction)
{
}

bool TFilterProc::IsFilteredOut(const QString &aText)
{
    QString value;
    // A missing attribute fails all the comparisons, tfNotEquel included.
    if (!KvTryGetValue(aText, fFieldName, value))
        return true;
    // The value as the attribute table shows it: "(", ")", ";" and "|" are stored escaped.
    const QString v = KvUnescape(value).toUpper();
    // Stays false for a function outside the enumeration, which then finds nothing.
    bool passes = false;
    switch (fFunction) {
    case tfEquel:
        passes = v == fFieldValue;
        break;
    case tfNotEquel:
        passes = v != fFieldValue;
        break;
    case tfGrater:
        // Compared as text, character by character, not as numbers: "10" comes before "9".
        passes = QString::compare(v, fFieldValue, Qt::CaseSensitive) > 0;
        break;
    case tfLess:
        passes = QString::compare(v, fFieldValue, Qt::CaseSensitive) < 0;
        break;
    case tfStartFrom:
        passes = v.startsWith(fFieldValue);
        break;
    case tfEndWith:
        passes = v.endsWith(fFieldValue);
        break;
    case tfBetween:
        // A search anywhere inside the value, not a range between two limits.
        passes = v.contains(fFieldValue);
        break;
    }
    return !passes;
}

void TFilterProc::GetDescription(QString &aText)
{
    // Indexed by TFunkcja, so the order must follow the enumeration, and a new function needs an
    // entry here and a higher bound below.
    static const char *const symbols[] = {"=", "<>", ">", "<", "...?", "?...", "...?..."};
    const int f = int(fFunction);
    const QString symbol = f >= 0 && f < 7 ? QString::fromLatin1(symbols[f]) : QStringLiteral("?");
    aText = fFieldName + QLatin1Char(' ') + symbol + QLatin1Char(' ') + fFieldValue;
}

QStringList KnownAttributeNames()
{
    return Known().Names;
}

void AddKnownAttributeName(const QString &aName)
{
    if (!Known().Names.contains(aName, Qt::CaseInsensitive))
        Known().Names << aName;
}

void StartAttributeNameCollection()
{
    // A second subscription would deliver each name twice and lose the first one's number.
    if (Known().Subscription)
        return;
    Known().Subscription = GetMessageBus().Subscribe<QString>(TCadTableEngine::AttributeNameChannel,
                                                              [](const QString &aName) { AddKnownAttributeName(aName); });
}

void StopAttributeNameCollection()
{
    if (Known().Subscription)
        GetMessageBus().Unsubscribe(Known().Subscription);
    // Zero lets a later start subscribe again, with an empty list of names.
    Known().Subscription = 0;
    Known().Names.clear();
}

std::shared_ptr<ICadModelEntities> FindEntitiesByFilter(const std::shared_ptr<ICadModelEntitiesCollection> &aSource,
                                                        IFilter<QString> &aFilter)
{
    // Returned empty, not null, when there is no source.
    auto result = std::make_shared<CmEntities>();
    if (!aSource)
        return result;
    for (int i = 0, n = aSource->Get_Count(); i < n; ++i) {
        const auto entity = aSource->Item(i);
        if (entity && !aFilter.IsFilteredOut(entity->Get_XDataString()))
            result->AddObj(entity, false);
    }
    return result;
}
