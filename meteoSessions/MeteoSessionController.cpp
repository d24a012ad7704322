/*
 * Carries one sounding session from raw samples to stored records. Bytes from the linked tuner
 * channel or locator enter receiveTelemetry and go to the decoder. Its records come back through
 * collectDecodedData, which stamps them, fills in a position and, if the flight state accepts
 * them, stores and processes them under the table's write lock. A worker thread does what must not
 * wait for a record: a moved start index, overdue recovery blocks and the lost-signal check. The
 * constructor starts that thread, while init must follow to create the state controller, link the
 * hardware and make the decoder. Telemetry holds the decoder lock shared, and replacing the
 * decoder takes it exclusively.
 */
#include "meteoSessions/MeteoSessionController.h"

#include "application/appEvents.h"
#include "appCore/audioServices.h"
#include "appCore/formatServices.h"
#include "appCore/kvAppConfiguration.h"
#include "appCore/kvApplication.h"
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "application/taskControl.h"
#include "logControl/dsiRegistry.h"
#include "logControl/processLogger.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/hwLocatorBase.h"
#include "hardware/hwTunerBase.h"
#include "hardware/simulating/simulators/simulatorBase.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "geoMath/egmCorrectorInterpolator.h"
#include "geoMath/geoUtils.h"
#include "meteoSessions/msStateControl/replayFollowingClock.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "meteoSessions/msTelemetryProcessing/processingRequests.h"
#include "meteoSessions/sessionDiagnosticTags.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/msClock.h"
#include "utilities/sessionStateFlags.h"
#include "utilities/stringUtils.h"
#include "utilities/timeUtils.h"
#include "utilities/translationMarks.h"

#include <chrono>
#include <cmath>
#include <cstring>

KV_LOG_GROUP("msess", "Meteo session controller", 4);

namespace meteoSession {

using namespace sessionStates;
using namespace telemetryProcessing;

namespace {

// Serves two purposes in checkTimeError: how far the error must grow past the remembered one
// before the warning is raised again, and the level below which the warning is closed.
constexpr double timeErrorStep = 1.25; // s

// The requests for the geodetic position and the two heights that a position still lacks.
uint32_t missingPositionParts(const kvBaseTypes::zmTelemetryPartCoordRecord& position, uint32_t geodetic,
                              uint32_t correctedHeight, uint32_t geopotentialHeight) {
    // A part that is already valid contributes no bit. With only wgs84Valid set, the result is
    // correctedHeight | geopotentialHeight.
    return (position.wgs84Valid ? 0 : geodetic) | (position.heightCorrectedValid ? 0 : correctedHeight) |
           (position.geopotentialHeightValid ? 0 : geopotentialHeight);
}

// Does nothing without a task or without debug registers, so callers need no test of their own.
// The worker writes its loop count to slot 2 and the step it has reached to slot 3, which shows
// where a stalled thread stands.
void setDiag(kvApp::taskElement* task, int slot, uint64_t value) {
    if (task && task->getDebugRegisters())
        task->getDebugRegisters()->values[slot].store(value);
}

} // namespace

// The order of the body matters: the table's hooks, the clocks and the empty last record are in
// place before the worker thread starts, and ready_ is set last. Until then wakeDelayedTasks
// returns at once. Without application options the session makes a holder of its own, so options_
// has a parent to link to in either case.
MeteoSessionController::MeteoSessionController(const std::string& uid,
                                               std::shared_ptr<kvOptions::kvOptionsHolder> appOptions,
                                               kvApp::kvApplication* app, int32_t index)
    : uid_(uid), appOptions_(appOptions ? std::move(appOptions)
                                        : std::make_shared<kvOptions::kvOptionsHolder>("app", app)),
      options_(std::make_shared<kvOptions::kvOptionsLinkedCollection>(uid_, appOptions_)), app_(app),
      telemetry_(std::make_shared<telemetryDataClass>(true, true, uid_ + ".tm", app, this)),
      processing_(this), index_(index), timeSource_(std::make_unique<kvUtils::monotonicTime>()),
      completion_(this) {
    telemetryDataClass::sessionHooks_t hooks;
    hooks.wakeWorker = [this] { wakeDelayedTasks(); };
    hooks.sessionOptions = [this] { return makeOptionsSnapshot(); };
    // The table links the restored holder to itself under its own lock.
    hooks.linkSessionOptions = [this](const telemetryDataClass::optionsPtr_t& holder) {
        options_->setOverlayHolder(holder);
    };
    telemetry_->setSessionHooks(std::move(hooks));
    // Gives a reading only while the simulator is in its playing state. A stopped or missing
    // simulator gives an empty reading, which replayPlays takes as live operation. The simulator's
    // address tells one source from another.
    replaySource_ = [this]() -> sessionStates::replayFollowingClock::reading_t {
        auto hardware = getHardware();
        auto simulator = hardware ? hardware->getSimulator() : nullptr;
        if (!simulator || simulator->getState() != simulator::simulatorPlaying)
            return {};
        return {simulator.get(), simulator->playbackSeconds()};
    };
    // Built from two functions: the replay's reading and, in seconds, the interval timer. The
    // clock is shared because the time source below and the state controller each hold a copy of
    // the pointer.
    flightClock_ = std::make_shared<sessionStates::replayFollowingClock>(
        [this] { return replayReading(); },
        [] { return double(kvOptions::intervalTimer::nowMs()) / 1000.0; });
    // Records without a time of their own count on the flight's clock, so a
    // fast replay stamps them at the recording's pace.
    timeSource_ =
        std::make_unique<kvUtils::monotonicTime>(kvUtils::systemClockTimeOfDay, [clock = flightClock_] {
            // The flight clock counts seconds and the time source wants whole milliseconds:
            // 12.3456 s becomes 12346.
            return uint64_t(std::llround(clock->now() * 1000.0));
        });
    lastRecord_.clear();
    // Minus one marks the record as empty. The lastRecord callback made in init relies on it when
    // it asks for a counter of zero or more.
    lastRecord_.addingCounter = -1;
    worker_ = std::thread([this] { delayedTaskWorker(); });
    updateAscentNumberPreview();
    ready_.store(true);
}

// Teardown runs against the flow of data. The worker is joined first, since it uses the table and
// the state controller. Then the receivers are removed, so that no delivery can reach the decoder
// when it is dropped. The table's hooks and the state controller, which both hold this session's
// plain pointer, go last.
MeteoSessionController::~MeteoSessionController() {
    endRunBackRun();
    ready_.store(false);
    stopWorker_.store(true);
    {
        // Taking the mutex orders the flag before the wake-up, so the wait cannot miss it.
        std::lock_guard lock(workerMutex_);
    }
    workerWake_.notify_all();
    if (worker_.joinable())
        worker_.join();
    // No delivery reaches this session once these return.
    if (tunerChannel_)
        tunerChannel_->removeTelemetryReceiver(this);
    if (locator_)
        locator_->removeTelemetryReceiver(this);
    tunerChannel_.reset();
    locator_.reset();
    decoder_.reset();
    // Views may keep the table longer than the session; its hooks point here.
    if (telemetry_)
        telemetry_->setSessionHooks({});
    stateController_.reset();
    {
        std::lock_guard lock(warningMutex_);
        timeWarning_.reset();
    }
}

// Does the part of the set-up that needs a shared pointer to the session, so it cannot run in the
// constructor. The configuration callbacks lock a weak pointer on each call and answer with an
// empty title, false or an unchanged height once the session is gone.
void MeteoSessionController::init(const std::shared_ptr<MeteoSessionController>& self) {
    self_ = self;
    if (app_ && app_->getConfiguration()) {
        kvApp::sessionTreeSources_t sources;
        std::weak_ptr<MeteoSessionController> weak = self;
        sources.session = self;
        sources.uid = uid_;
        sources.title = [weak]() -> dt::trString {
            auto s = weak.lock();
            return s ? dt::trString(s->getTitle()) : dt::trString();
        };
        sources.options = options_;
        sources.hasLocator = [weak] {
            auto s = weak.lock();
            return s && !s->getLocator().expired();
        };
        sources.reinitDecoder = [weak] {
            if (auto s = weak.lock())
                s->reinitDecoder(false);
        };
        sources.lastRecord = [weak](kvBaseTypes::zmTelemetryRecordStruct& record) {
            auto s = weak.lock();
            if (!s)
                return false;
            // This differs from the empty record's -1, so getLastRecord copies even a record that
            // holds nothing yet. The test for zero or more then rejects that one, and the caller
            // gets false until a first record has been published.
            record.addingCounter = -2;
            return s->getLastRecord(record) && record.addingCounter >= 0;
        };
        sources.invalidateStationPosition = [weak] {
            if (auto s = weak.lock())
                s->invalidateStationPosition();
        };
        sources.seaLevelHeight = [weak](double wgs84, double lat, double lon) {
            auto s = weak.lock();
            const auto geoid = s ? s->getEgmInterpolator() : nullptr;
            // Without a geoid model the WGS84 height is returned unchanged, so the result is then
            // a height above the ellipsoid and not above sea level.
            return geoid ? geoid->seaLevelHeight(wgs84, lat, lon) : wgs84;
        };
        sources.storeArchiveFormatsTable =
            [weak](std::shared_ptr<kvOptions::tableDescriptorHandlerStd> table) {
                if (auto s = weak.lock())
                    s->setArchiveFormatsTable(std::move(table));
            };
        app_->getConfiguration()->buildConfigurationSession(sources);
    }
    {
        // The controller gets its clock before it is published under the mutex, so other threads
        // see either no controller or one that is ready to use.
        auto controller = std::make_shared<sessionStates::stateControllerFlyUp>(this, uid_ + ".st", app_);
        // The flight's time-outs run on the recording's time while a replay plays.
        controller->setClock([clock = flightClock_] { return clock->now(); });
        std::lock_guard lock(stateMutex_);
        stateController_ = std::move(controller);
    }
    // Samples can arrive as soon as the hardware is linked. One that comes before the next line
    // finds no decoder, and receiveTelemetry then creates it itself.
    relinkHardware();
    reinitDecoder(false);
    if (app_)
        egmInterpolator_ = app_->getEgmInterpolator(0);
    if (kvApp::formatServices* formats = app_ ? app_->getFormatServices() : nullptr)
        formats->registerDefaultConfigs({app_->getConfigurationTree().get(), getUid(), app_});
}

std::shared_ptr<sessionStates::stateControllerFlyUp> MeteoSessionController::getStateController() const {
    // Returns a copy of the pointer, so the caller can go on using the controller after the mutex
    // is released.
    std::lock_guard lock(stateMutex_);
    return stateController_;
}

std::shared_ptr<egm2008::correctorInterpolator> MeteoSessionController::getEgmInterpolator() const {
    return egmInterpolator_;
}

uint32_t MeteoSessionController::currentStateFlags() const {
    auto controller = getStateController();
    // Zero means that no state bit is set. Before init has made a controller, collectDecodedData
    // therefore accepts no record into the table, though it still publishes it as the latest.
    return controller ? controller->stateFlags() : 0;
}

std::shared_ptr<MeteoSessionController> MeteoSessionController::sharedSelf() const {
    // self_ is empty until init has run; until then the application is asked for the pointer. The
    // result may be null, and callers have to test it.
    if (auto self = self_.lock())
        return self;
    return app_ ? app_->getSharedPtr(this) : nullptr;
}

std::shared_ptr<kvApp::textMacroHardware> MeteoSessionController::getMacroHardware() const {
    return getHardware();
}

template <typename T>
std::shared_ptr<T> MeteoSessionController::linked(const std::shared_ptr<T>& link) const {
    // The argument is a reference to the member itself, so it is read only here, under the mutex.
    // The returned copy keeps the object alive while relinkHardware swaps the link on another
    // thread.
    std::lock_guard lock(linksMutex_);
    return link;
}

std::shared_ptr<hardware::zmBaseStationHardware> MeteoSessionController::getHardware() const {
    return linked(hardware_);
}

std::shared_ptr<hardware::hwTunerBase> MeteoSessionController::getTuner() const {
    return linked(tuner_);
}

std::weak_ptr<hardware::hwTunerChannelBase> MeteoSessionController::getTunerChannel() const {
    return linked(tunerChannel_);
}

std::shared_ptr<soundingSource> MeteoSessionController::getSoundingSource() const {
    return sourceOfSession(sharedSelf());
}

std::weak_ptr<hardware::hwLocatorBase> MeteoSessionController::getLocator() const {
    return linked(locator_);
}

kvApp::taskControl* MeteoSessionController::decoderTasks() const {
    return app_ ? app_->getTaskControl() : nullptr;
}

bool MeteoSessionController::applicationRunning() const {
    // A session without an application counts as running, so a decoder can work without one.
    return !app_ || app_->isRunning();
}

std::shared_ptr<kvApp::kvAppConfiguration> MeteoSessionController::decoderConfiguration() const {
    return app_ ? app_->getConfiguration() : nullptr;
}

notifications::notifications* MeteoSessionController::decoderNotifications() const {
    return app_ ? app_->getNotifications() : nullptr;
}

bool MeteoSessionController::locatorSample(kvBaseTypes::RaeVector_t& out) const {
    const auto locator = getLocator().lock();
    // False either when no locator is linked or when the locator has no sample to give; the caller
    // cannot tell the two apart.
    return locator && locator->getRae(out);
}

void MeteoSessionController::showOnLocator(const zmDecoders::keyedTextTable& texts) {
    if (const auto locator = getLocator().lock())
        locator->setStatusTexts(texts);
}

std::shared_ptr<kvApp::textMacroData> MeteoSessionController::getMacroData() const {
    return telemetry_;
}

std::shared_ptr<kvOptions::tableDescriptorHandlerStd> MeteoSessionController::archiveFormatsTable() const {
    std::lock_guard lock(archiveTableMutex_);
    return archiveFormatsTable_;
}

void MeteoSessionController::setArchiveFormatsTable(
    std::shared_ptr<kvOptions::tableDescriptorHandlerStd> table) {
    std::lock_guard lock(archiveTableMutex_);
    archiveFormatsTable_ = std::move(table);
}

// ---- hardware and decoder ------------------------------------------------------

void MeteoSessionController::relinkHardware() {
    KVLOGO_I << "Relinking hardware to session...";
    // An empty uid is a valid setting and means a session without hardware: the old links are
    // removed and nothing takes their place.
    const std::string hardwareUid = options_->getString("hardware", std::string());
    // The receiver lists are left outside the links mutex: a delivery under a
    // list's mutex takes the links mutex.
    std::shared_ptr<hardware::hwTunerChannelBase> oldChannel;
    {
        std::lock_guard lock(linksMutex_);
        oldChannel = std::move(tunerChannel_);
        tunerChannel_.reset();
    }
    if (oldChannel)
        oldChannel->removeTelemetryReceiver(this);
    oldChannel.reset();

    std::shared_ptr<hardware::zmBaseStationHardware> hardware;
    if (!hardwareUid.empty()) {
        KVLOGO_I << "Linking hardware to session " << uid_ << ": " << hardwareUid;
        hardware = app_ ? app_->findHardware(hardwareUid) : nullptr;
        KVLOGO_I << "Linking hardware to session " << uid_ << ": " << hardwareUid
                 << " resultrefs = " << hardware.use_count();
    } else {
        KVLOGO_I << "No need to link hardware.";
    }

    std::shared_ptr<hardware::hwTunerBase> tuner;
    if (hardware) {
        tuner = hardware->getTuner();
        KVLOGO_I << "Linking tuner to session " << uid_ << ": " << hardwareUid
                 << " resultrefs = " << tuner.use_count();
    } else {
        KVLOGO_I << "No need to link tuner.";
    }

    // The default of -1 means that no channel is chosen, while channel 0 is a valid choice. The
    // locator further down does not depend on this option: it is linked whenever the hardware has
    // one.
    const int64_t channelNumber = options_->getLLong("tunerchannel", int64_t(-1));
    std::shared_ptr<hardware::hwTunerChannelBase> channel;
    if (hardware && channelNumber >= 0 && tuner) {
        channel = tuner->getChannel(static_cast<int>(channelNumber));
        KVLOGO_I << "Linking tuner channel to session " << uid_ << ": " << hardwareUid
                 << "channel: " << channelNumber << " resultrefs = " << channel.use_count();
    } else {
        KVLOGO_I << "No need to link tuner channel.";
    }

    // Same order as for the channel: the link is taken out under the mutex, and the receiver is
    // removed after the mutex is released.
    std::shared_ptr<hardware::hwLocatorBase> oldLocator;
    {
        std::lock_guard lock(linksMutex_);
        oldLocator = std::move(locator_);
        locator_.reset();
    }
    if (oldLocator)
        oldLocator->removeTelemetryReceiver(this);
    oldLocator.reset();
    std::shared_ptr<hardware::hwLocatorBase> locator = hardware ? hardware->getLocator() : nullptr;

    {
        // The new links are stored before the session registers as a receiver. The first delivery
        // needs them, because receiveTelemetry takes the frequency and signal level from the
        // linked channel and drops samples without them.
        std::lock_guard lock(linksMutex_);
        hardware_ = hardware;
        tuner_ = tuner;
        tunerChannel_ = channel;
        locator_ = locator;
    }
    if (channel)
        channel->addTelemetryReceiver(this);
    if (locator)
        locator->addTelemetryReceiver(this);
}

void MeteoSessionController::reinitDecoder(bool keepExisting) {
    // The exclusive lock waits until running deliveries, which hold the lock shared, have left the
    // decoder. A caller must not hold the shared lock itself, or it would wait for its own
    // release.
    std::unique_lock lock(decoderLock_);
    if (keepExisting && decoder_)
        return;
    // The old decoder is destroyed before the new one is created, so two never exist side by side
    // for this session. If the application cannot create the type, the session stays without a
    // decoder and the next delivery tries again.
    decoder_.reset();
    const std::string typeId = options_->getString("decoder", std::string());
    if (app_)
        decoder_ = app_->createDecoder(typeId, this);
    reloadDecoderOptions(typeId);
    // Time stamps start afresh with the new decoder instead of continuing the old one's series.
    timeSource_->reset();
    KVLOGO_I << "Initializde decoder for session " << uid_ << ": " << typeId
             << " result = " << (decoder_ ? "true" : "false");
}

void MeteoSessionController::reloadDecoderOptions(const std::string& typeId) {
    // The coefficients are kept per application and decoder type. An application id of "app" and a
    // type of "x" read "app.x.decopts.rcorr.k1" and the matching k2 and k3. A missing option
    // counts as 0.0.
    const std::string prefix = (app_ ? app_->getAppId() : std::string(kvApp::kvApplication::defaultAppId)) +
                               "." + typeId + ".decopts.rcorr.";
    // All three are read before the mutex is taken and stored together, so getRadCorrCoefficients
    // never returns a mix of old and new values.
    const std::array<double, 3> k{appOptions_->getDouble(prefix + "k1", 0.0),
                                  appOptions_->getDouble(prefix + "k2", 0.0),
                                  appOptions_->getDouble(prefix + "k3", 0.0)};
    {
        std::lock_guard lock(radCorrMutex_);
        radCorrCoefficients_ = k;
    }
    KVLOGO_I << "Rad correction coefficients reloaded for decoder " << typeId << " and session " << uid_
             << ":"
             << " k1 = " << k[0] << " k2 = " << k[1] << " k3 = " << k[2];
}

std::array<double, 3> MeteoSessionController::getRadCorrCoefficients() const {
    std::lock_guard lock(radCorrMutex_);
    return radCorrCoefficients_;
}

void MeteoSessionController::destroyDecoder() {
    decoder_.reset();
}

int MeteoSessionController::getDecoderState() const {
    std::shared_lock lock(decoderLock_);
    // A session without a decoder reports the same state as a decoder that receives no signal.
    return decoder_ ? decoder_->getDecoderStatus() : zmDecoders::decoderNoSignal;
}

uint64_t MeteoSessionController::decoderDroppedSamples() const {
    std::shared_lock lock(decoderLock_);
    return decoder_ ? decoder_->droppedSamples() : 0;
}

std::shared_ptr<kvOptions::optionsInterface> MeteoSessionController::sessionOptions() const {
    return options_;
}

bool MeteoSessionController::hasDecoder() const {
    std::shared_lock lock(decoderLock_);
    return decoder_ != nullptr;
}

int MeteoSessionController::receiveTelemetry(const int8_t* bytes, uint32_t count,
                                             kvBaseTypes::telemetryAttributes_t* attributes) {
    // hasDecoder releases its shared lock before reinitDecoder asks for the exclusive one; keeping
    // it across the call would deadlock. The decoder can change between these steps, so it is
    // tested again below under the lock that stays held for the delivery.
    if (!hasDecoder()) {
        KVLOGO_W << "Empty decoder on session " << uid_ << ", try reinit...";
        reinitDecoder(false);
    }
    if (terminated_.load())
        return 0;
    std::shared_lock lock(decoderLock_);
    if (!decoder_)
        return 0;
    // Local copies of the links are used from here on, so a relink during the delivery cannot free
    // the channel or locator in the middle of it.
    const auto channel = linked(tunerChannel_);
    const auto locator = linked(locator_);
    // Frequency and signal level come only from the linked tuner channel.
    zmDecoders::signalRecord_t signal;
    if (channel) {
        const auto frequency = channel->getFrequency();
        const auto rssi = channel->getRssi();
        signal.frequency = frequency.value;
        signal.frequencyValid = frequency.valid;
        signal.signalLevel = rssi.value;
        signal.signalLevelValid = rssi.valid;
    }
    // Both values are required. Samples are dropped here when no channel is linked, even if they
    // come from the locator, because only a channel fills in these fields.
    if (!signal.frequencyValid || !signal.signalLevelValid) {
        KVLOGO_W << "freq or rssi invalid, thus no telemetry given to decoder input";
        return 0;
    }
    if (locator)
        if (auto set = locator->getHardware())
            set->getUid().copy(signal.hardwareId, sizeof signal.hardwareId);
    // A recording (a tuner's replay or a locator's log) may wait for the decoder.
    if ((attributes && attributes->replayed) || (channel && channel->deliversRecording()))
        decoder_->putRecordedData(bytes, count, this, signal, attributes);
    else
        decoder_->putData(bytes, count, this, signal, attributes);
    // Only samples that were given to the decoder are played. Without attributes the sample rate
    // is passed as 0.
    if (kvApp::audioServices* audio = app_ ? app_->getAudio() : nullptr)
        audio->telemetryPlay(uid_, bytes, count,
                             attributes ? static_cast<uint32_t>(attributes->sampleRate) : 0);
    // Each way out of this method returns 0, so the result does not tell whether the samples were
    // decoded.
    return 0;
}

// Feeds samples whose signal data the caller supplies. Unlike receiveTelemetry it neither creates
// a missing decoder nor tests frequency and level, and it plays no audio. False means that the
// session is terminated or has no decoder.
bool MeteoSessionController::decodeSamples(const int8_t* samples, uint32_t count,
                                           const zmDecoders::signalRecord_t& signal,
                                           kvBaseTypes::telemetryAttributes_t* attributes) {
    if (terminated_.load())
        return false;
    std::shared_lock lock(decoderLock_);
    if (!decoder_)
        return false;
    decoder_->putData(samples, count, this, signal, attributes);
    return true;
}

std::shared_ptr<hardware::hwTunerChannelBase>
MeteoSessionController::lockTunerChannel(const std::weak_ptr<MeteoSessionController>& session) {
    // Null when the session is gone as well as when it has no channel. The caller holds the
    // returned channel alive, but not the session.
    auto s = session.lock();
    return s ? s->getTunerChannel().lock() : nullptr;
}

std::shared_ptr<hardware::hwLocatorBase>
MeteoSessionController::lockLocator(const std::weak_ptr<MeteoSessionController>& session) {
    auto s = session.lock();
    return s ? s->getLocator().lock() : nullptr;
}

void MeteoSessionController::sondeCompletionSignal(int signal) {
    completion_.setSignal(signal);
}

// ---- delayed-task thread ---------------------------------------------------------

void MeteoSessionController::wakeDelayedTasks() {
    // True only between the end of the constructor and the start of the destructor. Outside that
    // span a wake-up is dropped.
    if (!ready_.load())
        return;
    {
        // Set under the mutex: the thread tests the flag and starts waiting in one step.
        std::lock_guard lock(workerMutex_);
        workPending_ = true;
    }
    workerWake_.notify_one();
}

bool MeteoSessionController::stopRequest(bool query, bool force, dt::trString* refusal) {
    // A forced request skips the state test. A mere query gets the answer and changes nothing, so
    // a caller can ask first and stop later. The refusal text is written only when the answer is
    // false and the caller passed a place for it.
    if (!force) {
        auto controller = getStateController();
        if (controller && !(controller->stateFlags() & stMayStopTask)) {
            if (refusal)
                *refusal =
                    KV_TR("meteoSession::MeteoSessionController", "Can not terminate session in this state!");
            return false;
        }
    }
    if (query)
        return true;
    {
        // Wakes the worker, so that it tests its stop conditions now and not only after the idle
        // time has run out.
        std::lock_guard lock(workerMutex_);
        workPending_ = true;
    }
    workerWake_.notify_one();
    return true;
}

void MeteoSessionController::delayedTaskWorker() {
    // Without task control the thread ends here. The destructor still joins it, as a finished
    // thread stays joinable.
    kvApp::taskControl* tasks = app_ ? app_->getTaskControl() : nullptr;
    if (!tasks)
        return;
    auto task = tasks->createTask(KV_TR("meteoSession::MeteoSessionController", "Delayed tasks worker"));
    if (!task)
        return;
    // Like waitRun, but a session destroyed before the application runs must not hang here.
    while (!app_->isRunning()) {
        if (stopWorker_.load() || tasks->isShuttingDown())
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    // The callback holds this session's plain pointer. It is taken off again at the end of the
    // thread, which the destructor waits for.
    task->setStopCallback(
        [this](bool query, bool force, dt::trString* refusal) { return stopRequest(query, force, refusal); });
    task->sleep(1000, 1100);
    setDiag(task.get(), 0, 1);
    setDiag(task.get(), 1, static_cast<uint64_t>(index_));
    uint64_t loops = 0;
    // The mutex is held throughout the loop except while waiting and during
    // delayedTasksProcessing. The processing must run without it, because table changes made there
    // come back through the wake-up hook, which takes the same mutex.
    std::unique_lock lock(workerMutex_);
    for (;;) {
        setDiag(task.get(), 2, ++loops);
        setDiag(task.get(), 3, 1);
        // Read in each round, so a changed idle time counts from the next wait. The heartbeat is
        // given 100 more than the longest wait: 1100 for an idle time of 1000 ms.
        const auto idle = std::chrono::milliseconds(workerIdleMs_.load());
        task->heartbeat(0, static_cast<uint32_t>(idle.count() + 100));
        // A wake-up given while the thread was busy, or before it first got
        // here, is seen by the predicate before any wait.
        workerWake_.wait_for(lock, idle, [this, tasks] {
            return workPending_ || stopWorker_.load() || tasks->isShuttingDown();
        });
        task->heartbeat(1, 1100);
        // Tested before any work, so a wake-up that comes from the destructor does not start
        // another round.
        if (stopWorker_.load() || terminated_.load() || tasks->isShuttingDown())
            break;
        // Cleared before the work starts. A wake-up during the processing sets it again and the
        // next wait returns at once; clearing it afterwards would lose that wake-up.
        workPending_ = false;
        lock.unlock();
        setDiag(task.get(), 3, 2);
        // Runs after a timeout as well as after a wake-up, which is what lets the lost-signal
        // check work when no records arrive.
        delayedTasksProcessing(task.get());
        setDiag(task.get(), 3, 3);
        lock.lock();
    }
    lock.unlock();
    task->setStopCallback({});
}

void MeteoSessionController::delayedTasksProcessing(kvApp::taskElement* task) {
    std::shared_ptr<telemetryDataClass> table = telemetry_;
    if (!table)
        return;
    setDiag(task, 4, static_cast<uint32_t>(table->stateFlags()));
    setDiag(task, 3, 256);
    // This first look at the flag spares the write lock in the usual case. applyMovedStart tests
    // it again under the lock, since another holder may have dealt with it meanwhile.
    if (table->stateFlags() & telemetryDataClass::stateStartIndexChanged) {
        setDiag(task, 3, 257);
        const auto lock = table->lockWrite();
        setDiag(task, 3, 258);
        applyMovedStart(*table, lock);
        setDiag(task, 3, 259);
    }
    setDiag(task, 3, 260);
    // The recovery file takes fresh blocks when it is written; the copy kept for a critical fault
    // is renewed once per save interval, not at every record (a hand-over looks over the whole
    // flight). The saver hands the blocks over before every file, an interval of ticks of about a
    // second apart, so this thread steps in only when nobody has for longer than that (no files,
    // or the saver held up): comparing the flight twice an interval would gain nothing.
    constexpr auto saverAllowance = std::chrono::seconds(2);
    // An option of zero or less counts as one second. With the default of 5 this thread steps in
    // when the last hand-over is more than 7 seconds old.
    const auto interval =
        std::chrono::seconds(std::max<int64_t>(1, appOptions_->getLLong("app.recovery.store.interval", 5)));
    if ((table->stateFlags() & telemetryDataClass::stateDataChanged) &&
        table->recoveryHandOverOlderThan(interval + saverAllowance)) {
        setDiag(task, 3, 261);
        // Cleared before the blocks are saved, so a change that arrives during the save sets it
        // again and is picked up by a later round.
        table->setStateFlags(telemetryDataClass::stateDataChanged, false);
        setDiag(task, 3, 262);
        table->saveRecoveryBlocks(noLockHeld, [task](int32_t mark, int32_t value) {
            // The cast through uint32_t keeps a negative mark from filling the upper half of the
            // register: -1 is added as 4294967295. The added constants tell these values from the
            // others written to the same slots.
            setDiag(task, 4,
                    static_cast<uint64_t>(static_cast<uint32_t>(mark)) + diagnosticTags::recoveryMark);
            setDiag(task, 5,
                    static_cast<uint64_t>(static_cast<uint32_t>(value)) + diagnosticTags::recoveryValue);
        });
        setDiag(task, 3, 263);
    }
    // A sonde that went silent sends no record that could end its flight, so
    // the lost-signal completion is watched from here.
    if (auto states = getStateController()) {
        states->handRestoredState();
        states->checkLostSignal();
    }
}

// ---- station position ------------------------------------------------------------

void MeteoSessionController::getStationPosition(kvBaseTypes::EcefVector_t* out,
                                                kvBaseTypes::Wgs84Coord_t* outGeo) {
    // Keeps the position in both coordinate forms and converts it only after an option has
    // changed. The change counter covers all of the session's options, so an unrelated change also
    // causes one fresh reading. Either output may be null.
    std::lock_guard lock(stationMutex_);
    // The counter is taken before the values. If an option changes while they are being read, the
    // stamp is already out of date and the next call reads them again.
    const int32_t counter = options_->changeCounter();
    if (stationStamp_ != counter) {
        stationGeo_.lat = options_->getDouble("station.pos.lat", 0.0);
        stationGeo_.lon = options_->getDouble("station.pos.lon", 0.0);
        stationGeo_.alt = options_->getDouble("station.pos.alt", 0.0);
        stationStamp_ = counter;
        geoUtils::wgs84_to_ecef(stationGeo_, stationEcef_);
    }
    if (out)
        *out = stationEcef_;
    if (outGeo)
        *outGeo = stationGeo_;
}

void MeteoSessionController::invalidateStationPosition() {
    std::lock_guard lock(stationMutex_);
    // Makes the stamp differ from the change counter, provided the counter does not take this
    // value, so the next getStationPosition reads the options again.
    stationStamp_ = -3;
}

// ---- decoded record intake -----------------------------------------------------

bool MeteoSessionController::collectDecodedData(kvBaseTypes::zmTelemetryRecordStruct& record,
                                                kvBaseTypes::telemetryAttributes_t* attributes) {
    KVLOGO_V << "Data received, have ecef: " << record.coord.ecefValid
             << ", temp: " << record.humiTemp.temperatureNoRadCorr << ", hum: " << record.humiTemp.humidity;

    // Only records marked as live get a time here. One without attributes, or one from a replay,
    // stays without a reference time and can then be stored only in a state that accepts
    // everything.
    if (!record.referenceTimeValid && attributes && attributes->replayed == 0) {
        KVLOGO_V << "Try to collecting data without date and time";
        const bool replaying = replayPlays();
        // Live again after a replay that ran ahead: the system clock sets the time anew.
        if (stampsFollowReplay_.exchange(replaying) && !replaying)
            timeSource_->reset();
        record.referenceTime = timeSource_->stabilizedGMTReferencedTimeGet();
        record.referenceTimeValid = true;
        // The system clock does not keep a fast replay's pace: their gap is no clock error.
        if (!replaying)
            checkTimeError();
    }

    // A position sent by the sonde takes precedence; the locator's angles and range are used only
    // when it is missing. The origin flag records that the position was derived, and the station's
    // own position enters the result.
    if (record.raeValid && !record.coord.ecefValid) {
        record.originFlags |= kvBaseTypes::originLocatorRae;
        kvBaseTypes::EcefVector_t station;
        kvBaseTypes::Wgs84Coord_t stationGeo;
        getStationPosition(&station, &stationGeo);
        kvBaseTypes::EcefVector_t result;
        geoUtils::rae_to_ecef(station, stationGeo, record.rae, result);
        KVLOGO_V << " RAE(LOCATOR) to ECEF calculation: "
                 << " locator.az=" << record.rae.azimuth << " locator.el=" << record.rae.elevation
                 << " locator.range=" << record.rae.range << "    "
                 << " station.lat=" << stationGeo.lat << " station.lon=" << stationGeo.lon
                 << " station.alt=" << stationGeo.alt << "    "
                 << " ECEF.X=" << result.x << " ECEF.Y=" << result.y << " ECEF.Z=" << result.z;
        record.coord.ecef = result;
        record.coord.ecefValid = true;
    }

    // Has to follow the locator conversion, since the requests depend on ecefValid and would
    // otherwise leave out the track calculations.
    addRequests(record.recalcFlags, processingRequestsFor(record));

    // fetch_add returns the old value, so at a count of 41 this record gets 42. Records that
    // arrive on two threads at once still get different numbers, which getLastRecord needs to tell
    // them apart.
    record.addingCounter = recordCounter_.fetch_add(1) + 1;
    record.systemTime = wallClockNow();
    record.systemTimeValid = true;

    // Stays zero unless the sonde reports its date, and zero means no date below. The year comes
    // as two digits: 24 in value[2] gives 2024.
    double flyOutDate = 0;
    if (record.extended.type == kvBaseTypes::extendedTelemetryRecord::typeNowDate &&
        record.referenceTimeValid)
        flyOutDate = kvUtils::dateToTime(static_cast<uint16_t>(2000 + record.extended.value[2]),
                                         record.extended.value[1], record.extended.value[0]);

    std::shared_ptr<telemetryDataClass> table = telemetry_;
    // The flags are read once, so the tests in this method agree with each other even if the state
    // changes meanwhile. storeRecord and walkSpecialPoints read them afresh.
    auto controller = getStateController();
    const uint32_t state = controller ? controller->stateFlags() : 0;
    bool accepted = false;
    if (table) {
        const bool hasPosition = record.coord.ecefValid || record.coord.wgs84Valid;
        // A state with stAcceptAll takes any record. One with only stAcceptWithPosition needs both
        // a position and a reference time, so a record that carries nothing but sensor values is
        // then not stored.
        accepted = (hasPosition && record.referenceTimeValid && (state & stAcceptWithPosition)) ||
                   (state & stAcceptAll);
        // The date is passed on even when the record itself is not accepted. The second argument
        // is true once the session has left the pre-flight states.
        if (flyOutDate > 0)
            sessionAttributes(*table).flyOutDateBySonde(flyOutDate, !(state & stPreFlight));
    }

    bool shown = false;
    bool ranBack = false;
    if (accepted) {
        if (state & stPreparing)
            storeSondeInfo(record);
        // The change is announced, and the worker woken, as the section ends.
        shown = storeRecord(*table, record, ranBack);
        // The detection takes the state controller's mutex before the table's
        // lock, so it runs after the section.
        if (controller && !ranBack)
            controller->meteosessionDataReceivedNew(this);
        postStateEvent(true);
    }
    // A record the flight has passed is not shown as the latest either.
    if (!shown && !ranBack) {
        // A record that is not stored is still calculated on its own and published, so the latest
        // values can be followed before the flight accepts data. Nothing went through the table
        // here, so the worker is woken directly.
        processing_.prepareNewRecord(record);
        publishLastRecord(record);
        if (ready_.load())
            wakeDelayedTasks();
    }
    // True for records that were not accepted or ran back as well; the result does not say that
    // the record was stored.
    return true;
}

bool MeteoSessionController::storeRecord(telemetryDataClass& table,
                                         const kvBaseTypes::zmTelemetryRecordStruct& record, bool& ranBack) {
    // One write section covers the comparison with the last record, the append, the processing and
    // the special points, so no other holder of the lock sees a record half processed.
    const auto lock = table.lockWrite();
    // A replay started again or seeked back, or a restore behind the sonde's
    // stream, brings records the flight has passed: they would fold back
    // into the profile. The sondes' clocks give the time of day, so a step
    // back by nearly a day is midnight passing, not a record running back.
    kvBaseTypes::zmTelemetryRecordStruct previous;
    // The difference is folded into half a day either way. From 86399 s to 5 s it is -86394, which
    // folds to +6 and passes as midnight. From 3600 s to 3590 s it stays -10 and the record is
    // refused. An equal time gives 0 and is refused too, and a jump ahead of more than half a day
    // counts as a step back. The test applies only in flight and only when both times are valid.
    ranBack = (currentStateFlags() & stInFlight) && record.referenceTimeValid &&
              table.getRecord(previous, -1, &lock) && previous.referenceTimeValid &&
              !(std::remainder(record.referenceTime - previous.referenceTime, kvUtils::secondsPerDay) > 0);
    if (ranBack) {
        recordsRanBack_.fetch_add(1);
        ranBackRun_.fetch_add(1);
        return false;
    }
    // A record that passes ends the run, so a whole series of refused records gives one warning
    // with their number instead of one each.
    endRunBackRun();
    table.appendRecord(record, &lock);
    processing_.processNewRecords(table, &lock);
    // The record is read back after the processing, so the published copy holds the calculated
    // values and not just what the decoder delivered.
    kvBaseTypes::zmTelemetryRecordStruct last;
    const bool stored = table.getRecord(last, -1, &lock);
    if (stored)
        publishLastRecord(last);
    walkSpecialPoints(table, lock);
    return stored;
}

bool MeteoSessionController::applyMovedStart(telemetryDataClass& table, const tableLock& lock) {
    // Taken under the lock: whoever holds it next sees the flight processed from its new start.
    if (!(table.stateFlags() & telemetryDataClass::stateStartIndexChanged))
        return false;
    // Cleared before the recalculation and under the table's lock, so the same move of the start
    // is not processed twice by the worker and another caller.
    table.setStateFlags(telemetryDataClass::stateStartIndexChanged, false);
    // The recalculation drops the special points; they are found again in the same section.
    processing_.recalculateAll(table, &lock);
    walkSpecialPoints(table, lock);
    return true;
}

void MeteoSessionController::walkSpecialPoints(telemetryDataClass& table, const tableLock& lock) {
    // The state as it is now: a switch made meanwhile by the operator counts.
    const uint32_t now = currentStateFlags();
    // A completed flight is walked to its very end and marked as final by the true argument. A
    // running one is walked only as far as the stable index, since the records after it may still
    // change. Negative indexes are tested before the cast, because -1 as size_t would be a huge
    // index.
    if (now & stCompleted) {
        const int32_t end = table.endIndex();
        if (end >= 0)
            table.indexDataProcessDataToIdx(static_cast<size_t>(end), true, &lock);
    } else if (now & stTrackSpecialPoints) {
        const int64_t stable = getStableEndIndex(lock);
        if (stable >= table.beginIndex() && stable >= 0)
            table.indexDataProcessDataToIdx(static_cast<size_t>(stable), false, &lock);
    }
}

void MeteoSessionController::endRunBackRun() {
    // The exchange reads and clears the count in one step, so a run is reported once even if two
    // threads get here together. A count of zero logs nothing.
    if (const uint64_t run = ranBackRun_.exchange(0))
        KVLOGO_W << "Session " << uid_ << ": " << run
                 << " records not after the last stored one in time were not stored";
}

uint32_t MeteoSessionController::processingRequestsFor(const kvBaseTypes::zmTelemetryRecordStruct& record) {
    // Asks only for what can be calculated from the record and is not there yet. A record with
    // nothing but a raw ECEF position gets the raw track, the unfiltered track, and the geodetic
    // position and both heights for each.
    uint32_t requests = newRecordRequests;
    const auto& raw = record.coord;
    const auto& filtered = record.coordFilt;
    if (raw.ecefValid) {
        requests |= rawTrackRequests |
                    missingPositionParts(raw, reqGeodeticRaw, reqCorrectedHeightRaw, reqGeopotentialRaw);
        if (!filtered.ecefValid)
            requests |=
                unfilteredTrackRequests |
                missingPositionParts(filtered, reqGeodeticFilt, reqCorrectedHeightFilt, reqGeopotentialFilt);
    }
    const auto& sensors = record.humiTemp;
    // Radiation correction and dew point are asked for only when there is a temperature to start
    // from. Humidity alone leads to its own filter requests and nothing else.
    if (sensors.temperatureNoRadCorrValid) {
        if (!record.humiTempFilt.temperatureNoRadCorrValid)
            requests |= unfilteredTemperatureRequests;
        if (!sensors.temperatureValid)
            requests |= reqRadCorrRaw;
        if (!sensors.dewPointValid)
            requests |= reqDewPointRaw;
    }
    if (sensors.humidityValid && !record.humiTempFilt.humidityValid)
        requests |= unfilteredHumidityRequests;
    return requests;
}

void MeteoSessionController::checkTimeError() {
    const double error = timeSource_->getGmtRefError();
    const double magnitude = std::fabs(error);
    std::shared_ptr<notifications::notificationElement> done;
    bool raise = false;
    {
        std::lock_guard lock(warningMutex_);
        // The remembered error follows the current one down, so the next rise is measured from the
        // lowest value since the last warning. Starting from 0, an error of 1.3 s warns. An error
        // of 2.0 s then stays quiet, and the next warning comes above 2.55 s. The sign of the
        // error plays no part.
        if (lastTimeError_ > magnitude)
            lastTimeError_ = magnitude;
        if (magnitude > lastTimeError_ + timeErrorStep) {
            lastTimeError_ = magnitude;
            raise = true;
        } else if (magnitude < timeErrorStep) {
            // The warning is taken out under the mutex but closed after it is released, since the
            // buttons of the warning take the same mutex. Raising one waits for the release for
            // the same reason.
            done = std::move(timeWarning_);
            timeWarning_.reset();
            lastTimeError_ = 0;
        }
    }
    if (done)
        done->markDone();
    if (raise)
        raiseTimeWarning(error);
}

void MeteoSessionController::raiseTimeWarning(double error) {
    notifications::notifications* centre = app_ ? app_->getNotifications() : nullptr;
    if (!centre)
        return;
    std::shared_ptr<notifications::notificationElement> element;
    bool created = false;
    {
        std::lock_guard lock(warningMutex_);
        // A warning that is still held is reused and its text renewed, so a growing error updates
        // one notification instead of adding more. Only a newly made one is added to the centre,
        // at the end, when its text and buttons are complete.
        if (!timeWarning_) {
            timeWarning_ = std::make_shared<notifications::notificationElement>(*centre);
            created = true;
        }
        element = timeWarning_;
    }
    element->setContext(trContext)
        .setTitle(KV_TRANSLATE_NOOP("meteoSession::MeteoSessionController", "Time warning"))
        .setKind({2, 7})
        .setPriority(1000)
        .setCategory(1);
    auto actions = std::make_shared<notifications::notifiActions>();
    // In flight the warning has no buttons. The empty list still goes to setActions below, so a
    // warning first shown before the launch does not keep its offer to reset the time.
    if (currentStateFlags() & stInFlight) {
        element->setText(
            KV_TRANSLATE_NOOP("meteoSession::MeteoSessionController",
                              "Local time error is increased to %1 sec. Telemetry time keepd corrected."));
    } else {
        element->setText(
            KV_TRANSLATE_NOOP("meteoSession::MeteoSessionController",
                              "Local time error is increased to %1 sec. Reset sonde correction time?"));
        std::weak_ptr<MeteoSessionController> weak = self_;
        // The buttons only drop the held warning; they may run after the session is gone.
        auto dropWarning = [weak](notifications::notificationElement* shown, bool reset) {
            if (auto s = weak.lock()) {
                {
                    std::lock_guard lock(s->warningMutex_);
                    // Compared with the notification whose button was pressed, so a late click on
                    // an old warning does not drop a newer one.
                    if (s->timeWarning_.get() == shown)
                        s->timeWarning_.reset();
                }
                if (reset)
                    s->timeSource_->reset();
            }
            return int(notifications::resultDone);
        };
        notifications::notifiAction_t resetAction;
        resetAction.code = "1";
        resetAction.caption = KV_TR("meteoSession::MeteoSessionController", "Reset");
        resetAction.callback = [dropWarning](notifications::notifiAction_t*,
                                             notifications::notificationElement* e) {
            return dropWarning(e, true);
        };
        notifications::notifiAction_t ignoreAction;
        ignoreAction.code = "2";
        ignoreAction.caption = KV_TR("meteoSession::MeteoSessionController", "Ignore");
        ignoreAction.isDefault = true;
        ignoreAction.callback = [dropWarning](notifications::notifiAction_t*,
                                              notifications::notificationElement* e) {
            return dropWarning(e, false);
        };
        actions->push_back(std::move(resetAction));
        actions->push_back(std::move(ignoreAction));
    }
    // The error keeps its sign here, although checkTimeError compares magnitudes, so the text can
    // show a negative number. It has one decimal.
    element->setTextArg(kvUtils::doubleToText(error, 1));
    element->setActions(actions, false);
    element->setVisible(true, true);
    if (created)
        centre->add(element);
}

std::shared_ptr<notifications::notificationElement> MeteoSessionController::getTimeWarning() const {
    std::lock_guard lock(warningMutex_);
    return timeWarning_;
}

void MeteoSessionController::replaceTimeSource(std::unique_ptr<kvUtils::monotonicTime> source) {
    // A null source is ignored and the current one stays, so timeSource_ can be used without a
    // test.
    if (source)
        timeSource_ = std::move(source);
}

void MeteoSessionController::setReplaySource(sessionStates::replayFollowingClock::replaySource_t source) {
    std::lock_guard lock(replaySourceMutex_);
    replaySource_ = std::move(source);
}

sessionStates::replayFollowingClock::reading_t MeteoSessionController::replayReading() {
    std::unique_lock lock(replaySourceMutex_);
    // The source is copied and called after the mutex is released. The default one takes the links
    // mutex on its way to the hardware, and setReplaySource may swap the stored function
    // meanwhile.
    const auto source = replaySource_;
    lock.unlock();
    return source ? source() : sessionStates::replayFollowingClock::reading_t{};
}

bool MeteoSessionController::replayPlays() {
    return replayReading().source != nullptr;
}

void MeteoSessionController::setWallClockShift(double seconds) {
    std::lock_guard lock(flightTimeMutex_);
    wallClockShift_.store(seconds);
    // A replay's clock anchored before the shift would keep the old date.
    flightTimeAnchored_ = false;
}

double MeteoSessionController::wallClockNow() const {
    // The shift is added at each reading, so setting it moves the times of later records but not
    // of those already stamped.
    return kvUtils::timeNowRaw() + wallClockShift_.load();
}

double MeteoSessionController::flightTimeNow() {
    const bool replaying = replayPlays();
    const double clock = flightClock_->now();
    std::lock_guard lock(flightTimeMutex_);
    // Live, the anchor is renewed at each call and the result is simply the wall clock. During a
    // replay the anchor stays and the flight clock adds the elapsed time. Anchored at 1000 with
    // the clock at 50, a clock of 80 gives 1030, even if only 3 real seconds have passed.
    if (!replaying || !flightTimeAnchored_) {
        flightTimeAnchor_ = wallClockNow();
        flightClockAnchor_ = clock;
        flightTimeAnchored_ = true;
    }
    return flightTimeAnchor_ + (clock - flightClockAnchor_);
}

void MeteoSessionController::publishLastRecord(const kvBaseTypes::zmTelemetryRecordStruct& record) {
    std::lock_guard lock(lastRecordMutex_);
    lastRecord_ = record;
    // Stored after the record and under the same mutex. A reader that sees the new counter and
    // then takes the mutex finds the record that belongs to it or a later one.
    lastRecordCounter_.store(record.addingCounter);
}

bool MeteoSessionController::getLastRecord(kvBaseTypes::zmTelemetryRecordStruct& inOut) const {
    // The counter is compared first so that the usual "nothing new" answer takes no lock.
    if (inOut.addingCounter == lastRecordCounter_.load())
        return false;
    std::lock_guard lock(lastRecordMutex_);
    // Tested again under the mutex, because the first comparison was made without it. On false the
    // caller's record is left as it was.
    if (inOut.addingCounter == lastRecord_.addingCounter)
        return false;
    inOut = lastRecord_;
    return true;
}

void MeteoSessionController::postStateEvent(bool telemetryCollected) {
    if (!app_)
        return;
    // Without a shared pointer to the session no event is posted. This can happen before init,
    // when the application does not know the session yet.
    auto self = sharedSelf();
    if (!self)
        return;
    if (telemetryCollected)
        app_->postEvent(new events::telemetryCollected(std::move(self)));
    else
        app_->postEvent(new events::sessionStateChanged(std::move(self)));
}

} // namespace meteoSession
