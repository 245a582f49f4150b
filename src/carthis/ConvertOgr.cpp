#include "ConvertFormats.h"

TConvertReadResult ReadOgrInput(const std::shared_ptr<ICadModelDocument> &, TConvertContext &aContext)
{
    return {ConvertFormatUnsupported(aContext.Input), {}};
}

TConvertWriteResult WriteOgrOutput(TConvertOutput, const std::shared_ptr<ICadModelDocument> &, TConvertContext &aContext)
{
    return {ConvertFormatUnsupported(aContext.Output), {}, {}};
}
