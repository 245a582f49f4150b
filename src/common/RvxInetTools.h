// Internet helpers: every HTTP(S) download of the programs goes through DownloadFile, which
// fetches a URL into a local file. Two "URL moniker" roads (a download through a URL cache, and
// a direct download into a file) are tried first; the HTTP client
// road is the fallback and the only road for requests with extra header lines. All roads run on
// libcurl with TLS 1.2 or newer and certificate verification on.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>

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

/// \brief Process-wide settings of the HTTP transfers. The defaults are libcurl's own (no
/// overall time limit); the tests use them to trust their own certificate and to bound waits.
struct TDownloadOptions
{
    QString CaFile;          ///< extra trusted certificate(s) in PEM; empty = the system's roots
    int ConnectTimeoutMs = 0; ///< 0 = libcurl's default
    int TimeoutMs = 0;        ///< whole transfer; 0 = no limit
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
