/*
 * Checks the notification centre and its elements: listing and order, count-down buttons, closing,
 * expiry, sounds and change counters. In the fixture the control thread never gets going, so a
 * test moves the clock by hand, calls runControlPass() and sees exactly what one pass does. Sounds
 * and button presses are recorded in vectors through callbacks given to the centre and the
 * buttons. The last test lets the control task run by itself and waits for its work.
 */
#include "application/notifications.h"

#include "application/taskControl.h"
#include "support/waitUntil.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gtest/gtest.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace notifications;

namespace {

// With running left false the control task goes on waiting for the application; the thread test
// sets it to true before it builds the centre. Names are stored under the mutex because a task may
// register from its own thread.
class testHost : public kvApp::taskControlHost {
public:
    bool isRunning() const override { return running.load(); }
    std::string getAppId() const override { return "zmTestApp"; }
    void registerTaskThread(const dt::trString& name, kvApp::taskElement*) override {
        std::lock_guard<std::mutex> lock(mutex);
        names.push_back(name);
    }
    void unregisterTaskThread(kvApp::taskElement*) override {}

    std::atomic<bool> running{false};
    std::mutex mutex;
    std::vector<dt::trString> names;
};

// A centre whose control thread waits for an application run that never
// comes, so each test drives the passes itself with a clock it sets.
class NotificationsTest : public ::testing::Test {
protected:
    // The class is written with its full path because it shares its name with the namespace opened
    // above. Both callbacks use members of the fixture; centre is declared last, so these members
    // are built before it and destroyed after it.
    NotificationsTest()
        : tasks(host),
          centre(std::make_unique<::notifications::notifications>(
              tasks, [this](int32_t e) { sounds.push_back(e); }, [this] { return now.load(); })) {}
    ~NotificationsTest() override {
        tasks.waitFullStop(); // releases the control thread from its wait
        centre.reset();
    }

    // Makes one button for each timeout, given in seconds. A press adds the button's index to
    // fired and returns the given result, which decides what becomes of the element.
    std::shared_ptr<notifiActions> buttons(std::vector<int32_t> timeouts, int result = resultNothing) {
        auto list = std::make_shared<notifiActions>();
        for (size_t i = 0; i < timeouts.size(); ++i)
            list->push_back({dt::trString("B"), std::to_string(i),
                             [this, i, result](notifiAction_t*, notificationElement*) {
                                 fired.push_back(static_cast<int>(i));
                                 return result;
                             },
                             false, timeouts[i]});
        return list;
    }

    std::atomic<uint64_t> now{100000};
    std::vector<int32_t> sounds;
    std::vector<int> fired;
    testHost host;
    kvApp::taskControl tasks;
    std::unique_ptr<::notifications::notifications> centre;
};

TEST_F(NotificationsTest, IdsStartAtOneAndAreNeverReused) {
    auto* a = centre->create();
    auto* b = centre->create();
    EXPECT_EQ(a->getId(), 1);
    EXPECT_EQ(b->getId(), 2);
    // After this the pass takes the element off the list and a must not be used again, as create()
    // hands out a plain pointer and the centre is the owner. The next id is 3 although only one
    // element is left.
    a->markDone();
    centre->runControlPass();
    EXPECT_EQ(centre->count(), 1u);
    EXPECT_EQ(centre->create()->getId(), 3);
    EXPECT_FALSE(centre->findElement(1));
    EXPECT_EQ(centre->findElement(2).get(), b);
}

TEST_F(NotificationsTest, AddListsOnceAndRefusesEmpty) {
    EXPECT_EQ(centre->add(nullptr), nullptr);
    auto kept = std::make_shared<notificationElement>(*centre);
    EXPECT_EQ(centre->add(kept), kept.get());
    // Adding a listed element again returns the same pointer and leaves id, count and change
    // counter as they were. Removing it does raise the counter.
    const int32_t counter = centre->getChangeCounter();
    EXPECT_EQ(centre->add(kept), kept.get());
    EXPECT_EQ(kept->getId(), 1);
    EXPECT_EQ(centre->count(), 1u);
    EXPECT_EQ(centre->getChangeCounter(), counter);
    centre->remove(std::weak_ptr<notificationElement>(kept));
    EXPECT_EQ(centre->count(), 0u);
    EXPECT_GT(centre->getChangeCounter(), counter);
    // An index past the end gives an expired pointer, so callers can test the result without
    // checking count() first.
    EXPECT_TRUE(centre->getElement(0).expired());
}

TEST_F(NotificationsTest, ListIsSortedByPriority) {
    for (int32_t p : {100, 50, 1000})
        centre->create()->setPriority(p);
    // Prioritised before listing, so the two ties are listed in this order.
    auto tieA = std::make_shared<notificationElement>(*centre);
    auto tieB = std::make_shared<notificationElement>(*centre);
    tieA->setPriority(7);
    tieB->setPriority(7);
    centre->add(tieA);
    centre->add(tieB);
    std::vector<int32_t> order;
    for (size_t i = 0; i < centre->count(); ++i)
        order.push_back(centre->getElement(i).lock()->getPriority());
    // Lower numbers come first, and elements of equal priority keep the order in which they were
    // listed.
    EXPECT_EQ(order, (std::vector<int32_t>{7, 7, 50, 100, 1000}));
    EXPECT_EQ(centre->getElement(0).lock(), tieA);
    EXPECT_EQ(centre->getElement(1).lock(), tieB);
}

TEST_F(NotificationsTest, CountDownButtonFiresOnlyWhenDueAndOnlyTheFirst) {
    auto* e = centre->create();
    // Timeouts of 0 and -1 start no count-down. The two of 3 seconds run from 100000 on the test
    // clock and end at 103000. At exactly that time 0 ms remain but nothing fires; at 103001 the
    // button with index 2 does. The one with index 3 is just as due but does not fire, as a pass
    // presses only the first.
    e->setActions(buttons({0, -1, 3, 3}));
    EXPECT_TRUE(e->hasTimedActions());
    EXPECT_EQ(e->actionRemainingMs(3), 3000);
    EXPECT_EQ(e->actionRemainingMs(-1), -1);
    now += 3000;
    centre->runControlPass();
    EXPECT_TRUE(fired.empty());
    EXPECT_EQ(e->actionRemainingMs(3), 0);
    now += 1;
    centre->runControlPass();
    EXPECT_EQ(fired, std::vector<int>{2});
}

TEST_F(NotificationsTest, ButtonResultsSteerTheElement) {
    auto* keep = centre->create();
    keep->setVisible(true, false);
    keep->setActions(buttons({1}, resultDropActions));
    auto* done = centre->create();
    done->setActions(buttons({1}, resultDone));
    now += 1001;
    centre->runControlPass();
    // Dropping the actions takes the buttons away and leaves the element listed and visible. The
    // result resultDone only marks the element in this pass, so done can still be read below; the
    // next pass removes it.
    EXPECT_FALSE(keep->getActions());
    EXPECT_TRUE(keep->isVisible());
    EXPECT_TRUE(done->isDone());
    centre->runControlPass();
    EXPECT_EQ(centre->count(), 1u);
    EXPECT_EQ(centre->getElement(0).lock().get(), keep);
}

TEST_F(NotificationsTest, RefusedCloseRemovesAtTheTenthPass) {
    auto* e = centre->create();
    int asked = 0;
    // A refusal is respected for nine passes, each of which asks again. The tenth still asks but
    // removes the element whatever the answer, so a callback that keeps refusing cannot hold it
    // for good.
    e->setMayCloseCallback([&asked](notificationElement*) {
        ++asked;
        return false;
    });
    e->markDone();
    for (int pass = 1; pass <= 9; ++pass)
        centre->runControlPass();
    EXPECT_EQ(centre->count(), 1u);
    EXPECT_EQ(asked, 9);
    centre->runControlPass();
    EXPECT_EQ(asked, 10);
    EXPECT_EQ(centre->count(), 0u);
}

TEST_F(NotificationsTest, AgreedCloseAndExpiry) {
    auto* agreed = centre->create();
    agreed->setMayCloseCallback([](notificationElement*) { return true; });
    // 0.01 seconds is 10 ms, so the deadline is 100010. The first pass, at 100000, leaves the
    // element; the second runs at exactly 100010 and removes it. Unlike a count-down button,
    // expiry does not need the clock to be past the time.
    agreed->setTimeout(0.01);
    auto* never = centre->create();
    // A negative timeout takes back the one set before it, and a deadline of 0 stands for none.
    never->setTimeout(5).setTimeout(-1);
    EXPECT_EQ(never->getDeadline(), 0u);
    centre->runControlPass();
    EXPECT_EQ(centre->count(), 2u);
    now += 10;
    centre->runControlPass();
    EXPECT_EQ(centre->count(), 1u);
    EXPECT_EQ(centre->getElement(0).lock().get(), never);
}

TEST_F(NotificationsTest, RemainingSecondsRounds) {
    auto* e = centre->create();
    EXPECT_EQ(e->remainingSeconds(), 0);
    // The result is rounded to the nearest second: 1500 ms give 2, and the 400 ms left after 1100
    // give 0. Once the deadline is past it stays at 0 and does not turn negative.
    e->setTimeout(1.5);
    EXPECT_EQ(e->remainingSeconds(), 2);
    now += 1100;
    EXPECT_EQ(e->remainingSeconds(), 0);
    now += 1000;
    EXPECT_EQ(e->remainingSeconds(), 0);
}

TEST_F(NotificationsTest, SoundMapping) {
    struct row {
        kind_t kind;
        bool actions;
        int32_t event;
    };
    // In these rows a kind starting with 2 gives event 4 with or without buttons. For those
    // starting with 0 or 1 the buttons decide: 5 with them, 6 without.
    for (const row& r : {row{{2, 7}, true, 4}, row{{2, 1}, false, 4}, row{{0, 6}, true, 5},
                         row{{1, 8}, true, 5}, row{{0, 6}, false, 6}, row{{1, 8}, false, 6}})
        EXPECT_EQ(soundEventFor(r.kind, r.actions), r.event) << r.kind.first << "," << r.kind.second;

    auto* e = centre->create();
    e->setKind({0, 6}).setActions(buttons({-1}));
    e->setVisible(true, true);
    e->setVisible(true, true); // already shown: no change, no sound
    // A done element sounds like one without buttons, so the same kind that gave 5 when shown now
    // gives 6.
    e->markDone();
    e->playSound();
    EXPECT_EQ(sounds, (std::vector<int32_t>{5, 6}));
}

TEST_F(NotificationsTest, BuilderSettersCountChanges) {
    auto* e = centre->create();
    e->setContext("kvApp::kvApplication").setTitle("Kestrovin").setText("Started %1").setTextArg("ok");
    EXPECT_EQ(e->getTitle(), dt::trString("Kestrovin", "kvApp::kvApplication"));
    EXPECT_EQ(e->getTextArg(), "ok");
    // A new text clears the argument of the old one, which belonged to its placeholder.
    e->setText("Stopped");
    EXPECT_EQ(e->getTextArg(), "");
    const int32_t elementCounter = e->getChangeCounter();
    const int32_t centreCounter = centre->getChangeCounter();
    // These calls repeat values the element already has, so neither counter moves. That a real
    // change such as setCategory(0) raises both by one is what lets a reader of the centre's
    // counter notice a change in an element.
    e->setKind({0, 1}).setSticky(false).setContext("kvApp::kvApplication").setVisible(false, true);
    EXPECT_EQ(e->getChangeCounter(), elementCounter);
    EXPECT_EQ(centre->getChangeCounter(), centreCounter);
    e->setCategory(0);
    EXPECT_EQ(e->getChangeCounter(), elementCounter + 1);
    EXPECT_EQ(centre->getChangeCounter(), centreCounter + 1);
}

TEST_F(NotificationsTest, CloseCallbackAndGuiRelease) {
    std::vector<void*> released;
    int widgetA = 0, widgetB = 0;
    {
        auto kept = std::make_shared<notificationElement>(*centre);
        centre->add(kept);
        kept->setActions(buttons({-1}));
        // invokeClose() handles the callback's result like that of a button, so resultDropActions
        // removes the buttons here as well.
        kept->setCloseCallback([](notificationElement*) { return resultDropActions; });
        kept->invokeClose();
        EXPECT_FALSE(kept->getActions());
        kept->setGuiWidget(&widgetA, [&released](void* p) { released.push_back(p); });
        // Setting a second widget must not lose the first: each is handed to its own release
        // function once, A before B. The vector is declared outside the block so that it still
        // exists when the last reference to the element goes.
        kept->setGuiWidget(&widgetB, [&released](void* p) { released.push_back(p); });
        centre->remove(kept);
    }
    EXPECT_EQ(released, (std::vector<void*>{&widgetA, &widgetB}));
}

TEST_F(NotificationsTest, PriorityChangedInAPassIsSortedAfterIt) {
    auto* a = centre->create();
    auto* b = centre->create();
    b->setPriority(1);
    // The button from the helper can only return a result, so its callback is replaced in place by
    // one that also changes the priority while the pass is running.
    a->setActions(buttons({1}));
    (*a->getActions())[0].callback = [](notifiAction_t*, notificationElement* e) {
        e->setPriority(5);
        return resultDropActions;
    };
    now += 1001;
    centre->runControlPass();
    // With priorities 1 and 5, b now comes first. The new order has to be in place when the pass
    // returns, with no second pass needed.
    EXPECT_EQ(centre->getElement(1).lock().get(), a);
}

TEST_F(NotificationsTest, ElementOutlivingTheCentreCallsNothing) {
    // This reference keeps the element alive after the centre has gone, unlike the one from
    // create() below, which the centre alone owns.
    auto kept = std::make_shared<notificationElement>(*centre);
    centre->add(kept);
    centre->create()->setText("gone with the centre");
    tasks.waitFullStop();
    // The same order as in the fixture's destructor, which later repeats both steps; reset() on an
    // empty pointer does nothing.
    centre.reset();
    sounds.clear();
    // Showing the element with sound would normally reach the sound callback. Without a centre the
    // setters still change the element itself, as the text shows, but nothing is called.
    kept->setText("later").setPriority(3).setActions(buttons({-1})).setVisible(true, true).setTimeout(1);
    kept->markDone();
    EXPECT_TRUE(sounds.empty());
    EXPECT_EQ(kept->getText().text, "later");
}

TEST(NotificationsThread, ControlTaskClosesAndFiresByItself) {
    testHost host;
    host.running = true;
    kvApp::taskControl tasks(host);
    // The clock, mutex, condition variable and flag are declared outside the block of the centre,
    // so they outlive the control task that uses them.
    std::atomic<uint64_t> now{5000};
    std::mutex mutex;
    std::condition_variable cv;
    bool fired = false;
    {
        ::notifications::notifications centre(tasks, {}, [&now] { return now.load(); });
        auto actions = std::make_shared<notifiActions>();
        actions->push_back({dt::trString("Send"), "0",
                            [&](notifiAction_t*, notificationElement*) {
                                std::lock_guard<std::mutex> lock(mutex);
                                fired = true;
                                cv.notify_all();
                                return resultDone;
                            },
                            true, 3});
        centre.create()->setActions(actions);
        // Moved only after the buttons are set: the count-down starts at 5000 and is due at 8000,
        // so 8001 is just past it.
        now += 3001;
        std::unique_lock<std::mutex> lock(mutex);
        // The predicate also covers a button that fired before this wait began, when the
        // notification itself would have been missed.
        EXPECT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return fired; }));
        // The mutex is not held while polling, so a callback that wants it cannot block the
        // control task. The press only marks the element done; its removal takes a further pass.
        lock.unlock();
        kvTest::waitUntil([&] { return centre.count() == 0; }, 10);
        EXPECT_EQ(centre.count(), 0u);
    }
    // The centre is gone by now. Exactly one name shows that a single control task was registered
    // in its whole life.
    std::lock_guard<std::mutex> lock(host.mutex);
    ASSERT_EQ(host.names.size(), 1u);
    EXPECT_EQ(host.names[0], dt::trString("Notify control task", "notifications::notifications"));
}

} // namespace
