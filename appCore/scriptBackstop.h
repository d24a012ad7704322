#pragma once
// The bound under every script run that no call steps around: a run still
// inside one call its grace after a limit told it to stop (its time, a stop,
// the shut-down) is stuck where nothing charges it, and only the end of the
// process ends it. The program then names the script, sets it aside (its mark,
// keyed by its text) and ends for recovery, so that the launcher starts it
// again with the flight and the next start does not run that script; during
// the shut-down the script is set aside and the shut-down's own bound ends
// the program. The run's side (the watchdog that sees the grace pass, the
// marks) lies with the script runs; this is what the program does.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace notifications {
class notifications;
}
namespace platform {
class endOnce;
}

namespace kvApp {

// One run as the backstop knows it. Its texts are made when the run starts:
// the end they serve comes while the run's thread is stopped anywhere,
// holding whatever it holds, and allocates nothing until its bound is set.
struct stuckScript_t {
    std::string name;       // the script: its format, which script, what the run was for
    std::string markFolder; // the marks' folder, with its separator
    std::string markPath;   // the script's set-aside mark
    std::string markText;   // what the mark holds
    std::string stuckLine;  // the error log's line when the run is found stuck, with its line end
};

class scriptBackstop {
public:
    // How long a run may stay in one call after a limit told it to stop.
    static constexpr uint32_t defaultGraceMs = 10000;

    virtual ~scriptBackstop() = default;
    // Where the marks of the scripts set aside lie, with its separator.
    virtual std::string markFolder() const = 0;
    virtual uint32_t graceMs() const = 0;
    // On the run's thread: the run's script is under way, until left; the
    // entry stays where it is in between.
    virtual void entered(const stuckScript_t& run) = 0;
    virtual void left(const stuckScript_t& run) = 0;
    // On the run's watchdog thread, the run's own thread stuck in a call: sets
    // the script aside and, unless the program shuts down, ends the program
    // for recovery (and does not return).
    virtual void stuck(const stuckScript_t& run) = 0;
    // A run was refused because its script is set aside: the operator is told
    // once per script and program run.
    virtual void refused(const std::string& name, const std::string& markPath) = 0;
    // Ends the program for recovery, saving what the next start needs within
    // a bound (the script editor's restart of a run stuck in one call).
    virtual void endForRecovery(const std::string& why) = 0;
};

// The station's backstop.
class stationScriptBackstop final : public scriptBackstop {
public:
    struct host_t {
        std::string markFolder = "kvScripts/";
        std::function<bool()> isShuttingDown; // empty: never
        // The notification centre while there is one.
        std::function<notifications::notifications*()> notifier;
        uint32_t graceMs = defaultGraceMs;
        // What the end may take for its log and its save before the process ends without them.
        uint32_t endBoundMs = 5000;
        // Saves what the next start needs; empty: the recovery controller's separate files.
        std::function<void()> save;
        // Ends the process with the code; empty: at once, without exit handlers.
        std::function<void(int exitCode)> end;
        // The one end that saves; null: the process's. A second stuck run, or a
        // fault's end already saving, waits for it.
        platform::endOnce* once = nullptr;
    };

    explicit stationScriptBackstop(host_t host);
    ~stationScriptBackstop() override;
    stationScriptBackstop(const stationScriptBackstop&) = delete;
    stationScriptBackstop& operator=(const stationScriptBackstop&) = delete;

    std::string markFolder() const override { return host_.markFolder; }
    uint32_t graceMs() const override { return host_.graceMs; }
    void entered(const stuckScript_t& run) override;
    void left(const stuckScript_t& run) override;
    void stuck(const stuckScript_t& run) override;
    void refused(const std::string& name, const std::string& markPath) override;
    void endForRecovery(const std::string& why) override;
    // At the shut-down's bound: every run still under way holds the shut-down
    // in a call; each is named in the log and set aside.
    void setAsideRunning();

private:
    void boundProc();
    void endWithin(std::string_view why);

    host_t host_;
    const std::string boundLine_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<const stuckScript_t*> running_;
    std::set<std::string> told_;
    bool ending_ = false;
    bool stopping_ = false;
    // Made with the first run: it bounds an end that waits on what the stuck run holds.
    std::thread bound_;
};

} // namespace kvApp
