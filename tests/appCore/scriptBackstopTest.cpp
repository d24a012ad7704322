// What the station does with a script run stuck in one call: the line in the
// error log and the set-aside mark first (plain system calls), then, unless it
// shuts down, the save and the end for recovery, the whole end under a bound;
// a refused script told once; at the shut-down's bound every run still under
// way named and set aside.
#include "appCore/scriptBackstop.h"
#include "application/notifications.h"
#include "application/taskControl.h"
#include "debugging/recovery/appRecoveryCtl.h"
#include "platform/endOnce.h"
#include "support/tempDir.h"
#include "support/traceLog.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What the process writes to its standard error stream while it lives.
class capturedErrors {
public:
    explicit capturedErrors(const fs::path& file) : file_(file) {
        saved_ = ::dup(STDERR_FILENO);
        const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ::dup2(fd, STDERR_FILENO);
        ::close(fd);
    }
    ~capturedErrors() { restore(); }
    std::string text() {
        restore();
        return fileText(file_);
    }

private:
    void restore() {
        if (saved_ < 0)
            return;
        ::dup2(saved_, STDERR_FILENO);
        ::close(saved_);
        saved_ = -1;
    }
    fs::path file_;
    int saved_ = -1;
};

kvApp::stuckScript_t runIn(const fs::path& folder, const std::string& name) {
    kvApp::stuckScript_t run;
    run.name = name;
    run.markFolder = (folder / "kvScripts").string() + "/";
    run.markPath = run.markFolder + name + ".setaside";
    run.markText = name + "\nset aside\n";
    run.stuckLine = "Script stuck in one call 10 s past its limit: " + name + "\n";
    return run;
}

// The order in which the end's parts came, and from which thread the end.
struct endRecord_t {
    std::mutex mutex;
    std::vector<std::string> steps;
    std::vector<int> codes;
    // The test's own: the process's stays unclaimed.
    platform::endOnce once;

    void add(const std::string& step) {
        std::lock_guard lock(mutex);
        steps.push_back(step);
    }
    size_t ends() {
        std::lock_guard lock(mutex);
        return codes.size();
    }
};

kvApp::stationScriptBackstop::host_t recordingHost(endRecord_t& record, const fs::path& folder, bool shuttingDown) {
    kvApp::stationScriptBackstop::host_t host;
    host.markFolder = (folder / "kvScripts").string() + "/";
    host.isShuttingDown = [shuttingDown] { return shuttingDown; };
    host.once = &record.once;
    host.save = [&record, markFolder = host.markFolder] {
        // The mark lies there before anything that could wait.
        record.add(fs::exists(markFolder) ? "save after the mark" : "save before the mark");
    };
    host.end = [&record](int code) {
        std::lock_guard lock(record.mutex);
        record.steps.push_back("end");
        record.codes.push_back(code);
    };
    return host;
}

// Fault: a run stuck in a call nothing charges held its caller for good; the
// station never came back by itself. Now it is named in the error log, set
// aside and saved, and the program ends with the recovery exit code, on
// which the launcher starts it again with the flight.
TEST(scriptBackstop, AStuckRunIsNamedSetAsideSavedAndEndedForRecovery) {
    kvTest::tempDir folder("kvBackstop");
    endRecord_t record;
    kvApp::stationScriptBackstop backstop(recordingHost(record, folder.path(), false));
    const kvApp::stuckScript_t run = runIn(folder.path(), "S");
    backstop.entered(run);
    capturedErrors errors(folder.path() / "stderr.txt");
    backstop.stuck(run);
    const std::string said = errors.text();
    backstop.left(run);

    EXPECT_EQ(said, run.stuckLine);
    EXPECT_EQ(fileText(run.markPath), run.markText);
    EXPECT_EQ(record.steps, (std::vector<std::string>{"save after the mark", "end"}));
    EXPECT_EQ(record.codes, std::vector<int>{kRecoveryExitCode});
}

// The operator asked for the end: the shut-down's own bound ends the program,
// and the script is set aside all the same.
TEST(scriptBackstop, DuringTheShutDownAStuckRunIsSetAsideAndNotEnded) {
    kvTest::tempDir folder("kvBackstop");
    endRecord_t record;
    kvApp::stationScriptBackstop backstop(recordingHost(record, folder.path(), true));
    const kvApp::stuckScript_t run = runIn(folder.path(), "S");
    backstop.entered(run);
    capturedErrors errors(folder.path() / "stderr.txt");
    backstop.stuck(run);
    EXPECT_EQ(errors.text(), run.stuckLine);
    backstop.left(run);
    EXPECT_EQ(fileText(run.markPath), run.markText);
    EXPECT_TRUE(record.steps.empty());
}

// Fault to guard against: the stuck thread may hold what the save waits for
// (a lock of the recovery controller, the allocator's). The end has a bound
// of its own: past it the process ends without the save.
TEST(scriptBackstop, AnEndWhoseSaveDoesNotComeBackEndsWithinItsBound) {
    kvTest::tempDir folder("kvBackstop");
    endRecord_t record;
    kvApp::stationScriptBackstop::host_t host = recordingHost(record, folder.path(), false);
    host.endBoundMs = 100;
    std::mutex mutex;
    std::condition_variable wake;
    bool released = false;
    host.save = [&] {
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return released; });
    };
    kvApp::stationScriptBackstop backstop(std::move(host));
    const kvApp::stuckScript_t run = runIn(folder.path(), "S");
    backstop.entered(run);
    capturedErrors errors(folder.path() / "stderr.txt");
    std::thread watchdog([&] { backstop.stuck(run); });
    // Bounded far past the end's bound; before, nothing ended a save that hung.
    EXPECT_TRUE(kvTest::waitUntil([&] { return record.ends() == 1; }, 60));
    {
        std::lock_guard lock(mutex);
        released = true;
    }
    wake.notify_all();
    watchdog.join();
    backstop.left(run);
    EXPECT_EQ(errors.text(),
              run.stuckLine + "Saving for recovery did not end within 100 ms; the program ends for recovery without it\n");
    std::lock_guard lock(record.mutex);
    ASSERT_GE(record.codes.size(), 1u);
    EXPECT_EQ(record.codes.front(), kRecoveryExitCode);
}

// Fault: two runs stuck at once both saved over the same files and both
// ended the process, the first end cutting the second's save. Now the second
// waits for the first: one save, whole, then one end.
TEST(scriptBackstop, TwoRunsStuckAtOnceEndOnceWithOneSave) {
    kvTest::tempDir folder("kvBackstop");
    endRecord_t record;
    kvApp::stationScriptBackstop backstop(recordingHost(record, folder.path(), false));
    const kvApp::stuckScript_t first = runIn(folder.path(), "A");
    const kvApp::stuckScript_t second = runIn(folder.path(), "B");
    backstop.entered(first);
    backstop.entered(second);
    {
        capturedErrors errors(folder.path() / "stderr.txt");
        std::thread one([&] { backstop.stuck(first); });
        std::thread other([&] { backstop.stuck(second); });
        one.join();
        other.join();
        const std::string text = errors.text();
        EXPECT_NE(text.find(first.stuckLine), std::string::npos) << text;
        EXPECT_NE(text.find(second.stuckLine), std::string::npos) << text;
    }
    backstop.left(first);
    backstop.left(second);
    // Both are named and set aside.
    EXPECT_EQ(fileText(first.markPath), first.markText);
    EXPECT_EQ(fileText(second.markPath), second.markText);
    std::lock_guard lock(record.mutex);
    EXPECT_EQ(record.steps, (std::vector<std::string>{"save after the mark", "end"}));
    EXPECT_EQ(record.codes, (std::vector<int>{kRecoveryExitCode}));
}

struct testTaskHost_t : kvApp::taskControlHost {
    bool isRunning() const override { return false; }
    std::string getAppId() const override { return "kvBackstopTest"; }
    void registerTaskThread(const dt::trString&, kvApp::taskElement*) override {}
    void unregisterTaskThread(kvApp::taskElement*) override {}
};

// Every refused run fails on its own; the operator is told once per script
// (mark) and program run, with the script's name and how to bring it back.
TEST(scriptBackstop, ARefusedScriptIsToldOncePerMark) {
    kvTest::traceLog log({"scBackstop"});
    testTaskHost_t host;
    kvApp::taskControl tasks(host);
    auto centre = std::make_unique<notifications::notifications>(tasks);
    kvApp::stationScriptBackstop::host_t config;
    config.notifier = [&centre] { return centre.get(); };
    kvApp::stationScriptBackstop backstop(std::move(config));
    for (int i = 0; i < 3; ++i)
        backstop.refused("export script of format \"A\" (a)", "kvScripts/A.setaside");
    backstop.refused("import script of format \"B\" (b)", "kvScripts/B.setaside");
    ASSERT_EQ(centre->count(), 2u);
    std::set<std::string> named;
    for (size_t i = 0; i < centre->count(); ++i) {
        const auto element = centre->getElement(i).lock();
        ASSERT_TRUE(element);
        EXPECT_EQ(element->getTitle().text, "Script set aside");
        EXPECT_NE(element->getText().text.find("removed on its option page"), std::string::npos);
        named.insert(element->getTextArg());
    }
    EXPECT_EQ(named, (std::set<std::string>{"export script of format \"A\" (a)", "import script of format \"B\" (b)"}));
    EXPECT_EQ(log.messagesAt(spdlog::level::warn, "Script set aside: ").size(), 2u);
    EXPECT_TRUE(log.has("Script set aside: export script of format \"A\" (a): it stayed in one call past its time "
                        "limit and ended the program; it does not run until its mark kvScripts/A.setaside is "
                        "removed on its option page, or the script is changed"));
    tasks.waitFullStop();
    centre.reset();
}

// At the shut-down's bound a run still under way holds the shut-down in a
// call: each is named beside the stuck tasks and set aside; one that left is not.
TEST(scriptBackstop, AtTheShutDownsBoundEveryRunStillUnderWayIsNamedAndSetAside) {
    kvTest::traceLog log({"scBackstop"});
    kvTest::tempDir folder("kvBackstop");
    endRecord_t record;
    kvApp::stationScriptBackstop backstop(recordingHost(record, folder.path(), true));
    const kvApp::stuckScript_t held = runIn(folder.path(), "held");
    const kvApp::stuckScript_t ended = runIn(folder.path(), "ended");
    backstop.entered(held);
    backstop.entered(ended);
    backstop.left(ended);
    backstop.setAsideRunning();
    backstop.left(held);
    EXPECT_EQ(fileText(held.markPath), held.markText);
    EXPECT_FALSE(fs::exists(ended.markPath));
    EXPECT_TRUE(log.has("Stuck script: held; it is set aside until its mark " + held.markPath +
                        " is removed on its option page, or the script is changed"));
    EXPECT_FALSE(log.has("Stuck script: ended"));
    EXPECT_TRUE(record.steps.empty());
}

} // namespace
