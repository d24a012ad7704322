#pragma once
// Runs a command of the system's shell and keeps what it printed: the tests
// that check files with external tools (ecCodes, PROJ, iconv) read their answers.
#include <cstdio>
#include <string>

namespace kvTest {

struct commandOutput_t {
    int status = -1;    // as pclose gives it; 0 for a command that succeeded
    std::string output; // standard output and standard error together
};

inline commandOutput_t runCommand(const std::string& command) {
    commandOutput_t result;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return result;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
        result.output.append(buffer, n);
    result.status = pclose(pipe);
    return result;
}

} // namespace kvTest
