/*
 * Exercises background tasks and TThreadRunable: handlers are attached, Build and Execute start a
 * worker, and its progress and end come back to the main thread through the queue. Tests use a
 * TEnd to tell completion from the cancel end, and a TGate to hold the worker while a request is
 * made. Nothing queued is delivered until the main thread pumps its loop, so several tests look at
 * the state between Execute and the first wait. Handlers must be set before Execute, and the
 * locals they capture must outlive the task's end. The cancel handle that Execute fills in is
 * another owner of the task, which matters wherever destruction is checked.
 */
#include "ExtThreads.h"
#include "AsyncTestSupport.h"
#include "SysErrors.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

using asynctest::TGate;
using asynctest::TTracked;
using asynctest::WaitFor;

namespace {

using TIntTask = TAsyncTask<int, int>;
using TProgressTask = TAsyncTaskProgress<int, int, int>;

// Records how a task ended; the handlers run on the main thread.
struct TEnd
{
    int fPosted = 0;
    int fCanceled = 0;
    // -999 means that no handler has run; it differs from the results and from the return values 0
    // and -1 that the tests expect.
    int fResult = -999;
    int fReturnValue = -999;
    bool fOnMain = true;

    // Sets both end handlers, so it has to be called before Execute, which locks the setters. The
    // handlers keep this, so the TEnd must stay in place until the task has ended.
    template<class TTask>
    void Watch(const std::shared_ptr<TTask> &aTask)
    {
        aTask->SetOnPostExecute([this](const int &aResult) {
            ++fPosted;
            fResult = aResult;
            fOnMain = fOnMain && IsMainThread();
        });
        aTask->SetOnCanceled([this](const int &aResult, int aReturnValue) {
            ++fCanceled;
            fResult = aResult;
            fReturnValue = aReturnValue;
            fOnMain = fOnMain && IsMainThread();
        });
    }
    // Stops at the first end of either kind; the caller then checks the two counters to learn
    // which it was.
    bool WaitEnded() { return WaitFor([this] { return fPosted + fCanceled > 0; }); }
};

} // namespace

TEST(AsyncTask, RunsPreExecuteThenWorkThenProgressInOrderThenCompletionOnTheMainThread)
{
    QStringList steps; // written on the main thread only
    // Starts as true, the opposite of the expected value, so work that did not run cannot pass the
    // check.
    std::atomic<bool> workOnMain{true};
    // Combined with && in the handlers, so a single call on a wrong thread leaves it false.
    bool handlersOnMain = true;
    auto task = TProgressTask::Create(
        20,
        [&](const int &aParams, const std::shared_ptr<ICancelable> &, int &aResult,
            const std::shared_ptr<IProgressable<int>> &aProgress) {
            workOnMain = IsMainThread();
            for (int i = 1; i <= 5; ++i)
                aProgress->SendProgress(i);
            aResult = aParams * 2;
        },
        [&](const int &aResult) {
            steps << QStringLiteral("post %1").arg(aResult);
            handlersOnMain = handlersOnMain && IsMainThread();
        });
    task->SetOnPreExecute([&] {
            steps << QStringLiteral("pre");
            handlersOnMain = handlersOnMain && IsMainThread();
        })
        ->SetOnProgressUpdate([&](const int &aStep) {
            steps << QStringLiteral("progress %1").arg(aStep);
            handlersOnMain = handlersOnMain && IsMainThread();
        });
    std::shared_ptr<ICancelable> cancel;
    task->Build()->Execute(cancel);
    EXPECT_EQ(steps, QStringList{QStringLiteral("pre")}) << "pre-execute runs inside Execute";
    // Execute hands out the task itself as the cancel handle, not a separate object.
    EXPECT_EQ(cancel.get(), static_cast<ICancelable *>(task.get()));
    // Seven steps: one pre-execute, five progress reports and one completion.
    ASSERT_TRUE(WaitFor([&] { return steps.size() == 7; }));
    EXPECT_EQ(steps, (QStringList{"pre", "progress 1", "progress 2", "progress 3", "progress 4",
                                  "progress 5", "post 40"}));
    EXPECT_FALSE(workOnMain);
    EXPECT_TRUE(handlersOnMain);
    // The handle falls back to 0 once the end has been handled; another test finds it non-zero
    // while the work is running.
    EXPECT_EQ(task->ThreadHandle(), 0u);
    EXPECT_FALSE(cancel->Canceled());
}

TEST(AsyncTask, ProgressSentFromTheMainThreadIsHandledBeforeSendProgressReturns)
{
    int last = 0;
    auto task = TProgressTask::Create(0, nullptr)->SetOnProgressUpdate([&](const int &aStep) { last = aStep; });
    // The task is not executed and the loop is not pumped, so the handler can have run only inside
    // this call.
    task->SendProgress(42);
    EXPECT_EQ(last, 42);
}

TEST(AsyncTask, CancelBeforeExecuteIsAnAssertionError)
{
    auto task = TIntTask::Create(1, [](const int &, const std::shared_ptr<ICancelable> &, int &) {});
    EXPECT_THROW(task->Cancel(), EAssertionFailed);
    EXPECT_FALSE(task->Canceled());
}

TEST(AsyncTask, CancelInsidePreExecuteDoesNothingAndTheTaskFinishes)
{
    TEnd end;
    auto task = TIntTask::Create(3, [](const int &aParams, const std::shared_ptr<ICancelable> &, int &aResult) {
        aResult = aParams + 1;
    });
    end.Watch(task);
    // Captures the shared pointer by reference; a copy stored in the task's own handler would make
    // the task own itself. No worker exists at this point, so the request leaves no trace and the
    // task completes with 3 + 1 = 4.
    task->SetOnPreExecute([&] { task->Cancel(); });
    std::shared_ptr<ICancelable> cancel;
    task->Build()->Execute(cancel);
    ASSERT_TRUE(end.WaitEnded());
    EXPECT_EQ(end.fPosted, 1);
    EXPECT_EQ(end.fResult, 4);
    EXPECT_FALSE(cancel->Canceled());
}

TEST(AsyncTask, CancelWhileWorkingEndsThroughTheCancelEndWithZeroWhetherOrNotTheWorkNotices)
{
    for (const bool notices : {true, false}) {
        SCOPED_TRACE(notices ? "work polls Canceled" : "work ignores the request");
        TGate gate;
        TEnd end;
        auto task = TIntTask::Create(5, [&](const int &, const std::shared_ptr<ICancelable> &aCancelable, int &aResult) {
            gate.EnterAndWait();
            // The && binds tighter than ?:, so the result is 1 if the work polls and sees the
            // request, and 2 otherwise. It tells the two variants apart at the cancel end.
            aResult = notices && aCancelable->Canceled() ? 1 : 2;
        });
        end.Watch(task);
        std::shared_ptr<ICancelable> cancel;
        task->Build()->Execute(cancel);
        // Waits until the work has begun, so that the handle is set and the request arrives in
        // mid-run.
        ASSERT_TRUE(gate.WaitEntered());
        EXPECT_NE(task->ThreadHandle(), 0u);
        cancel->Cancel();
        EXPECT_TRUE(cancel->Canceled());
        // Opened after Cancel, so the polling variant is certain to find the request when it
        // leaves the gate.
        gate.fOpen = true;
        ASSERT_TRUE(end.WaitEnded());
        EXPECT_EQ(end.fPosted, 0);
        EXPECT_EQ(end.fCanceled, 1);
        EXPECT_EQ(end.fReturnValue, 0);
        EXPECT_EQ(end.fResult, notices ? 1 : 2) << "the result of a completed run is handed to the cancel end";
        EXPECT_TRUE(end.fOnMain);
    }
}

TEST(AsyncTask, CancelAcceptedAfterTheWorkReturnedButBeforeItsEndWasHandledEndsThroughTheCancelEnd)
{
    TEnd end;
    std::atomic<bool> workDone{false};
    auto task = TIntTask::Create(5, [&](const int &, const std::shared_ptr<ICancelable> &, int &aResult) {
        aResult = 9;
        workDone = true;
    });
    end.Watch(task);
    std::shared_ptr<ICancelable> cancel;
    task->Build()->Execute(cancel);
    // no event loop pass yet, so the worker's end waits in the queue
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    // Sleeps instead of using WaitFor, which would pump the loop and handle the very end that has
    // to stay queued. The flag alone is not enough: the work sets it before its worker has queued
    // the end.
    while (!(workDone && TAsyncExec::PendingCount() > 0) && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(workDone && TAsyncExec::PendingCount() > 0);
    EXPECT_EQ(end.fPosted + end.fCanceled, 0);
    cancel->Cancel();
    EXPECT_TRUE(cancel->Canceled());
    ASSERT_TRUE(end.WaitEnded());
    EXPECT_EQ(end.fCanceled, 1);
    EXPECT_EQ(end.fReturnValue, 0);
    // The work had returned normally, so its result 9 is delivered although the task counts as
    // cancelled.
    EXPECT_EQ(end.fResult, 9);
}

TEST(AsyncTask, CancelAfterEitherEndDoesNothing)
{
    TEnd finished;
    auto task = TIntTask::Create(1, [](const int &, const std::shared_ptr<ICancelable> &, int &aResult) { aResult = 1; });
    finished.Watch(task);
    std::shared_ptr<ICancelable> cancel;
    task->Build()->Execute(cancel);
    ASSERT_TRUE(finished.WaitEnded());
    EXPECT_NO_THROW(cancel->Cancel());
    EXPECT_FALSE(cancel->Canceled());

    TGate gate;
    TEnd canceled;
    auto second = TIntTask::Create(1, [&](const int &, const std::shared_ptr<ICancelable> &, int &) { gate.EnterAndWait(); });
    canceled.Watch(second);
    // Execute overwrites the handle, so from here on cancel refers to the second task.
    second->Build()->Execute(cancel);
    ASSERT_TRUE(gate.WaitEntered());
    cancel->Cancel();
    gate.fOpen = true;
    ASSERT_TRUE(canceled.WaitEnded());
    EXPECT_NO_THROW(cancel->Cancel());
    // Gives a second end, wrongly triggered by the late Cancel, time to arrive before the counters
    // are compared.
    ASSERT_TRUE(asynctest::Drain());
    EXPECT_EQ(canceled.fCanceled, 1);
    EXPECT_EQ(finished.fPosted + finished.fCanceled, 1);
}

TEST(AsyncTask, FailureInsideTheWorkArrivesAsTheCancelEndWithMinusOne)
{
    // Three kinds of failure: the framework's Exception, a standard exception and a thrown int,
    // which has no exception base class and so needs a catch-all handler.
    const std::vector<std::function<void()>> failures{
        [] { throw Exception(QStringLiteral("Nie pobrano pliku")); },
        [] { throw std::runtime_error("runtime"); },
        [] { throw 7; },
    };
    for (std::size_t i = 0; i < failures.size(); ++i) {
        SCOPED_TRACE(i);
        TEnd end;
        auto task = TIntTask::Create(1, [&, i](const int &, const std::shared_ptr<ICancelable> &, int &aResult) {
            aResult = 55; // a result the work never returns is not stored
            failures[i]();
        });
        end.Watch(task);
        std::shared_ptr<ICancelable> cancel;
        task->Build()->Execute(cancel);
        ASSERT_TRUE(end.WaitEnded());
        EXPECT_EQ(end.fPosted, 0);
        EXPECT_EQ(end.fCanceled, 1);
        EXPECT_EQ(end.fReturnValue, -1);
        EXPECT_EQ(end.fResult, 0);
    }
}

TEST(AsyncTask, FailureInPreExecuteLeavesExecuteAndNoWorkerIsMade)
{
    TEnd end;
    std::atomic<bool> worked{false};
    auto task = TIntTask::Create(1, [&](const int &, const std::shared_ptr<ICancelable> &, int &) { worked = true; });
    end.Watch(task);
    task->SetOnPreExecute([] { throw Exception(QStringLiteral("przygotowanie")); });
    std::shared_ptr<ICancelable> cancel;
    EXPECT_THROW(task->Build()->Execute(cancel), Exception);
    EXPECT_EQ(task->ThreadHandle(), 0u);
    // The handle is used although Execute threw, so Execute has to fill it in before it runs the
    // pre-execute handler.
    EXPECT_NO_THROW(cancel->Cancel()) << "no worker: nothing to stop";
    EXPECT_THROW(task->Execute(cancel), EAssertionFailed) << "the task counts as started";
    // Lets work that was started by mistake deliver its end before its absence is checked.
    ASSERT_TRUE(asynctest::Drain());
    EXPECT_FALSE(worked);
    EXPECT_EQ(end.fPosted + end.fCanceled, 0);
}

TEST(AsyncTask, SettersAndSecondExecuteAfterStartAreAssertionErrorsAndKeepTheHandlers)
{
    TGate gate;
    TEnd end;
    auto task = TIntTask::Create(1, [&](const int &, const std::shared_ptr<ICancelable> &, int &) { gate.EnterAndWait(); });
    end.Watch(task);
    std::shared_ptr<ICancelable> cancel;
    // The gate keeps the worker busy, so the calls below meet a task that is running and has not
    // ended.
    task->Build()->Execute(cancel);
    bool replacementCalled = false;
    // It is not enough that the setter throws; it must do so before it stores the new handler,
    // which replacementCalled shows at the end.
    EXPECT_THROW(task->SetOnCanceled([&](const int &, int) { replacementCalled = true; }), EAssertionFailed);
    EXPECT_THROW(task->SetOnPreExecute(nullptr), EAssertionFailed);
    EXPECT_THROW(task->SetDoInBackground(nullptr), EAssertionFailed);
    EXPECT_THROW(task->SetOnPostExecute(nullptr), EAssertionFailed);
    EXPECT_THROW(task->SetFreeResult(nullptr), EAssertionFailed);
    EXPECT_THROW(task->SetFreeParams(nullptr), EAssertionFailed);
    EXPECT_THROW(task->Execute(cancel), EAssertionFailed);
    // Still addresses the running task, so the refused Execute above must have left the handle
    // alone.
    cancel->Cancel();
    gate.fOpen = true;
    ASSERT_TRUE(end.WaitEnded());
    EXPECT_EQ(end.fCanceled, 1);
    EXPECT_FALSE(replacementCalled);
}

TEST(AsyncTask, DroppedTaskStillCompletesAndIsDestroyedAfterItsEnd)
{
    int posted = 0;
    bool aliveInCompletion = false;
    std::weak_ptr<TIntTask> watch;
    {
        auto task = TIntTask::Create(2, [](const int &aParams, const std::shared_ptr<ICancelable> &, int &aResult) {
            aResult = aParams * 10;
        });
        // A weak pointer lets the test look at the task without extending its life. Task and
        // cancel handle both go at the end of this block, possibly while the worker is still
        // running.
        watch = task;
        task->SetOnPostExecute([&](const int &aResult) {
            posted = aResult;
            aliveInCompletion = !watch.expired();
        });
        std::shared_ptr<ICancelable> cancel;
        task->Build()->Execute(cancel);
    }
    ASSERT_TRUE(WaitFor([&] { return posted == 20; }));
    EXPECT_TRUE(aliveInCompletion);
    // Checked without a further drain, so the framework's last reference has to be gone by the
    // time the wait returns.
    EXPECT_TRUE(watch.expired());
}

TEST(AsyncTask, PointerResultAndParamsAreFreedOnceWhenTheTaskGoes)
{
    using TObjTask = TAsyncTask<TTracked *, TTracked *>;
    std::atomic<int> freed{0};
    {
        // result owned by the task, parameter owned by the task
        auto task = TObjTask::Create(new TTracked(&freed, 1),
                                     [&](TTracked *const &aParams, const std::shared_ptr<ICancelable> &, TTracked *&aResult) {
                                         aResult = new TTracked(&freed, aParams->fValue + 1);
                                     });
        std::shared_ptr<ICancelable> cancel;
        task->Build()->Execute(cancel);
        // A zero handle shows that the end was handled, an empty queue that no cleanup is left
        // over. The local task pointer still owns the task, so neither object may have been freed
        // yet.
        ASSERT_TRUE(WaitFor([&] { return task->ThreadHandle() == 0 && TAsyncExec::PendingCount() == 0; }));
        EXPECT_EQ(freed, 0);
    }
    // Parameter and result are two objects, each freed as the block's references to the task go.
    EXPECT_EQ(freed, 2);

    // one object as parameter and result: the free-params handler is cleared, freed once
    freed = 0;
    TTracked *seen = nullptr;
    auto task = TObjTask::Create(new TTracked(&freed, 5),
                                 [](TTracked *const &aParams, const std::shared_ptr<ICancelable> &, TTracked *&aResult) {
                                     // The parameter is passed on as the result, so both slots
                                     // hold one pointer. With both freeing handlers active it
                                     // would be deleted twice.
                                     aResult = aParams;
                                 },
                                 [&](TTracked *const &aResult) { seen = aResult; })
                    ->SetFreeParams(nullptr);
    std::shared_ptr<ICancelable> cancel;
    task->Build()->Execute(cancel);
    ASSERT_TRUE(WaitFor([&] { return seen != nullptr; }));
    EXPECT_EQ(seen->fValue, 5);
    ASSERT_TRUE(asynctest::Drain());
    // Both pointers own the same task, so both must be reset before the count can rise. The
    // free-result handler then accounts for the single deletion.
    task.reset();
    cancel.reset();
    EXPECT_EQ(freed, 1);

    // the free-result handler replaced: the caller keeps the result
    freed = 0;
    TTracked *kept = nullptr;
    {
        // The parameter is null, so the count could rise only through the result.
        auto keeper = TObjTask::Create(nullptr,
                                       [&](TTracked *const &, const std::shared_ptr<ICancelable> &, TTracked *&aResult) {
                                           aResult = new TTracked(&freed, 8);
                                       },
                                       [&](TTracked *const &aResult) { kept = aResult; })
                          ->SetFreeResult(nullptr);
        keeper->Build()->Execute(cancel);
        ASSERT_TRUE(WaitFor([&] { return kept != nullptr; }));
        ASSERT_TRUE(asynctest::Drain());
        // Without this reset the handle would keep the task alive past the block, and the count of
        // 0 below would prove nothing about the cleared handler.
        cancel.reset();
    }
    EXPECT_EQ(freed, 0);
    delete kept;
}

namespace {

// A task written as a class: the hooks instead of handlers.
class TSquareTask : public TAsyncTask<int, int>
{
public:
    // Takes addresses of the test's variables because the hooks report through them, the freeing
    // one as late as the task's destruction.
    TSquareTask(int aParams, int *aPosted, int *aParamsFreed)
        : TAsyncTask(aParams), fPosted(aPosted), fParamsFreed(aParamsFreed)
    {
    }

protected:
    void DoInBackground(const int &aParams, const std::shared_ptr<ICancelable> &, int &aResult) override
    {
        aResult = aParams * aParams;
    }
    void DoPostExecute(const int &aResult) override { *fPosted = aResult; }
    // Must be called while the object is still whole: once a base class destructor runs, virtual
    // calls no longer reach this override.
    void DoFreeParams(int &aParams) override { *fParamsFreed = aParams; }

private:
    int *fPosted;
    int *fParamsFreed;
};

} // namespace

TEST(AsyncTask, DerivedTaskRunsItsOwnHooksIncludingTheFreeingOne)
{
    int posted = 0;
    int paramsFreed = 0;
    {
        auto task = TIntTask::New<TSquareTask>(7, &posted, &paramsFreed);
        std::shared_ptr<ICancelable> cancel;
        task->Build()->Execute(cancel);
        // Completion writes 7 * 7 = 49, so a non-zero value signals the end.
        ASSERT_TRUE(WaitFor([&] { return posted != 0; }));
        ASSERT_TRUE(asynctest::Drain());
    }
    EXPECT_EQ(posted, 49);
    // Read after the block, because the parameter is freed when the last reference to the task
    // goes, not at completion.
    EXPECT_EQ(paramsFreed, 7);
}

TEST(AsyncTask, ErrorInTheCompletionHandlerIsReportedAndTheTaskStillGoes)
{
    QStringList reported;
    TAsyncExec::SetErrorHandler([&](const QString &aMessage) { reported << aMessage; });
    std::weak_ptr<TIntTask> watch;
    std::shared_ptr<ICancelable> cancel;
    {
        auto task = TIntTask::Create(1, [](const int &, const std::shared_ptr<ICancelable> &, int &) {},
                                     [](const int &) { throw Exception(QStringLiteral("Błąd obsługi")); });
        watch = task;
        task->Build()->Execute(cancel);
    }
    // Stored first, so that the error handler, which refers to the local list, is removed before a
    // failed assertion can leave the test.
    const bool ended = WaitFor([&] { return !reported.isEmpty(); });
    TAsyncExec::SetErrorHandler(nullptr);
    ASSERT_TRUE(ended);
    EXPECT_EQ(reported, QStringList{QStringLiteral("Błąd obsługi")});
    EXPECT_NO_THROW(cancel->Cancel()) << "the worker is gone even though the handler raised";
    // The last reference held by the test; if the raising handler had left another one behind,
    // watch would not expire.
    cancel.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(ThreadRunable, RunIsSkippedWhenTheStartFlagIsNotSignalledInTime)
{
    struct TProbe : IThreadRunable
    {
        std::atomic<bool> fRan{false};
        int fFinished = 0;
        int fCanceled = 0;
        // Would run on the worker, hence the atomic flag; the counters next to it are plain
        // because the ends arrive on the main thread.
        void Run() override { fRan = true; }
        void ThreadFinished(TThreadRunable &aThread) override
        {
            ++fFinished;
            EXPECT_EQ(aThread.ReturnValue(), 0);
        }
        void ThreadCanceled(TThreadRunable &) override { ++fCanceled; }
    };
    auto probe = std::make_shared<TProbe>();
    // The flag is created here and the test keeps no pointer to signal it, so the wait of 20 runs
    // out. The returned object is dropped as well, and the thread has to reach its end without
    // help from the caller.
    TThreadRunable::Create(probe, 20, std::make_shared<TStartFlag>());
    ASSERT_TRUE(WaitFor([&] { return probe->fFinished + probe->fCanceled > 0; }));
    // A skipped run still ends as finished, with return value 0, and not as cancelled.
    EXPECT_EQ(probe->fFinished, 1);
    EXPECT_FALSE(probe->fRan);
    ASSERT_TRUE(asynctest::Drain());
    EXPECT_EQ(probe.use_count(), 1) << "the thread let go of its runnable";
}

TEST(AsyncTask, ThousandConcurrentTasksEachEndOnceOnTheMainThread)
{
    constexpr int Count = 1000;
    std::atomic<int> running{0};
    std::mutex goLock;
    std::condition_variable goSignal;
    bool go = false; // guarded by goLock
    // The start values cannot be mistaken for outcomes: a completed task stores i + 1, which is at
    // least 1, and a cancelled one stores 0 or -1.
    std::vector<int> posted(Count, -1), canceled(Count, -999); // written on the main thread
    bool allOnMain = true;
    int ends = 0;
    std::vector<std::shared_ptr<ICancelable>> cancels(Count);
    std::vector<std::weak_ptr<TIntTask>> watches;
    for (int i = 0; i < Count; ++i) {
        auto task = TIntTask::Create(
            i,
            [&](const int &aParams, const std::shared_ptr<ICancelable> &aCancelable, int &aResult) {
                // Counted before the wait, so the main thread can tell when the whole set is
                // running at once.
                ++running;
                {
                    std::unique_lock lock(goLock);
                    // The predicate covers a signal sent before this worker started waiting as
                    // well as spurious wake-ups. The limit keeps a failed test from blocking for
                    // good.
                    goSignal.wait_for(lock, std::chrono::seconds(60), [&] { return go; });
                }
                if (aParams % 3 == 0 && !aCancelable->Canceled())
                    throw Exception(QStringLiteral("the stop request did not reach the work"));
                // For example, 3 is stopped and ends with 0, 7 fails and ends with -1, 21 is
                // stopped and fails and ends with -1, and 5 completes with 6.
                if (aParams % 7 == 0)
                    throw Exception(QStringLiteral("zadanie %1").arg(aParams));
                aResult = aParams + 1;
            },
            [&, i](const int &aResult) {
                posted[i] = aResult;
                allOnMain = allOnMain && IsMainThread();
                ++ends;
            });
        task->SetOnCanceled([&, i](const int &, int aReturnValue) {
            canceled[i] = aReturnValue;
            allOnMain = allOnMain && IsMainThread();
            ++ends;
        });
        // Weak pointers alone are kept here, so the handles in cancels are the test's only lasting
        // references to the tasks.
        watches.push_back(task);
        task->Build()->Execute(cancels[i]);
    }
    // every third task is stopped while all of them are running at once
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The tasks cannot finish while go is false, so the counter can climb to 1000; no event loop
    // pass is needed for that.
    while (running < Count && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(running, Count);
    // The requests must precede the release below, otherwise a worker could look for its request
    // before it has been made.
    for (int i = 0; i < Count; i += 3)
        cancels[i]->Cancel();
    {
        // Set under the mutex, so a worker that has just found go false cannot miss the
        // notification before it falls asleep.
        std::lock_guard lock(goLock);
        go = true;
    }
    goSignal.notify_all();
    // Counts ends of both kinds; a task that ended twice would make the total misleading, which is
    // why the loop below checks the tasks one by one.
    ASSERT_TRUE(WaitFor([&] { return ends == Count; }, 120000));
    EXPECT_TRUE(allOnMain);
    for (int i = 0; i < Count; ++i) {
        if (i % 3 == 0)
            ASSERT_EQ(canceled[i], i % 7 == 0 ? -1 : 0) << i; // a stopped run that raised still says -1
        else if (i % 7 == 0)
            ASSERT_EQ(canceled[i], -1) << i;
        else
            ASSERT_EQ(posted[i], i + 1) << i;
        // At least one of the two slots must still hold its start value.
        ASSERT_TRUE(posted[i] == -1 || canceled[i] == -999) << "one end only: " << i;
    }
    // Releases the test's handles first; after the drain no reference may be left, so the weak
    // pointers have to be expired.
    cancels.clear();
    ASSERT_TRUE(asynctest::Drain());
    for (const auto &watch : watches)
        ASSERT_TRUE(watch.expired());
}
