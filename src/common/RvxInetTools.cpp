#include "RvxInetTools.h"

#include "SysErrors.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QUrl>
#include <QUuid>

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace {

// The agent string the web services have always seen from the programs.
const char *const kUserAgent =
    "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 10.0; WOW64; Trident/7.0; .NET4.0C; .NET4.0E; "
    ".NET CLR 2.0.50727; .NET CLR 3.0.30729; .NET CLR 3.5.30729; Zoom 3.6.0)";

const QString kBasicPrefix = QStringLiteral("Authorization: Basic");

// Redirects are followed by hand (so that credentials never leave the origin); a loop of
// redirects ends here.
constexpr int kMaxRedirects = 20;

// A failed URL-moniker download of a plain-http URL that took this long is not tried again.
constexpr qint64 kSlowFailureMs = 2000;

std::atomic<int> gDownloadMode{0};

std::mutex gSettingsLock;
TDownloadOptions gOptions;
TUrlMonikerRoads gRoads;

void RaiseDownloadMode(int aMode)
{
    int current = gDownloadMode.load();
    while (current < aMode && !gDownloadMode.compare_exchange_weak(current, aMode)) {
    }
}

void EnsureCurlGlobalInit()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct CurlDeleter
{
    void operator()(CURL *aHandle) const { curl_easy_cleanup(aHandle); }
};
using CurlPtr = std::unique_ptr<CURL, CurlDeleter>;

struct SListDeleter
{
    void operator()(curl_slist *aList) const { curl_slist_free_all(aList); }
};
using SListPtr = std::unique_ptr<curl_slist, SListDeleter>;

bool IsHttpsUrl(const QString &aURL)
{
    return aURL.startsWith(QLatin1String("https:/"), Qt::CaseInsensitive);
}

// A header line that carries credentials: they must stay on the https origin.
bool IsAuthorizationLine(const QString &aLine)
{
    const qsizetype colon = aLine.indexOf(QLatin1Char(':'));
    const QString name = (colon < 0 ? aLine : aLine.left(colon)).trimmed();
    return name.compare(QLatin1String("Authorization"), Qt::CaseInsensitive) == 0
        || name.compare(QLatin1String("Proxy-Authorization"), Qt::CaseInsensitive) == 0;
}

// Same scheme, host and port: only there may credentials go.
bool SameOrigin(const QUrl &aFirst, const QUrl &aSecond)
{
    const auto port = [](const QUrl &u) {
        return u.port(u.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
    };
    return aFirst.scheme().compare(aSecond.scheme(), Qt::CaseInsensitive) == 0
        && aFirst.host().compare(aSecond.host(), Qt::CaseInsensitive) == 0 && port(aFirst) == port(aSecond);
}

struct TCredentials
{
    bool Present = false;
    QByteArray User;
    QByteArray Password;
};

struct TSink
{
    CURL *Handle = nullptr;
    QIODevice *Device = nullptr;
    bool WriteFailed = false;
};

// Only the body of a successful reply reaches the file; bodies of redirects and error pages
// are dropped.
size_t WriteToSink(char *aData, size_t aSize, size_t aCount, void *aUser)
{
    auto *sink = static_cast<TSink *>(aUser);
    const size_t length = aSize * aCount;
    long code = 0;
    curl_easy_getinfo(sink->Handle, CURLINFO_RESPONSE_CODE, &code);
    if (code < 200 || code >= 300)
        return length;
    if (sink->Device->write(aData, qint64(length)) != qint64(length)) {
        sink->WriteFailed = true;
        return 0;
    }
    return length;
}

// One GET of aURL into aDevice, following redirects. Credentials and authorization lines go
// only to the https origin of aURL; the caller has refused them for a plain-http URL.
bool CurlGet(const QString &aURL, QIODevice &aDevice, const TCredentials &aCredentials,
             const QStringList &aHeaderLines)
{
    EnsureCurlGlobalInit();
    TDownloadOptions options = GetDownloadOptions();
    CurlPtr handle(curl_easy_init());
    if (!handle)
        return false;
    CURL *h = handle.get();

    SListPtr allHeaders;
    SListPtr plainHeaders; // without the authorization lines, for other origins
    for (const QString &line : aHeaderLines) {
        const QByteArray bytes = line.toUtf8();
        curl_slist *all = curl_slist_append(allHeaders.get(), bytes.constData());
        if (!all)
            return false;
        allHeaders.release();
        allHeaders.reset(all);
        if (!IsAuthorizationLine(line)) {
            curl_slist *plain = curl_slist_append(plainHeaders.get(), bytes.constData());
            if (!plain)
                return false;
            plainHeaders.release();
            plainHeaders.reset(plain);
        }
    }
    const QByteArray caFile = QFile::encodeName(options.CaFile);

    TSink sink{h, &aDevice, false};
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(h, CURLOPT_SSLVERSION, long(CURL_SSLVERSION_TLSv1_2));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_VERBOSE, 0L); // header lines carry secrets: never traced
    if (!caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
    if (options.ConnectTimeoutMs > 0)
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(options.ConnectTimeoutMs));
    if (options.TimeoutMs > 0)
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(options.TimeoutMs));
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &WriteToSink);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);

    const QUrl origin(aURL);
    QByteArray current = aURL.toUtf8();
    for (int hop = 0; hop <= kMaxRedirects; ++hop) {
        const QUrl currentUrl(QString::fromUtf8(current));
        const bool trusted = IsHttpsUrl(QString::fromUtf8(current)) && SameOrigin(origin, currentUrl);
        curl_easy_setopt(h, CURLOPT_URL, current.constData());
        if (trusted && aCredentials.Present) {
            curl_easy_setopt(h, CURLOPT_HTTPAUTH, long(CURLAUTH_BASIC));
            curl_easy_setopt(h, CURLOPT_USERNAME, aCredentials.User.constData());
            curl_easy_setopt(h, CURLOPT_PASSWORD, aCredentials.Password.constData());
        } else {
            curl_easy_setopt(h, CURLOPT_USERNAME, static_cast<const char *>(nullptr));
            curl_easy_setopt(h, CURLOPT_PASSWORD, static_cast<const char *>(nullptr));
        }
        curl_easy_setopt(h, CURLOPT_HTTPHEADER, trusted ? allHeaders.get() : plainHeaders.get());

        const CURLcode rc = curl_easy_perform(h);
        if (rc != CURLE_OK || sink.WriteFailed)
            return false;
        long code = 0;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 200 && code < 300)
            return true;
        if (code != 301 && code != 302 && code != 303 && code != 307 && code != 308)
            return false;
        char *next = nullptr;
        curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &next);
        if (!next)
            return false;
        const QString nextUrl = QString::fromUtf8(next);
        if (!nextUrl.startsWith(QLatin1String("http://"), Qt::CaseInsensitive) && !IsHttpsUrl(nextUrl))
            return false;
        current = QByteArray(next);
    }
    return false;
}

bool CurlGetToFile(const QString &aURL, const QString &aFile)
{
    QFile file(aFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    const bool ok = CurlGet(aURL, file, TCredentials{}, QStringList()) && file.flush();
    file.close();
    if (!ok)
        QFile::remove(aFile);
    return ok;
}

// Built-in URL-moniker roads. There is no system URL cache here: the "cache" road downloads
// into a file of its own in the temporary folder, which DownloadFile removes after the copy.
bool BuiltinDownloadToCacheFile(const QString &aURL, QString &aCacheFile)
{
    QTemporaryFile cached(QDir::tempPath() + QStringLiteral("/urlcache-XXXXXX"));
    cached.setAutoRemove(false);
    if (!cached.open())
        return false;
    aCacheFile = cached.fileName();
    cached.close();
    return CurlGetToFile(aURL, aCacheFile);
}

TUrlMonikerRoads CurrentRoads()
{
    std::lock_guard lock(gSettingsLock);
    TUrlMonikerRoads roads = gRoads;
    if (!roads.DownloadToCacheFile)
        roads.DownloadToCacheFile = &BuiltinDownloadToCacheFile;
    if (!roads.DownloadToFile)
        roads.DownloadToFile = &CurlGetToFile;
    if (!roads.DeleteCacheEntry)
        roads.DeleteCacheEntry = [](const QString &) {}; // nothing is kept once copied
    return roads;
}

// The URL-moniker roads copy without overwriting, as the system copy did: an existing target
// is the caller's error.
void CopyNoOverwrite(const QString &aSource, const QString &aTarget)
{
    if (QFileInfo::exists(aTarget)) {
        QFile::remove(aSource);
        throw Exception(QStringLiteral("Cannot create file \"%1\". The file already exists").arg(aTarget));
    }
    if (!QFile::copy(aSource, aTarget)) {
        QFile::remove(aSource);
        throw Exception(QStringLiteral("Cannot create file \"%1\"").arg(aTarget));
    }
}

bool HttpClientDownload(const QString &aURL, const QString &aFileName, QStringList *aHeaders)
{
    TCredentials credentials;
    QStringList lines;
    if (aHeaders) {
        for (qsizetype i = 0; i < aHeaders->size(); ++i) {
            const QString &line = aHeaders->at(i);
            if (line.startsWith(kBasicPrefix)) {
                const QByteArray decoded =
                    QByteArray::fromBase64(line.mid(kBasicPrefix.size()).trimmed().toLatin1());
                const qsizetype colon = decoded.indexOf(':');
                credentials.Present = true;
                credentials.User = colon < 0 ? decoded : decoded.left(colon);
                credentials.Password = colon < 0 ? QByteArray() : decoded.mid(colon + 1);
                aHeaders->removeAt(i);
                break;
            }
        }
        lines = *aHeaders;
    }

    // Credentials never travel in the clear.
    if (!IsHttpsUrl(aURL)) {
        if (credentials.Present)
            return false;
        for (const QString &line : lines)
            if (IsAuthorizationLine(line))
                return false;
    }

    QSaveFile target(aFileName);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    if (!CurlGet(aURL, target, credentials, lines)) {
        target.cancelWriting();
        return false;
    }
    return target.commit();
}

} // namespace

bool IsInternetConnected()
{
    ifaddrs *list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    bool connected = false;
    for (ifaddrs *i = list; i && !connected; i = i->ifa_next) {
        if (!i->ifa_addr || (i->ifa_flags & IFF_LOOPBACK) || !(i->ifa_flags & IFF_UP)
            || !(i->ifa_flags & IFF_RUNNING))
            continue;
        connected = i->ifa_addr->sa_family == AF_INET || i->ifa_addr->sa_family == AF_INET6;
    }
    freeifaddrs(list);
    return connected;
}

bool DownloadFile(const QString &aURL, const QString &aFileName, QStringList *aHeaders)
{
    if (!aHeaders || aHeaders->isEmpty()) {
        const TUrlMonikerRoads roads = CurrentRoads();
        bool delivered = false;
        bool failed = false;
        qint64 tookMs = 0;
        QElapsedTimer timer;

        if (gDownloadMode.load() == 0) {
            timer.start();
            roads.DeleteCacheEntry(aURL);
            QString cached;
            if (roads.DownloadToCacheFile(aURL, cached)) {
                if (!cached.isEmpty() && QFileInfo::exists(cached)) {
                    CopyNoOverwrite(cached, aFileName);
                    QFile::remove(cached);
                    roads.DeleteCacheEntry(aURL);
                    delivered = true;
                } else {
                    RaiseDownloadMode(1);
                }
            } else {
                failed = true;
                tookMs = timer.elapsed();
            }
        }

        if (!delivered && !failed && gDownloadMode.load() == 1) {
            timer.start();
            roads.DeleteCacheEntry(aURL);
            const QString temp = QDir::tempPath() + QLatin1Char('/')
                + QUuid::createUuid().toString(QUuid::Id128);
            if (roads.DownloadToFile(aURL, temp)) {
                if (QFileInfo::exists(temp)) {
                    CopyNoOverwrite(temp, aFileName);
                    QFile::remove(temp);
                    roads.DeleteCacheEntry(aURL);
                    delivered = true;
                } else {
                    RaiseDownloadMode(2);
                }
            } else {
                QFile::remove(temp);
                failed = true;
                tookMs = timer.elapsed();
            }
        }

        if (delivered)
            return true;
        if (failed && !IsHttpsUrl(aURL) && tookMs >= kSlowFailureMs)
            return false;
    }
    return HttpClientDownload(aURL, aFileName, aHeaders);
}

void SetDownloadOptions(const TDownloadOptions &aOptions)
{
    std::lock_guard lock(gSettingsLock);
    gOptions = aOptions;
}

TDownloadOptions GetDownloadOptions()
{
    std::lock_guard lock(gSettingsLock);
    return gOptions;
}

int GetDownloadMode()
{
    return gDownloadMode.load();
}

void SetUrlMonikerRoadsForTests(const TUrlMonikerRoads &aRoads)
{
    std::lock_guard lock(gSettingsLock);
    gRoads = aRoads;
    gDownloadMode.store(0);
}
