#pragma once
// The compact model flight (sondesim --compact, with its truth file) that the
// end-to-end tests replay: CTest's setup test "e2eFlight" writes it into the
// build tree once, before them (the test executables get its folder as
// KV_E2E_FLIGHT_DIR). Run by hand, they need that test run first.
#include <filesystem>
#include <string>

namespace kvTest {

struct e2eFlight_t {
    std::string hwbl;
    std::string truth;
    // Both files are there.
    bool present() const { return std::filesystem::is_regular_file(hwbl) && std::filesystem::is_regular_file(truth); }
};

// The pace the window's replay runs at, as an operator would watch it. The compact flight ends (by the
// beginning of its fall) about 2,300 s after its start: at 20 times its pace
// in under two minutes. In the sanitizer build the replay's busiest thread,
// the decoder, then takes about a quarter of one core and its input buffer
// stays nearly empty (at most 1.4 % full, measured), which leaves a loaded
// machine room to keep pace.
constexpr double e2eReplaySpeed = 20.0;

// kvreplay's pace in the tests that run the tool: faster than the sanitizer
// build decodes, so the flight plays as fast as the decoder takes it (a
// replay waits at a full decoder buffer and loses no sample) and the test
// costs its work, not the recording's time.
constexpr double e2eToolReplaySpeed = 200.0;

inline e2eFlight_t sharedE2eFlight() {
    const std::filesystem::path dir = KV_E2E_FLIGHT_DIR;
    return {(dir / "flight.hwbl").string(), (dir / "flight.csv").string()};
}

} // namespace kvTest
