// Helpers of the task framework tests: pumping the main thread's event loop with a time limit.
#pragma once

#include "AsyncExec.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

namespace asynctest {

/// Pumps the event loop until aDone holds or aTimeOutMs pass; returns whether it holds.
template<class TPredicate>
bool WaitFor(TPredicate aDone, int aTimeOutMs = 20000)
{
    return QTest::qWaitFor(aDone, aTimeOutMs);
}

/// Pumps until the main-thread queue is empty (work of one test must not run in the next).
inline bool Drain(int aTimeOutMs = 20000)
{
    return WaitFor([] { return TAsyncExec::PendingCount() == 0; }, aTimeOutMs);
}

/// Counts its destructions.
struct TTracked
{
    explicit TTracked(std::atomic<int> *aFreed, int aValue = 0) : fFreed(aFreed), fValue(aValue) {}
    ~TTracked() { ++*fFreed; }
    std::atomic<int> *fFreed;
    int fValue;
};

/// Lets a test hold the work inside the worker until it says so; waits are bounded.
struct TGate
{
    std::atomic<bool> fEntered{false};
    std::atomic<bool> fOpen{false};

    void EnterAndWait()
    {
        fEntered = true;
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fOpen && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    bool WaitEntered()
    {
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fEntered && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return fEntered;
    }
};

} // namespace asynctest
