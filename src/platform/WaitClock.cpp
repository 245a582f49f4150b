/*
 * Time for the program's waits comes from one shared slot, which holds a steady-clock
 * implementation until another clock is put in. Callers fetch the current clock, then read the
 * time, sleep or ask it for a timer. Timers wrap a Qt timer and deliver through the event loop, so
 * they need a running loop in their thread.
 */
#include "WaitClock.h"

#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <utility>

namespace {

// A QTimer whose timeout calls the callback; the QTimer goes with the object, and with it every
// pending time-out.
class TQtWaitTimer : public IWaitTimer
{
public:
    TQtWaitTimer(TWaitTimerKind aKind, int aIntervalMs, std::function<void()> aOnTimeout)
    {
        fTimer.setSingleShot(aKind == TWaitTimerKind::SingleShot);
        fTimer.setInterval(std::max(aIntervalMs, 0));
        // The timer is also the context object, so destroying it drops the connection and the
        // callback stored in it. An empty callback is tolerated: the time-out then does nothing.
        QObject::connect(&fTimer, &QTimer::timeout, &fTimer, [onTimeout = std::move(aOnTimeout)] {
            if (onTimeout)
                onTimeout();
        });
    }
    void Start() override { fTimer.start(); }
    void Start(int aIntervalMs) override { fTimer.start(std::max(aIntervalMs, 0)); }
    void Stop() override { fTimer.stop(); }
    bool IsActive() const override { return fTimer.isActive(); }
    int Interval() const override { return fTimer.interval(); }
    void SetInterval(int aIntervalMs) override { fTimer.setInterval(std::max(aIntervalMs, 0)); }
    bool IsSingleShot() const override { return fTimer.isSingleShot(); }

private:
    QTimer fTimer;
};

class TSteadyWaitClock : public IWaitClock
{
public:
    qint64 NowMs() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    // The clamp comes before the cast because -1 as an unsigned long would be an enormous sleep.
    void Sleep(int aMs) override { QThread::msleep(static_cast<unsigned long>(std::max(aMs, 0))); }
    std::unique_ptr<IWaitTimer> CreateTimer(TWaitTimerKind aKind, int aIntervalMs,
                                            std::function<void()> aOnTimeout) override
    {
        return std::make_unique<TQtWaitTimer>(aKind, aIntervalMs, std::move(aOnTimeout));
    }
};

std::shared_ptr<IWaitClock> &WaitClockSlot()
{
    static std::shared_ptr<IWaitClock> clock = std::make_shared<TSteadyWaitClock>();
    return clock;
}

} // namespace

std::shared_ptr<IWaitClock> SetWaitClock(std::shared_ptr<IWaitClock> aClock)
{
    if (!aClock)
        aClock = std::make_shared<TSteadyWaitClock>();
    // The former clock is handed back, so a caller can keep it and restore it later.
    return std::exchange(WaitClockSlot(), std::move(aClock));
}

IWaitClock &WaitClock()
{
    // The reference is valid only while something owns that clock; don't hold it across a
    // replacement.
    return *WaitClockSlot();
}
