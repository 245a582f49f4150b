// A clock for the tests: it never sleeps, its time moves only when a test (or a wait's Sleep)
// moves it, and its timers call back in order as the time passes them.
#pragma once

#include "WaitClock.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

/// \brief A clock whose Sleep only moves the time on; OnSleep runs after each sleep.
///
/// Advance (and Sleep) fire the timers that run out on the way, earliest first, timers due
/// together in the order they were started; NowMs() reads the moment each one runs out while it
/// calls back. A repeating timer fires once per interval passed, and a 0 ms timer started from a
/// callback a millisecond later, so that a timer never fires without end within one moment.
/// Setting Now directly jumps without firing: the timers passed fire at the next Advance.
class TFakeWaitClock : public IWaitClock
{
public:
    TFakeWaitClock() = default;
    TFakeWaitClock(const TFakeWaitClock &) = delete;
    TFakeWaitClock &operator=(const TFakeWaitClock &) = delete;
    ~TFakeWaitClock() override
    {
        // Timers that outlive the clock never fire and start no more.
        for (const auto &timer : fTimers) {
            timer->Clock = nullptr;
            timer->Active = false;
        }
    }

    qint64 NowMs() override { return Now; }
    void Sleep(int aMs) override
    {
        Advance(aMs);
        ++Sleeps;
        if (OnSleep)
            OnSleep(Now);
    }
    int TimerInterval(int) override { return 1; }
    std::unique_ptr<IWaitTimer> CreateTimer(TWaitTimerKind aKind, int aIntervalMs,
                                            std::function<void()> aOnTimeout) override
    {
        auto state = std::make_shared<TTimerState>();
        state->Clock = this;
        state->SingleShot = aKind == TWaitTimerKind::SingleShot;
        state->Interval = std::max(aIntervalMs, 0);
        state->OnTimeout = std::move(aOnTimeout);
        fTimers.push_back(state);
        return std::make_unique<TFakeTimer>(std::move(state));
    }

    /// \brief Moves the time on by aMs, firing every timer that runs out up to the new time
    /// (one started by a callback included, when it runs out in time).
    void Advance(qint64 aMs)
    {
        const qint64 target = Now + std::max<qint64>(aMs, 0);
        for (;;) {
            std::shared_ptr<TTimerState> next;
            for (const auto &timer : fTimers)
                if (timer->Active && timer->Due <= target &&
                    (!next || timer->Due < next->Due || (timer->Due == next->Due && timer->Order < next->Order)))
                    next = timer;
            if (!next)
                break;
            // A callback that slept may have moved the time past the next timer's moment: the
            // time never goes back.
            Now = std::max(Now, next->Due);
            if (next->SingleShot)
                next->Active = false;
            else
                next->Due += std::max(next->Interval, 1);
            ++fFiring;
            if (next->OnTimeout)
                next->OnTimeout(); // the state lives on while it runs, even if its timer goes
            --fFiring;
        }
        Now = std::max(Now, target);
        std::erase_if(fTimers, [](const auto &aTimer) { return !aTimer->Alive; });
    }

    /// \brief How many timers of this clock are running.
    int ActiveTimers() const
    {
        return int(std::count_if(fTimers.begin(), fTimers.end(), [](const auto &aTimer) { return aTimer->Active; }));
    }

    qint64 Now = 1000000;
    int Sleeps = 0;
    std::function<void(qint64)> OnSleep;

private:
    struct TTimerState {
        TFakeWaitClock *Clock = nullptr;
        bool SingleShot = true;
        int Interval = 0;
        bool Active = false;
        bool Alive = true;
        qint64 Due = 0;
        quint64 Order = 0;
        std::function<void()> OnTimeout;
    };

    class TFakeTimer : public IWaitTimer
    {
    public:
        explicit TFakeTimer(std::shared_ptr<TTimerState> aState) : fState(std::move(aState)) {}
        ~TFakeTimer() override
        {
            fState->Active = false;
            fState->Alive = false;
        }
        void Start() override
        {
            if (!fState->Clock)
                return;
            fState->Active = true;
            const bool fromCallback = fState->Clock->fFiring > 0;
            fState->Due = fState->Clock->Now + std::max(fState->Interval, fromCallback ? 1 : 0);
            fState->Order = ++fState->Clock->fStarts;
        }
        void Start(int aIntervalMs) override
        {
            fState->Interval = std::max(aIntervalMs, 0);
            Start();
        }
        void Stop() override { fState->Active = false; }
        bool IsActive() const override { return fState->Active; }
        int Interval() const override { return fState->Interval; }
        void SetInterval(int aIntervalMs) override
        {
            fState->Interval = std::max(aIntervalMs, 0);
            if (fState->Active)
                Start();
        }
        bool IsSingleShot() const override { return fState->SingleShot; }

    private:
        std::shared_ptr<TTimerState> fState;
    };

    std::vector<std::shared_ptr<TTimerState>> fTimers;
    quint64 fStarts = 0;
    int fFiring = 0; ///< callbacks running
};
