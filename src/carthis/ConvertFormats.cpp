/*
 * Chooses the reader and the writer of a conversion and hands the document and context on to them.
 * An input is told by its first bytes, tested in a fixed order: DXF, then the XML root element,
 * then the grid header, with Ogr for the rest; an output is told by its extension. The
 * process-wide batch settings and the count of batches written are also kept here, shared by the
 * readers and writers through small accessor functions.
 */
#include "ConvertFormats.h"

#include "Lang.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>

namespace {

/// The first bytes of a file, enough to tell its format.
QByteArray ConvertFileHead(const QString &aPath)
{
    // A file that cannot be opened gives an empty head. None of the checks matches that, so
    // DetectConvertInput answers Ogr for it, as it does for an empty file.
    QFile file(aPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(64 * 1024);
}

/// The local name of the first element of an XML text (after the declaration, comments,
/// processing instructions and a DOCTYPE); empty when the text is not XML.
QByteArray ConvertXmlRootName(const QByteArray &aHead)
{
    qsizetype i = 0;
    // A UTF-8 byte order mark is stepped over, since the loop below expects "<" as the first
    // character after blanks.
    if (aHead.startsWith("\xEF\xBB\xBF"))
        i = 3;
    const auto skipBlanks = [&] {
        while (i < aHead.size() && (aHead[i] == ' ' || aHead[i] == '\t' || aHead[i] == '\r' || aHead[i] == '\n'))
            ++i;
    };
    // Each pass steps over one construct that may precede the root and starts again; the first "<"
    // that opens none of them is the root. A construct not closed within the head gives an empty
    // name, so the text then counts as not XML.
    while (true) {
        skipBlanks();
        if (i >= aHead.size() || aHead[i] != '<')
            return {};
        if (aHead.mid(i, 4) == "<!--") {
            const qsizetype end = aHead.indexOf("-->", i + 4);
            if (end < 0)
                return {};
            i = end + 3;
        } else if (aHead.mid(i, 9) == "<!DOCTYPE") {
            // A document type may carry an internal subset in brackets, whose declarations end
            // in ">" of their own: the root element comes after "]>".
            const qsizetype bracket = aHead.indexOf('[', i + 9);
            const qsizetype close = aHead.indexOf('>', i + 9);
            if (close < 0)
                return {};
            // Only a bracket before the first ">" opens a subset; a later one belongs to the text
            // after the DOCTYPE. In <!DOCTYPE r [<!ENTITY a "b">]> the first ">" ends the ENTITY
            // declaration, so the subset has to be walked to its own end.
            if (bracket >= 0 && bracket < close) {
                // The subset ends at "]" then ">", outside the quoted values and comments of
                // its declarations.
                qsizetype j = bracket + 1;
                for (;;) {
                    if (j >= aHead.size())
                        return {};
                    const char c = aHead[j];
                    // Jumps to the matching quote of the same kind, so a "]" within a value such
                    // as "a]>b" does not end the subset.
                    if (c == '"' || c == '\'') {
                        j = aHead.indexOf(c, j + 1);
                        if (j < 0)
                            return {};
                        ++j;
                    } else if (aHead.mid(j, 4) == "<!--") {
                        j = aHead.indexOf("-->", j + 4);
                        if (j < 0)
                            return {};
                        j += 3;
                    } else if (c == ']') {
                        ++j;
                        while (j < aHead.size() && QByteArrayView(" \t\r\n").contains(aHead[j]))
                            ++j;
                        if (j >= aHead.size() || aHead[j] != '>')
                            return {};
                        i = j + 1;
                        break;
                    } else {
                        ++j;
                    }
                }
            } else {
                i = close + 1;
            }
        } else if (aHead.mid(i, 2) == "<?" || aHead.mid(i, 2) == "<!") {
            const qsizetype end = aHead.indexOf('>', i + 2);
            if (end < 0)
                return {};
            i = end + 1;
        } else {
            // The name runs to the first blank, "/" or ">", and a namespace prefix is dropped:
            // <kml:kml xmlns... gives "kml". Letter case is kept, and DetectConvertInput compares
            // it exactly.
            qsizetype end = i + 1;
            while (end < aHead.size() && !QByteArrayView(" \t\r\n/>").contains(aHead[end]))
                ++end;
            QByteArray name = aHead.mid(i + 1, end - i - 1);
            if (const qsizetype colon = name.indexOf(':'); colon >= 0)
                name = name.mid(colon + 1);
            return name;
        }
    }
}

/// True when the text starts with the header of an ESRI ASCII grid.
bool ConvertLooksLikeEsriGrid(const QByteArray &aHead)
{
    static const char *const keys[] = {"ncols", "nrows", "xllcorner", "yllcorner", "xllcenter", "yllcenter",
                                       "cellsize", "nodata_value"};
    const QByteArray first = aHead.left(64).trimmed().toLower();
    // The keyword must be followed by a blank or tab: "NCOLS 4" matches after lowering, "ncols4"
    // does not. The size test comes first so that the character after the keyword exists before it
    // is read.
    for (const char *key : keys)
        if (first.startsWith(key) && first.size() > qsizetype(std::strlen(key)) &&
            QByteArrayView(" \t").contains(first[std::strlen(key)]))
            return true;
    return false;
}

/// True when the text starts with the first group of a DXF file: code 0 and SECTION (or a
/// comment group, code 999).
bool ConvertLooksLikeDxf(const QByteArray &aHead)
{
    QList<QByteArray> lines = aHead.left(512).split('\n');
    if (lines.size() < 2)
        return false;
    // Trimming removes the padding of the group code and the carriage return of CR LF files, so "
    // 0\r" compares equal to "0". After code 999 the value is free text and is not looked at.
    const QByteArray code = lines[0].trimmed();
    const QByteArray value = lines[1].trimmed();
    return (code == "0" && value == "SECTION") || code == "999";
}

} // namespace

TConvertInput DetectConvertInput(const QString &aPath)
{
    const QByteArray head = ConvertFileHead(aPath);
    if (ConvertLooksLikeDxf(head))
        return TConvertInput::Dxf;
    const QByteArray root = ConvertXmlRootName(head);
    if (root == "LandXML")
        return TConvertInput::LandXml;
    if (root == "kml")
        return TConvertInput::Kml;
    // Any other root name counts as GML, so the named roots must be tested before this line.
    if (!root.isEmpty())
        return TConvertInput::Gml;
    if (ConvertLooksLikeEsriGrid(head))
        return TConvertInput::EsriGrid;
    return TConvertInput::Ogr;
}

TConvertOutput ConvertOutputForName(const QString &aPath)
{
    // suffix() takes what follows the last dot, so "plan.v2.SHP" gives "shp".
    const QString suffix = QFileInfo(aPath).suffix().toLower();
    if (suffix == QLatin1String("dxf"))
        return TConvertOutput::Dxf;
    if (suffix == QLatin1String("shp"))
        return TConvertOutput::Shapefile;
    if (suffix == QLatin1String("gml"))
        return TConvertOutput::Gml;
    if (suffix == QLatin1String("geojson") || suffix == QLatin1String("json"))
        return TConvertOutput::GeoJson;
    if (suffix == QLatin1String("kml"))
        return TConvertOutput::Kml;
    return TConvertOutput::Unknown;
}

QString ConvertInputName(TConvertInput aFormat)
{
    switch (aFormat) {
    case TConvertInput::Dxf: return QStringLiteral("DXF");
    case TConvertInput::Gml: return QStringLiteral("GML");
    case TConvertInput::LandXml: return QStringLiteral("LandXML");
    case TConvertInput::Kml: return QStringLiteral("KML");
    case TConvertInput::EsriGrid: return QStringLiteral("ESRI ASCII grid");
    case TConvertInput::Ogr: return QStringLiteral("OGR");
    }
    // Reached only by a value outside the enumeration; the switch has no default, which lets
    // compilers warn when a new format is not handled.
    return QString();
}

QString ConvertFormatUnsupported(const QString &aFormatName)
{
    return TranslateUserMsg(QStringLiteral("msgCliFormatUnsupported"),
                            QStringLiteral("Ten format nie jest obsługiwany: %1"))
        .arg(aFormatName);
}

TConvertReadResult ReadConvertInput(TConvertInput aFormat, const std::shared_ptr<ICadModelDocument> &aDocument,
                                    TConvertContext &aContext)
{
    switch (aFormat) {
    case TConvertInput::Dxf: return ReadDxfInput(aDocument, aContext);
    case TConvertInput::Gml: return ReadGmlInput(aDocument, aContext);
    case TConvertInput::LandXml: return ReadLandXmlInput(aDocument, aContext);
    case TConvertInput::EsriGrid: return ReadEsriGridInput(aDocument, aContext);
    // KML is detected apart so that reports can name it, but it is read by the same reader as the
    // other OGR sources.
    case TConvertInput::Kml:
    case TConvertInput::Ogr: return ReadOgrInput(aDocument, aContext);
    }
    return {ConvertFormatUnsupported(ConvertInputName(aFormat)), {}, {}};
}

namespace {

std::atomic<int> gConvertBatchSize{65536};
std::atomic<int> gConvertBatchesWritten{0};
// Unlike the two counters this is not atomic, so it must not be set while another thread may be
// fetching it.
std::function<void()> gConvertBetweenReadings;

} // namespace

int ConvertBatchSize()
{
    return gConvertBatchSize.load();
}

void SetConvertBatchSize(int aSize)
{
    // Zero and negative sizes become 1: with a threshold of 0 even an empty model space would
    // count as a full batch.
    gConvertBatchSize.store(std::max(aSize, 1));
}

int ConvertBatchesWritten()
{
    return gConvertBatchesWritten.load();
}

void NoteConvertBatchesWritten(int aBatches)
{
    gConvertBatchesWritten.store(aBatches);
}

void SetConvertBetweenReadings(std::function<void()> aHook)
{
    gConvertBetweenReadings = std::move(aHook);
}

std::function<void()> ConvertBetweenReadings()
{
    // Returns a copy, which is empty until a hook is set; calling an empty std::function throws,
    // so test it first.
    return gConvertBetweenReadings;
}

TConvertWriteResult WriteConvertOutput(TConvertOutput aFormat, const std::shared_ptr<ICadModelDocument> &aDocument,
                                       TConvertContext &aContext)
{
    // Reset before the writer is chosen, so that a writer which notes no batches does not leave
    // the count of the previous conversion standing.
    NoteConvertBatchesWritten(0);
    switch (aFormat) {
    case TConvertOutput::Dxf: return WriteDxfOutput(aDocument, aContext);
    case TConvertOutput::Shapefile:
    case TConvertOutput::Gml:
    case TConvertOutput::GeoJson: return WriteOgrOutput(aFormat, aDocument, aContext);
    case TConvertOutput::Kml: return WriteKmlOutput(aDocument, aContext);
    case TConvertOutput::Unknown: break;
    }
    // An unknown output is reported by the extension of its name, as there is no format name to
    // give.
    return {ConvertFormatUnsupported(QFileInfo(aContext.Output).suffix()), {}, {}};
}
