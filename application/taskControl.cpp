#include "application/taskControl.h"

#include "logControl/processLogger.h"
#include "platform/platformInfo.h"

#include <algorithm>
#include <chrono>
#include <thread>

KV_LOG_GROUP("taskctl", "Tasks controller", 6);

namespace kvApp {

namespace {
constexpr uint32_t fullStopPollMs = 50;
constexpr uint32_t pendingListEverySteps = 10;
} // namespace

taskControl::taskControl(taskControlHost& host, uint32_t fullStopLimitMs)
    : state_(std::make_shared<detail::taskControlState>(&host)), fullStopLimitMs_(fullStopLimitMs) {}

taskControl::~taskControl() {
    state_->shuttingDown.store(true, std::memory_order_release);
    std::unique_lock<std::shared_mutex> hostLock(state_->hostLock);
    state_->host = nullptr;
}

std::shared_ptr<taskElement> taskControl::createTask(const dt::trString& name) {
    if (isShuttingDown())
        return nullptr;
    // Built outside the list mutex: the element logs and registers its thread.
    auto task = std::make_shared<taskElement>(taskElement::passKey(), name, state_);
    bool late = false;
    {
        std::lock_guard<std::mutex> lock(listMutex_);
        // A stop of all may have run while the element was built: a task
        // listed after it would never be asked to stop.
        late = isShuttingDown();
        if (!late)
            tasks_.push_back(task);
    }
    if (late)
        return nullptr; // the element goes outside the list's lock
    return task;
}

std::shared_ptr<taskElement> taskControl::getTask(size_t index) const {
    std::lock_guard<std::mutex> lock(listMutex_);
    if (index >= tasks_.size())
        return nullptr;
    return tasks_[index].lock();
}

std::shared_ptr<taskElement> taskControl::findTask(const taskElement* element) const {
    if (!element)
        return nullptr;
    std::lock_guard<std::mutex> lock(listMutex_);
    for (const auto& entry : tasks_) {
        if (auto task = entry.lock(); task && task.get() == element)
            return task;
    }
    return nullptr;
}

size_t taskControl::getTasksCount() {
    std::lock_guard<std::mutex> lock(listMutex_);
    purge();
    return tasks_.size();
}

void taskControl::purge() {
    tasks_.erase(std::remove_if(tasks_.begin(), tasks_.end(), [](const auto& t) { return t.expired(); }),
                 tasks_.end());
}

bool taskControl::requestStopAll(bool queryOnly, bool force, std::vector<dt::trString>* refusals) {
    std::lock_guard<std::mutex> lock(listMutex_);
    purge();

    bool allAgreed = true;
    for (const auto& entry : tasks_) {
        auto task = entry.lock();
        if (!task)
            continue;
        dt::trString refusal;
        if (!task->callStopCallback(true, force, &refusal)) {
            KVLOGO_D << "Task refused to stop: " << task->getName().text << " (" << refusal.text << ")";
            if (refusals)
                refusals->push_back(refusal);
            allAgreed = false;
        }
    }
    if (!allAgreed || queryOnly)
        return allAgreed;

    for (const auto& entry : tasks_) {
        auto task = entry.lock();
        if (!task)
            continue;
        dt::trString refusal;
        if (task->callStopCallback(false, force, &refusal)) {
            state_->shuttingDown.store(true, std::memory_order_release);
        } else {
            if (refusals)
                refusals->push_back(refusal);
            allAgreed = false;
        }
    }
    // With no task alive everybody agreed all the same: the shut-down begins.
    if (allAgreed)
        state_->shuttingDown.store(true, std::memory_order_release);
    return allAgreed;
}

void taskControl::logPendingList() {
    for (size_t j = 0; j < getTasksCount(); ++j) {
        auto task = getTask(j);
        if (!task)
            continue;
        const dt::trString name = task->getName();
        if (!name.text.empty())
            KVLOGO_I << "SPList #" << j << ": " << name.text;
    }
}

bool taskControl::waitFullStop() {
    state_->shuttingDown.store(true, std::memory_order_release);

    const uint64_t started = platform::tickCountMs();
    uint64_t step = 0;
    bool allEnded = true;
    while (getTasksCount() != 0) {
        if (platform::tickCountMs() - started >= fullStopLimitMs_) {
            KVLOGO_E << "Shutdown waiting gave up after " << fullStopLimitMs_
                     << " ms, tasks still running: " << getTasksCount();
            logPendingList();
            allEnded = false;
            break;
        }
        if (step % pendingListEverySteps == 0) {
            KVLOGO_I << "Shutdown waiting step, pending list: " << step;
            logPendingList();
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(fullStopPollMs));
        ++step;
    }
    KVLOGO_I << "Shutdown waiting: " << step;
    return allEnded;
}

} // namespace kvApp
