#pragma once
// Loopback UDP for the discovery tests: a plain socket on 127.0.0.1 that
// sends datagrams and collects what arrives, and the reply of a made-up
// locator built record by record.
#include "hwLocatorTesseline/locatorDiscovery/discoveryFrame.h"

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace discoveryTest {

using bytes_t = std::vector<uint8_t>;

class loopbackUdp {
public:
    // port 0: an ephemeral one.
    explicit loopbackUdp(uint16_t port = 0, const char* address = "127.0.0.1") {
        fd_ = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, address, &a.sin_addr);
        socklen_t n = sizeof a;
        const int one = 1;
        setsockopt(fd_, SOL_SOCKET, SO_BROADCAST, &one, sizeof one);
        if (bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~loopbackUdp() { close(fd_); }
    uint16_t port() const { return port_; }
    bool sendTo(const uint8_t* data, size_t n, uint16_t port, const char* address = "127.0.0.1") {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        inet_pton(AF_INET, address, &a.sin_addr);
        return sendto(fd_, data, n, 0, reinterpret_cast<sockaddr*>(&a), sizeof a) == ssize_t(n);
    }
    bool sendTo(const bytes_t& data, uint16_t port) { return sendTo(data.data(), data.size(), port); }
    // The next datagram, or an empty one after the time is up.
    bytes_t receive(int timeoutMs = 5000, uint16_t* fromPort = nullptr) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1)
            return {};
        bytes_t buffer(65536);
        sockaddr_in from{};
        socklen_t n = sizeof from;
        const ssize_t got =
            recvfrom(fd_, buffer.data(), buffer.size(), 0, reinterpret_cast<sockaddr*>(&from), &n);
        buffer.resize(got > 0 ? size_t(got) : 0);
        if (fromPort)
            *fromPort = ntohs(from.sin_port);
        return buffer;
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

// A reply frame from raw records (type, value).
struct record_t {
    uint8_t type;
    bytes_t value;
};

inline bytes_t textValue(const std::string& text) {
    return bytes_t(text.begin(), text.end());
}

inline std::vector<record_t> completeRecords(const bytes_t& ip = {127, 0, 0, 1}) {
    return {{1, ip},
            {2, {10, 0, 0, 2}},
            {3, {10, 0, 0, 3}},
            {4, {10, 0, 0, 4}},
            {5, {0x00, 0x1A, 0x2B, 0x3C, 0x4D, 0x5E}},
            {6, {0x01, 0x02, 0x03, 0x04, 0x05}},
            {7, textValue("TL-1")},
            {8, textValue("tesseline")},
            {9, textValue("SN42")},
            {10, textValue("rev B")},
            {11, {7}},
            {12, {0x60, 0x22}},
            {13, {100, 0, 0, 0}}};
}

inline bytes_t replyFrame(const std::vector<record_t>& records, uint16_t sequence = 0) {
    lfinder::discoveryFrame frame(lfinder::discoveryFrame::typeReply, sequence);
    for (const auto& r : records)
        frame.appendRecord(r.type, r.value.data(), uint8_t(r.value.size()));
    frame.finish();
    return bytes_t(frame.data(), frame.data() + frame.size());
}

inline std::vector<record_t> without(std::vector<record_t> records, std::initializer_list<uint8_t> types) {
    std::erase_if(records, [&](const record_t& r) {
        for (uint8_t t : types)
            if (r.type == t)
                return true;
        return false;
    });
    return records;
}

} // namespace discoveryTest
