// The XML reader against libxml2's own streaming reader as an independent peer: the same
// documents give the same nodes (kinds, depths, names, namespaces, values, empty tags, lines)
// and the same attributes, across blocks of input, encodings and the seeds of the fuzz corpus.
#include "XmlSaxReader.h"

#include "TestSupport.h"

#include <QBuffer>
#include <QStringEncoder>

#include <libxml/xmlreader.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// libxml2 hands back null for a name, prefix or address that a node does not have. It becomes an
// empty string here, because building std::string from null is undefined.
std::string PeerTestStr(const xmlChar *s)
{
    return s ? std::string(reinterpret_cast<const char *>(s)) : std::string();
}

// One line per node: kind, depth, names, namespace, value, empty tag, line, then the attributes.
std::string PeerTestNodeLine(int aType, quint32 aDepth, const std::string &aQName, const std::string &aPrefix,
                             const std::string &aLocal, const std::string &aUri, const std::string &aValue, bool aEmpty,
                             quint32 aLine)
{
    // Long values by their length, head and a checksum; a document type is on no line of its own.
    std::string value = aValue;
    // Beyond 80 bytes the value is cut to 40 bytes, its size and a checksum, so a failure message
    // stays readable while a change deep inside a long text still shows. The cut may split a UTF-8
    // character, which does no harm as both sides are cut at the same byte.
    if (value.size() > 80) {
        size_t sum = 0;
        // The sum wraps around as unsigned arithmetic does. For "ab" it is 97 * 131 + 98 = 12805.
        // The cast keeps bytes above 127 positive whatever the sign of char.
        for (const char c : aValue)
            sum = sum * 131 + static_cast<unsigned char>(c);
        value = aValue.substr(0, 40) + "...(" + std::to_string(aValue.size()) + " bytes, " + std::to_string(sum) + ")";
    }
    // For the document <r/> this gives "1 d0 r [|r|] = empty @1". The kind is written as a number,
    // so the xnt constants have to equal libxml2's own node type numbers for the lines to match.
    return std::to_string(aType) + " d" + std::to_string(aDepth) + " " + aQName + " [" + aPrefix + "|" + aLocal + "|" +
           aUri + "] =" + value + (aEmpty ? " empty" : "") + " @" + std::to_string(aType == xntDocumentType ? 0 : aLine);
}

// Texts are placed where they start; libxml2's reader places them where the parser stood when
// it took their first piece, which depends on how the input was handed to it.
bool PeerTestPlacedByPieces(int aType)
{
    return aType == xntText || aType == xntWhitespace || aType == xntCDATA;
}

std::vector<std::string> PeerTestOurs(const QByteArray &aXml, bool &aFailed)
{
    std::vector<std::string> lines;
    // Not deleted in this function: soOwned hands the buffer to the reader, which frees it when r
    // goes out of scope.
    auto *buffer = new QBuffer();
    buffer->setData(aXml);
    buffer->open(QIODevice::ReadOnly);
    TXmlSaxReader r(buffer, TStreamOwnership::soOwned, QStringLiteral("peer.xml"));
    while (r.ReadXml()) {
        // The arguments stand in the same order as in PeerTestLibXml. The two calls have to be
        // changed together, otherwise the lines of all documents differ.
        lines.push_back(PeerTestNodeLine(r.NodeType(), r.GetDepth(), r.GetQualifiedName().toStdString(),
                                         r.GetPrefix().toStdString(), r.GetLocalName().toStdString(),
                                         r.GetNamespaceUri().toStdString(), std::string(r.ValueUtf8()),
                                         r.IsEmptyElement(), PeerTestPlacedByPieces(r.NodeType()) ? 0 : r.GetLineNumber()));
        if (r.NodeType() == xntElement && r.MoveToFirstAttribute()) {
            do
                lines.push_back("  " + PeerTestNodeLine(r.NodeType(), r.GetDepth(), r.GetQualifiedName().toStdString(),
                                                        r.GetPrefix().toStdString(), r.GetLocalName().toStdString(),
                                                        r.GetNamespaceUri().toStdString(), std::string(r.ValueUtf8()),
                                                        r.IsEmptyElement(), 0));
            while (r.MoveToNextAttribute());
            r.MoveToElement();
        }
    }
    // ReadXml returns false at the end of the document and on an error alike. Only the error line,
    // 0 when there was none, tells the two apart.
    aFailed = r.errorLineNumber() != 0;
    return lines;
}

std::vector<std::string> PeerTestLibXml(const QByteArray &aXml, bool &aFailed)
{
    std::vector<std::string> lines;
    // XML_PARSE_HUGE lifts the parser's built-in size limits for the long texts,
    // XML_PARSE_BIG_LINES keeps line numbers above 65535, and XML_PARSE_NONET forbids network
    // access. XML_PARSE_NOENT is not given, so the peer is not asked to substitute entities.
    const int options = XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_COMPACT | XML_PARSE_HUGE;
    std::unique_ptr<xmlTextReader, void (*)(xmlTextReaderPtr)> reader(
        xmlReaderForMemory(aXml.constData(), int(aXml.size()), "peer.xml", nullptr, options), xmlFreeTextReader);
    xmlTextReaderPtr r = reader.get();
    // The empty handler keeps libxml2's messages, such as the warnings for the undeclared prefixes
    // x and y, out of the test output. A real failure still shows in the result of
    // xmlTextReaderRead.
    xmlTextReaderSetStructuredErrorHandler(r, [](void *, xmlErrorPtr) {}, nullptr);
    int ret = 0;
    // xmlTextReaderRead gives 1 for a node, 0 at the end and -1 on an error, so any value but 0
    // left in ret after the loop means failure.
    while ((ret = xmlTextReaderRead(r)) == 1) {
        int type = xmlTextReaderNodeType(r);
        // libxml2 has two kinds for blank text. They are folded into one here so that blanks
        // compare equal to xntWhitespace.
        if (type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE)
            type = xntWhitespace;
        const xmlNodePtr node = xmlTextReaderCurrentNode(r);
        // An end tag shares its node with the start tag, so its line here is the one stored for
        // the element, not the line of the closing tag itself. Where no positive line is stored,
        // the parser's current line is used below.
        const long line = node ? xmlGetLineNo(node) : -1;
        lines.push_back(PeerTestNodeLine(type, quint32(xmlTextReaderDepth(r)), PeerTestStr(xmlTextReaderConstName(r)),
                                         PeerTestStr(xmlTextReaderConstPrefix(r)), PeerTestStr(xmlTextReaderConstLocalName(r)),
                                         PeerTestStr(xmlTextReaderConstNamespaceUri(r)),
                                         PeerTestStr(xmlTextReaderConstValue(r)), xmlTextReaderIsEmptyElement(r) == 1,
                                         PeerTestPlacedByPieces(type) ? 0
                                         : line > 0                   ? quint32(line)
                                                                      : quint32(xmlTextReaderGetParserLineNumber(r))));
        // libxml2 walks namespace declarations as attributes too, ahead of the ordinary ones, so
        // our reader has to list them in the same places. The fixed false means an attribute must
        // not be reported as an empty tag, even inside <f .../>.
        if (type == xntElement && xmlTextReaderMoveToFirstAttribute(r) == 1) {
            do
                lines.push_back("  " + PeerTestNodeLine(xmlTextReaderNodeType(r), quint32(xmlTextReaderDepth(r)),
                                                        PeerTestStr(xmlTextReaderConstName(r)),
                                                        PeerTestStr(xmlTextReaderConstPrefix(r)),
                                                        PeerTestStr(xmlTextReaderConstLocalName(r)),
                                                        PeerTestStr(xmlTextReaderConstNamespaceUri(r)),
                                                        PeerTestStr(xmlTextReaderConstValue(r)), false, 0));
            while (xmlTextReaderMoveToNextAttribute(r) == 1);
            xmlTextReaderMoveToElement(r);
        }
    }
    aFailed = ret != 0;
    return lines;
}

// Both readers must also succeed: without the checks on failure, two readers stopping early at the
// same node would pass as equal.
void PeerTestCompare(const char *aName, const QByteArray &aXml)
{
    SCOPED_TRACE(aName);
    bool oursFailed = false, peerFailed = false;
    const std::vector<std::string> ours = PeerTestOurs(aXml, oursFailed);
    const std::vector<std::string> peer = PeerTestLibXml(aXml, peerFailed);
    EXPECT_FALSE(peerFailed) << "the peer refused the document";
    EXPECT_FALSE(oursFailed);
    EXPECT_FALSE(ours.empty());
    // Only the common part is compared node by node. With 5 lines against 7 the first 5 are
    // checked, and then the sizes report the difference.
    const size_t n = std::min(ours.size(), peer.size());
    for (size_t i = 0; i < n; ++i)
        if (ours[i] != peer[i]) {
            // Stops at the first difference, since one extra or lost node shifts the lines after
            // it and would bury the cause.
            ADD_FAILURE() << "node " << i << "\n ours: " << ours[i] << "\n peer: " << peer[i];
            return;
        }
    EXPECT_EQ(ours.size(), peer.size());
}

// An encoding that Qt does not provide gives an empty array. The document is then a bare XML
// declaration without a root, which the peer refuses, so the case fails instead of passing
// untested.
QByteArray PeerTestEncode(const QString &aText, const char *aEncoding)
{
    QStringEncoder encoder(aEncoding);
    return encoder.isValid() ? QByteArray(encoder(aText)) : QByteArray();
}

} // namespace

TEST(XmlSaxReaderPeer, SameNodesAsLibXml2sStreamingReader)
{
    // Gathers the cases where readers tend to differ: a declared default attribute, undeclared
    // prefixes, adjacent CDATA sections, <e></e> beside <e/>, a start tag over two lines, and a
    // tab and a line break in an attribute value. The value of a on the root decodes to "1 & 2 & 3
    // <łA".
    const QByteArray mixed =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<!DOCTYPE r [<!ELEMENT r ANY><!ATTLIST r d CDATA \"domyślna\">]>\n"
        "<!-- przed -->\n<?pi przed?>\n"
        "<r xmlns=\"urn:domyślna\" xmlns:gml=\"http://www.opengis.net/gml/3.2\" xmlns:xlink=\"http://www.w3.org/1999/xlink\"\n"
        "   a=\"1 &amp; 2 &#38; 3 &lt;&#x142;&#65;\" xml:lang=\"pl\" gml:id=\"r.1\">\n"
        "  <gml:pos srsDimension=\"2\">1 2</gml:pos><gml:pos/>\n"
        "  <x:nieznany y:a=\"b\">tekst</x:nieznany>\n"
        "  <t>a &amp; b &#169; c<![CDATA[<d>]]><![CDATA[e]]>f<!--k-->g<?p q?></t>\n"
        "  <e></e><e/><f xlink:href=\"#x\" \n  b=\"wiersz\tz\ntabulatorem\"/>\n"
        "  <sp xml:space=\"preserve\">   </sp><ws>  \n  </ws>\n"
        "</r>\n<!-- po -->\n<?po koniec?>\n";
    QByteArray longText = "<r>\n<posList>";
    for (int i = 0; i < 40000; ++i)
        longText += QByteArray::number(i) + ".5 " + QByteArray::number(i * 2) + ".25\n";
    longText += "</posList>\n<c><![CDATA[" + QByteArray(300000, 'c') + "]]></c><last a=\"" + QByteArray(100000, 'v') +
                "\"/></r>";
    // One round gives seven nodes (a:f, v, its text, the end of v, w, a line break, the end of
    // a:f), so about 210000 nodes cross the block ends at ever different places.
    QByteArray many = "<r xmlns:a=\"urn:a\">";
    for (int i = 0; i < 30000; ++i)
        many += "<a:f n=\"" + QByteArray::number(i) + "\"><v>" + QByteArray::number(i) + "</v><w/>\n</a:f>";
    many += "</r>";
    // The two 8-bit encodings place some of these letters differently, for example ź and ś, so
    // taking one encoding for the other changes the text.
    const QString polish = QStringLiteral("<r nazwa=\"Łódź\">Zażółć gęślą jaźń</r>\n");
    const QByteArray cp1250 =
        "<?xml version=\"1.0\" encoding=\"windows-1250\"?>\n" + PeerTestEncode(polish, "windows-1250");
    const QByteArray latin2 = "<?xml version=\"1.0\" encoding=\"ISO-8859-2\"?>\n" + PeerTestEncode(polish, "ISO-8859-2");
    const QString wide = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n") + polish;
    // The mark FF FE announces little-endian units, while utf16() gives them in the order of the
    // machine, so the two agree on a little-endian one. The size counts 16-bit units, hence the
    // doubling.
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2);
    const QByteArray bom = "\xEF\xBB\xBF<r>BOM</r>";

    struct Case {
        const char *name;
        QByteArray xml;
    };
    const Case cases[] = {
        {"mixed content, namespaces, entities of characters", mixed},
        {"long texts and values across blocks", longText},
        {"many small elements across blocks", many},
        {"windows-1250", cp1250},
        {"ISO-8859-2", latin2},
        {"UTF-16", utf16},
        {"byte order mark", bom},
        {"a single empty root", "<r/>"},
    };
    for (const Case &c : cases)
        PeerTestCompare(c.name, c.xml);

    const auto seeds = testsupport::ReadCorpus(QStringLiteral("gisformats/xml/corpus"));
    // A corpus folder that was not found would otherwise let the loop below pass without one
    // comparison.
    ASSERT_FALSE(seeds.empty());
    for (const auto &seed : seeds)
        if (!seed.Name.startsWith(QStringLiteral("bad_")))
            PeerTestCompare(seed.Name.toUtf8().constData(), testsupport::ReadFileBytes(seed.Path));
}

// A stop midway leaves nothing behind, and what came before it is what the peer saw.
TEST(XmlSaxReaderPeer, StopMidwayAndReadAgain)
{
    QByteArray xml = "<r>";
    for (int i = 0; i < 20000; ++i)
        xml += "<a i=\"" + QByteArray::number(i) + "\">x</a>";
    xml += "</r>";
    // The reader is dropped after 1, 500 or 15000 of the 20001 elements, and the next round starts
    // afresh on the same bytes.
    for (int stopAt : {1, 500, 15000}) {
        auto *buffer = new QBuffer();
        buffer->setData(xml);
        buffer->open(QIODevice::ReadOnly);
        TXmlSaxReader r(buffer, TStreamOwnership::soOwned, QStringLiteral("stop.xml"));
        int elements = 0;
        QString last;
        // The root is the first element; the a elements count from 0.
        while (r.ReadXml())
            if (r.NodeType() == xntElement && ++elements == stopAt) {
                last = r.GetAttributeValue(std::string_view("i"));
                break;
            }
        // Element 1 is the root, which has no attribute i, so the empty text converts to 0.
        // Element 2 has i = 0, hence element 500 has i = 498.
        EXPECT_EQ(last.toInt(), stopAt == 1 ? 0 : stopAt - 2);
        EXPECT_EQ(r.errorLineNumber(), 0u);
    }
}

TEST(XmlSaxReaderPeer, TextsAreOnTheLineTheyStartOn)
{
    // The long text in <c> runs over 100000 lines. Taking the line where it ends, or where a block
    // ends, would give a number far above 6.
    QByteArray xml = "<r>\n<a>x\ny</a>\n<b>\n\n  z</b><c>";
    for (int i = 0; i < 100000; ++i)
        xml += "1 2\n";
    xml += "</c></r>";
    auto *buffer = new QBuffer();
    buffer->setData(xml);
    buffer->open(QIODevice::ReadOnly);
    TXmlSaxReader r(buffer, TStreamOwnership::soOwned, QStringLiteral("lines.xml"));
    std::vector<std::pair<std::string, quint32>> texts;
    while (r.ReadXml())
        if (r.NodeType() == xntText || r.NodeType() == xntWhitespace)
            texts.emplace_back(std::string(r.ValueUtf8()).substr(0, 5), r.GetLineNumber());
    using TLine = std::pair<std::string, quint32>;
    const std::vector<TLine> expected{{"\n", 1}, {"x\ny", 2}, {"\n", 3}, {"\n\n  z", 4}, {"1 2\n1", 6}};
    EXPECT_EQ(texts, expected);
}
