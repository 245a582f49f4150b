/*
 * Drives the waiting window, the message that the CAD program is not running, and the info dialog
 * through the calls that open them, then checks what they showed and returned. These calls block
 * until their window is done, so a test arranges its callback or timer first and makes the call
 * afterwards. The callback copies texts and states into locals, and the checks after the call read
 * those copies rather than the window. The fixture gives each test its own directory, a fast clock
 * and a watcher that notes whether a waiting window appeared.
 */
#include "CadLinkForms.h"
#include "CadLinkWait.h"
#include "Corvane.h"
#include "CorvaneRunErrFrm.h"
#include "FakeWaitClock.h"
#include "RvxDialogs.h"
#include "UiTestSupport.h"
#include "UrlLabel.h"
#include "WaitFrm.h"

#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

namespace {

// Records whether a waiting window was ever shown.
class TCadLinkFormsShowWatch : public QObject
{
public:
    bool eventFilter(QObject *aObject, QEvent *aEvent) override
    {
        if (aEvent->type() == QEvent::Show && qobject_cast<TWaitFrm *>(aObject))
            Shown = true;
        // False lets the event travel on to its receiver, so watching does not change how the
        // window behaves.
        return false;
    }
    bool Shown = false;
};

// Looks through hidden top-level windows as well as visible ones, so it also finds a waiting
// window that has not been shown yet. Returns null when there is none.
TWaitFrm *CadLinkFormsWaitWindow()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *frm = qobject_cast<TWaitFrm *>(w))
            return frm;
    return nullptr;
}

class CadLinkForms : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QCoreApplication::setApplicationName(QStringLiteral("Carthis"));
        // Ticks of a millisecond in place of seconds; the polling before the window sleeps not at all.
        SetWaitClock(std::make_shared<TFakeWaitClock>());
        InstallCadLinkForms();
        File = Dir.filePath(QStringLiteral("wynik.tmp"));
        // A filter on the application object sees the events of every object in the main thread,
        // so the watcher needs no pointer to a window that does not exist yet.
        qApp->installEventFilter(&Watch);
    }
    // The clock and the forms are set through free functions, not held by the fixture, so they
    // have to be undone here before the next test.
    void TearDown() override
    {
        qApp->removeEventFilter(&Watch);
        UninstallCadLinkForms();
        SetWaitClock(nullptr);
    }
    // Creates the file or replaces its content. The text is on disk when this returns, because the
    // QFile destructor closes the file. A failed open ends only this helper, not the calling test.
    void Write(const QByteArray &aText)
    {
        QFile file(File);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(aText);
    }

    // Removed with its content when the fixture is destroyed. The file does not exist until a test
    // calls Write.
    QTemporaryDir Dir;
    QString File;
    TCadLinkFormsShowWatch Watch;
};

const QString CadLinkFormsInfo = QStringLiteral("Komunikacja z MicroStation...");

} // namespace

TEST_F(CadLinkForms, AbortButtonAndSystemMenuEndTheWaitWithZero)
{
    // The file is never written here, so only the button or the close request can end the wait.
    for (bool systemMenu : {false, true}) {
        SCOPED_TRACE(systemMenu);
        QString shownInfo;
        uitest::OnNextModal([&](QWidget *aWindow) {
            auto *frm = qobject_cast<TWaitFrm *>(aWindow);
            ASSERT_NE(frm, nullptr);
            shownInfo = frm->Info->text();
            if (systemMenu)
                frm->close();
            else
                QTest::mouseClick(frm->BitBtn1, Qt::LeftButton);
        });
        EXPECT_EQ(WaitForFile(File, wfsExists, CadLinkFormsInfo, wfoShowAtOnce, 12, QString()), 0);
        EXPECT_EQ(shownInfo, CadLinkFormsInfo) << "options 0 never append the time-out sentence";
    }
}

TEST_F(CadLinkForms, FileArrivingWhileTheWindowIsOutOfSightEndsTheWaitUnseen)
{
    // The answer comes as soon as the window waits out of sight.
    bool outOfSight = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        TWaitFrm *frm = CadLinkFormsWaitWindow();
        // The window has not been created yet, so the next tick looks again.
        if (!frm)
            return;
        // Without the stop, later ticks would write the file again and could overwrite outOfSight
        // with a later state.
        poll.stop();
        outOfSight = frm->OutOfSight() && !frm->isVisible();
        Write("123");
    });
    poll.start(1);
    // With ticks of a millisecond the limit of 2000 is about two seconds, which leaves the timer
    // ample time to write the file before the window would show.
    EXPECT_EQ(WaitForFile(File, wfsNotEmpty, CadLinkFormsInfo, wfoPollThenWindow, 2000, QString()), 2);
    EXPECT_TRUE(outOfSight);
    EXPECT_FALSE(Watch.Shown);
}

TEST_F(CadLinkForms, AfterTheLimitTheWindowShowsWithTheApplicationTitleAndTheSecondText)
{
    struct Case {
        QString Info2;
        QString Expected;
    };
    // A given second text replaces the first one. Without it, the time-out sentence is appended to
    // the first text, and its leading space separates the two.
    const Case cases[] = {
        {QStringLiteral("Program MicroStation nie odpowiedział."), QStringLiteral("Program MicroStation nie odpowiedział.")},
        {QString(), CadLinkFormsInfo + QStringLiteral(" Limit czasu został przekroczony, możesz przerwać tę operację, "
                                                       "jeśli nie można jej wykonać.")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.Expected.toStdString());
        // Both cases share one watcher, so a window seen in the first would otherwise satisfy the
        // check in the second.
        Watch.Shown = false;
        QString title, label;
        int ticks = 0;
        uitest::OnNextModal([&](QWidget *aWindow) {
            auto *frm = qobject_cast<TWaitFrm *>(aWindow);
            ASSERT_NE(frm, nullptr);
            // A few more ticks: the sentence is appended once.
            QTest::qWait(20);
            title = frm->windowTitle();
            label = frm->Info->text();
            ticks = frm->ftime;
            uitest::ExpectNoClippedTexts(frm);
            if (c.Info2.isEmpty())
                uitest::SaveArtifact(frm, QStringLiteral("WaitFrm_timeout"));
            frm->close();
        });
        EXPECT_EQ(WaitForFile(File, wfsExists, CadLinkFormsInfo, wfoPollThenWindow, 3, c.Info2), 0);
        EXPECT_TRUE(Watch.Shown);
        // The window shows at the limit of 3 and the callback lets it run about 20 ms longer, so
        // the count may be well above 3.
        EXPECT_GE(ticks, 3);
        EXPECT_EQ(title, QStringLiteral("Carthis"));
        EXPECT_EQ(label, c.Expected);
    }
}

TEST_F(CadLinkForms, WaitingWindowClosesWithTheResultWhenTheFileIsReady)
{
    // The file exists but is empty, which does not satisfy wfsNotEmpty, so the window opens.
    // Writing one byte from the callback then ends the wait without any click.
    Write("");
    uitest::OnNextModal([&](QWidget *aWindow) {
        EXPECT_TRUE(aWindow->isVisible());
        uitest::SaveArtifact(aWindow, QStringLiteral("WaitFrm"));
        Write("X");
    });
    EXPECT_EQ(WaitForFile(File, wfsNotEmpty, CadLinkFormsInfo, wfoShowAtOnce, 12, QString()), 2);
    EXPECT_EQ(CadLinkFormsWaitWindow(), nullptr) << "the window is freed";
}

TEST_F(CadLinkForms, NotRunningWindowShowsTheWholeTextAndOffersTheSettings)
{
    InitCorvaneUnit();
    CadProgramName = QStringLiteral("AutoCAD");
    QString text, caption;
    bool settingsEnabled = true;
    QString url;
    uitest::OnNextModal([&](QWidget *aWindow) {
        auto *frm = qobject_cast<TCorvaneRunErrFrm *>(aWindow);
        ASSERT_NE(frm, nullptr);
        text = frm->Label1->text();
        caption = frm->windowTitle();
        settingsEnabled = frm->BitBtn2->isEnabled();
        url = frm->UrllabelSupport->URL();
        EXPECT_EQ(frm->BitBtn1->text(), QStringLiteral("Zakończ"));
        EXPECT_EQ(frm->BitBtn2->text(), QStringLiteral("Ustawienia CAD..."));
        uitest::ExpectNoClippedTexts(frm);
        uitest::SaveArtifact(frm, QStringLiteral("CorvaneRunErrFrm"));
        QTest::mouseClick(frm->BitBtn1, Qt::LeftButton);
    });
    ShowCadNotRunning();
    EXPECT_EQ(text, QStringLiteral("Program AutoCAD w tej chwili nie jest uruchomiony\nlub nie jest otwarty żaden plik "
                                   "rysunkowy (projekt).\nUruchom AutoCAD, otwórz plik rysunkowy\ni ponownie uruchom "
                                   "program Carthis.\n\nProblem może być również spowodowany zbyt niskimi "
                                   "uprawnieniami. Spróbuj uruchomić programy jako administrator."));
    EXPECT_EQ(caption, QStringLiteral("Carthis"));
    EXPECT_TRUE(settingsEnabled);
    EXPECT_EQ(url, TCorvaneRunErrFrm::SupportPage(QStringLiteral("Polski")));
    // Guards the check above: it would also pass if SupportPage ignored the language and gave one
    // address for all.
    EXPECT_NE(TCorvaneRunErrFrm::SupportPage(QStringLiteral("English")), url);
    DoneCorvaneUnit();
}

TEST_F(CadLinkForms, InfoDialogShowsOnlyItsMiddleOkButton)
{
    const QString text = QStringLiteral("Zmiany w konfiguracji będą uwzględnione podczas ponownego uruchomienia programu Carthis");
    QString caption, label;
    // Each flag starts at the opposite of its expected value, so the test fails if the callback
    // never runs.
    bool editShown = true, sideButtonsShown = true, middleShown = false;
    bool result = false;
    uitest::OnNextModal([&](QWidget *aWindow) {
        auto *frm = qobject_cast<TRvxInputQueryFrm *>(aWindow);
        ASSERT_NE(frm, nullptr);
        caption = frm->windowTitle();
        label = frm->Label1->text();
        editShown = frm->Edit1->isVisible();
        sideButtonsShown = frm->BitBtn1->isVisible() || frm->BitBtn2->isVisible();
        middleShown = frm->BitBtn3->isVisible();
        EXPECT_FALSE(frm->rslt);
        uitest::ExpectNoClippedTexts(frm);
        uitest::SaveArtifact(frm, QStringLiteral("RvxInputQueryFrm_info"));
        QTest::mouseClick(frm->BitBtn3, Qt::LeftButton);
        // The click is delivered synchronously, so the result can be read at once, while the form
        // still exists. It was false just before the click.
        result = frm->rslt;
    });
    ShowInfoDialog(QStringLiteral("Informacja"), text);
    EXPECT_EQ(caption, QStringLiteral("Informacja"));
    EXPECT_EQ(label, text);
    EXPECT_FALSE(editShown);
    EXPECT_FALSE(sideButtonsShown);
    EXPECT_TRUE(middleShown);
    EXPECT_TRUE(result);
}
