#include "locatorControlProtocol/lcp/conns/authHash.h"

#include "locatorControlProtocol/lcp/proto/lcpMd5.h"
#include "platform/randomSource.h"
#include "utilities/numberText.h"

#include <atomic>
#include <random>

namespace lcp {

namespace {

constexpr uint32_t counterMultiplier = 7919;

std::atomic<uint32_t> challengeCounter{1};

uint32_t randomGroupValue() {
    uint32_t value = 0;
    if (!platform::randomBytes(&value, sizeof value)) {
        // Still seeded by the operating system, unlike the C generator.
        thread_local std::random_device fallback;
        value = fallback();
    }
    return value % 1000;
}

} // namespace

uint8_t responseLengthFor(uint32_t type) {
    return type == hashTypes::md5Twice ? 6 : 4;
}

std::string computeAuthResponse(const authContext_t& context, const std::string& key, bool truncate) {
    if (context.hashType != hashTypes::md5Twice)
        return "Error: unknown hash type: " + kvUtils::integerText(context.hashType);
    uint8_t first[16];
    md5Context md5;
    md5Init(md5);
    md5Update(md5, context.challenge.data(), static_cast<int>(context.challenge.size()));
    md5Update(md5, key.data(), static_cast<int>(key.size()));
    md5Final(md5, first);
    uint8_t second[16];
    md5Init(md5);
    md5Update(md5, first, sizeof first);
    md5Update(md5, context.challenge.data(), static_cast<int>(context.challenge.size()));
    md5Final(md5, second);
    std::string response(reinterpret_cast<const char*>(second), sizeof second);
    if (truncate && context.responseLength < sizeof second)
        response.resize(context.responseLength);
    return response;
}

std::string generateChallenge(uint32_t type) {
    const int groups = type == hashTypes::md5Twice ? 10 : 5;
    std::string challenge;
    for (int i = 0; i < groups; ++i) {
        const uint32_t count = challengeCounter.fetch_add(1);
        challenge += "_" + kvUtils::integerText(randomGroupValue()) + "_" +
                     kvUtils::integerText(uint64_t(count) * counterMultiplier % 100);
    }
    return challenge;
}

} // namespace lcp
