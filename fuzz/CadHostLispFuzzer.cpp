// libFuzzer target of the CAD host's LISP reader: the input is a LISP program (a file a program
// loads, a typed or evaluated text). Any input must end in forms or an error with its position,
// never in a crash, a hang or unbounded recursion.
#include "CadHostLisp.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const TLispReadResult read = ReadLispForms(text);
    for (const TLispValue &form : read.Forms)
        (void)form.ToText();
    for (qsizetype at = text.indexOf(QLatin1Char('(')); at >= 0; at = text.indexOf(QLatin1Char('('), at + 1))
        (void)LispExpressionEnd(text, at);
    return 0;
}
