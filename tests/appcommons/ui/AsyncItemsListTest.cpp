/*
 * Drives the task monitor window and the asynchronous task manager together on the GUI thread.
 * Tasks come either from the TMainThreadAsync builder, where they stay listed until stopped or
 * freed by their owner, or from a TManTask whose body runs on a worker thread. An open monitor
 * shows a strip for each listed task and follows progress, ends and stop clicks through the
 * current TAsyncCallback. The monitor, the callback and the task list are shared by the whole
 * process, so the fixture closes the window after each case and waits until queued work is done.
 */
#include "AsyncItemsList.h"

#include "AsyncExec.h"
#include "AsyncItemFrame.h"
#include "AsyncMan.h"
#include "IniFiles.h"
#include "Lang.h"
#include "SysErrors.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using TProgressPtr = std::shared_ptr<TAsyncMan::IThreadProgress>;
using TManTask = TAsyncTaskProgressMan<int, int>;

// One progress report with its values set at construction. The worker makes it and hands it over
// by shared_ptr, so it stays alive until the GUI thread has read it.
struct TStep : TAsyncMan::IThreadProgress
{
    TStep(int aPosition, int aMax) : fPosition(aPosition), fMax(aMax) {}
    int GetProgress() override { return fPosition; }
    int GetProgressMax() override { return fMax; }
    QString GetProgressTitle() override { return QStringLiteral("krok"); }
    int fPosition;
    int fMax;
};

// Makes a task that is listed by the time this returns and does nothing on its own; resetting the
// returned pointer ends it. The callback runs when the task is stopped and, if aCanceled is given,
// counts there, so that integer must outlive the task.
std::unique_ptr<TMainThreadAsync> Work(const QString &aTitle, const QString &aDescription, int *aCanceled = nullptr)
{
    return TMainThreadAsync::TBuilder::Create([aCanceled](TMainThreadAsync &) {
               if (aCanceled)
                   ++*aCanceled;
           })
        ->WithTitleAndDescription(aTitle, aDescription)
        ->Build();
}

// Lets the window lay itself out before it is measured and pictured.
void Settle(QWidget *aWindow)
{
    EXPECT_TRUE(QTest::qWaitForWindowExposed(aWindow));
    QTest::qWait(50);
}

// Strips shown in the window (those still there after a stop or a "Done" included), by title.
QStringList StripTitles(QWidget *aWindow)
{
    QStringList titles;
    // A stopped strip is hidden at once but freed later, so findChildren still returns it and the
    // visibility test has to filter it out. isVisibleTo judges the strip relative to the window,
    // whether or not the window itself is on screen.
    for (TfrmAsyncItem *strip : aWindow->findChildren<TfrmAsyncItem *>())
        if (strip->isVisibleTo(aWindow))
            titles << strip->LabelTitle->text();
    return titles;
}

class AsyncItemsListTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // The window has to be closed and freed before the checks below, since its end is what
        // clears both OpenMonitor and the current callback.
        if (TfrmAsyncItemsList *monitor = TfrmAsyncItemsList::OpenMonitor())
            monitor->close();
        FreeClosed();
        EXPECT_EQ(TfrmAsyncItemsList::OpenMonitor(), nullptr);
        EXPECT_EQ(TAsyncCallback::Current(), nullptr);
        // Calls still queued for the main thread are allowed to finish, so that they do not run in
        // the middle of the next case.
        EXPECT_TRUE(QTest::qWaitFor([] { return TAsyncExec::PendingCount() == 0; }, 10000));
    }
    static void FreeClosed()
    {
        // The deletion of a closed window waits as a DeferredDelete event. processEvents() does
        // not deliver those without a running event loop, so they are sent explicitly first.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
};

} // namespace

TEST_F(AsyncItemsListTest, WithoutTasksOnlyTheNoTaskPanelIsSeen)
{
    TfrmAsyncItemsList *monitor = TfrmAsyncItemsList::ShowNow();
    ASSERT_NE(monitor, nullptr);
    EXPECT_EQ(monitor->windowTitle(), QStringLiteral("Zadania w tle"));
    EXPECT_EQ(monitor->size(), QSize(543, 164));
    EXPECT_TRUE(monitor->LabelLazy->isVisible());
    EXPECT_EQ(monitor->LabelLazy->text(), QStringLiteral("Brak zadań do wykonania."));
    EXPECT_TRUE(StripTitles(monitor).isEmpty());
    Settle(monitor);
    EXPECT_TRUE(uitest::ClippedLabels(monitor).isEmpty()) << uitest::ClippedLabels(monitor).join('\n').toStdString();
    EXPECT_FALSE(uitest::SaveScreenshot(monitor, QStringLiteral("TfrmAsyncItemsList_empty")).isEmpty());
}

TEST_F(AsyncItemsListTest, OpeningShowsTheListedTasksAndASecondMonitorIsRefused)
{
    // Both tasks exist before the monitor does, so their strips must come from the manager's list
    // at opening and not from arrival notices.
    auto parcels = Work(QStringLiteral("Działki wzdłuż linii"), QStringLiteral("Pobieranie działek z GUGiK ULDK\n12 odcinków"));
    auto heights = Work(QStringLiteral("Numeryczny model terenu"), QString());

    TfrmAsyncItemsList *monitor = TfrmAsyncItemsList::ShowNow();
    EXPECT_EQ(TfrmAsyncItemsList::ShowNow(), monitor); // reused
    EXPECT_EQ(StripTitles(monitor),
              (QStringList{QStringLiteral("Działki wzdłuż linii"), QStringLiteral("Numeryczny model terenu")}));
    EXPECT_FALSE(monitor->LabelLazy->isVisible());
    EXPECT_EQ(monitor->FrameCount(), 2);
    for (TfrmAsyncItem *strip : monitor->findChildren<TfrmAsyncItem *>())
        EXPECT_TRUE(strip->btnStop->isVisible()); // the manager's handles are never 0
    // Children are returned in the order they were added, which here follows the task list: 0 is
    // the task with a description, 1 the one without. An empty description hides the memo, and the
    // strip is then 30 high.
    TfrmAsyncItem *withoutMemo = monitor->findChildren<TfrmAsyncItem *>().at(1);
    EXPECT_FALSE(withoutMemo->mmoDescription->isVisible());
    EXPECT_EQ(withoutMemo->height(), 30);
    TfrmAsyncItem *withMemo = monitor->findChildren<TfrmAsyncItem *>().at(0);
    EXPECT_TRUE(withMemo->mmoDescription->isVisible());
    EXPECT_TRUE(withMemo->objectName().isEmpty());

    try {
        // ShowNow hands back the open monitor, whereas constructing a second one directly throws.
        // The failure line is reached only if the constructor lets it through.
        TfrmAsyncItemsList second;
        ADD_FAILURE() << "a second monitor was made";
    } catch (const Exception &e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Już jestem :-)"));
    }
    EXPECT_EQ(TfrmAsyncItemsList::OpenMonitor(), monitor);

    // Called on the GUI thread, this reaches the strip directly: the bar reads 3 of 12 on the next
    // lines without any event processing between.
    parcels->SetProgress(3, 12, QStringLiteral("odcinek 3"));
    EXPECT_EQ(withMemo->pbItem->maximum(), 12);
    EXPECT_EQ(withMemo->pbItem->value(), 3);

    // Label clipping and the picture depend on the final layout, so both wait until the window is
    // exposed.
    Settle(monitor);

    EXPECT_TRUE(uitest::ClippedLabels(monitor).isEmpty()) << uitest::ClippedLabels(monitor).join('\n').toStdString();
    EXPECT_FALSE(uitest::SaveScreenshot(monitor, QStringLiteral("TfrmAsyncItemsList")).isEmpty());
}

TEST_F(AsyncItemsListTest, FollowsArrivalsAndEndsAndAFinishedStripGoesAfterFiveSeconds)
{
    TfrmAsyncItemsList *monitor = TfrmAsyncItemsList::ShowNow();
    auto work = Work(QStringLiteral("Arkusze NMT"), QStringLiteral("3 arkusze"));
    ASSERT_EQ(StripTitles(monitor), QStringList{QStringLiteral("Arkusze NMT")});
    EXPECT_FALSE(monitor->LabelLazy->isVisible());
    // The strip frees itself later; a QPointer turns null at that moment, where a plain pointer
    // would dangle.
    QPointer<TfrmAsyncItem> strip = monitor->findChildren<TfrmAsyncItem *>().value(0);
    ASSERT_TRUE(strip);

    work.reset(); // the work's owner frees it at the end of its series
    ASSERT_TRUE(strip);
    // A finished task leaves its strip on view with a disabled "Done" button, yet it no longer
    // counts as a frame. FrameCount is therefore 0 and the no-task label is back while the strip
    // can still be seen.
    EXPECT_EQ(strip->btnStop->text(), QStringLiteral("Done"));
    EXPECT_FALSE(strip->btnStop->isEnabled());
    EXPECT_TRUE(monitor->LabelLazy->isVisible());
    EXPECT_EQ(monitor->FrameCount(), 0);

    QElapsedTimer clock;
    // The clock starts slightly after the strip's own countdown and may read a little under five
    // seconds. Hence the lower bound of 4500 ms, with 8000 ms as the limit for a slow machine.
    clock.start();
    EXPECT_TRUE(QTest::qWaitFor([&] { return strip.isNull(); }, 8000));
    EXPECT_GE(clock.elapsed(), 4500);
}

TEST_F(AsyncItemsListTest, StopButtonRemovesTheStripAndCancelsTheWork)
{
    int canceled = 0;
    auto work = Work(QStringLiteral("Działki w buforze"), QString(), &canceled);
    auto other = Work(QStringLiteral("Granice gmin"), QString());
    TfrmAsyncItemsList *monitor = TfrmAsyncItemsList::ShowNow();
    QPointer<TfrmAsyncItem> strip = monitor->findChildren<TfrmAsyncItem *>().value(0);
    ASSERT_TRUE(strip);

    // The whole stop happens within the click: the callback has run, the task is marked as
    // canceled and off the list, and the strip is hidden. Only the freeing waits, because the
    // strip's own button is still handling the click.
    QTest::mouseClick(strip->btnStop, Qt::LeftButton);
    EXPECT_EQ(canceled, 1);
    EXPECT_TRUE(work->Canceled());
    EXPECT_EQ(TAsyncMan::Count(), 1);
    EXPECT_EQ(StripTitles(monitor), QStringList{QStringLiteral("Granice gmin")});
    EXPECT_TRUE(QTest::qWaitFor([&] { return strip.isNull(); }, 5000)); // freed after the click
    EXPECT_FALSE(monitor->LabelLazy->isVisible());

    // The label returns only when the last listed task ends; until here the second task kept it
    // hidden.
    other.reset();
    EXPECT_TRUE(monitor->LabelLazy->isVisible());
    work.reset(); // no longer listed: nothing for the monitor
    EXPECT_EQ(TAsyncMan::Count(), 0);
}

TEST_F(AsyncItemsListTest, BackgroundTaskShowsProgressAndEndsThroughItsCancelEndWhenStopped)
{
    std::atomic<bool> sent{false};
    int canceledEnds = 0;
    int normalEnds = 0;
    // This body runs on a worker thread, so it leaves the widgets alone and reports through
    // aProgress.
    auto task = TManTask::Create(0, [&sent](const int &, const std::shared_ptr<ICancelable> &aCancelable, int &aResult,
                                            const std::shared_ptr<IProgressable<TProgressPtr>> &aProgress) {
        // Sent before the waiting loop, so 2 of 8 can reach the strip while the task is still
        // running.
        aProgress->SendProgress(std::make_shared<TStep>(2, 8));
        sent = true;
        // If the stop were lost, the worker would end by itself after 20 seconds and the case
        // would fail on its counters instead of hanging.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!aCancelable->Canceled() && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        aResult = 1;
    });
    task->SetSpecification(QStringLiteral("Siatka ASC"), QStringLiteral("Wczytywanie siatki wysokości"));
    // A task ends through one of these two callbacks. The counters show that a stopped one takes
    // the canceled end and not the normal one as well.
    task->SetOnPostExecute([&](const int &) { ++normalEnds; });
    task->SetOnCanceled([&](const int &, int) { ++canceledEnds; });

    TfrmAsyncItemsList *monitor = TfrmAsyncItemsList::ShowNow();
    std::shared_ptr<ICancelable> handle;
    task->Execute(handle);
    ASSERT_EQ(StripTitles(monitor), QStringList{QStringLiteral("Siatka ASC")});
    TfrmAsyncItem *strip = monitor->findChildren<TfrmAsyncItem *>().value(0);
    ASSERT_NE(strip, nullptr);
    // The report crosses from the worker to the GUI thread and needs a turning event loop, which
    // qWaitFor provides.
    EXPECT_TRUE(QTest::qWaitFor([&] { return strip->pbItem->value() == 2; }, 10000));
    EXPECT_EQ(strip->pbItem->maximum(), 8);

    QTest::mouseClick(strip->btnStop, Qt::LeftButton);
    EXPECT_TRUE(StripTitles(monitor).isEmpty());
    // The strip goes with the click, but the end callback comes only after the worker has noticed
    // the stop and its end has reached this thread. Waiting also keeps the captured counters alive
    // until then.
    EXPECT_TRUE(QTest::qWaitFor([&] { return canceledEnds == 1; }, 20000));
    EXPECT_EQ(normalEnds, 0);
    EXPECT_TRUE(monitor->LabelLazy->isVisible());
    // No "Done" strip for a stopped task.
    for (TfrmAsyncItem *left : monitor->findChildren<TfrmAsyncItem *>())
        EXPECT_NE(left->btnStop->text(), QStringLiteral("Done"));
}

TEST_F(AsyncItemsListTest, ClosingStopsListeningButNotTheWorkAndReopeningShowsItAgain)
{
    auto work = Work(QStringLiteral("GML powiatu"), QStringLiteral("Pobieranie"));
    // Closing deletes the window, so it is watched through a QPointer.
    QPointer<TfrmAsyncItemsList> monitor = TfrmAsyncItemsList::ShowNow();
    EXPECT_NE(TAsyncCallback::Current(), nullptr);
    monitor->close();
    FreeClosed();
    EXPECT_TRUE(monitor.isNull());
    EXPECT_EQ(TAsyncCallback::Current(), nullptr);
    // The monitor only observes: closing it neither cancels the task nor takes it off the list,
    // which is why the reopened window can show it again.
    EXPECT_FALSE(work->Canceled());
    EXPECT_EQ(TAsyncMan::Count(), 1);
    work->SetProgress(1, 4, QString()); // nobody listens: dropped

    TfrmAsyncItemsList *reopened = TfrmAsyncItemsList::ShowNow();
    EXPECT_EQ(StripTitles(reopened), QStringList{QStringLiteral("GML powiatu")});
    // One strip is shown, yet Frame(0) gives null: the argument is not a position, and no task has
    // the handle 0.
    EXPECT_EQ(reopened->Frame(0), nullptr);
}

TEST_F(AsyncItemsListTest, TranslatesItselfUnderItsClassName)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Test.lng"));
    // The key is made of class name, component and property. The temporary TIniFile is gone at the
    // end of this statement, before the language object is given the file.
    TIniFile(file).WriteString(QStringLiteral("Translations"), QStringLiteral("TfrmAsyncItemsList.LabelLazy.Caption"),
                               QStringLiteral("No tasks."));
    // The language has to be set before the window is made. It is global, so it is put back right
    // afterwards, and the label keeps its translated text all the same.
    GlobalLanguage()->SetLanguageFile(file);
    TfrmAsyncItemsList *monitor = TfrmAsyncItemsList::ShowNow();
    GlobalLanguage()->SetLanguageFile(QString());
    EXPECT_EQ(monitor->LabelLazy->text(), QStringLiteral("No tasks."));
}
