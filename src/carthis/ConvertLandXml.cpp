#include "ConvertFormats.h"

TConvertReadResult ReadLandXmlInput(const std::shared_ptr<ICadModelDocument> &, TConvertContext &)
{
    return {ConvertFormatUnsupported(QStringLiteral("LandXML")), {}};
}
