#include "hardware/ostra-eth-sb/common/tunerUdpConnector.h"

#include "appCore/kvApplication.h"
#include "application/taskControl.h"
#include "logControl/processLogger.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/hwTunerBase.h"
#include "options/msClock.h"
#include "platform/networkInterfaces.h"
#include "platform/ownSockets.h"
#include "utilities/translationMarks.h"

#include <algorithm>
#include <chrono>
#include <cstring>

KV_LOG_GROUP("ostUdpConn", "Ostra BS udp connector", 4);

namespace bsOstraEth {

namespace {

constexpr uint16_t firstFallbackPort = 21501;
constexpr uint16_t lastFallbackPort = 21699;
constexpr auto ioSlice = std::chrono::milliseconds(30);
constexpr uint32_t heartbeatMs = 130;
constexpr uint32_t idleSleepMs = 100;

std::string endpointText(const asio::ip::udp::endpoint& e) {
    return e.address().to_string() + ":" + std::to_string(e.port());
}

bool sameEndpoint(const asio::ip::udp::endpoint& a, const asio::ip::udp::endpoint& b) {
    if (a.port() != b.port() || a.address().is_v4() != b.address().is_v4())
        return false;
    if (a.address().is_v4())
        return a.address().to_v4() == b.address().to_v4();
    const auto a6 = a.address().to_v6();
    const auto b6 = b.address().to_v6();
    return a6.to_bytes() == b6.to_bytes() && a6.scope_id() == b6.scope_id();
}

} // namespace

OstraUdpConnector::OstraUdpConnector(kvApp::kvApplication* app,
                                     std::weak_ptr<hardware::zmBaseStationHardware> hw)
    : app_(app), hardware_(std::move(hw)) {
    start();
    KVLOGO_V << "Created tuner udp connector: " << static_cast<const void*>(this);
}

OstraUdpConnector::OstraUdpConnector(uint16_t port, const std::string& host, kvApp::kvApplication* app,
                                     std::weak_ptr<hardware::zmBaseStationHardware> hw)
    : app_(app), hardware_(std::move(hw)) {
    setRemote(port, host);
    start();
}

OstraUdpConnector::~OstraUdpConnector() {
    stop_.store(true);
    if (worker_.joinable())
        worker_.join();
    socket_.reset();
    KVLOGO_V << "Destroyed tuner udp connector: " << static_cast<const void*>(this);
}

void OstraUdpConnector::start() {
    lastSettingsCheckMs_ = kvOptions::intervalTimer::nowMs();
    worker_ = std::thread([this] { threadWorker(); });
}

void OstraUdpConnector::setRemote(uint16_t port, const std::string& host) {
    std::lock_guard lock(addressMutex_);
    addressChanged_.store(port != requestedPort_ || host != requestedHost_);
    requestedPort_ = port;
    requestedHost_ = host;
}

void OstraUdpConnector::setPacketHandler(packetHandler_t handler) {
    packetHandler_ = std::move(handler);
}

void OstraUdpConnector::setConnectionStateHandler(connectionHandler_t handler) {
    connectionHandler_ = std::move(handler);
}

void OstraUdpConnector::setFrequency(int, double hz) {
    std::lock_guard lock(settingsMutex_);
    settings_.frequency = static_cast<uint32_t>(static_cast<int32_t>(hz));
    settings_.mask |= osvcProtocol::changeFrequency;
}

void OstraUdpConnector::setAfc(int, int value) {
    std::lock_guard lock(settingsMutex_);
    settings_.afc = static_cast<uint8_t>(value);
    settings_.mask |= osvcProtocol::changeAfc;
}

void OstraUdpConnector::setSwitchPair(uint8_t& first, uint8_t& second, int mode, uint8_t change) {
    std::lock_guard lock(settingsMutex_);
    bool a = first != 0, b = second != 0;
    hardware::switchesFromMode(mode, a, b);
    first = a;
    second = b;
    settings_.mask |= change;
}

void OstraUdpConnector::setLnaMode(int, int mode) {
    setSwitchPair(settings_.lna1, settings_.lna2, mode, osvcProtocol::changeLna);
}

void OstraUdpConnector::setAttMode(int, int mode) {
    setSwitchPair(settings_.att1, settings_.att2, mode, osvcProtocol::changeAtt);
}

bool OstraUdpConnector::sendNamedCommand(const std::string& name, const void* value, size_t valueLength,
                                         int stationKey) {
    if (liveness_.load() <= 0 || name.size() > maxCommandName)
        return false;
    uint8_t keyBytes[4];
    osvcProtocol::putLe(keyBytes, static_cast<uint32_t>(stationKey), 4);
    const uint8_t zero = 0;
    osvcProtocol::osvcSendFrame frame;
    if (!osvcProtocol::buildFrame(
            frame, osvcProtocol::ptNamedCommand,
            {{keyBytes, 4}, {name.data(), name.size()}, {&zero, 1}, {value, valueLength}}))
        return false;
    pushFrame(frame);
    return true;
}

bool OstraUdpConnector::setPowerOffLock(uint8_t value, int stationKey) {
    powerOffLock_.store(value);
    powerOffLockKey_.store(stationKey);
    return sendNamedCommand("PwrOffLock", &value, 1, stationKey);
}

void OstraUdpConnector::sendSerialData(unsigned portIndex, const void* data, int length,
                                       const portSettings_t& settings, int stationKey) {
    if (portIndex > 7)
        return;
    uint8_t record[osvcProtocol::serialDataSize] = {};
    const auto put = [&](size_t at, uint32_t v, int width) { osvcProtocol::putLe(record + at, v, width); };
    size_t count = 0;
    if (data && length > 0) {
        count = std::min(size_t(length), osvcProtocol::serialDataMax);
        std::memcpy(record + 4, data, count);
    }
    put(0, osvcProtocol::serialDataSize, 2);
    put(2, uint32_t(count), 2);
    put(916, uint32_t(stationKey), 4);
    put(920, uint32_t(settings.baudRate), 4);
    record[924] = uint8_t(settings.dataBits);
    record[925] = uint8_t(settings.stopBits);
    record[926] = uint8_t(settings.parity);
    record[927] = uint8_t(portIndex);
    osvcProtocol::osvcSendFrame frame;
    if (osvcProtocol::buildFrame(frame, osvcProtocol::ptSerialDataOut, {{record, sizeof record}}))
        pushFrame(frame);
}

void OstraUdpConnector::clearSendQueue() {
    std::lock_guard lock(queueMutex_);
    queue_.clear();
}

void OstraUdpConnector::pushFrame(const osvcProtocol::osvcSendFrame& frame) {
    std::lock_guard lock(queueMutex_);
    queue_.push_back(frame);
}

bool OstraUdpConnector::popFrame(osvcProtocol::osvcSendFrame& frame) {
    std::lock_guard lock(queueMutex_);
    if (queue_.empty())
        return false;
    frame = queue_.front();
    queue_.pop_front();
    return true;
}

void OstraUdpConnector::flushSettings() {
    std::lock_guard lock(settingsMutex_);
    // The steady clock: a system-time step neither stalls nor floods the settings.
    const int64_t now = kvOptions::intervalTimer::nowMs();
    if (now - lastSettingsCheckMs_ <= int64_t(settingsGateMs))
        return;
    lastSettingsCheckMs_ = now;
    if (!settings_.mask)
        return;
    osvcProtocol::osvcSendFrame frame;
    if (osvcProtocol::buildFrame(frame, osvcProtocol::ptTunerSettings, {{&settings_, sizeof settings_}}))
        pushFrame(frame);
    settings_.mask = 0;
}

void OstraUdpConnector::reportConnection(bool connected) {
    if (!connectionHandler_)
        return;
    try {
        connectionHandler_(connected);
    } catch (...) {
    }
}

void OstraUdpConnector::resetConnection() {
    step1Pending_.store(true);
    step2Pending_.store(true);
    liveness_.store(0);
    reportConnection(false);
}

void OstraUdpConnector::applyRemote() {
    std::lock_guard lock(addressMutex_);
    currentHost_ = requestedHost_;
    currentPort_ = requestedPort_;
    addressChanged_.store(false);
}

bool OstraUdpConnector::openSocket() {
    const auto tryPort = [this](uint16_t port) {
        auto socket = std::make_shared<asio::ip::udp::socket>(io_);
        asio::error_code ec;
        platform::openOwnSocket(*socket, asio::ip::udp::v4(), ec);
        if (!ec)
            socket->bind(asio::ip::udp::endpoint(asio::ip::udp::v4(), port), ec);
        if (ec)
            return false;
        socket_ = socket;
        return true;
    };
    bool bound = tryPort(0);
    for (uint16_t p = firstFallbackPort; !bound && p <= lastFallbackPort; ++p)
        bound = tryPort(p);
    if (!bound)
        return false;
    asio::error_code ec;
    const auto local = socket_->local_endpoint(ec);
    localPort_.store(local.port());
    KVLOGO_I << "Tuner connector on " << local.address().to_string() << ":" << local.port() << " :"
             << static_cast<const void*>(this);
    return true;
}

void OstraUdpConnector::threadWorker() {
    kvOptions::intervalTimer keepAlive(keepAlivePeriodMs);
    if (!app_ || !app_->getTaskControl())
        return;
    kvApp::taskControl& tasks = *app_->getTaskControl();
    auto task = tasks.createTask(KV_TR("bsOstraEth::OstraUdpConnector", "Ostra ethernet connection task"));
    if (!task || !task->waitRun([this] { return stop_.load(); }))
        return;
    if (auto hw = hardware_.lock(); hw && hw->isDisabled()) {
        KVLOGO_W << "Ostra connector interrupted due to disabled hardware";
        return;
    }
    // With no port at all the link stays silent: nothing is sent or received.
    if (!openSocket()) {
        KVLOGO_E << "Tuner connector found no local port";
        return;
    }
    while (!addressChanged_.load()) {
        if (stop_.load()) {
            socket_.reset();
            return;
        }
        task->sleep(idleSleepMs, heartbeatMs);
        if (stop_.load() || tasks.isShuttingDown()) {
            KVLOGO_W << "Stopped, but address not set: " << static_cast<const void*>(this);
            socket_.reset();
            return;
        }
    }
    startReceive();
    while (!stop_.load()) {
        if (addressChanged_.load()) {
            applyRemote();
            resetConnection();
            asio::error_code ec;
            auto address = asio::ip::make_address(currentHost_, ec);
            if (ec)
                address = asio::ip::address_v4::any();
            remote_ = asio::ip::udp::endpoint(address, currentPort_);
            KVLOGO_D << "Tuner connector remote set: " << currentHost_ << ":" << currentPort_ << " :"
                     << static_cast<const void*>(this);
        }
        task->heartbeat(kvApp::taskElement::working, heartbeatMs);
        io_.restart();
        io_.run_for(ioSlice);
        if (tasks.isShuttingDown())
            break;
        if (!sendReady_.load())
            continue;
        if (keepAlive.expired()) {
            keepAlive.restart();
            int live = liveness_.load();
            if (live > 0) {
                liveness_.store(--live);
                if (live == 0)
                    resetConnection();
            }
            sendOwn(osvcProtocol::ptKeepAlive, {{nullptr, 0}});
            continue;
        }
        flushSettings();
        osvcProtocol::osvcSendFrame frame;
        if (popFrame(frame)) {
            sendFrame(frame);
        } else if (step1Pending_.load()) {
            const uint8_t value[2] = {uint8_t(osvcProtocol::handshake1Value), 0};
            sendOwn(osvcProtocol::ptHandshake1, {{value, 2}});
        } else if (step2Pending_.load()) {
            uint8_t payload[osvcProtocol::handshake2PayloadSize] = {};
            payload[sizeof payload - 1] = osvcProtocol::handshake2LastByte;
            sendOwn(osvcProtocol::ptHandshake2, {{payload, sizeof payload}});
        }
    }
    // Completions still pending run against a closed socket, not a freed one.
    asio::error_code ec;
    socket_->close(ec);
    io_.restart();
    io_.poll();
    socket_.reset();
}

void OstraUdpConnector::sendOwn(uint16_t type, const std::vector<osvcProtocol::piece_t>& pieces) {
    osvcProtocol::osvcSendFrame frame;
    if (osvcProtocol::buildFrame(frame, type, pieces))
        sendFrame(frame);
}

void OstraUdpConnector::sendFrame(const osvcProtocol::osvcSendFrame& frame) {
    sending_ = frame;
    sendReady_.store(false);
    socket_->async_send_to(asio::buffer(sending_.bytes, sending_.datagramSize), remote_,
                           [this](const asio::error_code&, size_t) { sendReady_.store(true); });
}

void OstraUdpConnector::startReceive() {
    if (!receiveBuffer_)
        receiveBuffer_ = std::make_unique<osvcProtocol::datagramBytes_t>();
    // The full-length flag lets an oversized datagram show its real size, so the
    // checks see it was cut.
    socket_->async_receive_from(
        asio::buffer(*receiveBuffer_), sender_,
        static_cast<asio::socket_base::message_flags>(platform::datagramFullLengthFlag()),
        [this](const asio::error_code& error, size_t bytes) { handleReceive(error, bytes); });
}

void OstraUdpConnector::handleReceive(const asio::error_code& error, size_t bytes) {
    if (stop_.load() || error == asio::error::operation_aborted)
        return;
    if (!error || error == asio::error::message_size) {
        const uint8_t* received = receiveBuffer_->data();
        const size_t size = std::min(bytes, receiveBuffer_->size());
        const osvcProtocol::frameCheck check = osvcProtocol::checkFrame(received, size);
        if (check == osvcProtocol::frameMalformed) {
            KVLOGO_W << "Received wrong osvc data packet, size " << bytes;
        } else if (check == osvcProtocol::frameBadCrc) {
            KVLOGO_W << "Received wrong CRC in data packet, size " << bytes;
        } else if (!sameEndpoint(sender_, remote_)) {
            KVLOGO_W << "osvc Unexpected address, received from" << endpointText(sender_);
        } else {
            osvcProtocol::osvcPacket packet{received};
            switch (packet.type()) {
            case osvcProtocol::ptHandshake2Ack:
                if (step2Pending_.exchange(false)) {
                    reportConnection(true);
                    if (powerOffLock_.load())
                        setPowerOffLock(1, powerOffLockKey_.load());
                }
                break;
            case osvcProtocol::ptHandshake1Ack:
                step1Pending_.store(false);
                break;
            case osvcProtocol::ptKeepAliveAck:
                if (packet.frameLength() == 12 &&
                    (packet.payload()[0] | packet.payload()[1] << 8) == osvcProtocol::ptKeepAlive)
                    liveness_.store(livenessTicks);
                break;
            case osvcProtocol::ptInvalidate:
                resetConnection();
                KVLOGO_W << "Station invalidate connection, retry connect, " << endpointText(sender_);
                break;
            default:
                forwardPacket();
            }
        }
    }
    startReceive();
}

void OstraUdpConnector::forwardPacket() {
    if (!packetHandler_)
        return;
    osvcProtocol::osvcPacket packet{receiveBuffer_->data(), &receiveBuffer_};
    try {
        packetHandler_(&packet);
    } catch (...) {
    }
}

} // namespace bsOstraEth
