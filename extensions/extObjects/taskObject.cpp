#include "extensions/extObjects/taskObject.h"
#include "extensions/common/hostCall.h"

#include "application/taskControl.h"
#include "application/taskElement.h"
#include "extensions/loadedExtension.h"

namespace ext {

namespace {
constexpr int32_t startState = 1;
constexpr uint32_t startBeatMs = 100;
} // namespace

taskObject::taskObject(kvApp::taskControl* tasks, const std::string& name, work_t work,
                       loadedExtension* extension, zmsdk::sdkHandle_t extensionTask, void* argument)
    : sdkObject(extension, extensionTask), name_(name), tasks_(tasks), endRequest_(*this, "endRequest") {
    addMethod("isTerm", &taskObject::isTerm);
    addMethod("setStat", &taskObject::setStat);
    if (extension)
        extension->taskStarted();
    try {
        thread_ = std::thread([this, work, argument] { runThread(work, argument); });
    } catch (...) {
        if (extension)
            extension->taskEnded();
        throw;
    }
}

taskObject::~taskObject() {
    endRequested_.store(true);
    int answer = 0;
    endRequest_.call(answer, 0);
    if (thread_.joinable())
        thread_.join();
    if (getExtension())
        getExtension()->taskEnded();
}

void taskObject::runThread(work_t work, void* argument) {
    std::shared_ptr<kvApp::taskElement> element = tasks_ ? tasks_->createTask(dt::trString(name_, "")) : nullptr;
    if (!element || !work || !element->waitRun([this] { return endRequested_.load(); }))
        return;
    {
        std::lock_guard guard(lock_);
        element_ = element.get();
    }
    element->heartbeat(startState, startBeatMs);
    element->setStopCallback(
        [this](bool query, bool, dt::trString* refusal) { return onStop(query, refusal); });
    // A throw ends this task and stops its extension; the station runs on.
    if (loadedExtension* extension = getExtension())
        extension->callIn("the work of task " + name_, [&] { work(getHandle(), argument); });
    else
        try {
            work(getHandle(), argument);
        } catch (...) {
        }
    std::lock_guard guard(lock_);
    element_ = nullptr;
}

bool taskObject::onStop(bool query, dt::trString* refusal) {
    int answer = 0;
    if (!endRequest_.call(answer, query ? 1 : 0))
        return true;
    if (refusal)
        *refusal = dt::trString("Extension task cancel shutdown: " + getExtension()->getName(), "");
    return answer == 0;
}

int taskObject::isTerm(zmsdk::sdkHandle_t task) {
    return hostCall<int>(zmsdk::sdkNotNow, [&]() -> int {
        auto* self = zmsdk::sdkExtensionObject::fromHandle<taskObject>(task);
        if (!self)
            return zmsdk::sdkNotFound;
        if (self->endRequested_.load() || (self->tasks_ && self->tasks_->isShuttingDown()) ||
            (self->getExtension() && self->getExtension()->isStopped()))
            return zmsdk::sdkOk;
        return zmsdk::sdkNotNow;
    });
}

int taskObject::setStat(zmsdk::sdkHandle_t task, int state, int milliseconds) {
    return hostCall<int>(zmsdk::sdkNotNow, [&]() -> int {
        auto* self = zmsdk::sdkExtensionObject::fromHandle<taskObject>(task);
        if (!self)
            return zmsdk::sdkNotFound;
        std::lock_guard guard(self->lock_);
        if (!self->element_)
            return zmsdk::sdkWrongObject;
        self->element_->heartbeat(state, milliseconds < 0 ? 0u : uint32_t(milliseconds));
        return zmsdk::sdkOk;
    });
}

} // namespace ext
