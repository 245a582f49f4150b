// The line-based XML text writer and its escaping.
#include "XMLStringWriter.h"

#include "Lang.h"

#include <QFileInfo>
#include <QSaveFile>
#include <QStringEncoder>

namespace {

// The name must agree with the bytes that TStreamWriter::Write produces for the same enumerator,
// so a new encoding needs a case in both switches.
const char *DeclaredName(TXMLStringWriter::TXMLEncode aEncoding)
{
    switch (aEncoding) {
    case TXMLStringWriter::TXMLEncode::enUTF16:
        return "UTF-16";
    case TXMLStringWriter::TXMLEncode::enDefault:
        // The IANA name, which every XML parser knows.
        return "windows-1250";
    case TXMLStringWriter::TXMLEncode::enUTF8:
        break;
    }
    return "UTF-8";
}

// Pads the code to at least four hexadecimal digits: code 1 is reported as U+0001.
[[noreturn]] void RefuseCharacter(char32_t aCode)
{
    throw EXmlWriteError(TranslateUserMsg(QStringLiteral("msgXmlBadCharacter"),
                                          QStringLiteral("Znak U+%1 nie może wystąpić w dokumencie XML."))
                             .arg(QString::number(uint(aCode), 16).toUpper().rightJustified(4, u'0')));
}

/// Escapes aText; in attribute values also quotation marks, tabs and line ends (which a
/// parser would otherwise turn into blanks).
QString Escape(const QString &aText, bool aAttribute)
{
    QString out;
    // Leaves an eighth more room for the longer references; a text that needs still more just
    // makes the string grow.
    out.reserve(aText.size() + aText.size() / 8);
    const qsizetype n = aText.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = aText.at(i).unicode();
        // In these cases "continue" goes on to the next character of the text, while "break" only
        // leaves the switch: the character then passes the checks below and is copied unchanged.
        switch (c) {
        case u'&':
            out += QLatin1String("&amp;");
            continue;
        case u'<':
            out += QLatin1String("&lt;");
            continue;
        case u'>':
            out += QLatin1String("&gt;");
            continue;
        // Replaced in both modes, because a parser turns a literal carriage return, alone or
        // before a line feed, into a line feed; only a reference brings it back as it was.
        case u'\r':
            out += QLatin1String("&#13;");
            continue;
        case u'"':
            if (aAttribute) {
                out += QLatin1String("&quot;");
                continue;
            }
            break;
        case u'\t':
        case u'\n':
            if (aAttribute) {
                out += c == u'\t' ? QLatin1String("&#9;") : QLatin1String("&#10;");
                continue;
            }
            break;
        default:
            break;
        }
        if (c < 0x20 && c != u'\t' && c != u'\n')
            RefuseCharacter(c);
        if (c == 0xFFFE || c == 0xFFFF)
            RefuseCharacter(c);
        // Both halves are copied here and ++i steps over the second, so that the test for a lone
        // low half below never meets the half of a valid pair. U+1F600, for one, arrives as D83D
        // and DE00.
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < n && QChar::isLowSurrogate(aText.at(i + 1).unicode())) {
                out += aText.at(i);
                out += aText.at(++i);
                continue;
            }
            RefuseCharacter(c);
        }
        if (QChar::isLowSurrogate(c))
            RefuseCharacter(c);
        out += QChar(c);
    }
    return out;
}

/// A name as XML allows it: a letter, "_" or ":" first, then letters, digits, ".", "-", "_", ":".
void CheckName(const QString &aName)
{
    // An empty name skips the loop and is refused straight away.
    bool ok = !aName.isEmpty();
    for (qsizetype i = 0; ok && i < aName.size(); ++i) {
        const QChar c = aName.at(i);
        const bool start = c.isLetter() || c == u'_' || c == u':';
        // Position 0 takes only a start character, later ones the wider set: "a1" passes, "1a"
        // stops at its first character.
        ok = i == 0 ? start : start || c.isDigit() || c == u'.' || c == u'-' || c == QChar(0xB7) || c.isMark();
    }
    if (!ok)
        throw EXmlWriteError(TranslateUserMsg(QStringLiteral("msgXmlBadName"),
                                              QStringLiteral("\"%1\" nie jest poprawną nazwą XML."))
                                 .arg(aName));
}

/// Code page 1250 bytes of aLine; a character the code page lacks becomes a character reference.
QByteArray EncodeCp1250(const QString &aLine)
{
    QStringEncoder encoder("windows-1250");
    if (!encoder.isValid())
        throw EXmlWriteError(QStringLiteral("windows-1250 encoder missing"));
    // The whole line is tried in one go. If any character fails, these bytes already hold a
    // substitute for it, so they are thrown away and the line is encoded anew.
    QByteArray bytes = encoder.encode(aLine);
    if (!encoder.hasError())
        return bytes;
    // Rare: go character by character.
    bytes.clear();
    const qsizetype n = aLine.size();
    for (qsizetype i = 0; i < n;) {
        // A high surrogate is taken together with the unit after it, since half a pair can be
        // neither encoded nor written as a reference.
        const qsizetype len = aLine.at(i).isHighSurrogate() && i + 1 < n ? 2 : 1;
        const QStringView one = QStringView(aLine).mid(i, len);
        // A new encoder for each character, because the error state stays set: with a shared one,
        // every character after the first missing one would count as missing too.
        QStringEncoder single("windows-1250");
        const QByteArray b = single.encode(one);
        if (single.hasError()) {
            const char32_t code = len == 2 ? QChar::surrogateToUcs4(one.at(0), one.at(1)) : one.at(0).unicode();
            // The line is already escaped, so this "&" is not escaped again. A Greek capital omega
            // (U+03A9) becomes &#x3A9;.
            bytes += "&#x" + QByteArray::number(uint(code), 16).toUpper() + ';';
        } else {
            bytes += b;
        }
        i += len;
    }
    return bytes;
}

} // namespace

QString XmlEscapeText(const QString &aText)
{
    return Escape(aText, false);
}

QString XmlEscapeAttribute(const QString &aText)
{
    return Escape(aText, true);
}

// ---------------------------------------------------------------------------------------------
// Attributes

TXmlAttributes::TXmlAttributes(std::initializer_list<std::pair<QString, QString>> aItems)
{
    for (const auto &item : aItems)
        Add(item.first, item.second);
}

// FText holds finished markup: values are escaped on the way in, and the code that puts Text()
// into a tag must not escape it again. Names are not compared with earlier ones, so the caller
// must keep them distinct, as XML demands.
TXmlAttributes &TXmlAttributes::Add(const QString &aName, const QString &aValue)
{
    CheckName(aName);
    if (!FText.isEmpty())
        FText += u' ';
    FText += aName + QLatin1String("=\"") + XmlEscapeAttribute(aValue) + u'"';
    return *this;
}

// ---------------------------------------------------------------------------------------------
// Line writers

TXMLStringWriter::TWriter::TWriter(TXMLEncode aEncoding, const QString &aEndLineChars)
    : fEndLineChars(aEndLineChars), fEncoding(aEncoding)
{
}

TXMLStringWriter::TWriter::~TWriter() = default;

TXMLStringWriter::TStreamWriter::TStreamWriter(TXMLEncode aEncoding, const QString &aEndLineChars, QIODevice *aStream)
    : TWriter(aEncoding, aEndLineChars), fStream(aStream)
{
}

void TXMLStringWriter::TStreamWriter::Write(const QString &aLine)
{
    // The line end is joined on before encoding, because it too must take two bytes per character
    // in UTF-16.
    const QString line = aLine + fEndLineChars;
    QByteArray bytes;
    switch (fEncoding) {
    case TXMLEncode::enUTF8:
        bytes = line.toUtf8();
        break;
    case TXMLEncode::enUTF16: {
        QStringEncoder encoder(QStringEncoder::Utf16LE); // no byte-order mark
        bytes = encoder.encode(line);
        break;
    }
    case TXMLEncode::enDefault:
        bytes = EncodeCp1250(line);
        break;
    }
    // A short write counts as a failure just like -1, as the rest of the line would be missing
    // from the document.
    if (fStream->write(bytes) != bytes.size())
        throw EXmlWriteError(TranslateUserMsg(QStringLiteral("msgXmlWriteFailed"),
                                              QStringLiteral("Nie można zapisać dokumentu XML: %1"))
                                 .arg(fStream->errorString()));
}

TXMLStringWriter::TStringBuilderWriter::TStringBuilderWriter(TXMLEncode aEncoding, const QString &aEndLineChars)
    : TWriter(aEncoding, aEndLineChars)
{
}

void TXMLStringWriter::TStringBuilderWriter::Write(const QString &aLine)
{
    fStr += aLine;
    fStr += fEndLineChars;
}

// ---------------------------------------------------------------------------------------------
// The writer

TXMLStringWriter::TXMLStringWriter(const QString &aRootName, const TXmlAttributes &aAttributes)
    : fRootAttributes(aAttributes.Text())
{
    SetRootName(aRootName);
}

// The check comes before the assignment, so a refused name leaves the old one in place. The name
// is used only in WriteAll, so it may change after the body has been built.
void TXMLStringWriter::SetRootName(const QString &aName)
{
    CheckName(aName);
    fRootName = aName;
}

void TXMLStringWriter::AddHeader(const QString &aValue)
{
    fHeader << aValue;
}

void TXMLStringWriter::BeginNode(const QString &aNodeName, const QString &aText, const TXmlAttributes &aAttributes)
{
    // Name and text are both checked before anything is stored, so a refused one leaves fData and
    // fLevels as they were.
    CheckName(aNodeName);
    const QString text = aText.isEmpty() ? QString() : XmlEscapeText(aText);
    // Taken before the element is pushed, so the start tag stands at its parent's depth. The root
    // is not in fLevels: elements directly under it have depth 0.
    const int d = Depth();
    fData.emplace_back(d, aAttributes.IsEmpty() ? u'<' + aNodeName + u'>'
                                                : u'<' + aNodeName + u' ' + aAttributes.Text() + u'>');
    fLevels.push_back(aNodeName);
    if (!text.isEmpty())
        fData.emplace_back(d + 1, text);
}

void TXMLStringWriter::EndNode()
{
    if (fLevels.empty())
        throw EXmlWriteError(TranslateUserMsg(QStringLiteral("msgXmlNoOpenElement"),
                                              QStringLiteral("Brak otwartego elementu XML do zamknięcia.")));
    const QString name = fLevels.back();
    fLevels.pop_back();
    // Depth() is read after the pop and so equals the depth the start tag was stored with, which
    // lines the two tags up.
    fData.emplace_back(Depth(), QLatin1String("</") + name + u'>');
}

// Leaves fLevels alone, so no EndNode belongs to it. The text stays between its tags on one line
// and gains no indentation or line end, as it would with BeginNode.
void TXMLStringWriter::BeginEndNode(const QString &aNodeName, const QString &aText, const TXmlAttributes &aAttributes)
{
    CheckName(aNodeName);
    const QString start = aAttributes.IsEmpty() ? aNodeName : aNodeName + u' ' + aAttributes.Text();
    if (aText.isEmpty())
        fData.emplace_back(Depth(), u'<' + start + QLatin1String("/>"));
    else
        fData.emplace_back(Depth(), u'<' + start + u'>' + XmlEscapeText(aText) + QLatin1String("</") + aNodeName + u'>');
}

// With no element open the text goes directly into the root. Line ends within it are kept, and
// only its first line is indented.
void TXMLStringWriter::AddXMLText(const QString &aText)
{
    fData.emplace_back(Depth(), XmlEscapeText(aText));
}

// Reads the stored lines without changing them, so a document can be saved repeatedly, also with
// lines added in between.
void TXMLStringWriter::WriteAll(TWriter &aWriter)
{
    aWriter.Write(QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(QLatin1String(DeclaredName(fEncoding))));
    for (const QString &line : fHeader)
        aWriter.Write(line);
    aWriter.Write(fRootAttributes.isEmpty() ? u'<' + fRootName + u'>'
                                            : u'<' + fRootName + u' ' + fRootAttributes + u'>');
    const auto indented = [this](int aDepth, const QString &aLine) {
        // Indent 2 at depth 3 gives six fill characters; indent 0 or less gives none.
        return fIndent < 1 ? aLine : QString(qsizetype(fIndent) * aDepth, fIndentChar) + aLine;
    };
    for (const auto &[depth, line] : fData)
        aWriter.Write(indented(depth, line));
    // Elements the caller left open are closed in the output, so that the document stays
    // well-formed; they stay open for lines added later.
    for (int d = Depth() - 1; d >= 0; --d)
        aWriter.Write(indented(d, QLatin1String("</") + fLevels[size_t(d)] + u'>'));
    aWriter.Write(QLatin1String("</") + fRootName + u'>');
}

void TXMLStringWriter::SaveTo(QIODevice *aStream)
{
    // Only a negative indent drops the line ends; indent 0 keeps them and merely starts each line
    // at the margin. If a write fails midway, the lines before it are already in the stream.
    TStreamWriter writer(fEncoding, fIndent < 0 ? QString() : QStringLiteral("\r\n"), aStream);
    WriteAll(writer);
}

void TXMLStringWriter::SaveTo(const QString &aFileName)
{
    const QFileInfo target(aFileName);
    if (target.exists() && !target.isFile())
        throw EXmlWriteError(TranslateUserMsg(QStringLiteral("msgXmlTargetNotFile"),
                                              QStringLiteral("\"%1\" nie jest zwykłym plikiem: nie można go zastąpić."))
                                 .arg(aFileName));
    QSaveFile file(aFileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EXmlWriteError(TranslateUserMsg(QStringLiteral("msgXmlCannotCreate"),
                                              QStringLiteral("Nie można utworzyć pliku \"%1\": %2"))
                                 .arg(aFileName, file.errorString()));
    // When this throws, commit is not reached: QSaveFile discards its temporary file and an
    // existing target keeps its content.
    SaveTo(&file);
    if (!file.commit())
        throw EXmlWriteError(TranslateUserMsg(QStringLiteral("msgXmlCannotCreate"),
                                              QStringLiteral("Nie można utworzyć pliku \"%1\": %2"))
                                 .arg(aFileName, file.errorString()));
}

// The declaration still names fEncoding although the result is plain characters, so a caller that
// stores the string must encode it to match. Characters missing from code page 1250 are not turned
// into references here.
QString TXMLStringWriter::AsString()
{
    TStringBuilderWriter writer(fEncoding, fIndent < 0 ? QString() : QStringLiteral("\r\n"));
    WriteAll(writer);
    return writer.Str();
}
