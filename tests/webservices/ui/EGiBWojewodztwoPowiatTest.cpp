/*
 * Runs the county window, the map choice and the handling of arrived files without a person at the
 * screen. The fixture points the county list, the index and the maps at a folder of the local web
 * server, replaces the notices with hooks that write into a list, and records the messages for the
 * user. A dialog runner set by each test fills in the windows and returns their result. The tests
 * go from the map choice alone, through files handed straight to the result object, to the full
 * command with real downloads. Since the windows and services are configured through static
 * setters, whatever SetUp replaces has to be put back in TearDown.
 */
#include "EGiBWojewodztwoPowiat.h"

#include "AppIniFile.h"
#include "CacheInfo.h"
#include "CadClientApplicationIntf.h"
#include "CadLinkTestSupport.h"
#include "FramePickWojewodztwoPowiat.h"
#include "KvoGeoportalDownloader.h"
#include "LocalWebServer.h"
#include "TerytCode.h"
#include "RvxInetTools.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using cadlinktest::TRecordingClientApplication;
using testsupport::LocalWebServer;

namespace {

// Members that the hooks read, such as StartVisible and DrawAnswer, can be changed in the middle
// of a test, because the hooks hold the fixture and look at them when called.
class EGiBFormTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.Error().isEmpty()) << qPrintable(Server.Error());
        SetUrlMonikerRoadsForTests({});
        Server.UseForDownloads();
        // The test name becomes part of the site path, so answers stored by one test are not
        // served to another.
        Case = QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_TRUE(QDir().mkpath(Site()));
        OldBase = TKvoGeoportalDownloader::ServiceBaseUrl();
        // Set before any PutAnswer, which refuses an address that does not start with this test's
        // site.
        TKvoGeoportalDownloader::SetServiceBaseUrl(Url(QStringLiteral("uldk/")));
        TCacheInfo::Init(nullptr, Cache.path() + QLatin1Char('/'));
        TCacheInfo::WaitForCleaning();
        TEGiBSettings settings = DefaultEGiBSettings();
        const QUrl base(Url(QString()));
        settings.IndexHost = base.host() + QLatin1Char(':') + QString::number(base.port()) + base.path();
        // IndexHost is host, port and path without a scheme or a final slash; the slash left by
        // the empty name is cut here.
        settings.IndexHost.chop(1);
        SetEGiBSettings(settings);
        // The only source is for code 9999, so county 1465 has to be found through the index page.
        TEGiBSources::SetLinesForTests({QStringLiteral("9999=https://unused.invalid/")});
        Client = std::make_shared<TRecordingClientApplication>();
        SetCadClientApplication(Client);
        TfrmEGiBWojewodztwoPowiat::TNoticeHooks hooks;
        hooks.ShowStart = [this](const QString &aTask, int aTimeout) {
            // Written as "start", the task and the timeout, for example "start Pobierz GML 10000".
            Notices << QStringLiteral("start %1 %2").arg(aTask).arg(aTimeout);
            return quintptr(77);
        };
        hooks.IsStartVisible = [this](quintptr) { return StartVisible; };
        hooks.ShowFinished = [this](const QString &aTask, bool aAsk) {
            // The flag appears as 1 or 0 at the end of the text.
            Notices << QStringLiteral("finished %1 %2").arg(aTask).arg(aAsk);
            return DrawAnswer;
        };
        hooks.OpenFolder = [this](const QString &aFolder) { Notices << QStringLiteral("folder ") + aFolder; };
        TfrmEGiBWojewodztwoPowiat::SetNoticeHooks(hooks);
        // LastFolder returns a reference, so it can be assigned. The map choice opens with this
        // folder in its directory field.
        TfrmEGiBWojewodztwoPowiat::LastFolder() = Target.path();
    }
    void TearDown() override
    {
        TfrmEGiBWojewodztwoPowiat::SetDialogRunner({});
        // The hooks hold a pointer to this fixture, so they must be gone before it is destroyed.
        TfrmEGiBWojewodztwoPowiat::SetNoticeHooks({});
        TfrmEGiBWojewodztwoPowiat::LastFolder().clear();
        SetCadClientApplication(nullptr);
        SetEGiBSettings(DefaultEGiBSettings());
        TEGiBSources::SetLinesForTests({});
        // Ends the cache while its folder is still there; Cache is removed later, with the
        // fixture.
        TCacheInfo::Done();
        TKvoGeoportalDownloader::SetServiceBaseUrl(OldBase);
        SetDownloadOptions({});
    }
    QString SitePath() const { return QStringLiteral("/site/egibform-") + Case; }
    QString Site() const { return Server.Dir() + SitePath(); }
    QString Url(const QString &aRelative) const { return Server.HttpsUrl(SitePath() + QLatin1Char('/') + aRelative); }
    // Turns an address of the site into a file below Site(): the part after the prefix is kept as
    // the relative path, and missing folders are made.
    void PutAnswer(const QString &aUrl, const QByteArray &aBytes) const
    {
        const QString prefix = Url(QString());
        // On a foreign address this leaves the helper without writing; the test itself continues
        // and is marked as failed.
        ASSERT_TRUE(aUrl.startsWith(prefix)) << qPrintable(aUrl);
        const QString path = Site() + QLatin1Char('/') + aUrl.mid(prefix.size());
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        testsupport::WriteFileBytes(path, aBytes);
    }

    LocalWebServer &Server = LocalWebServer::Instance();
    QString Case;
    QString OldBase;
    QTemporaryDir Cache;
    QTemporaryDir Target;
    std::shared_ptr<TRecordingClientApplication> Client;
    QStringList Notices;
    bool StartVisible = false;
    bool DrawAnswer = true;
};

} // namespace

// Calls ShowTypes directly, so no download takes place. The three arguments are both input and
// output: what the window offers goes in, what the user chose comes out.
TEST_F(EGiBFormTest, MapChoiceRowsFolderAndButtons)
{
    QStringList types = {QStringLiteral("Działki"), QStringLiteral("Budynki"), QStringLiteral("Użytki")};
    // On the way in this is the county name, shown in the label as "Powiat Warszawa oferuje:"; on
    // the way out it is the chosen folder.
    QString directory = QStringLiteral("Warszawa");
    // An old entry that must be gone afterwards, which shows that the list is replaced and not
    // added to.
    QStringList draw = {QStringLiteral("stare")};
    TfrmEGiBWojewodztwoPowiat::SetDialogRunner([&](TfrmEGiBWojewodztwoPowiat &aForm) {
        EXPECT_TRUE(aForm.frmPickWojewodztwoPowiat == nullptr);
        EXPECT_EQ(aForm.LabelPowiatServe->text(), QStringLiteral("Powiat Warszawa oferuje:"));
        EXPECT_EQ(aForm.edtDirectory->text(), Target.path());
        EXPECT_EQ(aForm.Maps().size(), 3u);
        EXPECT_TRUE(aForm.ButtonOK->isEnabled());
        // Nothing to download: OK is off.
        for (const auto &item : aForm.Maps())
            item.DownloadBox->setChecked(false);
        EXPECT_FALSE(aForm.ButtonOK->isEnabled());
        // Rows 0 and 2 are to be downloaded and row 2 also drawn, so the types come back as
        // Działki and Użytki, and the drawing list as Użytki alone.
        aForm.Maps()[0].DownloadBox->setChecked(true);
        aForm.Maps()[2].DownloadBox->setChecked(true);
        aForm.Maps()[2].DrawBox->setChecked(true);
        EXPECT_TRUE(aForm.ButtonOK->isEnabled());
        aForm.edtDirectory->setText(Target.filePath(QStringLiteral("mapy")));
        aForm.show();
        uitest::SaveArtifact(&aForm, QStringLiteral("EGiBMaps"));
        // The runner replaces the modal loop, so the shown window is closed here; the returned
        // value is what ShowTypes hands to its caller.
        aForm.accept();
        return int(QDialog::Accepted);
    });
    EXPECT_EQ(TfrmEGiBWojewodztwoPowiat::ShowTypes(types, directory, draw), QDialog::Accepted);
    EXPECT_EQ(types, QStringList({"Działki", "Użytki"}));
    EXPECT_EQ(draw, QStringList({"Użytki"}));
    EXPECT_EQ(directory, Target.filePath(QStringLiteral("mapy")));
    // The folder is remembered for the next choice as well as returned.
    EXPECT_EQ(TfrmEGiBWojewodztwoPowiat::LastFolder(), Target.filePath(QStringLiteral("mapy")));

    // A cancelled choice chooses nothing.
    TEwidencjaGruntowBudynkowResult result({}, QStringLiteral("zadanie"));
    TfrmEGiBWojewodztwoPowiat::SetDialogRunner([](TfrmEGiBWojewodztwoPowiat &) { return int(QDialog::Rejected); });
    QStringList offered = {QStringLiteral("Działki")};
    // The list is emptied in place, so to the caller a cancelled window looks the same as one with
    // no maps chosen.
    result.ChooseTypes(offered);
    EXPECT_TRUE(offered.isEmpty());
}

// Feeds the result object by hand with the same calls in three rounds: a mixed arrival, a refused
// drawing, and an arrival while the start notice is still open.
TEST_F(EGiBFormTest, ArrivedFilesAreReportedNoticedAndDrawn)
{
    QStringList drawn;
    auto result = std::make_shared<TEwidencjaGruntowBudynkowResult>(
        [&](const QString &aTitle, const QString &aPath) { drawn << aTitle + QLatin1Char('|') + aPath; }, QStringLiteral("Pobierz GML"));
    // The county name given here later becomes part of the file name.
    result->SetPowiat(QStringLiteral("1465"), QStringLiteral("mazowieckie"), QStringLiteral("Warszawa"));
    TfrmEGiBWojewodztwoPowiat::SetDialogRunner([&](TfrmEGiBWojewodztwoPowiat &aForm) {
        for (const auto &item : aForm.Maps())
            item.DrawBox->setChecked(true);
        aForm.edtDirectory->setText(Target.path());
        return int(QDialog::Accepted);
    });
    QStringList types = {QStringLiteral("Działki"), QStringLiteral("budynki")};
    // Has to come before FilesArrived, since it settles the folder and which maps are to be drawn.
    result->ChooseTypes(types);
    // 77 is the same value that the ShowStart hook returns, so it stands for the start notice.
    result->SetDontWaitForTask(std::make_unique<TFormData>(77));
    QTemporaryDir temp;
    const QString file = temp.filePath(QStringLiteral("d.gml"));
    testsupport::WriteFileBytes(file, "<gml/>");
    // Each entry is the title, an equals sign, and either the path of the arrived file or the text
    // of the error. The first is put into the chosen folder, the second goes to the message.
    result->FilesArrived({QStringLiteral("Działki=") + file, QStringLiteral("budynki=Błąd pobierania.")});
    const QString target = Target.filePath(QStringLiteral("Powiat Warszawa Działki.gml"));
    EXPECT_EQ(testsupport::ReadFileBytes(target), QByteArray("<gml/>"));
    ASSERT_EQ(Client->Messages.size(), 1u);
    EXPECT_EQ(Client->Messages[0].Msg, QStringLiteral("Podczas pobierania natrafiono na błędy:\r\nbudynki - Błąd pobierania."));
    EXPECT_EQ(Client->Messages[0].DlgType, TMsgDlgType::mtError);
    // The folder is opened before the finished notice asks about drawing.
    EXPECT_EQ(Notices, QStringList({QStringLiteral("folder ") + Target.path(), "finished Pobierz GML 1"}));
    // The drawing gets the path in the chosen folder, not that of the temporary file.
    EXPECT_EQ(drawn, QStringList({QStringLiteral("Działki|") + target}));

    // "Nie" draws nothing; a start notice still open says nothing more.
    DrawAnswer = false;
    Notices.clear();
    drawn.clear();
    types = QStringList({QStringLiteral("Działki")});
    result->ChooseTypes(types);
    // New contents for the same title: the check below proves that a file already in the folder is
    // overwritten.
    testsupport::WriteFileBytes(file, "<gml2/>");
    result->FilesArrived({QStringLiteral("Działki=") + file});
    EXPECT_EQ(testsupport::ReadFileBytes(target), QByteArray("<gml2/>"));
    EXPECT_TRUE(drawn.isEmpty());
    // DrawAnswer is still false here, yet one map is drawn: with the start notice open the
    // question is not asked and the ticked map is drawn at once.
    StartVisible = true;
    Notices.clear();
    types = QStringList({QStringLiteral("Działki")});
    result->ChooseTypes(types);
    testsupport::WriteFileBytes(file, "<gml3/>");
    result->FilesArrived({QStringLiteral("Działki=") + file});
    EXPECT_EQ(Notices, QStringList({QStringLiteral("folder ") + Target.path()}));
    EXPECT_EQ(drawn.size(), 1);
}

// Goes through the real path: county list, index row, capabilities, three map requests, then
// files, drawing and message.
TEST_F(EGiBFormTest, TheCommandFromCountyToDrawing)
{
    // The counties are deliberately out of order. Two voivodeships come out of three lines, and
    // miński must stand before Warszawa, which a plain comparison of character codes would
    // reverse.
    PutAnswer(TTerytCode::CountyListUrl(), "0\n1465|mazowieckie|Warszawa\n1412|mazowieckie|miński\n0201|dolnośląskie|bolesławiecki\n");
    const QString row = QStringLiteral("<tr><td>W</td><td sorttable_customkey=\"1465\">1465</td><td><a href=\"https://p.invalid/\">p</a>"
                                       "</td><td><a href=\"%1\">WFS</a></td></tr>\n")
                            .arg(Url(QStringLiteral("caps.xml")));
    PutAnswer(TEwidencjaGruntowBudynkow::IndexUrl(QStringLiteral("1465")), row.toUtf8());
    // Three maps with different titles: an ordinary one, one with a slash that can be replaced,
    // and one that starts with a step to the parent folder and is refused.
    PutAnswer(Url(QStringLiteral("caps.xml")),
              QStringLiteral("<wfs:WFS_Capabilities xmlns:wfs=\"w\" xmlns:ows=\"o\" xmlns:xlink=\"l\"><ows:OperationsMetadata>"
                             "<ows:Operation name=\"GetFeature\"><ows:DCP><ows:HTTP><ows:Get xlink:href=\"%1\"/></ows:HTTP></ows:DCP>"
                             "</ows:Operation></ows:OperationsMetadata><FeatureTypeList>"
                             "<FeatureType><Name>ewns:dzialki</Name><Title>Działki</Title></FeatureType>"
                             "<FeatureType><Name>ewns:budynki</Name><Title>a/b</Title></FeatureType>"
                             "<FeatureType><Name>ewns:x</Name><Title>../x</Title></FeatureType>"
                             "</FeatureTypeList></wfs:WFS_Capabilities>")
                  .arg(Url(QStringLiteral("wfs")))
                  .toUtf8());
    // Builds the address with the downloader's own function, so the stored answers lie where the
    // command will look for them.
    auto request = [this](const char *aName) {
        return TEwidencjaGruntowBudynkow::BuildTypeRequest(Url(QStringLiteral("wfs")), QString::fromLatin1(aName), QStringLiteral("1.0.0"),
                                                           QStringLiteral("urn:ogc:def:crs:EPSG::2180"));
    };
    PutAnswer(request("ewns:dzialki"), "<gml>dzialki</gml>");
    PutAnswer(request("ewns:budynki"), "<gml>budynki</gml>");
    PutAnswer(request("ewns:x"), "<gml>x</gml>");

    QStringList modes;
    TfrmEGiBWojewodztwoPowiat::SetDialogRunner([&](TfrmEGiBWojewodztwoPowiat &aForm) {
        if (aForm.frmPickWojewodztwoPowiat) {
            TfrmPickWojewodztwoPowiat &frame = *aForm.frmPickWojewodztwoPowiat;
            modes << QStringLiteral("county");
            // Sorted names; the county list follows the voivodeship.
            EXPECT_EQ(frame.ComboBoxWojewodztwo->count(), 2);
            EXPECT_EQ(frame.ComboBoxWojewodztwo->itemText(0), QStringLiteral("dolnośląskie"));
            // Index 1 is mazowieckie; choosing it refills the county list, so the county has to be
            // picked after it.
            frame.ComboBoxWojewodztwo->setCurrentIndex(1);
            EXPECT_EQ(frame.ComboBoxPowiat->itemText(0), QStringLiteral("miński"));
            frame.ComboBoxPowiat->setCurrentIndex(1);
            EXPECT_EQ(frame.GetValue(), QStringLiteral("mazowieckie|Warszawa"));
            // An argument is added as a third part after another bar.
            EXPECT_EQ(frame.GetValue(QStringLiteral("Mokotów")), QStringLiteral("mazowieckie|Warszawa|Mokotów"));
            EXPECT_TRUE(aForm.ButtonOK->isEnabled());
            aForm.show();
            uitest::SaveArtifact(&aForm, QStringLiteral("EGiBCounty"));
            // The window was shown just for the picture and is hidden again before the runner
            // returns.
            aForm.hide();
        } else {
            modes << QStringLiteral("maps");
            for (const auto &item : aForm.Maps())
                item.DrawBox->setChecked(true);
            aForm.edtDirectory->setText(Target.path());
        }
        return int(QDialog::Accepted);
    });
    QStringList drawn;
    const int before = TEwidencjaGruntowBudynkow::CompletedTasks();
    TfrmEGiBWojewodztwoPowiat::MainFormEntry([&](const QString &aTitle, const QString &) { drawn << aTitle; },
                                             QStringLiteral("Pobierz &GML"));
    // Checked before waiting: both windows and the start notice have been dealt with by the time
    // MainFormEntry returns, whether or not the download has ended.
    EXPECT_EQ(modes, QStringList({"county", "maps"}));
    // The ampersand that marks the menu shortcut is removed from the task name.
    EXPECT_EQ(Notices, QStringList({"start Pobierz GML 10000"}));
    ASSERT_TRUE(QTest::qWaitFor([&] { return TEwidencjaGruntowBudynkow::CompletedTasks() > before; }, 20000));
    EXPECT_EQ(testsupport::ReadFileBytes(Target.filePath(QStringLiteral("Powiat Warszawa Działki.gml"))), QByteArray("<gml>dzialki</gml>"));
    // The slash becomes a dash in the file name, while the drawing below still gets the title
    // "a/b".
    EXPECT_EQ(testsupport::ReadFileBytes(Target.filePath(QStringLiteral("Powiat Warszawa a-b.gml"))), QByteArray("<gml>budynki</gml>"));
    EXPECT_FALSE(QFileInfo::exists(Target.filePath(QStringLiteral("../x.gml"))));
    EXPECT_EQ(drawn, QStringList({"Działki", "a/b"}));
    // The refused title is the one problem reported; the other two maps are kept and drawn in
    // spite of it.
    ASSERT_EQ(Client->Messages.size(), 1u);
    EXPECT_TRUE(Client->Messages[0].Msg.contains(QStringLiteral("../x - Niedozwolona nazwa pliku")));
}
