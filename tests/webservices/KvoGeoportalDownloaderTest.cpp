// The parcel client against the local web server answering like the parcel service.
#include "KvoGeoportalDownloader.h"
#include "ParcelMosaicSupport.h"

#include "AppIniFile.h"
#include "KeyValueString.h"
#include "LocalWebServer.h"
#include "RvxUtils.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace parcelmosaic;

namespace {

class KvoGeoportalDownloaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto &server = testsupport::LocalWebServer::Instance();
        ASSERT_TRUE(server.Error().isEmpty()) << qPrintable(server.Error());
        server.UseForDownloads();
        // A temporary folder of this test's own: the parcel tests of other programs running
        // beside it leave and take their own downloads in the user's shared one.
        ASSERT_TRUE(fTemp.isValid());
        fOldTmpDir = qgetenv("TMPDIR");
        qputenv("TMPDIR", QFile::encodeName(fTemp.path()));
        fBase = ServeMosaic(QStringLiteral("client"));
        ASSERT_FALSE(fBase.isEmpty());
        fOldBase = TKvoGeoportalDownloader::ServiceBaseUrl();
        TKvoGeoportalDownloader::SetServiceBaseUrl(fBase);
        TKvoGeoportalDownloader::ClearCache();
    }
    void TearDown() override
    {
        TKvoGeoportalDownloader::ClearCache();
        TKvoGeoportalDownloader::SetServiceBaseUrl(fOldBase);
        if (fOldTmpDir.isEmpty())
            qunsetenv("TMPDIR");
        else
            qputenv("TMPDIR", fOldTmpDir);
    }
    static size_t RequestCount()
    {
        size_t n = 0;
        for (const QJsonObject &r : testsupport::LocalWebServer::Instance().Requests())
            if (r.value(QStringLiteral("path")).toString().startsWith(QStringLiteral("/uldk/")))
                ++n;
        return n;
    }
    static QStringList LeftTempFiles()
    {
        return QDir(GetTempDir()).entryList({QStringLiteral("uldk*.tmp")}, QDir::Files);
    }
    // Writes a reply for the "/site/" road and gives its request URL (with the default result list).
    static QString SiteReply(const QString &aName, const QByteArray &aBody)
    {
        auto &server = testsupport::LocalWebServer::Instance();
        QDir().mkpath(server.Dir() + QStringLiteral("/site"));
        QFile f(server.Dir() + QStringLiteral("/site/") + aName);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(aBody);
        return server.HttpUrl(QStringLiteral("/site/") + aName) +
               QStringLiteral("?request=GetParcelByXY&xy=1,1&result=geom_wkb,id,voivodeship,county,commune,region,parcel");
    }

    QString fBase, fOldBase;
    QTemporaryDir fTemp;
    QByteArray fOldTmpDir;
};

} // namespace

TEST_F(KvoGeoportalDownloaderTest, DefaultRequestIsExact)
{
    TKvoGeoportalDownloader::SetServiceBaseUrl(QStringLiteral("https://example.invalid/"));
    EXPECT_EQ(TKvoGeoportalDownloader::DefaultRequest(500123.456, 600000.004),
              QStringLiteral("https://example.invalid/?request=GetParcelByXY&xy=500123.46,600000.00&result=geom_wkb,id,"
                             "voivodeship,county,commune,region,parcel"));
}

// The base address comes from the settings file; what cannot be a service address gives the
// public service, so no setting can turn the request into a file name or another scheme.
TEST(KvoGeoportalDownloaderSetting, BaseAddressComesFromTheSettingsFile)
{
    const QString fallback = TKvoGeoportalDownloader::DefaultServiceBaseUrl();
    struct Case
    {
        const char *Line;
        QString Expected;
    };
    const Case cases[] = {
        {"", fallback},
        {"ULDK=", fallback},
        {"ULDK=http://127.0.0.1:8081/uldk/", QStringLiteral("http://127.0.0.1:8081/uldk/")},
        {"ULDK=https://mirror.example.pl/uldk", QStringLiteral("https://mirror.example.pl/uldk/")},
        {"ULDK=https://mirror.example.pl", QStringLiteral("https://mirror.example.pl/")},
        {"ULDK=file:///etc/passwd", fallback},
        {"ULDK=ftp://mirror.example.pl/", fallback},
        {"ULDK=https://mirror.example.pl/?request=x", fallback},
        {"ULDK=https://user:secret@mirror.example.pl/", fallback},
        {"ULDK=mirror.example.pl", fallback},
    };
    for (const Case &c : cases) {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        CloseAppIniFile();
        testsupport::WriteFileBytes(dir.filePath(QStringLiteral("Carthis.ini")),
                                    QByteArray("[Geoportal]\n") + c.Line + "\n");
        InitAppIniFile(dir.filePath(QStringLiteral("Carthis")));
        EXPECT_EQ(TKvoGeoportalDownloader::ReadServiceBaseUrlSetting(), c.Expected) << c.Line;
        DoneAppIniFile();
    }
}

// Whatever the service writes into a name stays one value of the outline's attribute string:
// ";", "(", ")" and "|" are escaped, so nothing ends an item, opens a nesting or adds a key.
TEST_F(KvoGeoportalDownloaderTest, ServiceValuesStayOneAttributeEach)
{
    const QString url = TKvoGeoportalDownloader::DefaultRequest(1, 2);
    const QString wkb = MosaicEwkbHex({{{0, 0}, {0, 10}, {10, 10}, {10, 0}, {0, 0}}});
    const QString reply = QStringLiteral("0\n") + wkb
                          + QStringLiteral("|146518_8.0101.12/3|mazowieckie|warszawski (zach.|Łomianki;KOD=X|"
                                           "Dąbrowa (Kolonia)|12/3)");
    std::unique_ptr<TKvoGeoportalDownloader::TParcelInfo> info;
    ASSERT_EQ(TKvoGeoportalDownloader::ParseReply(url, reply.toUtf8(), info), TKvoGeoportalDownloader::ResultOK);
    const QString xdata = TKvoGeoportalDownloader::ParcelXDataString(info->fOther);
    const QStringList items = xdata.split(QLatin1Char(';'));
    EXPECT_EQ(items.size(), 8) << qPrintable(xdata);
    const std::pair<const char *, const char *> expected[] = {
        {"KOD", "GPDZI"},
        {"id_localid", "146518_8.0101.12/3"},
        {"label", "12/3"},
        {"NAZWA_WOJ", "mazowieckie"},
        {"NAZWA_POWIATU", "warszawski (zach."},
        {"NAZWA_GMINY", "Łomianki;KOD=X"},
        {"NAZWA_OBREBU", "Dąbrowa (Kolonia)"},
        {"NUMER_DZIALKI", "12/3)"},
    };
    for (qsizetype i = 0; i < items.size() && i < qsizetype(std::size(expected)); ++i) {
        const QString key = QString::fromUtf8(expected[i].first);
        EXPECT_TRUE(items[i].startsWith(key + QLatin1Char('='))) << qPrintable(items[i]);
        EXPECT_EQ(KvUnescape(KvGetValue(xdata, key)), QString::fromUtf8(expected[i].second)) << expected[i].first;
    }
}

TEST_F(KvoGeoportalDownloaderTest, DownloadsOnceAndAnswersFromTheCache)
{
    const TMosaicPoint p = MosaicCellPoint(2, 7);
    QStringList attributes;
    int outline = 0;
    bool holes = true;
    auto onResult = [&](const QStringList &a, const TPointList &o, const TPointLists *h) {
        attributes = a;
        outline = o.Count();
        holes = h != nullptr;
    };
    EXPECT_EQ(TKvoGeoportalDownloader::GetParcelAtPoint(p.X, p.Y, QString(), onResult), 0);
    EXPECT_EQ(RequestCount(), 1u);
    EXPECT_EQ(attributes, QStringList({"id=146518_8.0101.103", "voivodeship=mazowieckie", "county=warszawski zachodni",
                                       "commune=Łomianki", "region=Łomianki", "parcel=103"}));
    EXPECT_EQ(outline, 5); // the closing vertex as sent
    EXPECT_FALSE(holes);
    // Another point of the same parcel: no request.
    EXPECT_EQ(TKvoGeoportalDownloader::GetParcelAtPoint(p.X + 3, p.Y - 2, QString(), onResult), 0);
    EXPECT_EQ(RequestCount(), 1u);
    EXPECT_TRUE(LeftTempFiles().isEmpty());
}

TEST_F(KvoGeoportalDownloaderTest, PointInAHoleOfACachedParcelIsAsked)
{
    const TMosaicPoint outer = MosaicCellPoint(kEnclaveCell, kEnclaveCell);
    int holes = 0;
    EXPECT_EQ(TKvoGeoportalDownloader::GetParcelAtPoint(
                  outer.X, outer.Y, QString(),
                  [&](const QStringList &, const TPointList &, const TPointLists *h) { holes = h ? int(h->size()) : 0; }),
              0);
    EXPECT_EQ(holes, 1);
    QStringList attributes;
    // The enclave's centre lies in the cached parcel's hole: it is downloaded.
    EXPECT_EQ(TKvoGeoportalDownloader::GetParcelAtPoint(outer.X - 6, outer.Y, QString(),
                                                        [&](const QStringList &a, const TPointList &, const TPointLists *) {
                                                            attributes = a;
                                                        }),
              0);
    EXPECT_EQ(RequestCount(), 2u);
    EXPECT_TRUE(attributes.contains(QStringLiteral("parcel=%1").arg(kEnclaveCell * kCells + kEnclaveCell + 2)));
    EXPECT_EQ(TKvoGeoportalDownloader::CachedParcelCount(), 2);
}

TEST_F(KvoGeoportalDownloaderTest, AsyncLookupCallsBackOnceLater)
{
    const TMosaicPoint p = MosaicCellPoint(9, 9);
    struct Call
    {
        int Code;
        bool HasOutline;
    };
    std::vector<Call> calls;
    auto proc = [&](int aCode, const QStringList *, const TPointList *aOutline, const TPointLists *) {
        calls.push_back({aCode, aOutline != nullptr});
    };
    TKvoGeoportalDownloader::GetParcelAtPointAsync(p.X, p.Y, QString(), proc);
    EXPECT_TRUE(calls.empty());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !calls.empty(); }, 10000));
    // A cached parcel still answers after the call has returned.
    TKvoGeoportalDownloader::GetParcelAtPointAsync(p.X, p.Y, QString(), proc);
    EXPECT_EQ(calls.size(), 1u);
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls.size() == 2; }, 10000));
    // Outside the mosaic the service says so: -2, once.
    TKvoGeoportalDownloader::GetParcelAtPointAsync(kOriginX - 100, kOriginY, QString(), proc);
    EXPECT_TRUE(QTest::qWaitFor([&] { return calls.size() == 3; }, 10000));
    QTest::qWait(50);
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].Code, 0);
    EXPECT_TRUE(calls[0].HasOutline);
    EXPECT_EQ(calls[1].Code, 0);
    EXPECT_EQ(calls[2].Code, -2);
    EXPECT_FALSE(calls[2].HasOutline);
    EXPECT_EQ(RequestCount(), 2u);
    EXPECT_TRUE(LeftTempFiles().isEmpty());
}

TEST_F(KvoGeoportalDownloaderTest, BadRepliesGiveMinusTwoAndADeadServerMinusOne)
{
    const QString ring = MosaicEwkbHex({{{0, 0}, {1, 0}, {1, 1}, {0, 0}}});
    struct Case
    {
        const char *Name;
        QByteArray Body;
        int Code;
    };
    const Case cases[] = {
        {"status -1", "-1 brak wyników", -2},
        {"empty body", "", -2},
        {"status only", "0\n", -2},
        {"bad hex", "0\n01030000ZZ", -2},
        {"truncated", ("0\n" + ring.left(ring.size() - 10)).toUtf8(), -2},
        // Announces 2^31 - 1 points in a text of a few dozen characters.
        {"hostile count", "0\n010300002084080000" "01000000" "FFFFFF7F" "0000000000000000", -2},
        {"hostile ring count", "0\n010300002084080000FFFFFF7F", -2},
        {"good", ("  0\n" + ring + "|1.2.3||pow\n").toUtf8(), 0},
    };
    int index = 0;
    for (const Case &c : cases) {
        QStringList attributes;
        const QString url = SiteReply(QStringLiteral("reply%1.txt").arg(index++), c.Body);
        EXPECT_EQ(TKvoGeoportalDownloader::GetParcelAtPoint(
                      0, 0, url, [&](const QStringList &a, const TPointList &, const TPointLists *) { attributes = a; }),
                  c.Code)
            << c.Name;
        if (c.Code == 0) { // an empty field leaves its name out
            EXPECT_EQ(attributes, QStringList({"id=1.2.3", "county=pow"})) << c.Name;
        }
        TKvoGeoportalDownloader::ClearCache();
        // The background lookup answers once with the same code.
        std::vector<int> codes;
        TKvoGeoportalDownloader::GetParcelAtPointAsync(
            0, 0, url, [&](int aCode, const QStringList *, const TPointList *, const TPointLists *) { codes.push_back(aCode); });
        EXPECT_TRUE(QTest::qWaitFor([&] { return !codes.empty(); }, 10000)) << c.Name;
        QTest::qWait(20);
        EXPECT_EQ(codes, std::vector<int>{c.Code}) << c.Name;
        TKvoGeoportalDownloader::ClearCache();
    }
    auto &server = testsupport::LocalWebServer::Instance();
    EXPECT_EQ(TKvoGeoportalDownloader::GetParcelAtPoint(0, 0, server.HttpUrl(QStringLiteral("/missing?result=geom_wkb")), nullptr), -1);
    EXPECT_TRUE(LeftTempFiles().isEmpty());
}
