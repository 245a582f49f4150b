/*
 * Builds requests to the geoportal's map, height and feature services and turns the answers into
 * parcel data, a terrain height, a point's description file or a GML file on disk. A request takes
 * its host from one lock-guarded setting, is fetched into a newly named temporary file and is then
 * decoded or scanned as XML from the bytes. Administrative boundaries come in pages, which are
 * joined into one collection before the result takes its final name. Failures reach the caller as
 * return values: a code, a missing-height value, an empty path or false. The hosts are read from
 * the settings on first use and kept until they are set anew.
 */
#include "GeoportalUtils.h"

#include "AppIniFile.h"
#include "IniFiles.h"
#include "InvariantNumbers.h"
#include "KeyValueString.h"
#include "RvxInetTools.h"
#include "RvxUtils.h"
#include "XmlSaxReader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUrl>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include <cstdio>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kCrs2180Urn = QStringLiteral("urn:ogc:def:crs:EPSG::2180");

// A boundary layer answers at most this many features per request; a full page is followed by
// the next one.
constexpr int kWfsPageSize = 1000;
// A server that ignores the start index would hand out the same full page for ever.
constexpr int kMaxWfsPages = 1000;

// ---- hosts -------------------------------------------------------------------------------------

std::mutex gHostsLock;
// Empty until the hosts are first asked for or set; read and written only with gHostsLock held.
std::optional<TGeoportalHosts> gHosts;

// Each host is judged on its own, so one bad entry falls back to its default without discarding
// the other two. The values are listed in the order of the structure's fields, which has to be
// kept.
TGeoportalHosts Sanitized(const TGeoportalHosts &aHosts)
{
    const TGeoportalHosts defaults = DefaultGeoportalHosts();
    const auto pick = [](const QString &aValue, const QString &aDefault) {
        const QString value = aValue.trimmed();
        return IsValidGeoportalHost(value) ? value : aDefault;
    };
    return {pick(aHosts.IntegrationWms, defaults.IntegrationWms), pick(aHosts.HeightService, defaults.HeightService),
            pick(aHosts.Geoportal, defaults.Geoportal)};
}

// ---- files -------------------------------------------------------------------------------------

// A name in the temporary folder that no file has yet: the downloads refuse to overwrite.
QString FreshTempFile(const QString &aFolder)
{
    const QString folder = aFolder.endsWith(QLatin1Char('/')) ? aFolder : aFolder + QLatin1Char('/');
    static const char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    for (;;) {
        QString name;
        // 36 is the number of characters in kChars without the closing zero, so the index runs
        // from 0 to 35.
        for (int i = 0; i < 8; ++i)
            name += QLatin1Char(kChars[QRandomGenerator::global()->bounded(36)]);
        const QString path = folder + name + QStringLiteral(".tmp");
        // exists() follows links and says no for a link whose target is gone, so links are asked
        // about separately.
        if (!QFileInfo::exists(path) && !QFileInfo(path).isSymLink())
            return path;
    }
}

// DownloadFile, with its errors (a target that appeared meanwhile, a file that cannot be
// written) read as a failed download.
bool Fetch(const QString &aURL, const QString &aFileName)
{
    try {
        return DownloadFile(aURL, aFileName);
    } catch (const std::exception &) {
        QFile::remove(aFileName);
        return false;
    }
}

// The file is removed even when it could not be opened. The caller then gets an empty array, the
// same as for an empty reply.
QByteArray ReadAndDelete(const QString &aFileName)
{
    QByteArray bytes;
    QFile file(aFileName);
    if (file.open(QIODevice::ReadOnly))
        bytes = file.readAll();
    file.close();
    QFile::remove(aFileName);
    return bytes;
}

// A reply's text: the encoding of its byte-order mark, else UTF-8 when the bytes are UTF-8,
// else the Windows code page of the services' older replies.
QString DecodeReply(const QByteArray &aBytes)
{
    // The two bytes of the mark are cut off, so that they do not turn up as a character at the
    // start of the text.
    if (aBytes.startsWith("\xFF\xFE"))
        return QStringDecoder(QStringDecoder::Utf16LE).decode(aBytes.mid(2));
    if (aBytes.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringDecoder::Utf16BE).decode(aBytes.mid(2));
    TIniEncoding encoding;
    return DecodeIniText(aBytes, encoding);
}

// The encoding an XML declaration names, empty when there is none.
QString DeclaredXmlEncoding(const QByteArray &aBytes)
{
    static const QRegularExpression kDeclaration(
        QStringLiteral("^\\s*<\\?xml[^>]*?encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
    // Latin-1 gives every byte a character, so the declaration can be searched before the real
    // encoding is known. Only the first 200 bytes are examined.
    const QRegularExpressionMatch match = kDeclaration.match(QString::fromLatin1(aBytes.left(200)));
    return match.hasMatch() ? match.captured(1) : QString();
}

// Text of an XML reply that is not well-formed: its byte-order mark, else its declared
// encoding, else as DecodeReply.
QString DecodeXmlReply(const QByteArray &aBytes)
{
    if (aBytes.startsWith("\xEF\xBB\xBF") || aBytes.startsWith("\xFF\xFE") || aBytes.startsWith("\xFE\xFF"))
        return DecodeReply(aBytes);
    const QString declared = DeclaredXmlEncoding(aBytes);
    if (!declared.isEmpty()) {
        // The declared name is only a proposal: if Qt does not know it, or the bytes do not fit
        // it, the text is decoded again by DecodeReply.
        QStringDecoder decoder(declared.toLatin1().constData());
        if (decoder.isValid()) {
            QString text = decoder.decode(aBytes);
            if (!decoder.hasError())
                return text;
        }
    }
    return DecodeReply(aBytes);
}

// Covers the space, tabs, line breaks and the other control characters up to code 32; a no-break
// space (160) is not among them.
bool IsBlankOrControl(QChar aChar)
{
    return aChar.unicode() <= 32;
}

QString TrimBlanksAndControls(const QString &aText)
{
    // For a text of blanks alone begin runs up to end, the second loop has nothing left to do, and
    // the result is empty.
    qsizetype begin = 0;
    qsizetype end = aText.size();
    while (begin < end && IsBlankOrControl(aText.at(begin)))
        ++begin;
    while (end > begin && IsBlankOrControl(aText.at(end - 1)))
        --end;
    return aText.mid(begin, end - begin);
}

// Used for coordinates in request addresses, where commas separate the numbers, so the decimals
// have to come with a point.
QString Decimals2(double aValue)
{
    return InvariantFloatToStrF(aValue, 2);
}

// Whole metres, ties to the even neighbour.
QString WholeTiesToEven(double aValue)
{
    // 2.5 has the even floor 2 and stays 2; 3.5 has the odd floor 3 and becomes 4. For -2.5 the
    // floor is -3 with the fraction 0.5, and since -3 is odd the result is -2.
    double whole = std::floor(aValue);
    const double fraction = aValue - whole;
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0.0))
        whole += 1.0;
    return InvariantFloatToStrF(whole, 0);
}

// ---- parcel information ------------------------------------------------------------------------

struct TParcelReply
{
    // While this is false the entries may be incomplete; PobierzDzialkaInfo then repairs the bytes
    // and reads them again.
    bool WellFormed = false;
    bool HasAnswerNode = false; // the first child of the first child of the document element
    struct TEntry
    {
        // Tells a missing label from an empty one: an entry without the attribute makes
        // PobierzDzialkaInfo refuse the whole reply.
        bool HasName = false;
        QString Name;
        QString Value;
    };
    std::vector<TEntry> Entries;
};

// The labelled values of the reply: the children of the first child of the first child of the
// document element, each with its label in the attribute "Name" and its value as its text.
TParcelReply ReadParcelReply(const QByteArray &aBytes)
{
    TParcelReply reply;
    QBuffer buffer;
    buffer.setData(aBytes);
    buffer.open(QIODevice::ReadOnly);
    TXmlSaxReader reader(&buffer, TStreamOwnership::soReference, QStringLiteral("reply"));
    // The flags follow the path by depth: the document element is at 0, its first child at 1, the
    // first child of that at 2 and the labelled entries at 3. seenFirst stays set, so later
    // siblings at depth 1 are passed over.
    bool seenFirst = false;
    bool inFirst = false;
    bool inAnswer = false;
    bool inEntry = false;
    while (reader.ReadXml()) {
        const int type = reader.NodeType();
        const quint32 depth = reader.GetDepth();
        if (type == xntElement) {
            if (depth == 1) {
                inFirst = !seenFirst;
                seenFirst = true;
                inAnswer = false;
            } else if (depth == 2 && inFirst) {
                // HasAnswerNode also records that the first node at this depth has been met; a
                // second one finds it set and its children are ignored.
                inAnswer = !reply.HasAnswerNode;
                reply.HasAnswerNode = true;
            } else if (depth == 3 && inFirst && inAnswer) {
                TParcelReply::TEntry entry;
                if (reader.MoveToFirstAttribute()) {
                    do {
                        if (reader.GetLocalName() == QLatin1String("Name") && reader.GetPrefix().isEmpty()) {
                            entry.HasName = true;
                            entry.Name = reader.GetValue();
                        }
                    } while (reader.MoveToNextAttribute());
                    // Back from the attributes to the element, because the question below whether
                    // it is empty concerns the element.
                    reader.MoveToElement();
                }
                reply.Entries.push_back(std::move(entry));
                // An empty element has no text to gather, so it must not leave the entry open for
                // text that comes later.
                inEntry = !reader.IsEmptyElement();
            }
            if (depth == 1 && reader.IsEmptyElement())
                inFirst = false;
        } else if (type == xntEndElement) {
            if (depth == 3)
                inEntry = false;
            else if (depth == 2)
                inAnswer = false;
            else if (depth == 1)
                inFirst = false;
        } else if (inEntry && depth > 3
                   && (type == xntText || type == xntCDATA || type == xntWhitespace)) {
            // A value may arrive in several pieces, split by CDATA sections or nested elements,
            // and is joined here. Blanks are trimmed only after the end of the reply, so those
            // between pieces survive.
            reply.Entries.back().Value += reader.GetValue();
        }
    }
    reply.WellFormed = reader.errorLineNumber() == 0;
    for (TParcelReply::TEntry &entry : reply.Entries)
        entry.Value = entry.Value.trimmed();
    return reply;
}

// The reply again after its repair: the services break their XML with HTML line breaks.
QByteArray RepairParcelReply(const QByteArray &aBytes)
{
    // The unclosed BR tag in capitals becomes a space, which keeps the words on either side apart.
    QString text = DecodeXmlReply(aBytes);
    text.replace(QStringLiteral("<BR>"), QStringLiteral(" "));
    // The text is UTF-8 now, whatever the declaration said.
    static const QRegularExpression kDeclaration(QStringLiteral("^\\s*<\\?xml[^>]*\\?>"));
    // The old declaration must go before the new one is put in front: XML allows one only, and its
    // encoding would no longer match the UTF-8 bytes.
    text.remove(kDeclaration);
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + text.toUtf8();
}

// ---- descriptions ------------------------------------------------------------------------------

// The escapes a link may carry in XML text that do not stand for "<" or ">" (which would read
// as item separators): decoded before the text is read as an attribute string, or a "&amp;"
// would end the link at its ";".
QString DecodeLinkEntities(QString aText)
{
    aText.replace(QStringLiteral("&quot;"), QStringLiteral("\""));
    aText.replace(QStringLiteral("&apos;"), QStringLiteral("'"));
    // The ampersand comes last so that nothing is decoded twice: "&amp;quot;" ends as "&quot;" and
    // not as a quotation mark.
    aText.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    return aText;
}

// The value of aKey in a WFS reply read as an attribute string: line breaks end items, every
// tag opens an item and its name is the key ("<a:b>v</a:b>" reads as "a:b=v;/a:b=").
QString LinkInReply(const QByteArray &aBytes, const QString &aKey, bool aNormaliseLineBreaks)
{
    QString text = DecodeReply(aBytes);
    if (aNormaliseLineBreaks) {
        // Brings each kind of line break to a single LF first and only then to CR LF, so an
        // existing CR LF is not doubled. Without this step a lone LF does not end an item, since
        // only CR LF is turned into ";" below.
        text.replace(kCrLf, QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        text.replace(QLatin1Char('\n'), kCrLf);
    }
    text = DecodeLinkEntities(TrimBlanksAndControls(text));
    text.replace(kCrLf, QStringLiteral(";"));
    text.replace(QLatin1Char('<'), QLatin1Char(';'));
    text.replace(QLatin1Char('>'), QLatin1Char('='));
    return KvGetValue(text, aKey).trimmed();
}

// The file name a description link is stored under: its last part after "/", "\" or ":",
// without control characters; empty when that leaves no usable plain name.
QString DescriptionFileName(const QString &aLink)
{
    // The rightmost of the three separators decides: "a/b/opis.pdf" gives "opis.pdf". With none of
    // them cut stays -1 and the whole link is the name; a link ending in a separator leaves an
    // empty one.
    qsizetype cut = -1;
    for (const QChar separator : {QLatin1Char('/'), QLatin1Char('\\'), QLatin1Char(':')})
        cut = std::max(cut, aLink.lastIndexOf(separator));
    QString name;
    for (const QChar c : aLink.mid(cut + 1))
        if (c.unicode() >= 32 && c.unicode() != 127)
            name += c;
    name = name.trimmed();
    // "." and ".." would name folders. The length is measured in encoded bytes, not characters,
    // because that is how file systems commonly limit it and a Polish letter can take two bytes in
    // UTF-8.
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || QFile::encodeName(name).size() > 255)
        return QString();
    return name;
}

// A description is a PDF document or a picture; anything else a link may bring is dropped.
bool IsDocumentOrImage(const QString &aFileName)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = file.read(1024);
    // The length is passed along because the two TIFF signatures contain a zero byte, at which a
    // plain C string would end. Picture signatures must open the file, while the PDF mark may
    // stand anywhere in the 1024 bytes read.
    const auto starts = [&head](const char *aMagic, qsizetype aLength) {
        return head.size() >= aLength && head.left(aLength) == QByteArray(aMagic, aLength);
    };
    return head.contains("%PDF-") || starts("\x89PNG\r\n\x1a\n", 8) || starts("\xFF\xD8\xFF", 3)
        || starts("GIF87a", 6) || starts("GIF89a", 6) || starts("II*\0", 4) || starts("MM\0*", 4)
        || starts("BM", 2);
}

// Puts aSource in the place of aTarget (a regular file there is replaced; anything else there
// is left alone and refused).
bool ReplaceFile(const QString &aSource, const QString &aTarget)
{
    const QFileInfo target(aTarget);
    if ((target.exists() || target.isSymLink()) && (!target.isFile() || target.isSymLink()))
        return false;
    // A rename works within one file system only. The callers meet this by creating the source in
    // the folder of the target.
    return std::rename(QFile::encodeName(aSource).constData(), QFile::encodeName(aTarget).constData()) == 0;
}

// Downloads the description that a WFS reply links to into the temporary folder; its path,
// or empty.
QString DownloadDescription(const QString &aLink, const QString &aFolder)
{
    if (aLink.isEmpty() || !IsHttpLink(aLink))
        return QString();
    const QString name = DescriptionFileName(aLink);
    if (name.isEmpty())
        return QString();
    // The download is first kept under a temporary name, and its content is checked there. A file
    // that is neither a document nor a picture therefore never replaces an earlier description of
    // the same name.
    const QString part = FreshTempFile(aFolder);
    if (!Fetch(aLink, part))
        return QString();
    const QString target = QDir(aFolder).filePath(name);
    if (!IsDocumentOrImage(part) || !ReplaceFile(part, target)) {
        QFile::remove(part);
        return QString();
    }
    return target;
}

// Two downloads in a row: the service's answer, which is read for the link under aKey and deleted,
// and then the file behind that link. A failure at either stage, or an answer without the key,
// gives an empty path.
QString DescriptionFromWfs(const QString &aURL, const QString &aKey, bool aNormaliseLineBreaks)
{
    const QString folder = GetTempDir();
    const QString reply = FreshTempFile(folder);
    if (!Fetch(aURL, reply)) {
        QFile::remove(reply);
        return QString();
    }
    const QString link = LinkInReply(ReadAndDelete(reply), aKey, aNormaliseLineBreaks);
    return DownloadDescription(link, folder);
}

// ---- WFS layers --------------------------------------------------------------------------------

bool IsBoundaryLayer(TGeoportalWfsType aType)
{
    // Decides both the form of the request in WfsQuery and whether PobierzWFS asks for further
    // pages. A new boundary layer has to be listed here, or WfsQuery sends it to its second
    // switch, which does not know it.
    switch (aType) {
    case TGeoportalWfsType::A06_Granice_obrebow_ewidencyjnych:
    case TGeoportalWfsType::A05_Granice_jednostek_ewidencyjnych:
    case TGeoportalWfsType::A04_Granice_miast:
    case TGeoportalWfsType::A03_Granice_gmin:
    case TGeoportalWfsType::A02_Granice_powiatow:
    case TGeoportalWfsType::A01_Granice_wojewodztw:
        return true;
    default:
        return false;
    }
}

QString WfsQuery(double aNmin, double aEmin, double aNmax, double aEmax, TGeoportalWfsType aType,
                 qint64 aStartIndex)
{
    // The corners go northing first, and the reference system follows as the fifth item.
    // Coordinates are rounded to whole metres, so 2.4 becomes 2 and a box narrower than a metre
    // can shrink to nothing.
    const QString box = WholeTiesToEven(aNmin) + QLatin1Char(',') + WholeTiesToEven(aEmin) + QLatin1Char(',')
        + WholeTiesToEven(aNmax) + QLatin1Char(',') + WholeTiesToEven(aEmax) + QLatin1Char(',') + kCrs2180Urn;
    const QString host = GetGeoportalHosts().Geoportal;
    if (IsBoundaryLayer(aType)) {
        const QString name = TGeoportalUtils::WfsTypeName(aType);
        // The type is named twice because WFS 2.0.0 calls the parameter TYPENAMES and the 1.x
        // versions TYPENAME.
        return QStringLiteral("https://") + host
            + QStringLiteral("/wss/service/PZGIK/PRG/WFS/AdministrativeBoundaries?SERVICE=WFS&REQUEST=GetFeature"
                             "&VERSION=2.0.0&TYPENAMES=")
            + name + QStringLiteral("&TYPENAME=") + name + QStringLiteral("&STARTINDEX=")
            + QString::number(aStartIndex) + QStringLiteral("&COUNT=") + QString::number(kWfsPageSize)
            + QStringLiteral("&SRSNAME=urn:ogc:def:crs:EPSG::2180&BBOX=") + box;
    }
    // These layers are asked for in a single request, and aStartIndex plays no part in it.
    switch (aType) {
    case TGeoportalWfsType::gwtOsnowaFotogrametryczna:
        return QStringLiteral("https://") + host
            + QStringLiteral("/wss/service/PZGIK/ZDJ/WFS/Fotopunkty?SERVICE=WFS&REQUEST=GetFeature&VERSION=2.0.0"
                             "&TYPENAMES=ms:Fotopunkty&TYPENAME=ms:Fotopunkty&SRSNAME=urn:ogc:def:crs:EPSG::2180"
                             "&BBOX=")
            + box;
    case TGeoportalWfsType::gwtOsnowaPodstawowa:
        return QStringLiteral("http://") + host
            + QStringLiteral("/wss/service/PZGIK/PodstawowaOsnowaGeodezyjnaPozioma?SERVICE=WFS&REQUEST=GetFeature"
                             "&VERSION=1.1.0&SRSNAME=urn:ogc:def:crs:EPSG::2180&BBOX=")
            + box;
    case TGeoportalWfsType::gwtNazwyGeograficzne:
        return QStringLiteral("https://") + host
            + QStringLiteral("/wss/service/PZGiK/PRNG/WFS/GeographicalNames?service=WFS&request=GetFeature"
                             "&version=2.0.0&srsName=urn:ogc:def:crs:EPSG::2180"
                             "&typeName=ms:M1_UrzedoweNazwyMiejscowosci&BBOX=")
            + box;
    default:
        // The assertion works in debug builds only; otherwise an unknown layer yields an empty
        // query.
        Q_ASSERT_X(false, "GetGeoportalWfsGetFeatureQuery", "unknown layer");
        return QString();
    }
}

// What paging needs to know of one answer: the features it holds and where its collection's
// content lies in the bytes.
struct TWfsPage
{
    // Also false for a collection with an XML error, however many features were counted before it.
    bool IsCollection = false;
    qint64 Features = 0;
    std::optional<qint64> Matched; // numberMatched, when the server counted
    QByteArray RootName;           // qualified name of the document element
};

// Elements are compared by local name, so the server's choice of prefix does not matter for the
// count. RootName keeps its prefix because CollectionContent looks for it in the raw bytes.
TWfsPage ReadWfsPage(const QByteArray &aBytes)
{
    TWfsPage page;
    QBuffer buffer;
    buffer.setData(aBytes);
    buffer.open(QIODevice::ReadOnly);
    TXmlSaxReader reader(&buffer, TStreamOwnership::soReference, QStringLiteral("WFS"));
    bool inPluralMembers = false;
    while (reader.ReadXml()) {
        const int type = reader.NodeType();
        const quint32 depth = reader.GetDepth();
        if (type == xntElement && depth == 0) {
            page.RootName = reader.GetQualifiedName().toUtf8();
            page.IsCollection = reader.GetLocalName() == QLatin1String("FeatureCollection");
            bool ok = false;
            // The server may state something other than a number here, such as "unknown"; Matched
            // then stays empty and paging goes by the size of the page alone.
            const qint64 matched = reader.GetAttributeValue(QStringLiteral("numberMatched")).toLongLong(&ok);
            if (ok)
                page.Matched = matched;
        } else if (type == xntElement && depth == 1) {
            const QString local = reader.GetLocalName();
            if (local == QLatin1String("member") || local == QLatin1String("featureMember"))
                ++page.Features;
            // The plural form wraps many features in one element, so they are counted one level
            // deeper, as its children.
            inPluralMembers = local == QLatin1String("featureMembers") && !reader.IsEmptyElement();
        } else if (type == xntElement && depth == 2 && inPluralMembers) {
            ++page.Features;
        } else if (type == xntEndElement && depth == 1) {
            inPluralMembers = false;
        }
    }
    // A cut-off answer may show a plausible number of features, but its content must not be joined
    // to the others.
    if (reader.errorLineNumber() != 0)
        page.IsCollection = false;
    return page;
}

// Where the content of the document element starts (after its start tag) and ends (at its
// end tag); false when the bytes do not show them.
bool CollectionContent(const QByteArray &aBytes, const QByteArray &aRootName, qsizetype &aBegin, qsizetype &aEnd)
{
    const QByteArray open = '<' + aRootName;
    qsizetype at = 0;
    for (;;) {
        at = aBytes.indexOf(open, at);
        if (at < 0)
            return false;
        const qsizetype after = at + open.size();
        // The name must end here, or the root "a:Set" would be found in "a:Settings". The cast to
        // uchar is needed because isspace is undefined for negative values, which bytes above 127
        // can have as plain char.
        if (after < aBytes.size()
            && (aBytes.at(after) == '>' || aBytes.at(after) == '/' || std::isspace(uchar(aBytes.at(after)))))
            break;
        at = after;
    }
    // A ">" inside a quoted attribute value is legal XML and does not end the start tag, so quotes
    // are tracked up to the matching one.
    char quote = 0;
    qsizetype i = at + open.size();
    for (; i < aBytes.size(); ++i) {
        const char c = aBytes.at(i);
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '>') {
            break;
        }
    }
    // A start tag that never ends, or one closed in itself by "/", has no content into which
    // another page could be put.
    if (i >= aBytes.size() || aBytes.at(i - 1) == '/')
        return false;
    aBegin = i + 1;
    // The search runs from the back, since the end tag of the document element is the last of its
    // name. If there is none the result is -1, which lies before aBegin and gives false.
    aEnd = aBytes.lastIndexOf("</" + aRootName);
    return aEnd >= aBegin;
}

} // namespace

// ---- hosts -------------------------------------------------------------------------------------

bool IsHttpUrl(const QUrl &aUrl)
{
    // A host is required as well as the scheme, so relative links and links to local files are
    // refused.
    const QString scheme = aUrl.scheme().toLower();
    return aUrl.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !aUrl.host().isEmpty();
}

bool IsHttpLink(const QString &aLink)
{
    // Strict mode makes QUrl reject a malformed link instead of mending it.
    return IsHttpUrl(QUrl(aLink, QUrl::StrictMode));
}

// Sanitized falls back on these values without checking them, so they must satisfy
// IsValidGeoportalHost themselves.
TGeoportalHosts DefaultGeoportalHosts()
{
    return {QStringLiteral("integracja.gugik.gov.pl"), QStringLiteral("services.gugik.gov.pl"),
            QStringLiteral("mapy.geoportal.gov.pl")};
}

bool IsValidGeoportalHost(const QString &aHost)
{
    // The value is put straight behind the scheme in a request, so it may hold a host, a port and
    // a base path and nothing else. "localhost:8080/geo" passes; a value with a scheme, a query or
    // a closing slash does not.
    static const QRegularExpression kHost(QStringLiteral(
        "^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*"
        "(?::[0-9]{1,5})?((?:/[A-Za-z0-9_~-][A-Za-z0-9._~-]*)*)$"));
    const QRegularExpressionMatch match = kHost.match(aHost);
    if (!match.hasMatch())
        return false;
    // No "." or ".." segment in the base path (the pattern lets "..x" through, not "..").
    for (const QString &segment : match.captured(1).split(QLatin1Char('/'), Qt::SkipEmptyParts))
        if (segment == QLatin1String(".") || segment == QLatin1String(".."))
            return false;
    return true;
}

TGeoportalHosts ReadGeoportalHostsSetting()
{
    // Reads the settings afresh and leaves the hosts in use untouched. It must not call
    // GetGeoportalHosts, which runs this function while holding a lock that cannot be taken twice.
    const TGeoportalHosts defaults = DefaultGeoportalHosts();
    const QString section = QStringLiteral("Geoportal");
    return Sanitized({AppIniReadString(section, QStringLiteral("IntegracjaEwidencji"), defaults.IntegrationWms),
                      AppIniReadString(section, QStringLiteral("NMT"), defaults.HeightService),
                      AppIniReadString(section, QStringLiteral("Geoportal"), defaults.Geoportal)});
}

TGeoportalHosts GetGeoportalHosts()
{
    // The lock covers the first reading too, so two threads cannot both fill the value. The caller
    // gets a copy and needs no lock to use it.
    std::lock_guard lock(gHostsLock);
    if (!gHosts)
        gHosts = ReadGeoportalHostsSetting();
    return *gHosts;
}

void SetGeoportalHosts(const TGeoportalHosts &aHosts)
{
    // Replaces the hosts for later requests only in memory; the settings file is not written here.
    std::lock_guard lock(gHostsLock);
    gHosts = Sanitized(aHosts);
}

// ---- services ----------------------------------------------------------------------------------

QString TGeoportalUtils::WfsTypeName(TGeoportalWfsType aType)
{
    // WfsQuery puts the names of the boundary layers into its request as they stand, so their
    // spelling has to match the service's.
    switch (aType) {
    case TGeoportalWfsType::A06_Granice_obrebow_ewidencyjnych:
        return QStringLiteral("A06_Granice_obrebow_ewidencyjnych");
    case TGeoportalWfsType::A05_Granice_jednostek_ewidencyjnych:
        return QStringLiteral("A05_Granice_jednostek_ewidencyjnych");
    case TGeoportalWfsType::A04_Granice_miast:
        return QStringLiteral("A04_Granice_miast");
    case TGeoportalWfsType::A03_Granice_gmin:
        return QStringLiteral("A03_Granice_gmin");
    case TGeoportalWfsType::A02_Granice_powiatow:
        return QStringLiteral("A02_Granice_powiatow");
    case TGeoportalWfsType::A01_Granice_wojewodztw:
        return QStringLiteral("A01_Granice_wojewodztw");
    case TGeoportalWfsType::gwtOsnowaFotogrametryczna:
        return QStringLiteral("gwtOsnowaFotogrametryczna");
    case TGeoportalWfsType::gwtOsnowaPodstawowa:
        return QStringLiteral("gwtOsnowaPodstawowa");
    case TGeoportalWfsType::gwtNazwyGeograficzne:
        return QStringLiteral("gwtNazwyGeograficzne");
    }
    return QString();
}

// Returns 1 when the reply was read, 0 when the download failed and -1 when the reply is not in
// the expected form. Only idd is emptied at the start; the other outputs keep what the caller
// passed in unless the reply names them.
int TGeoportalUtils::PobierzDzialkaInfo(double x, double y, QString &idd, QString &woj, QString &powiat,
                                        QString &gmina, QString &obreb, QString &numer, QString &kw, QString &powha,
                                        QString &info)
{
    idd.clear();
    const QString layers =
        QStringLiteral("powiaty,powiaty_obreby,ekw,zsin,obreby,dzialki,geoportal,numery_dzialek,budynki");
    // Asks for a map of one pixel over a box one centimetre wide, with the point at its corner and
    // y before x. For x = 500000 and y = 300000 the box is
    // 299999.99,500000.00,300000.00,500000.01.
    const QString url = QStringLiteral("http://") + GetGeoportalHosts().IntegrationWms
        + QStringLiteral("/cgi-bin/KrajowaIntegracjaEwidencjiGruntow?service=WMS&request=GetFeatureInfo"
                         "&version=1.1.1&SRS=EPSG:2180&layers=")
        + layers + QStringLiteral("&bbox=") + Decimals2(y - 0.01) + QLatin1Char(',') + Decimals2(x) + QLatin1Char(',')
        + Decimals2(y) + QLatin1Char(',') + Decimals2(x + 0.01) + QStringLiteral("&width=1&height=1&query_layers=")
        + layers + QStringLiteral("&INFO_FORMAT=text/xml&x=0&y=0");

    const QString file = FreshTempFile(GetTempDir());
    if (!Fetch(url, file)) {
        QFile::remove(file);
        return 0;
    }
    const QByteArray bytes = ReadAndDelete(file);
    TParcelReply reply = ReadParcelReply(bytes);
    // The repair starts from the same bytes and is tried only when they do not parse, so a sound
    // reply is read unaltered.
    if (!reply.WellFormed)
        reply = ReadParcelReply(RepairParcelReply(bytes));
    if (!reply.WellFormed || !reply.HasAnswerNode)
        return -1;

    // Kept aside because the entries may come in a different order from the one in which info is
    // put together below.
    QString group;
    QString date;
    for (const TParcelReply::TEntry &entry : reply.Entries) {
        // Values from earlier entries have already been written by then, so the outputs count only
        // when the result is 1.
        if (!entry.HasName)
            return -1; // a value without its label: the reply is not what we read
        const QString &label = entry.Name;
        const QString &value = entry.Value;
        if (label == QStringLiteral("Identyfikator działki"))
            idd = value;
        else if (label == QStringLiteral("Województwo"))
            woj = value;
        else if (label == QStringLiteral("Powiat"))
            powiat = value;
        else if (label == QStringLiteral("Gmina"))
            gmina = value;
        else if (label == QStringLiteral("Obręb"))
            obreb = value;
        else if (label == QStringLiteral("Numer działki"))
            numer = value;
        else if (label == QStringLiteral("Pole pow. w ewidencji gruntów (ha)"))
            powha = value;
        else if (label == QStringLiteral("KW")) {
            // The service's words for "no information" are not a register number, so kw is left as
            // it was.
            if (value != QStringLiteral("brak informacji"))
                kw = value;
        } else if (label == QStringLiteral("Informacje dodatkowe o działce"))
            info = value;
        else if (label == QStringLiteral("Grupa rejestrowa"))
            group = value;
        else if (label == QStringLiteral("Data publikacji danych"))
            date = value;
    }
    // The text is built from its end, each step putting a line in front. The finished order is
    // registration group, publication date, additional information, whichever of them are present.
    if (!info.isEmpty())
        info = QStringLiteral("Informacje dodatkowe o działce: ") + info;
    if (!date.isEmpty())
        info = QStringLiteral("Data publikacji danych: ") + date + kCrLf + info;
    if (!group.isEmpty())
        info = QStringLiteral("Grupa rejestrowa: ") + group + kCrLf + info;
    return 1;
}

// The service answers with bare text. A failed download and an answer that is not a number both
// give MissingHeight, so the result has to be compared with it before use.
double TGeoportalUtils::PobierzRzednaNMT(double n92, double e92)
{
    const QString url = QStringLiteral("http://") + GetGeoportalHosts().HeightService
        + QStringLiteral("/nmt/?request=GetHbyXY&x=") + Decimals2(n92) + QStringLiteral("&y=") + Decimals2(e92);
    const QString file = FreshTempFile(GetTempDir());
    if (!Fetch(url, file)) {
        QFile::remove(file);
        return MissingHeight;
    }
    QString text = TrimBlanksAndControls(DecodeReply(ReadAndDelete(file)));
    // A decimal comma becomes a point: "123,45" reads as 123.45. Only the first is replaced, so in
    // "1,234,5" a comma remains and the pattern below refuses the text.
    const qsizetype comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0)
        text[comma] = QLatin1Char('.');
    // The whole text must be one number: sign, digits, an optional fraction and exponent.
    static const QRegularExpression kNumber(QStringLiteral("^[+-]?([0-9]+\\.?[0-9]*|\\.[0-9]+)([eE][+-]?[0-9]+)?$"));
    if (!kNumber.match(text).hasMatch())
        return MissingHeight;
    QByteArray latin = text.toLatin1();
    // from_chars does not accept a leading plus sign, though the pattern above allows one.
    if (latin.startsWith('+'))
        latin.remove(0, 1);
    double value = 0;
    const auto [end, error] = std::from_chars(latin.constData(), latin.constData() + latin.size(), value);
    // The pattern limits the form and not the size: "1e999" matches it but is out of range for a
    // double, and is caught here.
    if (error != std::errc() || end != latin.constData() + latin.size() || !std::isfinite(value))
        return MissingHeight;
    return value;
}

QString TGeoportalUtils::PobierzOpisTopograficznyPunktuOsnowy(double x92, double y92)
{
    // A box one metre wide with the point in its middle: 100 gives 99.50 to 100.50.
    const QString box = Decimals2(x92 - 0.5) + QLatin1Char(',') + Decimals2(y92 - 0.5) + QLatin1Char(',')
        + Decimals2(x92 + 0.5) + QLatin1Char(',') + Decimals2(y92 + 0.5) + QLatin1Char(',') + kCrs2180Urn;
    const QString host = GetGeoportalHosts().Geoportal;

    QString result = DescriptionFromWfs(
        QStringLiteral("http://") + host
            + QStringLiteral("/wss/service/pub/guest/G2_OSNOWA_WFS/MapServer/WFSServer?SERVICE=WFS&REQUEST=GetFeature"
                             "&VERSION=1.1.0&TYPENAME=G2_OSNOWA_WFS:Osnowa_pozioma_-_bazowa"
                             "&SRSNAME=urn:ogc:def:crs:EPSG::2180&BBOX=")
            + box,
        QStringLiteral("G2_OSNOWA_WFS:OPISTOPO_W"), false);
    // The photo point service is asked only when the control point service has given no usable
    // file. The two use different keys for the link, and line breaks are normalised for this one
    // alone.
    if (result.isEmpty())
        result = DescriptionFromWfs(
            QStringLiteral("https://") + host
                + QStringLiteral("/wss/service/PZGIK/ZDJ/WFS/Fotopunkty?SERVICE=WFS&REQUEST=GetFeature&VERSION=2.0.0"
                                 "&TYPENAMES=ms:Fotopunkty&TYPENAME=ms:Fotopunkty"
                                 "&SRSNAME=urn:ogc:def:crs:EPSG::2180&BBOX=")
                + box,
            QStringLiteral("ms:Link_do_pobrania"), true);
    return result;
}

// The query starts at index 0, so for a boundary layer it covers the first page only; PobierzWFS
// asks for the rest.
QString TGeoportalUtils::GetGeoportalWfsGetFeatureQuery(double Nmin92, double Emin92, double Nmax92, double Emax92,
                                                        TGeoportalWfsType aType)
{
    return WfsQuery(Nmin92, Emin92, Nmax92, Emax92, aType, 0);
}

bool TGeoportalUtils::PobierzWFS(const QString &aFilePath, double Nmin92, double Emin92, double Nmax92,
                                 double Emax92, TGeoportalWfsType aType)
{
    const QString folder = QFileInfo(aFilePath).absolutePath();
    // The download is made under a new name in the target's own folder. An existing file at
    // aFilePath is thus replaced in one step at the end and stays untouched when anything fails
    // before.
    const QString first = FreshTempFile(folder);
    if (!Fetch(WfsQuery(Nmin92, Emin92, Nmax92, Emax92, aType, 0), first)) {
        QFile::remove(first);
        return false;
    }

    // The other layers are answered in a single piece and go straight to the final rename.
    if (IsBoundaryLayer(aType)) {
        QFile firstFile(first);
        QByteArray collection;
        if (firstFile.open(QIODevice::ReadOnly))
            collection = firstFile.readAll();
        firstFile.close();
        TWfsPage page = ReadWfsPage(collection);
        QByteArray previous = collection;
        qint64 fetched = page.Features;
        bool merged = false;
        int pages = 1;
        // With 2300 features and no count from the server, the pages bring 1000, 1000 and 300, and
        // the short third page ends the loop. If the server counted exactly 1000, no second
        // request is made. A first answer that is not a collection skips the loop and is stored as
        // received.
        while (page.IsCollection && page.Features >= kWfsPageSize && !(page.Matched && fetched >= *page.Matched)) {
            // Copied because page is overwritten by the next answer, against which this name is
            // compared.
            const QByteArray rootName = page.RootName;
            qsizetype begin = 0;
            qsizetype end = 0;
            // The place of the end tag is looked up anew in each round, since every insertion
            // moves it.
            if (++pages > kMaxWfsPages || !CollectionContent(collection, rootName, begin, end)) {
                QFile::remove(first);
                return false;
            }
            const QString next = FreshTempFile(folder);
            // The number of features held so far is the index of the next one, because the start
            // index counts from 0.
            if (!Fetch(WfsQuery(Nmin92, Emin92, Nmax92, Emax92, aType, fetched), next)) {
                QFile::remove(next);
                QFile::remove(first);
                return false;
            }
            const QByteArray bytes = ReadAndDelete(next);
            if (bytes == previous) { // the server ignores the start index: the features never end
                QFile::remove(first);
                return false;
            }
            previous = bytes;
            page = ReadWfsPage(bytes);
            qsizetype nextBegin = 0;
            qsizetype nextEnd = 0;
            // An error report sent in place of a page fails the whole download, so a partial set
            // of boundaries is not passed off as complete.
            if (!page.IsCollection || page.RootName != rootName) {
                QFile::remove(first);
                return false;
            }
            // Reached when the total is an exact multiple of the page size and the server gave no
            // count: the page after the last full one is empty.
            if (page.Features == 0)
                break;
            if (!CollectionContent(bytes, rootName, nextBegin, nextEnd)) {
                QFile::remove(first);
                return false;
            }
            // Only the content between the tags is taken over, in front of the end tag. The start
            // tag, with its namespaces and counts, remains that of the first page.
            collection.insert(end, bytes.mid(nextBegin, nextEnd - nextBegin));
            fetched += page.Features;
            merged = true;
        }
        // A result of one page is left on disk byte for byte as it was downloaded.
        if (merged) {
            QFile out(first);
            // A full disk can show as a short write or only when the buffer is flushed, so both
            // are checked before the file takes its final name.
            if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(collection) != collection.size()
                || !out.flush()) {
                out.close();
                QFile::remove(first);
                return false;
            }
            out.close();
        }
    }

    // Refused when the target is a folder or a link; the temporary file is then removed.
    if (!ReplaceFile(first, aFilePath)) {
        QFile::remove(first);
        return false;
    }
    return true;
}
