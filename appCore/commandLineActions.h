#pragma once
// The program's command line, kept for the whole run, and the one action it
// knows: "--action"/"--a" "--exit-if-no-faults" ends the program by itself
// after "--timeout"/"--t" milliseconds (default 10 000) when no critical
// fault was recorded by then.
//
// Use: construct first thing (only copies the arguments); once the task
// control exists call startActions; destroy after the task control has
// waited for every task.
#include "utilities/translationMarks.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kvApp {
class taskControl;
}

namespace kv {

class commandLineActions {
public:
    // Default waiting time of "--exit-if-no-faults".
    static constexpr int32_t defaultActionTimeoutMs = 10000;
    static constexpr const char* actionTaskName =
        KV_TRANSLATE_NOOP("kv::commandLineActions", "Command line action");
    static constexpr const char* className = "kv::commandLineActions";

    // Number of critical faults recorded so far.
    using faultsCounter_t = std::function<size_t()>;

    commandLineActions(int argc, const char* const* argv);
    explicit commandLineActions(std::vector<std::string> arguments);
    // Wakes the action's wait and joins its thread.
    ~commandLineActions();
    commandLineActions(const commandLineActions&) = delete;
    commandLineActions& operator=(const commandLineActions&) = delete;

    // Starts the "Command line action" thread when "--a" or "--action" is
    // present; the thread registers a task with the task control, waits until
    // the application runs and then, for "--exit-if-no-faults", waits the
    // timeout and asks the task control to stop every task
    // (requestStopAll(false, true, nullptr)) when faultsCount() is 0. Both
    // must outlive this object or the thread's end. Only the first call
    // starts anything. True when the thread was started.
    bool startActions(kvApp::taskControl& tasks, faultsCounter_t faultsCount);

    // First argument equal to one of the aliases (position 0, the program
    // path, included): when a value follows it, sets *found (when given) and
    // copies the value into *value (when given). True on a match even when it
    // is the last argument; value and found are then left untouched.
    bool getArgValue(const std::vector<std::string>& aliases, std::string* value = nullptr,
                     bool* found = nullptr) const;
    // Every value that follows one of the aliases, in order (the list is
    // cleared first); an alias as the last argument adds nothing. True when
    // at least one value was collected.
    bool getArgValues(const std::vector<std::string>& aliases, std::vector<std::string>& values,
                      bool* found = nullptr) const;

    const std::vector<std::string>& arguments() const { return arguments_; }

    // The waiting time the action would use: the "--t"/"--timeout" value
    // (0 for values <= 0), the default without it, nothing when the value is
    // not a decimal number that fits 32 bits (the action is then ignored).
    std::optional<int32_t> actionTimeoutMs() const;
    // True when the action "--exit-if-no-faults" is given.
    bool hasExitIfNoFaultsAction() const;

private:
    void processActions(kvApp::taskControl& tasks, faultsCounter_t faultsCount);
    // Waits ms or until stopped; true when the full time passed.
    bool waitFor(int32_t ms);
    void stop();

    const std::vector<std::string> arguments_;
    std::thread actionsThread_;
    std::atomic<bool> started_{false};
    std::atomic<bool> stopping_{false};
    std::mutex waitMutex_;
    std::condition_variable waitCv_;
};

} // namespace kv
