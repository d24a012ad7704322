#pragma once
// The station's audio output through PortAudio's host interfaces.
#include "audio/code/audioOutput.h"

class logGroup_t;

namespace audio {

class portAudioOutput : public audioOutput {
public:
    // What ALSA and JACK would print on stderr goes to the log at tracing
    // level, in this group, from initialize() on.
    explicit portAudioOutput(logGroup_t& hostMessages) : hostMessages_(hostMessages) {}

    int32_t initialize() override;
    int32_t terminate() override;
    int32_t version() override;
    std::string versionText() override;
    int32_t deviceCount() override;
    int32_t defaultOutputDevice() override;
    std::optional<outputDeviceInfo_t> deviceInfo(int32_t index) override;
    int32_t openStream(const outputStreamParams_t& params, fillCallback_t fill,
                       std::unique_ptr<outputStream>* stream) override;

private:
    logGroup_t& hostMessages_;
};

std::shared_ptr<audioOutput> makePortAudioOutput(logGroup_t& hostMessages);

} // namespace audio
