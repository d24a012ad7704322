#pragma once
// Opening the display at start. A start that finds no display it can open
// ends with one line on the terminal, saying what is missing and what serves
// instead, and with kStartFailedExitCode, which the launcher does not take for
// a crash (a restart would fail the same way).
#include <cstdio>
#include <string>

namespace guiStart {

// Qt's platform list for this start: the "-platform" argument, else
// QT_QPA_PLATFORM, else the toolkit's default.
std::string requestedPlatforms(int argc, char** argv);

// The line for the terminal; what names what is missing.
std::string noDisplayLine(const std::string& programName, const std::string& what);

// False when the environment already shows that no display can be opened;
// the line has then gone to terminal (when not null) and to the log.
bool displayReachable(int argc, char** argv, FILE* terminal);

// While it lives, a fatal message of the toolkit (it could not open its
// display after all, e.g. DISPLAY names no running server) ends the process
// with the line on terminal and kStartFailedExitCode instead of an abort that
// would look like a crash. Messages that are not fatal go on to the handler
// installed before. Made around the Qt application's construction only.
class toolkitStartGuard {
public:
    toolkitStartGuard(FILE* terminal, int argc, char** argv);
    ~toolkitStartGuard();
    toolkitStartGuard(const toolkitStartGuard&) = delete;
    toolkitStartGuard& operator=(const toolkitStartGuard&) = delete;
};

} // namespace guiStart
