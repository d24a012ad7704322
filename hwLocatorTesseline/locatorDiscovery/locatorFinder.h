#pragma once
// Finds the locators on the station's networks: every 1.5 s a request goes to
// port 31219 at the limited broadcast address and at a second address of the
// operator's choice; every intact, complete reply whose sender is one of the
// addresses it announces reaches the found callback. It keeps no list.
#include "hwLocatorTesseline/locatorDiscovery/discoveryFrame.h"
#include "hwLocatorTesseline/locatorDiscovery/udpSimpleService.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace lfinder {

class locatorFinder {
public:
    static constexpr uint16_t finderPort = 33378;
    static constexpr uint16_t locatorPort = 31219;
    static constexpr int sleepSliceMs = 50;
    static constexpr int slicesPerRequest = 30;
    static constexpr const char* limitedBroadcast = "255.255.255.255";

    using foundCallback_t =
        std::function<void(const locaterFinded_t& record, std::string address, unsigned short port)>;

    locatorFinder(threadContextFactory_t factory, threadContextFactory_t udpFactory,
                  stopPredicate_t stopPredicate);
    ~locatorFinder();
    locatorFinder(const locatorFinder&) = delete;
    locatorFinder& operator=(const locatorFinder&) = delete;

    // Set it before the first reply can arrive.
    void setFoundCallback(foundCallback_t callback) { foundCallback = std::move(callback); }
    void setSubnet(const std::string& value);
    std::string getSubnet() const;
    // The port the finder receives on (its service's bound port).
    uint16_t getPort() const { return service ? service->getPort() : 0; }

    // The request as it goes out, for a finder receiving on the given port.
    static discoveryFrame buildRequest(uint16_t sequence, uint16_t receivePort);
    // The reply handler: checks the datagram and reports an accepted reply.
    void handleDatagram(const void* data, size_t length, const std::string& address, unsigned short port);

private:
    void workerProc();
    void sendRequest();
    void logSendError(const std::string& address, const std::string& error);

    std::shared_ptr<udpSimpleService> service;
    threadContextFactory_t contextFactory;
    stopPredicate_t stopPredicate;
    foundCallback_t foundCallback;
    std::thread thread;
    const uint16_t sequence = 0;
    std::atomic<bool> stopFlag{false};
    std::string subnet;
    mutable std::mutex subnetMutex;
    // The last send failure per destination, so a lasting one is logged once.
    std::mutex sendErrorMutex;
    std::string lastSendError[2];
};

} // namespace lfinder
