// The login's response and challenge.
#include "lcpTestSupport.h"

#include "locatorControlProtocol/lcp/conns/authHash.h"
#include "locatorControlProtocol/lcp/proto/lcpMd5.h"
#include "utilities/numberText.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

using namespace lcpTest;

namespace {

struct group_t {
    int64_t random;
    int64_t counter;
};

// "_r_c" groups of a challenge; empty when the text has another form.
std::vector<group_t> groupsOf(const std::string& challenge) {
    // Callers check the number of groups first, so a malformed challenge fails there instead of
    // being read further.
    std::vector<group_t> groups;
    std::vector<std::string> parts;
    size_t at = 0;
    // Each turn starts on an underscore and takes the text up to the next one. "_12_3_45_6" gives
    // 12, 3, 45 and 6, which are paired below as {12, 3} and {45, 6}.
    while (at < challenge.size()) {
        if (challenge[at] != '_')
            return {};
        const size_t next = challenge.find('_', at + 1);
        parts.push_back(
            challenge.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1));
        // Without a further underscore the position moves to the end, which stops the loop after
        // the last part.
        at = next == std::string::npos ? challenge.size() : next;
    }
    if (parts.size() % 2)
        return {};
    for (size_t i = 0; i < parts.size(); i += 2) {
        const auto r = kvUtils::parseInteger(parts[i]);
        const auto c = kvUtils::parseInteger(parts[i + 1]);
        // Empty parts are refused here by themselves, so "__1" fails whatever the parser makes of
        // empty text.
        if (!r || !c || parts[i].empty() || parts[i + 1].empty())
            return {};
        groups.push_back({*r, *c});
    }
    return groups;
}

} // namespace

// Checked with Python: md5(md5(b"_123_45" + b"secret").digest() + b"_123_45").
TEST(LcpAuthHash, ResponseOfTheReferenceChallenge) {
    lcp::authContext_t context(1, lcp::responseLengthFor(1));
    context.setChallenge("_123_45");
    // With true the response is cut to the context's length, 6 for type 1; with false all 16
    // digest bytes come back, and the short form must be their beginning.
    const std::string response = lcp::computeAuthResponse(context, "secret", true);
    EXPECT_EQ(hexText(reinterpret_cast<const uint8_t*>(response.data()), response.size()),
              "FD 4A E9 C6 EE 57");
    const std::string full = lcp::computeAuthResponse(context, "secret", false);
    EXPECT_EQ(full.size(), 16u);
    EXPECT_EQ(full.substr(0, 6), response);
}

TEST(LcpAuthHash, LengthsAndUnknownHashTypes) {
    EXPECT_EQ(lcp::responseLengthFor(1), 6);
    EXPECT_EQ(lcp::responseLengthFor(2), 4);
    EXPECT_EQ(lcp::responseLengthFor(0), 4);
    lcp::authContext_t context(2, 4);
    context.setChallenge("_1_2");
    // The error text is returned in place of a response and is not cut to the 4 bytes of the
    // context. Type 2 has a response length but no hash.
    EXPECT_EQ(lcp::computeAuthResponse(context, "secret", true), "Error: unknown hash type: 2");
}

TEST(LcpAuthHash, ChallengeForm) {
    for (uint32_t type : {1u, 2u}) {
        const std::string challenge = lcp::generateChallenge(type);
        const auto groups = groupsOf(challenge);
        ASSERT_EQ(groups.size(), type == 1 ? 10u : 5u) << challenge;
        // The longest group is "_999_99", 7 characters, so 10 groups take at most 70 and 5 groups
        // at most 35.
        EXPECT_LE(challenge.size(), type == 1 ? 70u : 35u);
        for (const auto& g : groups) {
            EXPECT_GE(g.random, 0);
            EXPECT_LT(g.random, 1000);
            EXPECT_GE(g.counter, 0);
            EXPECT_LT(g.counter, 100);
        }
    }
}

// The random parts must not come from the C library's generator: with it, a
// fresh start (same seed) issues the same challenges, and a recorded login
// can be replayed.
TEST(LcpAuthHash, ChallengesDoNotRepeatAcrossStarts) {
    // The same seed is set before both calls, so random parts drawn from std::rand would come out
    // equal.
    std::srand(1);
    const auto first = groupsOf(lcp::generateChallenge(1));
    std::srand(1);
    const auto second = groupsOf(lcp::generateChallenge(1));
    ASSERT_EQ(first.size(), 10u);
    ASSERT_EQ(second.size(), 10u);
    int sameRandomParts = 0;
    // Only the random parts are compared, because a counter that moves on would make the
    // challenges differ by itself. With values from 0 to 999 a single match can happen by chance,
    // so only ten matches out of ten fail.
    for (size_t i = 0; i < first.size(); ++i)
        sameRandomParts += first[i].random == second[i].random;
    EXPECT_LT(sameRandomParts, 10);

    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i)
        seen.insert(lcp::generateChallenge(1));
    EXPECT_EQ(seen.size(), 200u);
}

TEST(LcpMd5, DigestsInPiecesAndEmptyUpdates) {
    auto digestOf = [](const std::vector<std::string>& pieces) {
        lcp::md5Context context;
        lcp::md5Init(context);
        for (const auto& piece : pieces)
            lcp::md5Update(context, piece.data(), int(piece.size()));
        // Updates of zero or negative length must leave the digest alone. They run in every call
        // of digestOf, so each expected value below checks this too.
        lcp::md5Update(context, "ignored", 0);
        lcp::md5Update(context, "ignored", -5);
        uint8_t digest[16];
        lcp::md5Final(context, digest);
        return hexText(digest, 16);
    };
    EXPECT_EQ(digestOf({}), "D4 1D 8C D9 8F 00 B2 04 E9 80 09 98 EC F8 42 7E");
    EXPECT_EQ(digestOf({"abc"}), "90 01 50 98 3C D2 4F B0 D6 96 3F 7D 28 E1 7F 72");
    // The same text in three pieces must give the digest of the whole, so the context has to carry
    // partial blocks from one update to the next.
    EXPECT_EQ(digestOf({"a", "b", "c"}), digestOf({"abc"}));
    EXPECT_EQ(digestOf({"message ", "digest"}), "F9 6B 69 7D 7C B7 93 8D 52 5A 2F 31 AA F1 61 D0");
}
