#pragma once
// The flight clock of a session's state rules: the steady clock while the
// telemetry is live, the replay's position in the recording while its
// hardware set replays one. So time-outs (a lost signal) see the flight as it
// was recorded at any replay speed. The reading never jumps when the source
// changes: it goes on from where it stood.
#include <functional>
#include <mutex>

namespace meteoSession::sessionStates {

class replayFollowingClock {
public:
    struct reading_t {
        const void* source = nullptr; // null: no replay
        double seconds = 0.0;
    };
    using replaySource_t = std::function<reading_t()>;
    using steadySource_t = std::function<double()>;

    replayFollowingClock(replaySource_t replay, steadySource_t steady);

    // Seconds; from any thread.
    double now();

private:
    const replaySource_t replay_;
    const steadySource_t steady_;
    std::mutex mutex_;
    bool started_ = false;
    const void* source_ = nullptr;
    double base_ = 0.0;
    double sourceBase_ = 0.0;
    double last_ = 0.0;
    double lastReading_ = 0.0;
};

} // namespace meteoSession::sessionStates
