#pragma once
// What the tuner tests share: an application to run the connector's worker
// in, the rule that network tests run on loopback only, and frame helpers.
#include "hardware/hwTestSupport.h"
#include "hardware/ostra-eth-sb/common/osvcProtocol.h"
#include "platform/networkInterfaces.h"
#include "utilities/stringUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

// Broadcasts must not leave the machine: with another interface up the test skips.
#define KV_REQUIRE_LOOPBACK_ONLY()                                                                          \
    do {                                                                                                    \
        if (platform::nonLoopbackInterfaceUp())                                                             \
            GTEST_SKIP() << "an interface other than loopback is up";                                       \
    } while (0)

namespace kvTest {

// A received frame as the board would send it.
inline std::vector<uint8_t> boardFrame(uint16_t type, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> f(8 + payload.size() + 2);
    const auto length = uint16_t(f.size());
    const uint32_t magic = osvcProtocol::frameMagic;
    for (int i = 0; i < 4; ++i)
        f[size_t(i)] = uint8_t(magic >> (8 * i));
    f[4] = uint8_t(length);
    f[5] = uint8_t(length >> 8);
    f[6] = uint8_t(type);
    f[7] = uint8_t(type >> 8);
    std::copy(payload.begin(), payload.end(), f.begin() + 8);
    const uint16_t crc = osvcProtocol::frameCrc(f.data(), length);
    f[length - 2] = uint8_t(crc);
    f[length - 1] = uint8_t(crc >> 8);
    return f;
}

inline std::string hexOf(const std::vector<uint8_t>& bytes) {
    return kvUtils::hexDump(bytes.data(), uint32_t(bytes.size()));
}

inline std::vector<uint8_t> bytesOfHex(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(kvUtils::hexPairValue(hex[i], hex[i + 1]));
    return out;
}

// The payload of a peer line "rx TYPE LENGTH HEX".
inline std::vector<uint8_t> rxPayload(const std::string& line) {
    const size_t last = line.rfind(' ');
    const size_t typeEnd = line.find(' ', 3);
    if (line.find(' ', typeEnd + 1) == std::string::npos)
        return {};
    return bytesOfHex(line.substr(last + 1));
}

} // namespace kvTest
