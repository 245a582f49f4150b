// libFuzzer target of the attribute expressions: the input is up to three lines (the catalogue's
// expression list, the entity's attribute string, the defaults). The list is parsed, its
// dictionaries loaded and the attribute strings written back as an editor does. Any input must
// end in a list (with its parse errors), never in a crash, a hang or unbounded growth.
#include "AttrKvParser.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QStringList parts =
        QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)).split(QLatin1Char('\n'));
    const QString childs = parts.value(0);
    const QString entProps = parts.value(1);
    const QString defaults = parts.value(2);

    (void)SplitAttrKvExpressions(childs);
    TXdAttributes list;
    list.Parse(QStringLiteral("ges"), QStringLiteral("GES_Przewod"), childs, entProps, defaults);
    for (int i = 0; i < list.Count(); ++i) {
        list.UpdateDict(i);
        if (i % 2 == 0)
            list.Item(i).SetOriginalValue(list.Item(i).DefaultOriginalValue);
    }
    (void)list.GetDefaultStrForNewEntity(entProps);
    (void)list.GetUpdatedStrForEntity(entProps, QStringLiteral("SUWP01"));
    (void)list.GetUpdatedStrForOldEntity(entProps);
    return 0;
}
