/*
 * Keeps one worker thread that waits for a run command, takes a script text, executes it in a
 * fresh context and holds the result until the command changes. Callers and worker share only
 * atomics, polled every millisecond: callers set the command and stop request, the worker
 * publishes its state. A second run therefore needs a pause in between.
 */
#include "luascript/exec/luaProcess.h"

#include "utilities/numberText.h"

#include <chrono>

namespace luascript {

namespace {
void pollPause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}
} // namespace

luaProcess::luaProcess(kvApp::kvApplication* app, scriptPreinitializer_t preinitializer, scriptDumperFn_t dumper,
                       scriptTextProvider_t textProvider, const luaProcessFinished_t& finished, bool runAtStart,
                       int32_t processId)
    : app_(app), command_(runAtStart ? procCmdRun : procCmdPause), preinitializer_(std::move(preinitializer)),
      dumper_(std::move(dumper)), textProvider_(std::move(textProvider)), finished_(finished), processId_(processId) {
    // Started in the body, when every member the worker reads is already initialised.
    worker_ = std::thread([this] { workProc(); });
}

luaProcess::~luaProcess() {
    exitFlag_ = true;
    stopRequest_ = true;
    if (worker_.joinable())
        worker_.join();
}

// Without wait the worker may not have picked the command up yet: the state is still waiting and
// the result false, though the run will follow.
bool luaProcess::run(bool wait) {
    command_ = procCmdRun;
    while (wait && state_ == procStateWaiting && !exitFlag_) {
        pollPause();
        command_ = procCmdRun;
    }
    // Read once, so the three comparisons judge the same state.
    const int32_t state = state_;
    return state == procStatePreparing || state == procStateRunning || state == procStateDone;
}

bool luaProcess::pause(bool wait) {
    stopRequest_ = true;
    command_ = procCmdPause;
    while (wait && state_ != procStateWaiting && !exitFlag_) {
        pollPause();
        // Repeated at each poll because the worker clears the stop request just before executing,
        // which would lose one made while it was preparing.
        stopRequest_ = true;
        command_ = procCmdPause;
    }
    return state_ == procStateWaiting;
}

bool luaProcess::isExiting() const {
    return exitFlag_ || command_ == procCmdExit;
}

// Without this wait workProc would find the command still at run and start the script again at
// once.
void luaProcess::finishRun(luaProcessState_t final) {
    state_ = final;
    while (command_ == procCmdRun && !exitFlag_)
        pollPause();
}

void luaProcess::workProc() {
    while (!exitFlag_ && command_ != procCmdExit) {
        state_ = procStateWaiting;
        while (command_ != procCmdRun && !exitFlag_)
            pollPause();
        if (exitFlag_)
            break;
        std::unique_lock lock(runMutex_);
        state_ = procStatePreparing;
        currentContext_ = app_ ? std::make_shared<scriptExecContext>(*app_)
                               : std::make_shared<scriptExecContext>(scriptRunServices_t{});
        bool flag = false;
        if (!textProvider_ || !textProvider_(scriptText_, flag)) {
            currentContext_.reset();
            lock.unlock();
            finishRun(procStateFailed);
            continue;
        }
        currentContext_->setScriptText(&scriptText_);
        currentContext_->setScriptName("dispatcher script " + kvUtils::integerText(processId_));
        currentContext_->setTimeLimit(0);
        state_ = procStateRunning;
        stopRequest_ = false;
        // The owner's destructor sets the exit flag before the stop request:
        // checked after the reset, its stop is never lost.
        if (exitFlag_)
            stopRequest_ = true;
        currentContext_->setStopFlag(&stopRequest_);
        const errRet result = currentContext_->exec(
            [this](lua_State* L) { return preinitializer_ ? preinitializer_(L) : true; }, &dumper_);
        // Dropped before the result is published, so the Lua state does not linger while finishRun
        // waits.
        currentContext_.reset();
        lock.unlock();
        // Only a script whose last returned value is true counts as done: one that returns
        // nothing, a number or a string gives unsuccess and ends as failed.
        finishRun(result.code == errRet::success ? procStateDone : procStateFailed);
    }
    // Runs on the worker thread while the destructor waits in join, so the callback must not wait
    // for the destroying thread.
    if (finished_)
        finished_(*this);
}

} // namespace luascript
