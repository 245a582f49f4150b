// "Pobierz granice gmin" from the main window's menu against the loopback server's faulty
// answers: the user picks the place in the editor, the download runs while the windows keep
// painting, the wait window's "Przerwij" (or Escape) stops a server that holds the connection, a
// stalled answer gives up after the stall time on the program's clock, a broken-off answer or a
// server error draws nothing, and a slow answer is drawn whole.
#include "../../coords/ManagerTestSupport.h"
#include "CarthisWindowsTestSupport.h"
#include "DownloadWaitWindow.h"
#include "GeoportalUtils.h"
#include "LocalWebServer.h"
#include "RvxInetTools.h"
#include "TestSupport.h"

#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QEvent>
#include <QFileInfo>
#include <QPushButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <vector>

namespace {

const TCadPoint3D kPlace{637100, 488100, 0}; // 1992: easting, northing
const QString kWfsPath = QStringLiteral("wss/service/PZGIK/PRG/WFS/AdministrativeBoundaries");

// Counts the paint events of a widget.
class TPaintCounter : public QObject
{
public:
    explicit TPaintCounter(QObject *aWatched) { aWatched->installEventFilter(this); }
    int Paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *aEvent) override
    {
        if (aEvent->type() == QEvent::Paint)
            ++Paints;
        return false;
    }
};

class CarthisDownloadWaitTest : public carthistest::TCarthisWindowsTest
{
protected:
    // The server's folder must outlive every test's temporary folder: it starts before them.
    static void SetUpTestSuite() { testsupport::LocalWebServer::Instance(); }

    void SetUp() override
    {
        TCarthisWindowsTest::SetUp();
        ASSERT_TRUE(Server.Error().isEmpty()) << qPrintable(Server.Error());
        Server.UseForDownloads();
        InstallDownloadWaitWindow();
        ShowDrawingAround(kPlace, 1.0);
        const QString file = Server.Dir() + QStringLiteral("/site/gminy/") + kWfsPath;
        QDir().mkpath(QFileInfo(file).path());
        testsupport::WriteFileBytes(
            file, testsupport::ReadFileBytes(testsupport::DataPath(QStringLiteral("webservices/geoportal/names.gml"))));
        // Every pass of a wait also plays the test's own step.
        auto &clock = Input->Clock();
        fPlayerPass = clock.OnSleep;
        clock.OnSleep = [this](qint64 aNow) {
            fPlayerPass(aNow);
            if (OnPass)
                OnPass();
        };
    }
    void TearDown() override
    {
        OnPass = nullptr;
        UninstallDownloadWaitWindow();
        SetGeoportalHosts(DefaultGeoportalHosts());
        TCarthisWindowsTest::TearDown();
    }

    /// The geoportal's services at the server, under aPrefix ("" or "/fault/<kind>").
    void ServeGeoportalAt(const QString &aPrefix)
    {
        const QUrl site(Server.HttpsUrl(aPrefix + QStringLiteral("/site/gminy")));
        const QString host = site.host() + QLatin1Char(':') + QString::number(site.port()) + site.path();
        ASSERT_TRUE(IsValidGeoportalHost(host)) << qPrintable(host);
        SetGeoportalHosts({host, host, host});
    }
    /// The user's command: the menu item, then the place clicked in the editor.
    void DownloadBoundariesOfCommunes()
    {
        Input->Click(kPlace.X, kPlace.Y);
        Trigger("MenuItemGminaBorder");
        EXPECT_TRUE(Input->Done());
    }
    static QDialog *ShownWaitWindow()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmDownloadWait") && w->isVisible())
                return qobject_cast<QDialog *>(w);
        return nullptr;
    }
    bool DownloadAsked(const QString &aPrefix) const
    {
        for (const QJsonObject &r : Server.Requests())
            if (r.value(QStringLiteral("path")).toString().startsWith(aPrefix + QStringLiteral("/site/gminy/") + kWfsPath))
                return true;
        return false;
    }

    // The place's system is found in the shipped catalogue.
    cataloguetest::TScratchCatalogue Catalogue;
    testsupport::LocalWebServer &Server = testsupport::LocalWebServer::Instance();
    std::function<void()> OnPass;

private:
    std::function<void(qint64)> fPlayerPass;
};

TEST_F(CarthisDownloadWaitTest, PrzerwijStopsAHeldDownloadWhileTheWindowsPaint)
{
    ServeGeoportalAt(QStringLiteral("/fault/hold"));
    const int before = ModelSpace()->Get_Count();
    TPaintCounter mainPaints(Form.data());
    TPaintCounter editorPaints(Editor->Img);
    QElapsedTimer sinceStop;
    bool clickedAside = false;
    OnPass = [&] {
        if (!DownloadAsked(QStringLiteral("/fault/hold")) || sinceStop.isValid())
            return;
        Input->Clock().Now += 100;
        Form->update();
        Editor->Img->update();
        if (!clickedAside) {
            // A click into the editor during the download reaches no command.
            clickedAside = true;
            QTest::mouseClick(Editor->Img, Qt::LeftButton);
        }
        if (QDialog *window = ShownWaitWindow(); window && mainPaints.Paints > 0 && editorPaints.Paints > 0) {
            sinceStop.start();
            QTest::mouseClick(window->findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
        }
    };
    DownloadBoundariesOfCommunes();
    ASSERT_TRUE(sinceStop.isValid()) << "the wait window did not show, or the windows did not paint";
    EXPECT_LT(sinceStop.elapsed(), 1000);
    EXPECT_TRUE(DownloadCancelled());
    EXPECT_GT(mainPaints.Paints, 0);
    EXPECT_GT(editorPaints.Paints, 0);
    EXPECT_EQ(ModelSpace()->Get_Count(), before);
    EXPECT_EQ(Editor->StatusPrompt->text().contains(QStringLiteral("Pobieranie nie powiodło się.")), true)
        << qPrintable(Editor->StatusPrompt->text());
    EXPECT_FALSE(ShownWaitWindow());
}

TEST_F(CarthisDownloadWaitTest, FaultyAnswersDrawNothingAndASlowOneIsDrawnWhole)
{
    struct Case
    {
        const char *Prefix;
        qint64 StepMs; // the program's time of one pass of the download's wait
        bool Drawn;
        TDownloadEnd End;
    };
    const Case cases[] = {
        {"/fault/stall", 1000, false, TDownloadEnd::TimedOut},
        {"/fault/drop", 1000, false, TDownloadEnd::Failed},
        {"/fault/500", 1000, false, TDownloadEnd::Failed},
        {"/fault/slow", 100, true, TDownloadEnd::Done},
        {"", 100, true, TDownloadEnd::Done},
    };
    std::vector<int> added; // entities each download drew
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Prefix);
        ServeGeoportalAt(QLatin1String(c.Prefix));
        Server.ClearLog();
        const int before = ModelSpace()->Get_Count();
        const qint64 start = Input->Clock().Now;
        OnPass = [&] {
            if (DownloadAsked(QLatin1String(c.Prefix)))
                Input->Clock().Now += c.StepMs;
        };
        DownloadBoundariesOfCommunes();
        EXPECT_EQ(LastDownloadEnd(), c.End);
        if (c.End == TDownloadEnd::TimedOut)
            EXPECT_GE(Input->Clock().Now - start, DownloadStallTimeoutMs);
        added.push_back(ModelSpace()->Get_Count() - before);
        if (c.Drawn)
            EXPECT_GT(added.back(), 0);
        else
            EXPECT_EQ(added.back(), 0);
        const QString prompt = Editor->StatusPrompt->text();
        EXPECT_EQ(prompt.contains(QStringLiteral("Pobieranie nie powiodło się.")), !c.Drawn) << qPrintable(prompt);
    }
    // The slow answer gives the drawing the whole answer gives.
    ASSERT_EQ(added.size(), std::size(cases));
    EXPECT_EQ(added[3], added[4]);
}

} // namespace
