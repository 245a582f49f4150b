// libFuzzer target of the PCX reader: any bytes are read as a PCX file. The reader may refuse the
// input with its own error; it must never crash, hang, read outside its buffers or allocate a
// picture larger than the file can describe.
#include "PcxReader.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <cstddef>
#include <cstdint>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    static const QString input = QDir::temp().filePath(QStringLiteral("pcx_fuzz_%1.pcx").arg(::getpid()));
    {
        QFile file(input);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        file.write(reinterpret_cast<const char *>(data), qint64(size));
    }
    try {
        QImage image;
        LoadPcxToBitmap(input, image);
        // A run yields at most 63 bytes: the picture is bounded by the file's size.
        if (qint64(image.width()) * image.height() > (qint64(size) + 1) * 63 * 8)
            __builtin_trap();
    } catch (const EPcxError &) {
        // A refused input is a correct outcome.
    }
    return 0;
}
