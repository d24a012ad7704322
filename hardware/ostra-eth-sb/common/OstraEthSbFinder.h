#pragma once
// Finds base-station tuner boards on the station network: on its own thread
// it broadcasts a search request to port 7719 of every local network, the
// limited broadcast address and the operator's search mask about every 3 s,
// keeps the boards that answer as "ZM-OSB" and reports each new board and each
// new address of a board. The pairing exchange runs on the same thread and
// list.
//
// Lock order: the list mutex, then whatever the address callback takes, then
// the datagram queue mutex; the station key's options lock after the list mutex.
#include "hardware/hwTunerBase.h"
#include "hardware/ostra-eth-sb/common/pairingDigest.h"
#include "hardware/ostra-eth-sb/common/searchRecords.h"
#include "platform/networkInterfaces.h"

#include <asio.hpp>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvOptions {
class kvOptionsLinkedCollection;
}

namespace bsOstraEth {

struct foundDevice_t {
    std::string uid;
    std::string address;
    std::string serial;
    std::string manufactured;
    std::string name;
    uint32_t reportedKey = 0;
    bool requestPending = false;
    bool answerAwaited = false;
    int pairingState = hardware::pairingUnknown;
    block16_t challenge{};
    uint64_t pairingStartMs = 0;
};

class OstraEthSbFinder {
public:
    static constexpr int portAttempts = 200;
    static constexpr int sliceMs = 30;
    static constexpr int slicesPerSearch = 100;
    static constexpr int slicesWhilePairing = 12;
    static constexpr uint64_t pairingTimeoutMs = 8000;

    using addressCallback_t = std::function<int(std::string uid, std::string address)>;
    using networkSource_t = std::function<std::vector<platform::ipv4Network_t>()>;
    using clock_t = std::function<uint64_t()>;
    using optionsSource_t = std::function<std::shared_ptr<kvOptions::kvOptionsLinkedCollection>()>;

    // owner: the tuner whose hardware set keeps the station key ("osb." uid ".sak").
    OstraEthSbFinder(uint16_t localPort, const std::string& searchMask, hardware::hwComponentBase* owner);
    ~OstraEthSbFinder();
    OstraEthSbFinder(const OstraEthSbFinder&) = delete;
    OstraEthSbFinder& operator=(const OstraEthSbFinder&) = delete;

    // Before beginWork.
    void setIpUidChangeCallback(addressCallback_t callback);
    void setNetworkSource(networkSource_t source) { networks_ = std::move(source); }
    void setClock(clock_t clock) { clock_ = std::move(clock); }
    void setOptionsSource(optionsSource_t source) { optionsSource_ = std::move(source); }
    // Builds the broadcast list and starts the search thread; once.
    void beginWork();

    int getFoundDevicesCount() const;
    hardware::tunerDeviceInfo_t getFoundDevice(int index) const;
    std::string addressOf(const std::string& uid) const;
    void clearDevices();
    std::vector<std::string> broadcastAddresses() const { return broadcast_; }
    // The bound local port; 0 until bound or when none could be.
    uint16_t localPort() const { return boundPort_.load(); }

    int getPairingState(const std::string& uid);
    int startPairing(const std::string& uid);
    int cancelPairing(const std::string& uid);
    bool unpair(const std::string& uid);
    // For tests: the challenge kept for a board (zeros when not listed).
    block16_t challengeOf(const std::string& uid) const;

    // The pairing request: the search request with the challenge, the two
    // markers and the board's IPv4 address.
    static std::vector<uint8_t> buildPairingRequest(uint16_t localPort, const block16_t& challenge,
                                                    const std::string& boardAddress);

private:
    struct datagram_t {
        std::vector<uint8_t> data;
        std::string address;
        uint16_t port = 0;
    };

    void searchThread();
    bool openSocket();
    void sendSearchToNextAddress();
    void startReceive();
    void handleSearchAnswer(const asio::error_code& error, size_t bytes);
    void addFoundedDeviceFromHelper(const std::string& address);
    void reportAddress(const std::string& uid, const std::string& address);
    void sendPairingRequests();
    void queueDatagram(const uint8_t* bytes, size_t length, const std::string& address, uint16_t port);
    void sendQueued();
    bool expirePairingRequests();
    void checkPairingAnswer(const searchRecord_t& hash, const std::string& address,
                            const std::vector<uint8_t>& uidBytes, uint64_t uptime, uint32_t key,
                            const std::string& uid);
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> options() const;
    std::string keyName(const std::string& uid) const;
    uint64_t now() const;

    std::atomic<bool> stop_{false};
    std::thread thread_;
    uint16_t localPort_;
    std::atomic<uint16_t> boundPort_{0};
    hardware::hwComponentBase* const owner_;
    mutable std::mutex listMutex_;
    std::vector<foundDevice_t> devices_;
    std::vector<std::string> broadcast_;
    size_t nextAddress_ = 0;
    addressCallback_t callback_;
    networkSource_t networks_;
    clock_t clock_;
    optionsSource_t optionsSource_;

    asio::io_context io_;
    std::shared_ptr<asio::ip::udp::socket> socket_;
    asio::ip::udp::endpoint sender_;
    uint8_t receiveBuffer_[4096] = {};
    std::vector<searchRecord_t> records_;
    const std::string searchMask_;
    std::mutex queueMutex_;
    std::deque<datagram_t> queue_;
    std::atomic<bool> queueNonEmpty_{false};
    bool queueSending_ = false;
    std::vector<uint8_t> request_;
};

} // namespace bsOstraEth
