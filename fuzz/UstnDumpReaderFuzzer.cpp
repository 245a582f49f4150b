// libFuzzer target of the MicroStation element dump reader: any bytes are read as a dump, into a
// document (layers and cell blocks made) and into a bare collection. The reader may refuse them
// with its own error (a line beyond the bound); it must never crash, hang, leak or grow without
// bound, and every entity it gives must answer for its geometry.
#include "CadModelImpl.h"
#include "CadModelUstnDumpReader.h"
#include "DumpLineReader.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void Read(std::string_view aData, TCadModelUstnDumpReader &aReader)
{
    try {
        TDumpLineReader lines(aData, QStringLiteral("fuzz.dmp"));
        aReader.ReadDump(lines);
    } catch (const EDumpReadError &) {
        // A refused dump is a correct outcome.
    }
    TCadPoint3D low, high;
    (void)aReader.ModelSpace()->GetBoundingBox(low, high);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    TCadModelUstnDumpReader toDocument(std::static_pointer_cast<ICadModelDocument>(CmDocument::Create()));
    Read(bytes, toDocument);
    TCadModelUstnDumpReader toList(std::static_pointer_cast<ICadModelEntities>(std::make_shared<CmEntities>()));
    Read(bytes, toList);
    return 0;
}
