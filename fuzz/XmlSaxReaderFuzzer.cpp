// libFuzzer target of the XML pull reader: any bytes are read node by node, with attribute walks,
// searches and skips as the GML and LandXML readers make them. The reader may stop with its own
// error; it must never crash, hang, expand entities, leak or grow without bound.
#include "XmlSaxReader.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    QBuffer buffer;
    buffer.setData(reinterpret_cast<const char *>(data), qsizetype(size));
    buffer.open(QIODevice::ReadOnly);
    try {
        TXmlSaxReader reader(&buffer, TStreamOwnership::soReference, QStringLiteral("fuzz.xml"));
        std::size_t nodes = 0;
        while (reader.ReadXml()) {
            ++nodes;
            (void)reader.GetQualifiedName();
            (void)reader.GetValue();
            (void)reader.GetNamespaceUri();
            (void)reader.GetLineNumber();
            if (reader.NodeType() != xntElement)
                continue;
            (void)reader.GetAttributeValue(QStringLiteral("id"));
            if (reader.MoveToFirstAttribute()) {
                do
                    (void)reader.GetLocalName();
                while (reader.MoveToNextAttribute());
                reader.MoveToElement();
            }
            // Skip some elements as the readers skip what they do not know.
            if (nodes % 7 == 3)
                reader.GoToEndElement(reader.GetLocalName());
        }
        (void)reader.ErrorText();
    } catch (const Exception &) {
        // A refused input is a correct outcome.
    }
    return 0;
}
