#pragma once
// One long-lived worker thread as the task control sees it: its name, a
// heartbeat from which other threads tell idle, working and hung apart, the
// stop callback through which shut-down is negotiated, and the diagnostic
// object that the fault report prints.
#include "utilities/trString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>

struct dsiObject_t;

namespace kvApp {

class taskControl;
class taskElement;

// What the task control needs of the application object.
class taskControlHost {
public:
    virtual ~taskControlHost() = default;
    // The application's running flag: set once every runnable object is prepared.
    virtual bool isRunning() const = 0;
    virtual std::string getAppId() const = 0;
    // The fault handler's registry of task threads: the calling thread runs
    // the task / removes the calling thread's records and the task's.
    virtual void registerTaskThread(const dt::trString& name, taskElement* task) = 0;
    virtual void unregisterTaskThread(taskElement* task) = 0;
};

namespace detail {

// Shared by a task control and its tasks, so a task whose worker outlives the
// task control (a shut-down that gave up waiting) touches nothing freed.
struct taskControlState {
    explicit taskControlState(taskControlHost* h) : host(h) {}
    std::atomic<bool> shuttingDown{false};
    std::shared_mutex hostLock;
    taskControlHost* host; // guarded by hostLock; null once the task control is gone
};

} // namespace detail

class taskElement {
public:
    // Only the task control constructs tasks, always through make_shared.
    class passKey {
        passKey() = default;
        friend class taskControl;
    };

    // Asked with query true whether the worker may stop now (a refusal
    // explains itself in the text); with query false it tells the worker to
    // stop and wakes its blocking wait. Runs with the task control's list
    // mutex held: it must not call the task control or replace itself.
    using stopCallback_t = std::function<bool(bool query, bool force, dt::trString* refusal)>;

    enum state_t : int32_t { idle = 0, working = 1, notResponding = 2 };

    taskElement(passKey, const dt::trString& name, std::shared_ptr<detail::taskControlState> control);
    ~taskElement();
    taskElement(const taskElement&) = delete;
    taskElement& operator=(const taskElement&) = delete;

    dt::trString getName() const;
    // "SE" and the element's address in decimal: a stable key for the task list.
    const std::string& getUniqueId() const { return uniqueId_; }

    void setStopCallback(stopCallback_t callback);
    // True when no callback is set.
    bool callStopCallback(bool query, bool force, dt::trString* refusal) const;
    bool hasStopCallback() const;

    // Sets the state and promises the next heartbeat within ms (0: no
    // promise). Only the owning worker calls it; no lock, no allocation.
    void heartbeat(int32_t state, uint32_t ms);
    // Idle while it sleeps ms, then working with nextMs to the next heartbeat.
    void sleep(uint32_t ms, uint32_t nextMs);
    // 2 (not responding) once a promised heartbeat is overdue, else the state set.
    int32_t getState() const;

    dsiObject_t* getDebugRegisters() const { return debugRegisters_; }

    // Blocks until the application runs (true) or shut-down begins first (false).
    bool waitRun();
    // The same, also giving up (false) once stopWaiting answers true: for the
    // workers of objects that can be destroyed before the application runs.
    bool waitRun(const std::function<bool()>& stopWaiting);
    // Releases this task's waitRun as if the application ran (a dispatcher
    // script that starts one task ahead of the others).
    void setAppRunning() { appRunning_.store(true, std::memory_order_release); }

private:
    void beat(int32_t state, uint64_t ms);

    const std::shared_ptr<detail::taskControlState> control_;
    dsiObject_t* debugRegisters_ = nullptr;
    const std::string uniqueId_;

    mutable std::shared_mutex lock_; // guards name_ and stopCallback_
    dt::trString name_;
    stopCallback_t stopCallback_;

    std::atomic<int32_t> state_{idle};
    std::atomic<uint64_t> deadline_{0}; // platform tick count in ms; 0: none
    std::atomic<bool> appRunning_{false};
};

} // namespace kvApp
