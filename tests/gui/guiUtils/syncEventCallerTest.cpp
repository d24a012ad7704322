// Calls from worker threads into the GUI thread: order, events per call,
// refusal during shut-down, release of waiting workers when the owner stops,
// also when it destroys the caller right away.
#include "gui/guiUtils/syncEventCaller.h"

#include "appCore/kvApplication.h"
#include "application/taskControl.h"
#include "support/guiTestApp.h"
#include "support/waitUntil.h"

#include <QCoreApplication>
#include <QThread>
#include <QEvent>
#include <QWidget>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// An owner as the main window is one: it filters its own events through its caller.
class callerOwner : public QWidget {
public:
    explicit callerOwner(kvApp::kvApplication* application) : caller(application, this) {
        installEventFilter(this);
    }
    ~callerOwner() override { caller.stop(); }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == syncEventCaller::eventType)
            ++callEvents;
        else if (event->type() == QEvent::User)
            ++userEvents;
        return caller.processEvent(event) || QWidget::eventFilter(watched, event);
    }
    void customEvent(QEvent* event) override {
        if (event->type() == QEvent::User)
            ++userEventsHandled;
    }

    syncEventCaller caller;
    int callEvents = 0; // 65511 events delivered so far (GUI thread)
    int userEvents = 0;
    int userEventsHandled = 0;
};

void deliverCallEvents(QObject* owner) {
    QCoreApplication::sendPostedEvents(owner, syncEventCaller::eventType);
}

// An application of its own, for the tests that shut one down.
class shutdownApplication {
public:
    explicit shutdownApplication(const std::string& appId) {
        program_ = "guiTest";
        char* argv[] = {program_.data(), nullptr};
        kvApp::kvApplication::startOptions_t options;
        options.endWithoutSessions = false;
        options.fullStopLimitMs = 5000;
        app_ = std::make_unique<kvApp::kvApplication>(appId, 1, argv, "runId:shutdown", options);
    }
    kvApp::kvApplication* get() { return app_.get(); }
    void beginShutdown() {
        app_->getTaskControl()->requestStopAll(false, true, nullptr);
        ASSERT_TRUE(app_->getTaskControl()->isShuttingDown());
    }

private:
    std::string program_;
    std::unique_ptr<kvApp::kvApplication> app_;
};

// Starts a worker that makes one call; returns once the call is queued.
std::thread queueCall(callerOwner& owner, const callerProc_t& proc, std::atomic<bool>& returned) {
    const size_t before = owner.caller.queuedCount();
    std::thread worker([&owner, &proc, &returned] {
        owner.caller.syncCall(proc);
        returned = true;
    });
    EXPECT_TRUE(kvTest::waitUntil([&] { return owner.caller.queuedCount() == before + 1; }));
    return worker;
}

} // namespace

TEST(SyncEventCaller, CallsRunInQueueOrderTwoPerEvent) {
    callerOwner owner(&kvTest::guiApplication());
    std::vector<std::string> ran; // GUI thread only
    std::vector<int> ranInEvent;
    std::vector<callerProc_t> procs;
    for (const char* name : {"first", "second", "third"})
        procs.emplace_back([&, name] {
            ran.emplace_back(name);
            ranInEvent.push_back(owner.callEvents);
        });
    std::atomic<bool> returned[3] = {false, false, false};
    std::vector<std::thread> workers;
    for (size_t i = 0; i < procs.size(); ++i)
        workers.push_back(queueCall(owner, procs[i], returned[i]));

    deliverCallEvents(&owner);
    ASSERT_TRUE(kvTest::waitUntil([&] { return returned[0] && returned[1] && returned[2]; }));
    for (auto& worker : workers)
        worker.join();

    EXPECT_EQ(ran, (std::vector<std::string>{"first", "second", "third"}));
    // Three events were posted; the first ran two calls, the second the last one.
    EXPECT_EQ(ranInEvent, (std::vector<int>{1, 1, 2}));
    EXPECT_EQ(owner.callEvents, 3);
}

TEST(SyncEventCaller, ManyWorkersEachSeeTheirCallsRunInOrder) {
    callerOwner owner(&kvTest::guiApplication());
    constexpr int workerCount = 4;
    constexpr int callsPerWorker = 50;
    std::vector<std::vector<int>> seen(workerCount); // written on the GUI thread
    std::atomic<int> finished{0};
    std::vector<std::thread> workers;
    for (int w = 0; w < workerCount; ++w)
        workers.emplace_back([&, w] {
            for (int i = 0; i < callsPerWorker; ++i) {
                bool ran = false;
                owner.caller.syncCall([&] {
                    seen[static_cast<size_t>(w)].push_back(i);
                    ran = true;
                });
                EXPECT_TRUE(ran); // syncCall returned only after its call ran
            }
            ++finished;
        });
    EXPECT_TRUE(kvTest::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return finished == workerCount;
        },
        60));
    for (auto& worker : workers)
        worker.join();
    for (const auto& calls : seen) {
        ASSERT_EQ(calls.size(), static_cast<size_t>(callsPerWorker));
        for (int i = 0; i < callsPerWorker; ++i)
            EXPECT_EQ(calls[static_cast<size_t>(i)], i);
    }
}

TEST(SyncEventCaller, RefusedOnceShutDownBegan) {
    shutdownApplication app("guiSyncShutdown1");
    callerOwner owner(app.get());
    app.beginShutdown();
    bool ran = false;
    std::atomic<bool> returned{false};
    std::thread worker([&] {
        owner.caller.syncCall([&] { ran = true; });
        returned = true;
    });
    // Returns by itself: nothing is queued, nothing posted.
    EXPECT_TRUE(kvTest::waitUntil([&] { return returned.load(); }));
    owner.caller.stop(); // releases a worker that was wrongly queued
    worker.join();
    deliverCallEvents(&owner);
    EXPECT_FALSE(ran);
    EXPECT_EQ(owner.callEvents, 0);
    EXPECT_EQ(owner.caller.queuedCount(), 0u);
}

TEST(SyncEventCaller, DuringShutDownOneEventDrainsTheQueue) {
    shutdownApplication app("guiSyncShutdown2");
    callerOwner owner(app.get());
    std::vector<int> ranInEvent;
    const callerProc_t proc = [&] { ranInEvent.push_back(owner.callEvents); };
    std::atomic<bool> returned[3] = {false, false, false};
    std::vector<std::thread> workers;
    for (auto& flag : returned)
        workers.push_back(queueCall(owner, proc, flag));
    // Queued calls still run once the shut-down has begun.
    app.beginShutdown();
    deliverCallEvents(&owner);
    ASSERT_TRUE(kvTest::waitUntil([&] { return returned[0] && returned[1] && returned[2]; }));
    for (auto& worker : workers)
        worker.join();
    EXPECT_EQ(ranInEvent, (std::vector<int>{1, 1, 1}));
}

TEST(SyncEventCaller, StopReleasesAWaitingWorkerWithoutRunningItsCall) {
    callerOwner owner(&kvTest::guiApplication());
    bool ran = false;
    const callerProc_t proc = [&] { ran = true; };
    std::atomic<bool> returned{false};
    std::thread worker = queueCall(owner, proc, returned);

    owner.caller.stop();
    EXPECT_TRUE(kvTest::waitUntil([&] { return returned.load(); }));
    worker.join();
    deliverCallEvents(&owner); // the posted event finds nothing to run
    EXPECT_FALSE(ran);
    EXPECT_TRUE(owner.caller.isStopped());

    // A stopped caller refuses at once.
    std::thread late([&] { owner.caller.syncCall(proc); });
    late.join();
    EXPECT_FALSE(ran);
}

TEST(SyncEventCaller, OwnerDestroyedWhileAWorkerWaits) {
    // The owner's destructor stops the caller and frees it while the worker is
    // still inside syncCall; the worker must leave without touching it.
    auto owner = std::make_unique<callerOwner>(&kvTest::guiApplication());
    bool ran = false;
    const callerProc_t proc = [&] { ran = true; };
    std::atomic<bool> returned{false};
    std::thread worker = queueCall(*owner, proc, returned);
    owner.reset();
    EXPECT_TRUE(kvTest::waitUntil([&] { return returned.load(); }));
    worker.join();
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran);
}

TEST(SyncEventCaller, CallThatDestroysItsOwnerFinishesBeforeItsWorkerReturns) {
    // The owner goes inside the call (a dialog closed by what it runs): the
    // worker's callable must stay alive until the call is over, and the GUI
    // side must not touch the freed caller afterwards.
    auto* owner = new callerOwner(&kvTest::guiApplication());
    std::atomic<bool> returned{false};
    bool returnedDuringCall = true;
    const callerProc_t proc = [&] {
        delete owner;
        // Give a released worker time to leave and drop this callable.
        QThread::msleep(50);
        returnedDuringCall = returned.load();
    };
    std::thread worker = queueCall(*owner, proc, returned);
    deliverCallEvents(owner);
    EXPECT_TRUE(kvTest::waitUntil([&] { return returned.load(); }));
    worker.join();
    EXPECT_FALSE(returnedDuringCall);
}

TEST(SyncEventCaller, OtherEventsReachTheOwnerUnchanged) {
    callerOwner owner(nullptr);
    QCoreApplication::postEvent(&owner, new QEvent(QEvent::User));
    QCoreApplication::sendPostedEvents(&owner, QEvent::User);
    EXPECT_EQ(owner.userEvents, 1);
    EXPECT_EQ(owner.userEventsHandled, 1);
    QEvent foreign(QEvent::User);
    EXPECT_FALSE(owner.caller.processEvent(&foreign));
}
