#pragma once
// The demo station: one base-station tuner set per flight ("hw0", "hw1", ...),
// each with a session ("msess0", ...) on its channel 0 with the S7 decoder,
// the model flight's station and surface, and archive rows for the native
// file, the raw dump, TEMP and BUFR. The headless replay, the program's demo
// run and the end-to-end tests start from it.
#include <map>
#include <string>

namespace kvOptions {
class kvOptionsHolder;
}

namespace programStart {

// The model's values at the first packet of a flight's truth file, by column
// name; false when the file lacks the station's position or pressure.
bool readModelStation(const std::string& truthPath, std::map<std::string, double>& out);

// The values of a demo session that come from the model and that let it fly by
// itself: station, surface, no pre-launch accuracy check, the end at the fall.
// Keys are prefixed with `prefix` ("msess0." for the first session in the
// application's holder).
void storeDemoSessionValues(kvOptions::kvOptionsHolder& options, const std::map<std::string, double>& model,
                            const std::string& prefix);

// Stores the demo configuration for `sets` flights into the holder, archiving
// into archivePath (with its trailing separator).
void storeDemoConfiguration(kvOptions::kvOptionsHolder& options, const std::map<std::string, double>& model,
                            const std::string& archivePath, int sets);

// Reads the truth file and writes the demo configuration as the options file
// of the application id, in the working folder; false when either fails.
bool writeDemoConfiguration(const std::string& appId, const std::string& truthPath, const std::string& archivePath,
                            int sets);

} // namespace programStart
