#pragma once
// The synthesiser's command line: the flight, the sonde, the signal and the
// output files.
#include "tools/sondesim/flightSimulator.h"

#include <string>
#include <vector>

namespace sondeSim {

struct commandLine_t {
    simulationSettings_t settings;
    std::string rawPath;   // "-" for standard output; empty: no samples written
    std::string hwblPath;  // empty: no hardware log
    bool hwblFull = false; // the bytes themselves, not packed bits
    std::string truthPath; // empty: no truth file
    std::string geoidPath; // empty: geoid undulation 0
    bool help = false;
};

// The compact flight: a short wait, a fast climb to a low burst, at night.
namespace compactFlight {
constexpr double groundSeconds = 60.0;
constexpr double ascentRate = 8.0;
constexpr double burstHeight = 18000.0;
constexpr double startTime = 1718411400; // 2024-06-15 00:30:00 UTC
} // namespace compactFlight

// Reads the arguments after the program name. "--compact" sets the compact
// flight first, wherever it stands; the other options then override it. On a
// fault, false with the reason in error.
bool parseCommandLine(const std::vector<std::string>& args, commandLine_t& out, std::string& error);

// "YYYY-MM-DDTHH:MM:SS", optionally closed by "Z", as UTC seconds since 1970.
bool parseUtcTime(const std::string& text, double& utc);

std::string usageText();

} // namespace sondeSim
