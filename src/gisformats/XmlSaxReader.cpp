// The forward-only XML reader over libxml2's push parser and its SAX2 callbacks. The callbacks
// of one block of input queue their nodes (names from the parser's dictionary, values in one
// buffer); ReadXml hands them out one at a time and parses the next block when the queue runs dry.
// No document tree is built.
#include "XmlSaxReader.h"

#include "Lang.h"

#include <QFile>
#include <QFileInfo>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>

#include <cctype>
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <mutex>
#include <vector>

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

// Elements nested deeper than this are refused (libxml2's own bound, which XML_PARSE_HUGE lifts):
// the readers built on this one walk elements recursively, and no document of a format they
// read nests a tenth as deep.
constexpr std::size_t XmlMaxDepth = 256;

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

struct TParserDeleter {
    void operator()(xmlParserCtxtPtr p) const noexcept
    {
        if (p->myDoc)
            xmlFreeDoc(p->myDoc);
        xmlFreeParserCtxt(p);
    }
};

// A name with a stable address: from the parser's dictionary or a literal.
struct TXmlName {
    const char *Data = nullptr;
    quint32 Size = 0;

    TXmlName() = default;
    explicit TXmlName(const xmlChar *s) noexcept
        : Data(reinterpret_cast<const char *>(s)), Size(s ? quint32(std::strlen(Data)) : 0)
    {
    }
    explicit TXmlName(const char *s) noexcept : Data(s), Size(s ? quint32(std::strlen(s)) : 0) {}
    std::string_view View() const noexcept { return Data ? std::string_view(Data, Size) : std::string_view(); }
};

const char TextName[] = "#text";
const char CDataName[] = "#cdata-section";
const char CommentName[] = "#comment";
const char XmlnsName[] = "xmlns";
const char XmlnsUri[] = "http://www.w3.org/2000/xmlns/";

struct TXmlAttributeNode {
    TXmlName Local, Prefix, QName, Uri;
    size_t ValueOff = 0;
    size_t ValueLen = 0;
};

struct TXmlNode {
    int Type = xntNone;
    quint32 Depth = 0;
    quint32 Line = 1;
    // A text's first piece: the parser had counted its lines already when it came, so the text
    // starts as many lines above Line as the piece holds (counted only when the line is asked).
    quint32 FirstPieceLen = 0;
    bool Empty = false;
    bool HasValue = false;
    TXmlName Local, Prefix, QName, Uri;
    size_t ValueOff = 0;
    size_t ValueLen = 0;
    size_t AttrFirst = 0;
    size_t AttrCount = 0;
};

// An element whose end has not come yet.
struct TOpenElement {
    TXmlName Local, Prefix, QName, Uri;
    quint32 Line = 1;
    bool Empty = false;
};

bool IsBlank(std::string_view aText) noexcept
{
    for (const char c : aText)
        if (c != ' ' && c != '\t' && c != '\n' && c != '\r')
            return false;
    return true;
}

QString ToQString(std::string_view s)
{
    return s.data() ? QString::fromUtf8(s.data(), qsizetype(s.size())) : QString();
}

} // namespace

struct TXmlSaxReaderPrivate {
    TXmlSaxReader *Owner = nullptr;
    QIODevice *Stream = nullptr;
    std::unique_ptr<QIODevice> OwnedStream;
    std::unique_ptr<xmlParserCtxt, TParserDeleter> Ctxt;
    xmlSAXHandler Sax{};
    std::string Url;
    std::string Head; // the first bytes, held until the encoding can be told from them
    bool Finished = false;  // end of the document or an error: ReadXml reads no further
    bool ParseDone = false; // the parser has had all the input, or stopped on an error
    bool Failed = false;    // it stopped on an error
    bool ReadFailed = false;
    bool Refused = false;   // an entity was met: the reader's own words stand
    quint32 PendingLine = 0; // first error met while parsing (the parser reads ahead)
    QString PendingText;
    int PendingCode = 0;
    size_t PendingNodes = 0; // nodes complete when that error came: the ones after it are dropped
    quint64 PendingFeed = 0; // the block of input that error came in
    quint64 FeedCount = 0;
    bool SawContent = false; // a byte other than white space came from the input
    bool RootSeen = false;   // an element was parsed: the prolog lies behind
    TEntityDeclarationGuard EntityGuard;
    xmlGenericErrorFunc SavedGenericError = nullptr;
    void *SavedGenericErrorContext = nullptr;
    bool QuietInstalled = false;

    // The nodes of the last block parsed, their attributes and the bytes of their values.
    std::vector<TXmlNode> Nodes;
    std::vector<TXmlAttributeNode> Attributes;
    std::string Values;
    std::vector<TOpenElement> Open;
    bool TextOpen = false; // the last node is a text that may still grow
    qsizetype Cur = -1;    // the node delivered last; -1 before the first and after the end
    qsizetype OnAttribute = -1;

    // Blocks small enough that the nodes of one stay in the processor's cache.
    static constexpr qint64 BufferSize = 32 * 1024;
    std::unique_ptr<char[]> Buffer{new char[BufferSize]};
    qint64 BufferPos = 0;
    qint64 BufferEnd = 0;

    size_t Complete() const noexcept { return TextOpen ? Nodes.size() - 1 : Nodes.size(); }
    const TXmlNode *Current() const noexcept { return Cur >= 0 ? &Nodes[size_t(Cur)] : nullptr; }
    const TXmlAttributeNode *CurrentAttribute() const noexcept
    {
        const TXmlNode *node = Current();
        return node && OnAttribute >= 0 ? &Attributes[node->AttrFirst + size_t(OnAttribute)] : nullptr;
    }
    std::string_view Value(size_t aOff, size_t aLen) const noexcept { return std::string_view(Values.data() + aOff, aLen); }

    quint32 ParserLine() const noexcept
    {
        const int line = Ctxt && Ctxt->input ? Ctxt->input->line : 0;
        return line > 0 ? quint32(line) : 1;
    }

    bool Fill()
    {
        qint64 got = Stream->read(Buffer.get(), BufferSize);
        // A sequential device (a pipe, a socket) may have nothing yet without being at its end.
        if (got == 0 && Stream->isSequential() && !Stream->atEnd() && Stream->waitForReadyRead(30000))
            got = Stream->read(Buffer.get(), BufferSize);
        if (got < 0) {
            // Kept in place of the parser's own words for the failure that follows.
            ReadFailed = true;
            PendingLine = ParserLine();
            PendingNodes = Complete();
            PendingFeed = FeedCount;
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

    // Stops on a refused entity with the reader's own words, whatever the parser says next.
    void Refuse(quint32 aLine, const QString &aText)
    {
        if (Refused)
            return;
        Refused = true;
        PendingLine = aLine;
        PendingText = aText;
        PendingNodes = Complete();
        PendingFeed = FeedCount;
    }

    void Stop()
    {
        ParseDone = true;
        Failed = true;
        if (TextOpen) {
            Nodes.pop_back();
            TextOpen = false;
        }
        if (PendingLine != 0 && PendingFeed == FeedCount && PendingNodes < Nodes.size())
            Nodes.resize(PendingNodes);
    }

    void CheckParser(int aResult)
    {
        if (Refused || aResult != 0 || Ctxt->wellFormed == 0)
            Stop();
    }

    // Drops the nodes handed out; a text still growing moves to the front.
    void Compact()
    {
        if (TextOpen) {
            TXmlNode text = Nodes.back();
            Values.erase(0, text.ValueOff);
            text.ValueOff = 0;
            Nodes.assign(1, text);
        } else {
            Nodes.clear();
            Values.clear();
        }
        Attributes.clear();
        Cur = -1;
    }

    void CreateParser(const char *aData, int aLen)
    {
        Ctxt.reset(xmlCreatePushParserCtxt(&Sax, this, aData, aLen, Url.empty() ? nullptr : Url.c_str()));
        if (Ctxt)
            xmlCtxtUseOptions(Ctxt.get(), ParserOptions);
    }

    // Hands the parser the next block of input, or tells it the input has ended.
    void Feed()
    {
        ++FeedCount;
        if (BufferPos == BufferEnd) {
            if (!Fill()) {
                Stop();
                return;
            }
        }
        const char *data = Buffer.get() + BufferPos;
        const qint64 n = BufferEnd - BufferPos;
        BufferPos = BufferEnd;
        if (n > 0 && !RootSeen) {
            quint32 line = 0;
            if (EntityGuard.Found(data, size_t(n), line)) {
                // Kept in place of the parser's own words for the failure that follows.
                ReadFailed = true;
                Refuse(line, TranslateUserMsg(QStringLiteral("msgXmlEntityDeclRefused"),
                                              QStringLiteral("deklaracje encji (<!ENTITY) nie są obsługiwane")));
                Stop();
                return;
            }
        }
        if (!Ctxt) {
            // libxml2 tells the encoding from the first four bytes it is given.
            Head.append(data, size_t(n));
            if (Head.size() < 4 && n > 0)
                return;
            // Shorter input: the parser gets it later, with no encoding guessed from it.
            const int first = Head.size() >= 4 ? 4 : 0;
            CreateParser(first ? Head.data() : nullptr, first);
            if (!Ctxt) {
                PendingLine = 1;
                PendingText = TranslateUserMsg(QStringLiteral("msgXmlReaderException"),
                                               QStringLiteral("XmlLite exception! Code: %1"))
                                  .arg(-1);
                Stop();
                return;
            }
            if (Head.size() > size_t(first))
                CheckParser(xmlParseChunk(Ctxt.get(), Head.data() + first, int(Head.size()) - first, 0));
            std::string().swap(Head);
            if (ParseDone)
                return;
        } else if (n > 0) {
            CheckParser(xmlParseChunk(Ctxt.get(), data, int(n), 0));
            return;
        }
        if (n == 0) {
            CheckParser(xmlParseChunk(Ctxt.get(), nullptr, 0, 1));
            ParseDone = true;
        }
    }

    // Ends a text that was growing: it is complete once another node or an end follows.
    void CloseText()
    {
        if (!TextOpen)
            return;
        TextOpen = false;
        TXmlNode &text = Nodes.back();
        if (text.Type == xntText && IsBlank(Value(text.ValueOff, text.ValueLen)))
            text.Type = xntWhitespace;
    }

    TXmlNode &Add(int aType)
    {
        CloseText();
        TXmlNode &node = Nodes.emplace_back();
        node.Type = aType;
        node.Depth = quint32(Open.size());
        node.Line = ParserLine();
        return node;
    }

    void SetValue(TXmlNode &aNode, const xmlChar *aValue, size_t aLen)
    {
        aNode.HasValue = true;
        aNode.ValueOff = Values.size();
        aNode.ValueLen = aLen;
        Values.append(reinterpret_cast<const char *>(aValue), aLen);
    }

    void AddText(int aType, const xmlChar *aText, int aLen)
    {
        if (Open.empty() || aLen <= 0)
            return;
        if (TextOpen && Nodes.back().Type == aType) {
            Nodes.back().ValueLen += size_t(aLen);
            Values.append(reinterpret_cast<const char *>(aText), size_t(aLen));
            return;
        }
        TXmlNode &node = Add(aType);
        node.Local = node.QName = TXmlName(aType == xntCDATA ? CDataName : TextName);
        SetValue(node, aText, size_t(aLen));
        if (aType == xntText)
            node.FirstPieceLen = quint32(aLen);
        TextOpen = true;
    }

    static TXmlSaxReaderPrivate *Self(void *aContext) { return static_cast<TXmlSaxReaderPrivate *>(aContext); }

    // Nearly every element of a document is in one namespace, whose URI comes from the
    // parser's dictionary at one address: its length is measured once.
    TXmlName LastUri;
    TXmlName UriName(const xmlChar *aUri) noexcept
    {
        if (reinterpret_cast<const char *>(aUri) != LastUri.Data)
            LastUri = TXmlName(aUri);
        return LastUri;
    }

    // "prefix:local" of the names met, by the addresses of both parts in the parser's
    // dictionary (a few dozen pairs make up a GML file): the dictionary is asked, and the
    // result measured, once per pair instead of once per element and attribute.
    struct TQNameSlot {
        const xmlChar *Prefix = nullptr;
        const xmlChar *Local = nullptr;
        TXmlName QName;
    };
    std::array<TQNameSlot, 256> QNames{};
    TXmlName QualifiedName(const xmlChar *aPrefix, const xmlChar *aLocal) noexcept
    {
        const auto a = reinterpret_cast<std::uintptr_t>(aPrefix), b = reinterpret_cast<std::uintptr_t>(aLocal);
        TQNameSlot &slot = QNames[((a >> 3) * 31 + (b >> 3)) % QNames.size()];
        if (slot.Prefix != aPrefix || slot.Local != aLocal || !slot.QName.Data)
            slot = TQNameSlot{aPrefix, aLocal, TXmlName(xmlDictQLookup(Ctxt->dict, aPrefix, aLocal))};
        return slot.QName;
    }

    static void OnStartElement(void *aContext, const xmlChar *aLocal, const xmlChar *aPrefix, const xmlChar *aUri,
                               int aNamespaceCount, const xmlChar **aNamespaces, int aAttributeCount,
                               int aDefaultedCount, const xmlChar **aAttributes)
    {
        TXmlSaxReaderPrivate *self = Self(aContext);
        xmlParserCtxtPtr ctxt = self->Ctxt.get();
        if (self->Open.size() >= XmlMaxDepth) {
            self->Refuse(self->ParserLine(), TranslateUserMsg(QStringLiteral("msgXmlTooDeep"),
                                                              QStringLiteral("elementy zagnieżdżone głębiej niż %1 poziomów"))
                                                 .arg(XmlMaxDepth));
            xmlStopParser(ctxt);
            return;
        }
        self->RootSeen = true;
        TXmlNode &node = self->Add(xntElement);
        if (aPrefix && !aUri) {
            // A prefix nobody declared stays part of the name, with no namespace.
            node.Local = node.QName = self->QualifiedName(aPrefix, aLocal);
        } else {
            node.Local = TXmlName(aLocal);
            node.Prefix = TXmlName(aPrefix);
            node.QName = aPrefix ? self->QualifiedName(aPrefix, aLocal) : node.Local;
            node.Uri = self->UriName(aUri);
        }
        // The parser stands after the attributes: on "/>" of an empty tag.
        const xmlChar *cur = ctxt->input ? ctxt->input->cur : nullptr;
        node.Empty = cur && cur[0] == '/' && cur[1] == '>';
        node.AttrFirst = self->Attributes.size();
        // Declarations of namespaces come first, as attributes named xmlns or xmlns:prefix.
        for (int i = 0; i < aNamespaceCount; ++i) {
            const xmlChar *prefix = aNamespaces[2 * i];
            const xmlChar *uri = aNamespaces[2 * i + 1];
            TXmlAttributeNode &a = self->Attributes.emplace_back();
            if (prefix) {
                a.Local = TXmlName(prefix);
                a.Prefix = TXmlName(XmlnsName);
                a.QName = TXmlName(xmlDictQLookup(ctxt->dict, reinterpret_cast<const xmlChar *>(XmlnsName), prefix));
            } else {
                a.Local = a.QName = TXmlName(XmlnsName);
            }
            a.Uri = TXmlName(XmlnsUri);
            const size_t len = uri ? std::strlen(reinterpret_cast<const char *>(uri)) : 0;
            a.ValueOff = self->Values.size();
            a.ValueLen = len;
            self->Values.append(reinterpret_cast<const char *>(uri), len);
        }
        // Attributes a document type only declares a default for are not in the document.
        const int given = aAttributeCount - aDefaultedCount;
        for (int i = 0; i < given; ++i) {
            const xmlChar **at = aAttributes + 5 * i;
            TXmlAttributeNode &a = self->Attributes.emplace_back();
            if (at[1] && !at[2]) {
                a.Local = a.QName = self->QualifiedName(at[1], at[0]);
            } else {
                a.Local = TXmlName(at[0]);
                a.Prefix = TXmlName(at[1]);
                a.QName = at[1] ? self->QualifiedName(at[1], at[0]) : a.Local;
                a.Uri = TXmlName(at[2]);
            }
            // Without entity replacement the parser hands a "&" of the value on as "&#38;".
            const std::string_view raw(reinterpret_cast<const char *>(at[3]), size_t(at[4] - at[3]));
            a.ValueOff = self->Values.size();
            if (raw.find('&') == std::string_view::npos) {
                self->Values.append(raw);
            } else {
                for (size_t p = 0; p < raw.size();) {
                    if (raw.compare(p, 5, "&#38;") == 0) {
                        self->Values += '&';
                        p += 5;
                    } else {
                        self->Values += raw[p++];
                    }
                }
            }
            a.ValueLen = self->Values.size() - a.ValueOff;
        }
        node.AttrCount = self->Attributes.size() - node.AttrFirst;
        self->Open.push_back({node.Local, node.Prefix, node.QName, node.Uri, node.Line, node.Empty});
    }

    static void OnEndElement(void *aContext, const xmlChar *, const xmlChar *, const xmlChar *)
    {
        TXmlSaxReaderPrivate *self = Self(aContext);
        self->CloseText();
        if (self->Open.empty())
            return;
        const TOpenElement open = self->Open.back();
        self->Open.pop_back();
        if (open.Empty)
            return; // an empty tag is one node
        TXmlNode &node = self->Add(xntEndElement);
        node.Local = open.Local;
        node.Prefix = open.Prefix;
        node.QName = open.QName;
        node.Uri = open.Uri;
        node.Line = open.Line; // an end is placed where its element starts
    }

    static void OnCharacters(void *aContext, const xmlChar *aText, int aLen) { Self(aContext)->AddText(xntText, aText, aLen); }
    static void OnCData(void *aContext, const xmlChar *aText, int aLen) { Self(aContext)->AddText(xntCDATA, aText, aLen); }

    static void OnComment(void *aContext, const xmlChar *aText)
    {
        TXmlSaxReaderPrivate *self = Self(aContext);
        TXmlNode &node = self->Add(xntComment);
        node.Local = node.QName = TXmlName(CommentName);
        if (aText)
            self->SetValue(node, aText, std::strlen(reinterpret_cast<const char *>(aText)));
    }

    static void OnProcessingInstruction(void *aContext, const xmlChar *aTarget, const xmlChar *aData)
    {
        TXmlSaxReaderPrivate *self = Self(aContext);
        TXmlNode &node = self->Add(xntProcessingInstruction);
        node.Local = node.QName = TXmlName(xmlDictLookup(self->Ctxt->dict, aTarget, -1));
        if (aData)
            self->SetValue(node, aData, std::strlen(reinterpret_cast<const char *>(aData)));
    }

    static void OnDocumentType(void *aContext, const xmlChar *aName, const xmlChar *, const xmlChar *)
    {
        TXmlSaxReaderPrivate *self = Self(aContext);
        TXmlNode &node = self->Add(xntDocumentType);
        node.Local = node.QName = TXmlName(aName ? xmlDictLookup(self->Ctxt->dict, aName, -1) : nullptr);
    }

    static QString EntityRefused(const QString &aName)
    {
        return TranslateUserMsg(QStringLiteral("msgXmlEntityRefused"),
                                QStringLiteral("odwołanie do encji \"%1\" nie jest obsługiwane"))
            .arg(aName);
    }

    // A reference to an entity the document may declare in a subset that is never read: the
    // text would silently lose the entity's content, so the document is refused.
    static void OnReference(void *aContext, const xmlChar *aName)
    {
        TXmlSaxReaderPrivate *self = Self(aContext);
        self->Refuse(self->ParserLine(), EntityRefused(QString::fromUtf8(reinterpret_cast<const char *>(aName))));
    }

    static void OnEntityDeclaration(void *aContext, const xmlChar *, int, const xmlChar *, const xmlChar *, xmlChar *)
    {
        TXmlSaxReaderPrivate *self = Self(aContext);
        self->Refuse(self->ParserLine(),
                     TranslateUserMsg(QStringLiteral("msgXmlEntityDeclRefused"),
                                      QStringLiteral("deklaracje encji (<!ENTITY) nie są obsługiwane")));
    }

    // Nothing but the five predefined entities, which the parser knows by itself.
    static xmlEntityPtr OnGetEntity(void *, const xmlChar *) { return nullptr; }

    static void Quiet(void *, const char *, ...) {}

    // Errors of the parser come here instead of standard error. The first one is kept and
    // reported when reading stops on it; one the parser reads past (an undeclared namespace
    // prefix) stops nothing.
    static void OnError(void *aContext, xmlErrorPtr aError)
    {
        TXmlSaxReaderPrivate *self = Self(aContext);
        if (!aError)
            return;
        if (aError->code == XML_WAR_UNDECLARED_ENTITY && aError->str1) {
            // Also in an attribute value, where the parser would drop the reference unsaid.
            self->Refuse(quint32(aError->line > 0 ? aError->line : 1), EntityRefused(QString::fromUtf8(aError->str1)));
            return;
        }
        if (aError->level < XML_ERR_ERROR || aError->domain == XML_FROM_NAMESPACE || self->PendingLine != 0)
            return;
        QString text = QString::fromUtf8(aError->message ? aError->message : "").trimmed();
        if (text.isEmpty())
            text = QStringLiteral("code %1").arg(aError->code);
        self->PendingLine = quint32(aError->line > 0 ? aError->line : 1);
        self->PendingText = text;
        self->PendingCode = aError->code;
        self->PendingNodes = self->Complete();
        self->PendingFeed = self->FeedCount;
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
    d->Ctxt.reset();
    if (d->QuietInstalled)
        xmlSetGenericErrorFunc(d->SavedGenericErrorContext, d->SavedGenericError);
}

void TXmlSaxReader::Start(const QString &aUrl)
{
    // libxml2 sets up its process-wide tables once, before readers on several threads use it.
    static std::once_flag initialized;
    std::call_once(initialized, [] { xmlInitParser(); });
    d->Owner = this;
    // Room for the nodes of a block of dense markup, so that the first blocks do not regrow it.
    d->Nodes.reserve(2048);
    d->Attributes.reserve(512);
    d->Values.reserve(size_t(TXmlSaxReaderPrivate::BufferSize));
    // The URL only names the input in libxml2's own bookkeeping: nothing is ever loaded from it.
    d->Url = aUrl.toUtf8().toStdString();
    xmlSAXHandler &sax = d->Sax;
    std::memset(&sax, 0, sizeof sax);
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = &TXmlSaxReaderPrivate::OnStartElement;
    sax.endElementNs = &TXmlSaxReaderPrivate::OnEndElement;
    sax.characters = &TXmlSaxReaderPrivate::OnCharacters;
    sax.ignorableWhitespace = &TXmlSaxReaderPrivate::OnCharacters;
    sax.cdataBlock = &TXmlSaxReaderPrivate::OnCData;
    sax.comment = &TXmlSaxReaderPrivate::OnComment;
    sax.processingInstruction = &TXmlSaxReaderPrivate::OnProcessingInstruction;
    sax.internalSubset = &TXmlSaxReaderPrivate::OnDocumentType;
    sax.reference = &TXmlSaxReaderPrivate::OnReference;
    sax.entityDecl = &TXmlSaxReaderPrivate::OnEntityDeclaration;
    sax.getEntity = &TXmlSaxReaderPrivate::OnGetEntity;
    sax.serror = &TXmlSaxReaderPrivate::OnError;
    // No external subset, no entity resolution: those callbacks stay empty.
    // A few conversion errors bypass the structured handler and go to libxml2's generic one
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
    d->OnAttribute = -1;
    for (;;) {
        if (size_t(d->Cur + 1) < d->Complete()) {
            ++d->Cur;
            return true;
        }
        if (d->ParseDone)
            break;
        d->Compact();
        d->Feed();
    }
    d->Finished = true;
    d->Cur = -1;
    if (!d->Failed)
        return false;
    // libxml2 words an input that ends too early as content after the root element, also when
    // the root was never closed; say what can have happened.
    const bool atEnd = !d->ReadFailed && !d->Refused &&
                       (d->PendingCode == XML_ERR_DOCUMENT_END || d->PendingCode == XML_ERR_DOCUMENT_EMPTY) &&
                       d->BufferPos == d->BufferEnd && d->Stream->atEnd();
    if (atEnd && !d->SawContent)
        SetError(d->PendingLine,
                 TranslateUserMsg(QStringLiteral("msgXmlEmpty"), QStringLiteral("dokument jest pusty")));
    else if (atEnd)
        SetError(d->PendingLine,
                 TranslateUserMsg(QStringLiteral("msgXmlTruncated"),
                                  QStringLiteral("dokument urywa się przed końcem lub ma treść za elementem głównym")));
    else if (d->PendingLine != 0)
        SetError(d->PendingLine, d->PendingText);
    else
        SetError(d->ParserLine(), QStringLiteral("XML parse error"));
    return false;
}

int TXmlSaxReader::NodeType() const noexcept
{
    if (d->CurrentAttribute())
        return xntAttribute;
    const TXmlNode *node = d->Current();
    return node ? node->Type : xntNone;
}

std::string_view TXmlSaxReader::LocalNameUtf8() const noexcept
{
    if (const TXmlAttributeNode *a = d->CurrentAttribute())
        return a->Local.View();
    const TXmlNode *node = d->Current();
    return node ? node->Local.View() : std::string_view();
}

std::string_view TXmlSaxReader::QualifiedNameUtf8() const noexcept
{
    if (const TXmlAttributeNode *a = d->CurrentAttribute())
        return a->QName.View();
    const TXmlNode *node = d->Current();
    return node ? node->QName.View() : std::string_view();
}

std::string_view TXmlSaxReader::ValueUtf8() const noexcept
{
    if (const TXmlAttributeNode *a = d->CurrentAttribute())
        return d->Value(a->ValueOff, a->ValueLen);
    const TXmlNode *node = d->Current();
    return node && node->HasValue ? d->Value(node->ValueOff, node->ValueLen) : std::string_view();
}

std::string_view TXmlSaxReader::NamespaceUriUtf8() const noexcept
{
    if (const TXmlAttributeNode *a = d->CurrentAttribute())
        return a->Uri.View();
    const TXmlNode *node = d->Current();
    return node ? node->Uri.View() : std::string_view();
}

QString TXmlSaxReader::GetLocalName() const
{
    return ToQString(LocalNameUtf8());
}

QString TXmlSaxReader::GetPrefix() const
{
    if (const TXmlAttributeNode *a = d->CurrentAttribute())
        return ToQString(a->Prefix.View());
    const TXmlNode *node = d->Current();
    return node ? ToQString(node->Prefix.View()) : QString();
}

QString TXmlSaxReader::GetQualifiedName() const
{
    return ToQString(QualifiedNameUtf8());
}

QString TXmlSaxReader::GetValue() const
{
    return ToQString(ValueUtf8());
}

QString TXmlSaxReader::GetNamespaceUri() const
{
    return ToQString(NamespaceUriUtf8());
}

quint32 TXmlSaxReader::GetDepth() const noexcept
{
    const TXmlNode *node = d->Current();
    if (!node)
        return 0;
    return node->Depth + (d->OnAttribute >= 0 ? 1 : 0);
}

bool TXmlSaxReader::IsEmptyElement() const noexcept
{
    const TXmlNode *node = d->Current();
    return node && d->OnAttribute < 0 && node->Type == xntElement && node->Empty;
}

quint32 TXmlSaxReader::GetLineNumber() const noexcept
{
    // An attribute is on its element's line.
    const TXmlNode *node = d->Current();
    if (!node)
        return d->ParserLine();
    if (node->FirstPieceLen == 0)
        return node->Line;
    const std::string_view first = d->Value(node->ValueOff, node->FirstPieceLen);
    const auto newlines = quint32(std::count(first.begin(), first.end(), '\n'));
    return node->Line > newlines ? node->Line - newlines : 1;
}

bool TXmlSaxReader::MoveToFirstAttribute()
{
    const TXmlNode *node = d->Current();
    if (!node || node->Type != xntElement || node->AttrCount == 0)
        return false;
    d->OnAttribute = 0;
    return true;
}

bool TXmlSaxReader::MoveToNextAttribute()
{
    const TXmlNode *node = d->Current();
    if (!node || node->Type != xntElement)
        return false;
    if (d->OnAttribute < 0)
        return MoveToFirstAttribute();
    if (size_t(d->OnAttribute + 1) >= node->AttrCount)
        return false;
    ++d->OnAttribute;
    return true;
}

void TXmlSaxReader::MoveToElement()
{
    d->OnAttribute = -1;
}

void TXmlSaxReader::GoToEndElement(const QString &elementName)
{
    if (d->Finished)
        return;
    d->OnAttribute = -1;
    const QByteArray name = elementName.toUtf8();
    const std::string_view wanted(name.constData(), size_t(name.size()));
    const TXmlNode *node = d->Current();
    const int depth = node ? int(node->Depth) : 0;
    // On the start of the element itself its end tag has the same depth; from anywhere inside
    // it, the enclosing element's end tag lies above the current depth. Depth, not only the
    // name, decides, so that a nested element of the same name does not end the skip.
    int maxDepth = depth - 1;
    if (node && node->Type == xntElement && node->Local.View() == wanted) {
        if (node->Empty)
            return;
        maxDepth = depth;
    }
    while (ReadXml()) {
        const TXmlNode &n = d->Nodes[size_t(d->Cur)];
        if (n.Type == xntEndElement && int(n.Depth) <= maxDepth && n.Local.View() == wanted)
            return;
    }
}

bool TXmlSaxReader::ReadSimpleElementText(std::string_view &aText) noexcept
{
    const TXmlNode *node = d->Current();
    if (!node || d->OnAttribute >= 0 || node->Type != xntElement || node->Empty)
        return false;
    // Only nodes complete in the queue: a text still growing, or an end not parsed yet, takes
    // the ordinary way.
    const size_t complete = d->Complete();
    size_t next = size_t(d->Cur) + 1;
    std::string_view text;
    if (next < complete) {
        const TXmlNode &n = d->Nodes[next];
        if (n.Type == xntText || n.Type == xntWhitespace || n.Type == xntCDATA) {
            text = d->Value(n.ValueOff, n.ValueLen);
            ++next;
        }
    }
    if (next >= complete || d->Nodes[next].Type != xntEndElement || d->Nodes[next].Depth != node->Depth)
        return false;
    d->Cur = qsizetype(next);
    aText = text;
    return true;
}

QString TXmlSaxReader::GetAttributeValue(std::string_view keyAttrNameUtf8)
{
    d->OnAttribute = -1;
    const TXmlNode *node = d->Current();
    if (!node || node->Type != xntElement)
        return QString();
    for (size_t i = 0; i < node->AttrCount; ++i) {
        const TXmlAttributeNode &a = d->Attributes[node->AttrFirst + i];
        if (a.Local.View() == keyAttrNameUtf8)
            return QString::fromUtf8(d->Values.data() + a.ValueOff, qsizetype(a.ValueLen));
    }
    return QString();
}

QString TXmlSaxReader::GetAttributeValue(const QString &keyAttrName)
{
    const QByteArray key = keyAttrName.toUtf8();
    return GetAttributeValue(std::string_view(key.constData(), size_t(key.size())));
}
