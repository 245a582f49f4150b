/*
 * Runs one Python web server as a child process and gives tests its addresses and its request log.
 * The constructor makes a certificate with openssl, starts the script and reads the ports from one
 * JSON line on its standard output. A failed step throws nothing but leaves a text in fError, so
 * callers look at Error() before using an address. Certificate, key and log share the folder fDir,
 * through which the log methods see what the server recorded.
 */
#include "LocalWebServer.h"

#include "RvxInetTools.h"
#include "TestSupport.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

struct LocalWebServer::Process
{
    QProcess Server;
};

namespace {

std::unique_ptr<LocalWebServer> gServer;

// Stops the server while the test program's application object still exists.
class StopServerEnvironment : public ::testing::Environment
{
public:
    void TearDown() override { gServer.reset(); }
};

// Registered during static initialisation, before the tests run; googletest owns the object and
// deletes it.
const auto *const gStopServer = ::testing::AddGlobalTestEnvironment(new StopServerEnvironment);

} // namespace

LocalWebServer &LocalWebServer::Instance()
{
    // A failed start is kept too: later calls return the same object with its error instead of
    // trying again.
    if (!gServer)
        gServer.reset(new LocalWebServer);
    return *gServer;
}

LocalWebServer::LocalWebServer()
{
    // Loopback requests must never go through a proxy the environment may name.
    qputenv("no_proxy", "127.0.0.1,127.0.0.2,localhost");
    // Both spellings are set because clients differ in which one they read.
    qputenv("NO_PROXY", "127.0.0.1,127.0.0.2,localhost");

    const QString openssl = QStandardPaths::findExecutable(QStringLiteral("openssl"));
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (!fDir.isValid() || openssl.isEmpty() || python.isEmpty()) {
        fError = QStringLiteral("openssl, python3 or a temporary folder is missing");
        return;
    }
    QProcess req;
    req.setProcessChannelMode(QProcess::MergedChannels);
    req.start(openssl, {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                        QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                        QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
                        QStringLiteral("-keyout"), fDir.path() + QStringLiteral("/key.pem"),
                        QStringLiteral("-out"), CertFile(), QStringLiteral("-days"), QStringLiteral("2"),
                        QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
                        QStringLiteral("subjectAltName=IP:127.0.0.1,IP:127.0.0.2,DNS:localhost")});
    if (!req.waitForFinished(30000) || req.exitCode() != 0) {
        fError = QStringLiteral("openssl req failed: ") + QString::fromLocal8Bit(req.readAll());
        // Needed when the wait timed out and openssl is still running.
        req.kill();
        req.waitForFinished(1000);
        return;
    }

    // Created only once the certificate exists, so a null fProcess tells the destructor that no
    // server was started.
    fProcess = new Process;
    QProcess &p = fProcess->Server;
    p.start(python, {DataPath(QStringLiteral("common/http_test_server.py")), QStringLiteral("--cert"), CertFile(),
                     QStringLiteral("--key"), fDir.path() + QStringLiteral("/key.pem"), QStringLiteral("--log"),
                     fDir.path() + QStringLiteral("/requests.log")});
    QByteArray line;
    // The line may arrive in pieces, so they are joined until a newline comes. A silent but
    // running server is given 100 waits of 200 ms, about 20 s; one that has exited ends the loop
    // at once.
    for (int i = 0; i < 100 && !line.contains('\n'); ++i) {
        if (!p.waitForReadyRead(200) && p.state() == QProcess::NotRunning)
            break;
        line += p.readAllStandardOutput();
    }
    // Incomplete or invalid JSON gives an empty object, so the ports become 0 and the check below
    // reports the failure.
    const QJsonObject ports = QJsonDocument::fromJson(line).object();
    fHttpPort = ports.value(QStringLiteral("http")).toInt();
    fHttpsPort = ports.value(QStringLiteral("https")).toInt();
    fOtherPort = ports.value(QStringLiteral("other")).toInt();
    fSilentPort = ports.value(QStringLiteral("silent")).toInt();
    if (!fHttpPort || !fHttpsPort || !fOtherPort || !fSilentPort)
        fError = QStringLiteral("the test server did not start: ") + QString::fromLocal8Bit(line + p.readAllStandardError());
}

LocalWebServer::~LocalWebServer()
{
    if (!fProcess)
        return;
    QProcess &p = fProcess->Server;
    p.closeWriteChannel(); // the server ends when its input closes
    // The process must be gone before fDir, destroyed after this body, removes the folder it uses.
    if (!p.waitForFinished(5000)) {
        p.kill();
        p.waitForFinished(2000);
    }
    delete fProcess;
}

QString LocalWebServer::HttpUrl(const QString &aPath) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(fHttpPort).arg(aPath);
}

QString LocalWebServer::HttpsUrl(const QString &aPath) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(fHttpsPort).arg(aPath);
}

QString LocalWebServer::OtherHostUrl(const QString &aPath) const
{
    return QStringLiteral("https://127.0.0.2:%1%2").arg(fOtherPort).arg(aPath);
}

QString LocalWebServer::SilentUrl(const QString &aPath) const
{
    return QStringLiteral("https://127.0.0.1:%1%2").arg(fSilentPort).arg(aPath);
}

std::vector<QJsonObject> LocalWebServer::Requests() const
{
    std::vector<QJsonObject> result;
    QFile log(fDir.path() + QStringLiteral("/requests.log"));
    // No log file, as right after ClearLog, counts as no requests.
    if (!log.open(QIODevice::ReadOnly))
        return result;
    // The newline ending the log leaves an empty last piece, which is skipped.
    for (const QByteArray &line : log.readAll().split('\n'))
        if (!line.trimmed().isEmpty())
            result.push_back(QJsonDocument::fromJson(line).object());
    return result;
}

std::vector<QJsonObject> LocalWebServer::RequestsFor(const QString &aPath) const
{
    std::vector<QJsonObject> result;
    for (const QJsonObject &r : Requests())
        if (r.value(QStringLiteral("path")).toString() == aPath)
            result.push_back(r);
    return result;
}

void LocalWebServer::ClearLog() const
{
    QFile::remove(fDir.path() + QStringLiteral("/requests.log"));
}

void LocalWebServer::UseForDownloads() const
{
    TDownloadOptions options;
    options.CaFile = CertFile();
    options.ConnectTimeoutMs = 5000;
    options.TimeoutMs = 10000;
    SetDownloadOptions(options);
    ClearLog();
}

} // namespace testsupport
