#include "ConvertFormats.h"

TConvertReadResult ReadGmlInput(const std::shared_ptr<ICadModelDocument> &, TConvertContext &)
{
    return {ConvertFormatUnsupported(QStringLiteral("GML")), {}};
}
