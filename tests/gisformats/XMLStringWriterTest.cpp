// The XML text writer: layout of lines and indentation, the three encodings, escaping of any
// text (read back by the XML reader), refused characters and names, and saving to files.
#include "XMLStringWriter.h"
#include "XmlSaxReader.h"

#include "GisFormatsTestSupport.h"

#include <QBuffer>
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Goes through the device form of SaveTo, so the result holds the encoded bytes, whereas AsString
// gives the text before encoding.
QByteArray Saved(TXMLStringWriter &aWriter)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    aWriter.SaveTo(&buffer);
    return buffer.data();
}

/// The texts of the elements named aName, and of their attributes "a", as our reader sees them.
struct TReadBack {
    // Gets an entry only for elements that are not self-closed, while Attributes gets one for
    // every match. The two lists share indexes only when each matching element has content.
    QStringList Texts;
    QStringList Attributes;
    // Stays 0 when the document was read to its end without an error.
    quint32 ErrorLine = 0;
};

TReadBack ReadBack(const QByteArray &aXml, const QString &aName)
{
    QBuffer buffer;
    buffer.setData(aXml);
    buffer.open(QIODevice::ReadOnly);
    // The reader only borrows the buffer, which lives on this function's stack and must not be
    // deleted by it.
    TXmlSaxReader reader(&buffer, TStreamOwnership::soReference, QStringLiteral("out.xml"));
    TReadBack result;
    bool inside = false;
    // The loop ends both at the end of the document and on a parse error, so callers have to look
    // at ErrorLine to tell the two apart.
    while (reader.ReadXml()) {
        if (reader.NodeType() == xntElement && reader.GetLocalName() == aName) {
            result.Attributes << reader.GetAttributeValue(QStringLiteral("a"));
            // A self-closed element must not switch collecting on, or text following it would be
            // added to the wrong entry.
            inside = !reader.IsEmptyElement();
            if (inside)
                result.Texts << QString();
        } else if (reader.NodeType() == xntEndElement) {
            // Any closing tag ends the collecting, not just that of aName. This suits the flat
            // elements read here; text after a nested child would be left out.
            inside = false;
        } else if (inside && (reader.NodeType() == xntText || reader.NodeType() == xntWhitespace)) {
            // Content may arrive in several pieces, and blanks may come as whitespace nodes, so
            // the pieces are joined instead of the last one being kept.
            result.Texts.last() += reader.GetValue();
        }
    }
    result.ErrorLine = reader.errorLineNumber();
    return result;
}

} // namespace

TEST(XMLStringWriter, EmptyDocumentIsDeclarationAndRoot)
{
    TXMLStringWriter writer(QStringLiteral("kml"));
    EXPECT_EQ(writer.AsString(), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<kml>\r\n</kml>\r\n"));
    EXPECT_EQ(Saved(writer), writer.AsString().toUtf8());
}

TEST(XMLStringWriter, LinesAreIndentedByDepth)
{
    TXMLStringWriter writer(QStringLiteral("kml"), {{QStringLiteral("xmlns"), QStringLiteral("http://www.opengis.net/kml/2.2")}});
    // The header line ends up between the declaration and the root, although the root was already
    // named in the constructor.
    writer.AddHeader(QStringLiteral("<!-- Carthis -->"));
    writer.BeginNode(QStringLiteral("Document"));
    writer.BeginEndNode(QStringLiteral("name"), QStringLiteral("A"));
    // Text given to BeginNode gets a line of its own one level deeper, while BeginEndNode keeps it
    // between its tags. Without text, BeginEndNode writes a self-closed element.
    writer.BeginNode(QStringLiteral("Folder"), QStringLiteral("opis"), {{QStringLiteral("id"), QStringLiteral("f1")}});
    writer.BeginEndNode(QStringLiteral("open"));
    writer.BeginEndNode(QStringLiteral("Style"), QString(), {{QStringLiteral("id"), QStringLiteral("s")}});
    writer.AddXMLText(QStringLiteral("tekst"));
    writer.EndNode();
    writer.EndNode();
    // Children of the root start at the margin, and indentation grows by two blanks per level
    // below them. The text "opis" lies two levels down and so gets four blanks.
    const QString expected = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                            "<!-- Carthis -->\r\n"
                                            "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\r\n"
                                            "<Document>\r\n"
                                            "  <name>A</name>\r\n"
                                            "  <Folder id=\"f1\">\r\n"
                                            "    opis\r\n"
                                            "    <open/>\r\n"
                                            "    <Style id=\"s\"/>\r\n"
                                            "    tekst\r\n"
                                            "  </Folder>\r\n"
                                            "</Document>\r\n"
                                            "</kml>\r\n");
    EXPECT_EQ(writer.AsString(), expected);
    EXPECT_EQ(Saved(writer), expected.toUtf8()) << "saving does not consume the lines";

    // The layout settings take effect when the output is made, so the nodes already added can be
    // laid out again without rebuilding them. At one tab per level "opis" gets two tabs.
    // DisableIndent drops the line breaks as well as the indentation.
    writer.SetIndent(0);
    EXPECT_TRUE(writer.AsString().contains(QStringLiteral("\r\nopis\r\n<open/>\r\n")));
    writer.SetIndent(1);
    writer.SetIndentChar(u'\t');
    EXPECT_TRUE(writer.AsString().contains(QStringLiteral("\r\n\t\topis\r\n")));
    writer.DisableIndent();
    EXPECT_EQ(writer.AsString(), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><!-- Carthis -->"
                                                "<kml xmlns=\"http://www.opengis.net/kml/2.2\"><Document><name>A</name>"
                                                "<Folder id=\"f1\">opis<open/><Style id=\"s\"/>tekst</Folder>"
                                                "</Document></kml>"));
}

TEST(XMLStringWriter, EncodingsOfTheBytesAndTheDeclaration)
{
    TXMLStringWriter writer(QStringLiteral("r"));
    writer.BeginEndNode(QStringLiteral("n"), QStringLiteral("Łąka żółć €"));

    writer.SetEncoding(TXMLStringWriter::TXMLEncode::enUTF16);
    const QByteArray utf16 = Saved(writer);
    ASSERT_GE(utf16.size(), 4);
    // The length is passed explicitly because the bytes contain zeros, and a plain C string would
    // end at the first one.
    EXPECT_EQ(utf16.left(4), QByteArray("<\0?\0", 4)) << "little-endian, no byte-order mark";
    EXPECT_EQ(QStringDecoder(QStringDecoder::Utf16LE).decode(utf16), writer.AsString());
    EXPECT_TRUE(writer.AsString().startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-16\"?>")));

    writer.SetEncoding(TXMLStringWriter::TXMLEncode::enDefault);
    const QByteArray cp1250 = Saved(writer);
    EXPECT_TRUE(cp1250.startsWith("<?xml version=\"1.0\" encoding=\"windows-1250\"?>"));
    EXPECT_TRUE(cp1250.contains("\xA3\xB9ka \xBF\xF3\xB3\xE6 \x80")) << "one byte per Polish letter";
    EXPECT_EQ(QStringDecoder("windows-1250").decode(cp1250), writer.AsString());

    for (auto encoding : {TXMLStringWriter::TXMLEncode::enUTF8, TXMLStringWriter::TXMLEncode::enUTF16,
                          TXMLStringWriter::TXMLEncode::enDefault}) {
        writer.SetEncoding(encoding);
        const TReadBack back = ReadBack(Saved(writer), QStringLiteral("n"));
        EXPECT_EQ(back.ErrorLine, 0u);
        EXPECT_EQ(back.Texts, QStringList{QStringLiteral("Łąka żółć €")});
    }
}

TEST(XMLStringWriter, AnyTextSurvivesTheRoundTrip)
{
    // Each text is used both as content and as an attribute value. An XML reader turns a literal
    // CR LF into LF, and line breaks or tabs in an attribute into blanks, so these characters come
    // back intact only if they are written as references. Likewise "&amp;" must have its own
    // ampersand escaped again.
    const QString texts[] = {
        QStringLiteral("a & b < c > d"),
        QStringLiteral("]]> <![CDATA[ x"),
        QStringLiteral("\"cudzysłów\" i 'apostrof'"),
        QStringLiteral("wiersz 1\nwiersz 2\r\nwiersz 3\tkoniec"),
        QStringLiteral("&amp; już jako encja"),
        QStringLiteral("</n><evil/>"),
        QStringLiteral("Ж ✓ 😀 Ω"), // outside code page 1250, one beyond the BMP
        QStringLiteral("  odstępy  "),
    };
    for (auto encoding : {TXMLStringWriter::TXMLEncode::enUTF8, TXMLStringWriter::TXMLEncode::enDefault}) {
        TXMLStringWriter writer(QStringLiteral("r"));
        writer.SetEncoding(encoding);
        for (const QString &t : texts)
            writer.BeginEndNode(QStringLiteral("n"), t, {{QStringLiteral("a"), t}});
        const QByteArray bytes = Saved(writer);
        if (encoding == TXMLStringWriter::TXMLEncode::enDefault) {
            // None of the texts holds a question mark, so the two expected ones are those of
            // "<?xml" and "?>". More would mean that a character was replaced during conversion.
            // The emoji is a surrogate pair in memory but must become one reference.
            EXPECT_EQ(bytes.count('?'), 2) << "no question marks beside the declaration's own";
            EXPECT_TRUE(bytes.contains("&#x1F600;")) << "a character the code page lacks becomes a reference";
        }
        const TReadBack back = ReadBack(bytes, QStringLiteral("n"));
        EXPECT_EQ(back.ErrorLine, 0u);
        ASSERT_EQ(back.Texts.size(), qsizetype(std::size(texts)));
        for (size_t i = 0; i < std::size(texts); ++i) {
            EXPECT_EQ(back.Texts[qsizetype(i)], texts[i]) << "text " << i;
            EXPECT_EQ(back.Attributes[qsizetype(i)], texts[i]) << "attribute " << i;
        }
    }
}

TEST(XMLStringWriter, RefusesWhatXmlCannotCarry)
{
    TXMLStringWriter writer(QStringLiteral("r"));
    // Control characters, unpaired surrogates and U+FFFF are not allowed in XML 1.0 even as
    // references, so escaping cannot help and the writer has to throw.
    const QString bad[] = {
        QString(QChar(0x01)),
        QStringLiteral("a") + QChar(0x0B) + QStringLiteral("b"),
        QString(QChar(0xD800)),               // a high surrogate alone
        QString(QChar(0xDC00)) + u'x',        // a low surrogate alone
        QString(QChar(0xFFFF)),
    };
    for (const QString &t : bad) {
        EXPECT_THROW(writer.BeginEndNode(QStringLiteral("n"), t), EXmlWriteError);
        EXPECT_THROW(writer.AddXMLText(t), EXmlWriteError);
        EXPECT_THROW(TXmlAttributes().Add(QStringLiteral("a"), t), EXmlWriteError);
    }
    for (const char *name : {"", "a b", "1a", "a>b", "a\"", "-a"}) {
        EXPECT_THROW(writer.BeginNode(QString::fromUtf8(name)), EXmlWriteError) << name;
        EXPECT_THROW(TXmlAttributes().Add(QString::fromUtf8(name), QStringLiteral("v")), EXmlWriteError) << name;
    }
    // Colon, underscore, digits, dot and hyphen are accepted after the first character, and
    // letters beyond ASCII may begin a name. Both calls use the writer that has just refused the
    // bad input, so it must still be usable.
    EXPECT_NO_THROW(writer.BeginEndNode(QStringLiteral("gx:Tour_1.a-b")));
    EXPECT_NO_THROW(writer.BeginEndNode(QStringLiteral("Działka")));
    EXPECT_EQ(ReadBack(Saved(writer), QStringLiteral("Działka")).ErrorLine, 0u) << "nothing refused got in";
}

TEST(XMLStringWriter, EndNodeWithoutOpenElementAddsNothing)
{
    // The root does not count as an open element: only the output closes it, so EndNode fails here
    // and must leave the text as it was.
    TXMLStringWriter writer(QStringLiteral("r"));
    const QString before = writer.AsString();
    EXPECT_THROW(writer.EndNode(), EXmlWriteError);
    EXPECT_EQ(writer.AsString(), before);
}

TEST(XMLStringWriter, OpenElementsAreClosedInTheOutputOnly)
{
    TXMLStringWriter writer(QStringLiteral("r"));
    writer.BeginNode(QStringLiteral("a"));
    writer.BeginNode(QStringLiteral("b"));
    // Closing tags for a and b appear in the output while both stay open in the writer. The next
    // node therefore still lands inside b, and the two EndNode calls below succeed.
    EXPECT_EQ(writer.AsString(), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r>\r\n<a>\r\n  <b>\r\n"
                                                "  </b>\r\n</a>\r\n</r>\r\n"));
    writer.BeginEndNode(QStringLiteral("c"), QStringLiteral("x"));
    writer.EndNode();
    writer.EndNode();
    EXPECT_EQ(writer.AsString(), QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<r>\r\n<a>\r\n  <b>\r\n"
                                                "    <c>x</c>\r\n  </b>\r\n</a>\r\n</r>\r\n"));
}

TEST(XMLStringWriter, SavesFilesWholeOrNotAtAll)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("eksport.kml"));
    // The old content is far longer than the new document, so overwriting without cutting the file
    // would leave a tail of "z" behind.
    ASSERT_TRUE(gisformatstest::WriteFile(path, QByteArray(10000, 'z')));
    TXMLStringWriter writer(QStringLiteral("kml"));
    writer.BeginEndNode(QStringLiteral("name"), QStringLiteral("Łódź"));
    writer.SaveTo(path);
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), writer.AsString().toUtf8()) << "the old, longer file is replaced whole";

    EXPECT_THROW(writer.SaveTo(dir.path()), EXmlWriteError) << "a folder is not replaced";
    // The folder "brak" does not exist; saving reports this instead of creating it.
    EXPECT_THROW(writer.SaveTo(dir.filePath(QStringLiteral("brak/eksport.kml"))), EXmlWriteError);
    const QStringList left = QDir(dir.path()).entryList(QDir::Files);
    EXPECT_EQ(left, QStringList{QStringLiteral("eksport.kml")}) << "no temporary file left behind";
}

TEST(XMLStringWriter, AFailingStreamIsReported)
{
    QBuffer readOnly;
    // A buffer opened only for reading refuses the write, and SaveTo must turn that into an
    // exception instead of returning as if the data had been stored.
    readOnly.open(QIODevice::ReadOnly);
    TXMLStringWriter writer(QStringLiteral("r"));
    EXPECT_THROW(writer.SaveTo(&readOnly), EXmlWriteError);
}
