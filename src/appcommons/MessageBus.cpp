/*
 * Keeps per-channel subscriber lists and runs their boxed procedures on the publishing thread.
 * Subscribing appends an item under the lock. Publishing copies the channel's list under the lock
 * and calls the procedures after releasing it, while removal and enabling go through one handle
 * search. The atomic flags in the items are what a delivery already under way sees of those
 * changes.
 */
#include "MessageBus.h"

#include <algorithm>

quintptr TMessageBus::SubscribeBoxed(const QString &aChannel, TBoxedProc aMsgProc)
{
    auto item = std::make_shared<TBusItem>();
    item->fMsgProc = std::move(aMsgProc);
    std::lock_guard guard(fLock);
    // Handles are drawn under the lock, so two threads cannot get the same one.
    item->fHandle = fNextHandle++;
    // Indexing creates the channel at its first subscription; no code here erases it again, so
    // ChannelCount also counts channels whose lists have become empty.
    fList[aChannel].fReceiverList.push_back(item);
    return item->fHandle;
}

void TMessageBus::PublishBoxed(const QString &aChannel, const std::any &aBox)
{
    std::vector<std::shared_ptr<TBusItem>> receivers;
    {
        std::lock_guard guard(fLock);
        const auto channel = fList.find(aChannel);
        if (channel == fList.end())
            return;
        receivers = channel->second.fReceiverList;
    }
    // The copy keeps each subscriber's procedure alive while it runs, even when it unsubscribes
    // itself; the flags are read at the moment of each call.
    for (const auto &item : receivers)
        if (item->fSubscribed.load() && item->fEnabled.load())
            item->fMsgProc(aBox);
}

// The caller must already hold fLock: the mutex is not recursive, so locking here would deadlock.
void TMessageBus::ForEachHandle(const std::vector<quintptr> &aHandles,
                                const std::function<bool(TBusType &, TBusItem &)> &aOperation) const
{
    // Counting only allows an early stop. With handles {5, 5} wanted is 2 but found reaches at
    // most 1, so the search just runs to the end.
    const std::size_t wanted = aHandles.size();
    std::size_t found = 0;
    if (wanted == 0)
        return;
    for (auto &[name, channel] : fList) {
        auto &list = channel.fReceiverList;
        for (std::size_t i = 0; i < list.size();) {
            // This extra reference keeps the item valid while aOperation takes it out of the list.
            const std::shared_ptr<TBusItem> item = list[i];
            if (std::find(aHandles.begin(), aHandles.end(), item->fHandle) == aHandles.end()) {
                ++i;
                continue;
            }
            // after a removal the next item has moved into place i
            if (!aOperation(channel, *item))
                ++i;
            if (++found == wanted)
                return;
        }
    }
}

void TMessageBus::Unsubscribe(const std::vector<quintptr> &aHandles)
{
    // Destroying a procedure can run destructors of captured objects, which would deadlock if they
    // called the bus under the lock.
    std::vector<std::shared_ptr<TBusItem>> removed; // released outside the lock
    {
        std::lock_guard guard(fLock);
        ForEachHandle(aHandles, [&removed](TBusType &aChannel, TBusItem &aItem) {
            auto &list = aChannel.fReceiverList;
            const auto it = std::find_if(list.begin(), list.end(),
                                         [&aItem](const auto &aEach) { return aEach.get() == &aItem; });
            // A delivery working on its own copy of the list still holds this item and skips it by
            // this flag.
            aItem.fSubscribed.store(false);
            removed.push_back(*it);
            list.erase(it);
            return true;
        });
    }
}

void TMessageBus::Unsubscribe(quintptr aHandle)
{
    Unsubscribe(std::vector<quintptr>{aHandle});
}

bool TMessageBus::GetEnabled(quintptr aHandle) const
{
    bool enabled = false;
    std::lock_guard guard(fLock);
    ForEachHandle({aHandle}, [&enabled](TBusType &, TBusItem &aItem) {
        enabled = aItem.fEnabled.load();
        return false;
    });
    return enabled;
}

void TMessageBus::SetEnabled(quintptr aHandle, bool aValue)
{
    std::lock_guard guard(fLock);
    ForEachHandle({aHandle}, [aValue](TBusType &, TBusItem &aItem) {
        aItem.fEnabled.store(aValue);
        return false;
    });
}

int TMessageBus::ChannelCount() const
{
    std::lock_guard guard(fLock);
    return static_cast<int>(fList.size());
}

int TMessageBus::SubscriberCount(const QString &aChannel) const
{
    std::lock_guard guard(fLock);
    const auto channel = fList.find(aChannel);
    return channel == fList.end() ? 0 : static_cast<int>(channel->second.fReceiverList.size());
}

TMessageBus &GetMessageBus()
{
    static TMessageBus bus;
    return bus;
}

TMessageBusSubscribers::~TMessageBusSubscribers()
{
    if (!fHandles.empty())
        GetMessageBus().Unsubscribe(fHandles);
}
