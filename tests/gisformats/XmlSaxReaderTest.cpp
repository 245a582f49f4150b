// The forward-only XML reader: the nodes it delivers, attributes, skipping elements, errors
// with their lines, refusal of entities and outside files, and streaming in bounded memory.
#include "XmlSaxReader.h"

#include "GisFormatsTestSupport.h"
#include "TestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <QUrl>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

/// A reader over a copy of aXml held in memory (the reader owns the buffer).
std::unique_ptr<TXmlSaxReader> Open(const QByteArray &aXml, const QString &aName = QStringLiteral("test.xml"))
{
    auto *buffer = new QBuffer();
    // The data has to be set before the buffer is opened: QBuffer ignores setData while it is
    // open.
    buffer->setData(aXml);
    buffer->open(QIODevice::ReadOnly);
    return std::make_unique<TXmlSaxReader>(buffer, TStreamOwnership::soOwned, aName);
}

/// Reads to the end and returns the concatenated values of all nodes (to look for leaks of
/// outside content).
QString ReadAllValues(TXmlSaxReader &aReader)
{
    // Attributes are asked for on whatever node the reader stands on, not just on elements. On an
    // error the loop ends and the values gathered up to then are returned, so the caller checks
    // errorLineNumber itself.
    QString all;
    while (aReader.ReadXml()) {
        all += aReader.GetValue();
        if (aReader.MoveToFirstAttribute()) {
            do
                all += aReader.GetValue();
            while (aReader.MoveToNextAttribute());
            // Takes the reader from the last attribute back to its node before the next read.
            aReader.MoveToElement();
        }
    }
    return all;
}

// As UTF-8 in std::string the values compare directly with literals, and gtest prints them
// readably when a check fails.
std::string Str(const QString &s)
{
    return s.toStdString();
}

} // namespace

TEST(XmlSaxReader, DeliversNodesWithKindsDepthsNamesAndValues)
{
    // The default namespace urn:x has to apply to the elements without a prefix, while the gml
    // ones take theirs from the prefix. Both are declared on the root itself, so the root already
    // has to see its own declarations.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                           "<!-- komentarz -->\n"
                           "<gml:FeatureCollection xmlns:gml=\"http://www.opengis.net/gml/3.2\" xmlns=\"urn:x\">"
                           "<?pi dane?>"
                           "<name>Łódź &amp; Żółć</name>"
                           "<gml:pos/>"
                           "<t><![CDATA[a<b]]></t>\n"
                           "</gml:FeatureCollection>";
    struct Node {
        int type;
        quint32 depth;
        const char *qualified, *prefix, *local, *value, *ns;
        bool empty;
    };
    // The XML declaration and the line break after the comment are no nodes, so the list starts
    // with the comment. An end tag has the depth of its start tag, and the empty <gml:pos/> gives
    // one node with no end tag after it. The line break after </t> is delivered, as it lies inside
    // the root.
    const Node expected[] = {
        {xntComment, 0, "#comment", "", "#comment", " komentarz ", "", false},
        {xntElement, 0, "gml:FeatureCollection", "gml", "FeatureCollection", "", "http://www.opengis.net/gml/3.2",
         false},
        {xntProcessingInstruction, 1, "pi", "", "pi", "dane", "", false},
        {xntElement, 1, "name", "", "name", "", "urn:x", false},
        {xntText, 2, "#text", "", "#text", "Łódź & Żółć", "", false},
        {xntEndElement, 1, "name", "", "name", "", "urn:x", false},
        {xntElement, 1, "gml:pos", "gml", "pos", "", "http://www.opengis.net/gml/3.2", true},
        {xntElement, 1, "t", "", "t", "", "urn:x", false},
        {xntCDATA, 2, "#cdata-section", "", "#cdata-section", "a<b", "", false},
        {xntEndElement, 1, "t", "", "t", "", "urn:x", false},
        {xntWhitespace, 1, "#text", "", "#text", "\n", "", false},
        {xntEndElement, 0, "gml:FeatureCollection", "gml", "FeatureCollection", "", "http://www.opengis.net/gml/3.2",
         false},
    };
    auto reader = Open(xml);
    size_t i = 0;
    while (reader->ReadXml()) {
        // Has to be an ASSERT: it stops the test before expected is read past its end.
        ASSERT_LT(i, std::size(expected)) << "extra node " << Str(reader->GetQualifiedName());
        const Node &e = expected[i];
        SCOPED_TRACE(testing::Message() << "node " << i << " " << e.qualified);
        EXPECT_EQ(reader->NodeType(), e.type);
        EXPECT_EQ(reader->GetDepth(), e.depth);
        EXPECT_EQ(Str(reader->GetQualifiedName()), e.qualified);
        EXPECT_EQ(Str(reader->GetPrefix()), e.prefix);
        EXPECT_EQ(Str(reader->GetLocalName()), e.local);
        EXPECT_EQ(Str(reader->GetValue()), e.value);
        // The UTF-8 view and the QString have to give the same value for the node.
        EXPECT_EQ(std::string(reader->ValueUtf8()), e.value);
        EXPECT_EQ(Str(reader->GetNamespaceUri()), e.ns);
        EXPECT_EQ(reader->IsEmptyElement(), e.empty);
        ++i;
    }
    // Catches a reader that stops too early, which the loop alone would take for success.
    EXPECT_EQ(i, std::size(expected));
    EXPECT_EQ(reader->errorLineNumber(), 0u);
    EXPECT_TRUE(reader->ErrorText().isEmpty());
    EXPECT_FALSE(reader->ReadXml()) << "the end stays the end";
}

TEST(XmlSaxReader, DecodesTheDeclaredEncoding)
{
    const QString word = QStringLiteral("Łąka żółć");
    struct Case {
        const char *name;
        QByteArray xml;
    };
    // The word goes into both an attribute and a text, since %2 is replaced in both places, so
    // both paths of decoding are checked.
    const auto body = [&](const char *encoding) {
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n<r a=\"%2\">%2</r>")
            .arg(QLatin1String(encoding), word);
    };
    QStringEncoder cp1250("windows-1250");
    QStringEncoder latin2("ISO-8859-2");
    // The byte order is fixed to little-endian and the mark is written by the encoder, so this
    // document does not depend on the machine.
    QStringEncoder utf16(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    // Without these two encoders the documents would not hold the word, and the failure would look
    // like a fault of the reader.
    ASSERT_TRUE(cp1250.isValid() && latin2.isValid());
    const Case cases[] = {
        {"UTF-8", body("UTF-8").toUtf8()},
        {"no declaration", QStringLiteral("<r a=\"%1\">%1</r>").arg(word).toUtf8()},
        {"windows-1250", cp1250.encode(body("windows-1250"))},
        {"ISO-8859-2", latin2.encode(body("ISO-8859-2"))},
        {"UTF-16 with a byte-order mark", utf16.encode(body("UTF-16"))},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto reader = Open(c.xml);
        ASSERT_TRUE(reader->ReadXml());
        EXPECT_EQ(reader->GetAttributeValue(QStringLiteral("a")), word);
        ASSERT_TRUE(reader->ReadXml());
        EXPECT_EQ(reader->GetValue(), word);
        // Reads on to the end, so that a decoding error reported only after the text is caught
        // too.
        while (reader->ReadXml()) {
        }
        EXPECT_EQ(reader->errorLineNumber(), 0u) << Str(reader->ErrorText());
    }
}

TEST(XmlSaxReader, WalksAttributesAndFindsThemByLocalName)
{
    auto reader = Open("<r xmlns:gml=\"http://www.opengis.net/gml\">"
                       "<c gml:interpolation=\"circularArc3Points\" uom=\"deg\"/>"
                       "<d interpolation=\"linear\"/>"
                       "<plain>x</plain></r>");
    ASSERT_TRUE(reader->ReadXml()); // r
    ASSERT_TRUE(reader->ReadXml()); // c
    // The attribute is written gml:interpolation, yet it is found by its local name alone. The <d>
    // element below has it without a prefix, and the same call finds it there.
    EXPECT_EQ(Str(reader->GetAttributeValue(QStringLiteral("interpolation"))), "circularArc3Points");
    EXPECT_EQ(Str(reader->GetLocalName()), "c") << "back on the element after the search";
    EXPECT_EQ(reader->NodeType(), xntElement);
    EXPECT_EQ(Str(reader->GetAttributeValue(QStringLiteral("uom"))), "deg");
    EXPECT_EQ(Str(reader->GetAttributeValue(QStringLiteral("missing"))), "");
    EXPECT_EQ(Str(reader->GetAttributeValue(QStringLiteral("Interpolation"))), "") << "names are case-sensitive";

    ASSERT_TRUE(reader->MoveToFirstAttribute());
    EXPECT_EQ(reader->NodeType(), xntAttribute);
    EXPECT_EQ(Str(reader->GetQualifiedName()), "gml:interpolation");
    EXPECT_EQ(Str(reader->GetPrefix()), "gml");
    EXPECT_EQ(Str(reader->GetNamespaceUri()), "http://www.opengis.net/gml");
    // An attribute counts as one level below its element: <c> is at depth 1, its attributes at 2.
    EXPECT_EQ(reader->GetDepth(), 2u);
    ASSERT_TRUE(reader->MoveToNextAttribute());
    EXPECT_EQ(Str(reader->GetLocalName()), "uom");
    // After the last attribute the walk gives false, and MoveToElement is what returns to <c>.
    EXPECT_FALSE(reader->MoveToNextAttribute());
    reader->MoveToElement();
    EXPECT_EQ(Str(reader->GetLocalName()), "c");

    ASSERT_TRUE(reader->ReadXml()); // d
    EXPECT_EQ(Str(reader->GetAttributeValue(QStringLiteral("interpolation"))), "linear");
    ASSERT_TRUE(reader->ReadXml()); // plain, without attributes
    // A search on an element without attributes must not read ahead. The checks below show that
    // the next read still gives the text x.
    EXPECT_EQ(Str(reader->GetAttributeValue(QStringLiteral("x"))), "");
    EXPECT_FALSE(reader->MoveToFirstAttribute());
    ASSERT_TRUE(reader->ReadXml());
    EXPECT_EQ(reader->NodeType(), xntText) << "the search left the reader where it was";
    EXPECT_EQ(Str(reader->GetValue()), "x");
}

TEST(XmlSaxReader, GoToEndElementCountsNesting)
{
    // Each case: the document, the element to start on (its n-th start tag, from 0) or the text
    // to start on, the name to skip, and the node expected right after the skip.
    struct Case {
        const char *name;
        const char *xml;
        const char *startOn; // local name of the start tag, or "#text"
        int occurrence;
        const char *skip;
        const char *nextQualified; // node read after the skip; "" for the end of the document
        int nextType;
    };
    // In the first case the inner <a> ends before the outer one, so a skip that stopped at the
    // first </a> would continue at <c/>. In "from a child element" an empty <a/> lies on the way:
    // it has no end tag, so counting it as opened would overshoot the right end. The last case
    // names an element that does not exist, and the skip then runs to the end of the document
    // without an error.
    const Case cases[] = {
        {"nested same name", "<r><a><b><a>in</a></b><c/></a><z/></r>", "a", 0, "a", "z", xntElement},
        {"inner element of that name", "<r><a><b><a>in</a><y/></b></a></r>", "a", 1, "a", "y", xntElement},
        {"empty element reads nothing", "<r><a/><z/></r>", "a", 0, "a", "z", xntElement},
        {"from a text inside", "<r><a>t<a>u</a><y/></a><z/></r>", "#text", 0, "a", "z", xntElement},
        {"from a child element", "<r><a><b><a/></b><a>x</a></a><z/></r>", "b", 0, "a", "z", xntElement},
        {"from a child's end to the enclosing end", "<r><a><b>x</b><a></a></a><z/></r>", "b", 0, "a", "z",
         xntElement},
        {"to the end of the document", "<r><a><b/></a></r>", "b", 0, "missing", "", xntNone},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto reader = Open(c.xml);
        int seen = 0;
        bool found = false;
        while (!found && reader->ReadXml()) {
            const bool isText = std::string_view(c.startOn) == "#text";
            if ((isText && reader->NodeType() == xntText) ||
                (!isText && reader->NodeType() == xntElement && Str(reader->GetLocalName()) == c.startOn))
                found = seen++ == c.occurrence;
        }
        ASSERT_TRUE(found);
        // This case is picked by its name, so the text here has to stay the same as in the table.
        // The two extra reads move from <b> over its text to </b>, from where the skip has to end
        // at the enclosing </a> and not at that of the empty <a></a> beside it.
        if (std::string_view(c.name) == "from a child's end to the enclosing end") {
            ASSERT_TRUE(reader->ReadXml()); // x
            ASSERT_TRUE(reader->ReadXml()); // </b>
            ASSERT_EQ(reader->NodeType(), xntEndElement);
        }
        reader->GoToEndElement(QString::fromUtf8(c.skip));
        if (c.nextType == xntNone) {
            // The end reached by skipping is an ordinary end: no node follows, and no error is
            // set.
            EXPECT_FALSE(reader->ReadXml());
            EXPECT_EQ(reader->errorLineNumber(), 0u);
        } else {
            ASSERT_TRUE(reader->ReadXml());
            EXPECT_EQ(reader->NodeType(), c.nextType);
            EXPECT_EQ(Str(reader->GetQualifiedName()), c.nextQualified);
        }
    }
}

TEST(XmlSaxReader, SimpleElementTextIsTakenWholeOrNotAtAll)
{
    // Each case: the document, the text given for <a> (nullptr: refused, the reader stays on
    // <a>), and the node read next.
    struct Case {
        const char *name;
        const char *xml;
        const char *text;
        int nextType;
        const char *nextValue; // of a text next, or the name of an element next
    };
    // A refusal must use nothing up: after <a>x<b/>y</a> is refused, the next read still gives the
    // text x. An empty tag is refused because it has no end tag to stop on, whereas <a></a> is
    // taken as an empty text.
    const Case cases[] = {
        {"one text", "<r><a>1 2 3</a><z/></r>", "1 2 3", xntElement, "z"},
        {"nothing inside", "<r><a></a><z/></r>", "", xntElement, "z"},
        {"blanks only", "<r><a> \n </a><z/></r>", " \n ", xntElement, "z"},
        {"character data", "<r><a><![CDATA[<x>]]></a><z/></r>", "<x>", xntElement, "z"},
        {"text after the end", "<r><a>x</a>tail<z/></r>", "x", xntText, "tail"},
        {"empty tag", "<r><a/><z/></r>", nullptr, xntElement, "z"},
        {"child element", "<r><a>x<b/>y</a></r>", nullptr, xntText, "x"},
        {"comment inside", "<r><a>x<!--c-->y</a></r>", nullptr, xntText, "x"},
        {"child only", "<r><a><b>x</b></a></r>", nullptr, xntElement, "b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto reader = Open(c.xml);
        while (reader->ReadXml() && !(reader->NodeType() == xntElement && reader->LocalNameUtf8() == "a")) {
        }
        ASSERT_EQ(reader->LocalNameUtf8(), "a");
        // A marker value, which shows that a refused call does not write to its argument.
        std::string_view text = "untouched";
        const bool taken = reader->ReadSimpleElementText(text);
        EXPECT_EQ(taken, c.text != nullptr);
        if (c.text) {
            EXPECT_EQ(text, c.text);
            // A text that was taken leaves the reader on the end tag, so the next read goes on
            // behind the element.
            EXPECT_EQ(reader->NodeType(), xntEndElement);
            EXPECT_EQ(reader->LocalNameUtf8(), "a");
        } else {
            EXPECT_EQ(text, "untouched");
            EXPECT_EQ(reader->NodeType(), xntElement);
            EXPECT_EQ(reader->LocalNameUtf8(), "a");
        }
        ASSERT_TRUE(reader->ReadXml());
        EXPECT_EQ(reader->NodeType(), c.nextType);
        // One column serves two kinds of next node: the value is compared for a text and the local
        // name for an element.
        EXPECT_EQ(c.nextType == xntText ? reader->ValueUtf8() : reader->LocalNameUtf8(), c.nextValue);
    }
    // Not on a start tag: an end, a text, an attribute.
    auto reader = Open("<r a=\"1\">t<b>u</b></r>");
    std::string_view text;
    ASSERT_TRUE(reader->ReadXml());
    ASSERT_TRUE(reader->MoveToFirstAttribute());
    EXPECT_FALSE(reader->ReadSimpleElementText(text));
    reader->MoveToElement();
    ASSERT_TRUE(reader->ReadXml());
    EXPECT_FALSE(reader->ReadSimpleElementText(text)); // on the text
    ASSERT_TRUE(reader->ReadXml());
    ASSERT_TRUE(reader->ReadSimpleElementText(text));
    EXPECT_EQ(text, "u");
    EXPECT_FALSE(reader->ReadSimpleElementText(text)); // on </b>
    ASSERT_TRUE(reader->ReadXml());
    EXPECT_EQ(reader->NodeType(), xntEndElement);
    EXPECT_EQ(reader->LocalNameUtf8(), "r");
}

TEST(XmlSaxReader, SimpleElementTextsAcrossBlocksMatchTheNodes)
{
    // Elements of every length, many cut by the ends of the blocks the input is parsed in: where
    // the whole element is not parsed yet the call refuses, and the texts read node by node
    // then are the same.
    QByteArray xml = "<r>\n";
    // The texts in order, as they must come back whichever of the two ways each one is read.
    std::vector<std::string> expected;
    for (int i = 0; i < 20000; ++i) {
        // The length varies with i, so the ends of the blocks fall on different parts of an
        // element. For i = 38 the text is "38 266": one blank, as 38 % 37 = 1, and 38 * 7 = 266.
        // Each fifth element has i % 300 letters x instead, which is none at all for 0 and 300.
        std::string text = std::to_string(i) + std::string(size_t(i % 37), ' ') + std::to_string(i * 7 % 1000);
        if (i % 5 == 0)
            text = std::string(size_t(i % 300), 'x');
        expected.push_back(text);
        xml += "<p>" + QByteArray::fromStdString(text) + "</p>\n";
    }
    xml += "</r>";
    auto reader = Open(xml);
    std::vector<std::string> read;
    int refused = 0;
    while (reader->ReadXml()) {
        if (reader->NodeType() != xntElement || reader->LocalNameUtf8() != "p")
            continue;
        std::string_view view;
        if (reader->ReadSimpleElementText(view)) {
            // The view does not own its bytes, so they are copied before the reader moves on.
            read.emplace_back(view);
            continue;
        }
        ++refused;
        std::string text;
        // Joins the values up to </p>, so the result is right even if the text comes as several
        // nodes. For an empty <p></p> the first read is the end tag, and the text stays empty.
        while (reader->ReadXml() && reader->NodeType() != xntEndElement)
            text += reader->ValueUtf8();
        read.push_back(text);
    }
    EXPECT_EQ(reader->errorLineNumber(), 0u);
    EXPECT_EQ(read, expected);
    EXPECT_GT(refused, 0) << "no element was cut by a block: the case above is not tried";
}

TEST(XmlSaxReader, GoToEndElementOnAnAttributeSkipsItsElement)
{
    // The inner <a> has the same name, so the skip has to start from the element that owns the
    // attribute and pass over the nested one. Stopping at the first </a> would give the outer end
    // tag next instead of <z/>.
    auto reader = Open("<r><a k=\"v\"><a>x</a></a><z/></r>");
    ASSERT_TRUE(reader->ReadXml());
    ASSERT_TRUE(reader->ReadXml());
    ASSERT_TRUE(reader->MoveToFirstAttribute());
    reader->GoToEndElement(QStringLiteral("a"));
    ASSERT_TRUE(reader->ReadXml());
    EXPECT_EQ(Str(reader->GetLocalName()), "z");
}

TEST(XmlSaxReader, BrokenDocumentsStopWithTheLineOfTheFault)
{
    struct Case {
        const char *name;
        QByteArray xml;
        quint32 line;
        const char *says; // part of the error text
    };
    const Case cases[] = {
        {"breaks off in its third line", "<r>\n<a>1</a>\n<b>2", 3, "urywa się"},
        {"breaks off inside a tag", "<r>\n<a>1</a>\n<b x=\"", 3, ""},
        {"mismatched end tag", "<r>\n<a>\n</b>\n</r>", 3, "mismatch"},
        {"empty input", "", 1, "pusty"},
        {"blank input", "\n\n", 1, "pusty"},
        {"text only", "to nie jest XML", 1, ""},
        {"two roots far apart", "<a>" + QByteArray(100000, 'x') + "</a>\n<b/>", 2, "elementem głównym"},
        {"two roots", "<a/>\n<b/>", 2, "elementem głównym"},
        {"attribute without quotes", "<r>\n\n\n<a k=v/></r>", 4, ""},
        {"NUL byte", QByteArray("<r>\n<a>x", 8) + QByteArray(1, '\0') + QByteArray("</a></r>"), 2, ""},
        {"undeclared prefix is only a warning", "<r><x:a/></r>", 0, ""},
        // The readers on this one walk elements recursively: nesting is bounded.
        {"nested 256 deep", "<r>\n" + QByteArray("<a>").repeated(255) + "\n" + QByteArray("</a>").repeated(255) + "</r>",
         0, ""},
        {"nested deeper than 256", "<r>\n" + QByteArray("<a>").repeated(255) + "\n<b>" + QByteArray("<a>").repeated(100000),
         3, "głębiej niż 256"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto reader = Open(c.xml, QStringLiteral("zepsuty.gml"));
        int nodes = 0;
        // The nodes before the fault may be delivered; how many is not fixed by the test, as that
        // depends on how far the reader had parsed.
        while (reader->ReadXml())
            ++nodes;
        EXPECT_EQ(reader->errorLineNumber(), c.line);
        if (c.line != 0) {
            // The message has to name the document and carry the same line as errorLineNumber, so
            // that a user can find the place.
            const QString text = reader->ErrorText();
            EXPECT_TRUE(text.contains(QStringLiteral("zepsuty.gml"))) << Str(text);
            EXPECT_TRUE(text.contains(QStringLiteral("wiersz %1").arg(c.line))) << Str(text);
            EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << Str(text);
            EXPECT_FALSE(reader->ReadXml()) << "no reading past an error";
        }
    }
}

TEST(XmlSaxReader, BytesInvalidForTheEncodingFailQuietly)
{
    // The capture starts before the reader is made, so output from the opening is caught as well.
    testing::internal::CaptureStderr();
    // In EUC-JP the byte ED opens a two-byte character, and 73 cannot be its second byte. The
    // escape \x73 ends at the colon, which is no hexadecimal digit.
    auto reader = Open("<?xml version=\"1.0\" encoding=\"EUC-JP\"?>\n<r>\n<a>\xED\x73:I</a></r>");
    while (reader->ReadXml()) {
    }
    // Taken before the checks, which ends the capture, so that the messages of gtest reach
    // standard error again.
    const std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(reader->errorLineNumber(), 0u);
    EXPECT_EQ(printed, "") << "the parser wrote to standard error";
}

TEST(XmlSaxReader, EntitiesAreNeverExpanded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString secretPath = dir.filePath(QStringLiteral("secret.txt"));
    // The file works both ways: included as a general entity it would bring its text, and as a
    // parameter entity it would declare leak, which the document then uses. Either way the word
    // searched for below would appear among the values.
    ASSERT_TRUE(gisformatstest::WriteFile(secretPath, "<!ENTITY leak \"TAJNE-DANE\">TAJNE-DANE"));
    const QByteArray secretUrl = QUrl::fromLocalFile(secretPath).toEncoded();

    // Each level repeats the one before it ten times, so lol9 would expand to 10^9 copies of
    // "lol", about 3 GB, from a document of less than a kilobyte.
    QByteArray laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n<!ENTITY lol \"lol\">\n";
    for (int i = 1; i <= 9; ++i) {
        laughs += "<!ENTITY lol" + QByteArray::number(i) + " \"";
        for (int j = 0; j < 10; ++j)
            laughs += "&lol" + (i > 1 ? QByteArray::number(i - 1) : QByteArray()) + ";";
        laughs += "\">\n";
    }
    laughs += "]>\n<lolz a=\"x\">&lol9;</lolz>";

    // No nesting here: 20000 references to one text of 100000 bytes would give 2 GB from about 200
    // kB. A limit on the depth of entities alone would not stop it.
    QByteArray quadratic = "<!DOCTYPE r [<!ENTITY big \"" + QByteArray(100000, 'x') + "\">]>\n<r>";
    for (int i = 0; i < 20000; ++i)
        quadratic += "&big;";
    quadratic += "</r>";

    // The same in an attribute value, where libxml2 expands entities to check them even when it
    // keeps the reference; and in UTF-16, and with the declaration across the parser's 4 kB reads.
    QByteArray attributeLaughs = laughs;
    attributeLaughs.replace("<lolz a=\"x\">&lol9;</lolz>", "<lolz a=\"&lol9;\">x</lolz>");
    // The first line is cut off and replaced, since the declaration has to name UTF-16 now.
    const QString wide = QString::fromUtf8("<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n") +
                         QString::fromUtf8(attributeLaughs.mid(attributeLaughs.indexOf('\n') + 1));
    QByteArray utf16("\xFF\xFE");
    utf16.append(reinterpret_cast<const char *>(wide.utf16()), wide.size() * 2);
    QByteArray seam = "<?xml version=\"1.0\"?>\n<!DOCTYPE r [<!-- ";
    seam += QByteArray(4096 - 3 - seam.size(), 'c') + " -->" + "<!ENTITY e \"x\">]>\n<r a=\"&e;\">tekst</r>";

    struct Case {
        const char *name;
        QByteArray xml;
        bool fails;
    };
    // The cases with fails set declare an entity, and that has to end in an error. A document type
    // that declares none, or that only points to an outside file, must still be read.
    const Case cases[] = {
        {"billion laughs", laughs, true},
        {"quadratic blow-up", quadratic, true},
        {"billion laughs in an attribute", attributeLaughs, true},
        {"billion laughs in UTF-16", utf16, true},
        {"declaration across two reads", seam, true},
        {"document type without entities", "<!DOCTYPE r [<!ELEMENT r (#PCDATA)>]>\n<r>tekst</r>", false},
        {"external entity in text", "<!DOCTYPE r [<!ENTITY xxe SYSTEM \"" + secretUrl + "\">]>\n<r>&xxe;</r>", true},
        {"external parameter entity",
         "<!DOCTYPE r [<!ENTITY % pe SYSTEM \"" + secretUrl + "\"> %pe;]>\n<r>&leak;</r>", true},
        {"external DTD", "<!DOCTYPE r SYSTEM \"" + secretUrl + "\">\n<r a=\"1\">tekst</r>", false},
        {"network DTD", "<!DOCTYPE r SYSTEM \"http://127.0.0.1:9/x.dtd\">\n<r>tekst</r>", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QElapsedTimer timer;
        timer.start();
        auto reader = Open(c.xml);
        const QString values = ReadAllValues(*reader);
        // Generous for documents of this size, yet far too short for gigabytes of expanded text.
        EXPECT_LT(timer.elapsed(), 5000);
        EXPECT_FALSE(values.contains(QStringLiteral("TAJNE"))) << "the outside file was read";
        EXPECT_FALSE(values.contains(QStringLiteral("lollol"))) << "an entity was expanded";
        // A bound on the total catches an expansion of the letters x as well, which the two
        // searches above would miss.
        EXPECT_LT(values.size(), 1000);
        EXPECT_EQ(reader->errorLineNumber() != 0, c.fails) << Str(reader->ErrorText());
        // Without this, a reader that delivered nothing but reported no error would pass these
        // cases.
        if (!c.fails) {
            EXPECT_TRUE(values.contains(QStringLiteral("tekst")));
        }
    }
}

TEST(XmlSaxReader, ReferenceToAnEntityIsRefusedByName)
{
    // An entity the unread external subset may declare.
    auto reader = Open("<!DOCTYPE r SYSTEM \"r.dtd\">\n<r>\n<a>&firma;</a></r>", QStringLiteral("e.xml"));
    EXPECT_FALSE(ReadAllValues(*reader).contains(QStringLiteral("Arvex")));
    EXPECT_EQ(reader->errorLineNumber(), 3u);
    // The message has to quote the name, as the user needs to know which entity to replace.
    EXPECT_TRUE(reader->ErrorText().contains(QStringLiteral("\"firma\""))) << Str(reader->ErrorText());
}

TEST(XmlSaxReader, EntityDeclarationIsRefusedWithItsLine)
{
    auto reader = Open("<?xml version=\"1.0\"?>\n<!DOCTYPE r [\n<!ENTITY firma \"Arvex\">]>\n<r>\n<a>&firma;</a></r>",
                       QStringLiteral("e.xml"));
    EXPECT_FALSE(ReadAllValues(*reader).contains(QStringLiteral("Arvex")));
    EXPECT_EQ(reader->errorLineNumber(), 3u);
    EXPECT_TRUE(reader->ErrorText().contains(QStringLiteral("<!ENTITY"))) << Str(reader->ErrorText());
    EXPECT_TRUE(reader->ErrorText().contains(QStringLiteral("e.xml"))) << Str(reader->ErrorText());
}

TEST(XmlSaxReader, OpensFilesAndReportsMissingOnes)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The name has a letter outside ASCII, so the path has to survive the conversion to the file
    // system's encoding.
    const QString path = dir.filePath(QStringLiteral("działki.gml"));
    ASSERT_TRUE(gisformatstest::WriteFile(path, "<r>\n<a>1</a>\n<b>2</b>\n</r>\n"));
    TXmlSaxReader reader(path);
    EXPECT_EQ(reader.FileName(), path);
    QStringList names;
    while (reader.ReadXml())
        if (reader.NodeType() == xntElement)
            names << reader.GetLocalName() + QString::number(reader.GetLineNumber());
    EXPECT_EQ(names.join(u','), QStringLiteral("r1,a2,b3"));
    EXPECT_EQ(reader.errorLineNumber(), 0u);

    const QString missing = dir.filePath(QStringLiteral("brak.gml"));
    // Written out instead of EXPECT_THROW because the content of the exception is checked too: it
    // has to carry the path both as a field and in the message.
    try {
        TXmlSaxReader r(missing);
        FAIL() << "a missing file was opened";
    } catch (const EXmlReadError &e) {
        EXPECT_EQ(e.FileName(), missing);
        EXPECT_TRUE(e.Message().contains(missing));
    }
    EXPECT_THROW(TXmlSaxReader r(dir.path()), EXmlReadError) << "a folder is not a file";
}

TEST(XmlSaxReader, StreamOwnershipDecidesWhoFreesTheStream)
{
    // Declared outside the block, as the lambda writes to it while the reader is being destroyed
    // at the end of the block.
    bool ownedGone = false;
    {
        auto *owned = new QBuffer();
        QObject::connect(owned, &QObject::destroyed, [&] { ownedGone = true; });
        owned->setData("<r/>");
        owned->open(QIODevice::ReadOnly);
        TXmlSaxReader reader(owned, TStreamOwnership::soOwned);
        EXPECT_TRUE(reader.ReadXml());
    }
    EXPECT_TRUE(ownedGone);

    // This buffer lives on the stack, so a reader that deleted it would corrupt memory. It also
    // has to stay open, since the caller may go on using it.
    QBuffer kept;
    kept.setData("<r/>");
    kept.open(QIODevice::ReadOnly);
    {
        TXmlSaxReader reader(&kept, TStreamOwnership::soReference);
        EXPECT_TRUE(reader.ReadXml());
    }
    EXPECT_TRUE(kept.isOpen()) << "a referenced stream stays with its caller";

    // A stream that was never opened is refused by the constructor already, not by the first read.
    QBuffer closed;
    EXPECT_THROW(TXmlSaxReader(&closed, TStreamOwnership::soReference, QStringLiteral("s")), EXmlReadError);
}

TEST(XmlSaxReader, LongTextsAndLateLinesArriveWhole)
{
    // A posList of 11 MB in one text node (past libxml2's default cap of 10 MB), and an element
    // past line 65535 (where 16-bit line counters wrap).
    QByteArray coords;
    // 11 << 20 is 11534336 bytes. Reserving them at once avoids repeated copying while the text
    // grows.
    coords.reserve(11 << 20);
    for (int i = 0; coords.size() < (11 << 20); ++i)
        coords += QByteArray::number(500000 + i) + ".25 " + QByteArray::number(600000 + i) + ".75 ";
    QByteArray xml = "<r>\n<posList>" + coords + "</posList>\n";
    xml += QByteArray(70000, '\n');
    xml += "<late>x</late>\n</r>";
    auto reader = Open(xml);
    QByteArray text;
    quint32 lateLine = 0;
    while (reader->ReadXml()) {
        // Only the first text is kept. If the long one came in pieces, the comparison with coords
        // would fail. The line break before <posList> does not get in the way, as it is
        // xntWhitespace.
        if (reader->NodeType() == xntText && text.isEmpty())
            text = QByteArray(reader->ValueUtf8().data(), qsizetype(reader->ValueUtf8().size()));
        if (reader->NodeType() == xntElement && reader->LocalNameUtf8() == "late")
            lateLine = reader->GetLineNumber();
    }
    EXPECT_EQ(reader->errorLineNumber(), 0u);
    EXPECT_EQ(text, coords);
    EXPECT_EQ(lateLine, 70003u);
}

namespace {

/// A sequential stream that makes a long cadastral-like document on the fly, so that the whole
/// text never exists in memory; optionally it fails after a given number of bytes.
class TGeneratedXml : public QIODevice
{
public:
    // The default of -1 means the stream does not fail. The start tag of the root is queued here,
    // so readData only has to add the features and the end.
    TGeneratedXml(qint64 aFeatures, qint64 aFailAfter = -1) : FFeatures(aFeatures), FFailAfter(aFailAfter)
    {
        FPending = "<gml:FeatureCollection xmlns:gml=\"http://www.opengis.net/gml/3.2\">\n";
        open(QIODevice::ReadOnly);
    }
    // A sequential device has no size and cannot be rewound, so the reader has to get by with
    // reading forward.
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        // Checked before serving, so the read that crosses the mark is still served whole and the
        // next one fails. With a mark of 20000 and reads of 16384 bytes, two succeed and the third
        // gives the error.
        if (FFailAfter >= 0 && FServed >= FFailAfter) {
            setErrorString(QStringLiteral("urządzenie zawiodło"));
            return -1;
        }
        // Makes just enough for this request, so FPending holds no more than the request and one
        // item over. FMade also counts the closing tag: with 2 features, the values 0 and 1 make
        // features, 2 makes the end tag, and 3 stops the loop.
        while (FPending.size() < maxSize && FMade <= FFeatures) {
            if (FMade == FFeatures)
                FPending += "</gml:FeatureCollection>\n";
            else
                FPending += "<gml:featureMember><D gml:id=\"d" + QByteArray::number(FMade) +
                            "\"><nr>" + QByteArray::number(FMade) +
                            "</nr><gml:posList>611621.63 503334.91 611645.45 503326.59 611649.84 503302.77 "
                            "611643.46 503280.93 611621.63 503334.91</gml:posList></D></gml:featureMember>\n";
            ++FMade;
        }
        // Less than maxSize is served once the document has run out, and 0 after its last byte.
        const qint64 n = qMin(maxSize, qint64(FPending.size()));
        memcpy(data, FPending.constData(), size_t(n));
        FPending.remove(0, n);
        FServed += n;
        return n;
    }
    // QIODevice requires this method; -1 refuses any writing.
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    qint64 FFeatures;
    qint64 FFailAfter;
    // Items made so far, which also serves as the number in the ids. It runs ahead of FServed,
    // which counts the bytes actually handed out.
    qint64 FMade = 0;
    qint64 FServed = 0;
    // Bytes already made but not yet served.
    QByteArray FPending;
};

// Linux gives ru_maxrss in kilobytes. It is the highest value since the process started and does
// not go down when memory is freed.
long PeakRssKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

TEST(XmlSaxReader, StreamsLargeDocumentsInBoundedMemory)
{
    // About 120 MB of XML pass through; the peak memory of the process may not follow.
    constexpr qint64 Features = 600000;
    // Taken before the stream and the reader exist. As the peak does not fall, the difference
    // shows only growth beyond what the process had reached before.
    const long before = PeakRssKb();
    TGeneratedXml stream(Features);
    // The stream is on the stack, so the reader may only refer to it. It is declared first and
    // therefore outlives the reader.
    TXmlSaxReader reader(&stream, TStreamOwnership::soReference, QStringLiteral("wfs"));
    qint64 features = 0;
    while (reader.ReadXml())
        if (reader.NodeType() == xntElement && reader.LocalNameUtf8() == "D")
            ++features;
    EXPECT_EQ(reader.errorLineNumber(), 0u) << Str(reader.ErrorText());
    // Shows that the whole document really passed through; otherwise low memory would prove
    // nothing.
    EXPECT_EQ(features, Features);
#if defined(__SANITIZE_ADDRESS__)
    // Leaves the test here, so under AddressSanitizer the count and the error line are still
    // checked and only the memory bound is not.
    GTEST_SKIP() << "AddressSanitizer holds freed memory in quarantine: the peak measures it, not the reader";
#endif
    // In kilobytes, so 64 MB: room for the parser's buffers, but well below the size of the
    // document.
    EXPECT_LT(PeakRssKb() - before, 64 * 1024) << "memory grew with the input";
}

TEST(XmlSaxReader, AFailingStreamIsAnErrorNotAnEnd)
{
    // The coordinates alone make 1000 features longer than 99000 bytes, so the failure at about
    // 20000 comes well before the closing tag.
    TGeneratedXml stream(1000, 20000);
    TXmlSaxReader reader(&stream, TStreamOwnership::soReference, QStringLiteral("wfs"));
    int elements = 0;
    while (reader.ReadXml())
        elements += reader.NodeType() == xntElement;
    // What arrived before the failure is still delivered as nodes.
    EXPECT_GT(elements, 0);
    EXPECT_NE(reader.errorLineNumber(), 0u);
    // The name given to the constructor has to appear, as a stream has no path of its own to show.
    EXPECT_TRUE(reader.ErrorText().contains(QStringLiteral("wfs"))) << Str(reader.ErrorText());
}

TEST(XmlSaxReader, ReadersOnSeveralThreadsKeepTheirOwnErrors)
{
    // Each thread reads good and broken documents in turn; every reader reports only its own.
    std::vector<std::thread> threads;
    // Counted in an atomic and checked once at the end, so the threads share nothing else and no
    // gtest check runs inside them.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([t, &wrong] {
            for (int i = 0; i < 200; ++i) {
                // Neighbouring threads are out of step: while thread 0 reads a good document in
                // round 0, thread 1 reads a broken one. An error kept in shared state would then
                // show up in the wrong reader.
                const bool broken = (i + t) % 2 == 1;
                const QByteArray xml = broken ? QByteArray("<r>\n<a>\n</b></r>") : QByteArray("<r><a>1</a></r>");
                auto reader = Open(xml);
                while (reader->ReadXml()) {
                }
                if (reader->errorLineNumber() != (broken ? 3u : 0u))
                    ++wrong;
            }
        });
    // All threads have to finish before the counter is read and goes out of scope.
    for (auto &th : threads)
        th.join();
    EXPECT_EQ(wrong.load(), 0);
}

TEST(XmlSaxReaderCorpus, EverySeedIsReadOrRefusedWithALine)
{
    const auto seeds = testsupport::ReadCorpus(QStringLiteral("gisformats/xml/corpus"));
    // A missing or nearly empty corpus has to fail here, as the loop would otherwise check little
    // or nothing.
    ASSERT_GE(seeds.size(), 4u);
    for (const auto &seed : seeds) {
        const QString &name = seed.Name;
        SCOPED_TRACE(Str(name));
        TXmlSaxReader reader(seed.Path);
        int elements = 0;
        while (reader.ReadXml()) {
            elements += reader.NodeType() == xntElement;
            // The result is not used. The call makes the attribute search run on the elements of
            // the seeds, including the broken ones.
            if (reader.NodeType() == xntElement)
                reader.GetAttributeValue(QStringLiteral("id"));
        }
        // The prefix of the file name is the expected result: a new seed that must be refused has
        // to start with bad_, and any other has to be read to its end without an error.
        EXPECT_EQ(reader.errorLineNumber() != 0, name.startsWith(QStringLiteral("bad_")));
        if (!name.startsWith(QStringLiteral("bad_"))) {
            // A good seed without a single element would mean that the reader skipped its content
            // in silence.
            EXPECT_GT(elements, 0);
        }
    }
}
