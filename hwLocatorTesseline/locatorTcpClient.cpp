#include "hwLocatorTesseline/locatorTcpClient.h"

#include "application/taskElement.h"
#include "logControl/processLogger.h"
#include "hardware/hwBaseStationHardware.h"
#include "platform/ownSockets.h"

#include <chrono>

KV_LOG_GROUP("lcpTcp", "Locator TCP client", 4);

namespace ltcp {

namespace {

std::string endpointText(const asio::ip::tcp::endpoint& e) {
    const std::string address = e.address().to_string();
    return (e.address().is_v6() ? "[" + address + "]" : address) + ":" + std::to_string(e.port());
}

} // namespace

void locatorTcpClient::cyclePoster::attach(asio::io_context* value) {
    std::lock_guard<std::mutex> lock(mutex);
    io = value;
}

void locatorTcpClient::cyclePoster::detach() {
    attach(nullptr);
}

bool locatorTcpClient::cyclePoster::post(std::function<void()> work) {
    std::lock_guard<std::mutex> lock(mutex);
    if (!io)
        return false;
    asio::post(*io, std::move(work));
    return true;
}

locatorTcpClient::locatorTcpClient(const std::string& host, unsigned short port,
                                   std::shared_ptr<kvApp::taskElement> task,
                                   std::weak_ptr<hardware::zmBaseStationHardware> hardware,
                                   std::function<bool()> shuttingDown)
    : hardware(std::move(hardware)), poster(std::make_shared<cyclePoster>()), host(host), port(port),
      task(std::move(task)), shuttingDown(std::move(shuttingDown)) {
    // The hook holds the poster, not the client: the base connection's
    // worker may still fire it while the client is being destroyed, and then
    // it finds no loop and does nothing.
    getIoAdapter()->setOutputReadyHook([this, hookPoster = poster] {
        hookPoster->post([this] {
            doWrite();
            if (!readInProgress.load())
                doRead();
        });
    });
    thread = std::thread([this] {
        if (!this->task || this->task->waitRun([this] { return stopping(); }))
            workProc();
        // The task ends with the thread, not with the client: the shut-down
        // waits for it before the hardware sets go.
        this->task.reset();
    });
}

locatorTcpClient::~locatorTcpClient() {
    poster->post([this] { stop(); });
    stopThread.store(true);
    if (thread.joinable())
        thread.join();
    poster->detach();
}

void locatorTcpClient::setHost(const std::string& value) {
    {
        std::lock_guard<std::mutex> lock(endpointMutex);
        if (value != host) {
            host = value;
            reconnectRequested.store(true);
        }
    }
    if (reconnectRequested.load())
        stop();
}

void locatorTcpClient::setPort(unsigned short value) {
    {
        std::lock_guard<std::mutex> lock(endpointMutex);
        if (value != port.load()) {
            port.store(value);
            reconnectRequested.store(true);
        }
    }
    if (reconnectRequested.load())
        stop();
}

std::string locatorTcpClient::getHost() const {
    std::lock_guard<std::mutex> lock(endpointMutex);
    return host;
}

void locatorTcpClient::beat(int state) {
    if (task)
        task->heartbeat(state, heartbeatMs);
}

std::shared_ptr<locatorTcpClient::endpoints_t> locatorTcpClient::resolve() {
    auto list = std::make_shared<endpoints_t>();
    list->host = getHost();
    list->service = std::to_string(port.load());
    asio::ip::tcp::resolver resolver(*io);
    asio::error_code error;
    // An empty host is no host at all: the local machine's loopback addresses.
    const auto results = resolver.resolve(list->host, list->service, error);
    if (error) {
        // A name that does not resolve is retried like a locator that is absent.
        if (error.message() != lastConnectError) {
            lastConnectError = error.message();
            KVLOGO_W << "Resolve error: " << list->host << ": " << error.message();
        }
        return list;
    }
    for (const auto& entry : results)
        list->list.push_back(entry.endpoint());
    return list;
}

// Waits out the pause after a cycle whose endpoints all failed; a new
// endpoint, a reconnect request or the end of the worker cuts it short.
// False when the worker is to end.
bool locatorTcpClient::waitBetweenCycles() {
    for (uint32_t waited = 0; waited < retryPauseMs; waited += portPollMs) {
        if (stopping())
            return false;
        if (reconnectRequested.load())
            break;
        if (task)
            task->sleep(portPollMs, heartbeatMs);
        else
            std::this_thread::sleep_for(std::chrono::milliseconds(portPollMs));
        ++polls;
    }
    retryPauseMs = 0;
    return !stopping();
}

void locatorTcpClient::workProc() {
    if (auto set = hardware.lock(); set && set->isDisabled()) {
        KVLOGO_W << "Locator TCP client interrupted due to disabled hardware";
        return;
    }
    while (!stopping()) {
        while (port.load() == 0 && !stopping()) {
            if (task)
                task->sleep(portPollMs, 100);
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(portPollMs));
            ++polls;
        }
        if (stopping() || !waitBetweenCycles())
            break;
        if (port.load() == 0)
            continue;
        closeConnection();
        io = std::make_unique<asio::io_context>();
        socket = std::make_unique<asio::ip::tcp::socket>(*io);
        connectTimer = std::make_unique<asio::steady_timer>(*io);
        if (reconnectRequested.load())
            lastConnectError.clear(); // a new endpoint: its first failure is news
        reconnectRequested.store(false);
        ++cycles;
        start(resolve());
        poster->attach(io.get());
        while (!stopped.load()) {
            if (stopping())
                break;
            beat(kvApp::taskElement::idle);
            io->restart();
            io->run_for(std::chrono::milliseconds(ioPeriodMs));
            if (reconnectRequested.load())
                break;
            ++passes;
        }
    }
    closeConnection();
}

void locatorTcpClient::start(std::shared_ptr<endpoints_t> list) {
    stopped.store(false);
    endpoints = std::move(list);
    startConnect(0);
}

void locatorTcpClient::startConnect(size_t position) {
    beat(kvApp::taskElement::working);
    if (position >= endpoints->list.size()) {
        // Every endpoint failed: the next cycle waits, longer each time.
        retryPauseMs = nextRetryPauseMs;
        nextRetryPauseMs = std::min(nextRetryPauseMs * 2, lastRetryPauseMs);
        stop();
        return;
    }
    const asio::ip::tcp::endpoint& endpoint = endpoints->list[position];
    if (lastConnectError.empty())
        KVLOGO_I << "Trying " << endpointText(endpoint) << "...";
    asio::error_code error;
    if (!socket->is_open())
        platform::openOwnSocket(*socket, endpoint.protocol(), error);
    connectTimer->expires_after(std::chrono::milliseconds(connectTimeoutMs));
    connectTimer->async_wait([this](const asio::error_code& e) {
        if (!e && socket && socket->is_open()) {
            asio::error_code ignored;
            socket->close(ignored);
        }
    });
    socket->async_connect(endpoint,
                          [this, position](const asio::error_code& e) { handleConnect(e, position); });
    beat(kvApp::taskElement::idle);
}

void locatorTcpClient::handleConnect(const asio::error_code& error, size_t position) {
    if (stopped.load())
        return;
    beat(kvApp::taskElement::working);
    connectTimer->cancel();
    if (!socket->is_open()) {
        if (lastConnectError != "timeout") {
            lastConnectError = "timeout";
            KVLOGO_I << "Connect timed out\n";
        }
        ++timeouts;
        onDisconnected();
        startConnect(position + 1);
    } else if (error) {
        if (error.message() != lastConnectError) {
            lastConnectError = error.message();
            KVLOGO_W << "Connect error: " << error.message();
        }
        onDisconnected();
        asio::error_code ignored;
        socket->close(ignored);
        startConnect(position + 1);
    } else {
        asio::error_code ignored;
        socket->set_option(asio::ip::tcp::no_delay(true), ignored);
        KVLOGO_I << "Connected to " << endpointText(endpoints->list[position]);
        lastConnectError.clear();
        nextRetryPauseMs = firstRetryPauseMs;
        getIoAdapter()->reset();
        ++connects;
        onConnected();
        if (!readInProgress.load())
            doRead();
    }
    beat(kvApp::taskElement::idle);
}

void locatorTcpClient::doRead() {
    beat(kvApp::taskElement::working);
    const size_t room = getIoAdapter()->pushInput(nullptr, 0);
    if (room && !stopped.load() && socket && socket->is_open()) {
        readInProgress.store(true);
        socket->async_read_some(asio::buffer(receiveBuffer, std::min(room, bufferSize)),
                                [this](const asio::error_code& error, size_t count) {
                                    readInProgress.store(false);
                                    const size_t stored = getIoAdapter()->pushInput(receiveBuffer, count);
                                    if (stored < count)
                                        KVLOGO_E << "Rx buffer underrun " << count - stored;
                                    if (error)
                                        stop();
                                    else if (!readInProgress.load())
                                        doRead();
                                });
    }
    beat(kvApp::taskElement::idle);
}

void locatorTcpClient::doWrite() {
    if (writeInProgress.load())
        return;
    beat(kvApp::taskElement::working);
    if (stopped.load() || !socket || !socket->is_open())
        return;
    const size_t n = getIoAdapter()->readOutput(sendBuffer, bufferSize, false);
    if (!n) {
        beat(kvApp::taskElement::idle);
        return;
    }
    writeInProgress.store(true);
    socket->async_write_some(asio::buffer(sendBuffer, n),
                             [this](const asio::error_code& error, size_t count) {
                                 writeInProgress.store(false);
                                 getIoAdapter()->readOutput(nullptr, count, true);
                                 if (error)
                                     stop();
                                 else
                                     doWrite();
                             });
    beat(kvApp::taskElement::idle);
}

void locatorTcpClient::stop() {
    stopped.store(true);
    onDisconnected();
    readInProgress.store(false);
    writeInProgress.store(false);
}

void locatorTcpClient::closeConnection() {
    poster->detach();
    if (socket && socket->is_open()) {
        asio::error_code ignored;
        socket->cancel(ignored);
        socket->close(ignored);
    }
    connectTimer.reset();
    socket.reset();
    io.reset();
    readInProgress.store(false);
    writeInProgress.store(false);
}

} // namespace ltcp
