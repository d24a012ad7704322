#pragma once
// A worker thread an extension starts through the global object's
// "taskCreate": it takes part in the task control (heartbeats through
// "setStat", an orderly stop asked of the extension through its task object's
// "endRequest") and ends when the extension's work function returns.
#include "extensions/common/sdkBinding.h"
#include "extensions/common/sdkObjects.h"
#include "utilities/trString.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kvApp {
class taskControl;
class taskElement;
} // namespace kvApp

namespace ext {

class taskObject : public zmsdk::methodsList, public sdkObject {
public:
    using work_t = void (*)(zmsdk::sdkHandle_t task, void* argument);

    // tasks null: the work function never runs.
    taskObject(kvApp::taskControl* tasks, const std::string& name, work_t work, loadedExtension* extension,
               zmsdk::sdkHandle_t extensionTask, void* argument);
    // Asks the extension's task to end and waits for the work function;
    // never from the task's own thread.
    ~taskObject() override;

    static int isTerm(zmsdk::sdkHandle_t task);
    static int setStat(zmsdk::sdkHandle_t task, int state, int milliseconds);

private:
    void runThread(work_t work, void* argument);
    bool onStop(bool query, dt::trString* refusal);

    std::string name_;
    std::thread thread_;
    std::mutex lock_; // guards element_
    kvApp::taskElement* element_ = nullptr;
    kvApp::taskControl* const tasks_;
    std::atomic<bool> endRequested_{false};
    sdkMethod<int(int)> endRequest_;
};

} // namespace ext
