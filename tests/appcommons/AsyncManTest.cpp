/*
 * Drives the list of running work and its listener from the main thread. The fixture installs a
 * TRecorder that turns arrive, progress and done calls into text lines, and the task handlers
 * append their own lines to the same list, so one comparison checks the order across both sources.
 * Background tasks enter the list in Execute and TMainThreadAsync objects in Build; they leave at
 * their end, or earlier through CancelAsync or Finalize. List and listener outlast a single test,
 * so the work has to be over before the fixture checks that the list is empty.
 */
#include "AsyncMan.h"
#include "AsyncTestSupport.h"
#include "SysErrors.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <chrono>
#include <map>
#include <thread>

using asynctest::TGate;
using asynctest::WaitFor;

namespace {

using TManTask = TAsyncTaskProgressMan<int, int>;
using TProgressPtr = std::shared_ptr<TAsyncMan::IThreadProgress>;

// The monitor's view: the events it heard, in order, with the keys replaced by titles.
class TRecorder : public TAsyncMan::ICallback
{
public:
    // Stores the title under the handle, because the later events bring the handle alone. A
    // missing description is logged as "?" and adds no tag line.
    void AsyncArrive(quintptr aHandle, std::shared_ptr<TAsyncMan::IThreadDescription> aDescription) override
    {
        EXPECT_TRUE(IsMainThread());
        const QString name = aDescription ? aDescription->GetTitle() : QStringLiteral("?");
        fNames[aHandle] = name;
        fEvents << QStringLiteral("arrive %1").arg(name);
        if (aDescription)
            fTags << aDescription->GetDescription() + QLatin1Char('/') + aDescription->GetTag();
    }
    // The name stays in the map after the end, so KeyOf still finds it. An unknown handle would be
    // logged with an empty name.
    void AsyncDone(quintptr aHandle) override
    {
        EXPECT_TRUE(IsMainThread());
        fEvents << QStringLiteral("done %1").arg(fNames.value(aHandle));
    }
    void AsyncProgress(quintptr aHandle, TProgressPtr aProgress) override
    {
        EXPECT_TRUE(IsMainThread());
        fEvents << QStringLiteral("progress %1 %2/%3 %4")
                       .arg(fNames.value(aHandle))
                       .arg(aProgress->GetProgress())
                       .arg(aProgress->GetProgressMax())
                       .arg(aProgress->GetProgressTitle());
    }
    // Searches the map by value: an unknown title gives 0, and a title shared by several handles
    // gives the first in key order.
    quintptr KeyOf(const QString &aName) const { return fNames.key(aName); }

    QStringList fEvents;
    QStringList fTags;
    QMap<quintptr, QString> fNames;
};

struct TStep : TAsyncMan::IThreadProgress
{
    TStep(int aPosition, int aMax, QString aTitle) : fPosition(aPosition), fMax(aMax), fTitle(std::move(aTitle)) {}
    int GetProgress() override { return fPosition; }
    int GetProgressMax() override { return fMax; }
    QString GetProgressTitle() override { return fTitle; }
    int fPosition;
    int fMax;
    QString fTitle;
};

class AsyncManTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fRecorder = std::make_shared<TRecorder>();
        TAsyncMan::SetCallback(fRecorder);
    }
    // Drains while the recorder still exists, since the task handlers write to it through this.
    // The count check then catches an entry that would leak into the next test.
    void TearDown() override
    {
        EXPECT_TRUE(asynctest::Drain());
        TAsyncMan::SetCallback(nullptr);
        EXPECT_EQ(TAsyncMan::Count(), 0);
    }

    // A task that waits at its gate, then reports one step through the manager's thread-local
    // handle and returns its parameter.
    std::shared_ptr<TManTask> MakeTask(const QString &aTitle, TGate *aGate)
    {
        auto task = TManTask::Create(0, [aGate](const int &aParams, const std::shared_ptr<ICancelable> &, int &aResult,
                                                const std::shared_ptr<IProgressable<TProgressPtr>> &aProgress) {
            // A null gate lets the task run straight through. Otherwise the gate must outlive the
            // worker, which holds a plain pointer to it.
            if (aGate)
                aGate->EnterAndWait();
            aProgress->SendProgress(std::make_shared<TStep>(1, 2, QStringLiteral("krok")));
            aResult = aParams;
        });
        task->SetSpecification(aTitle, QStringLiteral("opis"))->SetTag(QStringLiteral("znacznik"));
        task->SetOnPostExecute([this, aTitle](const int &) {
            fRecorder->fEvents << QStringLiteral("post %1").arg(aTitle);
        });
        // The logged number is the return value, not the task's result: the tests expect 0 after a
        // stop request and -1 after a failure.
        task->SetOnCanceled([this, aTitle](const int &, int aReturnValue) {
            fRecorder->fEvents << QStringLiteral("canceled %1 %2").arg(aTitle).arg(aReturnValue);
        });
        return task;
    }

    std::shared_ptr<TRecorder> fRecorder;
};

} // namespace

TEST_F(AsyncManTest, RegisteredTaskIsListedFromStartToCompletionAndLeavesBeforeItsHandler)
{
    auto task = MakeTask(QStringLiteral("A"), nullptr);
    task->SetOnPreExecute([this] { fRecorder->fEvents << QStringLiteral("pre"); });
    std::shared_ptr<ICancelable> cancel;
    task->Build()->Execute(cancel);
    // The event loop has not turned since Execute, so the entry must still be there even if the
    // worker has already finished its work.
    EXPECT_EQ(TAsyncMan::Count(), 1);
    ASSERT_NE(TAsyncMan::FindItem(task->Identity()), nullptr);
    ASSERT_TRUE(WaitFor([&] { return TAsyncMan::Count() == 0; }));
    // The entry goes before the completion handler logs its line; the drain makes sure that "post
    // A" is in before the comparison.
    ASSERT_TRUE(asynctest::Drain());
    EXPECT_EQ(fRecorder->fEvents,
              (QStringList{"pre", "arrive A", "progress A 1/2 krok", "done A", "post A"}));
    EXPECT_EQ(fRecorder->fTags, QStringList{QStringLiteral("opis/znacznik")});
}

TEST_F(AsyncManTest, FailingOrSelfCancelledTaskLeavesTheListBeforeItsCancelEnd)
{
    auto failing = TManTask::Create(0, [](const int &, const std::shared_ptr<ICancelable> &, int &,
                                          const std::shared_ptr<IProgressable<TProgressPtr>> &) {
        throw Exception(QStringLiteral("awaria"));
    });
    failing->SetSpecification(QStringLiteral("F"), QString())->SetOnCanceled([this](const int &, int aReturnValue) {
        fRecorder->fEvents << QStringLiteral("canceled F %1").arg(aReturnValue);
    });
    std::shared_ptr<ICancelable> cancel;
    failing->Build()->Execute(cancel);
    // The work throws before it reports any progress, so three lines are expected: arrive, done
    // and the cancel end.
    ASSERT_TRUE(WaitFor([&] { return fRecorder->fEvents.size() == 3; }));
    EXPECT_EQ(fRecorder->fEvents, (QStringList{"arrive F", "done F", "canceled F -1"}));

    fRecorder->fEvents.clear();
    TGate gate;
    auto stopped = MakeTask(QStringLiteral("S"), &gate);
    stopped->Build()->Execute(cancel);
    // Cancelling after the worker has reached the gate means that the request hits running work.
    ASSERT_TRUE(WaitFor([&] { return gate.fEntered.load(); }));
    cancel->Cancel();
    gate.fOpen = true;
    ASSERT_TRUE(WaitFor([&] { return fRecorder->fEvents.size() == 4; }));
    // The work does not poll for the request, so its progress is still sent, and it is logged
    // because the entry stays listed until the end.
    EXPECT_EQ(fRecorder->fEvents, (QStringList{"arrive S", "progress S 1/2 krok", "done S", "canceled S 0"}));
}

TEST_F(AsyncManTest, CancelAsyncRemovesTheEntryWithoutDoneAndStopsTheTask)
{
    TGate gate;
    auto task = MakeTask(QStringLiteral("C"), &gate);
    std::weak_ptr<TManTask> watch = task;
    std::shared_ptr<ICancelable> cancel;
    task->Build()->Execute(cancel);
    // Drops both references held by the test, the task and its cancel handle. When watch expires
    // later, the framework has let go by itself.
    task.reset();
    cancel.reset();
    ASSERT_TRUE(WaitFor([&] { return gate.fEntered.load(); }));
    TAsyncMan::CancelAsync(fRecorder->KeyOf(QStringLiteral("C")));
    EXPECT_EQ(TAsyncMan::Count(), 0);
    // Locking without a null check relies on the worker being held at the gate, which keeps the
    // task alive.
    EXPECT_TRUE(watch.lock()->Canceled());
    gate.fOpen = true;
    ASSERT_TRUE(WaitFor([&] { return watch.expired(); }));
    EXPECT_EQ(fRecorder->fEvents, (QStringList{"arrive C", "canceled C 0"}))
        << "the progress of a task no longer listed is dropped, and no AsyncDone";
    TAsyncMan::CancelAsync(12345678); // not listed: nothing
}

TEST_F(AsyncManTest, ReloadCallbackTellsTheOldListenerDoneAndTheNewOneArriveInListOrder)
{
    TGate gate;
    std::vector<std::shared_ptr<ICancelable>> cancels(3);
    const QStringList names{"T1", "T2", "T3"};
    // One closed gate holds the three tasks in the list while the listener is exchanged.
    for (int i = 0; i < 3; ++i)
        MakeTask(names[i], &gate)->Build()->Execute(cancels[i]);
    auto next = std::make_shared<TRecorder>();
    TAsyncMan::ReloadCallback(next);
    // No loop pass lies between the Execute calls and this check, so the events were delivered
    // inside the calls. The "done" lines come from the exchange; the tasks themselves are still
    // waiting.
    EXPECT_EQ(fRecorder->fEvents, (QStringList{"arrive T1", "arrive T2", "arrive T3", "done T1", "done T2", "done T3"}));
    EXPECT_EQ(next->fEvents, (QStringList{"arrive T1", "arrive T2", "arrive T3"}));
    gate.fOpen = true;
    ASSERT_TRUE(WaitFor([&] { return TAsyncMan::Count() == 0; }));
    ASSERT_TRUE(asynctest::Drain());
    // Filters for "done" because the progress lines of three parallel workers have no fixed order.
    // The "post" lines go to fRecorder, which the task handlers address directly.
    EXPECT_EQ(next->fEvents.filter(QStringLiteral("done")).size(), 3);
}

TEST_F(AsyncManTest, ProgressUpdateFromAWorkerReachesTheListenerOnTheMainThreadAndIsDroppedAfterTheEnd)
{
    const void *named = nullptr;
    std::atomic<bool> reported{false};
    auto task = TManTask::Create(0, [&](const int &, const std::shared_ptr<ICancelable> &, int &,
                                        const std::shared_ptr<IProgressable<TProgressPtr>> &) {
        // Read inside the worker, where it must equal the task's identity. The main thread gets
        // null from the same call further down, so the value belongs to the calling thread.
        named = TAsyncMan::CurrentAsyncHandle();
        TAsyncMan::ProgressUpdate(named, std::make_shared<TStep>(3, 9, QStringLiteral("siatka")));
        reported = true;
    });
    task->SetSpecification(QStringLiteral("G"), QString());
    std::shared_ptr<ICancelable> cancel;
    task->Build()->Execute(cancel);
    ASSERT_TRUE(WaitFor([&] { return TAsyncMan::Count() == 0; }));
    ASSERT_TRUE(asynctest::Drain());
    EXPECT_EQ(named, task->Identity());
    EXPECT_EQ(TAsyncMan::CurrentAsyncHandle(), nullptr);
    EXPECT_EQ(fRecorder->fEvents, (QStringList{"arrive G", "progress G 3/9 siatka", "done G"}));

    // Reports from a thread that is not the task's worker, using the identity of a task already
    // off the list. Join and drain come first, so a wrongly accepted report would show as a fourth
    // line.
    std::thread late([&] { TAsyncMan::ProgressUpdate(task->Identity(), std::make_shared<TStep>(4, 9, QString())); });
    late.join();
    ASSERT_TRUE(asynctest::Drain());
    EXPECT_EQ(fRecorder->fEvents.size(), 3) << "a report after the end is dropped";
}

TEST_F(AsyncManTest, MainThreadWorkIsListedFromBuildToDestructionAndReportsItsProgress)
{
    int cancels = 0;
    auto builder = TMainThreadAsync::TBuilder::Create([&](TMainThreadAsync &) { ++cancels; })
                       ->WithTitleAndDescription(QStringLiteral("M"), QStringLiteral("arkusze"))
                       ->WithTaskTag(QStringLiteral("nmt"));
    std::unique_ptr<TMainThreadAsync> work = builder->GetBuilder()->Build();
    // Building alone lists the object; there is no Execute for main-thread work.
    EXPECT_EQ(TAsyncMan::Count(), 1);
    work->SetProgress(2, 5, QStringLiteral("arkusz 2"));
    // A position of -1, a maximum of 0 and an empty text leave the stored 2, 5 and "arkusz 2" as
    // they are, yet the listener still gets an event.
    work->SetProgress(-1, 0, QString()); // repeats the values
    work->SetProgress(3, 0, QString());  // keeps the maximum and the text
    EXPECT_FALSE(work->Canceled());
    work->Cancel();
    EXPECT_TRUE(work->Canceled());
    // The callback has run inside Cancel, since the loop was not pumped in between.
    EXPECT_EQ(cancels, 1);
    // Destroying the object is what takes it off the list and produces "done M".
    work.reset();
    EXPECT_EQ(TAsyncMan::Count(), 0);
    EXPECT_EQ(fRecorder->fEvents, (QStringList{"arrive M", "progress M 2/5 arkusz 2", "progress M 2/5 arkusz 2",
                                               "progress M 3/5 arkusz 2", "done M"}));
    EXPECT_EQ(fRecorder->fTags, QStringList{QStringLiteral("arkusze/nmt")});
    EXPECT_THROW(TMainThreadAsync::TBuilder::Create(nullptr), EAssertionFailed);
}

TEST_F(AsyncManTest, RegisteringAnObjectTwiceIsAnAssertionErrorAndLeavesTheListAlone)
{
    auto work = TMainThreadAsync::TBuilder::Create([](TMainThreadAsync &) {})->Build();
    EXPECT_THROW(TAsyncMan::RegisterAsync(work.get(), nullptr), EAssertionFailed);
    EXPECT_EQ(TAsyncMan::Count(), 1);
    // Passes the address of the unique_ptr, not of the object it owns, so this key was not
    // registered.
    TAsyncMan::UnregisterAsync(&work); // not listed: nothing
    EXPECT_EQ(TAsyncMan::Count(), 1);

    // the list belongs to the main thread: other threads are refused instead of racing
    bool refused = false;
    std::thread([&] {
        // The exception has to be caught within the thread, because one that leaves a thread
        // function terminates the program. The join makes refused readable afterwards.
        try {
            TAsyncMan::UnregisterAsync(work.get());
        } catch (const EAssertionFailed &) {
            refused = true;
        }
    }).join();
    EXPECT_TRUE(refused);
    EXPECT_EQ(TAsyncMan::Count(), 1);
}

TEST_F(AsyncManTest, FinalizeRequestsTheStopOfEveryListedWork)
{
    TGate gate;
    std::shared_ptr<ICancelable> cancel;
    auto task = MakeTask(QStringLiteral("Z"), &gate);
    task->Build()->Execute(cancel);
    int mainCancels = 0;
    auto work = TMainThreadAsync::TBuilder::Create([&](TMainThreadAsync &) { ++mainCancels; })->Build();
    // Called with one task held at its gate and one main-thread object alive, so both kinds of
    // entry receive the stop request.
    TAsyncMan::Finalize();
    EXPECT_EQ(TAsyncMan::Count(), 0);
    EXPECT_TRUE(cancel->Canceled());
    EXPECT_EQ(mainCancels, 1);
    gate.fOpen = true;
    // Finalize has dropped the listener, but this line still arrives because the task's own cancel
    // handler writes to the recorder directly.
    ASSERT_TRUE(WaitFor([&] { return fRecorder->fEvents.contains(QStringLiteral("canceled Z 0")); }));
    // The object outlived its entry, so its destructor has to cope with a list that no longer
    // knows it.
    work.reset();
    TAsyncMan::SetCallback(fRecorder); // Finalize dropped the listener
}
