// Sample codecs: every G.711 code and every linear sample against Python's
// audioop (Debian's /usr/bin/python3), and the receiver's expansion of the
// wire formats.
#include "locatorControlProtocol/lcp/proto/telemetryReceiver.h"
#include "locatorControlProtocol/lcp/proto/g711.h"
#include "utilities/numberText.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Runs a Python snippet that prints integers separated by blanks.
bool pythonIntegers(const std::string& code, std::vector<int64_t>& out) {
    const std::string command = "/usr/bin/python3 -W ignore -c \"" + code + "\" 2>/dev/null";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe)
        return false;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        text.append(buffer, n);
    if (pclose(pipe) != 0)
        return false;
    std::istringstream words(text);
    std::string word;
    while (words >> word) {
        const auto value = kvUtils::parseInteger(word);
        if (!value)
            return false;
        out.push_back(*value);
    }
    return true;
}

// One table of audioop's over the given input, for mu-law and A-law.
bool audioopTables(const std::string& ulawExpression, std::vector<int64_t>& ulaw,
                   std::vector<int64_t>& alaw) {
    std::string alawExpression = ulawExpression;
    alawExpression.replace(alawExpression.find("ulaw"), 4, "alaw");
    return pythonIntegers("import audioop,array; print(*" + ulawExpression + ")", ulaw) &&
           pythonIntegers("import audioop,array; print(*" + alawExpression + ")", alaw);
}

struct lcpRecordingReceiver : lcp::telemetryReceiver {
    void telemetrySamples(const std::vector<int16_t>& samples, int32_t sampleRate) override {
        delivered.push_back(samples);
        rate = sampleRate;
    }
    std::vector<std::vector<int16_t>> delivered;
    int32_t rate = 0;
};

} // namespace

TEST(LcpG711, DecodersMatchAudioop) {
    std::vector<int64_t> ulaw, alaw;
    if (!audioopTables("array.array('h', audioop.ulaw2lin(bytes(range(256)), 2))", ulaw, alaw))
        GTEST_SKIP() << "/usr/bin/python3 with audioop is not available";
    ASSERT_EQ(ulaw.size(), 256u);
    ASSERT_EQ(alaw.size(), 256u);
    EXPECT_EQ(ulaw[0x00], -32124);
    EXPECT_EQ(ulaw[0x80], 32124);
    for (int code = 0; code < 256; ++code) {
        EXPECT_EQ(lcp::ulawToLinear(uint8_t(code)), ulaw[code]) << "mu-law " << code;
        EXPECT_EQ(lcp::alawToLinear(uint8_t(code)), alaw[code]) << "A-law " << code;
    }
}

TEST(LcpG711, EncodersMatchAudioopForEverySample) {
    std::vector<int64_t> ulaw, alaw;
    if (!audioopTables("audioop.lin2ulaw(array.array('h', range(-32768, 32768)).tobytes(), 2)", ulaw, alaw))
        GTEST_SKIP() << "/usr/bin/python3 with audioop is not available";
    ASSERT_EQ(ulaw.size(), 65536u);
    ASSERT_EQ(alaw.size(), 65536u);
    int ulawMismatches = 0, alawMismatches = 0;
    for (int sample = -32768; sample < 32768; ++sample) {
        ulawMismatches += lcp::linearToUlaw(int16_t(sample)) != ulaw[size_t(sample + 32768)];
        alawMismatches += lcp::linearToAlaw(int16_t(sample)) != alaw[size_t(sample + 32768)];
    }
    EXPECT_EQ(ulawMismatches, 0);
    EXPECT_EQ(alawMismatches, 0);
}

// The transcoding tables of G.711: a code turned into the other law decodes to
// (nearly) the same sample, and the known entries at the table's corners.
TEST(LcpG711, TranscodersFollowTheTables) {
    for (int code = 0; code < 256; ++code) {
        const int fromUlaw = lcp::alawToLinear(lcp::ulawToAlaw(uint8_t(code)));
        const int original = lcp::ulawToLinear(uint8_t(code));
        EXPECT_LE(std::abs(fromUlaw - original), std::max(64, std::abs(original) / 8)) << "mu-law " << code;
        if (original != 0) {
            EXPECT_EQ(fromUlaw < 0, original < 0) << code;
        }
    }
    EXPECT_EQ(lcp::ulawToAlaw(0xFF), 0xD5);
    EXPECT_EQ(lcp::ulawToAlaw(0x7F), 0x55);
    EXPECT_EQ(lcp::alawToUlaw(0xD5), 0xFE); // A-law 8 is mu-law 8
    EXPECT_EQ(lcp::alawToUlaw(0x55), 0x7E);
    EXPECT_EQ(lcp::ulawToAlaw(0x80), 0xAA);
    EXPECT_EQ(lcp::alawToUlaw(0xAA), 0x80);
}

TEST(LcpTelemetryReceiver, ExpandsTheWireFormats) {
    struct expansionCase {
        const char* name;
        std::vector<uint8_t> bytes;
        uint8_t format;
        std::vector<int16_t> expected; // empty: nothing delivered
    };
    const expansionCase cases[] = {
        {"mu-law", {0x00, 0x80, 0xFF, 0x7F}, 2, {-32124, 32124, 0, 0}},
        {"8-bit linear", {0x80, 0x7F, 0x00, 0xFF}, 3, {-32768, 32512, 0, -256}},
        {"16-bit format given bytes", {1, 2}, 1, {}},
        {"unknown format", {1, 2}, 4, {}},
        {"empty", {}, 2, {}},
    };
    for (const auto& c : cases) {
        lcpRecordingReceiver r;
        r.putTelemetry8(c.bytes, c.format, 48000);
        if (c.expected.empty()) {
            EXPECT_TRUE(r.delivered.empty()) << c.name;
        } else {
            ASSERT_EQ(r.delivered.size(), 1u) << c.name;
            EXPECT_EQ(r.delivered[0], c.expected) << c.name;
            EXPECT_EQ(r.rate, 48000);
        }
    }
    lcpRecordingReceiver r;
    r.putTelemetry16({1, -1}, 2, 48000);
    r.putTelemetry16({}, 1, 48000);
    EXPECT_TRUE(r.delivered.empty());
    r.putTelemetry16({1, -1}, 1, 12000);
    ASSERT_EQ(r.delivered.size(), 1u);
    EXPECT_EQ(r.delivered[0], (std::vector<int16_t>{1, -1}));
    EXPECT_EQ(r.rate, 12000);
}
