// libFuzzer target of the WFS client's capabilities reading: any bytes are read as a capabilities
// document, and what was understood is asked as the county download asks it (titles, systems,
// versions, a request). The client may refuse the input with its own error; it must never crash,
// hang, expand entities, leak or grow without bound.
#include "WFSService.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char *>(data), qsizetype(size));
    buffer.open(QIODevice::ReadOnly);
    TWFSService service;
    try {
        service.LoadFromStream(&buffer, QStringLiteral("fuzz.xml"));
    } catch (const Exception &) {
        return 0; // a refused input is a correct outcome
    }
    QStringList versions;
    (void)service.GetVersions(versions);
    (void)service.Version();
    (void)service.GetCapabilities();
    for (const auto &type : service.FeatureTypeList()) {
        (void)type->Title();
        (void)type->DefaultCRS();
        (void)type->CRS2180();
    }
    try {
        (void)service.BeginRequestBuilder(nullptr, QString(), QString()).RequestBuild();
    } catch (const Exception &) {
    }
    return 0;
}
