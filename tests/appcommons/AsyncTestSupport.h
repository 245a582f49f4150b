// Helpers of the task framework tests: pumping the main thread's event loop with a time limit.
#pragma once

#include "AsyncExec.h"

#include <QCoreApplication>
#include <QTest>

#include <atomic>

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

} // namespace asynctest
