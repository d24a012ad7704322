#pragma once
// The station's end of the UDP link to the base-station tuner board: one
// socket, a worker that runs the handshake (3 answered by 4, then 1 answered
// by 2), a keep-alive every 500 ms (28, acknowledged by 27), the settings
// requests coalesced into one frame per 100 ms, queued commands and serial
// data, and every checked frame it does not consume handed to the packet
// handler, in place, on the worker thread. The handler may keep the
// datagram's buffer (osvcPacket::holder); the next one is received into the
// buffer it leaves, or into a new one.
#include "hardware/ostra-eth-sb/common/osvcProtocol.h"

#include <asio.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace kvApp {
class kvApplication;
}
namespace hardware {
class zmBaseStationHardware;
}

namespace bsOstraEth {

class OstraUdpConnector {
public:
    static constexpr uint32_t keepAlivePeriodMs = 500;
    static constexpr uint32_t settingsGateMs = 100;
    static constexpr int livenessTicks = 4;
    static constexpr size_t maxCommandName = 32;

    using packetHandler_t = std::function<bool(const osvcProtocol::osvcPacket*)>;
    using connectionHandler_t = std::function<void(bool)>;
    // Baud rate, data bits, stop-bits code, parity code.
    struct portSettings_t {
        int baudRate = 0;
        int dataBits = 0;
        int stopBits = 0;
        int parity = 0;
    };

    // Without an application the worker ends at once: nothing is sent.
    OstraUdpConnector(kvApp::kvApplication* app, std::weak_ptr<hardware::zmBaseStationHardware> hw);
    OstraUdpConnector(uint16_t port, const std::string& host, kvApp::kvApplication* app,
                      std::weak_ptr<hardware::zmBaseStationHardware> hw);
    ~OstraUdpConnector();
    OstraUdpConnector(const OstraUdpConnector&) = delete;
    OstraUdpConnector& operator=(const OstraUdpConnector&) = delete;

    // A numeric IPv4 or IPv6 address; applied by the worker within a cycle.
    void setRemote(uint16_t port, const std::string& host);
    // Before the address is set; not guarded.
    void setPacketHandler(packetHandler_t handler);
    void setConnectionStateHandler(connectionHandler_t handler);

    // Recorded for the next settings frame; the channel number is not used.
    void setFrequency(int channel, double hz);
    void setAfc(int channel, int value);
    void setLnaMode(int channel, int mode);
    void setAttMode(int channel, int mode);

    // False, nothing queued, while the link is not alive or for a name above 32 bytes.
    bool sendNamedCommand(const std::string& name, const void* value, size_t valueLength, int stationKey);
    bool setPowerOffLock(uint8_t value, int stationKey);
    // Ignored for a port index above 7; at most 912 data bytes.
    void sendSerialData(unsigned portIndex, const void* data, int length, const portSettings_t& settings,
                        int stationKey);

    bool isLinkAlive() const { return liveness_.load() > 0; }
    void clearSendQueue();
    // The bound local port; 0 until bound.
    uint16_t localPort() const { return localPort_.load(); }

private:
    void start();
    void threadWorker();
    bool openSocket();
    void pushFrame(const osvcProtocol::osvcSendFrame& frame);
    bool popFrame(osvcProtocol::osvcSendFrame& frame);
    void flushSettings();
    // One two-switch control of the settings record, under the settings mutex.
    void setSwitchPair(uint8_t& first, uint8_t& second, int mode, uint8_t change);
    void resetConnection();
    void applyRemote();
    void sendFrame(const osvcProtocol::osvcSendFrame& frame);
    void sendOwn(uint16_t type, const std::vector<osvcProtocol::piece_t>& pieces);
    void startReceive();
    void handleReceive(const asio::error_code& error, size_t bytes);
    void forwardPacket();
    void reportConnection(bool connected);

    std::atomic<bool> stop_{false};
    kvApp::kvApplication* const app_;
    const std::weak_ptr<hardware::zmBaseStationHardware> hardware_;
    std::thread worker_;

    std::mutex addressMutex_; // guards the requested pair and the changed flag
    std::string requestedHost_;
    uint16_t requestedPort_ = 0;
    std::atomic<bool> addressChanged_{false};
    std::string currentHost_;
    uint16_t currentPort_ = 0;

    asio::io_context io_;
    std::shared_ptr<asio::ip::udp::socket> socket_;
    std::atomic<uint16_t> localPort_{0};
    asio::ip::udp::endpoint remote_;
    asio::ip::udp::endpoint sender_;
    osvcProtocol::datagram_t receiveBuffer_;
    osvcProtocol::osvcSendFrame sending_;

    std::atomic<bool> sendReady_{true};
    std::atomic<int> liveness_{0};
    std::atomic<bool> step1Pending_{false};
    std::atomic<bool> step2Pending_{false};
    std::atomic<uint8_t> powerOffLock_{0};
    std::atomic<int> powerOffLockKey_{0};

    packetHandler_t packetHandler_;
    connectionHandler_t connectionHandler_;

    std::mutex queueMutex_;
    std::deque<osvcProtocol::osvcSendFrame> queue_;

    std::mutex settingsMutex_; // guards the settings record
    osvcProtocol::osvcTunerSettings settings_;
    int64_t lastSettingsCheckMs_ = 0; // steady clock
};

} // namespace bsOstraEth
