#include "hardware/hwTunerBase.h"

#include "logControl/processLogger.h"
#include "hardware/hwComponents/hwComponentTypes.h"
#include "utilities/translationMarks.h"

KV_LOG_GROUP("tunBase", "Tuner base", 4);

namespace hardware {

namespace {

constexpr int32_t channelSampleRate = 48000;

template <typename T>
kvBaseTypes::validatableValue<T> readLocked(std::mutex& mutex, const T& value, bool valid) {
    std::lock_guard lock(mutex);
    return {value, valid};
}

} // namespace

dt::trString pairingStateText(unsigned state) {
    static const char* const texts[] = {
        KV_TRANSLATE_NOOP("hardware", "Unpaired"), KV_TRANSLATE_NOOP("hardware", "Pairing in progress..."),
        KV_TRANSLATE_NOOP("hardware", "Pairing fail"), KV_TRANSLATE_NOOP("hardware", "Paired"),
        KV_TRANSLATE_NOOP("hardware", "Unknown")};
    return dt::trString(state < std::size(texts) ? texts[state] : "", "hardware");
}

int modeFromSwitches(bool first, bool second) {
    return (first ? 0 : 1) + (second ? 0 : 2);
}

void switchesFromMode(int mode, bool& first, bool& second) {
    if (mode < 0 || mode > 3)
        return;
    first = (mode & 1) == 0;
    second = (mode & 2) == 0;
}

// ---- hwTunerBase ----------------------------------------------------------

hwTunerBase::hwTunerBase(std::string uid, std::weak_ptr<zmBaseStationHardware> hardware)
    : hwComponentBase(std::move(hardware), "tuner." + uid, componentTypeTuner), uid_(std::move(uid)) {
    KVLOGO_V << "Created tuner-b, uid: " << uid_;
}

hwTunerBase::~hwTunerBase() {
    KVLOGO_V << "Destroyed tuner-b, uid: " << getUid();
}

dt::trString hwTunerBase::getDescription() const {
    return dt::trString("Tuner base class", "hardware::hwTunerBase");
}

std::string hwTunerBase::getClassName() const {
    return "hwTunerBaseClass";
}

std::shared_ptr<hwTunerChannelBase> hwTunerBase::getChannel(int) {
    return nullptr;
}

int hwTunerBase::getChannelsCount() const {
    return 0;
}

std::string hwTunerBase::getUid() const {
    std::lock_guard lock(uidMutex_);
    return uid_;
}

void hwTunerBase::setUid(const std::string& uid) {
    std::lock_guard lock(uidMutex_);
    uid_ = uid;
}

kvBaseTypes::validatableValue<bool> hwTunerBase::getPowerState() const {
    return {false, false};
}

void hwTunerBase::setPower(bool) {}

void hwTunerBase::setPowerOffLock(int) {}

bool hwTunerBase::hasPowerControl() const {
    return true;
}

bool hwTunerBase::isLinkConnected() const {
    return false;
}

stationState_t hwTunerBase::getStationState() const {
    const auto power = getPowerState();
    return {power.valid && power.value, isLinkConnected()};
}

int hwTunerBase::getFoundDevicesCount() const {
    return 0;
}

tunerDeviceInfo_t hwTunerBase::getFoundDevice(int) const {
    return {};
}

int hwTunerBase::getPairingState(const std::string&) const {
    return pairingPaired;
}

int hwTunerBase::startPairing(const std::string&) {
    return 0;
}

int hwTunerBase::cancelPairing(const std::string&) {
    return 0;
}

int hwTunerBase::unpair(const std::string&) {
    return 0;
}

bool hwTunerBase::hasPairing() const {
    return true;
}

void hwTunerBase::auxTunerOperation() {}

// ---- hwTunerChannelBase -----------------------------------------------------

hwTunerChannelBase::hwTunerChannelBase(hwTunerBase* tuner) : tuner_(tuner) {
    KVLOGO_V << "Created tuner channel-b " << static_cast<const void*>(this);
}

hwTunerChannelBase::~hwTunerChannelBase() {
    KVLOGO_V << "Destroyed tuner channel-b " << static_cast<const void*>(this);
}

void hwTunerChannelBase::setFrequency(double) {}

kvBaseTypes::validatableValue<int> hwTunerChannelBase::getLnaMode() const {
    return readLocked(storedMutex_, switchMode_.value, switchMode_.valid);
}

void hwTunerChannelBase::setLnaMode(int) {}

bool hwTunerChannelBase::hasLnaControl() const {
    return false;
}

kvBaseTypes::validatableValue<bool> hwTunerChannelBase::getAfc() const {
    return readLocked(storedMutex_, afc_.value, afc_.valid);
}

void hwTunerChannelBase::setAfc(bool) {}

bool hwTunerChannelBase::hasAttControl() const {
    return false;
}

bool hwTunerChannelBase::hasAgcControl() const {
    return false;
}

kvBaseTypes::validatableValue<bool> hwTunerChannelBase::getAgc() const {
    return {false, true};
}

kvBaseTypes::validatableValue<double> hwTunerChannelBase::getGainLevel() const {
    return {0.0, false};
}

void hwTunerChannelBase::setAgc(bool) {}

kvBaseTypes::validatableValue<double> hwTunerChannelBase::getManualGain() const {
    return {0.0, false};
}

void hwTunerChannelBase::setManualGain(double) {}

kvBaseTypes::validatableValue<int> hwTunerChannelBase::getAttMode() const {
    return hwTunerChannelBase::getLnaMode();
}

void hwTunerChannelBase::setAttMode(int) {}

kvBaseTypes::validatableValue<bool> hwTunerChannelBase::getAuxFlag() const {
    return hwTunerChannelBase::getAfc();
}

kvBaseTypes::validatableValue<double> hwTunerChannelBase::getFrequency() const {
    return readLocked(storedMutex_, frequency_.value, frequency_.valid);
}

kvBaseTypes::validatableValue<double> hwTunerChannelBase::getMinFrequency() const {
    return hwTunerChannelBase::getFrequency();
}

kvBaseTypes::validatableValue<double> hwTunerChannelBase::getMaxFrequency() const {
    return hwTunerChannelBase::getFrequency();
}

kvBaseTypes::validatableValue<float> hwTunerChannelBase::getAfcLevel() const {
    return readLocked(storedMutex_, signalLevel_.value, signalLevel_.valid);
}

kvBaseTypes::validatableValue<float> hwTunerChannelBase::getAuxLevel1() const {
    return hwTunerChannelBase::getAfcLevel();
}

kvBaseTypes::validatableValue<float> hwTunerChannelBase::getRssi() const {
    return hwTunerChannelBase::getAfcLevel();
}

kvBaseTypes::validatableValue<float> hwTunerChannelBase::getAuxLevel2() const {
    return hwTunerChannelBase::getAfcLevel();
}

kvBaseTypes::validatableValue<float> hwTunerChannelBase::getAuxLevel3() const {
    return hwTunerChannelBase::getAfcLevel();
}

rssiScale_t hwTunerChannelBase::getRssiScale() const {
    return {};
}

bool hwTunerChannelBase::hasAfcControl() const {
    return false;
}

bool hwTunerChannelBase::hasSpectrum() const { return false; }

bool hwTunerChannelBase::getSpectrum(tunerChannelInfo_t&) {
    return false;
}

void hwTunerChannelBase::auxChannelOperation() {}

void hwTunerChannelBase::deliverTelemetry(const int8_t* data, uint32_t size) {
    deliverToReceivers(data, size, kvBaseTypes::telemetryAttributes_t{channelSampleRate, 0, 0});
}

void hwTunerChannelBase::storeAfc(kvBaseTypes::validatableValue<bool> value) {
    std::lock_guard lock(storedMutex_);
    afc_ = value;
}

void hwTunerChannelBase::storeSignalLevel(kvBaseTypes::validatableValue<float> value) {
    std::lock_guard lock(storedMutex_);
    signalLevel_ = value;
}

void hwTunerChannelBase::storeFrequency(kvBaseTypes::validatableValue<double> value) {
    std::lock_guard lock(storedMutex_);
    frequency_ = value;
}

void hwTunerChannelBase::storeSwitchMode(kvBaseTypes::validatableValue<int> value) {
    std::lock_guard lock(storedMutex_);
    switchMode_ = value;
}

} // namespace hardware
