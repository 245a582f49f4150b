#include "ConvertFormats.h"

TConvertReadResult ReadEsriGridInput(const std::shared_ptr<ICadModelDocument> &, TConvertContext &)
{
    return {ConvertFormatUnsupported(QStringLiteral("ESRI ASCII grid")), {}};
}
