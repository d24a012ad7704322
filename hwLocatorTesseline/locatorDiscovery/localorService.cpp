#include "hwLocatorTesseline/locatorDiscovery/localorService.h"

#include <asio.hpp>

#include <algorithm>
#include <system_error>

namespace lfinder {

namespace {

void appendAddress(discoveryFrame& frame, uint8_t type, const std::string& text) {
    std::error_code error;
    const auto address = asio::ip::make_address_v4(text, error);
    if (error)
        return;
    const auto bytes = address.to_bytes();
    frame.appendRecord(type, bytes.data(), 4);
}

void appendText(discoveryFrame& frame, uint8_t type, const std::string& text, size_t limit = 255) {
    frame.appendRecord(type, text.data(), uint8_t(std::min(text.size(), limit)));
}

} // namespace

localorService::localorService(const locaterFinded_t& announced, uint16_t port) : record(announced) {
    service = std::make_unique<udpSimpleService>(
        port,
        [this](const void* data, size_t length, const std::string& address, unsigned short from) {
            handleDatagram(data, length, address, from);
        },
        threadContextFactory_t{}, stopPredicate_t{});
}

localorService::~localorService() {
    service.reset();
}

discoveryFrame localorService::buildReply(uint16_t sequence) const {
    discoveryFrame frame(discoveryFrame::typeReply, sequence);
    appendAddress(frame, discoveryFrame::recIp, record.ip);
    appendAddress(frame, discoveryFrame::recIp2, record.ip2);
    appendAddress(frame, discoveryFrame::recIp3, record.ip3);
    appendAddress(frame, discoveryFrame::recIp4, record.ip4);
    appendText(frame, discoveryFrame::recHex5, record.hex5, 6);
    appendText(frame, discoveryFrame::recUid, record.uid, 5);
    appendText(frame, discoveryFrame::recName, record.name);
    appendText(frame, discoveryFrame::recFamily, record.family);
    appendText(frame, discoveryFrame::recSerial, record.serial);
    appendText(frame, discoveryFrame::recText10, record.text10);
    frame.appendRecord(discoveryFrame::recByte11, &record.byte11, 1);
    const uint8_t port[2] = {uint8_t(record.tcpPort), uint8_t(record.tcpPort >> 8)};
    frame.appendRecord(discoveryFrame::recTcpPort, port, 2);
    const uint8_t uptime[4] = {uint8_t(record.uptime), uint8_t(record.uptime >> 8),
                               uint8_t(record.uptime >> 16), uint8_t(record.uptime >> 24)};
    frame.appendRecord(discoveryFrame::recUptime, uptime, 4);
    frame.finish();
    return frame;
}

void localorService::handleDatagram(const void* data, size_t length, const std::string& address,
                                    unsigned short port) {
    uint16_t type = 0, sequence = 0;
    size_t frameLength = 0;
    if (!discoveryFrame::check(data, length, &type, &sequence, &frameLength) ||
        type != discoveryFrame::typeRequest)
        return;
    const discoveryFrame reply = buildReply(sequence);
    service->send(reply.data(), reply.size(), address, port);
    service->send(reply.data(), reply.size(), "255.255.255.255", port);
}

} // namespace lfinder
