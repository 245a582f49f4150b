// libFuzzer target of the GML reader: any bytes are read as a GML file into a fresh document,
// with the reader's options taken from the first byte. The read may stop with the XML reader's
// error; it must never crash, hang, leak, grow without bound or invent a coordinate (every
// coordinate of every entity is finite).
#include "CadModelImpl.h"
#include "GmlReader.h"
#include "SysErrors.h"

#include <QBuffer>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void GmlFuzzCheckFinite(const std::shared_ptr<ICadModelEntity> &aEntity)
{
    TCadPoint3D minPoint, maxPoint;
    if (aEntity && aEntity->Get_EntityType() != cmeNone && aEntity->GetBoundingBox(minPoint, maxPoint) &&
        !(std::isfinite(minPoint.X) && std::isfinite(minPoint.Y) && std::isfinite(maxPoint.X) &&
          std::isfinite(maxPoint.Y)))
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    if (size < 1)
        return 0;
    const std::uint8_t options = data[0];
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    buffer.open(QIODevice::ReadOnly);
    const auto document = CmDocument::Create();
    TCadModelGmlReader reader(document);
    // No catalogue is loaded and nobody is asked: the order comes from the first byte.
    reader.AllowAskForAxisOrder = false;
    reader.gmlCsNotChecked = false;
    reader.GM_GeoCS = options & 1;
    reader.AllowGmlGeometriesWithEmptyGmlID = options & 2;
    reader.AllowUnknownEntities = options & 4;
    reader.ConvertMultiPointToPolyline = options & 8;
    reader.RemovePrefixFromElementName = !(options & 16);
    reader.RemovePrefixFromAttributeName = !(options & 16);
    reader.XDataFormatVersion = options & 32 ? 1 : 2;
    reader.ConvertHrefToValue = !(options & 64);
    if (options & 128)
        reader.OnDescriptionReadEvent = [](const QString &aText) { (void)aText.size(); };
    try {
        reader.ReadStream(&buffer, QStringLiteral("fuzz.gml"));
    } catch (const Exception &) {
        // A refused input is a correct outcome.
    }
    const auto ms = document->Get_ModelSpace();
    for (int i = 0; i < ms->Get_Count(); ++i) {
        const auto entity = ms->Item(i);
        GmlFuzzCheckFinite(entity);
        (void)entity->Get_XDataString();
    }
    return 0;
}
