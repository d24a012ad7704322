#include "appCore/appEventQueue.h"

#include "application/taskControl.h"
#include "logControl/processLogger.h"

KV_LOG_GROUP("zmappEv", "Application events", 4);

namespace kvApp {

appEventsExecutor::appEventsExecutor(taskControl& tasks, events::eventDispatcher& queue,
                                     acceptedHandler_t accepted)
    : tasks_(tasks), queue_(queue), accepted_(std::move(accepted)) {}

appEventsExecutor::~appEventsExecutor() {
    if (thread_.joinable())
        thread_.join();
}

void appEventsExecutor::start() {
    if (started_.exchange(true))
        return;
    thread_ = std::thread([this] { proc(); });
}

void appEventsExecutor::proc() {
    auto task = tasks_.createTask(dt::trString(taskName, ownerClass));
    if (!task)
        return;
    task->setStopCallback([this](bool query, bool, dt::trString*) {
        if (!query)
            queue_.wake();
        return true;
    });
    if (!task->waitRun())
        return;
    KVLOGO_D << "Event thread runs";
    const auto stop = [this] { return tasks_.isShuttingDown(); };
    for (;;) {
        task->heartbeat(0, waitMs + 100);
        queue_.waitForEvents(waitMs);
        task->heartbeat(1, 200);
        // Events still queued at the shut-down are deleted undelivered by their owner.
        if (tasks_.isShuttingDown())
            break;
        delivered_.fetch_add(queue_.deliverQueued(accepted_, stop));
    }
    KVLOGO_D << "Event thread ends";
    // The stop callback reaches the queue: drop it before the task leaves.
    task->setStopCallback({});
}

} // namespace kvApp
