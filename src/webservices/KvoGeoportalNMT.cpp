/*
 * Fetches the terrain-model sheets that cover a rectangle picked in the CAD and leaves them as
 * files in one target folder. The index service is asked about a point, its page is parsed into a
 * list of sheets, and the first list goes to the callback for a choice. The chosen sheets become
 * templates: once downloaded, their extent gives the step of a grid walk over the rectangle, which
 * asks the index again for a cell and takes sheets of the same kind. Start must come first, since
 * it sets the rectangle, the start point and the reference that keeps the downloader alive. After
 * it the steps call or post one another until Finish, and they end early on a cancel or an error.
 * Hosts, index year and target folder are shared by all runs and guarded by one mutex.
 */
#include "KvoGeoportalNMT.h"

#include "AsyncExec.h"
#include "AsyncMan.h"
#include "CadClientApplicationIntf.h"
#include "CadModelAscReader.h"
#include "CadModelProjectionsTools.h"
#include "CadLinkServices.h"
#include "GeoportalCommon.h"
#include "GeoportalUtils.h"
#include "SimpleCoordinateTransformer.h"
#include "common/AppIniFile.h"
#include "common/CacheInfo.h"
#include "common/RvxInetTools.h"
#include "common/RvxUtils.h"
#include "common/SysErrors.h"
#include "common/UrlBuilder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QStandardPaths>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace {

// The error of a run whose sheet was obtained but could not be placed in the target folder.
constexpr int kTargetCopyFailed = 1;
// An index answer is a small HTML page; anything far larger is no answer.
constexpr qint64 kMaxIndexAnswerBytes = 16 * 1024 * 1024;
const char *const kIndexPath = "/wss/service/PZGIK/NMT/WMS/SkorowidzeUkladEVRF2007";
const char *const kSheetPath = "/NumDaneWys/NMT";
// The script call that opens a sheet's record in the index page; ReadFromText expects the whole
// record on one line.
const char *const kRecordStart = "skor_NMT_wg_akt.push({";

// Guards the three variables below. It is held just long enough to copy a value, because the index
// query reads the hosts and the year from inside a task.
QMutex gNmtLock;
// An empty field means that this host was not set, and GetNMTHosts then looks in the settings
// file.
TNMTHosts gHostsSet;
// Zero or less stands for the current calendar year.
int gIndexYear = 0;
// Kept without a trailing separator. Start fills it when it is still empty, and later runs then
// reuse that folder.
QString gTargetFolder;

// Blanks and double quotes off both ends.
QString StripValue(const QString &aValue)
{
    qsizetype b = 0, e = aValue.size();
    auto strip = [](QChar c) { return c.isSpace() || c == QLatin1Char('"'); };
    while (b < e && strip(aValue.at(b)))
        ++b;
    // Stopping at b matters for a value made of quotes and blanks alone: for two quotes b is
    // already 2, so e stays 2 and the result is empty instead of having a negative length.
    while (e > b && strip(aValue.at(e - 1)))
        --e;
    return aValue.mid(b, e - b);
}

// A file name that stays inside the folder it is written to.
bool IsPlainFileName(const QString &aName)
{
    // The name is empty when a URL ends with a slash, and the two dot names are folders. The
    // backslash is refused on all platforms because it separates folders on Windows.
    return !aName.isEmpty() && aName != QLatin1String(".") && aName != QLatin1String("..") &&
           !aName.contains(QLatin1Char('/')) && !aName.contains(QLatin1Char('\\')) && !aName.contains(QChar(0));
}

// A host that fails the check is replaced as a whole, never repaired, so a bad settings entry
// gives the default.
QString NormalizedHost(const QString &aValue, const QString &aDefault)
{
    const QString host = aValue.trimmed();
    return IsValidGeoportalHost(host) ? host : aDefault;
}

// The strict overlap of two rectangles given by any two opposite corners.
bool RectsOverlap(const TCadRect3D &a, const TCadRect3D &b)
{
    // The corners are sorted first, as a picked rectangle may run right to left or downwards.
    // Touching edges do not overlap: for 0..10 and 10..20 the test is 10 < 10. For the same reason
    // a rectangle without width or height overlaps nothing.
    const double aMinX = std::min(a.Left, a.Right), aMaxX = std::max(a.Left, a.Right);
    const double aMinY = std::min(a.Top, a.Bottom), aMaxY = std::max(a.Top, a.Bottom);
    const double bMinX = std::min(b.Left, b.Right), bMaxX = std::max(b.Left, b.Right);
    const double bMinY = std::min(b.Top, b.Bottom), bMaxY = std::max(b.Top, b.Bottom);
    return std::max(aMinX, bMinX) < std::min(aMaxX, bMaxX) && std::max(aMinY, bMinY) < std::min(aMaxY, bMaxY);
}

// Going through an integer keeps large coordinates whole; QString::number on the double would turn
// 1234567 into 1.23457e+06. Halves give 2 for 2.5 and 4 for 3.5.
QString RoundedText(double aValue)
{
    // Halves to even (the default rounding mode).
    return QString::number(static_cast<qint64>(std::nearbyint(aValue)));
}

} // namespace

// ---- one sheet ---------------------------------------------------------------------------------

QString TNumerycznyModelTerenu::URLFileName() const
{
    // Without a slash lastIndexOf gives -1, so the whole text is the name. A query part would stay
    // in the name, which is why ReadFromText refuses names with a question mark.
    return fFileURL.mid(fFileURL.lastIndexOf(QLatin1Char('/')) + 1);
}

bool TNumerycznyModelTerenu::IsInCache() const
{
    return !fFileURL.isEmpty() && !TCacheInfo::GetFileName(CacheKey()).isEmpty();
}

// Decides which sheets of a later index answer continue the user's choice. The fields are compared
// as exact text, so "0.1" and "0.10" differ. Date and sheet number are left out, since
// neighbouring sheets differ in them.
bool TNumerycznyModelTerenu::IsLikeTemplate(const TNumerycznyModelTerenu &aTemplate) const
{
    return fFormat == aTemplate.fFormat && fCharakterystykaPrzestrzenna == aTemplate.fCharakterystykaPrzestrzenna &&
           fBladSredniWysokosci == aTemplate.fBladSredniWysokosci &&
           fUkladWspolrzednychPoziomych == aTemplate.fUkladWspolrzednychPoziomych &&
           fUkladWspolrzednychPionowych == aTemplate.fUkladWspolrzednychPionowych;
}

// Fills the sheet from "name:value" items. The date is checked before the first field is assigned,
// so a sheet that throws EConvertError keeps its former values. Other missing fields become empty
// text.
void TNumerycznyModelTerenu::ReadFromStrings(const QStringList &aStrings)
{
    QHash<QString, QString> values;
    for (const QString &item : aStrings) {
        const qsizetype colon = item.indexOf(QLatin1Char(':'));
        if (colon < 0)
            values.insert(item, QString());
        else
            values.insert(item.left(colon), item.mid(colon + 1));
    }
    const QString date = values.value(QStringLiteral("aktualnosc"));
    const QDate aktualnosc = QDate::fromString(date, QStringLiteral("yyyy-MM-dd"));
    if (!aktualnosc.isValid() || date.size() != 10)
        throw EConvertError(QStringLiteral("Niepoprawny format danych"));
    fAktualnosc = aktualnosc;
    // The comparison ignores case; a missing value or any other word counts as not filled.
    fCalyArkuszWypelnionyTrescia =
        values.value(QStringLiteral("calyArkuszWypelnionyTrescia")).toUpper() == QLatin1String("TAK");
    fFileURL = values.value(QStringLiteral("url"));
    fGodlo = values.value(QStringLiteral("godlo"));
    fFormat = values.value(QStringLiteral("format"));
    fCharakterystykaPrzestrzenna = values.value(QStringLiteral("charakterystykaPrzestrzenna"));
    fBladSredniWysokosci = values.value(QStringLiteral("bladSredniWysokosci"));
    fUkladWspolrzednychPoziomych = values.value(QStringLiteral("ukladWspolrzednychPoziomych"));
    fUkladWspolrzednychPionowych = values.value(QStringLiteral("ukladWspolrzednychPionowych"));
    fModulArchiwizacji = values.value(QStringLiteral("modulArchiwizacji"));
    fNumerZgloszeniaPracy = values.value(QStringLiteral("numerZgloszeniaPracy"));
    fZrDanych = values.value(QStringLiteral("zrDanych"));
}

// Takes the sheet's extent from the header of the downloaded file, with Top as the larger Y.
// NextCell uses this extent as its grid cell. When the file cannot be read the result is false and
// fTail keeps what it had.
bool TNumerycznyModelTerenu::ReadFromASCFile()
{
    try {
        TAscReader reader(fFileName);
        if (!reader.ReadFileProperties())
            return false;
        TCadPoint3D bottomLeft{}, topRight{};
        reader.GetBoundingBox(bottomLeft, topRight);
        fTail.Left = bottomLeft.X;
        fTail.Right = topRight.X;
        fTail.Top = topRight.Y;
        fTail.Bottom = bottomLeft.Y;
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

void TNumerycznyModelTerenu::ResetCache()
{
    if (!fFileURL.isEmpty())
        TCacheInfo::Reset(CacheKey());
}

// ---- the index answer --------------------------------------------------------------------------

TNumeryczneModeleTerenu &TNumeryczneModeleTerenu::ReadFromFile(const QString &aFileName)
{
    QFile file(aFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Nie mogę odczytać pliku ") + aFileName);
    // Checked before readAll, so an oversized answer never reaches memory. Exactly 16 MiB,
    // 16777216 bytes, is still accepted.
    if (file.size() > kMaxIndexAnswerBytes)
        throw Exception(QStringLiteral("Za duży plik ") + aFileName);
    const QByteArray bytes = file.readAll();
    // A byte order mark decides the encoding. Without one the page is read as windows-1250, or as
    // Latin-1 where Qt has no decoder for that name.
    const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(bytes);
    QString text;
    if (bom) {
        QStringDecoder decoder(*bom);
        text = decoder(bytes);
    } else {
        QStringDecoder decoder("windows-1250");
        text = decoder.isValid() ? decoder(bytes) : QString::fromLatin1(bytes);
    }
    return ReadFromText(text);
}

// Appends the sheets found in the page to this list, so a second call adds to the first. Lines
// that do not open like a sheet record are passed over, which lets the surrounding HTML through
// unparsed.
TNumeryczneModeleTerenu &TNumeryczneModeleTerenu::ReadFromText(const QString &aText)
{
    const QString start = QString::fromLatin1(kRecordStart);
    // Only records whose file lies on the configured host over https are sheets.
    const QString recordStart =
        start + QStringLiteral("url:\"https://") + GetNMTHosts().SheetHost + QString::fromLatin1(kSheetPath);
    const QStringList lines = aText.split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    for (const QString &raw : lines) {
        const QString line = raw.trimmed();
        if (!line.startsWith(recordStart) || line.size() < start.size() + 3)
            continue;
        const QString body = line.mid(start.size(), line.size() - start.size() - 3);
        QStringList pairs;
        for (const QString &item : body.split(QLatin1Char(','))) {
            const QString trimmed = item.trimmed();
            const qsizetype colon = trimmed.indexOf(QLatin1Char(':'));
            // An item without a colon is passed on as a bare name, which ReadFromStrings stores
            // with an empty value. Otherwise the name is trimmed and the value also loses its
            // quotes, so godlo:"N-34" becomes godlo:N-34.
            if (colon < 0)
                pairs << StripValue(trimmed);
            else
                pairs << trimmed.left(colon).trimmed() + QLatin1Char(':') + StripValue(trimmed.mid(colon + 1));
        }
        auto sheet = std::make_unique<TNumerycznyModelTerenu>();
        try {
            sheet->ReadFromStrings(pairs);
        } catch (const Exception &) {
            break; // a bad record ends the reading; the sheets read so far stay
        }
        // The file name becomes a file of the target folder: it must stay a plain name there.
        if (!IsPlainFileName(sheet->URLFileName()) || sheet->URLFileName().contains(QLatin1Char('?')))
            continue;
        push_back(std::move(sheet));
    }
    // Newest first. The stable sort keeps sheets of the same date in the order of the page.
    std::stable_sort(begin(), end(), [](const auto &a, const auto &b) { return a->Aktualnosc() > b->Aktualnosc(); });
    return *this;
}

// ---- settings and the index query --------------------------------------------------------------

TNMTHosts DefaultNMTHosts()
{
    return {QStringLiteral("mapy.geoportal.gov.pl"), QStringLiteral("opendata.geoportal.gov.pl")};
}

// Resolves each host by itself: the value set in the program, then the settings file, then the
// default. The lock is released before the settings are read, so file access does not hold up
// other threads.
TNMTHosts GetNMTHosts()
{
    TNMTHosts set;
    {
        QMutexLocker lock(&gNmtLock);
        set = gHostsSet;
    }
    const TNMTHosts defaults = DefaultNMTHosts();
    const QString section = QStringLiteral("Geoportal");
    if (set.IndexHost.isEmpty())
        set.IndexHost = NormalizedHost(
            AppIniReadString(section, QStringLiteral("NMTSkorowidze"), defaults.IndexHost), defaults.IndexHost);
    if (set.SheetHost.isEmpty())
        set.SheetHost = NormalizedHost(
            AppIniReadString(section, QStringLiteral("NMTArkusze"), defaults.SheetHost), defaults.SheetHost);
    return set;
}

// An empty or invalid host clears the earlier setting, and GetNMTHosts goes back to the settings
// file for it.
void SetNMTHosts(const TNMTHosts &aHosts)
{
    QMutexLocker lock(&gNmtLock);
    gHostsSet.IndexHost = aHosts.IndexHost.isEmpty() ? QString() : NormalizedHost(aHosts.IndexHost, QString());
    gHostsSet.SheetHost = aHosts.SheetHost.isEmpty() ? QString() : NormalizedHost(aHosts.SheetHost, QString());
}

int NMTIndexYear()
{
    QMutexLocker lock(&gNmtLock);
    return gIndexYear > 0 ? gIndexYear : QDate::currentDate().year();
}

// Passing 0 returns to the calendar year.
void SetNMTIndexYear(int aYear)
{
    QMutexLocker lock(&gNmtLock);
    gIndexYear = aYear;
}

// Everything up to 2021 shares one layer, and later years have one each: 2023 gives
// SkorowidzeNMT2021iStarsze,SkorowidzeNMT2022,SkorowidzeNMT2023. For 2021 or earlier the list
// holds just the first layer.
QString NMTIndexLayers(int aYear)
{
    QStringList layers{QStringLiteral("SkorowidzeNMT2021iStarsze")};
    for (int year = 2022; year <= aYear; ++year)
        layers << QStringLiteral("SkorowidzeNMT%1").arg(year);
    return layers.join(QLatin1Char(','));
}

// Builds a WMS GetFeatureInfo request in EPSG:2180, so aPoint must already be in the 1992 system.
QString NMTIndexQueryURL(const TCadPoint3D &aPoint)
{
    const QString layers = NMTIndexLayers(NMTIndexYear());
    // WMS 1.3.0 follows the axis order of the coordinate system, which for EPSG:2180 is northing
    // first, hence Y before X. The point X 500000, Y 300000 gives 300000,500000,300050,500050.
    const QString bbox = QStringList{RoundedText(aPoint.Y), RoundedText(aPoint.X), RoundedText(aPoint.Y + 50),
                                     RoundedText(aPoint.X + 50)}
                             .join(QLatin1Char(','));
    IURLBuilderPtr url =
        NewURLBuilder(QStringLiteral("http://") + GetNMTHosts().IndexHost + QString::fromLatin1(kIndexPath), QLatin1Char(','));
    // No image is wanted, but the protocol defines the queried spot as a pixel of one. Of 101
    // pixels, numbered from 0, pixel 50 is the middle, so the question is about the middle of the
    // box. The layers in query_layers must also appear in layers.
    url->AddParam(QStringLiteral("service"), QStringLiteral("WMS"))
        .AddParam(QStringLiteral("request"), QStringLiteral("GetFeatureInfo"))
        .AddParam(QStringLiteral("version"), QStringLiteral("1.3.0"))
        .AddParam(QStringLiteral("layers"), layers)
        .AddParam(QStringLiteral("styles"), QString())
        .AddParam(QStringLiteral("CRS"), QStringLiteral("EPSG:2180"))
        .AddParam(QStringLiteral("bbox"), bbox)
        .AddParam(QStringLiteral("width"), QStringLiteral("101"))
        .AddParam(QStringLiteral("height"), QStringLiteral("101"))
        .AddParam(QStringLiteral("format"), QStringLiteral("image/png"))
        .AddParam(QStringLiteral("transparent"), QStringLiteral("true"))
        .AddParam(QStringLiteral("query_layers"), layers)
        .AddParam(QStringLiteral("i"), QStringLiteral("50"))
        .AddParam(QStringLiteral("j"), QStringLiteral("50"))
        .AddParam(QStringLiteral("info_format"), QStringLiteral("text/html"));
    return url->Build();
}

// Blocks for the download, so it is run inside a task. aList is filled on gprOK and null
// otherwise; a page without a usable sheet counts as gprNoValidAnswer, not as an empty success.
int QueryNMTSheetIndex(const TCadPoint3D &aPoint, std::unique_ptr<TNumeryczneModeleTerenu> &aList)
{
    aList.reset();
    QString fileName;
    try {
        fileName = UniqueTempName() + QStringLiteral(".html");
    } catch (const std::exception &) {
        return TGeoportalCommon::gprUnknown;
    }
    int result = TGeoportalCommon::gprOK;
    if (!DownloadFile(NMTIndexQueryURL(aPoint), fileName)) {
        result = TGeoportalCommon::gprConnection;
    } else {
        try {
            auto list = std::make_unique<TNumeryczneModeleTerenu>();
            list->ReadFromFile(fileName);
            if (list->empty())
                result = TGeoportalCommon::gprNoValidAnswer;
            else
                aList = std::move(list);
        } catch (const std::exception &) {
            result = TGeoportalCommon::gprUnknown;
        }
    }
    // Reached after a failed download and a failed parse as well, so the temporary page does not
    // stay behind.
    QFile::remove(fileName);
    return result;
}

QString NMTTargetFolder()
{
    QMutexLocker lock(&gNmtLock);
    return gTargetFolder;
}

// Drops trailing separators because TargetFile adds its own: "/data/nmt//" is stored as
// "/data/nmt". A single character is left alone, so the root folder "/" does not become empty,
// which would mean that no folder is set.
void SetNMTTargetFolder(const QString &aFolder)
{
    QString folder = aFolder;
    while (folder.size() > 1 && (folder.endsWith(QLatin1Char('/')) || folder.endsWith(QDir::separator())))
        folder.chop(1);
    QMutexLocker lock(&gNmtLock);
    gTargetFolder = folder;
}

// ---- the downloader ----------------------------------------------------------------------------

std::shared_ptr<TNumerycznyModelTerenuKaruzela>
TNumerycznyModelTerenuKaruzela::Create(std::shared_ptr<ICallback> aCallback)
{
    // The object must be owned by a shared pointer from the start, since Start, Post and the
    // download steps call shared_from_this.
    return std::shared_ptr<TNumerycznyModelTerenuKaruzela>(new TNumerycznyModelTerenuKaruzela(std::move(aCallback)));
}

TNumerycznyModelTerenuKaruzela::TNumerycznyModelTerenuKaruzela(std::shared_ptr<ICallback> aCallback)
    : fCallback(std::move(aCallback))
{
}

TNumerycznyModelTerenuKaruzela::~TNumerycznyModelTerenuKaruzela() = default;

// Stays silent until Start has obtained the CAD application.
void TNumerycznyModelTerenuKaruzela::Prompt(const QString &aText)
{
    if (fCadAppl)
        fCadAppl->Prompt(fCallback ? fCallback->GetCadPrompt() : QString(), aText);
}

// Code 0 clears the text too, so a caller can pass a task's result together with the failure text
// without testing it first.
void TNumerycznyModelTerenuKaruzela::SetError(int aCode, const QString &aText)
{
    fError = aCode;
    fErrorStr = aCode == 0 ? QString() : aText;
}

// Queues the next step instead of calling it, so a long row of sheets does not nest one call
// inside another. The captured pointer keeps the downloader alive until the step has run.
void TNumerycznyModelTerenuKaruzela::Post(std::function<void(TNumerycznyModelTerenuKaruzela &)> aStep)
{
    auto self = shared_from_this();
    TAsyncExec::AsyncExec(std::make_shared<TAsyncData<int>>(0, false, [self, aStep](const int &) { aStep(*self); }));
}

// Needs a current download; the callers check fCurrentDownload first or have just set it.
QString TNumerycznyModelTerenuKaruzela::TargetFile() const
{
    return NMTTargetFolder() + QLatin1Char('/') + fCurrentDownload->URLFileName();
}

// Blocks while the user picks the area, then launches the first index query and returns 0; the
// sheets arrive later through the callback. When there is no CAD or no area, the returned code is
// the whole answer and Finished is not called.
int TNumerycznyModelTerenuKaruzela::Start()
{
    // An object serves one run. A second call changes nothing and gives the first run's error, or
    // -1 if there was none.
    if (fStarted)
        return fError != 0 ? fError : -1;
    fStarted = true;
    SetError(0, QString());
    if (!CadLinkServices().GetCadModelApplication(fCadAppl, capAutomatic) || !fCadAppl) {
        fCadAppl.reset();
        SetError(-2, QStringLiteral("Brak CADa"));
        return fError;
    }
    Prompt(QStringLiteral("Start -> "));
    if (NMTTargetFolder().isEmpty()) {
        QString folder;
        // The default is the folder of the active drawing, whose path may name a file or a folder.
        // A drawing without a path leads to the user's documents folder.
        if (const auto document = fCadAppl->Get_ActiveDocument()) {
            const QFileInfo info(document->Get_Path());
            if (!document->Get_Path().isEmpty())
                folder = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
        }
        if (folder.isEmpty())
            folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        SetNMTTargetFolder(folder);
    }
    const auto client = GetCadClientApplication();
    // The program's own window steps behind so that the area can be picked in the CAD. It is
    // brought back below whether or not the pick succeeded.
    if (client)
        client->AppSendToBack(true);
    TCadPoint3D first{}, second{};
    if (!fCadAppl->GetRect(QStringLiteral("Wskaż obszar:"), first, second)) {
        SetError(-1, QStringLiteral("Nie wskazano obszaru"));
    } else {
        // The corners stay in the order of picking, so Left may exceed Right and Top may exceed
        // Bottom. PrepareWalk reads the walking direction from that order.
        fOriginalArea.Left = first.X;
        fOriginalArea.Top = first.Y;
        fOriginalArea.Right = second.X;
        fOriginalArea.Bottom = second.Y;
        fProstokat = fOriginalArea;
        // The index and the walk work in the 1992 system. When the drawing's system is not
        // recognised or no transformer can be made, the rectangle is used as picked.
        const QString system = GetProjectionNameByPoint(first);
        std::shared_ptr<ICadModelCoordinateTransformer> transformer;
        if (!system.isEmpty() &&
            TCadModelCoordinateTransformer::TryCreate(std::make_shared<TSimpleCoordinateTransformer>(), system,
                                                      QStringLiteral("1992"), transformer) &&
            transformer) {
            // All four corners: a box turned by the transformation loses no sheet.
            const TCadRect3D &o = fOriginalArea;
            TCadPoint3D corners[4] = {{o.Left, o.Top, 0}, {o.Right, o.Top, 0}, {o.Right, o.Bottom, 0}, {o.Left, o.Bottom, 0}};
            bool ok = true;
            // The call stands before "&& ok" so that each corner is transformed even after a
            // failure. One failed corner keeps the picked rectangle whole instead of mixing two
            // systems.
            for (TCadPoint3D &c : corners)
                ok = transformer->TransformPoint(c) && ok;
            if (ok) {
                double minX = corners[0].X, maxX = minX, minY = corners[0].Y, maxY = minY;
                for (const TCadPoint3D &c : corners) {
                    minX = std::min(minX, c.X);
                    maxX = std::max(maxX, c.X);
                    minY = std::min(minY, c.Y);
                    maxY = std::max(maxY, c.Y);
                }
                // The picked direction stays: the walk starts at the first picked corner's side.
                fProstokat.Left = o.Right >= o.Left ? minX : maxX;
                // With Left 200 and Right 100, picked from right to left, Left receives maxX and
                // Right minX, so the X direction remains -1.
                fProstokat.Right = o.Right >= o.Left ? maxX : minX;
                fProstokat.Top = o.Bottom >= o.Top ? minY : maxY;
                fProstokat.Bottom = o.Bottom >= o.Top ? maxY : minY;
            }
        }
        // The run owns itself from here on, so the caller may drop its pointer; Finish gives this
        // reference up. PrepareWalk has to precede the query, which reads fStartX and fStartY.
        fSelf = shared_from_this();
        PrepareWalk();
        DownloadCurrentInfo();
    }
    if (client)
        client->AppBringToFront(true);
    Prompt(fError != 0 ? fErrorStr : QStringLiteral("Pobieram informacje o rodzajach arkuszy..."));
    return fError;
}

// Sets the directions that NextCell reuses and a first query point one unit inside the picked
// corner. Left 100 and Right 500 give direction 1 and start 101; Left 500 and Right 100 give -1
// and 499. If the rectangle is narrower than the step, as with 100 and 100.5, the start falls back
// to the edge.
void TNumerycznyModelTerenuKaruzela::PrepareWalk()
{
    const TCadRect3D &r = fProstokat;
    fDirectionX = r.Right > r.Left ? 1 : -1;
    fStartX = r.Left + fDirectionX;
    if (fDirectionX > 0 ? fStartX > r.Right : fStartX < r.Right)
        fStartX = r.Left;
    fDirectionY = r.Bottom >= r.Top ? 1 : -1;
    fStartY = r.Top + fDirectionY;
    if (fDirectionY > 0 ? fStartY > r.Bottom : fStartY < r.Bottom)
        fStartY = r.Top;
}

namespace {

// The list is held by a shared pointer so that the result stays copyable, which a unique pointer
// to the sheets would prevent.
struct TNmtIndexResult
{
    int Code = 0;
    std::shared_ptr<TNumeryczneModeleTerenu> List;
};

} // namespace

// Asks the index about (fStartX, fStartY) in a task and hands the answer to InfoArrived. The task
// body gets its own copy of the point and captures nothing, so it does not touch the downloader's
// fields.
void TNumerycznyModelTerenuKaruzela::DownloadCurrentInfo()
{
    auto self = shared_from_this();
    const TCadPoint3D point{fStartX, fStartY, 0};
    // Shared by the completion and cancel handlers, so that InfoArrived runs once even if both are
    // called.
    auto delivered = std::make_shared<bool>(false);
    auto deliver = [self, delivered](int aCode, const std::shared_ptr<TNumeryczneModeleTerenu> &aList) {
        if (*delivered)
            return;
        *delivered = true;
        // The sheets are moved into a list with a single owner, as InfoArrived and the callback
        // expect. The shared list keeps empty pointers, which is harmless because deliver acts
        // once.
        std::unique_ptr<TNumeryczneModeleTerenu> list;
        if (aList) {
            list = std::make_unique<TNumeryczneModeleTerenu>();
            for (auto &sheet : *aList)
                list->push_back(std::move(sheet));
        }
        self->InfoArrived(aCode, std::move(list));
    };
    auto task = TAsyncTask<TCadPoint3D, TNmtIndexResult>::Create(
        point,
        [](const TCadPoint3D &aPoint, const std::shared_ptr<ICancelable> &, TNmtIndexResult &aResult) {
            std::unique_ptr<TNumeryczneModeleTerenu> list;
            aResult.Code = QueryNMTSheetIndex(aPoint, list);
            aResult.List = std::move(list);
        },
        [deliver](const TNmtIndexResult &aResult) { deliver(aResult.Code, aResult.List); });
    task->SetOnCanceled([deliver](const TNmtIndexResult &aResult, int) {
        deliver(TGeoportalCommon::gprUserBreak, aResult.List);
    });
    std::shared_ptr<ICancelable> cancelable;
    task->Execute(cancelable);
}

// Takes one index answer. A nonzero code ends the whole run, whichever cell it came from; sheets
// already in the folder stay there.
void TNumerycznyModelTerenuKaruzela::InfoArrived(int aCode, std::unique_ptr<TNumeryczneModeleTerenu> aList)
{
    if (fFinished)
        return;
    if (aCode != 0) {
        QString text;
        if (!TGeoportalCommon::StrValueOfError(aCode, text))
            text = QStringLiteral("nieznany błąd");
        SetError(aCode, text);
        aList.reset();
        fCanceled = true;
        Prompt(fErrorStr);
        Finish();
        return;
    }
    if (!aList)
        aList = std::make_unique<TNumeryczneModeleTerenu>();
    // No template yet means that this is the answer for the first corner. The callback receives
    // the list and owns it, and the run then waits until SetUserNMTItems is called. Without a
    // callback the sheets already marked for download are taken.
    if (fTemplates.empty()) {
        if (fCallback)
            fCallback->ChooseSheets(*this, std::move(aList));
        else
            SetUserNMTItems(std::move(aList));
        return;
    }
    // During the walk the front template, whose grid is being followed, decides alone. A sheet
    // large enough to reach into several cells is queued once, because its key is already in
    // fUrlFileList.
    const TNumerycznyModelTerenu &first = *fTemplates.front();
    for (auto &sheet : *aList)
        if (!fUrlFileList.contains(sheet->CacheKey()) && sheet->IsLikeTemplate(first))
            sheet->CheckForDownload();
    SetNMTItems(std::move(aList), false);
}

// Answers ChooseSheets. The marked sheets become templates; a list that is null or has no marked
// sheet ends a run that has just begun.
void TNumerycznyModelTerenuKaruzela::SetUserNMTItems(std::unique_ptr<TNumeryczneModeleTerenu> aLista)
{
    SetNMTItems(std::move(aLista), true);
}

// Queues the marked sheets and decides how the run goes on: start downloading, finish, or move to
// the next cell.
void TNumerycznyModelTerenuKaruzela::SetNMTItems(std::unique_ptr<TNumeryczneModeleTerenu> aList, bool aAsTemplates)
{
    if (fFinished)
        return;
    int moved = 0;
    if (aList) {
        // ReadFromText puts the newest first, and reading backwards queues the oldest first: 2023,
        // 2021, 2019 are downloaded as 2019, 2021, 2023.
        for (auto it = aList->rbegin(); it != aList->rend(); ++it) {
            if (!*it || !(*it)->fCheckForDownload)
                continue;
            (*it)->fTemplate = aAsTemplates;
            // Noted when the sheet is queued, not when it arrives, so a later answer cannot queue
            // it again.
            fUrlFileList << (*it)->CacheKey();
            fDownloadList.push_back(std::move(*it));
            ++moved;
        }
        aList.reset();
    }
    if (!fCanceled && fError == 0 && moved > 0) {
        if (!fAsyncMan) {
            // The downloader owns the monitor, so a strong pointer in the monitor's handler would
            // keep both alive forever. A cancel just sets the flag, and the steps act on it when
            // they next run.
            std::weak_ptr<TNumerycznyModelTerenuKaruzela> weak = weak_from_this();
            fAsyncMan = TMainThreadAsync::TBuilder::Create([weak](TMainThreadAsync &) {
                            if (const auto self = weak.lock())
                                self->fCanceled = true;
                        })
                            ->WithTitleAndDescription(fCallback ? fCallback->GetCadPrompt() : QString(), QString())
                            ->Build();
        }
        // The total grows as the walk finds sheets: 2 chosen at the start and 1 from the next cell
        // make 3.
        fProgressMax += moved;
        UpdateMonitor();
        // When a download is under way, the new sheets wait and CurrentFileAvailable takes them
        // from the queue.
        if (!fCurrentDownload)
            StartNextDownload();
        return;
    }
    if (fCanceled || fError != 0) {
        Finish();
        return;
    }
    if (fTemplates.empty() && !fCurrentDownload && fDownloadList.empty()) {
        Finish(); // nothing chosen at the first corner: no message
        return;
    }
    // This cell brought nothing new, but templates remain, so the walk goes on.
    Post([](TNumerycznyModelTerenuKaruzela &aSelf) { aSelf.NextCell(true); });
}

void TNumerycznyModelTerenuKaruzela::UpdateMonitor()
{
    if (fAsyncMan)
        fAsyncMan->SetProgress(fProgressCurrent, fProgressMax, QString());
}

// The queue must not be empty; the callers check that first.
void TNumerycznyModelTerenuKaruzela::StartNextDownload()
{
    fCurrentDownload = std::move(fDownloadList.front());
    fDownloadList.erase(fDownloadList.begin());
    CurrentDownloadFrom();
}

// Looks for the sheet in the order of cost: the target folder, the cache, then the service. A file
// already in the folder under the sheet's name is used as it is and skips the copy.
void TNumerycznyModelTerenuKaruzela::CurrentDownloadFrom()
{
    if (fError != 0 || fFinished || !fCurrentDownload)
        return;
    const QString target = TargetFile();
    if (QFileInfo(target).isFile()) {
        fCurrentDownload->fFileName = target;
        CurrentFileAvailable();
        return;
    }
    const QString key = fCurrentDownload->CacheKey();
    const QString cached = TCacheInfo::GetFileName(key);
    if (!cached.isEmpty()) {
        fCurrentCacheFile = cached;
        Post([](TNumerycznyModelTerenuKaruzela &aSelf) { aSelf.CopyToTarget(); });
        return;
    }
    QString cacheFile;
    try {
        // The cache gives the path to write to before the download has begun, with an expiry of 12
        // months. The entry must therefore be dropped when the download fails or is cancelled,
        // which CopyToTarget does.
        cacheFile = TCacheInfo::SaveFile(key, QDateTime::currentDateTime().addMonths(12));
    } catch (const std::exception &) {
        cacheFile.clear();
    }
    if (cacheFile.isEmpty()) {
        SetError(-1, QStringLiteral("Błąd pobierania pliku z internetu."));
        TCacheInfo::Reset(key);
        Finish();
        return;
    }
    fCurrentCacheFile = cacheFile;
    struct TParams
    {
        QString URL;
        QString File;
    };
    auto self = shared_from_this();
    auto delivered = std::make_shared<bool>(false);
    auto task = TAsyncTask<TParams, int>::Create(
        TParams{fCurrentDownload->FileURL(), cacheFile},
        [](const TParams &aParams, const std::shared_ptr<ICancelable> &, int &aResult) {
            // A failed transfer may leave part of the file, which must not stay under the cache's
            // name.
            aResult = DownloadFile(aParams.URL, aParams.File) ? 0 : -1;
            if (aResult != 0)
                QFile::remove(aParams.File);
        },
        [self, delivered](const int &aResult) {
            if (*delivered)
                return;
            *delivered = true;
            // A result of 0 clears the error. CopyToTarget is called after a failure too, since it
            // drops the cache entry and finishes the run.
            self->SetError(aResult, QStringLiteral("Błąd pobierania pliku z internetu."));
            self->CopyToTarget();
        });
    task->SetOnCanceled([self, delivered, cacheFile](const int &, int) {
        if (*delivered)
            return;
        *delivered = true;
        self->fCanceled = true;
        QFile::remove(cacheFile);
        self->CopyToTarget();
    });
    std::shared_ptr<ICancelable> cancelable;
    task->Execute(cancelable);
}

// Places the cached file in the target folder, or winds the run up when the download failed or was
// cancelled.
void TNumerycznyModelTerenuKaruzela::CopyToTarget()
{
    if (fFinished || !fCurrentDownload)
        return;
    const QString folder = NMTTargetFolder();
    if (!fCanceled && fError == 0) {
        const QString target = TargetFile();
        // The sheet reaches the folder under a temporary name and gets its own when complete,
        // so that a reader of the folder never sees half a sheet.
        const QString partial = target + QStringLiteral(".part");
        // QFile::copy does not overwrite, so a partial file left by an interrupted run would make
        // the copy fail.
        QFile::remove(partial);
        bool ok = QFile::copy(fCurrentCacheFile, partial);
        if (ok) {
            // QFile::rename does not overwrite either, so a file that has appeared under this name
            // since the first check has to go.
            if (QFileInfo(target).isFile())
                QFile::remove(target);
            ok = QFile::rename(partial, target);
        }
        if (!ok)
            QFile::remove(partial);
        if (ok && QFileInfo(target).isFile()) {
            fCurrentDownload->fFileName = target;
            fCurrentDownload->fCheckForDownload = false;
        } else {
            SetError(kTargetCopyFailed, QStringLiteral("Brak możliwości skopiowania pliku do ") + folder);
        }
    }
    // A failed copy drops the cache entry as well, so the next run downloads the sheet anew.
    if (fCanceled || fError != 0) {
        TCacheInfo::Reset(fCurrentDownload->CacheKey());
        Finish();
        return;
    }
    CurrentFileAvailable();
}

// Common end for a sheet from any of the three sources. The extent is read before SheetDownloaded
// is called and before the sheet becomes a template, so both the callback and NextCell find it
// set. An unreadable sheet still counts as delivered and is also listed in fUnreadableSheets.
void TNumerycznyModelTerenuKaruzela::CurrentFileAvailable()
{
    ++fProgressCurrent;
    UpdateMonitor();
    fFileList << fCurrentDownload->fFileName;
    if (!fCurrentDownload->ReadFromASCFile())
        fUnreadableSheets << fCurrentDownload->fFileName;
    if (fCallback)
        fCallback->SheetDownloaded(*this, *fCurrentDownload);
    if (fCurrentDownload->fTemplate)
        fTemplates.push_back(std::move(fCurrentDownload));
    // Has to be empty before the next step, which starts a download only when none is current. For
    // a template the pointer was already moved away.
    fCurrentDownload.reset();
    if (fCanceled) {
        Finish();
        return;
    }
    if (!fDownloadList.empty()) {
        Post([](TNumerycznyModelTerenuKaruzela &aSelf) {
            // Checked again because the run may have finished, or another download started,
            // between posting and running.
            if (!aSelf.fFinished && !aSelf.fCurrentDownload && !aSelf.fDownloadList.empty())
                aSelf.StartNextDownload();
        });
        return;
    }
    // Without a template there is no grid to follow, so the run is complete.
    if (fTemplates.empty()) {
        Finish();
        return;
    }
    Post([](TNumerycznyModelTerenuKaruzela &aSelf) { aSelf.NextCell(true); });
}

// Moves the front template's grid to its next cell and queries its centre. Columns advance until a
// cell misses the rectangle; then the next row starts at the template's own column. If that row's
// first cell misses too, the template is done and the next one takes over. aFirstTry tells these
// two misses apart.
void TNumerycznyModelTerenuKaruzela::NextCell(bool aFirstTry)
{
    if (fFinished)
        return;
    fDownloadList.clear();
    for (;;) {
        if (fTemplates.empty()) {
            Finish();
            return;
        }
        if (fCanceled) {
            Finish();
            return;
        }
        TNumerycznyModelTerenu &t = *fTemplates.front();
        const double w = std::abs(t.fTail.Right - t.fTail.Left);
        const double h = std::abs(t.fTail.Top - t.fTail.Bottom);
        // Written as a negated comparison so that a NaN extent also counts as none.
        bool done = !(w > 0) || !(h > 0); // a sheet without extent cannot be walked
        if (!done) {
            ++t.fTemplateCol;
            // The shift is counted from the template's own sheet: with width 1000, direction -1
            // and column 2, dx is -2000.
            const double dx = t.fTemplateCol * fDirectionX * w, dy = t.fTemplateRow * fDirectionY * h;
            TCadRect3D cell = t.fTail;
            cell.Left += dx;
            cell.Right += dx;
            cell.Top += dy;
            cell.Bottom += dy;
            if (RectsOverlap(cell, fProstokat)) {
                // The centre may lie outside the rectangle when the cell overlaps it only in part,
                // and the sheets along the border are still found this way.
                fStartX = (cell.Left + cell.Right) / 2;
                fStartY = (cell.Top + cell.Bottom) / 2;
                DownloadCurrentInfo();
                return;
            }
            if (aFirstTry) {
                // The increment at the top of the loop turns -1 into 0, the template's own column.
                t.fTemplateCol = -1;
                ++t.fTemplateRow;
                aFirstTry = false;
                continue;
            }
            done = true;
        }
        // The next template walks its own grid with its own size, so its first miss again means
        // the end of a row.
        fTemplates.erase(fTemplates.begin());
        aFirstTry = true;
    }
}

// Ends the run once, whether it succeeded, failed or was cancelled. The flag is set before the
// callback, so a call back into the downloader from Finished returns at once.
void TNumerycznyModelTerenuKaruzela::Finish()
{
    if (fFinished)
        return;
    fFinished = true;
    if (fCallback)
        fCallback->Finished(*this);
    // Released later on the main thread, after the current step has returned.
    auto self = std::move(fSelf);
    if (self)
        TAsyncExec::AsyncExec(std::make_shared<TAsyncData<int>>(0, false, [self](const int &) mutable {
            // These objects may still be in use by the step that called Finish, so they are
            // released here. Dropping self last may destroy the downloader, and nothing may touch
            // it afterwards.
            self->fAsyncMan.reset();
            self->fDownloadList.clear();
            self->fTemplates.clear();
            self->fCurrentDownload.reset();
            self.reset();
        }));
}
