#pragma once
// An audio output that collects what the players play instead of sounding it:
// each opened stream's fill callback is called buffer after buffer on a thread
// of its own, as the library's callback thread would. Shared by the audio
// tests and the audio benchmark, so it needs no test framework.
#include "audio/code/audioOutput.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace kvTest {

class collectingOutput : public audio::audioOutput {
public:
    struct device_t {
        std::string name;
        int32_t hostApiType = 8;
        int32_t maxOutputChannels = 2;
    };
    // What one opened stream was asked for and what its callbacks gave.
    struct streamRecord_t {
        audio::outputStreamParams_t params;
        std::mutex mutex;
        std::vector<int16_t> samples;
        size_t buffers = 0;
        std::atomic<bool> completed{false};
        std::atomic<bool> closed{false};
    };

    explicit collectingOutput(std::vector<device_t> devices = {{"Test output", 8, 2}}, int32_t defaultDevice = 0)
        : devices_(std::move(devices)), defaultDevice_(defaultDevice) {}

    int32_t initialize() override { return initResult; }
    int32_t terminate() override {
        terminated.store(true);
        return 0;
    }
    int32_t version() override { return 1; }
    std::string versionText() override { return "collecting output"; }
    int32_t deviceCount() override {
        std::lock_guard lock(mutex_);
        return static_cast<int32_t>(devices_.size());
    }
    int32_t defaultOutputDevice() override {
        std::lock_guard lock(mutex_);
        return defaultDevice_ < static_cast<int32_t>(devices_.size()) ? defaultDevice_ : -1;
    }
    std::optional<audio::outputDeviceInfo_t> deviceInfo(int32_t index) override {
        std::lock_guard lock(mutex_);
        if (index < 0 || index >= static_cast<int32_t>(devices_.size()))
            return std::nullopt;
        audio::outputDeviceInfo_t info;
        info.name = devices_[index].name;
        info.hostApiType = devices_[index].hostApiType;
        info.maxOutputChannels = devices_[index].maxOutputChannels;
        info.defaultHighOutputLatency = 0.1;
        return info;
    }
    int32_t openStream(const audio::outputStreamParams_t& params, audio::fillCallback_t fill,
                       std::unique_ptr<audio::outputStream>* stream) override {
        if (params.device < 0 || params.device >= deviceCount())
            return -9996;
        auto record = std::make_shared<streamRecord_t>();
        record->params = params;
        {
            std::lock_guard lock(mutex_);
            streams_.push_back(record);
        }
        *stream = std::make_unique<collectingStream>(record, std::move(fill));
        return 0;
    }

    void setDevices(std::vector<device_t> devices, int32_t defaultDevice) {
        std::lock_guard lock(mutex_);
        devices_ = std::move(devices);
        defaultDevice_ = defaultDevice;
    }
    std::vector<std::shared_ptr<streamRecord_t>> streams() const {
        std::lock_guard lock(mutex_);
        return streams_;
    }
    size_t streamCount() const { return streams().size(); }
    // The samples of a stream so far.
    static std::vector<int16_t> samplesOf(streamRecord_t& record) {
        std::lock_guard lock(record.mutex);
        return record.samples;
    }

    int32_t initResult = 0;
    std::atomic<bool> terminated{false};

private:
    // Calls the fill callback buffer after buffer on a thread of its own, as
    // the library's callback thread would, with a short pause between buffers.
    class collectingStream : public audio::outputStream {
    public:
        collectingStream(std::shared_ptr<streamRecord_t> record, audio::fillCallback_t fill)
            : record_(std::move(record)), fill_(std::move(fill)) {}
        ~collectingStream() override { close(); }
        int32_t start() override {
            active_.store(true);
            thread_ = std::thread([this] { run(); });
            return 0;
        }
        int32_t isActive() override { return active_.load() ? 1 : 0; }
        int32_t close() override {
            closing_.store(true);
            if (thread_.joinable())
                thread_.join();
            record_->closed.store(true);
            return 0;
        }

    private:
        void run() {
            const auto& p = record_->params;
            std::vector<int16_t> buffer(size_t(p.framesPerBuffer) * p.channels);
            // Bounded: a stream lives at most a few thousand buffers in a test.
            for (int i = 0; i < 200000 && !closing_.load(); ++i) {
                const int32_t result = fill_(buffer.data(), p.framesPerBuffer);
                {
                    std::lock_guard lock(record_->mutex);
                    if (result == audio::outputCodes::fillContinue)
                        record_->samples.insert(record_->samples.end(), buffer.begin(), buffer.end());
                    ++record_->buffers;
                }
                if (result != audio::outputCodes::fillContinue) {
                    record_->completed.store(true);
                    break;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(4));
            }
            active_.store(false);
        }

        std::shared_ptr<streamRecord_t> record_;
        audio::fillCallback_t fill_;
        std::atomic<bool> active_{false};
        std::atomic<bool> closing_{false};
        std::thread thread_;
    };

    mutable std::mutex mutex_;
    std::vector<device_t> devices_;
    int32_t defaultDevice_;
    std::vector<std::shared_ptr<streamRecord_t>> streams_;
};

} // namespace kvTest
