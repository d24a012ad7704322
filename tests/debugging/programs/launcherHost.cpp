// Stand-in for the program under the launcher. Started without "--run-app" it
// is the launcher; as the application process it appends one line to the log
// file ("|"-separated arguments, then the recovery flags) and ends with the
// next code of "--codes" (the last one repeats; "k" kills itself; a leading
// "w" reports the window up first, as the program does once it shows it).
//   --log <file>    log file (absolute path)
//   --codes <list>  comma-separated exit codes, one per run
//   --wait <file>   write <file>.started, then wait (at most 30 s) for <file>
#include "debugging/recovery/appRecoveryCtl.h"
#include "support/waitUntil.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

int main(int argc, char** argv) {
    appRecoveryCtl::superviseApplication(argc, argv);

    std::string logPath, codes = "0", waitPath;
    for (int i = 1; i + 1 < argc; ++i) {
        const std::string a = argv[i];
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
    }
    if (!waitPath.empty()) {
        std::ofstream(waitPath + ".started") << "1";
        kvTest::waitUntil([&] { return access(waitPath.c_str(), F_OK) == 0; }, 30);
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
    if (code == "k")
        raise(SIGKILL);
    return std::stoi(code);
}
