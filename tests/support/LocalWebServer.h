// A real HTTP and HTTPS server for the download tests, on loopback only: the Python script in
// tests/data/common, with a certificate made for the run. One server serves the whole program;
// it ends with the program (its standard input closes) or after ten minutes at most.
#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <vector>

namespace testsupport {

class LocalWebServer
{
public:
    /// The shared server, started on first use; an empty error when it runs.
    static LocalWebServer &Instance();

    QString Error() const { return fError; }
    QString CertFile() const { return fDir.path() + QStringLiteral("/cert.pem"); }
    /// A scratch folder that lives as long as the server. The files of its sub-folder "site"
    /// are served at "/site/<path>" (a small web site of files that a test writes there).
    QString Dir() const { return fDir.path(); }

    QString HttpUrl(const QString &aPath) const;
    QString HttpsUrl(const QString &aPath) const;
    /// https on 127.0.0.2: another host for the redirect tests.
    QString OtherHostUrl(const QString &aPath) const;
    /// https on a port that takes the connection and never answers, not even the TLS greeting
    /// (a server that holds every request, for programs that do not trust the test certificate).
    QString SilentUrl(const QString &aPath) const;

    /// The requests seen so far (scheme, server, path, headers with lower-case names).
    std::vector<QJsonObject> Requests() const;
    /// The requests seen for a path (the path with its query, as requested).
    std::vector<QJsonObject> RequestsFor(const QString &aPath) const;
    /// Forgets the requests seen so far.
    void ClearLog() const;
    /// Points the program's downloads at this server (its certificate, short time-outs) and
    /// forgets the requests seen so far.
    void UseForDownloads() const;

    ~LocalWebServer();

private:
    LocalWebServer();

    QTemporaryDir fDir;
    QString fError;
    int fHttpPort = 0;
    int fHttpsPort = 0;
    int fOtherPort = 0;
    int fSilentPort = 0;
    struct Process;
    Process *fProcess = nullptr;
};

} // namespace testsupport
