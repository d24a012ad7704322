#pragma once
// The registry of the program's worker threads. Every long-lived worker
// registers itself as a task, waits here until the application runs, beats
// its heartbeat around every wait and leaves its loop once shut-down begins.
//
// A worker's contract:
//   auto task = tasks.createTask(dt::trString("Name", "ownerClass"));
//   if (!task) return;                          // shut-down already began
//   task->setStopCallback(...);                 // when a blocking wait needs waking
//   if (!task->waitRun()) return;
//   for (;;) {
//       task->heartbeat(0, waitMs + margin);  wait...;  task->heartbeat(1, workMs);
//       if (tasks.isShuttingDown()) break;
//       work...
//   }                                           // dropping `task` ends it
#include "application/taskElement.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace kvApp {

class taskControl {
public:
    // How long the final shut-down waits for the workers by default.
    static constexpr uint32_t defaultFullStopLimitMs = 30000;

    explicit taskControl(taskControlHost& host, uint32_t fullStopLimitMs = defaultFullStopLimitMs);
    // Tasks still alive keep working but no longer reach the host.
    ~taskControl();
    taskControl(const taskControl&) = delete;
    taskControl& operator=(const taskControl&) = delete;

    // A new task for the calling thread; empty once shut-down has begun. The
    // caller holds the only strong pointer: the task ends when it drops it.
    std::shared_ptr<taskElement> createTask(const dt::trString& name);
    // Empty when the index is out of range or that task has ended; ended
    // entries keep their index until the next purge.
    std::shared_ptr<taskElement> getTask(size_t index) const;
    // The listed live task that is this element, or empty.
    std::shared_ptr<taskElement> findTask(const taskElement* element) const;
    // Purges ended tasks, then counts the rest.
    size_t getTasksCount();
    bool isShuttingDown() const { return state_->shuttingDown.load(std::memory_order_acquire); }

    // Asks every live task whether it may stop (query pass); unless a task
    // refused or queryOnly is set, then tells every task to stop. True when
    // no task refused; the refusal texts are appended in list order. Stop
    // callbacks run on the calling thread with the list mutex held.
    bool requestStopAll(bool queryOnly, bool force, std::vector<dt::trString>* refusals);

    // Marks shut-down and waits, polling, until every task has ended, logging
    // the pending tasks now and then. Gives up after the limit: false when
    // tasks were still running then.
    bool waitFullStop();

private:
    void purge();
    void logPendingList();

    const std::shared_ptr<detail::taskControlState> state_;
    const uint32_t fullStopLimitMs_;
    mutable std::mutex listMutex_;
    std::vector<std::weak_ptr<taskElement>> tasks_; // in creation order; never owning
};

} // namespace kvApp
