// Helpers shared by the units of the base-map processor.
#pragma once

#include "CadModelImplEntity.h"
#include "KeyValueString.h"

#include <QString>

#include <typeinfo>

namespace mapazas {

/// The model's symbol behind aEntity; null for an entity of any other class. A look at the
/// class instead of a cast between the interfaces, which walks the whole graph of the model's
/// classes for every object.
inline CmSymbolEntity *ModelSymbol(ICadModelEntity &aEntity)
{
    CmEntity *entity = aEntity.QueryCmEntity();
    return entity && typeid(*entity) == typeid(CmSymbolEntity) ? static_cast<CmSymbolEntity *>(entity) : nullptr;
}

/// A key looked up with or without a namespace prefix, with the texts of its prefixed forms
/// made once: the processor asks the same keys of every object.
struct TQualifiedKey {
    explicit TQualifiedKey(const QString &aKey)
        : Key(aKey), ColonEq(QLatin1Char(':') + aKey + QLatin1Char('=')),
          ColonParen(QLatin1Char(':') + aKey + QLatin1Char('('))
    {
    }
    QString Key;
    QString ColonEq;
    QString ColonParen;
};

/// KvTryGetQualifiedValue(aText, aKey.Key, ...): the value of the key as it stands, else of the
/// key with the prefix the text first writes before it ("egb:" + key).
inline bool TryGetQualifiedValue(const QString &aText, const TQualifiedKey &aKey, QString &aValue,
                                 QString &aQualifiedKey)
{
    aQualifiedKey.clear();
    if (KvTryGetValue(aText, aKey.Key, aValue)) {
        aQualifiedKey = aKey.Key;
        return true;
    }
    qsizetype colon = aText.indexOf(aKey.ColonEq);
    if (colon < 0)
        colon = aText.indexOf(aKey.ColonParen);
    if (colon < 0)
        return false;
    qsizetype start = colon;
    while (start > 0 && aText.at(start - 1) != QLatin1Char('(') && aText.at(start - 1) != QLatin1Char(';'))
        --start;
    if (start == colon)
        return false; // no prefix
    QString qualified;
    qualified.reserve(colon - start + 1 + aKey.Key.size());
    qualified.append(QStringView(aText).mid(start, colon - start));
    qualified.append(QLatin1Char(':'));
    qualified.append(aKey.Key);
    if (!KvTryGetValue(aText, qualified, aValue))
        return false;
    aQualifiedKey = qualified;
    return true;
}

/// KvTryGetAnyValue(aText, aKey.Key, aValue) through TryGetQualifiedValue.
inline bool TryGetAnyValue(const QString &aText, const TQualifiedKey &aKey, QString &aValue)
{
    QString qualified;
    return TryGetQualifiedValue(aText, aKey, aValue, qualified);
}

/// The integer of a text, aDefault for a text that is none.
inline int StrToIntDef(const QString &aText, int aDefault)
{
    bool ok = false;
    const int v = aText.trimmed().toInt(&ok);
    return ok ? v : aDefault;
}

} // namespace mapazas
