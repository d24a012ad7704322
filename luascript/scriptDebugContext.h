#pragma once
// The state one script run shares with the script editor: the text and kind
// of run handed over, the editor's run command, and what the run reports
// back (execution state, paused and error lines, variables at a pause,
// messages, result text, outcome).
#include "debugging/errRet.h"
#include "formats/fmtIOContext.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace luascript {

class luaEnvironment;

enum dbgMsgLvl_t : int32_t {
    dbgMsgNone = 0,
    dbgMsgSystem = 1,  // progress of the run
    dbgMsgInfo = 2,    // print
    dbgMsgWarning = 3, // warn
    dbgMsgError = 4,
};

enum dbgRunCommand_t : int32_t {
    dbgCmdStop = 0,
    dbgCmdRun = 2,
    dbgCmdPause = 3,
    dbgCmdStep = 4,
};

enum dbgExecState_t : int32_t {
    dbgStateIdle = 0,
    dbgStateStarting = 1,
    dbgStateRunning = 2,
    dbgStatePaused = 3,
};

enum scriptRunType_t : int32_t {
    scriptRunNormal = 0,
    scriptRunStep = 1, // starts paused
    scriptRunHelp = 2, // prepares the state for the documentation, runs nothing
};

struct scriptDebugMsg_t {
    int32_t level = dbgMsgNone;
    std::string text;
};

struct scriptDebugVar_t {
    std::string name;
    std::string value;
};

// Appends one entry to a list being built.
void addVariable(std::vector<scriptDebugVar_t>& list, const std::string& name, const std::string& value);

// The line of a Lua error message in a chunk named by its text ("]:<digits>:"),
// 0 when there is none or the digits do not fit 32 bits.
int32_t parseErrorLine(const std::string& message);

// Handed to a format's save or load as its I/O context's parent object.
class scriptDebugContext : public formats::fmtIOParent {
public:
    scriptDebugContext() = default;
    scriptDebugContext(const scriptDebugContext&) = delete;
    scriptDebugContext& operator=(const scriptDebugContext&) = delete;

    // Set before the run thread starts, read by the run.
    void setScriptText(const std::string& text);
    const std::string& getScriptText() const { return scriptText_; }
    bool hasScriptText() const { return scriptTextSet_; }
    void setRunType(scriptRunType_t type) { runType_ = type; }
    scriptRunType_t getRunType() const { return runType_; }
    void setEnvironment(std::shared_ptr<luaEnvironment> environment) { environment_ = std::move(environment); }
    std::shared_ptr<luaEnvironment> getEnvironment() const { return environment_; }

    // Single words polled by the other side.
    void setRunCommand(int32_t command) { runCommand_.store(command); }
    int32_t getRunCommand() const { return runCommand_.load(); }
    void setExecState(int32_t state) { execState_.store(state); }
    int32_t getExecState() const { return execState_.load(); }
    void setPausedLine(int32_t line) { pausedLine_.store(line); }
    int32_t getPausedLine() const { return pausedLine_.load(); }
    void setErrorLine(int32_t line) { errorLine_.store(line); }
    int32_t getErrorLine() const { return errorLine_.load(); }
    // The run, told to stop, is still inside one call that never looks at
    // the stop: only the program's end ends it (set by the run's watchdog).
    void setStuckInCall(bool stuck) { stuckInCall_.store(stuck); }
    bool isStuckInCall() const { return stuckInCall_.load(); }

    void addMessage(int32_t level, const std::string& text);
    // The oldest message, removed; false (record untouched) when none.
    bool popMessage(scriptDebugMsg_t& message);
    void addObjectUsedMessage(const std::string& idText);

    // Takes the list over (the caller's is left empty).
    void setVariables(std::vector<scriptDebugVar_t>& variables);
    std::vector<scriptDebugVar_t> getVariables() const;

    void setResultText(const std::string& text);
    std::string getResultText() const;

    void setLastError(const errRet& result);
    errRet getLastError() const;
    bool hasLastError() const { return lastErrorSet_.load(); }
    // The outcome as messages: success at level 2, each record (or the code
    // text) at level 4.
    void reportLastError();

    // Closed for good: lockIfOpen gives empty locks from then on. Waits for
    // every holder of such a lock.
    void close();
    std::unique_lock<std::mutex> lockIfOpen();

private:
    mutable std::mutex msgMutex_;
    std::deque<scriptDebugMsg_t> messages_;
    std::string scriptText_;
    bool scriptTextSet_ = false;
    std::atomic<bool> lastErrorSet_{false};
    std::atomic<int32_t> runCommand_{dbgCmdRun};
    scriptRunType_t runType_ = scriptRunNormal;
    std::atomic<int32_t> execState_{dbgStateStarting};
    mutable std::mutex errorMutex_;
    errRet lastError_;
    bool closed_ = false;
    std::mutex closeMutex_;
    mutable std::mutex resultMutex_;
    std::string resultText_;
    std::atomic<int32_t> errorLine_{0};
    std::atomic<int32_t> pausedLine_{-1};
    std::atomic<bool> stuckInCall_{false};
    std::vector<scriptDebugVar_t> variables_;
    mutable std::mutex varsMutex_;
    std::shared_ptr<luaEnvironment> environment_;
};

} // namespace luascript
