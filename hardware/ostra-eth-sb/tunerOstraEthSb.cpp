#include "hardware/ostra-eth-sb/tunerOstraEthSb.h"

#include "appCore/kvAppConfiguration.h"
#include "logControl/processLogger.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/hwComponents/hwComponentFan.h"
#include "hardware/hwComponents/hwComponentPowerLine.h"
#include "hardware/hwComponents/hwComponentTypes.h"
#include "hardware/ostra-eth-sb/common/OstraEthSbFinder.h"
#include "hardware/ostra-eth-sb/common/searchRecords.h"
#include "hardware/ostra-eth-sb/common/tunerUdpConnector.h"
#include "hardware/ostra-eth-sb/serialPortOstraComponent.h"
#include "hardware/ostra-eth-sb/tunerChannelOstraEthSb.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsLinkedCollection.h"
#include "utilities/numberText.h"
#include "utilities/translationMarks.h"

#include <algorithm>
#include <cstring>

KV_LOG_GROUP("tunOstEtSb", "Ostra BS ethernet hardware", 6);

namespace bsOstraEth {

namespace {

constexpr const char* defaultSearchMask = "255.255.255.255";
constexpr uint8_t powerOnByte = 't';
constexpr uint8_t powerOffByte = 'u';
constexpr size_t powerLineRecord = 30;

uint16_t u16At(const uint8_t* p) {
    return uint16_t(p[0] | p[1] << 8);
}

float f32At(const uint8_t* p) {
    float v;
    std::memcpy(&v, p, 4);
    return v;
}

// The component of the set under this type and name when it has the class,
// else a new one registered with the set.
template <typename T>
std::shared_ptr<T> housekeeping(const std::weak_ptr<hardware::zmBaseStationHardware>& weak, const char* type,
                                uint16_t number, std::vector<std::shared_ptr<T>>& list) {
    auto set = weak.lock();
    if (!set)
        return nullptr;
    const std::string name = kvUtils::integerText(int(number));
    for (const auto& c : set->liveComponents())
        if (c->getTypeName() == type && c->getName() == name)
            return std::dynamic_pointer_cast<T>(c);
    if (list.size() <= number)
        list.resize(size_t(number) + 1);
    list[number] = std::make_shared<T>(weak, name);
    set->addComponent(list[number]);
    return list[number];
}

} // namespace

hwTunerClassOstraEthSb::hwTunerClassOstraEthSb(std::string uid, std::weak_ptr<hardware::zmBaseStationHardware> hardware)
    : hardware::hwTunerBase(std::move(uid), hardware) {
    auto set = hardware.lock();
    searchMask_ = set ? set->getOptions()->getString("tunersearchsubnet", std::string()) : defaultSearchMask;
    finder_ = std::make_unique<OstraEthSbFinder>(tunerFinderPort, searchMask_, this);
    connector_ = std::make_unique<OstraUdpConnector>(set ? set->getApp() : nullptr, hardware);
    channel_ = std::make_shared<hwTunerChannelClassOstraEthSb>(hardware, this, "channel-0");
    if (set)
        set->addComponent(channel_);
    // Before the packet handler is installed: the board's serial bytes find their port.
    for (size_t i = 0; i < serialPorts_.size(); ++i) {
        serialPorts_[i] = std::make_shared<serialPortOstraComponent>(hardware, "sport" + kvUtils::integerText(int(i)));
        if (set)
            set->addComponent(serialPorts_[i]);
    }
    finder_->setIpUidChangeCallback(
        [this](std::string u, std::string address) { return ipUidChangeCb(u, address); });
    connector_->setPacketHandler([this](const osvcProtocol::osvcPacket* p) { return PacketReceiveCallback(p); });
    connector_->setConnectionStateHandler([this](bool c) { ConnectionStatChangeCallback(c); });
    finder_->beginWork();
    KVLOGO_I << "Created tuner eth-sb, uid: " << getUid();
    makeConfigDescriptors();
}

hwTunerClassOstraEthSb::~hwTunerClassOstraEthSb() {
    // No callback may reach a half-destroyed tuner.
    finder_.reset();
    connector_.reset();
    KVLOGO_I << "Destroyed tuner eth-sb, uid: " << getUid();
}

std::shared_ptr<hwTunerClassOstraEthSb>
hwTunerClassOstraEthSb::create(const std::string& uid, const std::weak_ptr<hardware::zmBaseStationHardware>& hw) {
    return std::make_shared<hwTunerClassOstraEthSb>(uid, hw);
}

dt::trString hwTunerClassOstraEthSb::getDescription() const {
    return KV_TR("bsOstraEth::hwTunerClassOstraEthSb", "Ostra ethernet single-board tuner");
}

std::string hwTunerClassOstraEthSb::getClassName() const {
    return "hwTunerClassOstraEthSb";
}

std::shared_ptr<hardware::hwTunerChannelBase> hwTunerClassOstraEthSb::getChannel(int index) {
    return index == 0 ? channel_ : nullptr;
}

bool hwTunerClassOstraEthSb::channelSimulating() const {
    return channel_ && channel_->getSimulationMode();
}

kvBaseTypes::validatableValue<bool> hwTunerClassOstraEthSb::getPowerState() const {
    if (channelSimulating())
        return {true, true};
    return {powerOn_.load(), powerKnown_.load()};
}

hardware::stationState_t hwTunerClassOstraEthSb::getStationState() const {
    if (channelSimulating())
        return {true, true};
    return hwTunerBase::getStationState();
}

void hwTunerClassOstraEthSb::setPower(bool on) {
    if (channelSimulating())
        return;
    const uint8_t value = on ? 1 : 0;
    connector_->sendNamedCommand(on ? "PowerOn" : "PowerOff", &value, 1, getStationKey());
}

void hwTunerClassOstraEthSb::setPowerOffLock(int value) {
    connector_->setPowerOffLock(uint8_t(value), getStationKey());
}

int hwTunerClassOstraEthSb::getFoundDevicesCount() const {
    return finder_ ? finder_->getFoundDevicesCount() : 0;
}

hardware::tunerDeviceInfo_t hwTunerClassOstraEthSb::getFoundDevice(int index) const {
    return finder_ ? finder_->getFoundDevice(index) : hardware::tunerDeviceInfo_t{};
}

int hwTunerClassOstraEthSb::getPairingState(const std::string& deviceUid) const {
    return finder_ ? finder_->getPairingState(deviceUid) : 0;
}

int hwTunerClassOstraEthSb::startPairing(const std::string& deviceUid) {
    return finder_ ? finder_->startPairing(deviceUid) : 0;
}

int hwTunerClassOstraEthSb::cancelPairing(const std::string& deviceUid) {
    return finder_ ? finder_->cancelPairing(deviceUid) : 0;
}

int hwTunerClassOstraEthSb::unpair(const std::string& deviceUid) {
    return finder_ ? int(finder_->unpair(deviceUid)) : 0;
}

int hwTunerClassOstraEthSb::getStationKey() const {
    auto options = getHardwareOptions();
    if (!options)
        return 0;
    return int(uint32_t(options->getLLong("osb." + getUid() + ".sak", int64_t(0))));
}

int hwTunerClassOstraEthSb::ipUidChangeCb(const std::string& uid, const std::string& address) {
    KVLOGO_I << "Received station address [" << uid << "]:" << address;
    std::lock_guard lock(uidMutex_);
    if (getUid() == anyUid) {
        KVLOGO_I << "Set ANY station uid to [" << uid << "]";
        setUid(uid);
    }
    if (getUid() == uid && connector_)
        connector_->setRemote(boardPort, address);
    return 1;
}

void hwTunerClassOstraEthSb::ConnectionStatChangeCallback(bool connected) {
    if (connected == linkConnected_.load())
        return;
    KVLOGO_I << "Station connection status changed to " << (connected ? 1 : 0);
    linkConnected_.store(connected);
    if (!connected) {
        std::lock_guard lock(stateMutex_);
        powerKnown_.store(false);
        if (channel_)
            channel_->clearStatusReceived();
    }
}

void hwTunerClassOstraEthSb::StationPoweronStateReceived(bool on) {
    if (!powerKnown_.load())
        KVLOGO_I << "Station power state: " << (on ? 1 : 0);
    powerOn_.store(on);
    powerKnown_.store(true);
}

bool hwTunerClassOstraEthSb::PacketReceiveCallback(const osvcProtocol::osvcPacket* packet) {
    const uint16_t length = packet->payloadLength();
    const uint8_t* p = packet->payload();
    switch (packet->type()) {
    case osvcProtocol::ptFanReport:
        if (length > 8 && u16At(p) == length)
            if (auto fan = getFan(u16At(p + 2)))
                fan->setState(p[4] != 0, u16At(p + 5), u16At(p + 7));
        return true;
    case osvcProtocol::ptTunerStatus: {
        if (length <= 24) {
            KVLOGO_E << "Invalid tuner info packet size: " << length;
            return true;
        }
        const uint16_t n = u16At(p);
        if (length < n)
            return true;
        if (length > n && (p[n] == powerOnByte || p[n] == powerOffByte))
            StationPoweronStateReceived(p[n] == powerOnByte);
        if (channel_)
            channel_->processPacket(packet);
        return true;
    }
    case osvcProtocol::ptTelemetry:
    case osvcProtocol::ptSpectrumBlock:
        // The channel is made before the handler is installed and let go only
        // after the connector has stopped: no reference is taken per packet.
        if (channel_)
            channel_->processPacket(packet);
        return true;
    case osvcProtocol::ptPowerLines: {
        for (size_t k = 0; (k + 1) * powerLineRecord <= length; ++k) {
            const uint8_t* r = p + k * powerLineRecord;
            if (r[29] != k)
                break;
            const float nominal = f32At(r);
            if (nominal >= 0.0f && nominal < 30.0f)
                if (auto line = getPowerLine(uint16_t(k)))
                    line->setState(nominal, f32At(r + 4), f32At(r + 8), f32At(r + 12), f32At(r + 16),
                                   f32At(r + 20), f32At(r + 24), r[28]);
        }
        return true;
    }
    case osvcProtocol::ptIgnored:
        return true;
    case osvcProtocol::ptSerialData:
        if (length > 1)
            if (auto port = getSerialPort(p[0]))
                port->deviceDeliver(p + 1, length - 1u);
        return true;
    default:
        KVLOGO_W << "Unknown packet type " << packet->type();
        return false;
    }
}

std::shared_ptr<hardware::hwComponentFan> hwTunerClassOstraEthSb::getFan(uint16_t number) {
    std::lock_guard lock(componentsMutex_);
    return housekeeping(std::weak_ptr<hardware::zmBaseStationHardware>(getHardware()), hardware::componentTypeFan,
                        number, fans_);
}

std::shared_ptr<hardware::hwComponentPowerLine> hwTunerClassOstraEthSb::getPowerLine(uint16_t number) {
    std::lock_guard lock(componentsMutex_);
    return housekeeping(std::weak_ptr<hardware::zmBaseStationHardware>(getHardware()),
                        hardware::componentTypePowerLine, number, powerLines_);
}

std::shared_ptr<serialPortOstraComponent> hwTunerClassOstraEthSb::getSerialPort(size_t index) const {
    return index < serialPorts_.size() ? serialPorts_[index] : nullptr;
}

void hwTunerClassOstraEthSb::sendSerialData(serialPortOstraComponent& port) {
    for (size_t i = 0; i < serialPorts_.size(); ++i) {
        if (serialPorts_[i].get() != &port)
            continue;
        cport::cpConfiguration line;
        port.getConfig(line);
        const OstraUdpConnector::portSettings_t settings{int(line.baudRate), line.dataBits, line.stopBits,
                                                         line.parity};
        std::lock_guard lock(serialSendMutex_);
        size_t waiting = port.deviceRead(nullptr, 0);
        if (waiting == 0) {
            connector_->sendSerialData(unsigned(i), nullptr, 0, settings, getStationKey());
            continue;
        }
        // Everything that waits now goes, so that no tail stays behind until
        // the holder happens to write again; bounded by what the buffer holds.
        uint8_t chunk[osvcProtocol::serialDataMax];
        for (size_t rounds = hardware::hwComponentComport::bufferSize / sizeof chunk + 1; waiting > 0 && rounds > 0;
             --rounds) {
            const size_t n = port.deviceRead(chunk, std::min(waiting, sizeof chunk));
            if (n == 0)
                break;
            connector_->sendSerialData(unsigned(i), chunk, int(n), settings, getStationKey());
            waiting = port.deviceRead(nullptr, 0);
        }
    }
}

void hwTunerClassOstraEthSb::applyLowQualityOption() {
    auto options = getHardwareOptions();
    if (!options || !channel_)
        return;
    channel_->setLowQuality(options->getBool("binary.log.lowquality", true));
}

void hwTunerClassOstraEthSb::makeConfigDescriptors() {
    auto set = getHardware();
    kvApp::kvAppConfiguration* configuration = set ? set->getApp()->getConfiguration().get() : nullptr;
    if (configuration) {
        std::weak_ptr<hardware::zmBaseStationHardware> weak = set;
        // Through the set: the descriptors may outlive a tuner made again.
        const auto reapply = [weak](kvOptions::kvOptionDescriptor&) {
            if (auto s = weak.lock())
                if (auto tuner = std::dynamic_pointer_cast<hwTunerClassOstraEthSb>(s->getTuner()))
                    tuner->applyLowQualityOption();
            return 0;
        };
        const auto declare = [&](const char* page, const char* key, int32_t type, const char* caption) {
            auto d = configuration->makeDescriptor(set->getUid(), kvOptions::ownerHardware);
            if (d)
                d->setPage(page).setKey(key).setValueType(type).setOwnerClass(trContext).setUserData(this).setCaption(
                    caption);
            return d;
        };
        if (auto d = declare("Hardware binary logging", "binary.log.lowquality", kvOptions::dvtBool,
                             "Low quality binary log (less size)")) {
            d->setOrder(100).setDefaultBool(true).setChangeHandler(reapply);
            d->commit(set->getApp()->getConfiguration(), d);
        }
        if (auto d = declare("Hardware config", "tunersearchsubnet", kvOptions::dvtString, "tuner search mask")) {
            d->setFlags(kvOptions::dfNeedsRestart).setDefaultString(defaultSearchMask).setChangeHandler(reapply);
            d->commit(set->getApp()->getConfiguration(), d);
        }
    }
    applyLowQualityOption();
}

} // namespace bsOstraEth
