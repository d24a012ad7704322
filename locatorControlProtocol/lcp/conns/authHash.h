#pragma once
// The login's challenge and response, used by both ends of the protocol so
// that they compute the same thing. Hash type 1: the response is the first
// responseLength bytes of MD5(MD5(challenge + key) + challenge), raw bytes.
#include <cstdint>
#include <string>

namespace lcp {

namespace hashTypes {
inline constexpr uint32_t md5Twice = 1;
} // namespace hashTypes

struct authContext_t {
    authContext_t(uint32_t hashType, uint8_t responseLength)
        : hashType(hashType), responseLength(responseLength) {}
    void setChallenge(const std::string& value) { challenge = value; }
    void setHashType(uint32_t value) { hashType = value; }

    uint32_t hashType;
    uint8_t responseLength;
    std::string challenge;
};

// 6 for hash type 1, 4 for any other.
uint8_t responseLengthFor(uint32_t hashType);

// The 16 digest bytes, cut to responseLength when truncate is set; for an
// unknown hash type the text "Error: unknown hash type: <type>".
std::string computeAuthResponse(const authContext_t& context, const std::string& key, bool truncate);

// Groups of "_<random 0..999>_<counter 0..99>": 10 for hash type 1, 5 for
// any other. The random part comes from the kernel's random source, so no two
// starts of the program issue the same challenges.
std::string generateChallenge(uint32_t hashType);

} // namespace lcp
