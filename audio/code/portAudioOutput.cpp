#include "audio/code/portAudioOutput.h"

#include <portaudio.h>

namespace audio {

namespace {

class portAudioStream : public outputStream {
public:
    explicit portAudioStream(fillCallback_t fill) : fill_(std::move(fill)) {}
    ~portAudioStream() override { close(); }

    // The stream needs the object's final address as user data, so it opens here.
    int32_t open(const outputStreamParams_t& p) {
        PaStreamParameters out{};
        out.device = p.device;
        out.channelCount = p.channels;
        out.sampleFormat = paInt16;
        out.suggestedLatency = p.suggestedLatency;
        out.hostApiSpecificStreamInfo = nullptr;
        return Pa_OpenStream(&stream_, nullptr, &out, p.sampleRate, p.framesPerBuffer, paClipOff, &callback, this);
    }
    int32_t start() override { return stream_ ? Pa_StartStream(stream_) : outputCodes::notInitialized; }
    int32_t isActive() override { return stream_ ? Pa_IsStreamActive(stream_) : 0; }
    int32_t close() override {
        if (!stream_)
            return outputCodes::noError;
        const int32_t result = Pa_CloseStream(stream_);
        stream_ = nullptr;
        return result;
    }

private:
    static int callback(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*,
                        PaStreamCallbackFlags, void* user) {
        auto* self = static_cast<portAudioStream*>(user);
        return self->fill_(static_cast<int16_t*>(output), static_cast<uint32_t>(frames)) ==
                       outputCodes::fillComplete
                   ? paComplete
                   : paContinue;
    }

    fillCallback_t fill_;
    PaStream* stream_ = nullptr;
};

} // namespace

int32_t portAudioOutput::initialize() {
    return Pa_Initialize();
}

int32_t portAudioOutput::terminate() {
    return Pa_Terminate();
}

int32_t portAudioOutput::version() {
    return Pa_GetVersion();
}

std::string portAudioOutput::versionText() {
    const PaVersionInfo* info = Pa_GetVersionInfo();
    return info && info->versionText ? info->versionText : "";
}

int32_t portAudioOutput::deviceCount() {
    return Pa_GetDeviceCount();
}

int32_t portAudioOutput::defaultOutputDevice() {
    return Pa_GetDefaultOutputDevice();
}

std::optional<outputDeviceInfo_t> portAudioOutput::deviceInfo(int32_t index) {
    if (index < 0 || index >= Pa_GetDeviceCount())
        return std::nullopt;
    const PaDeviceInfo* device = Pa_GetDeviceInfo(index);
    if (!device)
        return std::nullopt;
    outputDeviceInfo_t info;
    info.name = device->name ? device->name : "";
    if (const PaHostApiInfo* host = Pa_GetHostApiInfo(device->hostApi))
        info.hostApiType = host->type;
    info.maxInputChannels = device->maxInputChannels;
    info.maxOutputChannels = device->maxOutputChannels;
    info.defaultHighOutputLatency = device->defaultHighOutputLatency;
    return info;
}

int32_t portAudioOutput::openStream(const outputStreamParams_t& params, fillCallback_t fill,
                                    std::unique_ptr<outputStream>* stream) {
    stream->reset();
    if (params.device < 0)
        return paInvalidDevice;
    if (params.channels == 0)
        return paInvalidChannelCount;
    if (params.sampleRate == 0)
        return paInvalidSampleRate;
    auto opened = std::make_unique<portAudioStream>(std::move(fill));
    const int32_t result = opened->open(params);
    if (result != paNoError)
        return result;
    *stream = std::move(opened);
    return paNoError;
}

std::shared_ptr<audioOutput> makePortAudioOutput() {
    return std::make_shared<portAudioOutput>();
}

} // namespace audio
