/*
 * Runs the notice shown for a background task, whose ShowAsStart and ShowAsFinished block until it
 * closes and return its result. Each case therefore queues its checks or its closing action with
 * QTimer::singleShot beforehand, and the lambda runs in the event loop turned by the blocking
 * call. Values are copied out there and compared after the return. A closed notice is freed later
 * through the main-thread queue, so the cases watch it with a QPointer and do not delete it
 * themselves.
 */
#include "DontWaitForTask.h"

#include "AsyncExec.h"
#include "UiTestSupport.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

const QString TaskName = QStringLiteral("Pobieranie GML powiatu żywieckiego");

// Turns the event loop for up to five seconds, because the queued freeing can only run there;
// returns false if the notice is still alive then.
bool Freed(const QPointer<TfrmDontWaitForTask> &aNotice)
{
    return QTest::qWaitFor([&] { return aNotice.isNull(); }, 5000);
}

} // namespace

TEST(DontWaitForTaskNotice, StartNoticeClosesItselfAfterItsTimeoutAndIsFreed)
{
    auto *notice = new TfrmDontWaitForTask;
    QPointer<TfrmDontWaitForTask> watch(notice);
    bool timerOn = false;
    QString shownName;
    // A delay of 0 means the first turn of the event loop inside ShowAsStart, when the notice is
    // already set up. The variables start with the wrong values, so a lambda that never ran would
    // fail the checks.
    QTimer::singleShot(0, [&] {
        timerOn = watch->tmrClose->isActive();
        shownName = watch->LabelTaskName->text();
    });
    QElapsedTimer clock;
    clock.start();
    // Closing by the timer returns 1, the same result as the OK button.
    EXPECT_EQ(notice->ShowAsStart(TaskName, 150), 1);
    // The bound is below the 150 ms asked for, to allow for coarse timers, but high enough to
    // catch a notice that closes at once.
    EXPECT_GE(clock.elapsed(), 100);
    EXPECT_TRUE(timerOn);
    EXPECT_EQ(shownName, TaskName);
    EXPECT_TRUE(Freed(watch));
}

TEST(DontWaitForTaskNotice, WithoutTimeoutItWaitsForTheUser)
{
    struct Case
    {
        int timeout;
        bool escape; // closed by the user instead of OK
        int result;
    };
    // Zero and a negative number both mean no timeout. OK gives 1 and Escape gives 2, so a caller
    // can tell the two apart.
    for (const Case &c : {Case{0, false, 1}, Case{-1, true, 2}}) {
        SCOPED_TRACE(c.timeout);
        auto *notice = new TfrmDontWaitForTask;
        QPointer<TfrmDontWaitForTask> watch(notice);
        bool timerOn = true;
        // After 300 ms a timeout of 0 or -1 taken as a real interval would already have closed the
        // notice.
        QTimer::singleShot(300, [&] {
            timerOn = watch->tmrClose->isActive();
            if (c.escape)
                QTest::keyClick(watch, Qt::Key_Escape);
            else
                QTest::mouseClick(watch->ButtonOK, Qt::LeftButton);
        });
        EXPECT_EQ(notice->ShowAsStart(TaskName, c.timeout), c.result);
        EXPECT_FALSE(timerOn);
        EXPECT_TRUE(Freed(watch));
    }
}

TEST(DontWaitForTaskNotice, NoticeFreedWithItsParentBeforeItsTurnIsNotFreedTwice)
{
    auto *owner = new QWidget;
    QPointer<TfrmDontWaitForTask> watch(new TfrmDontWaitForTask(owner));
    QTimer::singleShot(0, [&] { watch->done(1); });
    EXPECT_EQ(watch->ShowAsStart(TaskName, 0), 1);
    // A freeing call for the notice is still queued at this point. It must notice that its target
    // is gone, and the wait below lets it run to show that.
    delete owner; // takes the notice with it before the queued freeing runs
    EXPECT_TRUE(watch.isNull());
    EXPECT_TRUE(QTest::qWaitFor([] { return TAsyncExec::PendingCount() == 0; }, 5000));
}

TEST(DontWaitForTaskNotice, OpenStartNoticeTurnsIntoTheFinishedOneWhenAsked)
{
    auto *notice = new TfrmDontWaitForTask;
    QPointer<TfrmDontWaitForTask> watch(notice);
    // The handle is a plain number, so it can be kept and asked about after the notice itself has
    // been deleted.
    const quintptr handle = notice->Handle();
    EXPECT_FALSE(TfrmDontWaitForTask::IsStartFormVisible(handle)); // not shown yet
    bool answered = false;
    bool stillOpen = false;
    bool finishedText = false;
    bool timerOn = true;
    QTimer::singleShot(0, [&] {
        // the task's end arrives while the notice is open
        answered = TfrmDontWaitForTask::IsStartFormVisible(handle);
        // IsStartFormVisible does more than answer: for an open start notice it also swaps the
        // "execute" text for the "finished" one and stops the closing timer, so the user has to
        // confirm the end.
        stillOpen = watch->isVisible();
        finishedText = watch->LabelFinished->isVisibleTo(watch) && !watch->LabelExecute->isVisibleTo(watch);
        timerOn = watch->tmrClose->isActive();
        QTest::mouseClick(watch->ButtonOK, Qt::LeftButton);
    });
    // The long timeout arms the timer, so finding it inactive shows that the query stopped it.
    EXPECT_EQ(notice->ShowAsStart(TaskName, 10000), 1);
    EXPECT_TRUE(answered);
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(finishedText);
    EXPECT_FALSE(timerOn);
    // Closed, then freed: the kept handle answers no more.
    EXPECT_FALSE(TfrmDontWaitForTask::IsStartFormVisible(handle));
    EXPECT_TRUE(Freed(watch));
    EXPECT_FALSE(TfrmDontWaitForTask::IsStartFormVisible(handle));
    // Neither 0 nor a number that was not handed out may match a notice.
    EXPECT_FALSE(TfrmDontWaitForTask::IsStartFormVisible(0));
    EXPECT_FALSE(TfrmDontWaitForTask::IsStartFormVisible(handle + 1000));
}

TEST(DontWaitForTaskNotice, FrameInPlaceOfTheOkButtonGivesTheResult)
{
    auto *notice = new TfrmDontWaitForTask;
    QPointer<TfrmDontWaitForTask> watch(notice);
    // Null changes nothing: the OK button stays, and the notice is still returned for chaining.
    EXPECT_EQ(notice->ReplaceOKButtonBy(nullptr), notice);
    EXPECT_NE(notice->ButtonOK, nullptr);

    const int heightBefore = notice->height();
    auto *frame = new QWidget;
    // A fixed height makes the sum below exact: the notice gives up 37 for the button and gains 60
    // for the frame, 23 more in all.
    frame->setFixedHeight(60);
    auto *layout = new QHBoxLayout(frame);
    auto *yes = new QPushButton(QStringLiteral("Tak"), frame);
    auto *no = new QPushButton(QStringLiteral("Nie"), frame);
    layout->addWidget(yes);
    layout->addWidget(no);
    // The frame has to close the notice itself, as the OK button is gone. 7 differs from the usual
    // 1 and 2, so it can only come from here.
    QObject::connect(no, &QPushButton::clicked, notice, [notice] { notice->done(7); });
    EXPECT_EQ(notice->ReplaceOKButtonBy(frame), notice);
    EXPECT_EQ(frame->parentWidget(), notice);
    // After the replacement ButtonOK is null, so code working with a notice must not assume it is
    // there.
    EXPECT_EQ(notice->ButtonOK, nullptr);
    EXPECT_EQ(notice->height(), heightBefore - 37 + 60);

    QString path;
    QStringList clipped;
    bool finishedText = false;
    QTimer::singleShot(0, [&] {
        finishedText = watch->LabelFinished->isVisible() && !watch->LabelExecute->isVisible();
        clipped = uitest::ClippedLabels(watch);
        path = uitest::SaveScreenshot(watch, QStringLiteral("TfrmDontWaitForTask_finished"));
        QTest::mouseClick(no, Qt::LeftButton);
    });
    EXPECT_EQ(notice->ShowAsFinished(TaskName), 7);
    EXPECT_TRUE(finishedText);
    EXPECT_FALSE(path.isEmpty());
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(Freed(watch));
}

TEST(DontWaitForTaskNotice, ScreenshotShowsItsTextsWhole)
{
    auto *notice = new TfrmDontWaitForTask;
    QPointer<TfrmDontWaitForTask> watch(notice);
    QString path;
    QStringList clipped;
    QSize size;
    // Size, clipping and picture are taken while the notice is on screen and before the click that
    // closes it.
    QTimer::singleShot(0, [&] {
        size = watch->size();
        clipped = uitest::ClippedLabels(watch);
        path = uitest::SaveScreenshot(watch, QStringLiteral("TfrmDontWaitForTask"));
        QTest::mouseClick(watch->ButtonOK, Qt::LeftButton);
    });
    notice->ShowAsStart(TaskName, 0);
    EXPECT_FALSE(path.isEmpty());
    EXPECT_TRUE(clipped.isEmpty()) << clipped.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(size.width(), 345);
    EXPECT_GE(size.height(), 101);
    // The notice is closed but not yet freed, as no event loop has run since. These reads through
    // watch must stay ahead of Freed.
    EXPECT_EQ(watch->windowTitle(), QStringLiteral("Informacja"));
    EXPECT_FALSE(watch->CheckBoxDoNotShowAgain->isVisibleTo(watch));
    EXPECT_TRUE(Freed(watch));
}
