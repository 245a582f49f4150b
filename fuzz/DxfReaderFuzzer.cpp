// libFuzzer target of the DXF reader: any bytes are read into a fresh document. The reader may
// refuse them with its own error; it must never crash, hang, leak or grow without bound.
#include "CadModelDxfReader.h"
#include "CadModelImplDocument.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    auto doc = CmDocument::Create();
    TCadModelDxfReader reader(doc);
    try {
        reader.ReadDXFData(std::string_view(reinterpret_cast<const char *>(data), size),
                           QStringLiteral("fuzz.dxf"));
    } catch (const Exception &) {
        // A refused file is a correct outcome.
    }
    return 0;
}
