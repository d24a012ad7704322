#pragma once
// Plays one source on the audio output: one thread per player and, while it
// plays, one output stream in callback mode. Several players play at once on
// independent streams. The stream always takes the source's format; a change
// of it (reported through the callback) re-opens the stream.
#include "audio/code/audioOutput.h"
#include "audio/code/playSource.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace kvApp {
class taskControl;
}

namespace audio {

// What a player needs of its owner (the audio controller).
class playerHost {
public:
    virtual ~playerHost() = default;
    // The output device's index; negative when there is none.
    virtual int32_t getOutputDevice(bool reEnumerate) = 0;
    virtual double getMasterVolume() const = 0;
    // Null when there is none.
    virtual kvApp::taskControl* getTaskControl() const = 0;
    virtual audioOutput& output() = 0;
    // Held around every single call into the output library.
    virtual std::mutex& libraryMutex() = 0;
};

class audioPlayer {
public:
    static constexpr uint32_t framesPerBuffer = 2048;
    static constexpr uint32_t pollMs = 100;

    explicit audioPlayer(playerHost& owner);
    ~audioPlayer();
    audioPlayer(const audioPlayer&) = delete;
    audioPlayer& operator=(const audioPlayer&) = delete;

    // Takes the source (never empty) and starts the player; on a running
    // stream the swap takes effect at the next buffer. The name is the task's.
    void setSource(std::shared_ptr<playSource> source, const std::string& name);
    // Once: nothing happens while (or after) a thread exists.
    void start();
    // Only asks; the thread notices within one poll cycle.
    void stop();
    void stopAndWait();
    bool isFinished() const;
    double getVolume() const { return volume_.load(); }
    void setVolume(double volume) { volume_.store(volume); }

    // One stream buffer of frames: fillContinue or fillComplete.
    int32_t fillBuffer(int16_t* out, uint32_t frames);

private:
    void work();
    // Runs one library call under the owner's library mutex.
    template <typename F>
    auto locked(F&& call) {
        std::lock_guard lock(owner_.libraryMutex());
        return call();
    }

    playerHost& owner_;
    std::mutex mutex_; // guards the source and its name; the callback takes it for every buffer
    std::shared_ptr<playSource> ownedSource_;
    playSource* source_ = nullptr;
    std::string sourceName_;
    std::atomic<double> volume_{1.0};
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> sourceEnded_{true};
    mutable std::mutex threadMutex_; // guards workThread_
    std::optional<std::thread> workThread_;
    std::atomic<bool> finished_{true};
    std::atomic<uint32_t> requestedRate_{0};
    std::atomic<uint8_t> requestedChannels_{0};
    std::atomic<uint32_t> streamRate_{0};
    std::atomic<uint8_t> streamChannels_{0};
};

} // namespace audio
