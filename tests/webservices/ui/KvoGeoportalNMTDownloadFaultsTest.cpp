// "Pobieranie NMT z Geoportalu" from the area pick through the sheet window to the files, against
// a sheet index and sheets that come slowly (they arrive whole) and sheets that break off or
// fail (the user reads the download error, no half sheet is left and none is handed on).
#include "KvoGeoportalNMTAppl.h"

#include "CadClientApplicationIntf.h"
#include "CadLinkServices.h"
#include "CadLinkTestSupport.h"
#include "CadModelImpl.h"
#include "LocalWebServer.h"
#include "RecordingCadLink.h"
#include "RvxInetTools.h"
#include "UiTestSupport.h"
#include "common/CacheInfo.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>
#include <tuple>

namespace {

// An ASCII grid of 2 by 2 cells, 50 units each, with its lower left corner at (1000, 2000). It
// covers 1000 to 1100 by 2000 to 2100, so the rectangle picked below lies inside it. The slow case
// compares the saved file with these bytes.
const QByteArray kSheet = "ncols 2\nnrows 2\nxllcorner 1000\nyllcorner 2000\ncellsize 50\nNODATA_value -9999\n1 2\n3 4\n";

class KvoGeoportalNMTDownloadFaultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Cache.isValid() && Target.isValid());
        ASSERT_TRUE(Server.Error().isEmpty()) << qPrintable(Server.Error());
        Server.UseForDownloads();
        TCacheInfo::Init(nullptr, Cache.path());
        SetNMTTargetFolder(Target.path());
        SetNMTIndexYear(2023);
        SetCadClientApplication(Messages);
        Link = std::make_shared<testsupport::TRecordingCadLink>();
        Picks = std::make_shared<testsupport::TRectPickCadApplication>();
        Picks->ActiveDocument = CmDocument::Create();
        Link->Application = Picks;
        // The previous link services are kept because the setting is global; TearDown hands them
        // back before the fixture's own objects go.
        OldLink = SetCadLinkServices(Link);
    }
    void TearDown() override
    {
        SetCadLinkServices(OldLink);
        SetCadClientApplication(nullptr);
        SetNMTHosts({});
        SetNMTIndexYear(0);
        SetNMTTargetFolder(QString());
        TCacheInfo::Done();
        SetDownloadOptions({});
    }
    /// The index through aPrefix, naming one sheet served through aSheetPrefix ("" or "/fault/<kind>").
    void ServeSheets(const QString &aPrefix, const QString &aSheetPrefix)
    {
        const QString site = Server.Dir() + QStringLiteral("/site/nmtfaults");
        // The server instance is shared and its folder outlives a case, so the site is rebuilt
        // each time. Otherwise the index of the case before, with its sheet prefix, could still be
        // served.
        QDir(site).removeRecursively();
        QDir().mkpath(site + QStringLiteral("/wss/service/PZGIK/NMT/WMS"));
        QDir().mkpath(site + QStringLiteral("/NumDaneWys/NMT/9"));
        // Cuts the scheme off and keeps host, port and path: in an https address the marker stands
        // at index 5, so the text from index 8 on remains.
        auto host = [](const QString &aUrl) { return aUrl.mid(aUrl.indexOf(QStringLiteral("://")) + 3); };
        // The index's host, and the host of the sheets (the index may name sheets only there).
        SetNMTHosts({host(Server.HttpUrl(aPrefix + QStringLiteral("/site/nmtfaults"))),
                     host(Server.HttpsUrl(aSheetPrefix + QStringLiteral("/site/nmtfaults")))});
        testsupport::WriteFileBytes(site + QStringLiteral("/NumDaneWys/NMT/9/s.asc"), kSheet);
        // This address has to begin with the second host set above, prefix included. The prefix is
        // also what makes the server spoil or slow the sheet alone.
        const QString url = Server.HttpsUrl(aSheetPrefix + QStringLiteral("/site/nmtfaults/NumDaneWys/NMT/9/s.asc"));
        // The file name carries the box of the index query, second axis first. For a pick from
        // (1010, 2010) it starts at 2011,1011, one unit inside the corner, and ends 50 units
        // further at 2061,1061. Changing the picked rectangle means changing this name too.
        testsupport::WriteFileBytes(
            site + QStringLiteral("/wss/service/PZGIK/NMT/WMS/SkorowidzeUkladEVRF2007@bbox=2011,1011,2061,1061"),
            QStringLiteral("skor_NMT_wg_akt.push({url:\"%1\", godlo:\"S\", aktualnosc:\"2022-01-01\", format:\"ASCII XYZ GRID\", "
                           "charakterystykaPrzestrzenna:\"1.00 m\", bladSredniWysokosci:\"0.15 m\", "
                           "ukladWspolrzednychPoziomych:\"PL-1992\", ukladWspolrzednychPionowych:\"PL-EVRF2007-NH\", "
                           "calyArkuszWypelnionyTrescia:\"TAK\", modulArchiwizacji:\"ARCH\", "
                           "numerZgloszeniaPracy:\"GI.1\", zrDanych:\"Skaning\"});\n")
                .arg(url)
                .toUtf8());
    }

    QTemporaryDir Cache, Target;
    testsupport::LocalWebServer &Server = testsupport::LocalWebServer::Instance();
    std::shared_ptr<cadlinktest::TRecordingClientApplication> Messages =
        std::make_shared<cadlinktest::TRecordingClientApplication>();
    std::shared_ptr<testsupport::TRecordingCadLink> Link;
    std::shared_ptr<testsupport::TRectPickCadApplication> Picks;
    std::shared_ptr<ICadLinkServices> OldLink;
};

TEST_F(KvoGeoportalNMTDownloadFaultsTest, SlowSheetsArriveWholeAndBrokenOnesAreReported)
{
    struct Case
    {
        const char *Prefix;      // the sheet index
        const char *SheetPrefix; // the sheet
        bool Arrives;
    };
    // In the two failing cases the index is served without a fault, so the error can come only
    // from the sheet. The slow case delays both, which covers the waiting on either step.
    const Case cases[] = {
        {"", "/fault/drop", false},
        {"/fault/slow", "/fault/slow", true},
        {"", "/fault/500", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.SheetPrefix);
        ServeSheets(QLatin1String(c.Prefix), QLatin1String(c.SheetPrefix));
        Messages->Messages.clear();
        // The slow case leaves s.asc behind, and the case after it checks that no such file
        // exists. Removing the folder deletes the folder itself too, hence the mkpath that
        // follows.
        QDir(Target.path()).removeRecursively();
        QDir().mkpath(Target.path());
        Picks->Rects.push_back({{1010, 2010, 0}, {1090, 2090, 0}});
        // A marker for "not finished". A failed download ends with an empty list, so an empty
        // start value could not tell a finished run from one still going.
        QStringList endFiles{QStringLiteral("none yet")};
        QStringList sheets;
        // The user takes the offered sheet ("Pobierz") and closes the notice that follows.
        uitest::OnNextModal([](QWidget *aWindow) {
            auto *choice = qobject_cast<TfrmNumerycznyModelTerenuDownload2 *>(aWindow);
            ASSERT_TRUE(choice);
            // The handler for the notice is set before the click, because the click may open that
            // notice at once and wait for it to be closed.
            uitest::OnNextModal([](QWidget *aNotice) { aNotice->close(); }, choice);
            QTest::mouseClick(choice->btnOK, Qt::LeftButton);
        });
        // Start only has to return 0 here; the outcome comes through the two callbacks, one for a
        // sheet handed on and one for the end of the run.
        ASSERT_EQ(TKvoGeoportalNMTAppl::Start(
                      QStringLiteral("NMT"),
                      [&sheets](TNumerycznyModelTerenuKaruzela &, TNumerycznyModelTerenu *aSheet) { sheets << aSheet->FileName(); },
                      [&endFiles](TNumerycznyModelTerenuKaruzela &aSender) { endFiles = aSender.FileList(); }),
                  0);
        // Waiting this way keeps the event loop turning, so the download can go on and the end
        // callback can run, for up to 30 seconds.
        ASSERT_TRUE(QTest::qWaitFor([&] { return endFiles != QStringList{QStringLiteral("none yet")}; }, 30000));
        const QString file = Target.filePath(QStringLiteral("s.asc"));
        if (c.Arrives) {
            EXPECT_EQ(sheets, QStringList{file});
            EXPECT_EQ(endFiles, sheets);
            EXPECT_EQ(testsupport::ReadFileBytes(file), kSheet);
            EXPECT_TRUE(Messages->Messages.empty());
        } else {
            EXPECT_TRUE(sheets.isEmpty());
            EXPECT_TRUE(endFiles.isEmpty());
            EXPECT_FALSE(QFile::exists(file));
            // A fatal check, since the next line reads element 0. Exactly one message also means
            // that the user is not told twice.
            ASSERT_EQ(Messages->Messages.size(), 1u);
            EXPECT_EQ(Messages->Messages[0].Msg, QStringLiteral("Błąd pobierania pliku z internetu."));
        }
    }
}

} // namespace
