#pragma once
// The answering side of locator discovery: answers every request on its port
// with a reply announcing one locator, to the requester and to the limited
// broadcast address at the requester's port. The station never runs one; it
// stands in for a locator on a test network.
#include "hwLocatorTesseline/locatorDiscovery/discoveryFrame.h"
#include "hwLocatorTesseline/locatorDiscovery/udpSimpleService.h"

#include <memory>
#include <string>

namespace lfinder {

class localorService {
public:
    static constexpr uint16_t servicePort = 31219;

    // hex5 and uid hold raw bytes (6 and 5 are sent), not hexadecimal text.
    explicit localorService(const locaterFinded_t& record, uint16_t port = servicePort);
    ~localorService();
    localorService(const localorService&) = delete;
    localorService& operator=(const localorService&) = delete;

    uint16_t getPort() const { return service->getPort(); }
    bool isBound() const { return service->isBound(); }
    // The reply to a request with the given sequence number.
    discoveryFrame buildReply(uint16_t sequence) const;

private:
    void handleDatagram(const void* data, size_t length, const std::string& address, unsigned short port);

    const locaterFinded_t record;
    std::unique_ptr<udpSimpleService> service;
};

} // namespace lfinder
