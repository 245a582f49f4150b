// Helpers shared by the units of the base-map processor.
#pragma once

#include <QString>

namespace mapazas {

/// The integer of a text, aDefault for a text that is none.
inline int StrToIntDef(const QString &aText, int aDefault)
{
    bool ok = false;
    const int v = aText.trimmed().toInt(&ok);
    return ok ? v : aDefault;
}

} // namespace mapazas
