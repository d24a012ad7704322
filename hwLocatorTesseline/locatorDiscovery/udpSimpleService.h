#pragma once
// A small UDP endpoint for locator discovery: one IPv4 socket with broadcasts
// allowed, bound to the wished port or the next free one, its own thread with
// an event loop, a queue of datagrams that leave one at a time in queue
// order, and a handler for every datagram that arrives.
#include <asio.hpp>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace lfinder {

// Called once when a worker thread starts; an empty result ends the thread at
// once, anything else is held until the thread ends.
using threadContextFactory_t = std::function<std::shared_ptr<void>()>;
using stopPredicate_t = std::function<bool()>;

class udpSimpleService {
public:
    static constexpr int bindAttempts = 200;
    static constexpr size_t receiveBufferSize = 4096;
    static constexpr int sliceMs = 100;

    struct send_buf_t {
        std::vector<uint8_t> data;
        std::string address;
        uint16_t port = 0;
    };

    using receiveHandler_t =
        std::function<void(const void* data, size_t length, const std::string& address, unsigned short port)>;
    // Told of a datagram the network refused (address, port, the system's text).
    using sendErrorHandler_t =
        std::function<void(const std::string& address, unsigned short port, const std::string& error)>;

    udpSimpleService(uint16_t port, receiveHandler_t handler, threadContextFactory_t factory,
                     stopPredicate_t stopPredicate, sendErrorHandler_t sendError = {});
    ~udpSimpleService();
    udpSimpleService(const udpSimpleService&) = delete;
    udpSimpleService& operator=(const udpSimpleService&) = delete;

    // Queues a copy; never blocks on the network.
    void send(const void* data, size_t length, const std::string& address, uint16_t port);
    // The bound port once bound (the wished one until then).
    uint16_t getPort() const { return port.load(); }
    // True once the socket is bound.
    bool isBound() const { return bound.load(); }

private:
    void threadProc();
    bool openSocket();
    void startReceive();
    void doSend();
    void sendCompleted();

    std::deque<std::shared_ptr<send_buf_t>> queue;
    std::mutex queueMutex;
    threadContextFactory_t contextFactory;
    stopPredicate_t stopPredicate;
    std::atomic<uint16_t> port;
    receiveHandler_t receiveHandler;
    sendErrorHandler_t sendErrorHandler;
    std::atomic<bool> stopFlag{false};
    std::atomic<bool> bound{false};
    std::thread thread;
    asio::io_context io;
    std::shared_ptr<asio::ip::udp::socket> socket;
    asio::ip::udp::endpoint destination;
    asio::ip::udp::endpoint sender;
    uint8_t receiveBuffer[receiveBufferSize] = {};
    std::atomic<bool> sendInProgress{false};
};

} // namespace lfinder
