#pragma once
// What the application core and the sessions ask of the audio controller. The
// audio library links above them, so the program entry hands the application
// a factory for it (startOptions_t) and everything below reaches it here.
#include <cstddef>
#include <cstdint>
#include <string>

namespace kvApp {

class audioServices {
public:
    // The application events that have a sound.
    enum appAudioEvt_t : int32_t {
        evtNone = 0,
        evtStartFlying = 1,
        evtStartFalling = 2,
        evtFlyCompleted = 3,
        evtNotifyWithErrors = 4,
        evtNotifyWithActions = 5,
        evtInformationNotify = 6,
    };

    virtual ~audioServices() = default;

    // Queues the event's sound when its option is on; returns at once, any thread.
    virtual void playEvent(int32_t event) = 0;
    // A session's received telemetry block as signed 8-bit samples at the
    // channel's rate; nothing happens while the session's sound is off.
    virtual void telemetryPlay(const std::string& sessionId, const int8_t* samples, size_t count,
                               uint32_t sampleRate) = 0;
};

} // namespace kvApp
