/*
 * Gives fixed answers to the questions COM asks a message filter and keeps the installed filter in
 * a thread-local pointer, so registering or revoking on one thread leaves the other threads'
 * filters alone.
 */
#include "OleMessageFilter.h"

namespace {

// COM keeps one message filter per thread (apartment).
thread_local std::shared_ptr<IOleMessageFilter> tInstalled;

} // namespace

int IOleMessageFilter::HandleInComingCall(int, quintptr, unsigned) const
{
    return SERVERCALL_ISHANDLED;
}

int IOleMessageFilter::RetryRejectedCall(quintptr, unsigned, int aRejectType) const
{
    return aRejectType == SERVERCALL_RETRYLATER ? 99 : -1;
}

int IOleMessageFilter::MessagePending(quintptr, unsigned, int) const
{
    return PENDINGMSG_WAITDEFPROCESS;
}

void IOleMessageFilter::RegisterFilter()
{
    tInstalled = std::make_shared<IOleMessageFilter>();
}

void IOleMessageFilter::RevokeFilter()
{
    tInstalled.reset();
}

std::shared_ptr<IOleMessageFilter> IOleMessageFilter::CurrentFilter()
{
    // The caller shares ownership, so a filter it holds outlives a later RevokeFilter.
    return tInstalled;
}
