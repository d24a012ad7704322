// Broken extension libraries beside a good one: each is refused or stopped
// with one warning naming its file and what went wrong, the good one loads and
// the test process (the station) runs on. A library that crashes the program
// while it loads is left out at the next start until its mark is removed.
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "application/taskControl.h"
#include "debugging/crashHandler.h"
#include "extensions/common/hostCall.h"
#include "extensions/loadedExtension.h"
#include "extensions/subsystems/decoders/decodersRoot.h"
#include "extensions/subsystems/decoders/ifaceTypesCollection.h"
#include "extensionsTestSupport.h"
#include "extensions/extStartWatch.h"
#include "luascript/exec/scriptExecContext.h"
#include "platform/dynamicLibrary.h"
#include "platform/fileSystem.h"
#include "platform/terminationSignals.h"
#include "support/childWait.h"
#include "support/programLogs.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

class faultsTaskHost : public kvApp::taskControlHost {
public:
    bool isRunning() const override { return true; }
    std::string getAppId() const override { return "extFaults"; }
    void registerTaskThread(const dt::trString&, kvApp::taskElement*) override {}
    void unregisterTaskThread(kvApp::taskElement*) override {}
};

class extFaultsTest : public kvTest::extensionsTest {
protected:
    void TearDown() override {
        manager_.reset();
        extensionsTest::TearDown();
    }
    // The manager of a start, with a running task control and a notification centre.
    ext::extManager& start(uint64_t startBoundMs = ext::extManager::defaultStartBoundMs,
                           std::vector<std::string> arguments = {}) {
        commandLine_ = std::make_unique<kv::commandLineActions>(std::move(arguments));
        ext::extManager::host_t host;
        host.startBoundMs = startBoundMs;
        host.commandLine = commandLine_.get();
        host.tasks = &tasks_;
        host.notifications = &centre_;
        manager_ = std::make_unique<ext::extManager>(host);
        return *manager_;
    }
    const ext::extLibRecord_t* record(const std::string& name) const {
        static ext::extLibRecord_t found;
        for (const auto& r : manager_->records())
            if (r.name == name) {
                found = r;
                return &found;
            }
        return nullptr;
    }
    bool loaded(const std::string& name) const {
        const ext::extLibRecord_t* r = record(name);
        return r && r->extension && r->extension->isValid() && !r->extension->isStopped();
    }
    // Gives the task a library made back to the host, as the library would.
    void deleteTaskOf(const std::string& name) {
        const ext::extLibRecord_t* r = record(name);
        if (!r || !r->hlib || !r->extension)
            return;
        using handle_t = void* (*)();
        auto taskOf = reinterpret_cast<handle_t>(platform::librarySymbol(r->hlib, "kvTestFaultyTask"));
        zmsdk::sdkHandle_t task = taskOf ? taskOf() : nullptr;
        if (!task)
            return;
        using delete_t = int (*)(zmsdk::sdkHandle_t, zmsdk::sdkHandle_t);
        const zmsdk::sdkHandle_t global = ext::hostGetObj(r->extension->rootHandle(), "global");
        EXPECT_EQ(reinterpret_cast<delete_t>(ext::hostGetMethod(global, "taskDelete"))(global, task), 0);
    }
    size_t notificationsWith(const std::string& argument) const {
        size_t n = 0;
        for (size_t i = 0; i < centre_.count(); ++i)
            if (auto e = centre_.getElement(i).lock(); e && e->getTextArg() == argument)
                ++n;
        return n;
    }

    faultsTaskHost host_;
    kvApp::taskControl tasks_{host_};
    notifications::notifications centre_{tasks_, [](int32_t) {}};
};

bool anyLineWith(const std::vector<std::string>& lines, const std::string& start, const std::string& end) {
    return std::any_of(lines.begin(), lines.end(),
                       [&](const std::string& m) { return m.starts_with(start) && m.ends_with(end); });
}

TEST_F(extFaultsTest, aBrokenLibraryIsRefusedOrStoppedAndTheGoodOneLoads) {
    const std::string work = fs::canonical(folder_.path()).string();
    struct row_t {
        const char* name;
        const char* library;  // the test library the row places, or the link's target
        const char* file;     // where, below kvExtensions/ (a link when target is set)
        const char* target;   // a link's target, below the working folder; null: a copy
        const char* folder;   // the target's folder, with its mode
        fs::perms folderMode;
        const char* warningStart; // empty: the row's library loads and nothing is told
        std::string warningEnd;
    };
    const fs::perms ownerOnly = fs::perms::owner_all;
    const row_t rows[] = {
        {"throws in extInit", "throwinit", "kv_ext_x64_f.so", nullptr, nullptr, ownerOnly,
         "Extension library refused: kv_ext_x64_f.so: ",
         "extInit threw std::runtime_error: extInit fails on purpose"},
        {"throws in its entry", "throwentry", "kv_ext_x64_f.so", nullptr, nullptr, ownerOnly,
         "Extension library refused: kv_ext_x64_f.so: ",
         "its entry function for getObj threw std::logic_error: entry fails on purpose"},
        // Before or after the handshake ends, as the task's thread comes.
        {"throws in a task", "throwtask", "kv_ext_x64_f.so", nullptr, nullptr, ownerOnly, "",
         "kv_ext_x64_f.so: the work of task failingTask threw std::runtime_error: task fails on purpose"},
        {"throws while its decoder types are read", "throwtypes", "kv_ext_x64_f.so", nullptr, nullptr, ownerOnly,
         "Extension library refused: kv_ext_x64_f.so: ",
         "collGetUid threw std::runtime_error: collection fails on purpose"},
        // Loaded; the throw comes when a session asks it for a decoder.
        {"throws when it makes a decoder", "throwcreate", "kv_ext_x64_f.so", nullptr, nullptr, ownerOnly, "",
         "Extension stopped: kv_ext_x64_f.so: collCreateObj threw std::runtime_error: decoder fails on purpose"},
        {"extInit as data", "datainit", "kv_ext_x64_f.so", nullptr, nullptr, ownerOnly,
         "Extension library refused: kv_ext_x64_f.so: ", "extInit is not a function"},
        {"link to the good extension", "test", "sub/kv_ext_x64_f.so", "kvExtensions/kv_ext_x64_good.so", nullptr,
         ownerOnly, "Extension library refused: ./kvExtensions/sub/kv_ext_x64_f.so: ",
         "the same file as kv_ext_x64_good.so, taken already"},
        {"link into a folder others can write", "test", "kv_ext_x64_f.so", "open/lib.so", "open", fs::perms::all,
         "Extension library refused: ./kvExtensions/kv_ext_x64_f.so: ",
         "the folder " + work + "/open is writable by group or others"},
        {"link into a good folder", "test", "kv_ext_x64_f.so", "good/lib.so", "good", ownerOnly, "", ""},
    };
    for (const row_t& r : rows) {
        SCOPED_TRACE(r.name);
        fs::remove_all("kvExtensions");
        fs::remove_all("open");
        fs::remove_all("good");
        place("kvExtensions/kv_ext_x64_good.so");
        fs::create_directories("kvExtensions/sub");
        fs::permissions("kvExtensions/sub", ownerOnly);
        const fs::path file = fs::path("kvExtensions") / r.file;
        if (r.target) {
            if (!fs::exists(r.target))
                place(r.target, r.library);
            if (r.folder)
                fs::permissions(r.folder, r.folderMode);
            fs::create_symlink(fs::absolute(r.target), file);
        } else {
            place(file.string(), r.library);
        }
        kvTest::traceLog log(kvTest::extensionLogGroups);
        start();
        const bool isTask = std::string(r.library) == "throwtask";
        if (std::string(r.library) == "throwcreate") {
            ASSERT_TRUE(loaded("kv_ext_x64_f.so"));
            const ext::extLibRecord_t* made = record("kv_ext_x64_f.so");
            ext::ifaceTypesCollection* collection = made->extension->getDecoders()->getCollection();
            EXPECT_EQ(collection->createObject("t1"), nullptr);
            // Stopped: nothing of it is called again.
            EXPECT_EQ(collection->createObject("t1"), nullptr);
            EXPECT_EQ(log.messagesFrom(spdlog::level::warn), std::vector<std::string>{r.warningEnd});
            EXPECT_FALSE(loaded("kv_ext_x64_f.so"));
        } else if (isTask) {
            // The warning comes from the task's thread.
            EXPECT_TRUE(kvTest::waitUntil([&] { return log.has(r.warningEnd); }, 60));
            const auto warnings = log.messagesFrom(spdlog::level::warn);
            EXPECT_TRUE(anyLineWith(warnings, "Extension stopped: ", r.warningEnd) ||
                        anyLineWith(warnings, "Extension library refused: ", ": " + r.warningEnd))
                << (warnings.empty() ? "" : warnings.front());
            EXPECT_FALSE(loaded("kv_ext_x64_f.so"));
            // Its other tasks are told to end.
            deleteTaskOf("kv_ext_x64_f.so");
        } else if (*r.warningStart) {
            const auto warnings = log.messagesFrom(spdlog::level::warn);
            EXPECT_EQ(warnings.size(), 1u);
            EXPECT_TRUE(anyLineWith(warnings, r.warningStart, r.warningEnd)) << (warnings.empty() ? "" : warnings.front());
            EXPECT_FALSE(loaded("kv_ext_x64_f.so"));
        } else {
            EXPECT_EQ(log.messagesFrom(spdlog::level::warn), std::vector<std::string>{});
            EXPECT_TRUE(loaded("kv_ext_x64_f.so"));
        }
        EXPECT_TRUE(loaded("kv_ext_x64_good.so"));
        manager_.reset();
    }
}

// The two starts of a station whose extension crashes in its extInit: the
// first dies (a child process here), the second leaves that library out with
// a log line and a notification naming its mark, and loads the rest.
TEST_F(extFaultsTest, aLibraryThatCrashedTheStartIsLeftOutUntilItsMarkGoes) {
    place("kvExtensions/kv_ext_x64_good.so");
    place("kvExtensions/kv_ext_x64_crash.so", "crashinit");
    const auto crashingStart = [this] {
        const pid_t child = fork();
        if (child == 0) {
            start();
            _exit(0);
        }
        int status = 0;
        EXPECT_EQ(waitpid(child, &status, 0), child);
        return WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) != 0);
    };
    ASSERT_TRUE(crashingStart()) << "the first start dies in the library";
    ASSERT_TRUE(fs::exists("kvExtensions/kv_ext_loading.mark"));

    const std::string mark = "./kvExtensions/kv_ext_x64_crash.so.crashed";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "the start after the crash" : "a later start");
        kvTest::traceLog log(kvTest::extensionLogGroups);
        start();
        EXPECT_TRUE(loaded("kv_ext_x64_good.so"));
        ASSERT_NE(record("kv_ext_x64_crash.so"), nullptr);
        EXPECT_EQ(record("kv_ext_x64_crash.so")->hlib, nullptr);
        EXPECT_EQ(log.messagesAt(spdlog::level::warn, "Extension library left out: ").size(), 1u);
        EXPECT_TRUE(log.has("Extension library left out: ./kvExtensions/kv_ext_x64_crash.so: the program ended "
                            "while loading it; remove " + mark + " to load it again"));
        // The crash itself is told once, at the start that found it.
        EXPECT_EQ(log.messagesAt(spdlog::level::err, "The program ended while loading extension library ").size(),
                  run == 0 ? 1u : 0u);
        EXPECT_EQ(notificationsWith(mark), size_t(run + 1));
        EXPECT_FALSE(fs::exists("kvExtensions/kv_ext_loading.mark"));
        manager_.reset();
    }
    std::ifstream text(mark);
    std::string realPath;
    std::getline(text, realPath);
    EXPECT_EQ(realPath, fs::canonical("kvExtensions/kv_ext_x64_crash.so").string());

    // The operator's way back: without the mark it is loaded again (and crashes again).
    fs::remove(mark);
    EXPECT_TRUE(crashingStart());
    EXPECT_TRUE(fs::exists("kvExtensions/kv_ext_loading.mark"));
}

// Faults: an extInit that never came back, or a refused library whose ELF
// destructor never did, hung the start for good, deaf to a termination
// request; the bound's own exit flushed every stream and so waited for good
// on one another thread held. Now a start (a child process here) ends at its
// bound with the loading mark naming the library, which the next start leaves
// out; a termination request ends it at once, without a mark.
TEST_F(extFaultsTest, aStartThatDoesNotComeBackEndsAtItsBound) {
    const struct {
        const char* name;
        const char* library;
        bool terminate;
        bool stdoutHeld; // another thread holds the standard output's lock
        int exitCode;
    } rows[] = {
        {"extInit does not come back", "loopinit", false, false, ext::extStartWatch::boundExitCode},
        {"a refused library's destructor does not come back", "loopfini", false, false,
         ext::extStartWatch::boundExitCode},
        {"a termination request during the start", "loopinit", true, false, 128 + SIGTERM},
        {"extInit does not come back while another thread holds the standard output", "loopinit", false, true,
         ext::extStartWatch::boundExitCode},
    };
    const std::string loadingMark = "kvExtensions/kv_ext_loading.mark";
    const std::string mark = "./kvExtensions/kv_ext_x64_f.so.crashed";
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        fs::remove_all("kvExtensions");
        place("kvExtensions/kv_ext_x64_good.so");
        place("kvExtensions/kv_ext_x64_f.so", r.library);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (r.terminate)
                platform::terminationRequestFd();
            if (r.stdoutHeld) {
                std::promise<void> held;
                std::thread([&held] {
                    flockfile(stdout);
                    held.set_value();
                    kvTest::waitUntil([] { return false; }, 120);
                }).detach();
                held.get_future().wait();
            }
            // Its probe's half leaves the good library's probe time on a loaded machine.
            start(6000);
            _exit(0);
        }
        if (r.terminate) {
            const bool inItsStart = kvTest::waitUntil(
                [&] {
                    std::ifstream in(loadingMark);
                    std::string name;
                    return std::getline(in, name) && name == "kv_ext_x64_f.so";
                },
                60);
            EXPECT_TRUE(inItsStart);
            ::kill(child, SIGTERM);
        }
        EXPECT_EQ(kvTest::waitChild(child, 60), r.exitCode);
        if (r.terminate) {
            EXPECT_FALSE(fs::exists(loadingMark));
            continue;
        }
        EXPECT_TRUE(fs::exists(loadingMark));
        kvTest::traceLog log(kvTest::extensionLogGroups);
        const size_t toldBefore = notificationsWith(mark);
        start();
        EXPECT_TRUE(loaded("kv_ext_x64_good.so"));
        EXPECT_FALSE(loaded("kv_ext_x64_f.so"));
        EXPECT_TRUE(log.has("Extension library left out: ./kvExtensions/kv_ext_x64_f.so: the program ended while "
                            "loading it; remove " + mark + " to load it again"));
        EXPECT_EQ(notificationsWith(mark), toldBefore + 1);
        manager_.reset();
    }
}

// Fault: a throwing ELF constructor threw inside the system loader, under its
// lock, where the crash handler waited for that lock for good: the program
// never came up. Now its start-up code runs in a probe first: the library is
// refused with its warning, the good one loads, and the loader still serves
// every thread.
TEST_F(extFaultsTest, aThrowingElfConstructorIsRefusedAndTheProgramGoesOn) {
    place("kvExtensions/kv_ext_x64_good.so");
    place("kvExtensions/kv_ext_x64_f.so", "throwctor");
    const std::string refusal = "Extension library refused: " + fs::canonical("kvExtensions/kv_ext_x64_f.so").string() +
                                ": its start-up code threw an exception; it is left out until "
                                "./kvExtensions/kv_ext_x64_f.so.crashed is removed";
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        installUnhandledExceptionFilter();
        std::freopen("child.txt", "w", stderr);
        kvTest::traceLog log(kvTest::extensionLogGroups);
        start();
        std::string error;
        void* other = std::async(std::launch::async, [&] { return platform::openLibrary("libm.so.6", error); }).get();
        platform::closeLibrary(other);
        const bool asSaid = log.messagesFrom(spdlog::level::warn) == std::vector<std::string>{refusal};
        _exit(asSaid && loaded("kv_ext_x64_good.so") && !loaded("kv_ext_x64_f.so") && other != nullptr ? 0 : 1);
    }
    EXPECT_EQ(kvTest::waitChild(child, 60), 0) << kvTest::fileText("child.txt");
}

// Faults: the probe of a library's start-up code was a copy of the whole
// program made by fork, which a lock held by another thread at the fork
// could hang; a probe that did not answer let the library load unprobed (a
// constructor that loops then hung the start), and one that crashed or ended
// left no mark, so every start probed it again. Now the probe is a program of
// its own; whatever way it fails, the library is refused with its crash mark,
// the good one loads, and the next start leaves it out.
TEST_F(extFaultsTest, aLibraryWhoseProbeFailsIsLeftOutWithItsMark) {
    const struct {
        const char* name;
        const char* library;
        const char* why;
    } rows[] = {
        // Half the start's bound of 6 s.
        {"an ELF constructor does not come back", "loopctor", "its start-up code did not answer within 3 s"},
        {"an ELF constructor crashes", "crashctor", "its start-up code ended with SIGILL"},
        {"an ELF constructor ends the process", "exitctor", "its start-up code ended the process (exit code 0)"},
        {"an ELF constructor throws", "throwctor", "its start-up code threw an exception"},
    };
    const std::string mark = "./kvExtensions/kv_ext_x64_f.so.crashed";
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        fs::remove_all("kvExtensions");
        place("kvExtensions/kv_ext_x64_good.so");
        place("kvExtensions/kv_ext_x64_f.so", r.library);
        const std::string refusal = "Extension library refused: " +
                                    fs::canonical("kvExtensions/kv_ext_x64_f.so").string() + ": " + r.why +
                                    "; it is left out until " + mark + " is removed";
        // In a child: before, such a library could hang or end the process that loads it.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::freopen("child.txt", "w", stderr);
            kvTest::traceLog log(kvTest::extensionLogGroups);
            start(6000);
            const auto warnings = log.messagesFrom(spdlog::level::warn);
            for (const std::string& w : warnings)
                std::fprintf(stderr, "%s\n", w.c_str());
            const bool asSaid = warnings == std::vector<std::string>{refusal};
            _exit(asSaid && loaded("kv_ext_x64_good.so") && !loaded("kv_ext_x64_f.so") ? 0 : 1);
        }
        EXPECT_EQ(kvTest::waitChild(child, 90), 0) << kvTest::fileText("child.txt");
        EXPECT_TRUE(fs::exists(mark));
        EXPECT_FALSE(fs::exists("kvExtensions/kv_ext_loading.mark"));

        kvTest::traceLog log(kvTest::extensionLogGroups);
        start();
        EXPECT_TRUE(loaded("kv_ext_x64_good.so"));
        EXPECT_FALSE(loaded("kv_ext_x64_f.so"));
        EXPECT_EQ(log.messagesAt(spdlog::level::warn, "Extension library left out: ./kvExtensions/kv_ext_x64_f.so").size(),
                  1u);
        manager_.reset();
    }
}

// A run of a script that is inside a library call (a second long) when its
// limit comes: only the watchdog's interruption reaches it there. True when
// the run stopped at its limit, and so the process lives on.
bool scriptStopsAtItsLimit() {
    const std::string text = "while true do waitInLibrary() end";
    luascript::scriptExecContext context(luascript::scriptRunServices_t{});
    context.setScriptText(&text);
    context.setTimeLimit(200);
    context.exec(
        [](lua_State* L) {
            lua_register(L, "waitInLibrary", [](lua_State*) {
                std::this_thread::sleep_for(std::chrono::milliseconds(600));
                return 0;
            });
            return true;
        },
        nullptr);
    return context.stoppedAtTimeLimit();
}

// What fds 0, 1 and 2 are: device and inode, or nothing for a free one.
std::vector<std::pair<dev_t, ino_t>> standardFiles() {
    std::vector<std::pair<dev_t, ino_t>> files;
    for (int fd = 0; fd < 3; ++fd) {
        struct stat st {};
        files.emplace_back(::fstat(fd, &st) == 0 ? std::pair(st.st_dev, st.st_ino) : std::pair<dev_t, ino_t>());
    }
    return files;
}

// Faults: a library could take the program's end from it. Its own thread,
// still running when the manager went, ran on in unloaded code and crashed
// the program's every stop; a library that set SIGTERM to ignored, or blocked
// every signal in every thread, left the program deaf to the system's
// shut-down. A library that closed fds 1 and 2 left them free for the next
// file the program opened, which its own output then spoiled; one that set
// the real-time signals to their defaults made the interruption of a script
// at its limit the death of the program. Now libraries stay mapped to the
// process's end, whatever a library's start changed of the termination
// handling, the standard descriptors and the script interruption's signal
// is put back and told, and each arming of that interruption puts its
// signal back again (told once), whenever the library's code changed it.
TEST_F(extFaultsTest, aLibraryLeavesTheProgramItsEnd) {
    const struct {
        const char* name;
        const char* library;
        const char* changed; // the line naming the library, after its file; null: none
        bool changedLater;   // its later code changes the script interruption's signal again
    } rows[] = {
        {"its own thread runs on after the manager", "threadforever", nullptr, false},
        {"SIGTERM ignored", "ignoreterm",
         "changed the program's termination handling in its handshake (SIGTERM ignored)", false},
        {"every signal blocked in every thread", "blocksignals",
         "changed the program's termination handling in its handshake (SIGHUP, SIGINT, SIGTERM blocked in the "
         "thread)",
         false},
        {"fds 1 and 2 closed", "closestdio",
         "changed the program's standard streams in its handshake (fd 1 closed, fd 2 closed)", false},
        {"every real-time signal set to its default", "defaultrtsignals",
         "changed the script interruption signal (SIGRTMIN+3) in its handshake (set to its default)", true},
    };
    const std::string toldAtArming =
        "The script interruption signal (SIGRTMIN+3) had been changed (set to its default); put back";
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        fs::remove_all("kvExtensions");
        place("kvExtensions/kv_ext_x64_good.so");
        place("kvExtensions/kv_ext_x64_f.so", r.library);
        const std::string line = "Extension library " + fs::canonical("kvExtensions/kv_ext_x64_f.so").string() +
                                 " " + (r.changed ? r.changed : "") + "; put back";
        // In a child: the library's thread, signal settings and descriptors are the whole process's.
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            std::freopen("child.txt", "w", stderr);
            platform::terminationRequestFd();
            kvTest::traceLog log(kvTest::extensionLogGroups);
            // Armed once before the start: the interruption's signal is in place.
            bool good = scriptStopsAtItsLimit();
            const auto files = standardFiles();
            const size_t warnedBefore = log.messagesFrom(spdlog::level::warn).size();
            start();
            const size_t warnedAtStart = log.messagesFrom(spdlog::level::warn).size() - warnedBefore;
            good = good && loaded("kv_ext_x64_good.so") && loaded("kv_ext_x64_f.so");
            // None of fds 0-2 is left free or another file: the next file opened lies above them.
            good = good && standardFiles() == files;
            const int next = ::open("child.txt", O_RDONLY | O_CLOEXEC);
            good = good && next > STDERR_FILENO;
            ::close(next);
            good = good && scriptStopsAtItsLimit();
            // Its code, later (a thread of its own), sets the signal to its default again.
            using call_t = void (*)();
            const auto again = reinterpret_cast<call_t>(
                platform::librarySymbol(record("kv_ext_x64_f.so")->hlib, "kvTestDefaultRtSignals"));
            good = good && again != nullptr;
            if (again)
                again();
            good = good && scriptStopsAtItsLimit();
            good = good && log.messagesAt(spdlog::level::warn, toldAtArming).size() == (r.changedLater ? 1u : 0u);
            if (r.changed) {
                good = good && log.has(line);
                ::kill(::getpid(), SIGTERM);
                good = good && kvTest::waitUntil([] { return platform::terminationRequestPending(); }, 60) &&
                       platform::takeTerminationRequest() == SIGTERM;
                manager_.reset();
            } else {
                good = good && warnedAtStart == 0;
                using turns_t = uint64_t (*)();
                const auto turns =
                    reinterpret_cast<turns_t>(platform::librarySymbol(record("kv_ext_x64_f.so")->hlib, "kvTestThreadTurns"));
                good = good && turns != nullptr;
                manager_.reset();
                // Its thread goes on in its code, mapped still.
                const uint64_t before = turns ? turns() : 0;
                good = good && kvTest::waitUntil([&] { return turns() > before + 5; }, 60);
            }
            for (const std::string& w : log.messagesFrom(spdlog::level::warn))
                std::fprintf(stderr, "%s\n", w.c_str());
            std::fprintf(stderr, "%s\n", good ? "as said" : "not as said");
            std::fflush(stderr);
            _exit(good ? 0 : 1);
        }
        EXPECT_EQ(kvTest::waitChild(child, 120), 0) << kvTest::fileText("child.txt");
    }
}

// Fault: a crash in a thread of an extension's own ended the program (with
// 128 + signal) without a mark: every start ended the same way. Now the crash
// handler finds the fault in the library's code, names its file in the error
// log and leaves its crash mark, and the next start leaves it out. A fault
// while the library was loading was told to the launcher by the loading mark
// alone, which the loading thread, still running, could remove first.
TEST_F(extFaultsTest, aCrashInALibrarysOwnThreadIsLaidAtItsDoor) {
    place("kvExtensions/kv_ext_x64_good.so");
    place("kvExtensions/kv_ext_x64_f.so", "crashthreadwaits");
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        installUnhandledExceptionFilter();
        platform::redirectStandardStream(stderr, "child.txt");
        // The library waits after its thread faults: a bound far past the
        // fault's handling, so that on a loaded machine the handler ends the start.
        start(60000);
        kvTest::waitUntil([] { return false; }, 60);
        _exit(0);
    }
    EXPECT_EQ(kvTest::waitChild(child, 90), 128 + SIGILL);
    const std::string mark = "./kvExtensions/kv_ext_x64_f.so.crashed";
    EXPECT_TRUE(fs::exists(mark));
    EXPECT_TRUE(ext::extManager::libraryEndedTheRun("./kvExtensions/"));
    // The loading thread is not parked: it may finish the load and remove its
    // mark before the process ends. The next start must know all the same.
    fs::remove("kvExtensions/kv_ext_loading.mark");
    EXPECT_TRUE(ext::extManager::libraryEndedTheRun("./kvExtensions/"));
    EXPECT_NE(kvTest::fileText("child.txt").find("The fault lies in extension library " +
                                                 fs::canonical("kvExtensions/kv_ext_x64_f.so").string()),
              std::string::npos)
        << kvTest::fileText("child.txt");

    kvTest::traceLog log(kvTest::extensionLogGroups);
    start();
    EXPECT_TRUE(loaded("kv_ext_x64_good.so"));
    EXPECT_FALSE(loaded("kv_ext_x64_f.so"));
    EXPECT_EQ(notificationsWith(mark), 1u);
    EXPECT_FALSE(ext::extManager::libraryEndedTheRun("./kvExtensions/"));
}

// Fault: a library thread that faulted inside printf, holding the standard
// output's lock, hung the program for good: the crash handler's first line
// went through the error stream, tied to the standard output, and waited for
// that lock; no note, no mark, no end for the launcher to restart. The same
// with the error stream's lock. A thread that closed fds 1 and 2 before it
// faulted left the error log with nothing of the crash. Now the program ends
// with 128 + signal, the crash note and the library's line in the error log
// (written through a descriptor of the fault path's own) and its crash mark
// left.
TEST_F(extFaultsTest, aLibraryThreadFaultingWithAStreamLockedStillEndsTheProgram) {
    const struct {
        const char* name;
        const char* library;
    } rows[] = {
        {"the standard output's lock held", "crashstdout"},
        {"the standard error stream's lock held", "crashstderr"},
        {"fds 1 and 2 closed first", "crashclosedstdio"},
    };
    const std::string mark = "./kvExtensions/kv_ext_x64_f.so.crashed";
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        fs::remove_all("kvExtensions");
        place("kvExtensions/kv_ext_x64_good.so");
        place("kvExtensions/kv_ext_x64_f.so", r.library);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            installUnhandledExceptionFilter();
            platform::redirectStandardStream(stderr, "child.txt");
            start(60000);
            kvTest::waitUntil([] { return false; }, 60);
            _exit(0);
        }
        EXPECT_EQ(kvTest::waitChild(child, 90), 128 + SIGILL);
        const std::string err = kvTest::fileText("child.txt");
        EXPECT_EQ(err.find("Top-Level Exception Occured!\nException info: address = "), 0u) << err;
        EXPECT_NE(err.find("The fault lies in extension library " +
                           fs::canonical("kvExtensions/kv_ext_x64_f.so").string() + " (kv_ext_x64_f.so)"),
                  std::string::npos)
            << err;
        EXPECT_TRUE(fs::exists(mark));
        EXPECT_TRUE(ext::extManager::libraryEndedTheRun("./kvExtensions/"));
    }
}

// Fault: a thread that faulted holding the system loader's lock (here an ELF
// constructor that throws while it is loaded without its probe) hung the
// crash report, which looks up symbols under that lock, for good. Now the
// crash note goes out first and the report's own bound ends the process
// with 128 + signal, said in the error log.
TEST_F(extFaultsTest, aFaultUnderTheLoadersLockEndsAtTheReportsBound) {
    // A program of its own: a child forked from this process may inherit the
    // allocator's lock from one of its threads.
    const std::string program = std::string(KV_TEST_BIN_DIR) + "/kvtest_loaderLockChild";
    const std::string library = extensionsTest::library("throwctor");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "child.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(library.c_str()), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_EQ(kvTest::waitChild(child, 180), 128 + SIGABRT);
    const std::string err = kvTest::fileText("child.txt");
    EXPECT_EQ(err.find("Top-Level Exception Occured!\n"), 0u) << err;
    EXPECT_NE(err.find("The crash report did not end within its bound; the process ends\n"), std::string::npos)
        << err;
}

// Fault: deaths soon after the start that nothing named (an extension
// library's _exit) came back at every start, the same libraries loaded again.
// Now the start the launcher gives "--leave-out-extensions" leaves out every
// library the last start loaded, each with a crash mark, told in one log line
// and one notification naming the marks; later starts leave them out until
// their marks are removed.
TEST_F(extFaultsTest, aStartAfterDeathsNothingNamedLeavesOutEveryLibraryTheLastStartLoaded) {
    place("kvExtensions/kv_ext_x64_a.so");
    place("kvExtensions/kv_ext_x64_b.so");
    start();
    ASSERT_TRUE(loaded("kv_ext_x64_a.so"));
    ASSERT_TRUE(loaded("kv_ext_x64_b.so"));
    manager_.reset();
    const std::string markA = "./kvExtensions/kv_ext_x64_a.so.crashed";
    const std::string markB = "./kvExtensions/kv_ext_x64_b.so.crashed";
    const std::string pathA = fs::canonical("kvExtensions/kv_ext_x64_a.so").string();
    const std::string pathB = fs::canonical("kvExtensions/kv_ext_x64_b.so").string();
    auto lastRun = ext::extManager::loadedByTheLastRun("./kvExtensions/");
    std::sort(lastRun.begin(), lastRun.end());
    EXPECT_EQ(lastRun, (std::vector<std::pair<std::string, std::string>>{{pathA, markA}, {pathB, markB}}));

    {
        kvTest::traceLog log(kvTest::extensionLogGroups);
        start(ext::extManager::defaultStartBoundMs, {"kestrovin", "--run-app", "--recovery", "--leave-out-extensions"});
        EXPECT_FALSE(loaded("kv_ext_x64_a.so"));
        EXPECT_FALSE(loaded("kv_ext_x64_b.so"));
        EXPECT_TRUE(fs::exists(markA));
        EXPECT_TRUE(fs::exists(markB));
        const auto told = log.messagesAt(spdlog::level::err, "The program died again and again soon after its start");
        ASSERT_EQ(told.size(), 1u);
        for (const auto& [path, mark] : {std::pair{pathA, markA}, std::pair{pathB, markB}})
            EXPECT_NE(told.front().find(path + " (remove " + mark + " to load it again)"), std::string::npos)
                << told.front();
        const std::string why = ": it was loaded when the program died again and again soon after its start with "
                                "nothing to name the cause; remove ";
        EXPECT_TRUE(log.has("Extension library left out: ./kvExtensions/kv_ext_x64_a.so" + why + markA +
                            " to load it again"));
        EXPECT_TRUE(log.has("Extension library left out: ./kvExtensions/kv_ext_x64_b.so" + why + markB +
                            " to load it again"));
        // One notification names both marks.
        ASSERT_EQ(centre_.count(), 1u);
        const auto element = centre_.getElement(0).lock();
        ASSERT_TRUE(element);
        EXPECT_EQ(element->getTitle().text, "Extension libraries left out");
        EXPECT_NE(element->getTextArg().find(markA), std::string::npos) << element->getTextArg();
        EXPECT_NE(element->getTextArg().find(markB), std::string::npos) << element->getTextArg();
        EXPECT_TRUE(ext::extManager::loadedByTheLastRun("./kvExtensions/").empty()) << "nothing loaded now";
        manager_.reset();
    }

    // The next start: out still, each told; the operator's removal of a mark brings it back.
    fs::remove(markA);
    start();
    EXPECT_TRUE(loaded("kv_ext_x64_a.so"));
    EXPECT_FALSE(loaded("kv_ext_x64_b.so"));
    EXPECT_EQ(notificationsWith(markB), 1u);
}

// Fault: crash marks went by name, so ten names of one crashing library cost
// ten crashed starts. Now one crash leaves out every name of that file, hard
// links and symbolic links alike, each with its warning and notification.
TEST_F(extFaultsTest, oneCrashLeavesOutEveryNameOfItsFile) {
    place("kvExtensions/kv_ext_x64_good.so");
    place("kvExtensions/kv_ext_x64_c0.so", "crashinit");
    std::vector<std::string> names{"kv_ext_x64_c0.so"};
    for (int i = 1; i < 10; ++i) {
        names.push_back("kv_ext_x64_c" + std::to_string(i) + ".so");
        fs::create_hard_link("kvExtensions/kv_ext_x64_c0.so", "kvExtensions/" + names.back());
    }
    for (int i = 0; i < 3; ++i) {
        names.push_back("kv_ext_x64_s" + std::to_string(i) + ".so");
        fs::create_symlink(fs::absolute("kvExtensions/kv_ext_x64_c0.so"), "kvExtensions/" + names.back());
    }
    // Each start in a child: a start that loads the library dies in it.
    const auto startInChild = [this, &names] {
        const pid_t child = fork();
        if (child == 0) {
            kvTest::traceLog log(kvTest::extensionLogGroups);
            start();
            const bool allLeftOut =
                log.messagesAt(spdlog::level::warn, "Extension library left out: ").size() == names.size();
            _exit(allLeftOut && loaded("kv_ext_x64_good.so") ? 0 : 1);
        }
        return kvTest::waitChild(child, 60);
    };
    EXPECT_NE(startInChild(), 0) << "the first start dies in the library";
    ASSERT_TRUE(fs::exists("kvExtensions/kv_ext_loading.mark"));
    EXPECT_EQ(startInChild(), 0) << "the second start leaves out every name";

    start();
    size_t notified = 0;
    for (size_t i = 0; i < centre_.count(); ++i)
        if (auto e = centre_.getElement(i).lock(); e && e->getTextArg().ends_with(".so.crashed"))
            ++notified;
    EXPECT_EQ(notified, names.size());
    for (const std::string& name : names)
        EXPECT_FALSE(loaded(name)) << name;
    EXPECT_TRUE(loaded("kv_ext_x64_good.so"));
}

} // namespace
