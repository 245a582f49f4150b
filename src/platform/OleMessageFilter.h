// The message filter that keeps automation calls into a busy CAD program from failing: a call
// the CAD program rejects as busy is retried after a short pause instead of raising.
// Linux has no COM, so nothing ever consults the filter here; the class keeps the answers the CAD
// link relies on, and registering only records which filter the calling thread has installed.
#pragma once

#include <QtGlobal>

#include <memory>

/// Answers of the filter (the values of the COM constants of the same name).
enum : int
{
    SERVERCALL_ISHANDLED = 0,
    SERVERCALL_REJECTED = 1,
    SERVERCALL_RETRYLATER = 2,
    PENDINGMSG_CANCELCALL = 0,
    PENDINGMSG_WAITNOPROCESS = 1,
    PENDINGMSG_WAITDEFPROCESS = 2
};

/// \brief The message filter (named after the COM interface it implements).
class IOleMessageFilter
{
public:
    /// \brief Every incoming call is handled: SERVERCALL_ISHANDLED.
    int HandleInComingCall(int aCallType, quintptr aTaskCaller, unsigned aTickCount) const;
    /// \brief 99 (retry after 99 ms) when the callee asked to retry later (reject type 2);
    /// -1 (cancel the call) for any other rejection.
    int RetryRejectedCall(quintptr aTaskCallee, unsigned aTickCount, int aRejectType) const;
    /// \brief Default processing of pending messages while waiting: PENDINGMSG_WAITDEFPROCESS.
    int MessagePending(quintptr aTaskCallee, unsigned aTickCount, int aPendingType) const;

    /// \brief Installs a new filter for the calling thread (the previous one is dropped).
    static void RegisterFilter();
    /// \brief Installs no filter for the calling thread.
    static void RevokeFilter();
    /// \brief The filter installed for the calling thread; empty when none.
    static std::shared_ptr<IOleMessageFilter> CurrentFilter();
};
