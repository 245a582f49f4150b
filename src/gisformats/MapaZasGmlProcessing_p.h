// Helpers shared by the units of the base-map processor.
#pragma once

#include "CadModelImplEntity.h"

#include <QString>
#include <QStringMatcher>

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

/// The integer of a text, aDefault for a text that is none.
inline int StrToIntDef(const QString &aText, int aDefault)
{
    bool ok = false;
    const int v = aText.trimmed().toInt(&ok);
    return ok ? v : aDefault;
}

/// A fixed text looked for in the attribute strings of every object: its search table is made
/// once instead of at each search (the strings run to thousands of characters).
class TNeedle
{
public:
    explicit TNeedle(QStringView aText) : fMatcher(aText) {}
    bool In(const QString &aText) const { return fMatcher.indexIn(aText) >= 0; }

private:
    QStringMatcher fMatcher;
};

} // namespace mapazas
