// libFuzzer target of the coordinate library's readers of outside input: the first byte chooses
// the correction-table loader or the transform command's point lines, the rest is the input.
// Either may refuse it with its own error; neither may crash, hang, leak or grow without bound.
#include "Corrections1965.h"
#include "TransformCommand.h"

#include <QString>
#include <QStringList>
#include <QTextStream>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    QString text = QString::fromUtf8(reinterpret_cast<const char *>(data + 1), static_cast<qsizetype>(size - 1));
    if (data[0] % 2 == 0) {
        TPoly1965Tables tables;
        QString error;
        tables.LoadFromText(text, QStringLiteral("fuzz"), error);
    } else {
        QString out, err;
        QTextStream in(&text), outStream(&out), errStream(&err);
        RunTransformCommand({QStringLiteral("--from=1992"), QStringLiteral("--to=1965/3")}, in, outStream, errStream);
    }
    return 0;
}
