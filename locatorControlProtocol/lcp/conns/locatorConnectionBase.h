#pragma once
// The interface through which the locator device, the byte transports and
// the station's parameter set use a connection to a locator: each operation
// has a do-nothing default, so a plain object is usable on its own. The
// station connection (locatorConnection) implements them all.
#include "locatorControlProtocol/lcp/proto/cfgType.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lcp {

class connParameters;
class ioAdapter;
class packet;
class parameterDescription;
class telemetryReceiver;
class transValue;

enum connectionState_t : uint32_t {
    disconnected = 0,   // no transport connection
    connected = 1,      // transport up, login not started
    authInitiating = 2, // cmdAuthInitiate sent, waiting for cmdAuthBegin
    authenticating = 3, // cmdAuthenticate sent, waiting for cmdAuthLevelAck
    ready = 4,          // logged in; the granted rights are known
    authFailed = 5,     // login refused or failed, until the transport reconnects
};

enum requestResult_t : uint32_t {
    received = 0,  // the packet argument is the reply
    timeout = 1,   // no reply within the request's time-out
    cancelled = 2, // the connection went to disconnected while the request waited
};

// Called once per request; for timeout and cancelled the packet is not a
// reply, so every reply function tests the result first.
using replyFunction_t = std::function<void(packet&, requestResult_t)>;
using messageHandler_t = std::function<void(unsigned char severity, const std::string& text)>;
using parametersTrap_t = std::function<void(const transValue&, const parameterDescription&, cfgType_t)>;

// The subscription list of one tree: parameter names with their periods in
// units of 10 ms; row is the tree's cfgType.
struct dataRow_t {
    std::vector<std::pair<std::string, uint16_t>> items;
    uint32_t row = 0;
};

class locatorConnectionBase {
public:
    locatorConnectionBase();
    virtual ~locatorConnectionBase();
    locatorConnectionBase(const locatorConnectionBase&) = delete;
    locatorConnectionBase& operator=(const locatorConnectionBase&) = delete;

    virtual bool isReady() { return false; }
    virtual void onConnected() {}
    virtual void onDisconnected() { setCompleted(false); }
    virtual void setMessageHandler(messageHandler_t) {}
    // The base sends nothing and never calls the reply function.
    virtual bool sendRequest(packet&, replyFunction_t, uint32_t) { return false; }
    virtual bool storeDataRow(dataRow_t&&) { return false; }
    virtual bool readDataRows(uint32_t, size_t, size_t, std::vector<uint32_t>*) { return false; }
    virtual void setParametersTrap(parametersTrap_t) {}
    virtual ioAdapter* getIoAdapter() { return adapter.get(); }
    virtual connectionState_t getConnState() { return disconnected; }
    virtual std::string getAuthKey() { return {}; }
    virtual void setAuthKey(const std::string&) {}
    virtual void setDebugLevel(unsigned char) {}
    virtual void setTelemetryConfiguration(uint16_t, uint8_t, uint32_t, uint8_t, bool) {}
    virtual void setTelemetryReceiver(telemetryReceiver*) {}
    virtual void invokeParametersTrap(const transValue&, const parameterDescription&, cfgType_t) {}
    virtual connParameters* getConnParameters() { return parameters; }
    virtual void reconnect() {}

    // The operational tree's values are loaded: only then are unasked
    // packets accepted. Written by the parameter set, read by the worker.
    void setCompleted(bool value) { completed.store(value); }
    bool isCompleted() const { return completed.load(); }

private:
    std::unique_ptr<ioAdapter> adapter;
    connParameters* parameters = nullptr;
    std::atomic<bool> completed{false};
};

} // namespace lcp
