#pragma once
// The application's event thread: waits on the application event queue and
// hands every posted event to the registered receivers, one at a time, in
// posting order, until the shut-down begins.
#include "application/eventDispatcher.h"
#include "utilities/translationMarks.h"

#include <atomic>
#include <functional>
#include <thread>

namespace kvApp {

class taskControl;

class appEventsExecutor {
public:
    static constexpr const char* taskName =
        KV_TRANSLATE_NOOP("kvApp::kvApplication", "Application events async executor");
    static constexpr const char* ownerClass = "kvApp::kvApplication";
    // Longest wait for a post; an event posted just after a drain waits at most this long.
    static constexpr uint32_t waitMs = 1000;

    // Gets each event that every receiver accepted, after them (the reports).
    using acceptedHandler_t = std::function<void(const events::appEvent&)>;

    // The task control and the queue must outlive this object.
    appEventsExecutor(taskControl& tasks, events::eventDispatcher& queue, acceptedHandler_t accepted = {});
    // Joins the thread, which ends only once the task control's shut-down
    // has begun: destroy this after that. Events still queued stay queued.
    ~appEventsExecutor();
    appEventsExecutor(const appEventsExecutor&) = delete;
    appEventsExecutor& operator=(const appEventsExecutor&) = delete;

    // Starts the thread; only the first call does anything.
    void start();
    bool isStarted() const { return started_.load(); }
    // Events handed to the receivers so far.
    uint64_t deliveredCount() const { return delivered_.load(); }

private:
    void proc();

    taskControl& tasks_;
    events::eventDispatcher& queue_;
    const acceptedHandler_t accepted_;
    std::atomic<bool> started_{false};
    std::atomic<uint64_t> delivered_{0};
    std::thread thread_;
};

} // namespace kvApp
