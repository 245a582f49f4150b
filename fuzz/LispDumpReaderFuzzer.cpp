// libFuzzer target of the AutoLISP entity dump reader: any bytes are read as a dump. The reader
// may refuse them with its own error (a line beyond the bound); it must never crash, hang, leak
// or grow without bound, and every entity it gives must answer for its geometry.
#include "CadModelImpl.h"
#include "DumpLineReader.h"
#include "LispDumpReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        TDumpLineReader lines(std::string_view(reinterpret_cast<const char *>(data), size), QStringLiteral("fuzz.txt"));
        TLispDumpReader reader(lines);
        if (const auto entities = reader.ReadAll()) {
            TCadPoint3D low, high;
            (void)entities->GetBoundingBox(low, high);
        }
    } catch (const EDumpReadError &) {
        // A refused dump is a correct outcome.
    }
    return 0;
}
