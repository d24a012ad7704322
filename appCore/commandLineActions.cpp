#include "appCore/commandLineActions.h"

#include "application/taskControl.h"
#include "logControl/processLogger.h"
#include "utilities/numberText.h"

#include <chrono>
#include <climits>

KV_LOG_GROUP("cmdLine", "Command line actions", 4);

namespace kv {

namespace {

const std::vector<std::string> actionAliases{"--a", "--action"};
const std::vector<std::string> timeoutAliases{"--t", "--timeout"};
constexpr const char* exitIfNoFaultsAction = "--exit-if-no-faults";

std::vector<std::string> copyArguments(int argc, const char* const* argv) {
    std::vector<std::string> args;
    for (int i = 0; argv && i < argc; ++i)
        args.emplace_back(argv[i] ? argv[i] : "");
    return args;
}

bool matchesAny(const std::string& arg, const std::vector<std::string>& aliases) {
    for (const auto& alias : aliases)
        if (arg == alias)
            return true;
    return false;
}

} // namespace

commandLineActions::commandLineActions(int argc, const char* const* argv)
    : commandLineActions(copyArguments(argc, argv)) {}

commandLineActions::commandLineActions(std::vector<std::string> arguments)
    : arguments_(std::move(arguments)) {}

commandLineActions::~commandLineActions() {
    stop();
    if (actionsThread_.joinable())
        actionsThread_.join();
}

void commandLineActions::stop() {
    {
        std::lock_guard<std::mutex> lock(waitMutex_);
        stopping_.store(true);
    }
    waitCv_.notify_all();
}

bool commandLineActions::getArgValue(const std::vector<std::string>& aliases, std::string* value,
                                     bool* found) const {
    for (size_t i = 0; i < arguments_.size(); ++i) {
        if (!matchesAny(arguments_[i], aliases))
            continue;
        if (i + 1 >= arguments_.size())
            return true;
        if (found)
            *found = true;
        if (value)
            *value = arguments_[i + 1];
        return true;
    }
    return false;
}

bool commandLineActions::getArgValues(const std::vector<std::string>& aliases,
                                      std::vector<std::string>& values, bool* found) const {
    values.clear();
    bool result = false;
    size_t i = 0;
    while (i < arguments_.size()) {
        if (!matchesAny(arguments_[i], aliases)) {
            ++i;
            continue;
        }
        if (i + 1 >= arguments_.size())
            return result;
        if (found)
            *found = true;
        values.push_back(arguments_[i + 1]);
        result = true;
        i += 2;
    }
    return result;
}

std::optional<int32_t> commandLineActions::actionTimeoutMs() const {
    std::string text;
    bool found = false;
    getArgValue(timeoutAliases, &text, &found);
    if (!found)
        return defaultActionTimeoutMs;
    // A number beyond the 64-bit range saturates, so it fails the range test too.
    const std::optional<int64_t> value = kvUtils::parseInteger(text);
    if (!value || *value > INT32_MAX || *value < INT32_MIN)
        return std::nullopt;
    return *value > 0 ? static_cast<int32_t>(*value) : 0;
}

bool commandLineActions::hasExitIfNoFaultsAction() const {
    std::string action;
    bool found = false;
    getArgValue(actionAliases, &action, &found);
    return found && action == exitIfNoFaultsAction;
}

bool commandLineActions::startActions(kvApp::taskControl& tasks, faultsCounter_t faultsCount) {
    if (!getArgValue(actionAliases))
        return false;
    if (started_.exchange(true))
        return false;
    actionsThread_ = std::thread([this, &tasks, faultsCount = std::move(faultsCount)]() mutable {
        processActions(tasks, std::move(faultsCount));
    });
    return true;
}

bool commandLineActions::waitFor(int32_t ms) {
    std::unique_lock<std::mutex> lock(waitMutex_);
    // wait_for measures on the steady clock and resumes after spurious wake-ups
    // with the remaining time.
    return !waitCv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return stopping_.load(); });
}

void commandLineActions::processActions(kvApp::taskControl& tasks, faultsCounter_t faultsCount) {
    auto task = tasks.createTask(dt::trString(actionTaskName, className));
    if (!task)
        return;
    // Shut-down must not wait for the rest of the action's waiting time.
    task->setStopCallback([this](bool query, bool, dt::trString*) {
        if (!query)
            stop();
        return true;
    });
    // A stop request that came before the callback was set shows only here.
    if (!task->waitRun() || tasks.isShuttingDown())
        return;

    std::string action;
    bool found = false;
    getArgValue(actionAliases, &action, &found);
    if (!found || action != exitIfNoFaultsAction) {
        KVLOG_W << "Unknown command line action \"" << action << "\" ignored";
        return;
    }
    const auto timeout = actionTimeoutMs();
    if (!timeout) {
        KVLOG_E << "Invalid command line action timeout: action \"" << action << "\" ignored";
        return;
    }
    if (*timeout > 0) {
        task->heartbeat(0, 0); // an idle wait of known end: not a hang
        if (!waitFor(*timeout))
            return; // shut-down began meanwhile
        task->heartbeat(1, 0);
    }
    if (stopping_.load())
        return;
    const size_t faults = faultsCount ? faultsCount() : 0;
    if (faults != 0) {
        KVLOG_I << "Critical faults recorded (" << faults << "): the program keeps running";
        return;
    }
    KVLOG_I << "No critical faults: stopping the program";
    tasks.requestStopAll(false, true, nullptr);
}

} // namespace kv
