#include "ConvertFormats.h"

TConvertWriteResult WriteKmlOutput(const std::shared_ptr<ICadModelDocument> &, TConvertContext &)
{
    return {ConvertFormatUnsupported(QStringLiteral("KML")), {}, {}};
}
