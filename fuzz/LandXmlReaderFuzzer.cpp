// libFuzzer target of the LandXML reader: any bytes are read into a model document as a
// LandXML file, surfaces, alignments and profiles included. The reader may refuse the input with
// its error; it must never crash, hang, leak or grow without bound.
#include "CadModelImplDocument.h"
#include "CadModelLandXMLReader.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char *>(data), qsizetype(size));
    buffer.open(QIODevice::ReadOnly);
    const auto document = CmDocument::Create();
    TCadModelLandXMLReader reader(document);
    // The arcs of the 3D lines are kept on every other input, so that both roads are taken.
    reader.PolyArc3dSupported = size % 2 == 0;
    (void)reader.ReadStream(&buffer, QStringLiteral("fuzz.xml"));
    (void)reader.ErrorText();
    return 0;
}
