#include "audio/code/audioPlayer.h"

#include "application/taskControl.h"
#include "logControl/processLogger.h"

#include <algorithm>
#include <cstring>
#include <limits>

KV_LOG_GROUP("audpl", "Audio object player", 5);

namespace audio {

namespace {

// The heartbeat promised after each poll sleep.
constexpr uint32_t workMarginMs = 2000;

int16_t scaled(int16_t sample, double factor) {
    // Factors above 1 (volumes above 100 %) are limited to the sample range.
    const double value = static_cast<double>(sample) * factor;
    const double limited = std::clamp(value, double(std::numeric_limits<int16_t>::min()),
                                      double(std::numeric_limits<int16_t>::max()));
    return static_cast<int16_t>(limited);
}

} // namespace

audioPlayer::audioPlayer(playerHost& owner) : owner_(owner) {}

audioPlayer::~audioPlayer() {
    KVLOGO_D << "Destroying player, source = " << static_cast<const void*>(source_);
    stopAndWait();
    sourceName_.clear();
    ownedSource_.reset();
}

void audioPlayer::setSource(std::shared_ptr<playSource> source, const std::string& name) {
    {
        std::lock_guard lock(mutex_);
        ownedSource_ = std::move(source);
        source_ = ownedSource_.get();
        sourceName_ = name;
    }
    start();
}

void audioPlayer::start() {
    std::lock_guard lock(threadMutex_);
    if (workThread_)
        return;
    finished_.store(false);
    sourceEnded_.store(false);
    workThread_.emplace([this] { work(); });
}

void audioPlayer::stop() {
    sourceEnded_.store(true);
    stopRequested_.store(true);
}

void audioPlayer::stopAndWait() {
    stopRequested_.store(true);
    sourceEnded_.store(true);
    std::lock_guard lock(threadMutex_);
    if (workThread_ && workThread_->joinable())
        workThread_->join();
    workThread_.reset();
}

bool audioPlayer::isFinished() const {
    std::lock_guard lock(threadMutex_);
    return finished_.load() || !workThread_;
}

int32_t audioPlayer::fillBuffer(int16_t* out, uint32_t frames) {
    if (stopRequested_.load())
        return outputCodes::fillComplete;
    std::lock_guard lock(mutex_);
    if (!source_) {
        sourceEnded_.store(true);
        return outputCodes::fillComplete;
    }
    const uint8_t width = streamChannels_.load();
    uint32_t rate = streamRate_.load();
    uint8_t channels = width;
    uint32_t got = 0;
    switch (source_->readSamples(out, frames, &got, &rate, &channels)) {
    case srOk: {
        requestedRate_.store(rate);
        requestedChannels_.store(channels);
        got = std::min(got, frames);
        const size_t delivered = size_t(got) * width;
        std::fill(out + delivered, out + size_t(frames) * width, int16_t(0));
        const double factor = owner_.getMasterVolume() * volume_.load();
        for (size_t i = 0; i < delivered; ++i)
            out[i] = scaled(out[i], factor);
        return outputCodes::fillContinue;
    }
    case srWait:
        requestedRate_.store(rate);
        requestedChannels_.store(channels);
        std::fill(out, out + size_t(frames) * width, int16_t(0));
        return outputCodes::fillContinue;
    case srEnd:
        sourceEnded_.store(true);
        return outputCodes::fillComplete;
    }
    return outputCodes::fillContinue;
}

void audioPlayer::work() {
    // Neither a source swap nor a callback may come in before the stream runs.
    std::unique_lock hold(mutex_);
    kvApp::taskControl* tasks = owner_.getTaskControl();
    std::shared_ptr<kvApp::taskElement> task = tasks ? tasks->createTask(dt::trString(sourceName_)) : nullptr;
    std::unique_ptr<outputStream> stream;
    auto close = [&] {
        // A callback may wait for the hold: it goes before the stream is closed.
        if (hold.owns_lock())
            hold.unlock();
        if (!stream)
            return;
        if (locked([&] { return stream->close(); }) == outputCodes::noError)
            KVLOGO_V << "Pa closed stream " << static_cast<const void*>(this);
        stream.reset();
    };
    auto end = [&] {
        close();
        finished_.store(true);
        task.reset();
    };
    if (!task || !task->waitRun([this] { return stopRequested_.load(); }) || !source_) {
        end();
        return;
    }

    int32_t device = owner_.getOutputDevice(false);
    if (device < 0)
        device = owner_.getOutputDevice(true);
    if (device < 0) {
        end();
        return;
    }

    uint32_t rate = 0;
    uint8_t channels = 0;
    while (!stopRequested_.load() && !tasks->isShuttingDown()) {
        const sourceResult_t result = source_->getFormat(&rate, &channels);
        if (result == srOk)
            break;
        if (result == srEnd) {
            rate = 0;
            break;
        }
        task->sleep(pollMs, workMarginMs);
    }
    streamRate_.store(rate);
    streamChannels_.store(channels);
    if (rate == 0 || stopRequested_.load() || tasks->isShuttingDown()) {
        end();
        return;
    }
    requestedRate_.store(rate);
    requestedChannels_.store(channels);
    int32_t lastResult = outputCodes::notInitialized;

    // The format the next open takes; the callback of the old stream must not
    // see it, so it becomes the stream's only once that stream is closed.
    uint32_t nextRate = rate;
    uint8_t nextChannels = channels;
    enum class opened_t { playing, polling, failed };
    auto open = [&]() -> opened_t {
        const auto info = locked([&] { return owner_.output().deviceInfo(device); });
        if (!info)
            return lastResult == outputCodes::noError ? opened_t::polling : opened_t::failed;
        if (stream) {
            locked([&] { return stream->close(); });
            stream.reset();
        }
        streamRate_.store(nextRate);
        streamChannels_.store(nextChannels);
        outputStreamParams_t params;
        params.device = device;
        params.channels = streamChannels_.load();
        params.sampleRate = streamRate_.load();
        params.framesPerBuffer = framesPerBuffer;
        params.suggestedLatency = info->defaultHighOutputLatency;
        const int32_t openResult = locked([&] {
            return owner_.output().openStream(
                params, [this](int16_t* out, uint32_t frames) { return fillBuffer(out, frames); }, &stream);
        });
        if (openResult != outputCodes::noError || !stream) {
            stream.reset();
            return opened_t::failed;
        }
        if (locked([&] { return stream->start(); }) != outputCodes::noError)
            return opened_t::failed;
        return opened_t::playing;
    };

    if (open() == opened_t::failed) {
        end();
        return;
    }
    for (;;) {
        if (stopRequested_.load() || tasks->isShuttingDown())
            break;
        if (hold.owns_lock())
            hold.unlock();
        task->sleep(pollMs, workMarginMs);
        const int32_t active = locked([&] { return stream ? stream->isActive() : 0; });
        if (active == 1) {
            if (requestedRate_.load() == nextRate && requestedChannels_.load() == nextChannels)
                continue;
            nextRate = requestedRate_.load();
            nextChannels = requestedChannels_.load();
            if (device < 0)
                continue;
            lastResult = outputCodes::noError;
            if (open() == opened_t::failed)
                break;
            continue;
        }
        KVLOGO_V << "Pa is stream active returned " << active << " at " << static_cast<const void*>(this);
        if (sourceEnded_.load())
            break;
        device = owner_.getOutputDevice(true);
        lastResult = active;
        if (device >= 0) {
            if (open() == opened_t::failed)
                break;
            continue;
        }
        if (active != 0)
            break;
    }
    end();
}

} // namespace audio
