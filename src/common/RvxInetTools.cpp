#include "RvxInetTools.h"

#include "SysErrors.h"
#include "WaitClock.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QThread>
#include <QUrl>
#include <QUuid>

#include <curl/curl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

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

TDownloadWaitWindowHook gWaitWindowHook; // main thread only
std::atomic<bool> gCancelRequested{false};
// How the last download or pause of this thread ended, for its caller.
thread_local TDownloadEnd tLastEnd = TDownloadEnd::Done;
// How the last transfer of this thread ended (a time-out or a stop ends the whole download:
// no other road is tried).
thread_local TDownloadEnd tTransferEnd = TDownloadEnd::Done;

bool OnMainThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

int Positive(int aValue, int aDefault)
{
    return aValue > 0 ? aValue : aDefault;
}

// One wait of the main thread: the wait window for its time, the user's stop, the windows
// painting between the passes.
class TMainThreadWait
{
public:
    TMainThreadWait()
    {
        gCancelRequested = false;
        fStart = WaitClock().NowMs();
        if (gWaitWindowHook) {
            try {
                fWindow = gWaitWindowHook();
            } catch (...) {
                fWindow.reset(); // the download goes on without its window
            }
        }
    }
    ~TMainThreadWait() = default;
    TMainThreadWait(const TMainThreadWait &) = delete;
    TMainThreadWait &operator=(const TMainThreadWait &) = delete;

    /// Handles what is pending; false when the user stopped the wait.
    bool Pass()
    {
        QCoreApplication::processEvents();
        if (fWindow)
            fWindow->Tick(WaitClock().NowMs() - fStart);
        return !gCancelRequested.load();
    }

private:
    std::unique_ptr<IDownloadWaitWindow> fWindow;
    qint64 fStart = 0;
};

// What the worker's transfer tells the waiting main thread, and the main thread's stop.
struct TTransferWatch
{
    CURL *Handle = nullptr;
    std::atomic<bool> Abort{false};
    std::atomic<qint64> Received{0};
    std::atomic<bool> Connected{false};
    std::mutex Lock;
    std::condition_variable Changed;
    bool Finished = false;
};

int TransferProgress(void *aUser, curl_off_t, curl_off_t aDlNow, curl_off_t, curl_off_t aUlNow)
{
    auto *watch = static_cast<TTransferWatch *>(aUser);
    const qint64 seen = qint64(aDlNow) + qint64(aUlNow);
    bool changed = watch->Received.exchange(seen) != seen;
    if (!watch->Connected.load()) {
        curl_off_t connectTime = 0;
        if (seen > 0 || (curl_easy_getinfo(watch->Handle, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK
                         && connectTime > 0)) {
            watch->Connected = true;
            changed = true;
        }
    }
    if (changed)
        watch->Changed.notify_all();
    return watch->Abort.load() ? 1 : 0;
}

// curl_easy_perform. On the main thread the transfer runs on a worker while this thread keeps
// the windows alive, watches the time-outs on the program's clock and takes the user's stop;
// elsewhere libcurl's own limits (set on the handle) bound it.
CURLcode PerformTransfer(CURL *aHandle, const TDownloadOptions &aOptions)
{
    TTransferWatch watch;
    watch.Handle = aHandle;
    curl_easy_setopt(aHandle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(aHandle, CURLOPT_XFERINFOFUNCTION, &TransferProgress);
    curl_easy_setopt(aHandle, CURLOPT_XFERINFODATA, &watch);
    tTransferEnd = TDownloadEnd::Done;
    if (!OnMainThread()) {
        const CURLcode rc = curl_easy_perform(aHandle);
        if (rc == CURLE_OPERATION_TIMEDOUT)
            tTransferEnd = TDownloadEnd::TimedOut;
        return rc;
    }

    CURLcode rc = CURLE_OK;
    std::thread worker([&] {
        const CURLcode result = curl_easy_perform(aHandle);
        std::lock_guard lock(watch.Lock);
        rc = result;
        watch.Finished = true;
        watch.Changed.notify_all();
    });
    const int connectMs = Positive(aOptions.ConnectTimeoutMs, DownloadConnectTimeoutMs);
    const int stallMs = Positive(aOptions.StallTimeoutMs, DownloadStallTimeoutMs);
    IWaitClock &clock = WaitClock();
    TDownloadEnd end = TDownloadEnd::Done;
    {
        TMainThreadWait wait;
        qint64 lastChange = clock.NowMs();
        qint64 seen = -1;
        bool connected = false;
        for (;;) {
            {
                // The worker wakes this thread when something arrives or the transfer ends; the
                // windows are looked after at least every DownloadPollMs.
                std::unique_lock lock(watch.Lock);
                if (watch.Finished)
                    break;
                watch.Changed.wait_for(lock, std::chrono::milliseconds(DownloadPollMs));
                if (watch.Finished)
                    break;
            }
            if (!wait.Pass()) {
                end = TDownloadEnd::Cancelled;
                break;
            }
            const qint64 now = clock.NowMs();
            if (watch.Received.load() != seen || watch.Connected.load() != connected) {
                seen = watch.Received.load();
                connected = watch.Connected.load();
                lastChange = now;
            }
            if (now - lastChange >= (connected ? stallMs : connectMs)) {
                end = TDownloadEnd::TimedOut;
                break;
            }
            // The tests drive the program's clock from here.
            clock.Sleep(0);
        }
    }
    watch.Abort = true;
    worker.join();
    if (end == TDownloadEnd::Done && rc == CURLE_OPERATION_TIMEDOUT)
        end = TDownloadEnd::TimedOut;
    tTransferEnd = end;
    return end == TDownloadEnd::Done ? rc : CURLE_ABORTED_BY_CALLBACK;
}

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
    // Every transfer ends: no connection, or nothing received for the stall time, gives up.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(Positive(options.ConnectTimeoutMs, DownloadConnectTimeoutMs)));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME,
                     long((Positive(options.StallTimeoutMs, DownloadStallTimeoutMs) + 999) / 1000));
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

        const CURLcode rc = PerformTransfer(h, options);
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

namespace {

// A transfer that timed out or that the user stopped ends the whole download.
bool TransferEnded()
{
    return tTransferEnd == TDownloadEnd::TimedOut || tTransferEnd == TDownloadEnd::Cancelled;
}

bool DownloadByRoads(const QString &aURL, const QString &aFileName, QStringList *aHeaders)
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
                if (TransferEnded())
                    return false;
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
                if (TransferEnded())
                    return false;
            }
        }

        if (delivered)
            return true;
        if (failed && !IsHttpsUrl(aURL) && tookMs >= kSlowFailureMs)
            return false;
    }
    return HttpClientDownload(aURL, aFileName, aHeaders);
}

} // namespace

bool DownloadFile(const QString &aURL, const QString &aFileName, QStringList *aHeaders)
{
    tTransferEnd = TDownloadEnd::Done;
    bool ok = false;
    try {
        ok = DownloadByRoads(aURL, aFileName, aHeaders);
    } catch (...) {
        tLastEnd = TDownloadEnd::Failed;
        throw;
    }
    tLastEnd = ok ? TDownloadEnd::Done : tTransferEnd == TDownloadEnd::Done ? TDownloadEnd::Failed : tTransferEnd;
    return ok;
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

TDownloadWaitWindowHook SetDownloadWaitWindowHook(TDownloadWaitWindowHook aHook)
{
    return std::exchange(gWaitWindowHook, std::move(aHook));
}

void CancelDownload()
{
    gCancelRequested = true;
}

TDownloadEnd LastDownloadEnd()
{
    return tLastEnd;
}

bool DownloadCancelled()
{
    return LastDownloadEnd() == TDownloadEnd::Cancelled;
}

bool DownloadPause(int aMs)
{
    IWaitClock &clock = WaitClock();
    if (!OnMainThread()) {
        clock.Sleep(aMs);
        tLastEnd = TDownloadEnd::Done;
        return true;
    }
    const qint64 end = clock.NowMs() + std::max(aMs, 0);
    TMainThreadWait wait;
    for (;;) {
        if (!wait.Pass()) {
            tLastEnd = TDownloadEnd::Cancelled;
            return false;
        }
        const qint64 left = end - clock.NowMs();
        if (left <= 0)
            break;
        clock.Sleep(int(std::min<qint64>(left, DownloadPollMs)));
    }
    tLastEnd = TDownloadEnd::Done;
    return true;
}
