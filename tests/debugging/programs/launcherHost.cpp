// Stand-in for the program under the launcher. Started without "--run-app" it
// is the launcher; as the application process it appends one line to the log
// file ("|"-separated arguments, then the recovery flags) and one to
// "<log>.why" (what its launcher said of the run before, appRecoveryCtl::lastRunEnd),
// and ends with the next code of "--codes" (the last one repeats; "k" kills
// itself with SIGKILL, "s" with SIGSEGV, "t" with SIGTERM; a leading "w"
// reports the window up first, as the program does once it shows it; a "q"
// after it reports the end asked for, as the program does when the operator
// quits; then an "l" says that its error log places the fault in a system
// library's code, an "o" that another process sent it SIGSEGV, as the
// program's fault handling tells the launcher). A fault signal takes its
// default action here, as in a program whose fault handling did not catch it.
//   --log <file>    log file (absolute path)
//   --codes <list>  comma-separated exit codes, one per run
//   --wait <file>   write <file>.started and <file>.<run>.pid (the process id,
//                   runs counted from 0), then wait (at most 30 s) for <file>;
//                   a termination request ends the wait and the process with 0,
//                   the end reported as asked for
//   --on-term-kill  a termination request while waiting kills it with SIGKILL instead
//   --ignore-term   SIGTERM is ignored while waiting (as a library can make
//                   the program do); a wait that runs out ends with 9
//   --stop-bound-ms <n>  as the launcher: the shut-down bound and its margin, n ms each
#include "debugging/recovery/appRecoveryCtl.h"
#include "debugging/recovery/launcher.h"
#include "platform/terminationSignals.h"
#include "support/waitUntil.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc > 2 && std::string(argv[1]) != kvRecovery::kRunAppArg &&
        std::string(argv[1]) == "--stop-bound-ms") {
        // The launcher with a short shut-down bound.
        kvRecovery::launchPolicy_t policy;
        policy.stopBoundMs = policy.stopMarginMs = std::stoull(argv[2]);
        return kvRecovery::runLauncher(argv[0], std::vector<std::string>(argv + 1, argv + argc), {}, policy);
    }
    appRecoveryCtl::superviseApplication(argc, argv);
    // The sanitizer's own fault handler would turn a fault into an exit code.
    std::signal(SIGSEGV, SIG_DFL);
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);

    std::string logPath, codes = "0", waitPath;
    bool killOnTermination = false;
    bool ignoreTermination = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--on-term-kill")
            killOnTermination = true;
        if (a == "--ignore-term")
            ignoreTermination = true;
        if (i + 1 >= argc)
            continue;
        if (a == "--log")
            logPath = argv[i + 1];
        else if (a == "--codes")
            codes = argv[i + 1];
        else if (a == "--wait")
            waitPath = argv[i + 1];
    }
    size_t runs = 0;
    {
        std::ifstream in(logPath);
        for (std::string line; std::getline(in, line);)
            ++runs;
    }
    {
        std::ofstream out(logPath, std::ios::app);
        for (int i = 1; i < argc; ++i)
            out << argv[i] << "|";
        out << "R=" << appRecoveryCtl::isRecoveryMode() << " S=" << appRecoveryCtl::isSkipRecovery() << "\n";
        std::ofstream(logPath + ".why", std::ios::app) << appRecoveryCtl::lastRunEnd() << "\n";
    }
    std::vector<std::string> list;
    std::stringstream ss(codes);
    for (std::string c; std::getline(ss, c, ',');)
        list.push_back(c);
    std::string code = list.empty() ? "0" : list[std::min(runs, list.size() - 1)];
    if (!code.empty() && code.front() == 'w') {
        appRecoveryCtl::reportWindowUp();
        code.erase(0, 1);
    }
    if (!code.empty() && code.front() == 'q') {
        appRecoveryCtl::reportEndAsked();
        code.erase(0, 1);
    }
    if (!code.empty() && code.front() == 'l') {
        appRecoveryCtl::reportFaultPlace(false);
        code.erase(0, 1);
    }
    if (!code.empty() && code.front() == 'o') {
        appRecoveryCtl::reportKillFromOutside(SIGSEGV);
        code.erase(0, 1);
    }
    if (!waitPath.empty()) {
        const int termination = platform::terminationRequestFd();
        if (ignoreTermination)
            std::signal(SIGTERM, SIG_IGN);
        std::ofstream(waitPath + "." + std::to_string(runs) + ".pid") << ::getpid();
        std::ofstream(waitPath + ".started") << "1";
        bool terminated = false;
        kvTest::waitUntil(
            [&] {
                terminated = termination >= 0 && platform::takeTerminationRequest() != 0;
                return terminated || access(waitPath.c_str(), F_OK) == 0;
            },
            30);
        if (terminated) {
            if (killOnTermination)
                raise(SIGKILL);
            appRecoveryCtl::reportEndAsked();
            return 0;
        }
        if (ignoreTermination)
            return 9;
    }
    if (code == "k")
        raise(SIGKILL);
    if (code == "s")
        raise(SIGSEGV);
    if (code == "t")
        raise(SIGTERM);
    return std::stoi(code);
}
