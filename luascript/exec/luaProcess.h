#pragma once
// Runs scripts in a background thread of its own: each run takes a fresh
// text from the provider and executes it without a time limit, stoppable
// by pause; the thread then waits for its owner's next command. Not a task
// of the task control: no heartbeat, it ends when its owner destroys it.
#include "luascript/exec/scriptExecContext.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kvApp {
class kvApplication;
}

namespace luascript {

class luaProcess;

// Fills the text of a run; true: run it. The flag is the provider's own.
using scriptTextProvider_t = std::function<bool(std::string& text, bool& flag)>;
using luaProcessFinished_t = std::function<void(luaProcess&)>;

enum luaProcessCommand_t : int32_t { procCmdRun = 0, procCmdPause = 1, procCmdExit = 2 };
enum luaProcessState_t : int32_t {
    procStateWaiting = 0,
    procStatePreparing = 1,
    procStateRunning = 2,
    procStateDone = 3,
    procStateFailed = 4
};

class luaProcess {
public:
    // app may be null (runs then have no library and no shut-down check).
    luaProcess(kvApp::kvApplication* app, scriptPreinitializer_t preinitializer, scriptDumperFn_t dumper,
               scriptTextProvider_t textProvider, const luaProcessFinished_t& finished, bool runAtStart,
               int32_t processId);
    // Stops a running script first, so an endless one cannot hold its owner.
    ~luaProcess();
    luaProcess(const luaProcess&) = delete;
    luaProcess& operator=(const luaProcess&) = delete;

    // A new run needs the command to have left run since the last one.
    bool run(bool wait);
    bool pause(bool wait);
    bool isExiting() const;
    luaProcessState_t getState() const { return static_cast<luaProcessState_t>(state_.load()); }
    int32_t getProcessId() const { return processId_; }

private:
    void workProc();
    void finishRun(luaProcessState_t final);

    kvApp::kvApplication* const app_;
    std::atomic<bool> exitFlag_{false};
    std::atomic<bool> stopRequest_{false};
    std::atomic<int32_t> command_;
    std::atomic<int32_t> state_{procStateWaiting};
    std::mutex runMutex_;
    std::shared_ptr<scriptExecContext> currentContext_;
    scriptPreinitializer_t preinitializer_;
    scriptDumperFn_t dumper_;
    scriptTextProvider_t textProvider_;
    std::string scriptText_;
    luaProcessFinished_t finished_;
    const int32_t processId_;
    std::thread worker_;
};

} // namespace luascript
