// Schema and producer detection of GML files by markers in their raw text lines.
#include "GmlDetection.h"

#include "Lang.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Bytes read at a time; a line longer than this is scanned in pieces.
constexpr qint64 BlockSize = 1 << 20;

// Lines DetectGmlSchema looks at: the namespace declarations sit in the header.
constexpr int SchemaLineLimit = 40;

/// Markers of one scan; a line's result is the set of markers it contains.
struct TMarker {
    std::string Text;
    int Group; // index of the group the marker belongs to (its row of the table)
};

using TLineMask = quint32; // one bit per group
static_assert(sizeof(TLineMask) * 8 >= 16, "room for every group of a table");

enum class TScanEnd { EndOfFile, Stopped, Failed };

/// \brief Splits a file into lines (LF, CR LF or a lone CR) and reports, line by line, the groups
/// of markers each line contains. A marker is found also when it straddles two blocks of the
/// same line: the tail of the previous block is kept as a carry.
class TLineMarkerScanner
{
public:
    explicit TLineMarkerScanner(std::vector<TMarker> aMarkers) : FMarkers(std::move(aMarkers))
    {
        FMarkers.erase(std::remove_if(FMarkers.begin(), FMarkers.end(), [](const TMarker &m) { return m.Text.empty(); }),
                       FMarkers.end());
        for (const TMarker &m : FMarkers)
            FMaxLen = std::max(FMaxLen, m.Text.size());
    }

    /// \brief Feeds the lines of aFile to aOnLine (mask of the groups found) until it returns
    /// true, aMaxLines lines have been seen (a negative limit: no limit) or the file ends. The
    /// last line counts even without a line end.
    TScanEnd Scan(QFile &aFile, int aMaxLines, const std::function<bool(TLineMask)> &aOnLine)
    {
        std::vector<char> block(static_cast<size_t>(BlockSize));
        int lines = 0;
        bool lineOpen = false; // the current line has at least one byte, or started after a CR
        bool afterCR = false;  // the previous byte was a CR: an LF right after it ends nothing
        FMask = 0;
        FCarry.clear();
        for (;;) {
            const qint64 got = aFile.read(block.data(), BlockSize);
            if (got < 0)
                return TScanEnd::Failed;
            if (got == 0)
                break;
            const char *p = block.data();
            const char *end = p + got;
            while (p < end) {
                if (afterCR && *p == '\n') {
                    afterCR = false;
                    ++p;
                    continue;
                }
                afterCR = false;
                const char *sep = std::find_if(p, end, [](char c) { return c == '\n' || c == '\r'; });
                if (sep > p) {
                    ScanPiece(std::string_view(p, size_t(sep - p)));
                    lineOpen = true;
                }
                if (sep == end)
                    break; // the line goes on in the next block
                afterCR = *sep == '\r';
                p = sep + 1;
                ++lines;
                const TLineMask mask = FMask;
                FMask = 0;
                FCarry.clear();
                lineOpen = false;
                if (aOnLine(mask))
                    return TScanEnd::Stopped;
                if (aMaxLines >= 0 && lines >= aMaxLines)
                    return TScanEnd::Stopped;
            }
        }
        if (lineOpen && aOnLine(FMask))
            return TScanEnd::Stopped;
        return TScanEnd::EndOfFile;
    }

private:
    void ScanPiece(std::string_view aPiece)
    {
        if (FMaxLen == 0)
            return;
        // A marker across the boundary between the carry and this piece.
        if (!FCarry.empty()) {
            std::string joint = FCarry;
            joint.append(aPiece.substr(0, FMaxLen - 1));
            Find(joint);
        }
        Find(aPiece);
        // Keep the tail of the line so far: a marker may begin there and end in the next piece.
        FCarry.append(aPiece.substr(aPiece.size() > FMaxLen ? aPiece.size() - (FMaxLen - 1) : 0));
        if (FCarry.size() > FMaxLen - 1)
            FCarry.erase(0, FCarry.size() - (FMaxLen - 1));
    }

    void Find(std::string_view aText)
    {
        for (const TMarker &m : FMarkers)
            if (!(FMask & (TLineMask(1) << m.Group)) && aText.find(m.Text) != std::string_view::npos)
                FMask |= TLineMask(1) << m.Group;
    }

    std::vector<TMarker> FMarkers;
    size_t FMaxLen = 0;
    TLineMask FMask = 0;
    std::string FCarry;
};

std::string Utf8(const QString &aText)
{
    return aText.toStdString();
}

// Rows of the producer table, in the order they are tried within a line, with their results.
enum TProducerRow { prDescription, prSite, prEwmapa, prGeoInfo, prWega, prAdv, prWfs, prCartoObject, prCount };
constexpr std::array<int, prCount> ProducerRowResult = {gpDescribedSystem, gpProducerSite, gpEwmapa, gpGeoInfo,
                                                        gpWega,            gpAdv,          gpWfs,    gpUnknown};

std::vector<TMarker> ProducerMarkers(const TGmlProducerSettings &s)
{
    std::vector<TMarker> m = {
        {"<gml:description>Ukl.", prDescription},
        {Utf8(s.ProducerSiteHost), prSite},
        {"EWMAPA", prEwmapa},
        {"Eksporter: EWOPIS ", prEwmapa},
        {"<bt:KR_ObiektKarto gml:id=\"OBIEKT_KARTO", prGeoInfo},
        {"GEO-INFO ", prGeoInfo},
        {"Utworzono w:    WEGA", prWega},
        {"/namespaces/adv/", prAdv},
        {"<wfs:FeatureCollection", prWfs},
        {":dzialki>", prWfs},
        {":budynki>", prWfs},
        {":Osnowa_wysokosciowa>", prWfs},
        {":Osnowa_pozioma>", prWfs},
        {":kontury_klasyfikacyjne>", prWfs},
        {":uzytki>", prWfs},
        {":transakcje>", prWfs},
        {"obiektPrzedstawiany", prCartoObject},
    };
    // A setting left empty switches its marker off (an empty text would match every line).
    if (!s.ThirdProgramName.isEmpty())
        m.push_back({"Utworzono w: " + Utf8(s.ThirdProgramName), prEwmapa});
    if (!s.GeoportalMapServiceHost.isEmpty())
        m.push_back({"://" + Utf8(s.GeoportalMapServiceHost), prWfs});
    if (!s.CountyServicesHost.isEmpty())
        m.push_back({Utf8(s.CountyServicesHost) + "/ewns", prWfs});
    return m;
}

} // namespace

TGmlProducerSettings &GmlProducerSettings()
{
    static TGmlProducerSettings settings;
    return settings;
}

int DetectGmlSchema(const QString &aFileName)
{
    enum { grTag, grBaseModel };
    TLineMarkerScanner scanner({
        {"\"bazaDanychObiektowTopograficznych500:1.0\"", grTag},
        {"\"geodezyjnaEwidencjaSieciUzbrojeniaTerenu:1.0\"", grTag},
        {"\"ewidencjaGruntowIBudynkow:1.0\"", grTag},
        {"urn:gugik:specyfikacje:gmlas:modelPodstawowy:1.0", grBaseModel},
    });
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    bool tag = false;
    bool baseModel = false;
    const TScanEnd end = scanner.Scan(file, SchemaLineLimit, [&](TLineMask mask) {
        tag = tag || (mask & (1u << grTag));
        baseModel = baseModel || (mask & (1u << grBaseModel));
        return false;
    });
    if (end == TScanEnd::Failed)
        return 0;
    if (tag && baseModel)
        return -3;
    if (tag)
        return 3;
    if (baseModel)
        return 2;
    return 0;
}

int DetectGmlType(const QString &aFileName)
{
    return DetectGmlProducer(aFileName);
}

int DetectGmlProducer(const QString &aFileName)
{
    return DetectGmlProducer(aFileName, GmlProducerSettings());
}

int DetectGmlProducer(const QString &aFileName, const TGmlProducerSettings &aSettings)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EGmlDetectError(TranslateUserMsg(QStringLiteral("msgGmlCannotOpen"),
                                               QStringLiteral("Nie można otworzyć pliku GML \"%1\": %2"))
                                  .arg(aFileName, file.errorString()),
                              aFileName);
    TLineMarkerScanner scanner(ProducerMarkers(aSettings));
    int result = gpUnknown;
    const TScanEnd end = scanner.Scan(file, -1, [&](TLineMask mask) {
        if (mask == 0)
            return false;
        // The lowest row found in the line decides.
        for (int row = 0; row < prCount; ++row)
            if (mask & (1u << row)) {
                result = ProducerRowResult[size_t(row)];
                break;
            }
        return true;
    });
    if (end == TScanEnd::Failed)
        throw EGmlDetectError(TranslateUserMsg(QStringLiteral("msgGmlReadFailed"),
                                               QStringLiteral("Błąd odczytu pliku GML \"%1\": %2"))
                                  .arg(aFileName, file.errorString()),
                              aFileName);
    return result;
}
