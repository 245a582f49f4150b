// DownloadFile against a real HTTP and HTTPS server on loopback: its roads and mode switching,
// redirects, errors, Basic authorization (never in the clear, never to another host), extra
// header lines, a slow server and a dropped connection.
#include "LocalWebServer.h"

#include "RvxInetTools.h"
#include "SysErrors.h"

#include "TestSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using testsupport::LocalWebServer;

namespace {

// The user agent that two tests compare, character for character, with the header the server
// logged. A change to the string the downloader sends has to be repeated here.
const char *const kAgent =
    "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 10.0; WOW64; Trident/7.0; .NET4.0C; .NET4.0E; "
    ".NET CLR 2.0.50727; .NET CLR 3.0.30729; .NET CLR 3.5.30729; Zoom 3.6.0)";

// Joins user and password with a colon and encodes the pair as UTF-8 before Base64, so the "ö" in
// a test password goes out as two bytes. Base64 text is plain ASCII, hence fromLatin1 loses
// nothing.
QString BasicLine(const QString &aUser, const QString &aPassword)
{
    return QStringLiteral("Authorization: Basic ")
        + QString::fromLatin1((aUser + QLatin1Char(':') + aPassword).toUtf8().toBase64());
}

// A missing header, or a request without a "headers" object, gives an empty string, so absence has
// to be tested with HasHeader. JSON keys match by exact case, and the tests ask for lower-case
// names.
QString Header(const QJsonObject &aRequest, const char *aName)
{
    return aRequest.value(QStringLiteral("headers")).toObject().value(QLatin1String(aName)).toString();
}

bool HasHeader(const QJsonObject &aRequest, const char *aName)
{
    return aRequest.value(QStringLiteral("headers")).toObject().contains(QLatin1String(aName));
}

// Gives each test its own work folder, while the server, the download options, the moniker roads
// and TMPDIR are shared by the whole process. SetUp therefore puts them into a known state and
// TearDown puts them back.
class DownloadFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure here makes GoogleTest skip the test body, so no test runs against a
        // server that did not start.
        ASSERT_TRUE(Server.Error().isEmpty()) << qPrintable(Server.Error());
        ASSERT_TRUE(Work.isValid());
        // The built-in URL-moniker roads use the temporary folder: watch that they tidy up.
        SavedTmp = qgetenv("TMPDIR");
        // The folder has to exist before TMPDIR names it, since setting the variable creates
        // nothing.
        ASSERT_TRUE(QDir().mkpath(TempDir()));
        qputenv("TMPDIR", TempDir().toLocal8Bit());
        SetUrlMonikerRoadsForTests({});
        Server.UseForDownloads();
    }

    void TearDown() override
    {
        // Roads installed by a test capture its local variables by reference. They must not stay
        // installed once the test has ended, or a later download would call into dead variables.
        SetUrlMonikerRoadsForTests({});
        SetDownloadOptions({});
        // qgetenv returns a null array for an unset variable, and an unset variable must be unset
        // again. Writing back an empty value would leave TMPDIR defined.
        if (SavedTmp.isNull())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", SavedTmp);
    }

    QString TempDir() const { return Work.path() + QStringLiteral("/tmp"); }
    QString Target(const char *aName = "out.bin") const { return Work.path() + QLatin1Char('/') + QLatin1String(aName); }
    // Hidden files are listed too, so a leftover whose name starts with a dot is also noticed.
    QStringList TempFilesLeft() const { return QDir(TempDir()).entryList(QDir::Files | QDir::Hidden); }

    LocalWebServer &Server = LocalWebServer::Instance();
    // Deleted together with the fixture object, after TearDown has pointed TMPDIR away from the
    // folder inside it.
    QTemporaryDir Work;
    QByteArray SavedTmp;
};

} // namespace

TEST_F(DownloadFileTest, FetchesOverHttpAndHttpsOnEveryRoad)
{
    // 4096 runs of all 256 byte values make 1,048,576 bytes. Zero bytes and line ends are among
    // them, so text conversion or a stop at the first zero would show in the comparison.
    const QByteArray big = [] {
        QByteArray b;
        for (int i = 0; i < 4096; ++i)
            for (int c = 0; c < 256; ++c)
                b += char(c);
        return b;
    }();
    struct Case
    {
        QString Url;
        bool WithHeader; // a header line sends the request straight to the HTTP client
        QByteArray Expected;
    };
    const Case cases[] = {
        {Server.HttpUrl(QStringLiteral("/file/a")), false, "content of a"},
        {Server.HttpsUrl(QStringLiteral("/file/b")), false, "content of b"},
        {Server.HttpUrl(QStringLiteral("/file/c")), true, "content of c"},
        {Server.HttpsUrl(QStringLiteral("/file/d")), true, "content of d"},
        {Server.HttpsUrl(QStringLiteral("/big")), false, big},
        {Server.HttpsUrl(QStringLiteral("/big")), true, big},
    };
    // Numbers the targets out0 to out5. A fresh name is needed because a moniker road raises when
    // the target already exists.
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Url.toStdString() + (c.WithHeader ? " with header" : ""));
        const QString target = Target("out") + QString::number(n++);
        // Built anew for each case, since DownloadFile may take lines out of the caller's list.
        QStringList headers{QStringLiteral("X-Probe: 1")};
        EXPECT_TRUE(DownloadFile(c.Url, target, c.WithHeader ? &headers : nullptr));
        EXPECT_EQ(testsupport::ReadFileBytes(target), c.Expected);
    }
    // Six successful downloads leave the mode at its start value; it moves on when a road yields
    // no file, as the next test shows.
    EXPECT_EQ(GetDownloadMode(), 0);
    EXPECT_TRUE(TempFilesLeft().isEmpty()) << TempFilesLeft().join(' ').toStdString();
    const auto seen = Server.RequestsFor(QStringLiteral("/file/a"));
    // One logged request shows that success on the first road does not start a second one. The
    // check is fatal because seen[0] is read next.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(Header(seen[0], "user-agent"), QLatin1String(kAgent));
}

TEST_F(DownloadFileTest, SwitchesRoadsWhenAMonikerRoadGivesNoFile)
{
    int cacheCalls = 0, directCalls = 0;
    // Captured by reference, so changing it later changes how the already installed road behaves.
    bool directDeliversFile = true;
    TUrlMonikerRoads roads;
    roads.DownloadToCacheFile = [&](const QString &, QString &aCacheFile) {
        ++cacheCalls;
        // Names a file that is never created. DownloadFile has to look for the file itself,
        // because the return value claims success.
        aCacheFile = TempDir() + QStringLiteral("/never-written");
        return true; // success reported, but no file
    };
    roads.DownloadToFile = [&](const QString &, const QString &aFile) {
        ++directCalls;
        if (!directDeliversFile)
            return true;
        QFile f(aFile);
        // 6 is the length of "direct"; a short write counts as a failed download. The file is
        // closed when f goes out of scope.
        return f.open(QIODevice::WriteOnly) && f.write("direct") == 6;
    };
    SetUrlMonikerRoadsForTests(roads);

    // The first call falls through to the direct download at once.
    EXPECT_TRUE(DownloadFile(Server.HttpUrl(QStringLiteral("/file/x")), Target("1")));
    // The text "direct" can come only from the stub road, whereas the server would have answered
    // "content of x".
    EXPECT_EQ(testsupport::ReadFileBytes(Target("1")), "direct");
    EXPECT_EQ(GetDownloadMode(), 1);
    // The second goes straight to the direct download.
    EXPECT_TRUE(DownloadFile(Server.HttpUrl(QStringLiteral("/file/x")), Target("2")));
    // Still one after two downloads: in mode 1 the cache road is skipped. The direct road ran in
    // both calls.
    EXPECT_EQ(cacheCalls, 1);
    EXPECT_EQ(directCalls, 2);

    // A direct download without a file leaves only the HTTP client, for good.
    directDeliversFile = false;
    EXPECT_TRUE(DownloadFile(Server.HttpUrl(QStringLiteral("/file/y")), Target("3")));
    // The server's text proves that the same call went on to the HTTP client after the direct road
    // gave nothing.
    EXPECT_EQ(testsupport::ReadFileBytes(Target("3")), "content of y");
    EXPECT_EQ(GetDownloadMode(), 2);
    EXPECT_TRUE(DownloadFile(Server.HttpUrl(QStringLiteral("/file/z")), Target("4")));
    // Downloads one to three each called the direct road once. The fourth, in mode 2, did not, so
    // the count stays at three.
    EXPECT_EQ(directCalls, 3);
    EXPECT_EQ(Server.RequestsFor(QStringLiteral("/file/z")).size(), 1u);
    EXPECT_TRUE(TempFilesLeft().isEmpty());
}

TEST_F(DownloadFileTest, ASlowFailureOfPlainHttpIsNotRetried)
{
    struct Case
    {
        bool Https;
        int FailAfterMs;
        bool Expected; // the HTTP client is tried and succeeds
    };
    // The same failure is tried slow over HTTP, slow over HTTPS and at once over HTTP. Just the
    // first ends the download, so both the scheme and the time spent matter.
    const Case cases[] = {{false, 2100, false}, {true, 2100, true}, {false, 0, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.Https ? "https" : "http") + " after " + std::to_string(c.FailAfterMs));
        TUrlMonikerRoads roads;
        roads.DownloadToCacheFile = [&](const QString &, QString &) {
            std::this_thread::sleep_for(std::chrono::milliseconds(c.FailAfterMs));
            return false;
        };
        SetUrlMonikerRoadsForTests(roads);
        // All three cases ask for the same path, so requests of an earlier case would spoil the
        // count below.
        Server.ClearLog();
        const QString path = QStringLiteral("/file/slow-failure");
        const QString url = c.Https ? Server.HttpsUrl(path) : Server.HttpUrl(path);
        // A case that succeeded leaves its file behind, and an existing target would make the next
        // call raise instead of returning a result.
        QFile::remove(Target());
        EXPECT_EQ(DownloadFile(url, Target()), c.Expected);
        // No request at all in the slow HTTP case shows that the HTTP client was not even started.
        EXPECT_EQ(Server.RequestsFor(path).size(), c.Expected ? 1u : 0u);
        EXPECT_EQ(QFile::exists(Target()), c.Expected);
    }
}

TEST_F(DownloadFileTest, FollowsRedirectsWithinBounds)
{
    struct Case
    {
        QString Url;
        bool Expected;
    };
    // Percent-encoding turns the colon and slashes of the full address into %3A and %2F, so it
    // travels as a single query value.
    const QString toFile = QString::fromLatin1(QUrl::toPercentEncoding(Server.HttpsUrl(QStringLiteral("/file/r"))));
    // Covers relative targets, several status codes, two hops in a row (the encoded
    // "/redirect?to=" inside the 307 case) and a change from HTTP to HTTPS. The failing half holds
    // an endless loop, two schemes that must not be followed and a redirect to a missing page.
    const Case cases[] = {
        {Server.HttpUrl(QStringLiteral("/redirect?to=/file/r")), true},
        {Server.HttpsUrl(QStringLiteral("/redirect?code=301&to=/file/r")), true},
        {Server.HttpsUrl(QStringLiteral("/redirect?code=307&to=/redirect%3Fto%3D/file/r")), true},
        {Server.HttpUrl(QStringLiteral("/redirect?code=308&to=") + toFile), true},
        {Server.HttpUrl(QStringLiteral("/loop")), false},
        {Server.HttpUrl(QStringLiteral("/redirect?to=file:///etc/passwd")), false},
        {Server.HttpUrl(QStringLiteral("/redirect?to=ftp://127.0.0.1/x")), false},
        {Server.HttpUrl(QStringLiteral("/redirect?to=/missing")), false},
    };
    int n = 0;
    for (const Case &c : cases) {
        // Without a header line the download starts on the moniker roads; with one it goes
        // straight to the HTTP client. Both must follow the same rules.
        for (const bool withHeader : {false, true}) {
            SCOPED_TRACE(c.Url.toStdString() + (withHeader ? " with header" : ""));
            const QString target = Target("r") + QString::number(n++);
            QStringList headers{QStringLiteral("X-Probe: 1")};
            QElapsedTimer timer;
            timer.start();
            EXPECT_EQ(DownloadFile(c.Url, target, withHeader ? &headers : nullptr), c.Expected);
            EXPECT_LT(timer.elapsed(), 8000);
            EXPECT_EQ(testsupport::ReadFileBytes(target), c.Expected ? QByteArray("content of r") : QByteArray());
        }
    }
    // The bound comes to 84 requests, counted over both passes of the loop address, with and
    // without the header line.
    EXPECT_LE(Server.RequestsFor(QStringLiteral("/loop")).size(), 2u * 2u * 21u);
}

TEST_F(DownloadFileTest, ErrorsGiveFalseAndKeepTheTarget)
{
    struct Case
    {
        QString Url;
        const char *What;
    };
    const Case cases[] = {
        {Server.HttpUrl(QStringLiteral("/missing")), "404"},
        {Server.HttpsUrl(QStringLiteral("/missing")), "404 over https"},
        {Server.HttpUrl(QStringLiteral("/drop")), "dropped connection"},
        {Server.HttpsUrl(QStringLiteral("/drop")), "dropped connection over https"},
        {QStringLiteral("http://127.0.0.1:1/file/a"), "nobody listening"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        // On the URL-moniker roads nothing is created...
        EXPECT_FALSE(DownloadFile(c.Url, Target("none")));
        // All cases share this name. A file left by one of them would make the next call raise
        // rather than return false.
        EXPECT_FALSE(QFile::exists(Target("none")));
        // ...and the HTTP client leaves an existing file as it was.
        testsupport::WriteFileBytes(Target("kept"), "earlier");
        QStringList headers{QStringLiteral("X-Probe: 1")};
        EXPECT_FALSE(DownloadFile(c.Url, Target("kept"), &headers));
        EXPECT_EQ(testsupport::ReadFileBytes(Target("kept")), "earlier");
    }
    EXPECT_TRUE(TempFilesLeft().isEmpty()) << TempFilesLeft().join(' ').toStdString();
}

TEST_F(DownloadFileTest, TimesOutOnASlowServer)
{
    // Starts from the options SetUp left in force and changes one field; a default set would
    // discard the rest.
    TDownloadOptions options = GetDownloadOptions();
    // Two roads of 700 ms take about 1400 ms, which leaves a wide margin under the 4000 ms checked
    // below.
    options.TimeoutMs = 700;
    SetDownloadOptions(options);
    for (const bool withHeader : {false, true}) {
        SCOPED_TRACE(withHeader ? "with header" : "plain");
        QStringList headers{QStringLiteral("X-Probe: 1")};
        QElapsedTimer timer;
        timer.start();
        EXPECT_FALSE(DownloadFile(Server.HttpUrl(QStringLiteral("/slow")), Target(), withHeader ? &headers : nullptr));
        // Two roads at most, each cut at the time limit, well before the server answers.
        EXPECT_LT(timer.elapsed(), 4000);
        EXPECT_FALSE(QFile::exists(Target()));
    }
}

TEST_F(DownloadFileTest, ExistingTargetOnAMonikerRoadRaises)
{
    testsupport::WriteFileBytes(Target(), "mine");
    // The raise must come before anything is written over the target, and the temporary folder has
    // to be empty even on this path.
    EXPECT_THROW(DownloadFile(Server.HttpUrl(QStringLiteral("/file/a")), Target()), Exception);
    EXPECT_EQ(testsupport::ReadFileBytes(Target()), "mine");
    EXPECT_TRUE(TempFilesLeft().isEmpty());
    // The HTTP client road replaces it.
    QStringList headers{QStringLiteral("X-Probe: 1")};
    EXPECT_TRUE(DownloadFile(Server.HttpUrl(QStringLiteral("/file/a")), Target(), &headers));
    EXPECT_EQ(testsupport::ReadFileBytes(Target()), "content of a");
}

TEST_F(DownloadFileTest, RejectsAnUntrustedCertificate)
{
    // Default options replace those from SetUp, and with them the server's certificate is not
    // accepted.
    SetDownloadOptions({});
    QStringList headers{QStringLiteral("X-Probe: 1")};
    EXPECT_FALSE(DownloadFile(Server.HttpsUrl(QStringLiteral("/file/a")), Target(), &headers));
    EXPECT_FALSE(DownloadFile(Server.HttpsUrl(QStringLiteral("/file/a")), Target()));
    // The TLS handshake comes before the HTTP request, so a refused certificate means that the
    // server never logs one.
    EXPECT_TRUE(Server.RequestsFor(QStringLiteral("/file/a")).empty());
}

TEST_F(DownloadFileTest, SendsBasicAuthorizationAndExtraHeadersOverHttps)
{
    // The password holds a colon and a non-ASCII letter. Basic authorization splits at the first
    // colon, so the second belongs to the password.
    QStringList headers{QStringLiteral("X-Extra: tak"), BasicLine(QStringLiteral("geodeta"), QStringLiteral("p@ss:wörd"))};
    EXPECT_TRUE(DownloadFile(Server.HttpsUrl(QStringLiteral("/auth")), Target(), &headers));
    EXPECT_EQ(testsupport::ReadFileBytes(Target()), "authorized");
    // The credentials line is taken out of the caller's list; the other line stays.
    EXPECT_EQ(headers, QStringList{QStringLiteral("X-Extra: tak")});

    const auto seen = Server.RequestsFor(QStringLiteral("/auth"));
    // A single request means the credentials went out at once, without waiting for the server to
    // ask for them.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(Header(seen[0], "x-extra"), QStringLiteral("tak"));
    EXPECT_EQ(Header(seen[0], "user-agent"), QLatin1String(kAgent));

    // Wrong credentials, or none, are refused by the server and give false.
    QStringList wrong{BasicLine(QStringLiteral("geodeta"), QStringLiteral("zle"))};
    EXPECT_FALSE(DownloadFile(Server.HttpsUrl(QStringLiteral("/auth")), Target("w"), &wrong));
    EXPECT_FALSE(DownloadFile(Server.HttpsUrl(QStringLiteral("/auth")), Target("n")));
    // A name without a colon is all user name.
    QStringList userOnly{QStringLiteral("Authorization: Basic ") + QString::fromLatin1(QByteArray("geodeta").toBase64())};
    EXPECT_TRUE(DownloadFile(Server.HttpsUrl(QStringLiteral("/echo")), Target("u"), &userOnly));
    // The expected value is the Base64 form of "geodeta:". The colon was added and the password is
    // empty, although the line passed in encoded the name alone.
    EXPECT_TRUE(testsupport::ReadFileBytes(Target("u")).contains("\"authorization\": \"Basic Z2VvZGV0YTo=\""));
}

TEST_F(DownloadFileTest, NeverSendsCredentialsInTheClear)
{
    struct Case
    {
        QString Line;
        QStringList Left; // the caller's list afterwards
    };
    // A Basic line is taken out of the list even though the download is refused, while the Bearer
    // and proxy lines stay where they were. The lower-case name shows that case does not matter in
    // the match.
    const Case cases[] = {
        {BasicLine(QStringLiteral("geodeta"), QStringLiteral("p@ss:wörd")), {QStringLiteral("X-Extra: tak")}},
        {QStringLiteral("authorization: Bearer abc"), {QStringLiteral("X-Extra: tak"), QStringLiteral("authorization: Bearer abc")}},
        {QStringLiteral("Proxy-Authorization: Basic eDp5"), {QStringLiteral("X-Extra: tak"), QStringLiteral("Proxy-Authorization: Basic eDp5")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Line.toStdString());
        QStringList headers{QStringLiteral("X-Extra: tak"), c.Line};
        EXPECT_FALSE(DownloadFile(Server.HttpUrl(QStringLiteral("/echo")), Target(), &headers));
        EXPECT_EQ(headers, c.Left);
        EXPECT_FALSE(QFile::exists(Target()));
    }
    // Looks at the whole log and not just at /echo, so nothing at all may have reached the server.
    EXPECT_TRUE(Server.Requests().empty());
}

TEST_F(DownloadFileTest, CredentialsStayOnTheirOrigin)
{
    struct Case
    {
        QString To;
        bool Authorized; // the final request carries the credentials
    };
    // The origin is an HTTPS address. The targets are the same origin, another host, and plain
    // HTTP; the last two must lose the credentials.
    const Case cases[] = {
        {QStringLiteral("/echo"), true},
        {Server.OtherHostUrl(QStringLiteral("/echo")), false},
        {Server.HttpUrl(QStringLiteral("/echo")), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.To.toStdString());
        // The check on the first request below needs a log that starts with this case.
        Server.ClearLog();
        // Carries a Bearer line and a Basic line together, so both ways of passing credentials are
        // put to the redirect.
        QStringList headers{QStringLiteral("X-Extra: tak"), QStringLiteral("Authorization: Bearer zeton"),
                            BasicLine(QStringLiteral("geodeta"), QStringLiteral("p@ss:wörd"))};
        const QString url = Server.HttpsUrl(QStringLiteral("/redirect?to=")
                                            + QString::fromLatin1(QUrl::toPercentEncoding(c.To)));
        QFile::remove(Target());
        // Leaving the origin does not fail the download: the redirect is followed, just without
        // the credentials.
        EXPECT_TRUE(DownloadFile(url, Target(), &headers));
        const auto seen = Server.RequestsFor(QStringLiteral("/echo"));
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(HasHeader(seen[0], "authorization"), c.Authorized);
        // An ordinary extra line, unlike the credentials, goes along to each redirect target.
        EXPECT_EQ(Header(seen[0], "x-extra"), QStringLiteral("tak"));
        // The first request, to the origin, carried them.
        const auto first = Server.Requests();
        ASSERT_FALSE(first.empty());
        EXPECT_TRUE(HasHeader(first.front(), "authorization"));
    }
}
