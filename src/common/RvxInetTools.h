// Internet helpers: every HTTP(S) download of the programs goes through DownloadFile, which
// fetches a URL into a local file. Two "URL moniker" roads (a download through a URL cache, and
// a direct download into a file) are tried first; the HTTP client
// road is the fallback and the only road for requests with extra header lines. All roads run on
// libcurl with TLS 1.2 or newer and certificate verification on.
//
// Every transfer ends: it gives up when no connection is made within the connect time-out, or
// when nothing arrives for the stall time-out (both below, in force for every request). A
// download asked for on the main thread runs its transfer on a worker while the main thread
// keeps the windows painting, shows the download wait window (its "Przerwij" or Escape stop the
// download within a second) and measures the time-outs on the program's clock (WaitClock.h).
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

/// \brief True when the machine has a network connection (an interface that is up, running,
/// not the loopback, and has an address). Never fails.
bool IsInternetConnected();

/// \brief Fetches aURL into aFileName; true when the content was stored there.
///
/// With header lines (at least one), the HTTP client is used at once. A line beginning
/// "Authorization: Basic" carries the Base64 form of "user:password": it is removed from
/// aHeaders and the request is sent with Basic authorization; the other lines go out as extra
/// request headers. Credentials and Authorization lines are sent only over https and only to
/// the host of aURL: such a request to a plain-http URL is refused (false), and a redirect to
/// another host, port or scheme goes on without them. Header lines are never logged.
///
/// Every failure (connection, HTTP status of 400 or more, TLS, file) gives false. On the URL
/// moniker roads an already existing target raises an Exception (the copy never overwrites);
/// the HTTP client road replaces the target, and leaves it untouched on failure.
bool DownloadFile(const QString &aURL, const QString &aFileName, QStringList *aHeaders = nullptr);

/// \brief No connection within this time ends a transfer as a failed one.
constexpr int DownloadConnectTimeoutMs = 15000;
/// \brief A transfer that receives nothing for this long (a server that holds the connection)
/// ends as a failed one.
constexpr int DownloadStallTimeoutMs = 30000;
/// \brief The main thread looks at a running download (and paints the windows) this often.
constexpr int DownloadPollMs = 50;

/// \brief Process-wide settings of the HTTP transfers; the tests use them to trust their own
/// certificate and to bound waits.
struct TDownloadOptions
{
    QString CaFile;                                ///< extra trusted certificate(s) in PEM; empty = the system's roots
    int ConnectTimeoutMs = DownloadConnectTimeoutMs; ///< 0 or less = DownloadConnectTimeoutMs
    int StallTimeoutMs = DownloadStallTimeoutMs;     ///< 0 or less = DownloadStallTimeoutMs
    int TimeoutMs = 0;                             ///< whole transfer; 0 = no limit beyond the two above
};

void SetDownloadOptions(const TDownloadOptions &aOptions);
TDownloadOptions GetDownloadOptions();

/// \brief The process-wide download mode: 0 = through the URL cache first, 1 = direct URL
/// download, 2 = HTTP client only. It only grows during a run.
int GetDownloadMode();

/// \brief The two URL-moniker roads that DownloadFile tries before its HTTP client. Empty
/// members mean the built-in ones (libcurl into the user's temporary folder).
struct TUrlMonikerRoads
{
    /// Downloads aURL into the URL cache; on success gives the cached file's path.
    std::function<bool(const QString &aURL, QString &aCacheFile)> DownloadToCacheFile;
    /// Downloads aURL straight into aFile.
    std::function<bool(const QString &aURL, const QString &aFile)> DownloadToFile;
    /// Forgets aURL in the URL cache.
    std::function<void(const QString &aURL)> DeleteCacheEntry;
};

/// \brief For tests: replaces the URL-moniker roads (empty members restore the built-in ones)
/// and starts the download mode at 0 again.
void SetUrlMonikerRoadsForTests(const TUrlMonikerRoads &aRoads);

/// \brief How a download or a download pause ended.
enum class TDownloadEnd { Done, Failed, TimedOut, Cancelled };

/// \brief Shown while the main thread waits for a download (the ui library installs it).
/// Tick is called on every pass of the wait with the milliseconds it has lasted on the
/// program's clock; the window stops the download with CancelDownload.
class IDownloadWaitWindow
{
public:
    virtual ~IDownloadWaitWindow() = default;
    virtual void Tick(qint64 aElapsedMs) = 0;
};
using TDownloadWaitWindowHook = std::function<std::unique_ptr<IDownloadWaitWindow>()>;

/// \brief Sets the factory of the download wait window (empty: none); returns the previous one.
TDownloadWaitWindowHook SetDownloadWaitWindowHook(TDownloadWaitWindowHook aHook);

/// \brief Stops the download (or download pause) the main thread waits for now: what the wait
/// window's "Przerwij" and Escape do. Without a running wait it does nothing.
void CancelDownload();
/// \brief How the last download or pause of the calling thread ended (Done before any).
TDownloadEnd LastDownloadEnd();
/// \brief True when the last download or pause of the calling thread was stopped by the user.
bool DownloadCancelled();

/// \brief Rests aMs on the program's clock between two downloads (a retry's pause). On the main
/// thread the windows keep painting and the wait window can stop the pause: false then.
bool DownloadPause(int aMs);
