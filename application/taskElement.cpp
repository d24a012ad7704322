#include "application/taskElement.h"

#include "logControl/dsiRegistry.h"
#include "logControl/processLogger.h"
#include "platform/platformInfo.h"

#include <chrono>
#include <mutex>
#include <thread>

KV_LOG_GROUP("taske", "Task instance", 6);

namespace kvApp {

namespace {

std::string makeUniqueId(const void* element) {
    return "SE" + std::to_string(static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(element)));
}

} // namespace

taskElement::taskElement(passKey, const dt::trString& name, std::shared_ptr<detail::taskControlState> control)
    : control_(std::move(control)), uniqueId_(makeUniqueId(this)), name_(name) {
    debugRegisters_ = dsiCreateObject(name_.text);
    std::string appId;
    {
        std::shared_lock<std::shared_mutex> hostLock(control_->hostLock);
        if (control_->host) {
            control_->host->registerTaskThread(name_, this);
            appId = control_->host->getAppId();
        }
    }
    KVLOGO_I << "Task started. SL = " << static_cast<const void*>(this) << " name = " << name_.text
             << " on app " << appId;
}

taskElement::~taskElement() {
    KVLOGO_I << "Task finished. SL = " << static_cast<const void*>(this) << " name = " << name_.text;
    {
        std::shared_lock<std::shared_mutex> hostLock(control_->hostLock);
        if (control_->host)
            control_->host->unregisterTaskThread(this);
    }
    dsiReleaseObject(debugRegisters_);
}

dt::trString taskElement::getName() const {
    std::shared_lock<std::shared_mutex> lock(lock_);
    return name_;
}

void taskElement::setStopCallback(stopCallback_t callback) {
    std::unique_lock<std::shared_mutex> lock(lock_);
    stopCallback_.swap(callback);
    lock.unlock();
    // The previous callable is destroyed here, outside the lock.
}

bool taskElement::callStopCallback(bool query, bool force, dt::trString* refusal) const {
    std::shared_lock<std::shared_mutex> lock(lock_);
    if (!stopCallback_)
        return true;
    return stopCallback_(query, force, refusal);
}

bool taskElement::hasStopCallback() const {
    std::shared_lock<std::shared_mutex> lock(lock_);
    return static_cast<bool>(stopCallback_);
}

void taskElement::beat(int32_t state, uint64_t ms) {
    // Sequentially consistent stores: a full barrier, so readers on other
    // threads, who take both values without a lock, see the pair.
    state_.store(state);
    deadline_.store(ms == 0 ? 0 : platform::tickCountMs() + ms);
}

void taskElement::heartbeat(int32_t state, uint32_t ms) {
    beat(state, ms);
}

void taskElement::sleep(uint32_t ms, uint32_t nextMs) {
    beat(idle, static_cast<uint64_t>(ms) + 100);
    if (ms != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(ms)); // resumes after signals by itself
    beat(working, nextMs);
}

int32_t taskElement::getState() const {
    const uint64_t deadline = deadline_.load();
    const int32_t state = state_.load();
    if (deadline != 0 && deadline < platform::tickCountMs())
        return notResponding;
    return state;
}

bool taskElement::waitRun() {
    return waitRun({});
}

bool taskElement::waitRun(const std::function<bool()>& stopWaiting) {
    const std::string name = getName().text;
    KVLOGO_I << "Wait application run ... (task " << name << ")";
    for (;;) {
        bool running = appRunning_.load(std::memory_order_acquire);
        if (!running) {
            std::shared_lock<std::shared_mutex> hostLock(control_->hostLock);
            running = control_->host && control_->host->isRunning();
        }
        if (running) {
            KVLOGO_I << "Wait application run success (task " << name << ").";
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (control_->shuttingDown.load(std::memory_order_acquire) || (stopWaiting && stopWaiting())) {
            KVLOGO_W << "Wait application run FAIL, shutdown... (task " << name << ")";
            return false;
        }
    }
}

} // namespace kvApp
