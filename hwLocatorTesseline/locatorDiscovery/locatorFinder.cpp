#include "hwLocatorTesseline/locatorDiscovery/locatorFinder.h"

#include "logControl/processLogger.h"

#include <chrono>

KV_LOG_GROUP("locFndr", "Locator network finder", 4);

namespace lfinder {

locatorFinder::locatorFinder(threadContextFactory_t factory, threadContextFactory_t udpFactory,
                             stopPredicate_t predicate)
    : contextFactory(std::move(factory)), stopPredicate(predicate) {
    service = std::make_shared<udpSimpleService>(
        finderPort,
        [this](const void* data, size_t length, const std::string& address, unsigned short port) {
            handleDatagram(data, length, address, port);
        },
        std::move(udpFactory), std::move(predicate),
        [this](const std::string& address, unsigned short, const std::string& error) {
            logSendError(address, error);
        });
    thread = std::thread([this] { workerProc(); });
}

locatorFinder::~locatorFinder() {
    stopFlag.store(true);
    if (thread.joinable())
        thread.join();
    service.reset();
}

void locatorFinder::setSubnet(const std::string& value) {
    std::lock_guard<std::mutex> lock(subnetMutex);
    subnet = value;
}

std::string locatorFinder::getSubnet() const {
    std::lock_guard<std::mutex> lock(subnetMutex);
    return subnet;
}

discoveryFrame locatorFinder::buildRequest(uint16_t sequence, uint16_t receivePort) {
    discoveryFrame frame(discoveryFrame::typeRequest, sequence);
    const uint8_t payload[6] = {0xFF, 0xFF, 0xFF, 0xFF, uint8_t(receivePort), uint8_t(receivePort >> 8)};
    frame.append(payload, sizeof payload);
    frame.finish();
    return frame;
}

void locatorFinder::workerProc() {
    std::shared_ptr<void> context;
    if (contextFactory)
        context = contextFactory();
    while (!stopFlag.load()) {
        for (int i = 0; i < slicesPerRequest; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(sleepSliceMs));
            if (stopFlag.load() || (stopPredicate && stopPredicate()))
                return;
        }
        sendRequest();
    }
}

void locatorFinder::sendRequest() {
    const discoveryFrame frame = buildRequest(sequence, service->getPort());
    service->send(frame.data(), frame.size(), limitedBroadcast, locatorPort);
    service->send(frame.data(), frame.size(), getSubnet(), locatorPort);
}

void locatorFinder::logSendError(const std::string& address, const std::string& error) {
    // Runs on the service's thread; the two destinations are told apart by
    // whether the address is the limited broadcast one.
    const int slot = address == limitedBroadcast ? 0 : 1;
    {
        std::lock_guard<std::mutex> lock(sendErrorMutex);
        if (lastSendError[slot] == error)
            return;
        lastSendError[slot] = error;
    }
    KVLOGO_W << "Locator search request to " << address << " not sent: " << error;
}

void locatorFinder::handleDatagram(const void* data, size_t length, const std::string& address,
                                   unsigned short port) {
    uint16_t type = 0, seq = 0;
    size_t frameLength = 0;
    if (!discoveryFrame::check(data, length, &type, &seq, &frameLength) || type != discoveryFrame::typeReply)
        return;
    if (frameLength < discoveryFrame::headerSize + 2)
        return;
    const auto* payload = static_cast<const uint8_t*>(data) + discoveryFrame::headerSize;
    const locaterFinded_t record =
        discoveryFrame::parseReply(payload, frameLength - discoveryFrame::headerSize);
    if (!discoveryFrame::isComplete(record))
        return;
    // A reply names the address the station will connect to: only a sender
    // that owns that address may name it, so no host can redirect the
    // station to a third one.
    if (address != record.ip && address != record.ip2 && address != record.ip3 && address != record.ip4)
        return;
    if (foundCallback)
        foundCallback(record, address, port);
}

} // namespace lfinder
