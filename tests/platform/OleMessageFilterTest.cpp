// The message filter's answers, and that each thread has a filter of its own.
#include "OleMessageFilter.h"

#include <gtest/gtest.h>

#include <thread>

TEST(OleMessageFilter, RetriesOnlyCallsRejectedAsBusy)
{
    const IOleMessageFilter filter;
    // By COM's convention an answer from 0 to 99 means retry at once and -1 means give the call
    // up. Only the reject type decides here; the 5000 in the next call does not earn a retry.
    EXPECT_EQ(filter.RetryRejectedCall(0, 0, SERVERCALL_RETRYLATER), 99);
    EXPECT_EQ(filter.RetryRejectedCall(0, 5000, SERVERCALL_REJECTED), -1);
    EXPECT_EQ(filter.RetryRejectedCall(0, 0, SERVERCALL_ISHANDLED), -1);
    EXPECT_EQ(filter.HandleInComingCall(1, 0, 0), SERVERCALL_ISHANDLED);
    EXPECT_EQ(filter.MessagePending(0, 0, 1), PENDINGMSG_WAITDEFPROCESS);
}

TEST(OleMessageFilter, RegisteringReplacesTheThreadsFilterAndRevokingRemovesIt)
{
    IOleMessageFilter::RegisterFilter();
    const auto first = IOleMessageFilter::CurrentFilter();
    ASSERT_TRUE(first);
    IOleMessageFilter::RegisterFilter();
    // Since first still holds the old filter, its address cannot be reused, so a different pointer
    // proves a new filter.
    EXPECT_NE(IOleMessageFilter::CurrentFilter(), first);
    // Starts non-null, so the null seen after join() must have been stored by the other thread.
    std::shared_ptr<IOleMessageFilter> onOtherThread = first;
    std::thread([&onOtherThread] { onOtherThread = IOleMessageFilter::CurrentFilter(); }).join();
    EXPECT_FALSE(onOtherThread);
    IOleMessageFilter::RevokeFilter();
    EXPECT_FALSE(IOleMessageFilter::CurrentFilter());
}
