/*
 * Checks a bus that carries typed messages over named channels: a callback is registered under a
 * string, and a publication on that string runs the matching callbacks before it returns, so each
 * case can compare what was recorded straight away. Most cases build a local TMessageBus and thus
 * start without channels or subscribers, while the component case goes through GetMessageBus(),
 * whose state outlives the test. Subscribers answer a publisher by writing into its own request
 * object, passed by pointer. Handles returned by Subscribe are what later calls use to switch or
 * remove a subscription.
 */
#include "MessageBus.h"
#include "MessageBusCommon.h"
#include "AsyncExec.h"
#include "CadModelImpl.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <thread>

namespace {

// Every test uses channels of its own on the process-wide bus.
QString Channel(const char *aName)
{
    // "subscribers" becomes {test-subscribers}; the prefix keeps these channels apart from the
    // ones the application itself uses on the shared bus.
    return QStringLiteral("{test-%1}").arg(QLatin1String(aName));
}

} // namespace

TEST(MessageBus, DeliversToEnabledSubscribersInSubscriptionOrder)
{
    TMessageBus bus;
    QStringList heard;
    const auto proc = [&](const QString &aText) { heard << QStringLiteral("a:") + aText; };
    // One procedure object is registered twice on purpose. The bus does not merge equal
    // registrations, so each gets its own nonzero handle and "a:x" is heard twice for one
    // publication.
    const quintptr first = bus.Subscribe<QString>(QStringLiteral("{K}"), proc);
    const quintptr second = bus.Subscribe<QString>(QStringLiteral("{K}"), proc);
    bus.Subscribe<QString>(QStringLiteral("{K}"), [&](const QString &aText) { heard << QStringLiteral("b:") + aText; });
    // Channel names are compared with regard to case, so a publication on {K} must not arrive
    // here.
    bus.Subscribe<QString>(QStringLiteral("{k}"), [&](const QString &) { heard << QStringLiteral("wrong channel"); });
    EXPECT_NE(first, 0u);
    EXPECT_NE(first, second);
    bus.Publish(QStringLiteral("{K}"), QStringLiteral("x"));
    EXPECT_EQ(heard, (QStringList{"a:x", "a:x", "b:x"}));

    heard.clear();
    // Only the second of two equal registrations is switched off, which shows that the state
    // belongs to the handle and not to the procedure: "a:y" is heard once.
    bus.SetEnabled(second, false);
    EXPECT_FALSE(bus.GetEnabled(second));
    EXPECT_TRUE(bus.GetEnabled(first));
    bus.Publish(QStringLiteral("{K}"), QStringLiteral("y"));
    EXPECT_EQ(heard, (QStringList{"a:y", "b:y"}));
    // Switching back on keeps the old place in the order. Had the subscriber been moved to the
    // end, the list would read a, b, a instead of a, a, b.
    bus.SetEnabled(second, true);
    heard.clear();
    bus.Publish(QStringLiteral("{K}"), QStringLiteral("z"));
    EXPECT_EQ(heard, (QStringList{"a:z", "a:z", "b:z"}));

    // A handle that was never issued reads as disabled and raises no error.
    EXPECT_FALSE(bus.GetEnabled(999));
    bus.SetEnabled(999, true); // unknown: nothing
}

TEST(MessageBus, PublishingWithoutSubscribersLeavesTheRequestAsFilled)
{
    TMessageBus bus;
    TMSB_ProgressBar request(QStringLiteral("t"), 0, 10, 3, QStringLiteral("m"));
    bus.Publish(QStringLiteral("{nobody}"), &request);
    EXPECT_FALSE(request.IsCancel());
    EXPECT_EQ(bus.ChannelCount(), 0) << "a channel is made by its first subscription, not by publication";
}

TEST(MessageBus, SubscriberWritesTheAnswerIntoThePublishersObject)
{
    TMessageBus bus;
    // The message type is the pointer itself and has to match the &early given to Publish. Only
    // the address travels, so SetIsCancel changes the publisher's local object, which can be read
    // as soon as Publish returns.
    bus.Subscribe<TMSB_ProgressBar *>(MSB_PROGRESS_BAR_CHANNEL, [](TMSB_ProgressBar *const &aMessage) {
        // With Max 10 the threshold is 10 / 2 = 5: position 2 leaves the flag clear and position 6
        // sets it.
        if (aMessage->Position() >= aMessage->Max() / 2)
            aMessage->SetIsCancel(true);
    });
    TMSB_ProgressBar early(QStringLiteral("Działki"), 0, 10, 2, QStringLiteral("Pobieranie"));
    TMSB_ProgressBar late(QStringLiteral("Działki"), 0, 10, 6, QStringLiteral("Pobieranie"));
    bus.Publish(MSB_PROGRESS_BAR_CHANNEL, &early);
    bus.Publish(MSB_PROGRESS_BAR_CHANNEL, &late);
    EXPECT_FALSE(early.IsCancel());
    EXPECT_TRUE(late.IsCancel());
}

TEST(MessageBus, UnsubscribeRemovesListedHandlesAdjacentOnesIncludedAndIgnoresOthers)
{
    TMessageBus bus;
    QStringList heard;
    const auto subscribe = [&](const QString &aName) {
        // The name is captured by value because the parameter ends with this call, while the
        // callback lives on in the bus.
        return bus.Subscribe<int>(QStringLiteral("{U}"), [&heard, aName](const int &) { heard << aName; });
    };
    const quintptr a = subscribe("a");
    const quintptr b = subscribe("b");
    const quintptr c = subscribe("c");
    const quintptr d = subscribe("d");
    bus.Unsubscribe(a);
    // Removing b moves c into its place, so a loop that steps on after each removal would leave c
    // behind. The publication below then hears d alone only if both were taken out.
    bus.Unsubscribe(std::vector<quintptr>{a, b, c}); // a is gone already; b and c sit side by side
    bus.Publish(QStringLiteral("{U}"), 1);
    EXPECT_EQ(heard, QStringList{"d"});
    bus.Unsubscribe(d);
    EXPECT_EQ(bus.SubscriberCount(QStringLiteral("{U}")), 0);
    EXPECT_EQ(bus.ChannelCount(), 1) << "a channel stays after its last subscriber left";
    EXPECT_NE(subscribe("e"), d) << "handles are never reused";
}

TEST(MessageBus, WrongMessageTypeOrSubscriberErrorStopsTheDeliveryAndReachesThePublisher)
{
    TMessageBus bus;
    QStringList heard;
    bus.Subscribe<QString>(QStringLiteral("{E}"), [&](const QString &) { heard << "first"; });
    // Subscribing with another type on the same channel succeeds, since the mismatch is noticed
    // only at delivery. Placed between two QString subscribers, it shows where delivery breaks
    // off: "first" has run, "after" is not reached.
    bus.Subscribe<int>(QStringLiteral("{E}"), [&](const int &) { heard << "int"; });
    bus.Subscribe<QString>(QStringLiteral("{E}"), [&](const QString &) { heard << "after"; });
    EXPECT_THROW(bus.Publish(QStringLiteral("{E}"), QStringLiteral("t")), EInvalidCast);
    EXPECT_EQ(heard, QStringList{"first"});

    TMessageBus other;
    // An error thrown by a subscriber passes out through Publish to the caller, and the
    // subscribers behind it are skipped. The list therefore still holds just the entry from the
    // first bus.
    other.Subscribe<int>(QStringLiteral("{F}"), [](const int &) { throw Exception(QStringLiteral("Brak źródła Entities!!")); });
    other.Subscribe<int>(QStringLiteral("{F}"), [&](const int &) { heard << "not reached"; });
    EXPECT_THROW(other.Publish(QStringLiteral("{F}"), 1), Exception);
    EXPECT_EQ(heard, QStringList{"first"});
}

TEST(MessageBus, SubscriptionsChangedDuringDeliveryTakeEffectSafely)
{
    TMessageBus bus;
    const QString channel = QStringLiteral("{D}");
    QStringList heard;
    // The callbacks capture these handles by reference, and the values are filled in as the
    // subscriptions are made. All of them must be set before the first publication, or a callback
    // would act on 0.
    quintptr self = 0;
    quintptr gone = 0;
    quintptr later = 0;
    // unsubscribes itself (its procedure must survive its own call) and a later subscriber, and
    // subscribes a new one, which hears from the next publication on
    self = bus.Subscribe<int>(channel, [&](const int &aValue) {
        heard << QStringLiteral("self %1").arg(aValue);
        // Both handles are removed while the delivery that called this procedure is still running.
        // The entry "gone" must then be skipped in this same delivery, not only in the next one.
        bus.Unsubscribe(std::vector<quintptr>{self, gone});
        bus.Subscribe<int>(channel, [&heard](const int &aNext) { heard << QStringLiteral("new %1").arg(aNext); });
    });
    const quintptr disabler = bus.Subscribe<int>(channel, [&](const int &aValue) {
        heard << QStringLiteral("disabler %1").arg(aValue);
        // Switching off a subscriber that has not yet had its turn also counts at once, so "later"
        // does not hear the value 1.
        bus.SetEnabled(later, false);
    });
    gone = bus.Subscribe<int>(channel, [&](const int &aValue) { heard << QStringLiteral("gone %1").arg(aValue); });
    later = bus.Subscribe<int>(channel, [&](const int &aValue) { heard << QStringLiteral("later %1").arg(aValue); });
    bus.Publish(channel, 1);
    EXPECT_EQ(heard, (QStringList{"self 1", "disabler 1"}));
    heard.clear();
    bus.Publish(channel, 2);
    EXPECT_EQ(heard, (QStringList{"disabler 2", "new 2"}));
    // Four subscriptions, less two removed, plus one added make three. The disabled "later" is
    // still counted, as disabling does not unsubscribe.
    EXPECT_EQ(bus.SubscriberCount(channel), 3);
    bus.Unsubscribe(disabler);
}

TEST(MessageBus, DeliversOnThePublishersThreadAndToleratesConcurrentUse)
{
    TMessageBus bus;
    const QString channel = QStringLiteral("{T}");
    // Atomic because the callback runs on the publishing threads, which may increment at the same
    // time.
    std::atomic<int> onWorker{0};
    std::atomic<int> onMain{0};
    // The counter is chosen by the thread the callback runs on, which is how the test tells
    // delivery on the publisher's thread from delivery passed on to the main one.
    bus.Subscribe<int>(channel, [&](const int &) { (IsMainThread() ? onMain : onWorker)++; });
    std::vector<std::thread> publishers;
    // The counting subscriber is registered before the threads start, so no publication can miss
    // it and the total must be exactly 3 * 2000 = 6000.
    for (int t = 0; t < 3; ++t)
        publishers.emplace_back([&] {
            for (int i = 0; i < 2000; ++i)
                bus.Publish(channel, i);
        });
    // meanwhile the main thread subscribes, switches and unsubscribes
    for (int i = 0; i < 500; ++i) {
        // These short-lived subscribers count nothing. They only change the channel's list while
        // it is being read, which must neither lose nor repeat a delivery to the counting
        // subscriber.
        const quintptr handle = bus.Subscribe<int>(channel, [](const int &) {});
        bus.SetEnabled(handle, i % 2 == 0);
        bus.Unsubscribe(handle);
    }
    // Joining comes before the counters are read and before the captured locals go out of scope.
    for (auto &publisher : publishers)
        publisher.join();
    bus.Publish(channel, 0);
    EXPECT_EQ(onWorker, 3 * 2000);
    EXPECT_EQ(onMain, 1);
}

TEST(MessageBus, SubscribersComponentDropsItsSubscriptionsWhenDestroyed)
{
    const QString channel = Channel("subscribers");
    int heard = 0;
    {
        // The inner scope matters: its end destroys the owner, which takes both subscriptions off
        // the shared bus. Left there, the callbacks would keep a reference to "heard" after the
        // test had returned.
        TMessageBusSubscribers owner;
        owner.Subscribe<int>(channel, [&](const int &) { ++heard; });
        owner.Subscribe<int>(channel, [&](const int &) { ++heard; });
        EXPECT_EQ(owner.Handles().size(), 2u);
        GetMessageBus().Publish(channel, 1);
        EXPECT_EQ(heard, 2);
    }
    GetMessageBus().Publish(channel, 1);
    EXPECT_EQ(heard, 2);
    EXPECT_EQ(GetMessageBus().SubscriberCount(channel), 0);

    // owned through a Qt parent, as by a form
    {
        QObject form;
        // No explicit delete is needed, because a QObject deletes its children; the form's end
        // thus runs the same clean-up.
        auto *owner = new TMessageBusSubscribers(&form);
        owner->Subscribe<int>(channel, [&](const int &) { ++heard; });
        EXPECT_EQ(GetMessageBus().SubscriberCount(channel), 1);
    }
    EXPECT_EQ(GetMessageBus().SubscriberCount(channel), 0);
    {
        // The shared bus may already hold channels from earlier cases, so the count is compared
        // with a value read beforehand and not with a fixed number.
        const int channels = GetMessageBus().ChannelCount();
        TMessageBusSubscribers empty;
        (void)empty;
        EXPECT_EQ(GetMessageBus().ChannelCount(), channels);
    }
}

TEST(MessageBusProgressBar, StartsClearAndItsSettersChain)
{
    TMSB_ProgressBar message(QStringLiteral("Tytuł"), 1, 100, 7, QStringLiteral("Pobieranie działek"));
    EXPECT_EQ(message.Title(), QStringLiteral("Tytuł"));
    EXPECT_EQ(message.Message(), QStringLiteral("Pobieranie działek"));
    EXPECT_EQ(message.Min(), 1);
    EXPECT_EQ(message.Max(), 100);
    EXPECT_EQ(message.Position(), 7);
    EXPECT_FALSE(message.IsCancel());
    EXPECT_EQ(message.OwnWindow(), 0);
    EXPECT_EQ(message.CloseWindow(), 0u);
    EXPECT_TRUE(message.CancelConfirmation().isEmpty());

    // SetCancel stores the question and the flag together. After this chain OwnWindow reads 1
    // although SetOwnWindow was not called.
    message.SetCancel(QStringLiteral("Przerwać pobieranie?"), true).SetCloseWindow(2);
    EXPECT_EQ(message.CancelConfirmation(), QStringLiteral("Przerwać pobieranie?"));
    EXPECT_TRUE(message.IsCancel());
    EXPECT_EQ(message.OwnWindow(), 1);
    EXPECT_EQ(message.CloseWindow(), 2u);

    // A fresh object is used because the one above already has OwnWindow at 1 and could not show
    // the effect of SetOwnWindow.
    TMSB_ProgressBar own(QString(), 0, 1, 0, QString());
    EXPECT_EQ(own.SetOwnWindow().OwnWindow(), 1);
    EXPECT_EQ(own.CloseWindow(), 0u);
}

TEST(MessageBus, EntitySetRequestIsFilledBySubscriber)
{
    TMessageBus bus;
    const auto modelSpace = std::make_shared<CmEntities>();
    bus.Subscribe<TMSB_ICadModelEntitiesWraper *>(MSB_CAD_MODEL_ENTITIES_CHANNEL,
                                                  [&](TMSB_ICadModelEntitiesWraper *const &aRequest) {
                                                      // Filling only an empty request lets the first
                                                      // answer stand if several subscribers serve the
                                                      // channel.
                                                      if (!aRequest->CadModelEntities())
                                                          aRequest->SetCadModelEntities(modelSpace);
                                                  });
    TMSB_ICadModelEntitiesWraper request;
    EXPECT_EQ(request.CadModelEntities(), nullptr);
    bus.Publish(MSB_CAD_MODEL_ENTITIES_CHANNEL, &request);
    ASSERT_NE(request.CadModelEntities(), nullptr);
    // Both sides are compared through GetObject, so the check is about the object behind the
    // request's pointer.
    EXPECT_EQ(request.CadModelEntities()->GetObject(), modelSpace->GetObject());
}
