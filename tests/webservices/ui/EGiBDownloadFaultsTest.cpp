// "Pobierz GML dla całego powiatu" from the county window to the files, against a county service
// that answers slowly (the index page, the capabilities and the maps come in pieces: everything
// arrives whole) and one whose maps break off or fail (the user is told, nothing half is kept).
#include "EGiBWojewodztwoPowiat.h"
#include "CacheInfo.h"
#include "CadClientApplicationIntf.h"
#include "CadLinkTestSupport.h"
#include "EGiB.h"
#include "FramePickWojewodztwoPowiat.h"
#include "KvoGeoportalDownloader.h"
#include "LocalWebServer.h"
#include "RvxInetTools.h"
#include "TerytCode.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using testsupport::LocalWebServer;

namespace {

// The code under test keeps its settings, hooks, cache and client application outside any object
// of the test, so SetUp replaces them and TearDown puts them back. The web server is one shared
// instance; the cache folder belongs to the fixture and goes with it.
class EGiBDownloadFaultsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.Error().isEmpty()) << qPrintable(Server.Error());
        SetUrlMonikerRoadsForTests({});
        Server.UseForDownloads();
        ASSERT_TRUE(QDir().mkpath(Site()));
        // Read before ServeCounty points the service at the local site, because TearDown needs the
        // previous address.
        OldBase = TKvoGeoportalDownloader::ServiceBaseUrl();
        TCacheInfo::Init(nullptr, Cache.path() + QLatin1Char('/'));
        TCacheInfo::WaitForCleaning();
        // The one listed source is for code 9999, while the test asks for 1465, so the address of
        // that county has to come from the index page.
        TEGiBSources::SetLinesForTests({QStringLiteral("9999=https://unused.invalid/")});
        Client = std::make_shared<cadlinktest::TRecordingClientApplication>();
        SetCadClientApplication(Client);
        TfrmEGiBWojewodztwoPowiat::TNoticeHooks hooks;
        // The hooks stand in for the real notices, so no window waits for a person. ShowFinished
        // answers true, which lets the ticked maps be drawn.
        hooks.ShowStart = [](const QString &, int) { return quintptr(77); };
        hooks.IsStartVisible = [](quintptr) { return false; };
        hooks.ShowFinished = [](const QString &, bool) { return true; };
        hooks.OpenFolder = [](const QString &) {};
        TfrmEGiBWojewodztwoPowiat::SetNoticeHooks(hooks);
    }
    void TearDown() override
    {
        // The runner set by RunCommand holds that call's folder argument by reference, so it must
        // not outlive its use.
        TfrmEGiBWojewodztwoPowiat::SetDialogRunner({});
        TfrmEGiBWojewodztwoPowiat::SetNoticeHooks({});
        TfrmEGiBWojewodztwoPowiat::LastFolder().clear();
        SetCadClientApplication(nullptr);
        SetEGiBSettings(DefaultEGiBSettings());
        TEGiBSources::SetLinesForTests({});
        // Done comes while the Cache folder still exists, since the members are destroyed after
        // TearDown.
        TCacheInfo::Done();
        TKvoGeoportalDownloader::SetServiceBaseUrl(OldBase);
        SetDownloadOptions({});
    }
    static QString SitePath() { return QStringLiteral("/site/egibfaults"); }
    QString Site() const { return Server.Dir() + SitePath(); }
    /// The address of a file of the county's site, through the fault aPrefix ("" or "/fault/<kind>").
    QString Url(const QString &aPrefix, const QString &aRelative) const
    {
        // With "/fault/slow" and "caps.xml" the path becomes /fault/slow/site/egibfaults/caps.xml;
        // with an empty prefix it starts at /site.
        return Server.HttpsUrl(aPrefix + SitePath() + QLatin1Char('/') + aRelative);
    }
    // Stores the bytes under the site at whatever follows the prefix in the address. The fault
    // part is cut off with the prefix, so the file lies in the same place whichever fault it is
    // asked through.
    void PutAnswer(const QString &aPrefix, const QString &aUrl, const QByteArray &aBytes) const
    {
        const QString prefix = Url(aPrefix, QString());
        // A failed check here leaves only this helper; the calling test goes on with the failure
        // recorded.
        ASSERT_TRUE(aUrl.startsWith(prefix)) << qPrintable(aUrl);
        const QString path = Site() + QLatin1Char('/') + aUrl.mid(prefix.size());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        testsupport::WriteFileBytes(path, aBytes);
    }
    /// The county's service: the index page and the capabilities through aPrefix, the maps
    /// through aMapsPrefix.
    void ServeCounty(const QString &aPrefix, const QString &aMapsPrefix)
    {
        // The settings and the service address must be in place before the answers are stored,
        // because IndexUrl and CountyListUrl build the addresses from them.
        TEGiBSettings settings = DefaultEGiBSettings();
        const QUrl base(Url(aPrefix, QString()));
        settings.IndexHost = base.host() + QLatin1Char(':') + QString::number(base.port()) + base.path();
        // IndexHost carries no scheme and no final slash; Url with an empty name ends in one, so
        // the last character is dropped.
        settings.IndexHost.chop(1);
        SetEGiBSettings(settings);
        // The county list comes from the parcel-location service.
        TKvoGeoportalDownloader::SetServiceBaseUrl(Url(aPrefix, QStringLiteral("uldk/")));
        // There is one county in one voivodeship, so index 0 in both combo boxes picks it.
        PutAnswer(aPrefix, TTerytCode::CountyListUrl(), "0\n1465|mazowieckie|Warszawa\n");
        // The row is keyed by the county code. Its first link leads to a reserved name that never
        // resolves; the WFS link is the one that must be followed.
        const QString row = QStringLiteral("<tr><td>W</td><td sorttable_customkey=\"1465\">1465</td><td><a href=\"https://p.invalid/\">p</a>"
                                           "</td><td><a href=\"%1\">WFS</a></td></tr>\n")
                                .arg(Url(aPrefix, QStringLiteral("caps.xml")));
        PutAnswer(aPrefix, TEwidencjaGruntowBudynkow::IndexUrl(QStringLiteral("1465")), row.toUtf8());
        // The GetFeature address inside goes through aMapsPrefix while the document itself is
        // served through aPrefix. This is how the maps can fail after a choice window that worked.
        PutAnswer(aPrefix, Url(aPrefix, QStringLiteral("caps.xml")),
                  QStringLiteral("<wfs:WFS_Capabilities xmlns:wfs=\"w\" xmlns:ows=\"o\" xmlns:xlink=\"l\"><ows:OperationsMetadata>"
                                 "<ows:Operation name=\"GetFeature\"><ows:DCP><ows:HTTP><ows:Get xlink:href=\"%1\"/></ows:HTTP></ows:DCP>"
                                 "</ows:Operation></ows:OperationsMetadata><FeatureTypeList>"
                                 "<FeatureType><Name>ewns:dzialki</Name><Title>Działki</Title></FeatureType>"
                                 "</FeatureTypeList></wfs:WFS_Capabilities>")
                      .arg(Url(aMapsPrefix, QStringLiteral("wfs")))
                      .toUtf8());
        // The map is stored at the address built by the downloader's own function, so it matches
        // the request that the command will send.
        PutAnswer(aMapsPrefix,
                  TEwidencjaGruntowBudynkow::BuildTypeRequest(Url(aMapsPrefix, QStringLiteral("wfs")), QStringLiteral("ewns:dzialki"),
                                                              QStringLiteral("1.0.0"), QStringLiteral("urn:ogc:def:crs:EPSG::2180")),
                  Parcels);
    }
    /// The user's command: the county, then every map to download and to draw into the folder.
    QStringList RunCommand(const QString &aFolder)
    {
        // The runner takes the place of showing the window and is called for both windows. The
        // county frame exists only in the first; in the map choice its pointer is null.
        TfrmEGiBWojewodztwoPowiat::SetDialogRunner([&](TfrmEGiBWojewodztwoPowiat &aForm) {
            if (aForm.frmPickWojewodztwoPowiat) {
                aForm.frmPickWojewodztwoPowiat->ComboBoxWojewodztwo->setCurrentIndex(0);
                aForm.frmPickWojewodztwoPowiat->ComboBoxPowiat->setCurrentIndex(0);
            } else {
                // Only the drawing is ticked here, because the download boxes are ticked from the
                // start.
                for (const auto &item : aForm.Maps())
                    item.DrawBox->setChecked(true);
                aForm.edtDirectory->setText(aFolder);
            }
            return int(QDialog::Accepted);
        });
        QStringList drawn;
        // The counter runs on through the whole process, so it is read before the command and
        // compared, not expected to have a fixed value.
        const int before = TEwidencjaGruntowBudynkow::CompletedTasks();
        TfrmEGiBWojewodztwoPowiat::MainFormEntry([&](const QString &aTitle, const QString &) { drawn << aTitle; },
                                                 QStringLiteral("Pobierz GML"));
        // EXPECT is used because ASSERT needs a function returning void. The wait also runs the
        // event loop.
        EXPECT_TRUE(QTest::qWaitFor([&] { return TEwidencjaGruntowBudynkow::CompletedTasks() > before; }, 30000));
        return drawn;
    }

    // 3011 bytes in all, compared whole, so a piece lost on the way would show.
    const QByteArray Parcels = QByteArray("<gml>") + QByteArray(3000, 'd') + "</gml>";
    LocalWebServer &Server = LocalWebServer::Instance();
    QTemporaryDir Cache;
    QString OldBase;
    std::shared_ptr<cadlinktest::TRecordingClientApplication> Client;
};

TEST_F(EGiBDownloadFaultsTest, ASlowCountyArrivesWholeAndABrokenOneIsReported)
{
    struct Case
    {
        const char *Prefix;     // the index page and the capabilities
        const char *MapsPrefix; // the maps
        bool Arrives;
    };
    // In the failing rows the index and the capabilities use the plain address, so the command
    // reaches the map choice and just the map download breaks.
    const Case cases[] = {
        {"/fault/slow", "/fault/slow", true},
        {"", "/fault/drop", false},
        {"", "/fault/500", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.MapsPrefix);
        // A new folder for each case keeps the file of the slow county from being taken for one
        // left by a failed download.
        QTemporaryDir target;
        Client->Messages.clear();
        ServeCounty(QLatin1String(c.Prefix), QLatin1String(c.MapsPrefix));
        const QStringList drawn = RunCommand(target.path());
        // The name is made of "Powiat", the county name and the title of the map.
        const QString file = target.filePath(QStringLiteral("Powiat Warszawa Działki.gml"));
        if (c.Arrives) {
            EXPECT_EQ(testsupport::ReadFileBytes(file), Parcels);
            EXPECT_EQ(drawn, QStringList{QStringLiteral("Działki")});
            EXPECT_TRUE(Client->Messages.empty());
        } else {
            EXPECT_FALSE(QFileInfo::exists(file));
            EXPECT_TRUE(drawn.isEmpty());
            // ASSERT, because the lines below read the first message.
            ASSERT_EQ(Client->Messages.size(), 1u);
            EXPECT_TRUE(Client->Messages[0].Msg.contains(QStringLiteral("Podczas pobierania natrafiono na błędy:")))
                << qPrintable(Client->Messages[0].Msg);
            EXPECT_TRUE(Client->Messages[0].Msg.contains(QStringLiteral("Działki - Błąd pobierania.")))
                << qPrintable(Client->Messages[0].Msg);
        }
        // Counts the files under any name, so a partial download left under another name fails the
        // test too.
        EXPECT_EQ(QDir(target.path()).entryList(QDir::Files).size(), c.Arrives ? 1 : 0);
    }
}

} // namespace
