#pragma once
// The replay of a recorded flight (a tuner channel's hardware log, as sondesim
// --hwbl writes it) into every set and session of the demo station in a
// running application: each set replays the log, each session is made ready
// as an operator does once its telemetry comes, the replays speed up, and the
// states are printed until every flight is done; then how full the decoders'
// input ran and the archived files. The headless replay tool runs it on its
// main thread, the window's benchmark on a thread beside the GUI's.
#include <filesystem>
#include <iosfwd>
#include <string>

namespace kvApp {
class kvApplication;
}

namespace programStart {

struct demoReplay_t {
    std::string hwbl;
    double speed = 30.0;
    double timeoutSeconds = 3600.0;
    int sets = 1;
    // The application's archive folder, listed at the end.
    std::filesystem::path archive;
};

struct demoReplayResult_t {
    // Every flight was done (in time) and the archive listed.
    bool done = false;
    // Seconds of the recording the slowest replay had played when its flight was done.
    double recordingSeconds = 0.0;
    // Why the replay could not run; empty when it ran.
    std::string error;
};

// Lines "state <id>[ at <s> s of the recording]", "speed <x> from <s> s of the
// recording", "records <n>, decoder
// buffer at most <load>" and "archived <path>" go to out, each prefixed with
// "session <i> " when there are several sets; a session that refuses to be
// made ready is reported on err and its flight runs on.
demoReplayResult_t replayDemoFlights(kvApp::kvApplication& app, const demoReplay_t& replay, std::ostream& out,
                                     std::ostream& err);

} // namespace programStart
