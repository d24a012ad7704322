// Framing: sealing, the checksum, payload primitives and the parser's
// resynchronisation.
#include "lcpTestSupport.h"

#include "logControl/logGroup.h"
#include "logControl/processLogger.h"
#include "logControl/ramLogger.h"
#include "locatorControlProtocol/lcp/conns/ioAdapter.h"
#include "locatorControlProtocol/lcp/proto/packet.h"
#include "utilities/numericUtils.h"

#include <gtest/gtest.h>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace lcpTest;
using lcp::packet;

namespace {

// The published bit-wise definition: the reference the shared routine must
// reproduce exactly, whatever its own way of computing.
uint16_t referenceCrc(const uint8_t* data, size_t n, uint16_t start) {
    uint16_t crc = start;
    for (size_t i = 0; i < n; ++i) {
        crc ^= data[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 1) ? uint16_t((crc >> 1) ^ 0xA001) : uint16_t(crc >> 1);
    }
    return crc;
}

// A packet writer whose fields are reachable from the test.
struct testPacket : packet {
    using packet::packet;
};

struct adapterFixture : ::testing::Test {
    lcp::fifoBasedIoAdapter adapter{1 << 16};
    packet target;

    void push(const bytes_t& b) { adapter.pushInput(b.data(), b.size()); }
    size_t waiting() { return adapter.read(nullptr, 0, false); }
};

} // namespace

TEST(LcpPacket, SealsTheReferenceFrame) {
    testPacket p(0x1001, 7);
    p.put(uint8_t(1));
    ASSERT_TRUE(p.seal());
    EXPECT_EQ(hexText(p.getBytes()), "FF 55 55 FA EC 93 01 10 07 00 0D 00 01");
    EXPECT_EQ(p.getCommand(), 0x1001);
    EXPECT_EQ(p.getRequestId(), 7);
}

TEST(LcpPacket, ChecksumIsTheSharedCrc16Modbus) {
    const std::string check = "123456789";
    EXPECT_EQ(packet::crc16(reinterpret_cast<const uint8_t*>(check.data()), check.size(), 0xFFFF), 0x4B37);
    // Entry 1 of the 256-entry table: one byte 01 from start 0.
    const uint8_t one = 1;
    EXPECT_EQ(packet::crc16(&one, 1, 0), 0xC0C1);

    // Every length and split, continued from any start value.
    std::mt19937 random(27);
    std::vector<uint8_t> data(700);
    for (auto& b : data)
        b = uint8_t(random());
    for (size_t n : {size_t(0), size_t(1), size_t(2), size_t(63), size_t(64), size_t(65), size_t(700)}) {
        for (uint16_t start : {uint16_t(0xFFFF), uint16_t(0), uint16_t(0x1234)}) {
            EXPECT_EQ(packet::crc16(data.data(), n, start), referenceCrc(data.data(), n, start)) << n;
            EXPECT_EQ(packet::crc16(data.data(), n, start),
                      kvUtils::crc16Modbus(data.data(), uint32_t(n), start));
        }
        const size_t half = n / 2;
        EXPECT_EQ(packet::crc16(data.data() + half, n - half, packet::crc16(data.data(), half, 0xFFFF)),
                  referenceCrc(data.data(), n, 0xFFFF));
    }
}

TEST(LcpPacket, HeaderAccessorsAndSealWithoutHeader) {
    packet empty;
    EXPECT_EQ(empty.getCommand(), 0);
    EXPECT_EQ(empty.getRequestId(), 0);
    EXPECT_FALSE(empty.seal());
    lcp::fifoBasedIoAdapter adapter(1024);
    EXPECT_FALSE(empty.putToOut(adapter));
    EXPECT_EQ(adapter.readOutput(nullptr, 0, false), 0u);

    testPacket p(0x2001, 0);
    p.put(uint16_t(5));
    EXPECT_FALSE(p.isSealed());
    ASSERT_TRUE(p.putToOut(adapter)); // seals on the way out
    EXPECT_TRUE(p.isSealed());
    p.setRequestId(99);
    EXPECT_FALSE(p.isSealed());
    EXPECT_EQ(p.getRequestId(), 99);
}

TEST(LcpPacket, LongStringIsCutAndTheNextFieldReadsRight) {
    testPacket p(0x4003, 5);
    const std::string text(300, 'x');
    p.putString(text);
    p.put(uint16_t(0xBEEF));
    packet r = roundTrip(p);
    ASSERT_TRUE(r.isValid());
    std::string read;
    uint16_t after = 0;
    EXPECT_TRUE(r.getString(read));
    EXPECT_EQ(read, std::string(255, 'x'));
    EXPECT_TRUE(r.get(after));
    EXPECT_EQ(after, 0xBEEF);
}

TEST(LcpPacket, WritesAreCutAtThePayloadLimit) {
    testPacket p(0x3001, 5);
    const std::vector<uint8_t> filler(16370, 0xAA);
    EXPECT_EQ(p.putRaw(filler.data(), filler.size()), 16370u);
    p.put(uint64_t(0x1122334455667788ull)); // only 2 bytes fit
    EXPECT_EQ(p.getBytes().size(), packet::maxLength);
    p.put(uint8_t(1)); // nothing fits
    EXPECT_EQ(p.getBytes().size(), packet::maxLength);

    packet r = roundTrip(p);
    ASSERT_TRUE(r.isValid());
    std::vector<uint8_t> skip(16370);
    ASSERT_TRUE(r.getRaw(skip.data(), skip.size()));
    uint64_t partial = 0xFFFFFFFFFFFFFFFFull;
    EXPECT_FALSE(r.get(partial));
    EXPECT_FALSE(r.isValid());
    EXPECT_EQ(partial, 0xFFFFFFFFFFFF7788ull); // low bytes replaced, the rest kept
}

TEST(LcpPacket, ShortReadsMarkInvalid) {
    // A block announcing 10 bytes with 7 present.
    {
        bytes_t payload;
        putU16(payload, 10);
        payload.insert(payload.end(), 7, 0x11);
        packet r = lcpTest::received(0x5022, payload);
        ASSERT_TRUE(r.isValid());
        std::vector<uint8_t> block;
        EXPECT_FALSE(r.getBlock(block));
        EXPECT_FALSE(r.isValid());
        ASSERT_EQ(block.size(), 10u);
        EXPECT_EQ(block[6], 0x11);
        EXPECT_EQ(block[7], 0);
        EXPECT_EQ(block[9], 0);
    }
    // A string announcing 10 characters with 4 present.
    {
        bytes_t payload = {10, 'a', 'b', 'c', 'd'};
        packet r = lcpTest::received(0x1002, payload);
        std::string s;
        EXPECT_FALSE(r.getString(s));
        EXPECT_FALSE(r.isValid());
        EXPECT_EQ(s.size(), 10u);
        EXPECT_EQ(s.substr(0, 4), "abcd");
    }
    // Nothing left: the field keeps its value.
    {
        packet r = lcpTest::received(0x1004, {});
        ASSERT_TRUE(r.isValid());
        uint16_t field = 77;
        EXPECT_FALSE(r.get(field));
        EXPECT_EQ(field, 77);
        EXPECT_FALSE(r.isValid());
    }
}

// ---- Parser -------------------------------------------------------------------

TEST_F(adapterFixture, GarbageBeforeAPacketIsSkippedThenParsed) {
    bytes_t stream = {0x01, 0x02, 0x03};
    const bytes_t good = frame(0x1001, 7, {0x01});
    stream.insert(stream.end(), good.begin(), good.end());
    push(stream);
    EXPECT_EQ(target.doParse(adapter), packet::skipped);
    EXPECT_EQ(waiting(), good.size());
    EXPECT_EQ(target.doParse(adapter), packet::parsed);
    EXPECT_TRUE(target.isValid());
    EXPECT_EQ(target.getCommand(), 0x1001);
    EXPECT_EQ(target.getRequestId(), 7);
    EXPECT_EQ(waiting(), 0u);
    EXPECT_EQ(target.doParse(adapter), packet::needMore);
}

TEST_F(adapterFixture, LengthOutsideTheLimitsIsGarbage) {
    for (uint16_t length : {uint16_t(16385), uint16_t(11), uint16_t(0)}) {
        bytes_t bad = frame(0x1001, 7, {0x01});
        bad[10] = uint8_t(length);
        bad[11] = uint8_t(length >> 8);
        const bytes_t good = frame(0x1004, 8, {0x30, 0x00});
        bytes_t stream = bad;
        stream.insert(stream.end(), good.begin(), good.end());
        push(stream);
        EXPECT_EQ(target.doParse(adapter), packet::skipped) << length;
        EXPECT_EQ(waiting(), stream.size() - bad.size())
            << "the whole bad frame is scanned over, byte by byte";
        EXPECT_EQ(target.doParse(adapter), packet::parsed);
        EXPECT_EQ(target.getCommand(), 0x1004);
    }
}

TEST_F(adapterFixture, CorruptedPayloadDropsOneByteThenScansOn) {
    bytes_t bad = frame(0x2002, 9, {1, 2, 3, 4, 5, 6, 7, 8});
    bad[14] ^= 0x40;
    const bytes_t good = frame(0x1004, 10, {0x01, 0x00});
    bytes_t stream = bad;
    stream.insert(stream.end(), good.begin(), good.end());
    push(stream);

    auto ram = std::make_shared<ramLogger>();
    kvLog::initProcessLoggerWithoutFile(kvLog::verbose);
    kvLog::addSink(ram);
    ram->setEnabled(true);
    logGroup_t* group = logGroups().find("lcppckt");
    ASSERT_NE(group, nullptr);
    const int32_t before = group->level();
    group->setLevel(6);

    // One IN- for the bad CRC, then the rest of the bad frame is garbage.
    EXPECT_EQ(target.doParse(adapter), packet::skipped);
    EXPECT_EQ(target.doParse(adapter), packet::parsed);
    EXPECT_EQ(target.getCommand(), 0x1004);

    group->setLevel(before);
    std::vector<kvLog::logRecord_t> records;
    uint64_t counter = 0;
    ram->getNewRecords(records, counter);
    kvLog::shutdownProcessLogger();
    std::vector<std::string> lines;
    for (const auto& r : records)
        lines.push_back(r.message);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "LCP Packet <<<< IN- <<<< : cmd=0x2002 size=20 reqId = 9");
    EXPECT_EQ(lines[1], "LCP Packet <<<< SKIP <<<< : bytes = 19");
    EXPECT_EQ(lines[2], "LCP Packet <<<< IN+ <<<< : cmd=0x1004 size=14 reqId = 10");
    for (const auto& r : records)
        EXPECT_EQ(r.severity, kvLog::verbose);
}

TEST_F(adapterFixture, HalfAPacketWaitsUntouched) {
    const bytes_t good = frame(0x5002, 11, {0x01, 0x25, 0x00, 0x02, 0x00});
    const size_t half = good.size() / 2;
    push(bytes_t(good.begin(), good.begin() + half));
    EXPECT_EQ(target.doParse(adapter), packet::needMore);
    EXPECT_EQ(waiting(), half);
    push(bytes_t(good.begin() + half, good.end()));
    EXPECT_EQ(target.doParse(adapter), packet::parsed);
    EXPECT_EQ(target.getRequestId(), 11);
}

TEST_F(adapterFixture, FewerThanAHeaderNeedsMore) {
    push({0xFF, 0x55, 0x55});
    EXPECT_EQ(target.doParse(adapter), packet::needMore);
    EXPECT_EQ(waiting(), 3u);
}

TEST_F(adapterFixture, HeaderOnlyPacketParsesWithAnEmptyPayload) {
    push(frame(0x1004, 6, {}));
    ASSERT_EQ(target.doParse(adapter), packet::parsed);
    EXPECT_EQ(target.getBytes().size(), 12u);
    EXPECT_EQ(target.remaining(), 0u);
}

TEST_F(adapterFixture, GarbageRunningOutReportsSkippedWithoutALine) {
    push({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    EXPECT_EQ(target.doParse(adapter), packet::skipped);
    EXPECT_EQ(waiting(), 11u);
    EXPECT_EQ(target.doParse(adapter), packet::needMore);
}
