#pragma once
// The locator connection used while a hardware log is replayed: no
// transport, always ready, and a parameter store of its own that the replay
// fills with the recorded descriptions, lists and values.
#include "locatorControlProtocol/lcp/conns/clientTools/connParameters.h"
#include "locatorControlProtocol/lcp/conns/ioAdapter.h"
#include "locatorControlProtocol/lcp/conns/locatorConnection.h"

#include <atomic>
#include <memory>

namespace lsim {

class locatorSimulatedClient : public lcp::locatorConnection {
public:
    locatorSimulatedClient();
    ~locatorSimulatedClient() override;

    bool isReady() override { return ready.load(); }
    void onConnected() override { ready.store(true); }
    void onDisconnected() override { ready.store(false); }
    lcp::ioAdapter* getIoAdapter() override { return &adapter; }
    lcp::connectionState_t getConnState() override { return lcp::connected; }
    lcp::connParameters* getConnParameters() override { return parameters.get(); }

    // An empty store that counts as loaded: a replay starts from it.
    void resetParameters();

private:
    std::atomic<bool> ready{true};
    lcp::dummyIoAdapter adapter;
    std::unique_ptr<lcp::connParameters> parameters;
};

} // namespace lsim
