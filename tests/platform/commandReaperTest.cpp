// A script's command below its reaper: every process it starts ends with it,
// whatever group or session the process moved to.
#include "platform/commandGroups.h"
#include "support/escapingJobs.h"
#include "support/programProcess.h"
#include "support/tempDir.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

namespace {

using kvTest::processesWith;

// Fault: a command's jobs that left its process group (`timeout` leads a
// group of its own, `setsid` starts a session) outlived the command, its
// run's limit and the program, which ended only the group; a program killed
// outright ended nothing at all. Now each command runs below a reaper that
// ends every process below it when the shell returns, at SIGTERM (the run's
// limit, stop and end) with SIGKILL for those that ignore SIGTERM, and when
// the program dies, however it dies.
TEST(commandReaper, EveryProcessACommandStartsEndsWithIt) {
    enum end_t { shellReturns, terminated, programKilled };
    const struct {
        const char* what;
        end_t end;
        const char* before; // shell text before the jobs
    } rows[] = {
        {"the shell returns", shellReturns, ""},
        // The shell and its sleeps ignore SIGTERM: SIGKILL ends them after the grace.
        {"SIGTERM to the reaper", terminated, "trap '' TERM; "},
        {"the program killed", programKilled, ""},
    };
    const std::string pid = std::to_string(::getpid());
    kvTest::tempDir folder("kvReaper");
    int row = 0;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        ++row;
        // The jobs' sleep seconds and the shell's last sleep mark this row's processes.
        const std::string jobs = "62" + std::to_string(row) + "." + pid;
        const std::string ready = "60" + std::to_string(row) + "." + pid;
        std::string command = r.before + kvTest::escapingJobs(jobs) + "; ";
        command += r.end == shellReturns ? "exit 3" : kvTest::markedSleep(ready.substr(1));
        ASSERT_EQ(processesWith(jobs), 0u);

        pid_t holder = -1;
        platform::command_t started;
        if (r.end == programKilled) {
            holder = kvTest::startProgram({std::string(KV_TEST_BIN_DIR) + "/kvtest_commandHolder", command},
                                          folder.path(), folder.path() / "holder.txt");
            ASSERT_GT(holder, 0);
        } else {
            started = platform::startCommand(command, -1, -1, -1, 500);
            ASSERT_GT(started.pid, 0) << std::strerror(errno);
        }
        if (r.end != shellReturns) {
            ASSERT_TRUE(kvTest::waitUntil([&] { return processesWith(ready) > 0; }, 60));
            // timeout, its sleep, setsid's sleep, the shell and the reaper.
            std::cout << r.what << ": processes with " << jobs << " running: " << processesWith(jobs) << "\n";
        }
        if (r.end == terminated)
            platform::signalGroup(started.pid, SIGTERM);
        if (r.end == programKilled) {
            ::kill(holder, SIGKILL);
            int status = 0;
            ASSERT_EQ(::waitpid(holder, &status, 0), holder);
            EXPECT_TRUE(
                kvTest::waitUntil([&] { return processesWith(jobs) == 0 && processesWith(ready) == 0; }, 60))
                << processesWith(jobs) << " processes left";
        } else {
            // The reaper ends by itself: when the shell has returned, or past the grace.
            ASSERT_TRUE(kvTest::waitUntil([&] { return platform::childEnded(started.pid); }, 60));
            const int status = platform::reapCommand(started);
            // Nothing is left once the reaper has ended: no wait here.
            EXPECT_EQ(processesWith(jobs), 0u);
            EXPECT_EQ(processesWith(ready), 0u);
            if (r.end == shellReturns) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3) << status;
            }
        }
        std::cout << r.what << ": processes with " << jobs << " after: " << processesWith(jobs) << "\n";
    }
}

} // namespace
