// libFuzzer target of the coordinate-system catalogue's line reader: every line of the input is
// parsed as a line of both file versions and, when it is an entry, written back and parsed
// again. Lines may be refused with a reason; nothing may crash, hang or grow without bound.
#include "ProjectionsReaderWriter.h"

#include <QString>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        for (int version : {1, 2}) {
            TProjectionData entry, again;
            QString problem;
            if (TProjectionsReaderWriter::ParseLine(line, version, entry, problem))
                TProjectionsReaderWriter::ParseLine(TProjectionsReaderWriter::FormatLine(entry, version), version,
                                                    again, problem);
        }
    }
    return 0;
}
