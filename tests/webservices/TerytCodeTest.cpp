/*
 * Checks how TTerytCode turns the service's pipe-separated lists into a tree of voivodeships,
 * counties and communes that answers with names and codes. The fixture points the downloader at a
 * folder of the local web server, gives the cache an empty directory and installs a fake clock.
 * Tests put list files in that folder, query a new TTerytCode and, where caching matters, count
 * the requests in the server's log. The folder, cache and clock must be in place before the first
 * query, since a query can start a download.
 */
#include "TerytCode.h"

#include "CacheInfo.h"
#include "FakeWaitClock.h"
#include "KvoGeoportalDownloader.h"
#include "LocalWebServer.h"
#include "RvxInetTools.h"
#include "TestSupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using testsupport::LocalWebServer;

namespace {

// Each string serves both as the request's path with its query and as the name of the file put on
// the server, so the two must match character for character.
const QString kTerytCounties = QStringLiteral("service.php?obiekt=powiat&wynik=teryt,wojewodztwo,powiat");
const QString kTerytVoivodeships = QStringLiteral("service.php?obiekt=wojewodztwo&wynik=teryt,wojewodztwo");

// Each test gets its own site folder and cache directory, so a list served or cached in one test
// cannot answer a query in another.
class TerytCodeTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.Error().isEmpty()) << qPrintable(Server.Error());
        SetUrlMonikerRoadsForTests({});
        Server.UseForDownloads();
        // The test's name must be set before Site() is used, because both the folder and the
        // service URL are built from it.
        Case = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(QDir().mkpath(Site()));
        OldBase = TKvoGeoportalDownloader::ServiceBaseUrl();
        TKvoGeoportalDownloader::SetServiceBaseUrl(Server.HttpsUrl(QStringLiteral("/site/teryt-") + Case + QLatin1Char('/')));
        TCacheInfo::Init(nullptr, Cache.path() + QLatin1Char('/'));
        TCacheInfo::WaitForCleaning();
        // The replaced clock is kept for TearDown; the age of cached lists follows the fake one,
        // so a test can pass a month without waiting.
        OldClock = SetWaitClock(Clock);
    }
    // The cache is closed here while its temporary directory still exists; the directory goes only
    // when the fixture object is destroyed.
    void TearDown() override
    {
        SetWaitClock(OldClock);
        TCacheInfo::Done();
        TKvoGeoportalDownloader::SetServiceBaseUrl(OldBase);
        SetDownloadOptions({});
    }
    QString Site() const { return Server.Dir() + QStringLiteral("/site/teryt-") + Case; }
    void Put(const QString &aName, const QByteArray &aBytes) const
    {
        testsupport::WriteFileBytes(Site() + QLatin1Char('/') + aName, aBytes);
    }
    // The count is cumulative within a test, because the log is not cleared between steps; the
    // test's name in the path keeps out other tests' requests.
    size_t Requests(const QString &aName) const
    {
        return Server.RequestsFor(QStringLiteral("/site/teryt-") + Case + QLatin1Char('/') + aName).size();
    }

    LocalWebServer &Server = LocalWebServer::Instance();
    QString Case;
    QString OldBase;
    QTemporaryDir Cache;
    std::shared_ptr<TFakeWaitClock> Clock = std::make_shared<TFakeWaitClock>();
    std::shared_ptr<IWaitClock> OldClock;
};

// A county list as the service writes it: status, then code|voivodeship|county.
const QByteArray kTerytCountyList = "0\n"
                                    "1465|mazowieckie|Warszawa\r\n"
                                    "1412|mazowieckie|miński\n"
                                    "  0201|dolnośląskie|bolesławiecki \n"
                                    "3064|wielkopolskie|Poznań\n"
                                    "0264|dolnośląskie|Wrocław\n"
                                    "1201|małopolskie|bocheński\n"
                                    "2201|pomorskie|bytowski\n"
                                    "2601|świętokrzyskie|buski\n"
                                    "0612|lubelskie|opolski\n"
                                    "1609|opolskie|opolski\n";

} // namespace

TEST_F(TerytCodeTest, ReadsTheCountyListIntoATreeOnceInThirtyOneDays)
{
    Put(kTerytCounties, kTerytCountyList);
    Put(kTerytVoivodeships, "0\n14|mazowieckie\n02|dolnośląskie\n16|opolskie\n06|lubelskie\n");
    {
        // The ten county rows name eight voivodeships, as mazowieckie and dolnośląskie each occur
        // twice.
        TTerytCode codes;
        QStringList names;
        // Voivodeships in the order of their first appearance; trimmed lines.
        EXPECT_EQ(codes.GetNames(QString(), names), 8);
        EXPECT_EQ(names.mid(0, 3), QStringList({"mazowieckie", "dolnośląskie", "wielkopolskie"}));
        names.clear();
        EXPECT_EQ(codes.GetNames(QStringLiteral("mazowieckie"), names), 2);
        EXPECT_EQ(names, QStringList({"Warszawa", "miński"}));
        EXPECT_EQ(codes.GetNames(QStringLiteral("nieznane"), names), 0);
        // This local type hides the fixture's Case string inside the block; Requests() still reads
        // the member.
        struct Case
        {
            const char *Path;
            const char *Code;
        };
        const Case cases[] = {
            {"mazowieckie|Warszawa", "1465"},
            {"dolnośląskie|bolesławiecki", "0201"},
            // A county name in two voivodeships is two nodes.
            {"lubelskie|opolski", "0612"},
            {"opolskie|opolski", "1609"},
            // A bare voivodeship name finds nothing; with "|" its code comes from the second list.
            {"mazowieckie", ""},
            {"mazowieckie|", "14"},
            {"opolskie|", "16"},
            {"mazowieckie|Płock", ""},
        };
        // An expected "" also matches a null QString, so a path that isn't found may return
        // either.
        for (const Case &c : cases)
            EXPECT_EQ(codes.GetTeryt(QString::fromUtf8(c.Path)), QString::fromUtf8(c.Code)) << c.Path;
        // Three name queries and eight code lookups have cost one request per list.
        EXPECT_EQ(Requests(kTerytCounties), 1u);
        EXPECT_EQ(Requests(kTerytVoivodeships), 1u);
    }
    // A second tree within the month reads both lists from the cache.
    Clock->Advance(qint64(30) * 24 * 3600 * 1000);
    {
        // A new object has no tree in memory, so unchanged counts show that the lists came from
        // the cache.
        TTerytCode codes;
        EXPECT_EQ(codes.GetTeryt(QStringLiteral("opolskie|")), QStringLiteral("16"));
        EXPECT_EQ(Requests(kTerytCounties), 1u);
        EXPECT_EQ(Requests(kTerytVoivodeships), 1u);
    }
    // After 31 days the lists are fetched again.
    Clock->Advance(qint64(2) * 24 * 3600 * 1000);
    {
        // The clock now stands 30 + 2 = 32 days past the first download, so each count rises from
        // 1 to 2.
        TTerytCode codes;
        EXPECT_EQ(codes.GetTeryt(QStringLiteral("opolskie|")), QStringLiteral("16"));
        EXPECT_EQ(Requests(kTerytCounties), 2u);
        EXPECT_EQ(Requests(kTerytVoivodeships), 2u);
    }
}

TEST_F(TerytCodeTest, ServiceErrorsAndFailuresAreNotKept)
{
    // No list at all: an empty tree, and the next use asks again.
    {
        // Nothing has been put in this test's folder yet, so the request for the county list
        // fails.
        TTerytCode codes;
        QStringList names;
        EXPECT_EQ(codes.GetNames(QString(), names), 0);
        EXPECT_EQ(codes.GetTeryt(QStringLiteral("mazowieckie|Warszawa")), QString());
    }
    // A service error (status other than "0") is ignored and not cached.
    Put(kTerytCounties, "-1 błąd usługi\n1465|mazowieckie|Warszawa\n");
    {
        // The row after the bad status is well formed, so an empty result shows that the status
        // line alone rejects the whole answer.
        TTerytCode codes;
        EXPECT_EQ(codes.GetTeryt(QStringLiteral("mazowieckie|Warszawa")), QString());
    }
    // The clock has not moved since the error, so a cached error answer would still be valid and
    // would hide this good list.
    Put(kTerytCounties, kTerytCountyList);
    {
        TTerytCode codes;
        EXPECT_EQ(codes.GetTeryt(QStringLiteral("mazowieckie|Warszawa")), QStringLiteral("1465"));
    }
}

TEST_F(TerytCodeTest, CommunesBelowTheirCounty)
{
    QTemporaryDir dir;
    const QString list = dir.filePath(QStringLiteral("gminy.txt"));
    // With four fields the code belongs to the last name: 1465011 goes to Mokotów, not to Warszawa
    // or mazowieckie above it.
    testsupport::WriteFileBytes(list, "0\n1465011|mazowieckie|Warszawa|Mokotów\n1412011|mazowieckie|miński|Cegłów\n");
    TTerytCode codes;
    ASSERT_TRUE(codes.ReadListFile(list));
    EXPECT_EQ(codes.GetTeryt(QStringLiteral("mazowieckie|Warszawa|Mokotów")), QStringLiteral("1465011"));
    // The county node made for the commune has no code and no list of its own here.
    EXPECT_EQ(codes.GetTeryt(QStringLiteral("mazowieckie|Warszawa")), QString());
    QStringList names;
    EXPECT_EQ(codes.GetNames(QStringLiteral("mazowieckie|miński"), names), 1);
    EXPECT_EQ(names, QStringList({"Cegłów"}));
}
