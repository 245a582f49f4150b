// libFuzzer target of the ESRI ASCII grid reader and its cut-out: any bytes are read as a grid
// file, every complete cell handed out, and cut to a fixed area. The reader may refuse the input
// with its own error; it must never crash, hang, invent a cell or grow without bound.
#include "CadModelAscReader.h"

#include <QDir>
#include <QFile>

#include <cstddef>
#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QString input = QDir::temp().filePath(QStringLiteral("asc_fuzz_%1.asc").arg(::getpid()));
    static const QString output = QDir::temp().filePath(QStringLiteral("asc_fuzz_%1_cut.asc").arg(::getpid()));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    try {
        TAscReader reader(input);
        if (reader.ReadFileProperties()) {
            qint64 cells = 0;
            const qint64 most = qint64(reader.ncols() - 1) * qint64(reader.nrows() - 1);
            reader.SetOnReadTail([&](TAscReader &, const TAscReader::TTailPoints &) {
                if (++cells > most)
                    __builtin_trap();
            });
            reader.ReadFile();
        }
    } catch (const Exception &) {
        // A refused input is a correct outcome.
    }
    try {
        TAscFileCutter::Cutout(input, output, [](const QString &) { return TCadRect3D{-10, -10, 0, 10, 10, 0}; },
                               nullptr);
    } catch (const Exception &) {
    }
    return 0;
}
