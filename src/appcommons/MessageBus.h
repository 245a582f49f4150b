// The in-process message bus: parts of the program that do not know each other exchange typed
// messages on channels named by GUID strings. Delivery is synchronous, on the publisher's thread;
// a message object published by pointer is shared by all subscribers, which may write an answer
// into it. Any copyable type can be a message, so a new payload is just a new class.
#pragma once

#include "SysErrors.h"

#include <QObject>
#include <QString>
#include <QtGlobal>

#include <any>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

/// \brief The process-wide publish/subscribe channels.
class TMessageBus
{
public:
    template<class T>
    using TBusProc = std::function<void(const T &aMessage)>;

    TMessageBus() = default;
    TMessageBus(const TMessageBus &) = delete;
    TMessageBus &operator=(const TMessageBus &) = delete;

    /// \brief Adds a subscription at the end of aChannel's list (channel names are compared
    /// exactly) and returns its handle (never 0, never reused).
    template<class T>
    quintptr Subscribe(const QString &aChannel, TBusProc<T> aMsgProc)
    {
        return SubscribeBoxed(aChannel, [aMsgProc = std::move(aMsgProc)](const std::any &aBox) {
            const T *message = std::any_cast<T>(&aBox);
            if (!message)
                throw EInvalidCast();
            aMsgProc(*message);
        });
    }

    /// \brief Delivers aMessage to every enabled subscriber of aChannel in subscription order and
    /// returns afterwards. A subscriber of another message type raises EInvalidCast; that and any
    /// error of a subscriber reach the caller, and later subscribers are not called. Subscribers
    /// added during the delivery get the next message; removed or disabled ones are skipped.
    template<class T>
    void Publish(const QString &aChannel, const T &aMessage)
    {
        PublishBoxed(aChannel, std::any(aMessage));
    }

    /// \brief Removes the subscriptions with these handles; unknown handles are ignored.
    void Unsubscribe(const std::vector<quintptr> &aHandles);
    void Unsubscribe(quintptr aHandle);

    /// \brief Whether a subscription is delivered to; false for an unknown handle.
    bool GetEnabled(quintptr aHandle) const;
    /// \brief Switches a subscription on or off; nothing for an unknown handle.
    void SetEnabled(quintptr aHandle, bool aValue);

    /// \brief Number of channels, and of subscriptions of one channel (0 when it does not exist).
    int ChannelCount() const;
    int SubscriberCount(const QString &aChannel) const;

private:
    using TBoxedProc = std::function<void(const std::any &aBox)>;

    struct TBusItem
    {
        quintptr fHandle = 0;
        TBoxedProc fMsgProc;
        std::atomic<bool> fEnabled{true};
        std::atomic<bool> fSubscribed{true};
    };
    struct TBusType
    {
        std::vector<std::shared_ptr<TBusItem>> fReceiverList;
    };

    quintptr SubscribeBoxed(const QString &aChannel, TBoxedProc aMsgProc);
    void PublishBoxed(const QString &aChannel, const std::any &aBox);
    /// \brief Calls aOperation for every subscription whose handle is given (under the lock),
    /// stopping once all have been found; aOperation returns true when it removed the item.
    void ForEachHandle(const std::vector<quintptr> &aHandles,
                       const std::function<bool(TBusType &aChannel, TBusItem &aItem)> &aOperation) const;

    // The channels are touched under fLock; delivery runs on a copy of a channel's list with
    // the lock released, so subscribers may subscribe and unsubscribe meanwhile.
    mutable std::mutex fLock;
    mutable std::map<QString, TBusType> fList;
    quintptr fNextHandle = 1;
};

/// \brief The process-wide bus, made at the first call.
TMessageBus &GetMessageBus();

/// \brief The subscriptions a form takes out; all of them end when it is destroyed (with its
/// Qt parent, when it has one).
class TMessageBusSubscribers : public QObject
{
public:
    explicit TMessageBusSubscribers(QObject *aOwner = nullptr) : QObject(aOwner) {}
    ~TMessageBusSubscribers() override;

    template<class T>
    quintptr Subscribe(const QString &aChannel, TMessageBus::TBusProc<T> aMsgProc)
    {
        const quintptr handle = GetMessageBus().Subscribe<T>(aChannel, std::move(aMsgProc));
        fHandles.push_back(handle);
        return handle;
    }

    const std::vector<quintptr> &Handles() const { return fHandles; }

private:
    std::vector<quintptr> fHandles;
};
