#include "audio/code/portAudioOutput.h"

#include "logControl/processLogger.h"

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <portaudio.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <string>

namespace audio {

namespace {

// ALSA and JACK tell stderr about every device they probe and miss (dozens of
// lines on a station without a sound card); those texts belong in the log,
// for whoever traces the audio output. The libraries' hooks are process-wide and
// carry no user data, hence the one group they write to.
std::atomic<logGroup_t*> hostMessagesGroup{nullptr};

void hostMessageToLog(const std::string& text) {
    logGroup_t* group = hostMessagesGroup.load();
    if (group)
        KVLOG_AT(*group, ::kvLog::verbose, nullptr) << text;
}

void alsaErrorToLog(const char* file, int line, const char* function, int err, const char* format, ...) {
    char text[512] = "";
    if (format) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof text, format, args);
        va_end(args);
    }
    std::string message = "ALSA lib ";
    message += file ? file : "";
    message += ":" + std::to_string(line) + ":(" + (function ? function : "") + ") " + text;
    if (err)
        message += std::string(": ") + snd_strerror(err);
    hostMessageToLog(message);
}

void jackErrorToLog(const char* text) {
    hostMessageToLog(std::string("JACK: ") + (text ? text : ""));
}

void routeHostMessagesToLog(logGroup_t& group) {
    hostMessagesGroup.store(&group);
    snd_lib_error_set_handler(&alsaErrorToLog);
    jack_set_error_function(&jackErrorToLog);
    jack_set_info_function(&jackErrorToLog);
}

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
    routeHostMessagesToLog(hostMessages_);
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

std::shared_ptr<audioOutput> makePortAudioOutput(logGroup_t& hostMessages) {
    return std::make_shared<portAudioOutput>(hostMessages);
}

} // namespace audio
