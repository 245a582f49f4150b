/*
 * Fetches the parcel at a point from the ULDK service and keeps every parcel it gets this way in a
 * cache. A lookup first searches the cached outlines; only on a miss is a request sent, its reply
 * stored in a temporary file, parsed into a TParcelInfo and added to the cache. The direct and the
 * asynchronous lookup share these steps and differ in how they hand over the result. The field
 * list in the request address also names the attributes of the reply, so the address is needed
 * again for parsing.
 */
#include "KvoGeoportalDownloader.h"

#include "AppIniFile.h"
#include "AsyncExec.h"
#include "ExtThreads.h"
#include "GeoportalUtils.h"
#include "GmlAttributeHelpers.h"
#include "InvariantNumbers.h"
#include "KeyValueString.h"
#include "RvxInetTools.h"
#include "RvxUtils.h"
#include "SysErrors.h"
#include "WkbCalc.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QRandomGenerator>
#include <QUrl>

#include <vector>

namespace {

// A reply larger than this is no parcel (a parcel of 20,000 vertices is about 650 kB).
constexpr qint64 kMaxReplyBytes = 64 * 1024 * 1024;

// Holds the records through shared pointers, so growth of the vector does not move them and a
// pointer to a record stays good while it is cached. There is no lock: the download step of the
// asynchronous lookup leaves the cache alone, and its result handler does the adding.
std::vector<std::shared_ptr<TKvoGeoportalDownloader::TParcelInfo>> &Cache()
{
    static std::vector<std::shared_ptr<TKvoGeoportalDownloader::TParcelInfo>> cache;
    return cache;
}

// Guards the address text; the two accessors below hold it, and reading returns a copy.
QMutex gBaseUrlLock;
QString &BaseUrl()
{
    static QString url = TKvoGeoportalDownloader::DefaultServiceBaseUrl();
    return url;
}

// The names of the request's result fields after the geometry.
QStringList ResultFieldNames(const QString &aURL)
{
    // The leading & is part of the search, so result is found only when it is not the first
    // parameter. From &result=geom_wkb,id,parcel the function returns id and parcel.
    const QString key = QStringLiteral("&result=");
    const qsizetype at = aURL.indexOf(key, 0, Qt::CaseInsensitive);
    if (at < 0)
        return {};
    const qsizetype start = at + key.size();
    qsizetype end = aURL.indexOf(QLatin1Char('&'), start);
    if (end < 0)
        end = aURL.size();
    QStringList names = aURL.mid(start, end - start).split(QLatin1Char(','));
    // The geometry has no attribute name. Splitting an empty text still yields one empty item, so
    // there is something to remove.
    names.removeFirst();
    return names;
}

QString NewTempFileName()
{
    const QString dir = GetTempDir();
    for (;;) {
        // Four hexadecimal digits, padded with zeros: 0x2AF gives ULDK02AF.TMP. The upper case
        // applies to the file name, not to the folder.
        const QString name = dir + QStringLiteral("uldk%1.tmp")
                                       .arg(QRandomGenerator::global()->bounded(0x10000), 4, 16, QLatin1Char('0'))
                                       .toUpper();
        if (!QFile::exists(name))
            return name;
    }
}

struct TAsyncRec
{
    QString URLService;
    TKvoGeoportalDownloader::TOnAsyncResult Proc;
};

struct TAsyncResult
{
    // Starts as a failure, so a task that never fills in its result is not taken for a success.
    int DownloadResult = TKvoGeoportalDownloader::ResultDownloadFailed;
    std::shared_ptr<TKvoGeoportalDownloader::TParcelInfo> ParcelInfo;
};

// Without a record the receiver gets three null pointers and must go by the code; with one, the
// enclaves may still be null.
void Deliver(const TKvoGeoportalDownloader::TOnAsyncResult &aProc, int aCode,
             const TKvoGeoportalDownloader::TParcelInfo *aInfo)
{
    if (aInfo)
        aProc(aCode, &aInfo->fOther, &aInfo->fPoints, aInfo->fEnclaves.get());
    else
        aProc(aCode, nullptr, nullptr, nullptr);
}

} // namespace

TKvoGeoportalDownloader::TParcelInfo::TParcelInfo(const QString &aURLService, QStringView aData)
{
    // A named variable, because Init works on views into these bytes until it returns.
    const QByteArray bytes = aData.toUtf8();
    Init(aURLService, bytes);
}

TKvoGeoportalDownloader::TParcelInfo::TParcelInfo(const QString &aURLService, QByteArrayView aData)
{
    Init(aURLService, aData);
}

// Expects the geometry as hexadecimal WKB, then the attribute values, separated by bars. If the
// geometry cannot be read, the record stays empty, which ParseReply detects through HasGeometry.
void TKvoGeoportalDownloader::TParcelInfo::Init(const QString &aURLService, QByteArrayView aData)
{
    const QStringList names = ResultFieldNames(aURLService);
    // The fields are split on the bytes: the geometry is read straight from them, the attribute
    // values are decoded from UTF-8 one by one.
    std::vector<QByteArrayView> fields;
    // There is at least one field, even for empty data, so front() below is valid. A trailing bar
    // adds an empty field: a|b| gives a, b and nothing.
    for (qsizetype start = 0;;) {
        const qsizetype bar = aData.indexOf('|', start);
        fields.push_back(aData.sliced(start, (bar < 0 ? aData.size() : bar) - start));
        if (bar < 0)
            break;
        start = bar + 1;
    }
    TParcelRec rec;
    if (!ParseWkbHex(fields.front().trimmed(), rec) || rec.verices.empty())
        return;
    fPoints.SetCapacity(int(rec.verices.front().size()));
    for (const TWkbVertex &v : rec.verices.front())
        fPoints.AddPoint(v.X, v.Y, 0);
    // Name j belongs to field j + 1, since field 0 is the geometry. The shorter of the two lists
    // sets the end, and empty values are dropped, so an attribute that is present but empty looks
    // like a missing one.
    for (qsizetype j = 0; j < names.size() && size_t(j + 1) < fields.size(); ++j) {
        const QByteArrayView value = fields[size_t(j + 1)];
        if (!names[j].isEmpty() && !value.isEmpty())
            fOther << names[j] + QLatin1Char('=') + QString::fromUtf8(value);
    }
    // The first ring is the outline and the others are enclaves; the pointer stays null when there
    // are none.
    if (rec.verices.size() > 1) {
        fEnclaves = std::make_unique<TPointLists>();
        for (size_t r = 1; r < rec.verices.size(); ++r) {
            auto ring = std::make_unique<TPointList>();
            ring->SetCapacity(int(rec.verices[r].size()));
            for (const TWkbVertex &v : rec.verices[r])
                ring->AddPoint(v.X, v.Y, 0);
            fEnclaves->push_back(std::move(ring));
        }
    }
    // Built from both the outline and the enclaves, so it has to come after they are filled.
    fRings = TParcelRings(fPoints, fEnclaves.get());
}

QString TKvoGeoportalDownloader::ServiceBaseUrl()
{
    QMutexLocker lock(&gBaseUrlLock);
    return BaseUrl();
}

void TKvoGeoportalDownloader::SetServiceBaseUrl(const QString &aUrl)
{
    QMutexLocker lock(&gBaseUrlLock);
    BaseUrl() = aUrl;
}

QString TKvoGeoportalDownloader::ParcelAttribute(const QStringList &aAttributes, const QString &aName)
{
    // The equals sign is part of the prefix, so a search for id does not match a longer name that
    // starts with id. The first match counts, and its value may contain further equals signs.
    const QString prefix = aName + QLatin1Char('=');
    for (const QString &line : aAttributes)
        if (line.startsWith(prefix))
            return line.mid(prefix.size());
    return QString();
}

QString TKvoGeoportalDownloader::ParcelXDataString(const QStringList &aAttributes)
{
    // The values come from the service: escaped, so that none can end an item or open a
    // parenthesis of the attribute string.
    QString xdata = QStringLiteral("KOD=GPDZI");
    const QString id = ParcelAttribute(aAttributes, QStringLiteral("id"));
    if (!id.isEmpty()) {
        QString label;
        ExtractLastDotPart(id, label);
        xdata += QStringLiteral(";id_localid=") + KvEscape(id) + QStringLiteral(";label=") + KvEscape(label);
    }
    // Sets the order of the items, whatever the order in the reply. For example, region=Wola adds
    // ;NAZWA_OBREBU=Wola, and missing attributes add nothing.
    static const std::pair<const char *, const char *> keys[] = {
        {"NAZWA_WOJ", "voivodeship"}, {"NAZWA_POWIATU", "county"}, {"NAZWA_GMINY", "commune"},
        {"NAZWA_OBREBU", "region"},   {"NUMER_DZIALKI", "parcel"},
    };
    for (const auto &[key, name] : keys) {
        const QString value = ParcelAttribute(aAttributes, QLatin1String(name));
        if (!value.isEmpty())
            xdata += QLatin1Char(';') + QLatin1String(key) + QLatin1Char('=') + KvEscape(value);
    }
    return xdata;
}

QString TKvoGeoportalDownloader::DefaultServiceBaseUrl()
{
    return QStringLiteral("https://uldk.gugik.gov.pl/");
}

// Only reads the setting; it takes effect once passed to SetServiceBaseUrl. An address with a
// query, a fragment or user data falls back to the default, as a query or fragment would clash
// with the appended request.
QString TKvoGeoportalDownloader::ReadServiceBaseUrlSetting()
{
    const QString text = AppIniReadString(QStringLiteral("Geoportal"), QStringLiteral("ULDK"), QString()).trimmed();
    const QUrl url(text, QUrl::StrictMode);
    if (!IsHttpUrl(url) || url.hasQuery() || url.hasFragment() || !url.userInfo().isEmpty())
        return DefaultServiceBaseUrl();
    // The request is appended as "?request=...", so the address ends with its path's "/".
    QString result = url.toString(QUrl::FullyEncoded);
    if (!result.endsWith(QLatin1Char('/')))
        result += QLatin1Char('/');
    return result;
}

// Both coordinates are written with two decimals. The result list has to begin with geom_wkb,
// because the parser takes the first field as the geometry and drops the first name.
QString TKvoGeoportalDownloader::DefaultRequest(double x, double y)
{
    // The numbers are written invariantly, so nothing in them can change the query.
    return ServiceBaseUrl() + QStringLiteral("?request=GetParcelByXY&xy=%1,%2&result=geom_wkb,id,voivodeship,county,commune,region,parcel")
                                  .arg(InvariantFloatToStrF(x, 2), InvariantFloatToStrF(y, 2));
}

// A good reply is a 0, one separator byte and then the fields, so two bytes are skipped. A lone 0
// leaves no data, hence no geometry, and counts as a bad answer. The record is handed out only
// together with ResultOK.
int TKvoGeoportalDownloader::ParseReply(const QString &aURL, const QByteArray &aBody,
                                        std::unique_ptr<TParcelInfo> &aInfo)
{
    aInfo.reset();
    // Trimmed of everything up to and including the space at both ends (UTF-8 keeps every
    // byte of a longer character above 127, so the bytes can be trimmed as they are).
    qsizetype b = 0, e = aBody.size();
    while (b < e && quint8(aBody[b]) <= 32)
        ++b;
    while (e > b && quint8(aBody[e - 1]) <= 32)
        --e;
    const QByteArrayView body = QByteArrayView(aBody).sliced(b, e - b);
    if (body.isEmpty() || body[0] != '0')
        return ResultBadAnswer;
    auto info = std::make_unique<TParcelInfo>(aURL, body.size() > 2 ? body.sliced(2) : QByteArrayView());
    if (!info->HasGeometry())
        return ResultBadAnswer;
    aInfo = std::move(info);
    return ResultOK;
}

// Exceptions do not leave this function; they become ResultDownloadFailed. The temporary file is
// removed whatever the outcome.
int TKvoGeoportalDownloader::DownloadParcelInfo(const QString &aURL, std::unique_ptr<TParcelInfo> &aInfo)
{
    aInfo.reset();
    QString fileName;
    int code = ResultDownloadFailed;
    try {
        fileName = NewTempFileName();
        if (DownloadFile(aURL, fileName)) {
            QFile file(fileName);
            // The size is checked before reading, so an oversized reply is never loaded into
            // memory. It counts as a bad answer, while a file that cannot be opened counts as a
            // failed download.
            if (file.open(QIODevice::ReadOnly) && file.size() <= kMaxReplyBytes)
                code = ParseReply(aURL, file.readAll(), aInfo);
            else
                code = file.isOpen() ? ResultBadAnswer : ResultDownloadFailed;
        } else if (DownloadCancelled()) {
            code = ResultCanceled; // the user stopped it in the download wait window
        }
    } catch (...) {
        aInfo.reset();
        code = ResultDownloadFailed;
    }
    // The QFile above is out of scope and therefore closed by now, which Windows needs before it
    // can delete the file. The name is empty if choosing one failed.
    if (!fileName.isEmpty() && QFile::exists(fileName))
        QFile::remove(fileName);
    return code;
}

// A linear search in which the oldest matching record wins; -1 means that a download is needed.
int TKvoGeoportalDownloader::FindCachedParcelIndex(double x, double y)
{
    const auto &cache = Cache();
    for (size_t i = 0; i < cache.size(); ++i)
        if (cache[i]->Contains(x, y))
            return int(i);
    return -1;
}

int TKvoGeoportalDownloader::CachedParcelCount()
{
    return int(Cache().size());
}

// Indexes from FindCachedParcelIndex are no longer valid after this.
void TKvoGeoportalDownloader::ClearCache()
{
    Cache().clear();
}

// On a cache hit aURLService is ignored and nothing is sent. The result procedure runs before this
// function returns, and only on success; a failure shows in the returned code alone.
int TKvoGeoportalDownloader::GetParcelAtPoint(double x, double y, const QString &aURLService,
                                              const TOnResult &aOnResult)
{
    const TParcelInfo *info = nullptr;
    int code = ResultOK;
    const int index = FindCachedParcelIndex(x, y);
    if (index >= 0) {
        info = Cache()[size_t(index)].get();
    } else {
        std::unique_ptr<TParcelInfo> downloaded;
        code = DownloadParcelInfo(aURLService.isEmpty() ? DefaultRequest(x, y) : aURLService, downloaded);
        if (code == ResultOK) {
            Cache().push_back(std::move(downloaded));
            info = Cache().back().get();
        }
    }
    if (info && aOnResult)
        aOnResult(info->fOther, info->fPoints, info->fEnclaves.get());
    return code;
}

// Unlike the direct lookup, this one reports failures and cancels through the procedure too, which
// is why an empty one is refused at once.
void TKvoGeoportalDownloader::GetParcelAtPointAsync(double x, double y, const QString &aURLService,
                                                   TOnAsyncResult aOnResult)
{
    if (!aOnResult)
        throw EAssertionFailed(QStringLiteral("GetParcelAtPointAsync: no result procedure"));
    const int index = FindCachedParcelIndex(x, y);
    if (index >= 0) {
        // The cached record is looked up again when the answer runs: the cache only grows.
        TAsyncExec::AsyncExec(std::make_shared<TAsyncData<int>>(index, false, [aOnResult](const int &aIndex) {
            Deliver(aOnResult, ResultOK, Cache()[size_t(aIndex)].get());
        }));
        return;
    }
    TAsyncRec rec{aURLService.isEmpty() ? DefaultRequest(x, y) : aURLService, std::move(aOnResult)};
    // Shared by the result and cancel handlers, so that the caller is answered once, whichever
    // comes first. Each sets the flag before it calls out, so a nested call made from the caller's
    // procedure finds it set.
    auto delivered = std::make_shared<bool>(false);
    // Copied here, before rec is moved into the task below.
    auto proc = std::make_shared<TOnAsyncResult>(rec.Proc);
    auto task = TAsyncTask<TAsyncRec, TAsyncResult>::Create(
        std::move(rec),
        [](const TAsyncRec &aParams, const std::shared_ptr<ICancelable> &aCancelable, TAsyncResult &aResult) {
            std::unique_ptr<TParcelInfo> info;
            aResult.DownloadResult = DownloadParcelInfo(aParams.URLService, info);
            // A cancel that arrives during the download discards even a finished parcel, so it is
            // neither cached nor delivered.
            if (aCancelable && aCancelable->Canceled()) {
                info.reset();
                aResult.DownloadResult = ResultCanceled;
            }
            aResult.ParcelInfo = std::move(info);
        },
        [proc, delivered](const TAsyncResult &aResult) {
            if (*delivered)
                return;
            *delivered = true;
            // Only successful downloads carry a record, so failures are not cached and the same
            // point is requested again next time.
            if (aResult.ParcelInfo)
                Cache().push_back(aResult.ParcelInfo);
            Deliver(*proc, aResult.DownloadResult, aResult.ParcelInfo.get());
        });
    task->SetOnCanceled([proc, delivered](const TAsyncResult &, int) {
        if (*delivered)
            return;
        *delivered = true;
        Deliver(*proc, ResultCanceled, nullptr);
    });
    std::shared_ptr<ICancelable> cancelable;
    task->Execute(cancelable);
}
