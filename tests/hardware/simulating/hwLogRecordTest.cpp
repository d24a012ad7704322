// Hardware log records byte for byte, compression, and the bounds-checked reader.
#include "hardware/simulating/hwLogRecord.h"
#include "hardware/hwlogTestSupport.h"
#include "hardware/simulating/streamWriter.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <random>
#include <sstream>

namespace {

using simulator::hwLogRecord;

std::vector<uint8_t> written(hwLogRecord& record, const std::string& before = {}) {
    std::ostringstream out;
    out << before;
    EXPECT_TRUE(record.writeTo(out));
    const std::string s = out.str().substr(before.size());
    return {s.begin(), s.end()};
}

std::vector<uint8_t> randomBytes(size_t n) {
    std::mt19937 random(7);
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes)
        b = static_cast<uint8_t>(random());
    return bytes;
}

// Holds the compress switch only: without a task control its worker ends at once.
struct compressingWriter {
    compressingWriter() { writer.setCompress(true); }
    simulator::streamWriter writer{nullptr, nullptr, ""};
};

} // namespace

TEST(hwLogRecordTest, DataRecordGoldenBytes) {
    const uint8_t payload[] = {1, 2, 3};
    hwLogRecord record(nullptr, 0, 1, payload, sizeof payload);
    const std::vector<uint8_t> expected = {
        0xFA, 0xFA, 0x34, 0x0F, 36, 0, 0, 0,           // magic, header size
        0,    0,    0,    0,    0,  0, 0, 0,           // time
        0,    0,    0,    0,    0,  0, 0, 0,           // file offset: the first record's is 0
        11,   0,    0,    0,    11, 0, 0, 0,           // stored, raw length
        0,    0,    1,    0,                           // flags, type
        0,    0,    0,    0,    1,  0, 0, 0, 1, 2, 3}; // index, kind, payload
    EXPECT_EQ(written(record), expected);
    EXPECT_EQ(expected.size(), 47u);

    // Behind 100 bytes of a stream the header says where it stands.
    hwLogRecord second(nullptr, 0, 1, payload, sizeof payload);
    written(second, std::string(100, 'x'));
    EXPECT_EQ(second.getFileOffset(), 100u);
}

TEST(hwLogRecordTest, RunIdRecordOfAnEmptyText) {
    auto record = hwLogRecord::runIdRecord(nullptr, "");
    const auto bytes = written(record);
    ASSERT_EQ(bytes.size(), 46u);
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 36, bytes.end()),
              (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0x00, 0x1E, 0x15, 0x00, 0x00, 0x00, 0x00}));
}

TEST(hwLogRecordTest, CompressionOnlyWhenTheBodyShrinks) {
    compressingWriter w;
    struct bodyCase {
        const char* name;
        std::vector<uint8_t> payload;
        bool compressed;
    };
    const bodyCase cases[] = {
        {"three bytes", {1, 2, 3}, false},
        {"random 300", randomBytes(300), false},
        {"random 100000", randomBytes(100000), false}, // the output buffer grows until deflate ends
        {"zeros 100000", std::vector<uint8_t>(100000, 0), true},
        {"text", std::vector<uint8_t>(2000, 'a'), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        hwLogRecord record(&w.writer, 5, 9, c.payload.data(), c.payload.size());
        EXPECT_EQ(kvTest::unpacked(record.header()).flags, simulator::hwLogFlagCompressed);
        const auto bytes = written(record);
        const auto h = kvTest::unpacked(record.header());
        EXPECT_EQ(h.flags != 0, c.compressed);
        EXPECT_EQ(h.rawLength, c.payload.size() + 8);
        EXPECT_EQ(bytes.size(), 36u + h.storedLength);
        std::vector<uint8_t> raw(h.rawLength);
        if (c.compressed) {
            EXPECT_LT(h.storedLength, h.rawLength);
            uLongf length = h.rawLength;
            ASSERT_EQ(uncompress(raw.data(), &length, bytes.data() + 36, h.storedLength), Z_OK);
            EXPECT_EQ(length, h.rawLength);
        } else {
            EXPECT_EQ(h.storedLength, h.rawLength);
            raw.assign(bytes.begin() + 36, bytes.end());
        }
        EXPECT_EQ(std::vector<uint8_t>(raw.begin() + 8, raw.end()), c.payload);
    }
}

TEST(hwLogRecordTest, AppendAndPiecesMakeOneBody) {
    hwLogRecord record(nullptr, 2, 7);
    const uint8_t a[] = {9, 8};
    const uint8_t b[] = {7};
    record.append(a, 2);
    record.append(b, 1);
    EXPECT_EQ(kvTest::unpacked(record.header()).storedLength, 11u);
    EXPECT_EQ(kvTest::unpacked(record.header()).rawLength, 11u);
    EXPECT_EQ(std::vector<uint8_t>(record.body() + 8, record.body() + 11), (std::vector<uint8_t>{9, 8, 7}));
}

TEST(hwLogRecordTest, ComponentRecordRoundTrip) {
    hwLogRecord built(nullptr, "tunerChannel", "channel-0", dt::trString("Tuner", "ctx"), 3);
    EXPECT_EQ(built.getType(), simulator::hwLogComponentRecord);
    const auto bytes = written(built);
    hwLogRecord reader;
    simulator::hwLogRecordHeader header;
    std::memcpy(&header, bytes.data(), sizeof header);
    ASSERT_TRUE(reader.parseComponentRecord(bytes.data() + 36, bytes.size() - 36, header));
    EXPECT_EQ(reader.getComponentType(), "tunerChannel");
    EXPECT_EQ(reader.getComponentId(), "channel-0");
    EXPECT_EQ(reader.getDescription(), dt::trString("Tuner", "ctx"));
    EXPECT_EQ(reader.getComponentIndex(), 3);

    // A data record's header is not parsed as a component.
    header.type = simulator::hwLogDataRecord;
    EXPECT_FALSE(reader.parseComponentRecord(bytes.data() + 36, bytes.size() - 36, header));
}

TEST(hwLogRecordTest, ComponentRecordOverruns) {
    std::vector<uint8_t> body;
    kvTest::putValue(body, uint16_t(4));
    body.insert(body.end(), {'t', 'y', 'p', 'e'});
    kvTest::putValue(body, uint16_t(200)); // the id would pass the end
    body.insert(body.end(), {'i', 'd'});
    simulator::hwLogRecordHeader header;
    header.type = simulator::hwLogComponentRecord;
    hwLogRecord reader;
    EXPECT_FALSE(reader.parseComponentRecord(body.data(), body.size(), header));
    EXPECT_TRUE(reader.isOverrun());
    EXPECT_EQ(reader.getComponentType(), "type");
    EXPECT_EQ(reader.getComponentId(), "");

    // Cut inside the first length prefix.
    hwLogRecord shortReader;
    EXPECT_FALSE(shortReader.parseComponentRecord(body.data(), 1, header));
    EXPECT_TRUE(shortReader.isOverrun());
}

TEST(hwLogRecordTest, ReadBytesBounds) {
    {
        const uint8_t three[] = {1, 2, 3};
        hwLogRecord reader(three, sizeof three);
        std::vector<uint8_t> out{42};
        EXPECT_FALSE(reader.readBytes(out));
        EXPECT_TRUE(reader.isOverrun());
        EXPECT_EQ(reader.readPointer(), three);
        EXPECT_EQ(out, std::vector<uint8_t>{42});
    }
    {
        std::vector<uint8_t> bytes;
        kvTest::putValue(bytes, uint32_t(10));
        bytes.insert(bytes.end(), 5, 0xAA);
        hwLogRecord reader(bytes.data(), bytes.size());
        std::vector<uint8_t> out;
        EXPECT_FALSE(reader.readBytes(out));
        EXPECT_TRUE(reader.isOverrun());
        EXPECT_EQ(reader.readPointer(), bytes.data() + 4);
        EXPECT_TRUE(out.empty());
    }
    {
        std::vector<uint8_t> bytes;
        kvTest::putValue(bytes, uint32_t(2));
        bytes.insert(bytes.end(), {5, 6, 7});
        hwLogRecord reader(bytes.data(), bytes.size());
        std::vector<uint8_t> out;
        EXPECT_TRUE(reader.readBytes(out));
        EXPECT_EQ(out, (std::vector<uint8_t>{5, 6}));
        uint8_t last = 0;
        EXPECT_TRUE(reader.read(last));
        EXPECT_EQ(last, 7);
        EXPECT_FALSE(reader.read(last));
        EXPECT_TRUE(reader.isOverrun());
    }
}

TEST(hwLogRecordTest, ChainHeaderChecks) {
    simulator::hwLogRecordHeader h;
    h.fileOffset = 100;
    h.storedLength = 10;
    h.rawLength = 10;
    EXPECT_TRUE(hwLogRecord::isChainHeader(h, 100, 146));
    EXPECT_FALSE(hwLogRecord::isChainHeader(h, 100, 145)); // the body passes the end
    EXPECT_FALSE(hwLogRecord::isChainHeader(h, 101, 1000));
    auto spoilt = h;
    spoilt.headerSize = 0;
    EXPECT_FALSE(hwLogRecord::isChainHeader(spoilt, 100, 1000));
    spoilt = h;
    spoilt.rawLength = 0xFFFFFFFF;
    EXPECT_FALSE(hwLogRecord::isChainHeader(spoilt, 100, 1000));
    spoilt = h;
    spoilt.magic = 0;
    EXPECT_FALSE(hwLogRecord::isChainHeader(spoilt, 100, 1000));
}
