#include "KvoGeoportalNMTAppl.h"

#include "CadClientApplicationIntf.h"
#include "CadLinkServices.h"
#include "CadModelImpl.h"
#include "DontWaitForTask.h"
#include "EsriAscReaderSetupIntf.h"
#include "LocalWebServer.h"
#include "MessageBus.h"
#include "RecordingCadLink.h"
#include "UiTestSupport.h"
#include "common/CacheInfo.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <deque>

namespace {

// Gives one line of an index answer. The three values are filled in by a single arg call, so a
// percent sign inside an address is not taken for a placeholder. Note the order: %3, the godlo,
// stands before %2, the date.
QString NmtUiRecord(const QString &aUrl, const QString &aDate, const QString &aGodlo)
{
    return QStringLiteral("skor_NMT_wg_akt.push({url:\"%1\", godlo:\"%3\", aktualnosc:\"%2\", format:\"ASCII XYZ GRID\", "
                          "charakterystykaPrzestrzenna:\"1.00 m\", bladSredniWysokosci:\"0.15 m\", "
                          "ukladWspolrzednychPoziomych:\"PL-1992\", ukladWspolrzednychPionowych:\"PL-EVRF2007-NH\", "
                          "calyArkuszWypelnionyTrescia:\"TAK\", modulArchiwizacji:\"ARCH\", "
                          "numerZgloszeniaPracy:\"GI.1\", zrDanych:\"Skaning\"});\n")
        .arg(aUrl, aDate, aGodlo);
}

// Records the texts and answers at once with 1, so a message cannot stop a test by waiting for a
// click.
class NmtUiMessages : public ICadClientApplication
{
public:
    QStringList Texts;
    int MessageDlg(const QString &Msg, TMsgDlgType, TMsgDlgButtons, int) override
    {
        Texts << Msg;
        return 1;
    }
    void AppBringToFront(bool) override {}
    void AppSendToBack(bool) override {}
    void DisableStayOnTop() override {}
    void RestoreStayOnTop() override {}
    bool Get_StayOnTop() override { return false; }
};

class KvoGeoportalNMTApplTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Cache.isValid() && Target.isValid());
        TCacheInfo::Init(nullptr, Cache.path());
        // The index host comes first and the file host second; the sheet addresses in TwoSheets
        // lie on the second.
        SetNMTHosts({QStringLiteral("index.example"), QStringLiteral("files.example")});
        SetNMTTargetFolder(Target.path());
        SetCadClientApplication(Messages);
    }
    void TearDown() override
    {
        SetCadClientApplication(nullptr);
        SetNMTHosts({});
        // Reset here for the derived fixture, which sets a year.
        SetNMTIndexYear(0);
        SetNMTTargetFolder(QString());
        TCacheInfo::Done();
    }
    // Two sheets, the newer second in the answer.
    std::unique_ptr<TNumeryczneModeleTerenu> TwoSheets()
    {
        auto list = std::make_unique<TNumeryczneModeleTerenu>();
        list->ReadFromText(NmtUiRecord(QStringLiteral("https://files.example/NumDaneWys/NMT/1/a.asc"),
                                       QStringLiteral("2020-02-03"), QStringLiteral("A-1")) +
                           NmtUiRecord(QStringLiteral("https://files.example/NumDaneWys/NMT/1/b.asc"),
                                       QStringLiteral("2023-04-05"), QStringLiteral("B-2")));
        return list;
    }

    QTemporaryDir Cache, Target;
    std::shared_ptr<NmtUiMessages> Messages = std::make_shared<NmtUiMessages>();
};

// Follows one window through its states in order; later steps rely on the ticks and the selected
// item left by earlier ones.
TEST_F(KvoGeoportalNMTApplTest, ChoiceWindowTicksShowsDetailsAndMarksOnOk)
{
    auto list = TwoSheets();
    ASSERT_EQ(list->size(), 2u);
    TfrmNumerycznyModelTerenuDownload2 window;
    window.SetModelInfos(nullptr, list.get());
    window.show();
    ASSERT_EQ(window.chklstFiles->count(), 2);
    EXPECT_TRUE(window.chklstFiles->item(0)->text().startsWith(QStringLiteral("Aktualność ")));
    // The sheet of 2023-04-05 came second in the answer but stands first in the list, and it alone
    // is ticked at the start.
    EXPECT_EQ(window.chklstFiles->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(window.chklstFiles->item(1)->checkState(), Qt::Unchecked);
    EXPECT_EQ(window.edtDirectory->text(), Target.path());
    EXPECT_TRUE(window.pnlItem->isVisible());
    // The details belong to the first item without any click, so the newer sheet B-2 is described.
    EXPECT_EQ(window.lblGodlo->text(), QStringLiteral("B-2"));
    EXPECT_EQ(window.lblFileName->text(), QStringLiteral("b.asc"));
    EXPECT_TRUE(window.chkCalyArkusz->isChecked());
    EXPECT_TRUE(window.btnOK->isEnabled());
    // There is nothing to fetch again yet: b.asc is neither in the target folder nor in the cache.
    EXPECT_FALSE(window.btnDownloadAgain->isEnabled());
    uitest::SaveArtifact(&window, QStringLiteral("NumerycznyModelTerenuDownload2"));

    // Unticking every item disables "Pobierz".
    window.chklstFiles->item(0)->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(window.btnOK->isEnabled());
    window.chklstFiles->item(0)->setCheckState(Qt::Checked);

    // Present only in the folder: "Pobierz ponownie" deletes the file, then is disabled.
    const QString inFolder = Target.filePath(QStringLiteral("b.asc"));
    // Opening for writing creates an empty file, and the temporary object closes it at the end of
    // the statement.
    QFile(inFolder).open(QIODevice::WriteOnly);
    // The file appeared behind the window's back, so the details are worked out anew before the
    // button is checked.
    window.ShowDetails();
    // A click on a disabled button does nothing, so going on without this would only blur the
    // cause of a failure.
    ASSERT_TRUE(window.btnDownloadAgain->isEnabled());
    QTest::mouseClick(window.btnDownloadAgain, Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(inFolder));
    EXPECT_FALSE(window.btnDownloadAgain->isEnabled());

    // Present only in the cache: the entry is dropped, then the button is disabled.
    const QString cached = TCacheInfo::SaveFile((*list)[0]->CacheKey(), QDateTime::currentDateTime().addDays(1));
    QFile(cached).open(QIODevice::WriteOnly);
    ASSERT_TRUE((*list)[0]->IsInCache());
    window.ShowDetails();
    ASSERT_TRUE(window.btnDownloadAgain->isEnabled());
    QTest::mouseClick(window.btnDownloadAgain, Qt::LeftButton);
    EXPECT_FALSE((*list)[0]->IsInCache());
    EXPECT_FALSE(window.btnDownloadAgain->isEnabled());

    // OK: the folder becomes the target, the ticked sheet is marked.
    QDir().mkpath(Target.filePath(QStringLiteral("inny")));
    // The final slash is there on purpose: the stored target folder must come back without it.
    window.edtDirectory->setText(Target.filePath(QStringLiteral("inny")) + QStringLiteral("/"));
    // The second item is ticked before the first is unticked, so at least one tick remains and OK
    // stays enabled.
    window.chklstFiles->item(1)->setCheckState(Qt::Checked);
    window.chklstFiles->item(0)->setCheckState(Qt::Unchecked);
    QTest::mouseClick(window.btnOK, Qt::LeftButton);
    EXPECT_EQ(window.result(), QDialog::Accepted);
    EXPECT_EQ(NMTTargetFolder(), Target.filePath(QStringLiteral("inny")));
    // The marks follow the ticks at the time of OK: the older sheet is marked and the newer one,
    // ticked at the start, is not.
    EXPECT_FALSE((*list)[0]->IsCheckedForDownload());
    EXPECT_TRUE((*list)[1]->IsCheckedForDownload());

    // Closing otherwise marks nothing.
    auto other = TwoSheets();
    // A second window with its own list, so marks set by the first cannot influence the result.
    TfrmNumerycznyModelTerenuDownload2 closed;
    closed.SetModelInfos(nullptr, other.get());
    closed.show();
    closed.close();
    // The first item was ticked when the window opened, so this proves that a tick alone marks
    // nothing without OK.
    EXPECT_FALSE((*other)[0]->IsCheckedForDownload());
}

// Checks the two ways in which the notice goes away by itself: a message on the bus and a click on
// the monitor button.
TEST_F(KvoGeoportalNMTApplTest, NoticeFrameOpensTheMonitorAndHidesForTheGridSetup)
{
    int monitors = 0;
    // The command holds the local counter by reference, so it has to be cleared before the test
    // returns.
    TKvoGeoportalNMTAppl::SetMonitorCommand(QStringLiteral("Monitor działań w tle"), [&monitors] { ++monitors; });
    QPointer<TfrmDontWaitForTask> notice = new TfrmDontWaitForTask(nullptr);
    auto *frame = new TFrameKvoGeoportalNMTApplButton(notice);
    // The frame takes the place of the OK button and is a child of the notice, so it is deleted
    // with it.
    notice->ReplaceOKButtonBy(frame);
    EXPECT_EQ(frame->Button1->text(), QStringLiteral("Monitor działań w tle"));
    notice->show();
    ASSERT_TRUE(notice->isVisible());
    // The null setup shows that the arrival of the message is enough to hide the notice.
    GetMessageBus().Publish<IEsriAscReaderSetup *>(EsriAscReaderSetupTopic, nullptr);
    EXPECT_FALSE(notice->isVisible());
    // Shown again because the message has hidden it; otherwise the click would have no visible
    // notice to close.
    notice->show();
    QTest::mouseClick(frame->Button1, Qt::LeftButton);
    EXPECT_EQ(monitors, 1);
    EXPECT_FALSE(notice->isVisible());
    delete notice.data();
    TKvoGeoportalNMTAppl::SetMonitorCommand(QString(), {});
}

TEST_F(KvoGeoportalNMTApplTest, StartErrorsAreShownAndTheEndIsNotCalled)
{
    auto link = std::make_shared<testsupport::TRecordingCadLink>();
    // Services without an application stand for a missing CAD program.
    link->Application.reset();
    const auto old = SetCadLinkServices(link);
    int ends = 0;
    // EXPECT and not ASSERT, so that the line restoring the old services runs even if the code
    // differs.
    EXPECT_EQ(TKvoGeoportalNMTAppl::Start(QString(), {}, [&ends](TNumerycznyModelTerenuKaruzela &) { ++ends; }), -2);
    SetCadLinkServices(old);
    EXPECT_EQ(Messages->Texts, QStringList{QStringLiteral("Brak CADa")});
    // A start that fails returns -2 and shows its message, but the end callback is reserved for
    // runs that started.
    EXPECT_EQ(ends, 0);
}

// The whole command against the local server: one sheet in the area.
class KvoGeoportalNMTApplServerTest : public KvoGeoportalNMTApplTest
{
protected:
    void SetUp() override
    {
        // The base goes first, since it sets example hosts that are replaced below.
        KvoGeoportalNMTApplTest::SetUp();
        auto &server = testsupport::LocalWebServer::Instance();
        ASSERT_TRUE(server.Error().isEmpty()) << qPrintable(server.Error());
        server.UseForDownloads();
        const QString site = server.Dir() + QStringLiteral("/site/nmtui");
        // The site has a fixed name, so remains of an earlier test are removed before new answers
        // are written.
        QDir(site).removeRecursively();
        QDir().mkpath(site + QStringLiteral("/wss/service/PZGIK/NMT/WMS"));
        QDir().mkpath(site + QStringLiteral("/NumDaneWys/NMT/9"));
        auto host = [](const QString &aUrl) { return aUrl.mid(aUrl.indexOf(QStringLiteral("://")) + 3); };
        // The index is asked for over HTTP and the sheet is fetched over HTTPS.
        SetNMTHosts({host(server.HttpUrl(QStringLiteral("/site/nmtui"))), host(server.HttpsUrl(QStringLiteral("/site/nmtui")))});
        SetNMTIndexYear(2023);
        QFile sheet(site + QStringLiteral("/NumDaneWys/NMT/9/s.asc"));
        ASSERT_TRUE(sheet.open(QIODevice::WriteOnly));
        // Two by two cells of 50 from the corner 1000, 2000 cover x up to 1100 and y up to 2100,
        // so the picked rectangle lies inside the sheet.
        sheet.write("ncols 2\nnrows 2\nxllcorner 1000\nyllcorner 2000\ncellsize 50\nNODATA_value -9999\n1 2\n3 4\n");
        sheet.close();
        // The name holds the box of the request, y before x: 2011 and 2061 lie within the picked y
        // range 2010 to 2090, 1011 and 1061 within x 1010 to 1090. A different rectangle would
        // need a different name here.
        QFile index(site + QStringLiteral("/wss/service/PZGIK/NMT/WMS/SkorowidzeUkladEVRF2007@bbox=2011,1011,2061,1061"));
        ASSERT_TRUE(index.open(QIODevice::WriteOnly));
        index.write(NmtUiRecord(server.HttpsUrl(QStringLiteral("/site/nmtui/NumDaneWys/NMT/9/s.asc")),
                                QStringLiteral("2022-01-01"), QStringLiteral("S"))
                        .toUtf8());
        index.close();
        Link = std::make_shared<testsupport::TRecordingCadLink>();
        Picks = std::make_shared<testsupport::TRectPickCadApplication>();
        Picks->ActiveDocument = CmDocument::Create();
        // The corners handed out when the command asks for an area, in place of picking on a
        // drawing.
        Picks->Rects.push_back({{1010, 2010, 0}, {1090, 2090, 0}});
        Link->Application = Picks;
        // The previous services are kept, so TearDown can give them back.
        OldLink = SetCadLinkServices(Link);
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the CAD services first, then what the base fixture
        // set.
        SetCadLinkServices(OldLink);
        KvoGeoportalNMTApplTest::TearDown();
    }

    std::shared_ptr<testsupport::TRecordingCadLink> Link;
    std::shared_ptr<testsupport::TRectPickCadApplication> Picks;
    std::shared_ptr<ICadLinkServices> OldLink;
};

TEST_F(KvoGeoportalNMTApplServerTest, ClosingTheChoiceEndsWithoutDownloadOrMessage)
{
    // An empty list is the expected end, so the variable starts with a text that tells "not ended
    // yet" from "ended with nothing".
    QStringList endFiles{QStringLiteral("none yet")};
    int sheets = 0;
    // Registered before Start, which opens the choice window; without it the modal window would
    // wait for a person.
    uitest::OnNextModal([](QWidget *aWindow) {
        ASSERT_TRUE(qobject_cast<TfrmNumerycznyModelTerenuDownload2 *>(aWindow));
        aWindow->close();
    });
    // 0 says that the command started. How it ended is told through the last callback, so the test
    // waits for that.
    ASSERT_EQ(TKvoGeoportalNMTAppl::Start(
                  QString(), [&sheets](TNumerycznyModelTerenuKaruzela &, TNumerycznyModelTerenu *) { ++sheets; },
                  [&endFiles](TNumerycznyModelTerenuKaruzela &aSender) { endFiles = aSender.FileList(); }),
              0);
    ASSERT_TRUE(QTest::qWaitFor([&] { return endFiles != QStringList{QStringLiteral("none yet")}; }, 30000));
    EXPECT_TRUE(endFiles.isEmpty());
    EXPECT_EQ(sheets, 0);
    // Closing the window is the user's own decision, so unlike a stopped download it brings no
    // message.
    EXPECT_TRUE(Messages->Texts.isEmpty());
    EXPECT_TRUE(QDir(Target.path()).entryList(QDir::Files).isEmpty());
}

// Stops the command from inside the sheet callback, which means that one file has already arrived
// when the stop takes effect.
TEST_F(KvoGeoportalNMTApplServerTest, StoppedOperationTellsTheUserAndEndsWithTheArrivals)
{
    QStringList endFiles{QStringLiteral("none yet")};
    QStringList sheets;
    bool noticeShown = false;
    uitest::OnNextModal([&noticeShown](QWidget *aWindow) {
        auto *choice = qobject_cast<TfrmNumerycznyModelTerenuDownload2 *>(aWindow);
        ASSERT_TRUE(choice);
        // The notice follows OK; its frame's OK closes it.
        uitest::OnNextModal(
            [&noticeShown](QWidget *aNotice) {
                // The frame is looked for inside the notice, which proves that this command's own
                // button frame was put into it.
                auto *frame = aNotice->findChild<TFrameKvoGeoportalNMTApplButton *>();
                noticeShown = frame != nullptr;
                // Without the frame the notice is closed all the same, so that the test fails on
                // noticeShown and does not hang in a modal window.
                if (frame)
                    QTest::mouseClick(frame->ButtonOK, Qt::LeftButton);
                else
                    aNotice->close();
            },
            choice);
        // Clicked after the handler for the notice is registered, because the notice follows from
        // this click.
        QTest::mouseClick(choice->btnOK, Qt::LeftButton);
    });
    ASSERT_EQ(TKvoGeoportalNMTAppl::Start(
                  QStringLiteral("NMT"),
                  [&sheets](TNumerycznyModelTerenuKaruzela &aSender, TNumerycznyModelTerenu *aSheet) {
                      sheets << aSheet->FileName();
                      // The current sheet is complete at this point, so it stays in the list given
                      // to the end callback.
                      aSender.Cancel(); // as the monitor's stop button does
                  },
                  [&endFiles](TNumerycznyModelTerenuKaruzela &aSender) { endFiles = aSender.FileList(); }),
              0);
    // The wait runs the event loop, in which the windows are answered and the download goes on,
    // for at most 30 seconds.
    ASSERT_TRUE(QTest::qWaitFor([&] { return endFiles != QStringList{QStringLiteral("none yet")}; }, 30000));
    EXPECT_TRUE(noticeShown);
    // FileName is the full path in the target folder, not the bare name from the index.
    EXPECT_EQ(sheets, QStringList{Target.filePath(QStringLiteral("s.asc"))});
    EXPECT_EQ(endFiles, sheets);
    // Exactly one text is expected, so the stop is told once and not also reported as a failed
    // download.
    EXPECT_EQ(Messages->Texts, QStringList{QStringLiteral("Proces przerwany przez użytkownika.")});
}

} // namespace
