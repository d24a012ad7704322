#include "hwLocatorTesseline/locatorDiscovery/udpSimpleService.h"
#include "platform/ownSockets.h"

#include <chrono>

namespace lfinder {

udpSimpleService::udpSimpleService(uint16_t port, receiveHandler_t handler, threadContextFactory_t factory,
                                   stopPredicate_t stopPredicate, sendErrorHandler_t sendError)
    : contextFactory(std::move(factory)), stopPredicate(std::move(stopPredicate)), port(port),
      receiveHandler(std::move(handler)), sendErrorHandler(std::move(sendError)) {
    thread = std::thread([this] { threadProc(); });
}

udpSimpleService::~udpSimpleService() {
    stopFlag.store(true);
    io.stop();
    if (thread.joinable())
        thread.join();
    socket.reset();
}

void udpSimpleService::send(const void* data, size_t length, const std::string& address, uint16_t destPort) {
    auto entry = std::make_shared<send_buf_t>();
    const auto* bytes = static_cast<const uint8_t*>(data);
    entry->data.assign(bytes, bytes + length);
    entry->address = address;
    entry->port = destPort;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        queue.push_back(std::move(entry));
    }
    // A start missed here is made up by the thread after its next slice.
    if (!sendInProgress.load())
        asio::post(io, [this] { doSend(); });
}

bool udpSimpleService::openSocket() {
    for (int attempt = 0; attempt < bindAttempts && !stopFlag.load(); ++attempt) {
        auto candidate = std::make_shared<asio::ip::udp::socket>(io);
        asio::error_code error;
        platform::openOwnSocket(*candidate, asio::ip::udp::v4(), error);
        if (!error)
            candidate->bind(asio::ip::udp::endpoint(asio::ip::address_v4::any(), port.load()), error);
        if (!error)
            candidate->set_option(asio::socket_base::broadcast(true), error);
        if (!error) {
            socket = std::move(candidate);
            bound.store(true);
            return true;
        }
        port.store(uint16_t(port.load() + 1));
    }
    return false;
}

void udpSimpleService::threadProc() {
    std::shared_ptr<void> context;
    if (contextFactory) {
        context = contextFactory();
        if (!context)
            return;
    }
    if (!openSocket())
        return;
    startReceive();
    while (!stopFlag.load() && !(stopPredicate && stopPredicate())) {
        io.restart();
        io.run_for(std::chrono::milliseconds(sliceMs));
        doSend();
    }
    asio::error_code ignored;
    socket->close(ignored);
    socket.reset();
}

void udpSimpleService::startReceive() {
    socket->async_receive_from(asio::buffer(receiveBuffer, receiveBufferSize), sender,
                               [this](const asio::error_code& error, size_t bytes) {
                                   if (!error || error == asio::error::message_size) {
                                       const std::string address = sender.address().to_string();
                                       receiveHandler(receiveBuffer, bytes, address, sender.port());
                                   }
                                   if (socket && !stopFlag.load())
                                       startReceive();
                               });
}

void udpSimpleService::doSend() {
    if (sendInProgress.load() || !socket)
        return;
    std::shared_ptr<send_buf_t> entry;
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        if (queue.empty())
            return;
        entry = queue.front();
    }
    asio::error_code error;
    asio::ip::address address = asio::ip::make_address_v6(entry->address, error);
    if (error)
        address = asio::ip::make_address_v4(entry->address, error);
    if (error && entry->address == "255.255.255.255") {
        address = asio::ip::address_v4::broadcast();
        error.clear();
    }
    sendInProgress.store(true);
    if (error) {
        // An address that is none: pause, then drop it as if it had been sent.
        std::this_thread::sleep_for(std::chrono::milliseconds(sliceMs));
        asio::post(io, [this] { sendCompleted(); });
        return;
    }
    destination = asio::ip::udp::endpoint(address, entry->port);
    socket->async_send_to(asio::buffer(entry->data), destination,
                          [this, entry](const asio::error_code& sendError, size_t) {
                              if (sendError && sendErrorHandler)
                                  sendErrorHandler(entry->address, entry->port, sendError.message());
                              sendCompleted();
                          });
}

void udpSimpleService::sendCompleted() {
    {
        std::lock_guard<std::mutex> lock(queueMutex);
        if (!queue.empty())
            queue.pop_front();
    }
    sendInProgress.store(false);
    doSend();
}

} // namespace lfinder
