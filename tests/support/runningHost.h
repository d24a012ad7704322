#pragma once
// Stands in for the application where a test needs a task control: says
// whether the application runs, and nothing else.
#include "application/taskControl.h"

#include <atomic>
#include <string>

namespace kvTest {

class runningHost : public kvApp::taskControlHost {
public:
    explicit runningHost(bool isRunning = true) : running(isRunning) {}
    bool isRunning() const override { return running.load(); }
    std::string getAppId() const override { return "zmTestApp"; }
    void registerTaskThread(const dt::trString&, kvApp::taskElement*) override {}
    void unregisterTaskThread(kvApp::taskElement*) override {}
    std::atomic<bool> running;
};

} // namespace kvTest
