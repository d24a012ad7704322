#pragma once
// The application's sound: a short sound file for six application events and
// the received telemetry of each meteo session made audible. It starts and
// ends the audio output library, keeps its device list, declares the audio
// options, owns every player and runs one worker that turns queued events
// into players.
#include "appCore/audioServices.h"
#include "audio/code/audioOutput.h"
#include "audio/code/audioPlayer.h"
#include "audio/code/playSourceFile.h"
#include "audio/code/playSourceRAWStream.h"
#include "utilities/ringBuffer.h"

#include <atomic>
#include <deque>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

struct dsiObject_t;

namespace kvApp {
class kvApplication;
}

namespace audio {

using appAudioEvt_t = kvApp::audioServices::appAudioEvt_t;

class audioController : public kvApp::audioServices, public playerHost {
public:
    static constexpr const char* trContext = "audio::audioController";
    static constexpr int32_t lastEvent = appAudioEvt_t::evtInformationNotify;
    // The worker waits this long for a wake-up before it looks at the queue again.
    static constexpr int32_t workerWaitMs = 500;
    static constexpr uint32_t telemetryRate = 48000;

    struct telemetryPlayEntry {
        std::shared_ptr<audioPlayer> player;
        std::shared_ptr<playSourceRAWStream> source;
        std::string msid;
        std::atomic<bool> enabled{false};
    };
    struct audioDeviceEntry {
        std::string label;
        int32_t maxInputChannels = 0;
        int32_t maxOutputChannels = 0;
        int32_t deviceIndex = -1;
    };

    audioController(kvApp::kvApplication& app, std::shared_ptr<audioOutput> output);
    ~audioController() override;
    audioController(const audioController&) = delete;
    audioController& operator=(const audioController&) = delete;

    void playEvent(int32_t event) override;
    void telemetryPlay(const std::string& msid, const int8_t* samples, size_t count, uint32_t sampleRate) override;

    void reEnumerate();
    int32_t getOutputDevice(bool reEnumerate) override;
    double getMasterVolume() const override { return masterVolume_.load(); }
    kvApp::taskControl* getTaskControl() const override;
    audioOutput& output() override { return *output_; }
    std::mutex& libraryMutex() override { return paMutex_; }
    kvApp::kvApplication& application() const { return app_; }

    std::shared_ptr<audioPlayer> makePlayer();
    size_t rebuildTelemetryPlayers();
    // A fresh copy of the event's decoded sound, reading from its start; empty
    // when the file is missing or undecodable (the next request tries again).
    std::shared_ptr<playSourceFile> getEventSource(int32_t event);
    void removeFinishedPlayers();
    // The test tone on a player of its own.
    void playTestTone();

    // What the device list holds now, for the choice list and the tests.
    std::vector<audioDeviceEntry> devices() const;
    size_t playersCount() const;
    // Null for an unknown session.
    const telemetryPlayEntry* telemetryEntry(const std::string& msid) const;
    bool isInert() const { return !workerThread_; }

    // The empty title for a value out of range.
    static std::string eventTitle(int32_t event);
    static std::string eventSoundPath(int32_t event);
    // "<" host API name "> " device name.
    static std::string deviceLabel(int32_t hostApiType, const std::string& name);

private:
    void eventWorker();
    void declareOptions();
    std::string appKey(const std::string& shortKey) const;
    void reloadMasterVolume();
    void reloadTelemetryOptions(telemetryPlayEntry& entry);
    void setRegister(uint8_t slot, uint64_t value);
    // Runs one library call under the library mutex.
    template <typename F>
    auto locked(F&& call) {
        std::lock_guard lock(paMutex_);
        return call();
    }

    std::list<telemetryPlayEntry> telemetryEntries_;
    std::mutex paMutex_;
    std::mutex queueMutex_;
    std::deque<int32_t> eventQueue_;
    std::mutex cacheMutex_;
    std::unordered_map<int32_t, std::shared_ptr<playSourceFile>> eventSources_;
    kvApp::kvApplication& app_;
    std::shared_ptr<audioOutput> output_;
    bool initialized_ = false; // the library started; without it the controller stays inert
    std::atomic<double> masterVolume_{1.0};
    std::optional<std::thread> workerThread_;
    std::atomic<bool> stopRequested_{false};
    kvUtils::signalWaiter wakeSignal_;
    std::atomic<dsiObject_t*> debugRegisters_{nullptr};
    mutable std::mutex devicesMutex_;
    std::vector<audioDeviceEntry> devices_;
    std::string defaultDeviceLabel_;
    mutable std::mutex playersMutex_;
    std::vector<std::shared_ptr<audioPlayer>> players_;
};

// The controller of the station: on the PortAudio output.
std::shared_ptr<kvApp::audioServices> makeAudioController(kvApp::kvApplication& app);

} // namespace audio
