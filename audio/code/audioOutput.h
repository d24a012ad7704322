#pragma once
// The audio output library as the players and the controller use it: start and
// end, the device list, and output streams in callback mode. The station's
// output is PortAudio (portAudioOutput); tests put a collector in its place.
// Callers serialise every call with their library mutex, one call per hold.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace audio {

// The library's result codes that the callers tell apart.
namespace outputCodes {
constexpr int32_t noError = 0;
constexpr int32_t notInitialized = -10000;
constexpr int32_t noDevice = -1;
// Results of a fill callback.
constexpr int32_t fillContinue = 0;
constexpr int32_t fillComplete = 1;
} // namespace outputCodes

struct outputDeviceInfo_t {
    std::string name;
    int32_t hostApiType = -1; // the library's host API type id; -1 without a host API record
    int32_t maxInputChannels = 0;
    int32_t maxOutputChannels = 0;
    double defaultHighOutputLatency = 0;
};

struct outputStreamParams_t {
    int32_t device = outputCodes::noDevice;
    uint8_t channels = 0;
    uint32_t sampleRate = 0;
    uint32_t framesPerBuffer = 0;
    double suggestedLatency = 0;
};

// Fills frames × channels interleaved 16-bit samples; fillContinue or fillComplete.
using fillCallback_t = std::function<int32_t(int16_t* out, uint32_t frames)>;

class outputStream {
public:
    virtual ~outputStream() = default;
    virtual int32_t start() = 0;
    // 1 while the callback runs, 0 once it completed or stopped, negative on an error.
    virtual int32_t isActive() = 0;
    // Waits for a running callback to return; no callback comes afterwards.
    virtual int32_t close() = 0;
};

class audioOutput {
public:
    virtual ~audioOutput() = default;

    virtual int32_t initialize() = 0;
    virtual int32_t terminate() = 0;
    virtual int32_t version() = 0;
    virtual std::string versionText() = 0;
    // Negative: an error code.
    virtual int32_t deviceCount() = 0;
    // noDevice when there is no output device.
    virtual int32_t defaultOutputDevice() = 0;
    virtual std::optional<outputDeviceInfo_t> deviceInfo(int32_t index) = 0;
    // noError with *stream set, or an error code and no stream.
    virtual int32_t openStream(const outputStreamParams_t& params, fillCallback_t fill,
                               std::unique_ptr<outputStream>* stream) = 0;
};

} // namespace audio
