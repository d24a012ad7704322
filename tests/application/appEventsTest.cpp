/*
 * Posts events to an eventDispatcher and checks who receives them, in which order, and when events
 * and the sessions they carry are freed. The usual path is postEvent with a numberedEvent,
 * deliverQueued on the test's own thread, then a comparison of the log the receivers wrote. The
 * dispatcher and the log are declared before the receivers, so that they outlive them: a receiver
 * unlists itself from the one and writes to the other through references. The last two tests add
 * threads, for waking a waiting thread and for receivers that join and leave during delivery.
 */
#include "application/appEvents.h"
#include "application/eventDispatcher.h"
#include "support/waitUntil.h"

#include <atomic>
#include <chrono>
#include <future>
#include <gtest/gtest.h>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace events;

namespace {

// Carries a sequence number and counts its own destruction.
class numberedEvent : public appEvent {
public:
    // The event reports the forecast type although it is not a weatherForecastAction, so its type
    // does not identify the class. The receivers below downcast with static_cast and no check,
    // which holds only while a test posts nothing but numberedEvent to them.
    numberedEvent(int number, std::atomic<int>* destroyed = nullptr)
        : appEvent(weatherForecastActionType), number(number), destroyed_(destroyed) {}
    // Counts deletions through the base pointer as well, since the dispatcher knows the object
    // only as appEvent. The counter must outlive each event that points to it.
    ~numberedEvent() override {
        if (destroyed_)
            ++*destroyed_;
    }
    const int number;

private:
    std::atomic<int>* destroyed_;
};

// Writes "name:number" for every event it sees; answers `accept`.
class recordingReceiver : public eventReceiver {
public:
    // listLater keeps the base constructor from listing the object before name_, log_ and accept_
    // exist. joinEvents comes last, when receiveMessage can use them.
    recordingReceiver(eventReceiverRegistry& r, std::string name, std::vector<std::string>& log,
                      bool accept = true)
        : eventReceiver(r, listLater), name_(std::move(name)), log_(log), accept_(accept) {
        joinEvents();
    }
    // Leaves here rather than in the base destructor: by then name_ would be gone and the override
    // no longer in force, while the dispatcher could still call the object.
    ~recordingReceiver() override { leaveEvents(); }
    bool receiveMessage(const appEvent& event) override {
        // Logs before answering, so an event that is refused still shows up as seen by the
        // receiver that refused it.
        log_.push_back(name_ + ":" + std::to_string(static_cast<const numberedEvent&>(event).number));
        return accept_;
    }

private:
    std::string name_;
    std::vector<std::string>& log_;
    // False makes receiveMessage refuse each event, which hides it from receivers listed later.
    bool accept_;
};

// A session that answers nothing; the events only carry it.
class quietSession : public eventSession {
public:
    std::string getUid() const override { return "msess0"; }
    uint32_t currentStateFlags() const override { return 0; }
    int64_t getStableEndIndex() override { return -1; }
    std::shared_ptr<meteoSession::soundingSource> getSoundingSource() const override { return nullptr; }
    std::weak_ptr<hardware::hwTunerChannelBase> getTunerChannel() const override { return {}; }
};

} // namespace

TEST(AppEvents, EventsCarryTheirTypeAndFields) {
    std::shared_ptr<eventSession> session = std::make_shared<quietSession>();
    std::weak_ptr<eventSession> watch = session;

    // Held as appEvent so that the resets below delete through the base; the sessions are released
    // only if its destructor is virtual.
    std::unique_ptr<appEvent> state(new sessionStateChanged(session));
    std::unique_ptr<appEvent> collected(new telemetryCollected(session));
    weatherForecastAction forecast("geo:55.75,37.62", weatherForecastAction::showForecast);
    // The type numbers are pinned as plain values, so renumbering the types fails here.
    EXPECT_EQ(state->getType(), 1);
    EXPECT_EQ(collected->getType(), 2);
    EXPECT_EQ(forecast.getType(), 3);
    EXPECT_EQ(static_cast<sessionStateChanged&>(*state).getSession(), session);
    EXPECT_EQ(static_cast<telemetryCollected&>(*collected).getSession(), session);
    EXPECT_EQ(forecast.getUid(), "geo:55.75,37.62");
    EXPECT_EQ(forecast.getAction(), 2);

    // The events keep the session alive after its producer let it go, and
    // release it when deleted through the base.
    session.reset();
    // Both state and collected own the session, so it takes both resets to free it: after the
    // first one collected still holds it.
    EXPECT_FALSE(watch.expired());
    state.reset();
    EXPECT_FALSE(watch.expired());
    collected.reset();
    EXPECT_TRUE(watch.expired());
}

TEST(AppEvents, ReceiverIsListedForItsLifetime) {
    eventDispatcher dispatcher;
    {
        // Without listLater the base constructor lists the receiver at once.
        eventReceiver plain(dispatcher);
        EXPECT_EQ(dispatcher.receiversCount(), 1u);
        // The base class accepts events by default; a receiver refuses only if it overrides
        // receiveMessage.
        EXPECT_TRUE(plain.receiveMessage(numberedEvent(1)));
        // Listed once however often it registers; it leaves with every occurrence.
        dispatcher.registerEventReceiver(&plain);
        EXPECT_EQ(dispatcher.receiversCount(), 1u);
    }
    // The base destructor took the receiver out, although it was registered a second time.
    EXPECT_EQ(dispatcher.receiversCount(), 0u);

    // Built in two steps: listed only once it has joined.
    class lateReceiver : public eventReceiver {
    public:
        explicit lateReceiver(eventReceiverRegistry& r) : eventReceiver(r, listLater) {}
        void join() { joinEvents(); }
        void leave() { leaveEvents(); }
    } late(dispatcher);
    EXPECT_EQ(dispatcher.receiversCount(), 0u);
    late.join();
    // Joining twice still makes one entry, so the single leave below is enough to empty the list.
    late.join();
    EXPECT_EQ(dispatcher.receiversCount(), 1u);
    late.leave();
    EXPECT_EQ(dispatcher.receiversCount(), 0u);
}

TEST(AppEvents, DeliveredInPostingOrderToReceiversInRegistrationOrder) {
    eventDispatcher dispatcher;
    std::vector<std::string> log;
    // The order of declaration is the order of registration, and therefore the order a, b, c
    // expected in the log.
    recordingReceiver a(dispatcher, "a", log), b(dispatcher, "b", log), c(dispatcher, "c", log);
    dispatcher.registerEventReceiver(&b); // already listed: keeps its place, not seen twice

    std::vector<int> accepted;
    dispatcher.postEvent(new numberedEvent(1));
    dispatcher.postEvent(new numberedEvent(2));
    // The return value counts events, not calls: two events to three receivers make six log
    // entries but a result of 2. The callback runs once for each event that was accepted
    // throughout.
    EXPECT_EQ(dispatcher.deliverQueued([&](const appEvent& e) {
        accepted.push_back(static_cast<const numberedEvent&>(e).number);
    }),
              2u);
    EXPECT_EQ(log, (std::vector<std::string>{"a:1", "b:1", "c:1", "a:2", "b:2", "c:2"}));
    EXPECT_EQ(accepted, (std::vector<int>{1, 2}));
    EXPECT_EQ(dispatcher.queuedCount(), 0u);
}

TEST(AppEvents, RefusingReceiverHidesTheEventFromLaterReceiversAndReports) {
    // One case: the answers of the receivers in registration order, the log they should leave, and
    // whether the event gets as far as the report callback.
    struct row {
        const char* name;
        std::vector<bool> answers;
        std::vector<std::string> seen;
        bool reachesReports;
    };
    // With the middle one refusing, r0 and r1 log the event, r2 never sees it and no report is
    // made. When the last one refuses, all three have seen it, yet the report is still withheld.
    const row rows[] = {
        {"all accept", {true, true, true}, {"r0:1", "r1:1", "r2:1"}, true},
        {"first refuses", {false, true, true}, {"r0:1"}, false},
        {"middle refuses", {true, false, true}, {"r0:1", "r1:1"}, false},
        {"last refuses", {true, true, false}, {"r0:1", "r1:1", "r2:1"}, false},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.name);
        eventDispatcher dispatcher;
        std::vector<std::string> log;
        // Held by pointer because the dispatcher lists receivers by address, which must not change
        // when the vector grows.
        std::vector<std::unique_ptr<recordingReceiver>> receivers;
        for (size_t i = 0; i < r.answers.size(); ++i)
            receivers.push_back(
                std::make_unique<recordingReceiver>(dispatcher, "r" + std::to_string(i), log, r.answers[i]));
        int reports = 0;
        dispatcher.postEvent(new numberedEvent(1));
        dispatcher.deliverQueued([&](const appEvent&) { ++reports; });
        EXPECT_EQ(reports, r.reachesReports ? 1 : 0);
        EXPECT_EQ(log, r.seen);
    }
}

TEST(AppEvents, RefusalStopsOnlyThatEvent) {
    eventDispatcher dispatcher;
    std::vector<std::string> log;
    // Refuses event 1 only.
    class picky : public eventReceiver {
    public:
        picky(eventReceiverRegistry& r, std::vector<std::string>& log)
            : eventReceiver(r, listLater), log_(log) {
            joinEvents();
        }
        ~picky() override { leaveEvents(); }
        bool receiveMessage(const appEvent& e) override {
            // Only event 1 is refused, so the receiver behind this one must miss event 1 and still
            // get event 2.
            int n = static_cast<const numberedEvent&>(e).number;
            log_.push_back("p:" + std::to_string(n));
            return n != 1;
        }

    private:
        std::vector<std::string>& log_;
    } first(dispatcher, log);
    recordingReceiver second(dispatcher, "s", log);
    dispatcher.postEvent(new numberedEvent(1));
    dispatcher.postEvent(new numberedEvent(2));
    dispatcher.deliverQueued();
    EXPECT_EQ(log, (std::vector<std::string>{"p:1", "p:2", "s:2"}));
}

// A receiver posting while the events are delivered: its event comes after
// those posted before it, in the same pass.
TEST(AppEvents, EventPostedDuringDeliveryFollowsInTheSamePass) {
    eventDispatcher dispatcher;
    std::vector<int> order;
    class reposter : public eventReceiver {
    public:
        reposter(eventDispatcher& d, std::vector<int>& order)
            : eventReceiver(d, listLater), d_(d), order_(order) {
            joinEvents();
        }
        ~reposter() override { leaveEvents(); }
        bool receiveMessage(const appEvent& e) override {
            int n = static_cast<const numberedEvent&>(e).number;
            order_.push_back(n);
            // Posts for event 1 only; posting on each event would keep the pass from ending. While
            // 1 is delivered the queue goes from {2} to {2, 3}, so the pass delivers three events.
            // The post is made from inside a delivery, so postEvent must not wait for that
            // delivery to end.
            if (n == 1)
                d_.postEvent(new numberedEvent(3));
            return true;
        }

    private:
        eventDispatcher& d_;
        std::vector<int>& order_;
    } receiver(dispatcher, order);
    dispatcher.postEvent(new numberedEvent(1));
    dispatcher.postEvent(new numberedEvent(2));
    EXPECT_EQ(dispatcher.deliverQueued(), 3u);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

TEST(AppEvents, EventsLeftAtShutDownAreDeletedUndelivered) {
    // Declared outside the block because the dispatcher's destructor still deletes an event that
    // counts into it.
    std::atomic<int> destroyed{0};
    std::vector<std::string> log;
    {
        eventDispatcher dispatcher;
        recordingReceiver r(dispatcher, "r", log);
        for (int i = 1; i <= 4; ++i)
            dispatcher.postEvent(new numberedEvent(i, &destroyed));
        // Shut-down noticed after the first event.
        int asked = 0;
        // The second callback is asked before each event. The first time asked becomes 1 and event
        // 1 is delivered; the second time it becomes 2 and the pass stops, leaving events 2 to 4
        // queued.
        EXPECT_EQ(dispatcher.deliverQueued({}, [&] { return ++asked > 1; }), 1u);
        // A delivered event is deleted by the time deliverQueued returns, and the three left over
        // are not touched until discardQueued.
        EXPECT_EQ(destroyed, 1);
        EXPECT_EQ(dispatcher.discardQueued(), 3u);
        EXPECT_EQ(destroyed, 4);
        dispatcher.postEvent(new numberedEvent(5, &destroyed));
        dispatcher.postEvent(nullptr); // only wakes
        // Only event 5 is queued: the null post adds no entry.
        EXPECT_EQ(dispatcher.queuedCount(), 1u);
    }
    EXPECT_EQ(destroyed, 5); // the dispatcher's destructor deleted the last one
    EXPECT_EQ(log, (std::vector<std::string>{"r:1"}));
}

TEST(AppEvents, WaitEndsOnPostOrWake) {
    eventDispatcher dispatcher;
    dispatcher.wake();
    // False means that the wait ended with no event queued. The wake before it is remembered, so
    // the call does not sleep out its 60 seconds.
    EXPECT_FALSE(dispatcher.waitForEvents(60000)); // woken before it waited: no lost wake-up
    dispatcher.postEvent(new numberedEvent(1));
    // True because an event is already queued, without a further wake.
    EXPECT_TRUE(dispatcher.waitForEvents(60000));
    dispatcher.discardQueued();

    auto waiter = std::async(std::launch::async, [&] { return dispatcher.waitForEvents(60000); });
    // The post may come before or after the other thread starts to wait; either way the wait has
    // to end with true.
    dispatcher.postEvent(new numberedEvent(2));
    // Half the waiter's own limit, so a lost wake-up fails here instead of passing as a late
    // return. The future's destructor then still blocks until the waiter has ended.
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(waiter.get());
}

// The event thread delivers numbered events while other threads keep adding
// and removing receivers: a receiver sees every event from its registration
// to its removal, in order and without gaps, and nothing after it is gone.
TEST(AppEvents, ReceiversComeAndGoWhileEventsFlow) {
    constexpr int eventCount = 2000;
    eventDispatcher dispatcher;

    class sequenceReceiver : public eventReceiver {
    public:
        // The counters have default initialisers, so they are set before the body runs and joins;
        // from then on the event thread may call receiveMessage at once.
        explicit sequenceReceiver(eventReceiverRegistry& r) : eventReceiver(r, listLater) { joinEvents(); }
        ~sequenceReceiver() override { leaveEvents(); }
        bool receiveMessage(const appEvent& e) override {
            const int n = static_cast<const numberedEvent&>(e).number;
            // The events are numbered from 1, so 0 is free to mean that nothing was seen yet. A
            // receiver that joins late may start at 57, say, but must get 58 next; 59 would count
            // as a gap.
            if (last_ != 0 && n != last_ + 1)
                gaps_++;
            last_ = n;
            count_++;
            return true;
        }
        int last() const { return last_.load(); }
        int count() const { return count_.load(); }
        int gaps() const { return gaps_.load(); }

    private:
        // Atomic because the event thread writes these while the test and churner threads read
        // them.
        std::atomic<int> last_{0};
        std::atomic<int> count_{0};
        std::atomic<int> gaps_{0};
    };

    sequenceReceiver stable(dispatcher);
    std::atomic<bool> stop{false};
    std::thread eventThread([&] {
        while (!stop.load()) {
            // The 50 ms limit bounds how long the loop takes to notice stop when no event arrives.
            dispatcher.waitForEvents(50);
            dispatcher.deliverQueued();
        }
        // A last pass for events posted after the loop's final delivery.
        dispatcher.deliverQueued();
    });

    std::atomic<int> totalGaps{0};
    std::vector<std::thread> churners;
    for (int t = 0; t < 3; ++t) {
        // These threads join and leave as fast as they can, to hit the moments when a delivery is
        // running.
        churners.emplace_back([&] {
            while (!stop.load()) {
                auto r = std::make_unique<sequenceReceiver>(dispatcher);
                std::this_thread::yield();
                r.reset(); // leaves, waiting for a delivery in progress
            }
        });
        // These keep each receiver for about a millisecond, long enough to see several events in a
        // row, and add up the gaps found.
        churners.emplace_back([&] {
            for (int i = 0; i < 50 && !stop.load(); ++i) {
                sequenceReceiver r(dispatcher);
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
                totalGaps += r.gaps();
            }
        });
    }

    for (int i = 1; i <= eventCount; ++i)
        dispatcher.postEvent(new numberedEvent(i));
    // The result is not tested here: if the time runs out, the count check below fails and shows
    // how far delivery got.
    kvTest::waitUntil([&] { return stable.count() >= eventCount; }, 30);
    // One flag ends the event thread and the churners. All of them use locals by reference, so
    // they are joined before the checks and before those locals go.
    stop = true;
    eventThread.join();
    for (auto& t : churners)
        t.join();

    EXPECT_EQ(stable.count(), eventCount);
    EXPECT_EQ(stable.last(), eventCount);
    EXPECT_EQ(stable.gaps(), 0);
    EXPECT_EQ(totalGaps, 0);
    // Only stable is left, so each churned receiver has taken itself off the list.
    EXPECT_EQ(dispatcher.receiversCount(), 1u);
}
