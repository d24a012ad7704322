#pragma once
// The locator's end of the protocol: one session per connected station. It
// parses the station's requests, checks them against the login's rights,
// answers them from the locator's parameter trees, keeps the station's
// subscriptions and sends their values periodically, queues debug messages,
// and sends data (telemetry, data window, spectrum) on the locator's behalf.
// It does no I/O: the locator's transport feeds its adapter and drives its
// periodic step. The ground station plays only the station side; this side
// serves the tests as a loopback locator.
#include "locatorControlProtocol/lcp/conns/clientTools/dataWindowHeader.h"
#include "locatorControlProtocol/lcp/conns/clientTools/storageTree.h"
#include "locatorControlProtocol/lcp/conns/ioAdapter.h"
#include "locatorControlProtocol/lcp/proto/packet.h"
#include "locatorControlProtocol/lcp/proto/telemetryCommands.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lcp {

struct clientKey_t {
    std::string key;   // the shared secret of one login level
    uint16_t mask = 0; // granted to a station that proves it knows the key
};

struct telemetryConfig_t {
    uint16_t wsendfr = 4;
    uint8_t wcomp = 2;
    uint32_t tsamplr = 48000;
    uint8_t tcomp = 2;
};

// What all sessions of one locator share; owned by the locator and outliving
// its sessions.
class clientsEnvironment {
public:
    clientsEnvironment(const std::vector<clientKey_t>* keys, const rootTrees_t* trees)
        : keys(keys), trees(trees) {}
    const std::vector<clientKey_t>* getKeys() const { return keys; }
    const rootTrees_t* getTrees() const { return trees; }
    telemetryConfig_t getTelemetryConfig() const;
    void setTelemetryConfig(const telemetryConfig_t& value);

private:
    const std::vector<clientKey_t>* keys; // not owned
    const rootTrees_t* trees;             // not owned; the live values
    mutable std::mutex telemetryMutex;
    telemetryConfig_t telemetry;
};

struct subscription_t {
    int32_t cfgType = 0;
    uint16_t paramId = 0;
    uint32_t periodMs = 0;
    uint64_t nextDue = 0; // steady milliseconds; 0: never sent
};

class connectedClient {
public:
    enum authState_t : uint32_t { unauthenticated = 0, challengeSent = 1, authenticated = 2 };

    static constexpr size_t fifoCapacity = 20482048;
    static constexpr size_t maxNameLength = 255;
    static constexpr int debugRecordsPerStep = 4;
    static constexpr int subscriptionsPerStep = 21;

    connectedClient(const std::string& name, clientsEnvironment& environment);
    ~connectedClient();
    connectedClient(const connectedClient&) = delete;
    connectedClient& operator=(const connectedClient&) = delete;

    fifoBasedIoAdapter& getIoAdapter() { return adapter; }
    const std::string& getName() const { return name; }
    bool isDataAllowed() const;
    authState_t getAuthState() const { return authState.load(); }
    uint16_t getGrantedMask() const { return grantedMask.load(); }
    // The highest level of debug message the station asked for.
    uint8_t getDebugLevel() const { return debugLevel.load(); }
    size_t subscriptionCount() const;

    // Set before data flows: called by the input-ready hook on the
    // transport's thread, to wake the protocol thread.
    void setInputCallback(std::function<void()> callback);
    // While set, the input-ready hook parses every complete packet itself and
    // process() skips its own parsing.
    void setParseOnInput(bool value) { parseOnInput.store(value); }

    // Takes at most one packet and handles it; false when none is complete.
    bool parseInputPacket();
    void processReceivedPacket();
    // The periodic step: one request, at most one debug packet, at most 21
    // due subscription values. False with no subscriptions; otherwise true
    // exactly when nothing was parsed and no debug record was sent.
    bool process();

    void queueDebugMessage(const debugRecord_t& record);
    int flushDebugMessages(int maxCount);
    // Data go out only while the login granted the data right.
    void sendTelemetry(uint32_t rate, uint8_t format, const void* samples, uint16_t count);
    void sendDataWindow(const uint8_t* firstBlock, const uint8_t* secondBlock,
                        const dataWindowHeader_t& header);
    void sendSpectrum(double startFrequency, double stopFrequency, double minLevel, double maxLevel,
                      const uint8_t* levels, uint16_t count);

private:
    std::shared_ptr<storageToIndexedConverter> getIndexedTree(uint32_t cfgType);
    bool hasTreeRight(uint32_t cfgType, bool write) const;
    void refuse(uint16_t requestId);
    void handleAuthInitiate(const packet& command);
    void handleAuthenticate(const packet& command);
    void handleConfigureTelemetry(const packet& command);
    void handleConfigureDebug(const packet& command);
    void handleGetDescription(const packet& command);
    void handleGetParam(const packet& command);
    void handleGetValue(const packet& command);
    void handleSetValue(const packet& command);
    void handleGetList(const packet& command);
    void handleSubscribe(const packet& command);
    void updateSubscriptions(uint32_t cfgType, uint32_t flags, const std::vector<uint32_t>& records);
    void removeSubscriptions(uint32_t cfgType);
    void serveSubscriptions(bool& stepFlag);

    std::string name;
    fifoBasedIoAdapter adapter;
    std::atomic<authState_t> authState{unauthenticated};
    uint32_t hashType = 0;
    std::atomic<uint16_t> grantedMask{0};
    std::string challenge;
    uint8_t responseLength = 0;
    std::atomic<uint8_t> debugLevel{0};
    packet parser;
    std::function<void()> inputCallback;
    std::atomic<bool> parseOnInput{false};
    std::vector<std::shared_ptr<storageToIndexedConverter>> treeCache;
    clientsEnvironment& environment;
    std::mutex debugMutex;
    std::deque<debugRecord_t> debugQueue;
    mutable std::mutex subscriptionMutex;
    std::vector<subscription_t> subscriptions;
    size_t nextSubscription = 0; // where the next step's visit starts
};

} // namespace lcp
