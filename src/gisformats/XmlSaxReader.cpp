// The forward-only XML reader over libxml2's streaming reader (xmlTextReader).
#include "XmlSaxReader.h"

#include "Lang.h"

#include <QFile>
#include <QFileInfo>

#include <libxml/xmlreader.h>

#include <cctype>
#include <algorithm>
#include <cstring>
#include <string>
#include <mutex>

namespace {

// Parser options for outside input. No XML_PARSE_NOENT (entities stay unexpanded), no
// XML_PARSE_DTDLOAD/DTDATTR/DTDVALID (no external subset is fetched), no XInclude, and
// XML_PARSE_NONET besides. XML_PARSE_HUGE lifts libxml2's 10 MB cap on one text node: a
// posList of a county boundary holds hundreds of thousands of vertices. It also turns off
// libxml2's entity-amplification check, so a document that declares entities is refused before
// the parser sees the declaration (see TEntityDeclarationGuard): without entities, everything
// the parser holds is bounded by the input itself. XML_PARSE_BIG_LINES keeps line numbers
// right past line 65535.
constexpr int ParserOptions = XML_PARSE_NONET | XML_PARSE_BIG_LINES | XML_PARSE_COMPACT | XML_PARSE_HUGE;

// Finds "<!ENTITY" in the bytes handed to the parser, in every encoding libxml2 may read the
// document in (ASCII-compatible ones, UTF-16 and UCS-4 of both byte orders, EBCDIC). Entities
// can only be declared in the document type declaration, which precedes the root element, so
// the guard looks only until the root element has been delivered.
class TEntityDeclarationGuard
{
public:
    /// Looks at the next bytes of the input; true when a declaration starts in them (or in them
    /// together with the bytes looked at before). aLine receives the line it starts on.
    bool Found(const char *aData, size_t aLen, quint32 &aLine)
    {
        // The tail of the previous bytes and the head of these: a declaration across the seam.
        std::string seam = FTail;
        seam.append(aData, std::min(aLen, MaxPattern - 1));
        if (FoundIn(seam.data(), seam.size(), FTailLines, aLine))
            return true;
        if (FoundIn(aData, aLen, FLines, aLine))
            return true;
        for (size_t i = 0; i < aLen; ++i)
            FLines += aData[i] == '\n';
        const size_t keep = std::min(aLen, MaxPattern - 1);
        FTail.assign(aData + aLen - keep, keep);
        FTailLines = FLines;
        for (const char c : FTail)
            FTailLines -= c == '\n';
        return false;
    }

private:
    static constexpr size_t MaxPattern = 32;

    static bool FoundIn(const char *aData, size_t aLen, quint32 aLinesBefore, quint32 &aLine)
    {
        static const std::string patterns[] = {
            std::string("<!ENTITY"),
            Widened("<!ENTITY", 2, false),
            Widened("<!ENTITY", 2, true),
            Widened("<!ENTITY", 4, false),
            Widened("<!ENTITY", 4, true),
            std::string("\x4C\x5A\xC5\xD5\xE3\xC9\xE3\xE8"), // EBCDIC
        };
        for (const std::string &pattern : patterns) {
            const void *at = memmem(aData, aLen, pattern.data(), pattern.size());
            if (!at)
                continue;
            aLine = aLinesBefore + 1;
            for (const char *p = aData; p != static_cast<const char *>(at); ++p)
                aLine += *p == '\n';
            return true;
        }
        return false;
    }

    // ASCII text in a wider code unit, little- or big-endian.
    static std::string Widened(const char *aText, size_t aUnit, bool aBigEndian)
    {
        std::string result;
        for (const char *p = aText; *p; ++p) {
            std::string unit(aUnit, '\0');
            unit[aBigEndian ? aUnit - 1 : 0] = *p;
            result += unit;
        }
        return result;
    }

    std::string FTail;
    quint32 FLines = 0;
    quint32 FTailLines = 0;
};

struct TReaderDeleter {
    void operator()(xmlTextReaderPtr p) const noexcept { xmlFreeTextReader(p); }
};

std::string_view View(const xmlChar *s) noexcept
{
    return s ? std::string_view(reinterpret_cast<const char *>(s)) : std::string_view();
}

QString ToQString(const xmlChar *s)
{
    return s ? QString::fromUtf8(reinterpret_cast<const char *>(s)) : QString();
}

} // namespace

struct TXmlSaxReaderPrivate {
    TXmlSaxReader *Owner = nullptr;
    QIODevice *Stream = nullptr;
    std::unique_ptr<QIODevice> OwnedStream;
    std::unique_ptr<xmlTextReader, TReaderDeleter> Reader;
    bool Finished = false; // end of the document or an error: ReadXml reads no further
    bool ReadFailed = false;
    quint32 PendingLine = 0; // first error met while parsing (the parser reads ahead)
    QString PendingText;
    int PendingCode = 0;
    bool SawContent = false; // a byte other than white space came from the input
    bool RootClosed = false; // the root element's end was delivered
    bool RootSeen = false;   // an element was delivered: the prolog lies behind
    TEntityDeclarationGuard EntityGuard;
    xmlGenericErrorFunc SavedGenericError = nullptr;
    void *SavedGenericErrorContext = nullptr;
    bool QuietInstalled = false;

    // Input read ahead in large blocks: libxml2 asks for 4 kB at a time.
    static constexpr qint64 BufferSize = 256 * 1024;
    std::unique_ptr<char[]> Buffer{new char[BufferSize]};
    qint64 BufferPos = 0;
    qint64 BufferEnd = 0;

    bool Fill()
    {
        qint64 got = Stream->read(Buffer.get(), BufferSize);
        // A sequential device (a pipe, a socket) may have nothing yet without being at its end.
        if (got == 0 && Stream->isSequential() && !Stream->atEnd() && Stream->waitForReadyRead(30000))
            got = Stream->read(Buffer.get(), BufferSize);
        if (got < 0) {
            // Kept in place of the parser's own words for the failure that follows.
            ReadFailed = true;
            const int line = Reader ? xmlTextReaderGetParserLineNumber(Reader.get()) : 1;
            PendingLine = quint32(line > 0 ? line : 1);
            PendingText = TranslateUserMsg(QStringLiteral("msgXmlReadFailed"), QStringLiteral("błąd odczytu: %1"))
                              .arg(Stream->errorString());
            return false;
        }
        for (qint64 i = 0; !SawContent && i < got; ++i)
            SawContent = !std::isspace(static_cast<unsigned char>(Buffer[i]));
        BufferPos = 0;
        BufferEnd = got;
        return true;
    }

    // libxml2 pulls the input through this callback.
    static int Read(void *aContext, char *aBuffer, int aLen)
    {
        auto *self = static_cast<TXmlSaxReaderPrivate *>(aContext);
        if (self->BufferPos == self->BufferEnd && !self->Fill())
            return -1;
        const qint64 n = qMin(qint64(aLen), self->BufferEnd - self->BufferPos);
        const char *data = self->Buffer.get() + self->BufferPos;
        quint32 line = 0;
        if (!self->RootSeen && self->EntityGuard.Found(data, size_t(n), line)) {
            // Kept in place of the parser's own words for the failure that follows.
            self->ReadFailed = true;
            self->PendingLine = line;
            self->PendingText = TranslateUserMsg(QStringLiteral("msgXmlEntityDeclRefused"),
                                                 QStringLiteral("deklaracje encji (<!ENTITY) nie są obsługiwane"));
            return -1;
        }
        std::memcpy(aBuffer, data, size_t(n));
        self->BufferPos += n;
        return int(n);
    }

    static int Close(void *) { return 0; }

    static void Quiet(void *, const char *, ...) {}

    // Errors of the parser come here instead of standard error. The first one is kept and
    // reported when reading stops on it; one the parser reads past (an undeclared namespace
    // prefix) stops nothing.
    static void OnError(void *aContext, xmlErrorPtr aError)
    {
        auto *self = static_cast<TXmlSaxReaderPrivate *>(aContext);
        if (!aError || aError->level < XML_ERR_ERROR || aError->domain == XML_FROM_NAMESPACE ||
            self->PendingLine != 0)
            return;
        QString text = QString::fromUtf8(aError->message ? aError->message : "").trimmed();
        if (text.isEmpty())
            text = QStringLiteral("code %1").arg(aError->code);
        self->PendingLine = quint32(aError->line > 0 ? aError->line : 1);
        self->PendingText = text;
        self->PendingCode = aError->code;
    }
};

TXmlSaxReader::TXmlSaxReader(const QString &aPath) : d(std::make_unique<TXmlSaxReaderPrivate>()), FName(aPath)
{
    const QFileInfo info(aPath);
    if (!info.exists())
        throw EXmlReadError(
            TranslateUserMsg(QStringLiteral("msgXmlFileShouldExist"), QStringLiteral("XML file should exist: \"%1\""))
                .arg(aPath),
            aPath);
    auto file = std::make_unique<QFile>(aPath);
    if (info.isDir() || !file->open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        throw EXmlReadError(TranslateUserMsg(QStringLiteral("msgXmlCannotOpen"),
                                             QStringLiteral("Nie można otworzyć pliku XML \"%1\": %2"))
                                .arg(aPath, info.isDir() ? QStringLiteral("to jest folder") : file->errorString()),
                            aPath);
    d->OwnedStream = std::move(file);
    d->Stream = d->OwnedStream.get();
    Start(QFileInfo(aPath).absoluteFilePath());
}

TXmlSaxReader::TXmlSaxReader(QIODevice *aStream, TStreamOwnership aStreamOwnership, const QString &aName)
    : d(std::make_unique<TXmlSaxReaderPrivate>()), FName(aName)
{
    if (aStreamOwnership == TStreamOwnership::soOwned)
        d->OwnedStream.reset(aStream);
    d->Stream = aStream;
    if (!aStream || !aStream->isReadable())
        throw EXmlReadError(TranslateUserMsg(QStringLiteral("msgXmlCannotOpen"),
                                             QStringLiteral("Nie można otworzyć pliku XML \"%1\": %2"))
                                .arg(aName, QStringLiteral("strumień nie jest otwarty do odczytu")),
                            aName);
    Start(aName);
}

double TXmlSaxReader::InputFraction() const
{
    if (!d->Stream || d->Stream->isSequential())
        return -1;
    const qint64 size = d->Stream->size();
    if (size <= 0)
        return -1;
    const qint64 handed = d->Stream->pos() - (d->BufferEnd - d->BufferPos);
    return std::clamp(double(handed) / double(size), 0.0, 1.0);
}

TXmlSaxReader::~TXmlSaxReader()
{
    d->Reader.reset();
    if (d->QuietInstalled)
        xmlSetGenericErrorFunc(d->SavedGenericErrorContext, d->SavedGenericError);
}

void TXmlSaxReader::Start(const QString &aUrl)
{
    // libxml2 sets up its process-wide tables once, before readers on several threads use it.
    static std::once_flag initialized;
    std::call_once(initialized, [] { xmlInitParser(); });
    d->Owner = this;
    // The URL only names the input in libxml2's own bookkeeping: nothing is ever loaded from it.
    const QByteArray url = aUrl.toUtf8();
    d->Reader.reset(xmlReaderForIO(&TXmlSaxReaderPrivate::Read, &TXmlSaxReaderPrivate::Close, d.get(),
                                   url.isEmpty() ? nullptr : url.constData(), nullptr, ParserOptions));
    if (!d->Reader)
        throw EXmlReadError(
            TranslateUserMsg(QStringLiteral("msgXmlReaderException"), QStringLiteral("XmlLite exception! Code: %1"))
                .arg(-1),
            FName);
    xmlTextReaderSetStructuredErrorHandler(d->Reader.get(), &TXmlSaxReaderPrivate::OnError, d.get());
    // A few conversion errors bypass the reader's handler and go to libxml2's generic one
    // (standard error by default); they are kept quiet while this reader lives, and the read
    // fails on them all the same.
    d->SavedGenericError = xmlGenericError;
    d->SavedGenericErrorContext = xmlGenericErrorContext;
    xmlSetGenericErrorFunc(nullptr, &TXmlSaxReaderPrivate::Quiet);
    d->QuietInstalled = true;
}

void TXmlSaxReader::SetError(quint32 aLine, const QString &aText)
{
    FErrorLineNumber = aLine > 0 ? aLine : 1;
    FErrorText = TranslateUserMsg(QStringLiteral("msgXmlErrorAtLine"), QStringLiteral("Plik XML \"%1\", wiersz %2: %3"))
                     .arg(FName)
                     .arg(FErrorLineNumber)
                     .arg(aText);
}

QString TXmlSaxReader::ErrorText() const
{
    return FErrorLineNumber != 0 ? FErrorText : QString();
}

bool TXmlSaxReader::ReadXml()
{
    if (d->Finished)
        return false;
    xmlTextReaderPtr r = d->Reader.get();
    for (;;) {
        const int ret = xmlTextReaderRead(r);
        if (ret == 1) {
            const int type = xmlTextReaderNodeType(r);
            switch (type) {
            case XML_READER_TYPE_ELEMENT:
                d->RootSeen = true;
                d->RootClosed = xmlTextReaderDepth(r) == 0 && xmlTextReaderIsEmptyElement(r) == 1;
                return true;
            case XML_READER_TYPE_END_ELEMENT:
                d->RootClosed = xmlTextReaderDepth(r) == 0;
                return true;
            case XML_READER_TYPE_TEXT:
            case XML_READER_TYPE_CDATA:
            case XML_READER_TYPE_PROCESSING_INSTRUCTION:
            case XML_READER_TYPE_COMMENT:
            case XML_READER_TYPE_DOCUMENT_TYPE:
            case XML_READER_TYPE_WHITESPACE:
            case XML_READER_TYPE_SIGNIFICANT_WHITESPACE:
                return true;
            case XML_READER_TYPE_ENTITY_REFERENCE:
                // The text would silently lose the entity's content: refuse the document.
                SetError(GetLineNumber(),
                         TranslateUserMsg(QStringLiteral("msgXmlEntityRefused"),
                                          QStringLiteral("odwołanie do encji \"%1\" nie jest obsługiwane"))
                             .arg(ToQString(xmlTextReaderConstLocalName(r))));
                d->Finished = true;
                return false;
            default:
                continue; // nodes that carry nothing for the readers
            }
        }
        d->Finished = true;
        if (ret < 0 || d->ReadFailed) {
            // libxml2 words an input that ends too early as content after the root element,
            // also when the root was never closed; say what can have happened.
            const bool atEnd = !d->ReadFailed &&
                               (d->PendingCode == XML_ERR_DOCUMENT_END || d->PendingCode == XML_ERR_DOCUMENT_EMPTY) &&
                               !d->RootClosed && d->BufferPos == d->BufferEnd && d->Stream->atEnd();
            if (atEnd && !d->SawContent)
                SetError(d->PendingLine, TranslateUserMsg(QStringLiteral("msgXmlEmpty"),
                                                          QStringLiteral("dokument jest pusty")));
            else if (atEnd)
                SetError(d->PendingLine,
                         TranslateUserMsg(QStringLiteral("msgXmlTruncated"),
                                          QStringLiteral("dokument urywa się przed końcem lub ma treść za elementem głównym")));
            else if (d->PendingLine != 0)
                SetError(d->PendingLine, d->PendingText);
            else
                SetError(quint32(qMax(1, xmlTextReaderGetParserLineNumber(r))), QStringLiteral("XML parse error"));
        } else if (FErrorLineNumber == 0 && xmlTextReaderReadState(r) != XML_TEXTREADER_MODE_EOF) {
            SetError(quint32(qMax(1, xmlTextReaderGetParserLineNumber(r))), QStringLiteral("XML parse error"));
        }
        return false;
    }
}

int TXmlSaxReader::NodeType() const noexcept
{
    const int type = xmlTextReaderNodeType(d->Reader.get());
    if (type == XML_READER_TYPE_SIGNIFICANT_WHITESPACE)
        return xntWhitespace;
    return type < 0 ? xntNone : type;
}

QString TXmlSaxReader::GetLocalName() const
{
    return ToQString(xmlTextReaderConstLocalName(d->Reader.get()));
}

QString TXmlSaxReader::GetPrefix() const
{
    return ToQString(xmlTextReaderConstPrefix(d->Reader.get()));
}

QString TXmlSaxReader::GetQualifiedName() const
{
    return ToQString(xmlTextReaderConstName(d->Reader.get()));
}

QString TXmlSaxReader::GetValue() const
{
    return ToQString(xmlTextReaderConstValue(d->Reader.get()));
}

QString TXmlSaxReader::GetNamespaceUri() const
{
    return ToQString(xmlTextReaderConstNamespaceUri(d->Reader.get()));
}

std::string_view TXmlSaxReader::LocalNameUtf8() const noexcept
{
    return View(xmlTextReaderConstLocalName(d->Reader.get()));
}

std::string_view TXmlSaxReader::QualifiedNameUtf8() const noexcept
{
    return View(xmlTextReaderConstName(d->Reader.get()));
}

std::string_view TXmlSaxReader::ValueUtf8() const noexcept
{
    return View(xmlTextReaderConstValue(d->Reader.get()));
}

std::string_view TXmlSaxReader::NamespaceUriUtf8() const noexcept
{
    return View(xmlTextReaderConstNamespaceUri(d->Reader.get()));
}

quint32 TXmlSaxReader::GetDepth() const noexcept
{
    const int depth = xmlTextReaderDepth(d->Reader.get());
    return depth > 0 ? quint32(depth) : 0;
}

bool TXmlSaxReader::IsEmptyElement() const noexcept
{
    return xmlTextReaderIsEmptyElement(d->Reader.get()) == 1;
}

quint32 TXmlSaxReader::GetLineNumber() const noexcept
{
    xmlTextReaderPtr r = d->Reader.get();
    const xmlNodePtr node = xmlTextReaderCurrentNode(r);
    const long line = node ? xmlGetLineNo(node) : -1;
    if (line > 0)
        return quint32(line);
    const int parserLine = xmlTextReaderGetParserLineNumber(r);
    return parserLine > 0 ? quint32(parserLine) : 1;
}

bool TXmlSaxReader::MoveToFirstAttribute()
{
    return xmlTextReaderMoveToFirstAttribute(d->Reader.get()) == 1;
}

bool TXmlSaxReader::MoveToNextAttribute()
{
    return xmlTextReaderMoveToNextAttribute(d->Reader.get()) == 1;
}

void TXmlSaxReader::MoveToElement()
{
    xmlTextReaderMoveToElement(d->Reader.get());
}

void TXmlSaxReader::GoToEndElement(const QString &elementName)
{
    if (d->Finished)
        return;
    xmlTextReaderPtr r = d->Reader.get();
    xmlTextReaderMoveToElement(r);
    const QByteArray name = elementName.toUtf8();
    const std::string_view wanted(name.constData(), size_t(name.size()));
    const int type = xmlTextReaderNodeType(r);
    const int depth = xmlTextReaderDepth(r);
    // On the start of the element itself its end tag has the same depth; from anywhere inside
    // it, the enclosing element's end tag lies above the current depth. Depth, not only the
    // name, decides, so that a nested element of the same name does not end the skip.
    int maxDepth = depth - 1;
    if (type == XML_READER_TYPE_ELEMENT && View(xmlTextReaderConstLocalName(r)) == wanted) {
        if (xmlTextReaderIsEmptyElement(r) == 1)
            return;
        maxDepth = depth;
    }
    while (ReadXml()) {
        if (xmlTextReaderNodeType(r) == XML_READER_TYPE_END_ELEMENT && xmlTextReaderDepth(r) <= maxDepth &&
            View(xmlTextReaderConstLocalName(r)) == wanted)
            return;
    }
}

QString TXmlSaxReader::GetAttributeValue(std::string_view keyAttrNameUtf8)
{
    xmlTextReaderPtr r = d->Reader.get();
    if (xmlTextReaderMoveToFirstAttribute(r) != 1)
        return QString();
    QString result;
    do {
        if (View(xmlTextReaderConstLocalName(r)) == keyAttrNameUtf8) {
            result = ToQString(xmlTextReaderConstValue(r));
            break;
        }
    } while (xmlTextReaderMoveToNextAttribute(r) == 1);
    xmlTextReaderMoveToElement(r);
    return result;
}

QString TXmlSaxReader::GetAttributeValue(const QString &keyAttrName)
{
    const QByteArray key = keyAttrName.toUtf8();
    return GetAttributeValue(std::string_view(key.constData(), size_t(key.size())));
}
