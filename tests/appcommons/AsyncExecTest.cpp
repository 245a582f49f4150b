/*
 * Checks the main-thread work queue: a test hands over shared data records, looks at what has
 * happened before the event loop turns, then pumps the loop with WaitFor or Drain and checks the
 * outcome. Procedures capture the test's locals by reference, so queued work has to be run or
 * discarded before the test returns. Results written by the procedures sit in plain variables
 * because they are touched on the main thread. The error handler is shared by the tests, so the
 * one that sets it also clears it.
 */
#include "AsyncExec.h"
#include "AsyncTestSupport.h"
#include "SysErrors.h"

#include <gtest/gtest.h>

#include <QString>

#include <map>
#include <memory>
#include <thread>
#include <vector>

using asynctest::TTracked;
using asynctest::WaitFor;

namespace {

// Adapts a procedure without parameters to the queue's record type: the int 0 is a dummy value
// that the lambda ignores, and false hands over no ownership of it.
std::shared_ptr<TAsyncExec::IAsyncData> Call(std::function<void()> aProc)
{
    return std::make_shared<TAsyncData<int>>(0, false, [aProc](const int &) { aProc(); });
}

} // namespace

TEST(AsyncExec, RunsQueuedWorkLaterOnTheMainThread)
{
    int runs = 0;
    bool onMain = false;
    TAsyncExec::AsyncExec(Call([&] {
        ++runs;
        onMain = IsMainThread();
    }));
    EXPECT_EQ(runs, 0) << "work queued from the main thread never runs inside the call";
    ASSERT_TRUE(WaitFor([&] { return runs == 1; }));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(TAsyncExec::PendingCount(), 0);
}

TEST(AsyncExec, WorkFromOtherThreadsRunsOnTheMainThreadInEachThreadsOrder)
{
    constexpr int Threads = 4;
    constexpr int PerThread = 250;
    std::map<int, std::vector<int>> seen; // touched on the main thread only
    bool allOnMain = true;
    std::vector<std::thread> posters;
    for (int t = 0; t < Threads; ++t)
        posters.emplace_back([&, t] {
            for (int i = 0; i < PerThread; ++i)
                TAsyncExec::AsyncExec(Call([&, t, i] {
                    allOnMain = allOnMain && IsMainThread();
                    seen[t].push_back(i);
                }));
        });
    for (auto &poster : posters)
        poster.join();
    // The predicate reads the map without a lock because it is evaluated on the main thread, where
    // the entries are also written. It waits for 4 * 250 = 1000 of them.
    ASSERT_TRUE(WaitFor([&] {
        std::size_t total = 0;
        for (const auto &[t, list] : seen)
            total += list.size();
        return total == Threads * PerThread;
    }));
    EXPECT_TRUE(allOnMain);
    // Order is checked per posting thread, where entry i must hold i; how the four threads
    // interleave is left open.
    for (const auto &[t, list] : seen)
        for (int i = 0; i < PerThread; ++i)
            ASSERT_EQ(list[i], i) << "thread " << t;
}

TEST(AsyncExec, SameDataQueuedTwiceRunsTwice)
{
    int runs = 0;
    const auto data = Call([&] { ++runs; });
    TAsyncExec::AsyncExec(data);
    TAsyncExec::AsyncExec(data);
    ASSERT_TRUE(WaitFor([&] { return runs == 2; }));
    // Draining after the count has reached 2 gives a surplus third run the chance to show up.
    ASSERT_TRUE(asynctest::Drain());
    EXPECT_EQ(runs, 2);
}

TEST(AsyncExec, AsyncDestroyFreesAfterTheCurrentHandlerHasReturned)
{
    std::atomic<int> freed{0};
    int freedInsideHandler = -1;
    TAsyncExec::AsyncExec(Call([&] {
        TAsyncExec::AsyncDestroy(new TTracked(&freed));
        // Read while the handler is still running: 0 shows that the deletion was put off, and a
        // leftover -1 would show that this line was not reached.
        freedInsideHandler = freed;
    }));
    ASSERT_TRUE(WaitFor([&] { return freed == 1; }));
    EXPECT_EQ(freedInsideHandler, 0);
}

TEST(AsyncExec, DataWithoutProcedureFreesOrKeepsItsValue)
{
    std::atomic<int> freed{0};
    auto kept = std::make_unique<TTracked>(&freed);
    // This record merely borrows the pointer that kept owns; the next one takes over its object,
    // so the count is 1 after the drain and 2 after the reset.
    TAsyncExec::AsyncExec(std::make_shared<TAsyncData<TTracked *>>(kept.get(), false));
    TAsyncExec::AsyncExec(std::make_shared<TAsyncData<TTracked *>>(new TTracked(&freed), true));
    ASSERT_TRUE(asynctest::Drain());
    EXPECT_EQ(freed, 1) << "only the value handed over with aFinishData is freed";
    kept.reset();
    EXPECT_EQ(freed, 2);
}

TEST(AsyncExec, FinishedRecordReleasesWhatItHolds)
{
    struct TRec
    {
        QString fText;
        std::shared_ptr<int> fShared;
    };
    auto shared = std::make_shared<int>(5);
    // Watches without owning. The move below leaves the record as the sole owner, so expiry proves
    // that its contents were released.
    std::weak_ptr<int> watch = shared;
    QString seenText;
    TAsyncExec::AsyncExec(std::make_shared<TAsyncData<TRec>>(
        TRec{QStringLiteral("żółw"), std::move(shared)}, true,
        [&](const TRec &aRec) { seenText = aRec.fText; }));
    ASSERT_TRUE(asynctest::Drain());
    EXPECT_EQ(seenText, QStringLiteral("żółw"));
    EXPECT_TRUE(watch.expired());
}

TEST(AsyncExec, ErrorOfQueuedWorkIsReportedAndLaterWorkStillRuns)
{
    QStringList reported;
    TAsyncExec::SetErrorHandler([&](const QString &aMessage) { reported << aMessage; });
    bool laterRan = false;
    TAsyncExec::AsyncExec(Call([] { throw Exception(QStringLiteral("Błąd zadania")); }));
    TAsyncExec::AsyncExec(Call([] { throw std::runtime_error("plain failure"); }));
    TAsyncExec::AsyncExec(Call([&] { laterRan = true; }));
    // The outcome is stored, not asserted here, so that the handler, which refers to the local
    // list, is removed before a failed assertion can leave the test.
    const bool drained = asynctest::Drain();
    TAsyncExec::SetErrorHandler(nullptr);
    ASSERT_TRUE(drained);
    EXPECT_EQ(reported, (QStringList{QStringLiteral("Błąd zadania"), QStringLiteral("plain failure")}));
    EXPECT_TRUE(laterRan);
}

TEST(AsyncExec, FinalizeReleasesQueuedWorkWithoutRunningItAndTheQueueWorksAgain)
{
    std::atomic<int> freed{0};
    bool ran = false;
    TAsyncExec::AsyncExec(std::make_shared<TAsyncData<TTracked *>>(
        new TTracked(&freed), true, [&](TTracked *const &) { ran = true; }));
    TAsyncExec::Finalize();
    EXPECT_EQ(freed, 1);
    EXPECT_EQ(TAsyncExec::PendingCount(), 0);
    // Turns the loop once so that a wake-up left over from before Finalize could still run the
    // discarded item.
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);

    bool ranAfter = false;
    TAsyncExec::AsyncExec(Call([&] { ranAfter = true; }));
    EXPECT_TRUE(WaitFor([&] { return ranAfter; }));
    EXPECT_FALSE(ran);
}
