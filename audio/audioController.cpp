#include "audio/audioController.h"

#include "appCore/kvAppConfiguration.h"
#include "appCore/kvApplication.h"
#include "application/taskControl.h"
#include "audio/audioProgressCodes.h"
#include "audio/code/playSourceTest.h"
#include "audio/code/portAudioOutput.h"
#include "logControl/dsiRegistry.h"
#include "logControl/processLogger.h"
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "utilities/translationMarks.h"

#include <algorithm>
#include <chrono>
#include <iterator>

KV_LOG_GROUP("audctl", "Audio controller", 5);

namespace audio {

namespace {

constexpr const char* outputDeviceKey = "audio.out.def";
constexpr const char* testToneKey = "audio.out.test";
constexpr const char* masterVolumeKey = "audio.out.vol";
constexpr const char* eventKeyPrefix = "audio.evt.";
constexpr const char* telemetryKeyPrefix = "audio.tlp.";
constexpr const char* sysDataFolder = "zmSysData";
constexpr double percent = 100.0;

struct eventInfo_t {
    const char* title;
    const char* file;
};

const eventInfo_t eventTable[] = {
    {"None", ""},
    {"Start flying", "eventFlying.mp3"},
    {"Start falling", "eventFalling.mp3"},
    {"Fly completed", "eventCompleted.mp3"},
    {"Notify with errors", "eventNotifyErr.mp3"},
    {"Notify with actions", "eventNotifyWithAction.mp3"},
    {"Information notify", "eventNotifyOk.mp3"},
};

const char* hostApiTypeName(int32_t type) {
    static const char* const names[] = {"Dev",       "DSound", "MME",  "ASIO",   "SndMgr",
                                        "CoreAudio", nullptr,  "OSS",  "ALSA",   "AL",
                                        "BeOS",      "WDMKS",  "JACK", "WASAPI", "ASHPI"};
    if (type < 0 || type >= static_cast<int32_t>(std::size(names)))
        return nullptr;
    return names[type];
}

} // namespace

std::string audioController::eventTitle(int32_t event) {
    return event >= 0 && event <= lastEvent ? eventTable[event].title : "";
}

std::string audioController::eventSoundPath(int32_t event) {
    const std::string file = event > 0 && event <= lastEvent ? eventTable[event].file : "";
    return std::string(".") + "/" + sysDataFolder + "/" + file;
}

std::string audioController::deviceLabel(int32_t hostApiType, const std::string& name) {
    // A type without a name shows its number.
    const char* type = hostApiTypeName(hostApiType);
    return "<" + (type ? std::string(type) : "#" + std::to_string(hostApiType)) + "> " + name;
}

audioController::audioController(kvApp::kvApplication& app, std::shared_ptr<audioOutput> output)
    : app_(app), output_(std::move(output)) {
    const int32_t initResult = locked([&] { return output_->initialize(); });
    if (initResult != outputCodes::noError) {
        KVLOGO_E << "ERROR: Pa_Initialize returned errord: " << initResult;
        return;
    }
    initialized_ = true;
    KVLOGO_I << "PortAudio version: " << locked([&] { return output_->version(); });
    KVLOGO_I << "Version text: " << locked([&] { return output_->versionText(); });
    reEnumerate();
    rebuildTelemetryPlayers();
    declareOptions();
    workerThread_.emplace([this] { eventWorker(); });
}

audioController::~audioController() {
    stopRequested_.store(true);
    wakeSignal_.notify();
    if (workerThread_) {
        if (workerThread_->joinable())
            workerThread_->join();
        workerThread_.reset();
    }
    telemetryEntries_.clear();
    {
        std::lock_guard lock(playersMutex_);
        for (const auto& player : players_)
            player->stop();
    }
    for (;;) {
        {
            std::lock_guard lock(playersMutex_);
            if (std::all_of(players_.begin(), players_.end(), [](const auto& p) { return p->isFinished(); }))
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
        std::lock_guard lock(playersMutex_);
        for (const auto& player : players_)
            player->stopAndWait();
        players_.clear();
    }
    if (initialized_)
        locked([&] { return output_->terminate(); });
}

kvApp::taskControl* audioController::getTaskControl() const {
    return app_.getTaskControl();
}

std::string audioController::appKey(const std::string& shortKey) const {
    return app_.getAppId() + "." + shortKey;
}

void audioController::setRegister(uint8_t slot, uint64_t value) {
    if (dsiObject_t* registers = debugRegisters_.load())
        dsiSetObjectValue(registers, slot, value);
}

// ---- devices -------------------------------------------------------------------

void audioController::reEnumerate() {
    std::lock_guard devicesLock(devicesMutex_);
    devices_.clear();
    const int32_t count = locked([&] { return output_->deviceCount(); });
    const int32_t defaultDevice = locked([&] { return output_->defaultOutputDevice(); });
    if (count <= 0) {
        KVLOGO_W << "ERROR: Pa_GetDeviceCount returned " << count;
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const auto info = locked([&] { return output_->deviceInfo(i); });
        if (!info || info->hostApiType < 0)
            continue;
        const char* type = hostApiTypeName(info->hostApiType);
        KVLOGO_V << " audio device # " << i << ": " << info->name << "   type: " << (type ? type : "")
                 << "   max inp ch: " << info->maxInputChannels
                 << "   max out ch: " << info->maxOutputChannels;
        audioDeviceEntry entry{deviceLabel(info->hostApiType, info->name), info->maxInputChannels,
                               info->maxOutputChannels, i};
        if (i == defaultDevice)
            defaultDeviceLabel_ = entry.label;
        devices_.push_back(std::move(entry));
    }
}

std::vector<audioController::audioDeviceEntry> audioController::devices() const {
    std::lock_guard lock(devicesMutex_);
    return devices_;
}

int32_t audioController::getOutputDevice(bool reEnumerateFirst) {
    if (reEnumerateFirst)
        reEnumerate();
    {
        std::lock_guard lock(devicesMutex_);
        const auto options = app_.getOptions();
        const std::string label = options ? options->getStringOr(appKey(outputDeviceKey), defaultDeviceLabel_)
                                          : defaultDeviceLabel_;
        for (const auto& device : devices_)
            if (device.label == label)
                return device.deviceIndex;
    }
    return locked([&] { return output_->defaultOutputDevice(); });
}

// ---- players ---------------------------------------------------------------------

std::shared_ptr<audioPlayer> audioController::makePlayer() {
    auto player = std::make_shared<audioPlayer>(*this);
    std::lock_guard lock(playersMutex_);
    players_.push_back(player);
    return player;
}

size_t audioController::playersCount() const {
    std::lock_guard lock(playersMutex_);
    return players_.size();
}

void audioController::removeFinishedPlayers() {
    setRegister(progress::helperSlot, progress::removeEntered);
    std::vector<std::shared_ptr<audioPlayer>> leaving;
    setRegister(progress::helperSlot, progress::removeLocking);
    {
        std::lock_guard lock(playersMutex_);
        for (auto it = players_.begin(); it != players_.end();) {
            if (it->use_count() == 1 && (*it)->isFinished()) {
                leaving.push_back(std::move(*it));
                it = players_.erase(it);
            } else {
                ++it;
            }
        }
    }
    setRegister(progress::helperSlot, progress::removeScanned);
    // Destroyed here, outside the list's lock.
    leaving.clear();
}

size_t audioController::rebuildTelemetryPlayers() {
    static const std::string playerName = "Meteo session telemetry to audio player";
    const size_t count = app_.sessionsCount();
    auto entry = telemetryEntries_.begin();
    for (size_t i = 0; i < count; ++i) {
        if (entry != telemetryEntries_.end()) {
            const double volume = entry->player ? entry->player->getVolume() : 1.0;
            if (entry->player)
                entry->player->stop();
            entry->player = makePlayer();
            entry->player->setSource(entry->source, playerName);
            entry->player->setVolume(volume);
            ++entry;
            continue;
        }
        const auto session = app_.getSession(i);
        telemetryPlayEntry& added = telemetryEntries_.emplace_back();
        added.source = std::make_shared<playSourceRAWStream>(1, telemetryRate);
        added.player = makePlayer();
        added.player->setSource(added.source, playerName);
        added.msid = session ? session->getUid() : std::string();
    }
    return count;
}

const audioController::telemetryPlayEntry* audioController::telemetryEntry(const std::string& msid) const {
    for (const auto& entry : telemetryEntries_)
        if (entry.msid == msid)
            return &entry;
    return nullptr;
}

void audioController::playTestTone() {
    makePlayer()->setSource(std::make_shared<playSourceTest>(), "Test playing");
}

// ---- events --------------------------------------------------------------------------

void audioController::playEvent(int32_t event) {
    KVLOGO_D << "Adding event to play q, evt=" << eventTitle(event);
    const auto options = app_.getOptions();
    if (!options || !options->getBool(appKey(eventKeyPrefix + std::to_string(event)), false))
        return;
    // Without a worker nothing would ever take it.
    if (isInert())
        return;
    {
        std::lock_guard lock(queueMutex_);
        eventQueue_.push_back(event);
    }
    wakeSignal_.notify();
}

std::shared_ptr<playSourceFile> audioController::getEventSource(int32_t event) {
    std::lock_guard lock(cacheMutex_);
    setRegister(progress::helperSlot, progress::cacheLocked);
    std::shared_ptr<playSourceFile>& cached = eventSources_[event];
    if (!cached) {
        setRegister(progress::helperSlot, progress::sourceLoading);
        cached = std::make_shared<playSourceFile>(eventSoundPath(event), asfAuto);
        setRegister(progress::helperSlot, progress::sourceMade);
        if (!cached->isReady()) {
            cached.reset();
            setRegister(progress::helperSlot, progress::sourceNotReady);
        }
        setRegister(progress::helperSlot, progress::sourceLoadDone);
    }
    setRegister(progress::helperSlot, progress::makingResult);
    return cached ? std::make_shared<playSourceFile>(*cached) : nullptr;
}

void audioController::eventWorker() {
    kvApp::taskControl* tasks = app_.getTaskControl();
    auto task = tasks ? tasks->createTask(KV_TR("audio::audioController", "Audio manager")) : nullptr;
    if (!task || !task->waitRun([this] { return stopRequested_.load(); }))
        return;
    debugRegisters_.store(task->getDebugRegisters());
    while (!stopRequested_.load() && !tasks->isShuttingDown()) {
        setRegister(progress::cycleSlot, progress::cycleTop);
        std::optional<int32_t> event;
        {
            std::lock_guard lock(queueMutex_);
            if (!eventQueue_.empty()) {
                event = eventQueue_.front();
                eventQueue_.pop_front();
            }
        }
        setRegister(progress::cycleSlot, progress::queueLooked);
        if (event) {
            const std::string title = eventTitle(*event);
            setRegister(progress::cycleSlot, progress::beforeGetSource);
            auto source = getEventSource(*event);
            setRegister(progress::cycleSlot, progress::afterGetSource);
            if (source) {
                setRegister(progress::cycleSlot, progress::sourceFound);
                KVLOGO_D << "Make player for evt=" << title << "...";
                auto player = makePlayer();
                setRegister(progress::cycleSlot, progress::afterMakePlayer);
                if (player) {
                    setRegister(progress::cycleSlot, progress::beforeSetSource);
                    player->setSource(std::move(source), "Event audio");
                } else {
                    KVLOGO_E << "Can not make player for evt=" << title;
                }
            } else {
                KVLOGO_E << "Can not get source for evt=" << title;
            }
        }
        setRegister(progress::cycleSlot, progress::beforeRemoveFinished);
        removeFinishedPlayers();
        setRegister(progress::cycleSlot, progress::beforeWait);
        task->heartbeat(kvApp::taskElement::idle, workerWaitMs * 4);
        wakeSignal_.waitFor(workerWaitMs);
        task->heartbeat(kvApp::taskElement::working, workerWaitMs * 4);
        setRegister(progress::cycleSlot, progress::afterWait);
    }
    debugRegisters_.store(nullptr);
}

void audioController::telemetryPlay(const std::string& msid, const int8_t* samples, size_t count,
                                    uint32_t sampleRate) {
    KVLOGO_V << "Telemetry play: "
             << " msid=" << msid << " samples=" << count << " ptr=" << static_cast<const void*>(samples)
             << " samplerate=" << sampleRate;
    for (auto& entry : telemetryEntries_) {
        if (entry.msid != msid || !entry.enabled.load())
            continue;
        KVLOGO_V << "Putting data to stream: "
                 << " msid=" << msid << " samples=" << count << " ptr=" << static_cast<const void*>(samples)
                 << " samplerate=" << sampleRate;
        entry.source->putSamples(samples, count, 1, sampleRate);
    }
}

// ---- options ----------------------------------------------------------------------------

void audioController::reloadMasterVolume() {
    const auto options = app_.getOptions();
    if (options)
        masterVolume_.store(options->getDouble(appKey(masterVolumeKey), masterVolume_.load() * percent) /
                            percent);
}

void audioController::reloadTelemetryOptions(telemetryPlayEntry& entry) {
    const auto options = app_.getOptions();
    if (!options)
        return;
    const std::string prefix = appKey(telemetryKeyPrefix + entry.msid);
    entry.enabled.store(options->getBool(prefix + ".en", false));
    if (entry.player)
        entry.player->setVolume(options->getDouble(prefix + ".vol", entry.player->getVolume() * percent) /
                                percent);
}

void audioController::declareOptions() {
    auto configuration = app_.getConfiguration();
    if (!configuration)
        return;
    const std::string appId = app_.getAppId();
    auto declare = [&](const std::string& page, const std::string& group, const std::string& key,
                       int32_t type, int32_t order, const std::string& caption) {
        auto d = configuration->makeDescriptor(appId, kvOptions::ownerApplication);
        if (!d)
            return d;
        d->setPage(page).setKey(key).setValueType(type).setOrder(order).setCaption(caption).setOwnerClass(
            trContext);
        if (!group.empty())
            d->setGroup(group);
        return d;
    };

    if (auto d = declare("Audio", "", outputDeviceKey, kvOptions::dvtString, 10, "Output device")) {
        std::string fallback;
        {
            std::lock_guard lock(devicesMutex_);
            fallback = defaultDeviceLabel_;
        }
        d->setDefaultString(fallback)
            .setChoicesBuilder([this](kvOptions::kvOptionDescriptor::choices_t& choices) {
                choices.clear();
                reEnumerate();
                std::lock_guard lock(devicesMutex_);
                for (const auto& device : devices_)
                    if (device.maxOutputChannels > 0)
                        choices.emplace_back(device.label, device.label);
            })
            .setChangeHandler([this](kvOptions::kvOptionDescriptor&) {
                rebuildTelemetryPlayers();
                return 0;
            });
        d->commit(configuration.get(), d);
    }
    if (auto d = declare("Audio", "", testToneKey, kvOptions::dvtButton, 11, "Test output device")) {
        d->setAction([this](kvOptions::kvOptionDescriptor&) { playTestTone(); });
        d->commit(configuration.get(), d);
    }
    if (auto d = declare("Audio", "", masterVolumeKey, kvOptions::dvtDouble, 12, "Master volume level (%)")) {
        d->setDefaultDouble(percent).setChangeHandler([this](kvOptions::kvOptionDescriptor&) {
            reloadMasterVolume();
            return 0;
        });
        d->commit(configuration.get(), d);
    }
    reloadMasterVolume();

    int32_t n = 1;
    for (auto& entry : telemetryEntries_) {
        const std::string group = "Telemetry playing, session " + std::to_string(n);
        const std::string prefix = telemetryKeyPrefix + entry.msid;
        telemetryPlayEntry* target = &entry;
        auto reload = [this, target](kvOptions::kvOptionDescriptor&) {
            reloadTelemetryOptions(*target);
            return 0;
        };
        if (auto d = declare("Audio", group, prefix + ".en", kvOptions::dvtBool, 30 + 10 * (n - 1),
                             "Play telemetry audio")) {
            d->setDefaultBool(false).setChangeHandler(reload);
            d->commit(configuration.get(), d);
        }
        if (auto d = declare("Audio", group, prefix + ".vol", kvOptions::dvtDouble, 31 + 10 * (n - 1),
                             "Telemetry volume")) {
            d->setDefaultDouble(percent).setChangeHandler(reload);
            d->commit(configuration.get(), d);
        }
        reloadTelemetryOptions(entry);
        ++n;
    }

    for (int32_t event = 1; event <= lastEvent; ++event)
        if (auto d = declare("Audio/Events", "Play audio on events", eventKeyPrefix + std::to_string(event),
                             kvOptions::dvtBool, 12, eventTitle(event))) {
            d->setDefaultBool(true);
            d->commit(configuration.get(), d);
        }
}

std::shared_ptr<kvApp::audioServices> makeAudioController(kvApp::kvApplication& app) {
    return std::make_shared<audioController>(app, makePortAudioOutput(KV_THIS_LOG_GROUP));
}

} // namespace audio
