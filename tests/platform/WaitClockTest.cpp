// The program's clock: the real one's timers run on the event loop, the tests' one fires them in
// order as its time advances, and neither calls a timer back once it is stopped or gone.
#include "FakeWaitClock.h"
#include "WaitClock.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

// A few passes of the event loop; a 0 ms timer runs out in the first one. Never sleeps.
void WaitClockPumpEvents(int aPasses = 5)
{
    for (int i = 0; i < aPasses; ++i)
        QCoreApplication::processEvents();
}

// The real clock in force for one test.
class WaitClockReal : public ::testing::Test
{
protected:
    // SetWaitClock returns the clock it replaces. TearDown puts that one back, so the real clock
    // does not stay in force for tests that run later in the same program.
    void SetUp() override { fPrevious = SetWaitClock(nullptr); }
    void TearDown() override { SetWaitClock(fPrevious); }

    std::shared_ptr<IWaitClock> fPrevious;
};

TEST_F(WaitClockReal, ReplacingTheClockHandsBackTheOneInForce)
{
    auto fake = std::make_shared<TFakeWaitClock>();
    const std::shared_ptr<IWaitClock> real = SetWaitClock(fake);
    EXPECT_EQ(&WaitClock(), fake.get());
    EXPECT_EQ(SetWaitClock(nullptr), fake) << "the test's clock is handed back";
    EXPECT_NE(&WaitClock(), fake.get()) << "an empty clock puts a real one in force";
    // Both readings come from the clock now in force, so they can be compared. The check allows
    // equality because sleeps of 0 and -5 ms may end within the same millisecond.
    const qint64 before = WaitClock().NowMs();
    WaitClock().Sleep(0);
    WaitClock().Sleep(-5); // never an endless sleep
    EXPECT_GE(WaitClock().NowMs(), before) << "a steady clock";
    // The real clock hands an interval back as given. The tests' clock answers 1 for the same
    // 1000.
    EXPECT_EQ(WaitClock().TimerInterval(1000), 1000);
    (void)real;
}

TEST_F(WaitClockReal, SingleShotCallsBackOnceThroughTheEventLoop)
{
    int calls = 0;
    // The callback holds a reference to calls, so calls is declared first and outlives the timer.
    const auto timer = WaitClock().CreateTimer(TWaitTimerKind::SingleShot, 0, [&] { ++calls; });
    EXPECT_TRUE(timer->IsSingleShot());
    EXPECT_FALSE(timer->IsActive()) << "made stopped";
    // Events are pumped before the first Start, so a timer that armed itself on creation would
    // show up as a call here.
    WaitClockPumpEvents();
    EXPECT_EQ(calls, 0) << "a timer never started never fires";

    timer->Start();
    EXPECT_TRUE(timer->IsActive());
    EXPECT_EQ(calls, 0) << "only the event loop calls back";
    WaitClockPumpEvents();
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(timer->IsActive());

    // The timer is stopped before the event loop gets a turn, so even an interval of 0 that has
    // already run out must not reach the callback. The count stays at the 1 from the first run.
    timer->Start(0);
    timer->Stop();
    WaitClockPumpEvents();
    EXPECT_EQ(calls, 1) << "a stopped timer never fires";
}

TEST_F(WaitClockReal, RepeatingTimerFiresUntilStoppedFromItsCallback)
{
    int calls = 0;
    // Declared empty and filled on the next line because the callback refers to the variable
    // itself. It is read only when the timer fires, and by then it holds the timer.
    std::unique_ptr<IWaitTimer> timer;
    timer = WaitClock().CreateTimer(TWaitTimerKind::Repeating, 0, [&] {
        if (++calls == 3)
            timer->Stop();
    });
    EXPECT_FALSE(timer->IsSingleShot());
    timer->Start();
    // Far more passes than the three calls need, so a timer that ignored the Stop would have time
    // to push the count past 3.
    WaitClockPumpEvents(20);
    EXPECT_EQ(calls, 3);
    EXPECT_FALSE(timer->IsActive());
}

TEST_F(WaitClockReal, DestroyedTimerNeverFires)
{
    int calls = 0;
    // Adds 100 rather than 1, so a call from this destroyed timer cannot be mistaken for the
    // single call expected of the next one: the total would be 101, not 1.
    auto gone = WaitClock().CreateTimer(TWaitTimerKind::SingleShot, 0, [&] { calls += 100; });
    gone->Start();
    gone.reset();
    // One that destroys itself as it fires is not called again and takes nothing down with it.
    std::unique_ptr<IWaitTimer> self;
    self = WaitClock().CreateTimer(TWaitTimerKind::Repeating, 0, [&] {
        ++calls;
        // Last statement on purpose: the callback may be destroyed along with its timer, so
        // nothing it captured may be used after this.
        self.reset();
    });
    self->Start();
    WaitClockPumpEvents(20);
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(self);
}

TEST_F(WaitClockReal, IntervalIsKeptAndNeverNegative)
{
    const auto timer = WaitClock().CreateTimer(TWaitTimerKind::Repeating, 300, [] {});
    EXPECT_EQ(timer->Interval(), 300);
    // A negative interval is stored as 0. The later Start(50) replaces the stored interval as well
    // as starting the timer.
    timer->SetInterval(-20);
    EXPECT_EQ(timer->Interval(), 0);
    timer->Start(50);
    EXPECT_EQ(timer->Interval(), 50);
    EXPECT_TRUE(timer->IsActive());
    timer->Stop();
    EXPECT_FALSE(timer->IsActive());
}

// ---------------------------------------------------------------------------------------------
// The tests' clock. Each case makes its timers (named by a letter), moves the time in steps and
// compares the calls back, each with the time the clock read in it, relative to the start.

struct TFakeTimerRun {
    // Declared before Start, which is initialised from it, and before Timers, so the timers are
    // destroyed while their clock still exists.
    TFakeWaitClock Clock;
    qint64 Start = Clock.Now;
    std::map<char, std::unique_ptr<IWaitTimer>> Timers;
    std::vector<std::string> Calls;

    IWaitTimer &Make(char aName, TWaitTimerKind aKind, int aIntervalMs, std::function<void()> aThen = {})
    {
        // The callback keeps a pointer to this run, so the run must stay where it is while its
        // timers exist. Making a second timer under the same letter destroys the first.
        Timers[aName] = Clock.CreateTimer(aKind, aIntervalMs, [this, aName, aThen] {
            // The call is recorded before aThen runs, so a case that looks at Calls.size() inside
            // its callback already counts the current call.
            Calls.push_back(std::string(1, aName) + "@" + std::to_string(Clock.NowMs() - Start));
            if (aThen)
                aThen();
        });
        return *Timers[aName];
    }
    // Uses at(), which throws for a letter that was never made or has been erased, where the map's
    // own operator[] would insert a null timer.
    IWaitTimer &operator[](char aName) { return *Timers.at(aName); }
};

struct TFakeTimerCase {
    const char *Name;
    std::function<void(TFakeTimerRun &)> Setup;
    std::vector<qint64> Steps; ///< ms the time advances by, one Advance each
    std::vector<std::string> Calls;
    int ActiveAfter;
};

// A callback must read the moment its timer was due, not the end of the step. In the small steps
// the time goes 250, 500, 599, 600, 1000: the second step passes 300 and records A@300, the fourth
// lands exactly on 600, and the last passes 900.
const TFakeTimerCase FakeTimerCases[] = {
    {"repeating fires once per interval passed",
     [](TFakeTimerRun &r) { r.Make('A', TWaitTimerKind::Repeating, 300).Start(); },
     {1000}, {"A@300", "A@600", "A@900"}, 1},
    {"the same in small steps",
     [](TFakeTimerRun &r) { r.Make('A', TWaitTimerKind::Repeating, 300).Start(); },
     {250, 250, 99, 1, 400}, {"A@300", "A@600", "A@900"}, 1},
    {"single shot fires once",
     [](TFakeTimerRun &r) { r.Make('A', TWaitTimerKind::SingleShot, 300).Start(); },
     {1000}, {"A@300"}, 0},
    {"0 ms single shot fires at the next advance, even by nothing",
     [](TFakeTimerRun &r) { r.Make('A', TWaitTimerKind::SingleShot, 0).Start(); },
     {0, 0}, {"A@0"}, 0},
    {"not yet run out",
     [](TFakeTimerRun &r) { r.Make('A', TWaitTimerKind::SingleShot, 300).Start(); },
     {299}, {}, 1},
    {"two timers in time order; due together, the one started first",
     [](TFakeTimerRun &r) {
         // B is started first, so it goes first at 400, where A's second round is also due. The
         // order comes from the starts, not from the letters.
         r.Make('B', TWaitTimerKind::SingleShot, 400).Start();
         r.Make('A', TWaitTimerKind::Repeating, 200).Start();
     },
     {700}, {"A@200", "B@400", "A@400", "A@600"}, 1},
    {"never started, stopped, or destroyed: never fires",
     [](TFakeTimerRun &r) {
         r.Make('A', TWaitTimerKind::Repeating, 100);
         r.Make('B', TWaitTimerKind::Repeating, 100).Start();
         r['B'].Stop();
         r.Make('C', TWaitTimerKind::SingleShot, 100).Start();
         r.Timers.erase('C');
     },
     {500}, {}, 0},
    {"repeating stopped in its own callback",
     [](TFakeTimerRun &r) { r.Make('A', TWaitTimerKind::Repeating, 300, [&r] { r['A'].Stop(); }).Start(); },
     {1000}, {"A@300"}, 0},
    {"repeating destroyed in its own callback",
     [](TFakeTimerRun &r) { r.Make('A', TWaitTimerKind::Repeating, 300, [&r] { r.Timers.erase('A'); }).Start(); },
     {1000}, {"A@300"}, 0},
    {"a callback stops a timer due at the same moment",
     [](TFakeTimerRun &r) {
         // A was started first and so runs first at 200. Its Stop must still hold back B, which is
         // due in the same step but has not had its turn.
         r.Make('A', TWaitTimerKind::SingleShot, 200, [&r] { r['B'].Stop(); }).Start();
         r.Make('B', TWaitTimerKind::SingleShot, 200).Start();
     },
     {500}, {"A@200"}, 0},
    {"a callback destroys a timer due later",
     [](TFakeTimerRun &r) {
         r.Make('A', TWaitTimerKind::SingleShot, 200, [&r] { r.Timers.erase('B'); }).Start();
         r.Make('B', TWaitTimerKind::Repeating, 300).Start();
     },
     {1000}, {"A@200"}, 0},
    {"a callback starts another timer: it counts from the callback's moment",
     [](TFakeTimerRun &r) {
         r.Make('B', TWaitTimerKind::SingleShot, 250);
         r.Make('A', TWaitTimerKind::SingleShot, 300, [&r] { r['B'].Start(); }).Start();
     },
     {1000}, {"A@300", "B@550"}, 0},
    {"a single shot restarted from its own callback runs again",
     [](TFakeTimerRun &r) {
         // The first call sees a size of 1 and restarts for 100 ms, giving 500. The second sees 2
         // and leaves the timer stopped.
         r.Make('A', TWaitTimerKind::SingleShot, 400, [&r] {
             if (r.Calls.size() < 2)
                 r['A'].Start(100);
         }).Start();
     },
     {1000}, {"A@400", "A@500"}, 0},
    {"restarted before it runs out, a delay fires once after the last start",
     [](TFakeTimerRun &r) {
         // T restarts D at 30, 60 and 90, moving its end to 80, 110 and then 140, each time before
         // it runs out. At 120 the size is 4, so T stops itself and D fires once, at 140.
         r.Make('D', TWaitTimerKind::SingleShot, 50);
         r.Make('T', TWaitTimerKind::Repeating, 30, [&r] {
             if (r.Calls.size() <= 3)
                 r['D'].Start();
             else
                 r['T'].Stop();
         }).Start();
     },
     {1000}, {"T@30", "T@60", "T@90", "T@120", "D@140"}, 0},
    {"a 0 ms timer restarted from its own callback waits a millisecond each time",
     [](TFakeTimerRun &r) { r.Make('A', TWaitTimerKind::SingleShot, 0, [&r] { r['A'].Start(); }).Start(); },
     {3}, {"A@0", "A@1", "A@2", "A@3"}, 1},
    {"a new interval on a running timer counts from now",
     [](TFakeTimerRun &r) {
         // A would have fired at 300, but the change at 100 makes it due at 100 + 500 = 600, and
         // then at 1100.
         r.Make('A', TWaitTimerKind::Repeating, 300).Start();
         r.Make('B', TWaitTimerKind::SingleShot, 100, [&r] { r['A'].SetInterval(500); }).Start();
     },
     {1200}, {"B@100", "A@600", "A@1100"}, 1},
    {"a callback that sleeps moves the time on; it never goes back",
     [](TFakeTimerRun &r) {
         // The sleep takes the time from 100 to 350 and B fires at 200 on the way. The step under
         // way was to end at 300, which is already past, so it must not set the time back.
         r.Make('A', TWaitTimerKind::SingleShot, 100, [&r] { r.Clock.Sleep(250); }).Start();
         r.Make('B', TWaitTimerKind::SingleShot, 200).Start();
         r.Make('C', TWaitTimerKind::SingleShot, 400).Start();
     },
     {300, 100}, {"A@100", "B@200", "C@400"}, 0},
};

TEST(WaitClockFake, TimersFireInOrderAsTimeAdvances)
{
    for (const TFakeTimerCase &c : FakeTimerCases) {
        SCOPED_TRACE(c.Name);
        // Each case gets a run of its own, so no time, timers or calls carry over from the case
        // before.
        TFakeTimerRun run;
        c.Setup(run);
        for (const qint64 step : c.Steps)
            run.Clock.Advance(step);
        EXPECT_EQ(run.Calls, c.Calls);
        EXPECT_EQ(run.Clock.ActiveTimers(), c.ActiveAfter);
    }
}

TEST(WaitClockFake, SleepMovesTheTimeAndFiresTimers)
{
    TFakeWaitClock clock;
    const qint64 start = clock.NowMs();
    std::vector<qint64> slept;
    // The hook is given the time after the sleep, hence 700 and 1400 below.
    clock.OnSleep = [&](qint64 aNow) { slept.push_back(aNow - start); };
    int calls = 0;
    const auto timer = clock.CreateTimer(TWaitTimerKind::Repeating, 500, [&] { ++calls; });
    timer->Start();
    // The two sleeps end at 700 and 1400. They pass 500 and 1000 but not 1500, so the timer fires
    // twice.
    clock.Sleep(700);
    clock.Sleep(700);
    EXPECT_EQ(calls, 2);
    EXPECT_EQ(clock.Sleeps, 2);
    EXPECT_EQ(slept, (std::vector<qint64>{700, 1400}));
    EXPECT_EQ(clock.TimerInterval(1000), 1) << "the waiting window ticks at once";
}

TEST(WaitClockFake, TimerOutlivingItsClockNeverFires)
{
    // Declared outside the block so that it outlives the clock made inside it.
    std::unique_ptr<IWaitTimer> timer;
    int calls = 0;
    {
        TFakeWaitClock clock;
        timer = clock.CreateTimer(TWaitTimerKind::SingleShot, 10, [&] { ++calls; });
        timer->Start();
    }
    // Start, Stop and destruction must each do without the clock. The count is read after all
    // three.
    timer->Start();
    EXPECT_FALSE(timer->IsActive()) << "no clock, no time";
    timer->Stop();
    timer.reset();
    EXPECT_EQ(calls, 0);
}

} // namespace
