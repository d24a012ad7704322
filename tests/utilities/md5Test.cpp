/*
 * Checks the MD5 functions against known digests, at the lengths where padding changes, and with
 * the same input cut into different pieces. The calls go in a fixed order: md5Init, any number of
 * md5Update calls, then md5Final, which writes 16 bytes that hex turns into text for comparison.
 */
#include "utilities/md5.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Reads exactly 16 bytes, so the pointer must lead to a full digest.
std::string hex(const uint8_t* d) {
    std::string s;
    // Two hex digits and the terminating zero.
    char b[3];
    for (int i = 0; i < 16; ++i) {
        std::snprintf(b, sizeof b, "%02x", d[i]);
        s += b;
    }
    return s;
}

// Hashes the text in a single update; the split test below covers input that arrives in pieces.
std::string md5Hex(const std::string& data) {
    kvUtils::md5Context_t ctx;
    kvUtils::md5Init(ctx);
    kvUtils::md5Update(ctx, data.data(), static_cast<uint32_t>(data.size()));
    uint8_t digest[16];
    kvUtils::md5Final(digest, ctx);
    return hex(digest);
}

struct digestCase {
    std::string input;
    const char* digest;
};

} // namespace

TEST(Md5, Rfc1321TestSuite) {
    const digestCase cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
         "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(md5Hex(c.input), c.digest) << "input \"" << c.input << "\"";
}

// Lengths around the 56-byte padding limit and the 64-byte block edge: 56 and
// more need a second padding block.
TEST(Md5, BlockAndPaddingBoundaries) {
    // Padding takes one 0x80 byte and an 8-byte length, so 55 bytes just fill a block: 55 + 1 + 8
    // = 64. Lengths 119 and 120 repeat the 55 and 56 edge after one full block.
    const digestCase cases[] = {
        {std::string(55, 'a'), "ef1772b6dff9a122358552954ad0df65"},
        {std::string(56, 'a'), "3b0c8ac703f828b04c6c197006d17218"},
        {std::string(63, 'a'), "b06521f39153d618550606be297466d5"},
        {std::string(64, 'a'), "014842d480b571495a4a0363793f7367"},
        {std::string(65, 'a'), "c743a45e0d2e6a95cb859adae0248435"},
        {std::string(119, 'a'), "8a7bd0732ed6a28ce75f6dabc90e1613"},
        {std::string(120, 'a'), "5f61c0ccad4cac44c75ff505e1f1e537"},
        {std::string(128, 'a'), "e510683b3f5ffe4093d021808bc6ff70"},
        {std::string(1000000, 'a'), "7707d6ae4e027c70eea2a935c2296f21"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(md5Hex(c.input), c.digest) << "length " << c.input.size();
}

TEST(Md5, AnySplitOfTheInputGivesTheSameDigest) {
    std::vector<uint8_t> data(1000);
    // The cast wraps at 256: index 36 gives 255 and index 37 gives 6. Neighbouring 64-byte blocks
    // differ, so a block used twice or left out would change the digest.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 7 + 3);
    const char* expected = "10046f077f2082ac19676b8079f1cb1a";

    // The pieces fill a block exactly (1 + 63), pass whole blocks, leave a partial block waiting,
    // or have length 0, which must change nothing.
    const std::vector<std::vector<uint32_t>> splits = {
        {1000}, {1, 63, 64, 872}, {64, 64, 872}, {0, 500, 0, 500}, {63, 1, 63, 1, 872}};
    for (const auto& split : splits) {
        kvUtils::md5Context_t ctx;
        kvUtils::md5Init(ctx);
        size_t at = 0;
        for (uint32_t n : split) {
            kvUtils::md5Update(ctx, data.data() + at, n);
            at += n;
        }
        // Guards the table itself: a row that does not add up to 1000 would compare a digest of
        // other data.
        ASSERT_EQ(at, data.size());
        uint8_t digest[16];
        kvUtils::md5Final(digest, ctx);
        EXPECT_EQ(hex(digest), expected) << "split starting " << split.front();
    }

    // Byte by byte.
    kvUtils::md5Context_t ctx;
    kvUtils::md5Init(ctx);
    for (uint8_t b : data)
        kvUtils::md5Update(ctx, &b, 1);
    uint8_t digest[16];
    kvUtils::md5Final(digest, ctx);
    EXPECT_EQ(hex(digest), expected);
}

TEST(Md5, FinalMayWriteIntoTheContextsOwnDigest) {
    kvUtils::md5Context_t ctx;
    kvUtils::md5Init(ctx);
    kvUtils::md5Update(ctx, "abc", 3);
    // Output and context overlap here, so md5Final has to be done with the digest field before it
    // writes there, and must not clear it afterwards.
    kvUtils::md5Final(ctx.digest, ctx);
    EXPECT_EQ(hex(ctx.digest), "900150983cd24fb0d6963f7d28e17f72");
}
