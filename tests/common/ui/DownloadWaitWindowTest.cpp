// A download the main thread waits for, against the loopback server's faulty answers: it ends
// with a failure when the server breaks off, answers 500, holds the connection or stalls (the
// time-outs counted on the program's clock, which the test drives), a slow answer arrives whole,
// the windows paint meanwhile and take no clicks, and "Przerwij" or Escape stop it at once.
#include "DownloadWaitWindow.h"
#include "FakeWaitClock.h"
#include "LocalWebServer.h"
#include "RvxInetTools.h"
#include "TestSupport.h"
#include "WaitClock.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QPaintEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <thread>

using testsupport::LocalWebServer;

namespace {

// A window that counts what reaches it.
class TCountingWidget : public QWidget
{
public:
    int Paints = 0;
    int Presses = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++Paints; }
    void mousePressEvent(QMouseEvent *) override { ++Presses; }
};

class DownloadWaitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Server.Error().isEmpty()) << qPrintable(Server.Error());
        ASSERT_TRUE(Work.isValid());
        SetUrlMonikerRoadsForTests({});
        Server.UseForDownloads();
        Clock = std::make_shared<TFakeWaitClock>();
        Clock->OnSleep = [this](qint64) {
            ++Passes;
            if (OnPass)
                OnPass();
        };
        Previous = SetWaitClock(Clock);
        InstallDownloadWaitWindow();
    }
    void TearDown() override
    {
        UninstallDownloadWaitWindow();
        SetWaitClock(Previous);
        SetDownloadOptions({});
    }

    QString Target() const { return Work.filePath(QStringLiteral("answer.xml")); }
    static QDialog *ShownWaitWindow()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmDownloadWait") && w->isVisible())
                return qobject_cast<QDialog *>(w);
        return nullptr;
    }

    LocalWebServer &Server = LocalWebServer::Instance();
    QTemporaryDir Work;
    std::shared_ptr<TFakeWaitClock> Clock;
    std::shared_ptr<IWaitClock> Previous;
    std::function<void()> OnPass;
    int Passes = 0;
};

TEST_F(DownloadWaitTest, FaultyAnswersEndAsFailuresOnTheProgramsClock)
{
    struct Case
    {
        const char *Path;
        qint64 StepMs; // the program's time that passes on each pass of the wait
        bool Delivered;
        TDownloadEnd End;
        qint64 AtLeastMs; // the program's time the download lasted at least
    };
    const Case cases[] = {
        {"/fault/500/file/a", 1000, false, TDownloadEnd::Failed, 0},
        {"/fault/drop/file/a", 1000, false, TDownloadEnd::Failed, 0},
        // Connected, and then nothing: the stall time-out ends it, on the first road already.
        {"/fault/hold/file/a", 1000, false, TDownloadEnd::TimedOut, DownloadStallTimeoutMs},
        {"/fault/stall/file/a", 1000, false, TDownloadEnd::TimedOut, DownloadStallTimeoutMs},
        // Pieces a quarter of a second apart: slow, never stalled.
        {"/fault/slow/file/a", 200, true, TDownloadEnd::Done, 0},
    };
    for (const Case &c : cases) {
        for (const bool https : {false, true}) {
            const QString url = https ? Server.HttpsUrl(QLatin1String(c.Path)) : Server.HttpUrl(QLatin1String(c.Path));
            SCOPED_TRACE(url.toStdString());
            QFile::remove(Target());
            OnPass = [&] { Clock->Now += c.StepMs; };
            const qint64 start = Clock->Now;
            QElapsedTimer real;
            real.start();
            const bool ok = DownloadFile(url, Target());
            EXPECT_EQ(ok, c.Delivered);
            EXPECT_EQ(LastDownloadEnd(), c.End);
            EXPECT_GE(Clock->Now - start, c.AtLeastMs);
            // A stall ends on the program's clock, long before libcurl's own limit would.
            EXPECT_LT(real.elapsed(), 10000);
            if (c.Delivered)
                EXPECT_EQ(testsupport::ReadFileBytes(Target()), "content of a");
            else
                EXPECT_FALSE(QFile::exists(Target()));
        }
    }
    EXPECT_GT(Passes, 0);
}

TEST_F(DownloadWaitTest, WindowsPaintAndTakeNoClicksWhileTheWaitWindowStopsTheDownload)
{
    TCountingWidget main;
    main.resize(200, 100);
    main.show();
    QApplication::processEvents();
    const int paintsBefore = main.Paints;
    QPointer<QDialog> shown;
    QElapsedTimer sinceStop;
    OnPass = [&] {
        Clock->Now += 100;
        if (Clock->Now % 1000 == 0) {
            main.update();
            QTest::mouseClick(&main, Qt::LeftButton);
        }
        if (!shown && (shown = ShownWaitWindow())) {
            auto *button = shown->findChild<QPushButton *>(QStringLiteral("btnCancel"));
            ASSERT_TRUE(button);
            EXPECT_EQ(button->text(), QStringLiteral("Przerwij"));
        }
        // The user reads the window for a while, then stops the download.
        if (shown && Clock->Now % 5000 == 0 && !sinceStop.isValid()) {
            sinceStop.start();
            QTest::mouseClick(shown->findChild<QPushButton *>(QStringLiteral("btnCancel")), Qt::LeftButton);
        }
    };
    Clock->Now = 1000000;
    EXPECT_FALSE(DownloadFile(Server.HttpsUrl(QStringLiteral("/fault/hold/file/b")), Target()));
    EXPECT_EQ(LastDownloadEnd(), TDownloadEnd::Cancelled);
    EXPECT_TRUE(DownloadCancelled());
    ASSERT_TRUE(sinceStop.isValid()) << "the wait window never showed";
    EXPECT_LT(sinceStop.elapsed(), 1000);
    EXPECT_GT(main.Paints, paintsBefore);
    EXPECT_EQ(main.Presses, 0);
    EXPECT_FALSE(QFile::exists(Target()));
    // The window goes with the download.
    EXPECT_FALSE(ShownWaitWindow());
    EXPECT_EQ(Server.RequestsFor(QStringLiteral("/fault/hold/file/b")).size(), 1u);
}

TEST_F(DownloadWaitTest, EscapeStopsADownloadAndARetryPause)
{
    TCountingWidget main;
    main.show();
    QApplication::processEvents();
    int passes = 0;
    QElapsedTimer sinceStop;
    OnPass = [&] {
        Clock->Now += 100;
        if (++passes == 3) {
            sinceStop.start();
            QTest::keyClick(&main, Qt::Key_Escape);
        }
    };
    EXPECT_FALSE(DownloadFile(Server.HttpUrl(QStringLiteral("/fault/stall/file/c")), Target()));
    EXPECT_TRUE(DownloadCancelled());
    EXPECT_LT(sinceStop.elapsed(), 1000);

    // A pause runs out on the program's clock, to the millisecond, while the windows live.
    OnPass = nullptr;
    const qint64 start = Clock->Now;
    EXPECT_TRUE(DownloadPause(1300));
    EXPECT_EQ(Clock->Now - start, 1300);
    EXPECT_EQ(LastDownloadEnd(), TDownloadEnd::Done);

    passes = 0;
    OnPass = [&] {
        if (++passes == 2)
            QTest::keyClick(&main, Qt::Key_Escape);
    };
    const qint64 pauseStart = Clock->Now;
    EXPECT_FALSE(DownloadPause(10000));
    EXPECT_LT(Clock->Now - pauseStart, 10000);
    EXPECT_TRUE(DownloadCancelled());

    // A stop asked before a download does not stop the next one.
    OnPass = nullptr;
    EXPECT_TRUE(DownloadFile(Server.HttpUrl(QStringLiteral("/file/d")), Target()));
    EXPECT_EQ(LastDownloadEnd(), TDownloadEnd::Done);
}

TEST_F(DownloadWaitTest, DownloadsOfOtherThreadsEndOnLibcurlsLimits)
{
    // Off the main thread nothing is painted and the program's clock is not asked: libcurl's
    // own stall limit (whole seconds, on its speed averaged over a few seconds) ends a stalled
    // answer.
    TDownloadOptions options = GetDownloadOptions();
    options.StallTimeoutMs = 1000;
    options.TimeoutMs = 0;
    SetDownloadOptions(options);
    bool ok = true;
    TDownloadEnd end = TDownloadEnd::Done;
    QElapsedTimer real;
    real.start();
    std::thread worker([&] {
        ok = DownloadFile(Server.HttpUrl(QStringLiteral("/fault/stall/file/e")), Target());
        end = LastDownloadEnd();
    });
    worker.join();
    EXPECT_FALSE(ok);
    EXPECT_EQ(end, TDownloadEnd::TimedOut);
    EXPECT_LT(real.elapsed(), 20000);
    EXPECT_EQ(Passes, 0);
    // The calling thread's own ending is not another thread's.
    EXPECT_NE(LastDownloadEnd(), TDownloadEnd::TimedOut);
}

} // namespace
