#pragma once
// The station's connection to a real locator over TCP: the protocol is the
// inherited station connection; this class adds the transport. Its worker
// resolves the configured host and port, connects (each attempt limited to
// 5 s), pumps the adapter's send FIFO into the socket and the socket into the
// receive FIFO, and starts a new cycle when the link breaks, the endpoint
// changes or a reconnect is asked for. An absent locator is retried with a
// pause that doubles from 50 ms to 5 s, and a repeated failure is logged once.
#include "locatorControlProtocol/lcp/conns/locatorConnection.h"

#include <asio.hpp>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvApp {
class taskElement;
}
namespace hardware {
class zmBaseStationHardware;
}

namespace ltcp {

class locatorTcpClient : public lcp::locatorConnection {
public:
    static constexpr size_t bufferSize = 8192;
    static constexpr int ioPeriodMs = 250;
    static constexpr uint32_t heartbeatMs = 350;
    static constexpr uint32_t portPollMs = 50;
    static constexpr uint32_t connectTimeoutMs = 5000;
    static constexpr uint32_t firstRetryPauseMs = 50;
    static constexpr uint32_t lastRetryPauseMs = 5000;

    // An empty task runs the worker at once (no watchdog entry); the worker
    // also ends once shuttingDown (when given) answers true.
    locatorTcpClient(const std::string& host, unsigned short port, std::shared_ptr<kvApp::taskElement> task,
                     std::weak_ptr<hardware::zmBaseStationHardware> hardware,
                     std::function<bool()> shuttingDown = {});
    ~locatorTcpClient() override;

    void setHost(const std::string& host);
    void setPort(unsigned short port);
    std::string getHost() const;
    unsigned short getPort() const { return port.load(); }
    void requestStop() { stopThread.store(true); }
    void reconnect() override { reconnectRequested.store(true); }

    // What the worker has done so far, for the status page and the tests.
    uint32_t cyclesStarted() const { return cycles.load(); }
    uint32_t connectsMade() const { return connects.load(); }
    uint32_t connectsTimedOut() const { return timeouts.load(); }
    // Passes of the running cycle's event loop that ended without a
    // reconnect request: two more than at some moment mean the worker has
    // since looked for one.
    uint32_t quietPasses() const { return passes.load(); }
    // Polls of the worker's waits without a cycle (for a port other than 0,
    // or out the pause after a failed cycle), each of portPollMs.
    uint32_t waitPolls() const { return polls.load(); }

private:
    struct endpoints_t {
        std::vector<asio::ip::tcp::endpoint> list;
        std::string host;
        std::string service;
    };

    // The event loop of the running cycle as other threads may reach it: the
    // output-ready hook posts through it while the worker replaces the loop
    // between cycles; it outlives the cycles and the client itself.
    class cyclePoster {
    public:
        void attach(asio::io_context* io);
        void detach();
        bool post(std::function<void()> work);

    private:
        std::mutex mutex;
        asio::io_context* io = nullptr;
    };

    void workProc();
    void start(std::shared_ptr<endpoints_t> list);
    void startConnect(size_t position);
    void handleConnect(const asio::error_code& error, size_t position);
    void doRead();
    void doWrite();
    void stop();
    void closeConnection();
    bool waitBetweenCycles();
    void beat(int state);
    bool stopping() const { return stopThread.load() || (shuttingDown && shuttingDown()); }
    std::shared_ptr<endpoints_t> resolve();

    std::weak_ptr<hardware::zmBaseStationHardware> hardware;
    std::unique_ptr<asio::io_context> io;
    std::shared_ptr<cyclePoster> poster;
    std::thread thread;
    std::atomic<bool> stopThread{false};
    std::atomic<bool> stopped{false};
    std::shared_ptr<endpoints_t> endpoints;
    std::unique_ptr<asio::ip::tcp::socket> socket;
    std::unique_ptr<asio::steady_timer> connectTimer;
    std::atomic<bool> writeInProgress{false};
    std::atomic<bool> readInProgress{false};
    std::atomic<bool> reconnectRequested{false};
    uint8_t sendBuffer[bufferSize] = {};
    uint8_t receiveBuffer[bufferSize] = {};
    mutable std::mutex endpointMutex;
    std::string host;
    std::atomic<unsigned short> port{0};
    std::shared_ptr<kvApp::taskElement> task;
    const std::function<bool()> shuttingDown;
    // Worker thread only.
    uint32_t retryPauseMs = 0; // the pause before the next cycle; 0: none
    uint32_t nextRetryPauseMs = firstRetryPauseMs;
    std::string lastConnectError; // repeated failures are logged once
    std::atomic<uint32_t> cycles{0};
    std::atomic<uint32_t> connects{0};
    std::atomic<uint32_t> timeouts{0};
    std::atomic<uint32_t> passes{0};
    std::atomic<uint32_t> polls{0};
};

} // namespace ltcp
