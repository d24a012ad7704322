#pragma once
// The station's end of the locator control protocol, between a byte transport
// (which derives from it or feeds its adapter) and the locator device. It owns
// the byte FIFOs, a worker thread that parses and dispatches received packets
// and expires requests, the waiting requests, the login state machine, the
// telemetry and debug configuration asked of the locator, the subscription
// lists, and the station's copy of the parameter trees.
//
// Lock order: stateMutex, the parameter set's lock, configMutex, then
// pendingMutex and idMutex as leaves; rowsMutex before the parameter set's
// lock. No reply function runs while pendingMutex is held.
#include "locatorControlProtocol/lcp/conns/clientTools/connParameters.h"
#include "locatorControlProtocol/lcp/conns/ioAdapter.h"
#include "locatorControlProtocol/lcp/conns/locatorConnectionBase.h"
#include "locatorControlProtocol/lcp/proto/packet.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lcp {

class telemetryReceiver;

struct pendingRequest_t {
    uint16_t requestId = 0;
    uint64_t sentAt = 0; // steady milliseconds
    replyFunction_t reply;
    uint32_t timeoutMs = 0;
};

class locatorConnection : public locatorConnectionBase {
public:
    static constexpr size_t fifoCapacity = 20482048;
    static constexpr uint32_t requestTimeoutMs = 2000;
    static constexpr uint8_t noDebugLevel = 255;

    locatorConnection();
    ~locatorConnection() override;

    bool isReady() override;
    void onConnected() override;
    void onDisconnected() override;
    void setMessageHandler(messageHandler_t handler) override;
    // Gives a request whose id is 0 to 4 a fresh id, registers it, then
    // writes it; the result is whether the whole packet was written.
    bool sendRequest(packet& request, replyFunction_t reply, uint32_t timeoutMs) override;
    bool storeDataRow(dataRow_t&& row) override;
    bool readDataRows(uint32_t row, size_t first, size_t count, std::vector<uint32_t>* out) override;
    void setParametersTrap(parametersTrap_t trap) override;
    ioAdapter* getIoAdapter() override { return &fifo; }
    connectionState_t getConnState() override { return state.load(); }
    std::string getAuthKey() override;
    void setAuthKey(const std::string& key) override;
    void setDebugLevel(unsigned char level) override;
    void setTelemetryConfiguration(uint16_t wsendfr, uint8_t wcomp, uint32_t tsamplr, uint8_t tcomp,
                                   bool enabled) override;
    void setTelemetryReceiver(telemetryReceiver* value) override { receiver.store(value); }
    void invokeParametersTrap(const transValue& value, const parameterDescription& description,
                              cfgType_t cfgType) override;
    connParameters* getConnParameters() override { return &params; }

    void setConnState(connectionState_t newState);
    void sendDebugMessagesConfiguration(unsigned char attempt);
    void sendTelemetryConfiguration(unsigned char attempt);
    // 5 .. 65535, then 5 again: ids 0 to 4 mark unasked packets.
    uint16_t allocateRequestId();
    // Completes the expired requests with timeout, or all with cancelled.
    void flushPendingRequests(bool onlyExpired);
    uint16_t getAccessMask() const { return accessMask.load(); }

protected:
    void processInput();
    void dispatchPacket();
    void postMessage(unsigned char severity, const std::string& text);

private:
    // The state step of a reply: taken only while the login is still where
    // the request left it (a disconnection may have come in between).
    bool advanceConnState(connectionState_t expected, connectionState_t next);
    void enterState(connectionState_t newState); // stateMutex held
    void beginReply(packet& reply, requestResult_t result);
    void levelReply(packet& reply, requestResult_t result);
    void workerProc();
    void wakeWorker();
    messageHandler_t handlerCopy();

    fifoBasedIoAdapter fifo;
    std::atomic<connectionState_t> state{disconnected};
    std::mutex stateMutex;
    std::string challenge; // from the last cmdAuthBegin
    uint32_t hashType = 0;
    std::atomic<uint16_t> accessMask{0};
    std::mutex configMutex;
    std::string authKey;
    std::thread worker;
    std::atomic<bool> stopFlag{false};
    std::condition_variable wakeCondition;
    std::mutex wakeMutex;
    bool wakePending = false;                // guarded by wakeMutex
    std::atomic<uint32_t> waitPeriodMs{500}; // longest sleep; 500 ms until the first link
    packet rxPacket;
    std::mutex pendingMutex;
    std::mutex idMutex;
    uint16_t lastRequestId = 1;
    std::vector<std::unique_ptr<pendingRequest_t>> pending;
    connParameters params;
    uint8_t debugLevel = noDebugLevel;
    uint16_t wsendfr = 0;
    uint8_t wcomp = 0;
    uint32_t tsamplr = 0;
    uint8_t tcomp = 0;
    std::mutex handlerMutex;
    messageHandler_t messageHandler;
    bool telemetryEnabled = false;
    std::atomic<telemetryReceiver*> receiver{nullptr};
    std::mutex rowsMutex;
    std::vector<dataRow_t> dataRows;
    std::mutex trapMutex;
    std::shared_ptr<const parametersTrap_t> parametersTrap;
};

} // namespace lcp
