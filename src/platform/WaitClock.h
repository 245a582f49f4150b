// The one clock of the program: every wait, sleep, delay and timer asks it for the time, so that
// the tests can put a clock of their own in its place and drive the time instead of waiting.
//
// The real clock reads a steady clock, sleeps the thread and runs its timers on Qt's event loop.
// A timer belongs to the clock that made it: replacing the clock later does not move it.
#pragma once

#include <QtGlobal>

#include <functional>
#include <memory>

/// \brief A single-shot or repeating timer made by the clock (IWaitClock::CreateTimer).
///
/// Made, started and stopped on the main thread; the callback runs there, through the event loop
/// (the real clock) or while the time of a test clock advances. A stopped timer, or one that is
/// gone, never calls back again. The callback may start, stop or destroy any timer, itself
/// included.
class IWaitTimer
{
public:
    virtual ~IWaitTimer() = default;
    /// \brief Starts the timer, or starts it again, counting its interval from now.
    virtual void Start() = 0;
    /// \brief Sets the interval (ms) and starts the timer, or starts it again, from now.
    virtual void Start(int aIntervalMs) = 0;
    virtual void Stop() = 0;
    virtual bool IsActive() const = 0;
    /// \brief Milliseconds between the start and the call back, and between two calls of a
    /// repeating timer.
    virtual int Interval() const = 0;
    /// \brief A running timer starts again from now with the new interval; a negative one is 0.
    virtual void SetInterval(int aIntervalMs) = 0;
    virtual bool IsSingleShot() const = 0;
};

/// \brief A timer calls back once per start, or every interval until stopped.
enum class TWaitTimerKind { SingleShot, Repeating };

/// \brief The time of the waits.
class IWaitClock
{
public:
    virtual ~IWaitClock() = default;
    /// \brief Milliseconds on a steady clock.
    virtual qint64 NowMs() = 0;
    virtual void Sleep(int aMs) = 0;
    /// \brief The interval of the waiting window's one-second timer (the tests shorten it).
    virtual int TimerInterval(int aMs) { return aMs; }
    /// \brief A stopped timer of this clock; aOnTimeout is called when it runs out.
    virtual std::unique_ptr<IWaitTimer> CreateTimer(TWaitTimerKind aKind, int aIntervalMs,
                                                    std::function<void()> aOnTimeout) = 0;
};

/// \brief Replaces the clock (empty: the real one); returns the one it replaces.
std::shared_ptr<IWaitClock> SetWaitClock(std::shared_ptr<IWaitClock> aClock);
/// \brief The clock in force.
IWaitClock &WaitClock();
