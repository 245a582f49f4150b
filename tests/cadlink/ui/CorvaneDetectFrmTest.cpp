// The detection and selection windows: the detection window shows what is tried and how far it
// got while its timer runs on the program's clock, and its button leads to the selection window,
// whose OK waits for a choice.
#include "CadLinkDetect.h"
#include "CadLinkForms.h"
#include "CadLinkTestSupport.h"
#include "Corvane.h"
#include "CorvaneDetectFrm.h"
#include "CorvaneSelectFrm.h"
#include "FakeWaitClock.h"
#include "UiTestSupport.h"

#include <QLabel>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

using namespace cadlinktest;

namespace {

// DetectCadPlatform opens the window itself, so the test has to look for it among the top-level
// windows. Null means it is not shown yet or is already gone, and callers must expect both.
TCorvaneDetectFrm *CorvaneDetectFrmShown()
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *frm = qobject_cast<TCorvaneDetectFrm *>(w); frm && frm->isVisible())
            return frm;
    return nullptr;
}

// Clicks the named entry of the selection window's list.
void CorvaneSelectFrmClick(TCorvaneSelectFrm *aForm, const QString &aName, bool aDouble)
{
    // value(0) gives null when no entry matches, where first() on an empty list would not be
    // allowed. The ASSERT then leaves only this helper, and the caller carries on.
    QListWidgetItem *item = aForm->ListBox1->findItems(aName, Qt::MatchExactly).value(0);
    ASSERT_NE(item, nullptr) << aName.toStdString();
    const QPoint at = aForm->ListBox1->visualItemRect(item).center();
    if (aDouble) {
        // The widget form of mouseDClick sends the double click alone: the view wants its press first.
        QTest::mousePress(aForm->ListBox1->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(aForm->ListBox1->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(aForm->ListBox1->viewport(), Qt::LeftButton, {}, at);
    } else
        QTest::mouseClick(aForm->ListBox1->viewport(), Qt::LeftButton, {}, at);
}

// Puts the program on a clock that moves only when a test advances it, so the number of detection
// ticks does not depend on the speed of the machine. The clock is set before a window can start
// its timer.
class CorvaneDetectFrmTest : public CadLinkTest
{
protected:
    void SetUp() override
    {
        CadLinkTest::SetUp();
        QCoreApplication::setApplicationName(QStringLiteral("Carthis"));
        SetWaitClock(Clock);
        InstallCadLinkForms();
    }
    void TearDown() override
    {
        // Undone in the reverse order of SetUp: the windows go first, then the base state.
        UninstallCadLinkForms();
        CadLinkTest::TearDown();
    }

    // The same object is handed to the program and advanced by the tests. The test framework
    // builds a new fixture for each test, so each one begins with a new clock.
    std::shared_ptr<TFakeWaitClock> Clock = std::make_shared<TFakeWaitClock>();
};

} // namespace

// Goes the whole way from automatic detection to a choice by hand: detection runs for 1200 ms of
// fake time, its button opens the selection window, and the entry chosen there becomes the
// platform.
TEST_F(CorvaneDetectFrmTest, DetectionWindowRunsOnTheClockAndItsButtonLeadsToTheSelection)
{
    const qint64 start = Clock->Now;
    QString caption, firstLabel, labelAtClick, buttonText;
    int progressAtClick = -1;
    bool topMost = false, clicked = false;
    QStringList names;
    bool okAtFirst = true, okAfterClick = false;
    QString cancelText;

    // The window's timer runs on the fake clock only: the test moves the clock on, a tick's worth
    // at a time, from the event loop of the window's modal run.
    QTimer drive;
    QObject::connect(&drive, &QTimer::timeout, [&] {
        TCorvaneDetectFrm *frm = CorvaneDetectFrmShown();
        // The timer starts before the window exists and goes on firing while the selection window
        // is open, so both times have to be passed over.
        if (!frm || clicked)
            return;
        // Taken the first time the window is seen, before this handler advances the clock, so the
        // label is still the one shown before a platform is tried.
        if (caption.isEmpty()) {
            caption = frm->windowTitle();
            firstLabel = frm->Label1->text();
            buttonText = frm->BitBtn1->text();
            topMost = frm->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
        }
        // Twelve steps of 100 ms bring the clock to 1200; the next call finds the limit reached
        // and goes on to the click.
        if (Clock->Now - start < 1200) {
            Clock->Advance(100);
            return;
        }
        // Set before the click because the click runs the selection window's modal loop, in which
        // this timer fires again. Otherwise the button would be clicked a second time from within.
        clicked = true;
        labelAtClick = frm->Label1->text();
        progressAtClick = frm->glProgress1->value();
        uitest::ExpectNoClippedTexts(frm);
        uitest::SaveArtifact(frm, QStringLiteral("CorvaneDetectFrm"));
        // Has to be registered before the button is clicked, since the click returns only after
        // the selection window has closed.
        uitest::OnNextModal(
            [&](QWidget *aWindow) {
                auto *select = qobject_cast<TCorvaneSelectFrm *>(aWindow);
                ASSERT_NE(select, nullptr);
                for (int i = 0; i < select->ListBox1->count(); ++i)
                    names << select->ListBox1->item(i)->text();
                okAtFirst = select->BitBtn1->isEnabled();
                cancelText = select->BitBtn2->text();
                CorvaneSelectFrmClick(select, QStringLiteral("AutoCAD/BricsCAD"), false);
                okAfterClick = select->BitBtn1->isEnabled();
                uitest::ExpectNoClippedTexts(select);
                uitest::SaveArtifact(select, QStringLiteral("CorvaneSelectFrm"));
                QTest::mouseClick(select->BitBtn1, Qt::LeftButton);
            },
            nullptr, [](QWidget *aWindow) { return qobject_cast<TCorvaneSelectFrm *>(aWindow) != nullptr; });
        QTest::mouseClick(frm->BitBtn1, Qt::LeftButton);
    });
    drive.start(1);

    // Blocks until a platform is chosen; everything above happens inside this call.
    EXPECT_TRUE(DetectCadPlatform());
    drive.stop();
    EXPECT_EQ(CadPlatform, cadAcad);
    // The program name is not the text of the chosen entry: "AutoCAD/BricsCAD" in the list leads
    // to "AutoCAD" here.
    EXPECT_EQ(CadProgramName, QStringLiteral("AutoCAD"));
    EXPECT_EQ(CorvaneDetectFrmShown(), nullptr) << "the window is gone";
    EXPECT_EQ(caption, QStringLiteral("Carthis"));
    EXPECT_TRUE(topMost);
    EXPECT_EQ(firstLabel, QStringLiteral("Wykrywanie platformy CAD..."));
    EXPECT_EQ(buttonText, QStringLiteral("Przerwij, samodzielnie wybiorę platformę CAD..."));
    // Ticks at 1.1 s and 1.2 s tried MicroStation V8 and V7.
    EXPECT_EQ(labelAtClick, QStringLiteral("Wykrywanie MicroStation 95/V7/SE/J ..."));
    EXPECT_EQ(progressAtClick, 64);
    // The first two entries are the platforms the two ticks tried, in the same order.
    EXPECT_EQ(names, QStringList({QStringLiteral("MicroStation V8/XM"), QStringLiteral("MicroStation 95/V7/SE/J"),
                                  QStringLiteral("IntelliCAD (GstarCAD/ZWCAD/progeCAD...)"),
                                  QStringLiteral("AutoCAD/BricsCAD"), QStringLiteral("AutoCAD R14"),
                                  QStringLiteral("DesignCAD"), QStringLiteral("TurboCAD"), QStringLiteral("Corel DRAW")}));
    EXPECT_FALSE(okAtFirst);
    EXPECT_TRUE(okAfterClick);
    EXPECT_EQ(cancelText, QStringLiteral("Anuluj"));
}

// Both cases click the same entry. A double click returns its text without OK, while a single
// click leaves the window open and Anuluj then drops the choice, giving an empty string.
TEST_F(CorvaneDetectFrmTest, SelectionWindowTakesADoubleClickAndGivesNothingOnCancel)
{
    const QStringList names{QStringLiteral("MicroStation V8/XM"), QStringLiteral("AutoCAD/BricsCAD")};
    struct Case {
        const char *What;
        bool DoubleClick;
        QString Expected;
    };
    const Case cases[] = {
        {"double click", true, QStringLiteral("MicroStation V8/XM")},
        {"chosen, then cancelled", false, QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.What);
        uitest::OnNextModal([&](QWidget *aWindow) {
            auto *select = qobject_cast<TCorvaneSelectFrm *>(aWindow);
            ASSERT_NE(select, nullptr);
            EXPECT_EQ(select->windowTitle(), QStringLiteral("Wybierz platformę CAD"));
            CorvaneSelectFrmClick(select, names.first(), c.DoubleClick);
            EXPECT_EQ(select->isVisible(), !c.DoubleClick) << "a double click closes the window";
            // After a double click the window is already closed, so there is no button left to
            // press.
            if (select->isVisible())
                QTest::mouseClick(select->BitBtn2, Qt::LeftButton);
        });
        EXPECT_EQ(ShowCorvaneSelectFrm(names), c.Expected);
    }
}

// Pauses the window from inside its own tick, as happens when something else has to come to the
// front, and checks that ticks stop, that the window stays open and that both resume.
TEST_F(CorvaneDetectFrmTest, SuspendedDetectionWindowStopsItsTimerAndLeavesTheTopMostBand)
{
    TCorvaneDetectFrm frm;
    int ticks = 0;
    bool closedByTick = false;
    QTimer drive;
    // Each firing moves the clock by 100, the same as the interval given to Execute.
    QObject::connect(&drive, &QTimer::timeout, [&] { Clock->Advance(100); });
    drive.start(1);
    frm.Execute(
        100,
        [&] {
            ++ticks;
            if (ticks == 2) {
                frm.SetTimerActive(false);
                frm.SetTopMost(false);
                EXPECT_FALSE(frm.Timer1()->IsActive());
                EXPECT_TRUE(frm.isVisible()) << "the window stays in its modal run";
                // Asks the native window rather than the widget, so the change must have reached
                // the window that is on the screen.
                EXPECT_FALSE(frm.windowHandle()->flags().testFlag(Qt::WindowStaysOnTopHint));
                // Ten intervals pass at once while the timer is suspended, and the count must
                // still be 2.
                Clock->Advance(1000); // no tick comes meanwhile
                EXPECT_EQ(ticks, 2);
                frm.SetTopMost(true);
                frm.SetTimerActive(true);
            } else if (ticks == 4) {
                // The third tick shows that the timer took up again after the pause. The fourth
                // closes the window, which ends Execute, and the flag proves that the end came
                // from here.
                closedByTick = true;
                frm.Close();
            }
        },
        [] {});
    drive.stop();
    EXPECT_TRUE(closedByTick);
    EXPECT_EQ(ticks, 4);
    // Closing must also stop the timer, since the window object lives on until the test ends.
    EXPECT_FALSE(frm.Timer1()->IsActive());
}
