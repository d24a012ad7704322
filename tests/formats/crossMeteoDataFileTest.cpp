// The native sounding data file: its layout, its check values against an
// independent CRC-16/MODBUS, byte-for-byte round trips, and the faults its
// reader refuses without touching the table.
#include "formats/crossMeteoDataFile.h"

#include "formats/fmtIOContext.h"
#include "formats/formatsTestSupport.h"
#include "dataContainers/indexBasedExtendedData.h"
#include "utilities/buildInfo.h"
#include "utilities/numberText.h"
#include "utilities/numericUtils.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using formats::crossMeteoDataFile;
using formats::fmtIOContext_t;
using formatsTest::telemetryDataClass;

namespace {

uint16_t u16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
}

uint32_t u32(const std::string& b, size_t at) {
    return static_cast<uint32_t>(u16(b, at)) | (static_cast<uint32_t>(u16(b, at + 2)) << 16);
}

void setU16(std::string& b, size_t at, uint16_t v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
}

struct chunk_t {
    size_t position;
    uint32_t length;
    uint32_t items;
    std::string name;
    uint16_t type;
};

std::vector<chunk_t> chunksOf(const std::string& file) {
    std::vector<chunk_t> chunks;
    size_t position = u16(file, 6);
    for (uint16_t i = 0; i < u16(file, 41); ++i) {
        const std::string name = file.substr(position + 16, 11);
        chunks.push_back({position, u32(file, position + 8), u32(file, position + 12),
                          name.substr(0, name.find('\0')), u16(file, position + 28)});
        position += chunks.back().length;
    }
    return chunks;
}

// Recomputes a header's check value after a deliberate change.
void resign(std::string& file, size_t position, size_t length) {
    setU16(file, position + 4, kvUtils::crc16Modbus(file.data() + position + 6, static_cast<uint32_t>(length - 6), 0xFFFF));
}

class nativeFile : public formatsTest::appFolder {
protected:
    void SetUp() override {
        appFolder::SetUp();
        makeApp();
        configure("zoro");
        format = registry().makeFormat("zoro");
        ASSERT_TRUE(format);
    }

    std::string save(const std::shared_ptr<telemetryDataClass>& table, const std::string& configId = "default") {
        fmtIOContext_t ctx(nullptr, table, 0, format.get(), app_->formatIO(), configId);
        std::stringstream out(std::ios::in | std::ios::out | std::ios::binary);
        EXPECT_TRUE(format->saveToStream(out, ctx, nullptr)) << ctx.getError().text;
        return out.str();
    }

    bool load(const std::string& bytes, const std::shared_ptr<telemetryDataClass>& table, bool partial = false) {
        fmtIOContext_t ctx(nullptr, table, 0, format.get(), app_->formatIO(), "default");
        ctx.setPartialData(partial);
        std::stringstream in(bytes, std::ios::in | std::ios::out | std::ios::binary);
        return format->loadFromStream(in, ctx);
    }

    // A table that a refused file must leave as it was.
    static std::shared_ptr<telemetryDataClass> bystander() { return formatsTest::makeTable(3, "before"); }
    static void expectUntouched(const telemetryDataClass& table) {
        EXPECT_EQ(table.recordCount(), 3u);
        ASSERT_TRUE(table.options());
        EXPECT_EQ(table.options()->getString("fly.uid", std::string()), "before");
    }

    std::unique_ptr<formats::formatBase> format;
};

} // namespace

TEST_F(nativeFile, Layout) {
    const auto table = formatsTest::makeTable();
    const std::string file = save(table);
    ASSERT_GE(file.size(), 55u);
    EXPECT_EQ(file.substr(0, 4), "MSDF");
    EXPECT_EQ(u16(file, 6), 55);
    EXPECT_EQ(file[8], 2);
    EXPECT_EQ(file.substr(9, 24), "Meteo Sounding Data File");
    EXPECT_EQ(file.substr(33, 8), std::string(8, '\0'));
    EXPECT_EQ(file.substr(43, 4), std::string(4, '\0'));
    EXPECT_EQ(static_cast<uint64_t>(u32(file, 47)) | (static_cast<uint64_t>(u32(file, 51)) << 32),
              kvUtils::softwareVersionStamp());

    const auto chunks = chunksOf(file);
    const struct {
        const char* name;
        uint16_t type;
        size_t items;
    } expected[] = {
        {"DataOptions", 7, table->options()->count()},
        {"DataRecords", 26, 12},
        {"ogInverss", 49, 1},
        {"spTemp", 49, 2},
        {"spHumi", 49, 1},
        {"LocalWeathe", 69, 2},
        {"dataLocks", 34, 1},
    };
    ASSERT_EQ(chunks.size(), std::size(expected));
    EXPECT_EQ(u16(file, 41), chunks.size());
    for (size_t i = 0; i < chunks.size(); ++i) {
        EXPECT_EQ(chunks[i].name, expected[i].name);
        EXPECT_EQ(chunks[i].type, expected[i].type) << expected[i].name;
        EXPECT_EQ(chunks[i].items, expected[i].items) << expected[i].name;
        EXPECT_EQ(file.substr(chunks[i].position, 4), "MSDF");
        EXPECT_EQ(u16(file, chunks[i].position + 6), 30);
        EXPECT_EQ(file[chunks[i].position + 27], '\0');
    }
    // The last chunk ends the file.
    EXPECT_EQ(chunks.back().position + chunks.back().length, file.size());
}

TEST_F(nativeFile, CheckValuesAreCrc16Modbus) {
    const std::string file = save(formatsTest::makeTable());
    const std::string path = (dir_ / "flight.zoro").string();
    formatsTest::writeFile(path, file);
    const std::string script = "/usr/bin/python3 -c \"import sys, crcmod.predefined\n"
                               "f = crcmod.predefined.mkCrcFun('modbus')\n"
                               "d = open(sys.argv[1], 'rb').read()\n"
                               "print(f(d[6:55]))\n"
                               "p = 55\n"
                               "for i in range(int.from_bytes(d[41:43], 'little')):\n"
                               "    print(f(d[p + 6:p + 30]))\n"
                               "    p += int.from_bytes(d[p + 8:p + 12], 'little')\n\" '" +
                               path + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> python(popen(script.c_str(), "r"), &pclose);
    ASSERT_TRUE(python);
    std::string output;
    char buffer[256];
    while (fgets(buffer, sizeof buffer, python.get()))
        output += buffer;
    std::string expected = std::to_string(u16(file, 4)) + "\n";
    for (const auto& chunk : chunksOf(file))
        expected += std::to_string(u16(file, chunk.position + 4)) + "\n";
    EXPECT_EQ(output, expected);
}

TEST_F(nativeFile, SavedLoadedSavedGivesTheSameBytes) {
    for (const bool shrink : {false, true}) {
        SCOPED_TRACE(shrink ? "shrunk" : "whole records");
        app_->getOptions()->setBool("fmtc.zoro.default.shrinkDataFile", shrink, false);
        const auto original = formatsTest::makeTable();
        const std::string first = save(original);

        const auto copy = std::make_shared<telemetryDataClass>(true, true);
        ASSERT_TRUE(load(first, copy));
        EXPECT_EQ(save(copy), first);

        // What it carries.
        ASSERT_EQ(copy->recordCount(), original->recordCount());
        for (size_t i = 0; i < copy->recordCount(); ++i)
            EXPECT_EQ(std::memcmp(copy->telemetry().record(i), original->telemetry().record(i),
                                  sizeof(formatsTest::record_t)),
                      0)
                << "record " << i;
        EXPECT_EQ(copy->startIndex(), 1);
        EXPECT_EQ(copy->finalIndex(), 10);
        EXPECT_EQ(copy->options()->getString("fly.uid", std::string()), "F-1");
        EXPECT_EQ(copy->options()->getDouble("station.pos.lon", 0.0), 37.6173);
        for (const char* name : {"spTemp", "spHumi", "spSpd", "spDir", "ogInverss"}) {
            auto* a = copy->findExtendedData(name);
            auto* b = original->findExtendedData(name);
            ASSERT_EQ(a->size(), b->size()) << name;
            for (size_t p = 0; p < a->size(); ++p) {
                EXPECT_EQ(a->indexAt(p), b->indexAt(p)) << name;
                EXPECT_EQ(a->typeAt(p), b->typeAt(p)) << name;
            }
        }
        EXPECT_EQ(copy->localWeather().size(), 2u);
        EXPECT_EQ(copy->dataLocksCount(meteoSession::noLockHeld), 1u);
        EXPECT_TRUE(copy->isRecordLocked(4));
        EXPECT_FALSE(copy->isRecordLocked(5));
    }
    // Packed records take less room.
    app_->getOptions()->setBool("fmtc.zoro.default.shrinkDataFile", false, false);
    const size_t whole = save(formatsTest::makeTable()).size();
    app_->getOptions()->setBool("fmtc.zoro.default.shrinkDataFile", true, false);
    EXPECT_LT(save(formatsTest::makeTable()).size(), whole);
}

TEST_F(nativeFile, ChangedHeaderBytesAreRefused) {
    const std::string file = save(formatsTest::makeTable());
    std::vector<size_t> offsets;
    for (size_t i = 0; i < 55; ++i)
        offsets.push_back(i);
    for (const auto& chunk : chunksOf(file))
        for (size_t i = 0; i < 30; ++i)
            offsets.push_back(chunk.position + i);
    for (size_t offset : offsets) {
        std::string damaged = file;
        damaged[offset] = static_cast<char>(damaged[offset] ^ 0x01);
        const auto table = bystander();
        EXPECT_FALSE(load(damaged, table)) << "byte " << offset;
        expectUntouched(*table);
    }
    // A changed body byte is the body reader's business, not the frame's.
    const auto chunks = chunksOf(file);
    std::string body = file;
    body[chunks[0].position + 30 + 4] ^= 0x01;
    EXPECT_TRUE(load(body, std::make_shared<telemetryDataClass>(true, true)));
}

TEST_F(nativeFile, DamagedFilesAreRefusedWithoutTouchingTheTable) {
    const std::string file = save(formatsTest::makeTable());
    std::string shortHeader = file;
    setU16(shortHeader, 6, 46);
    resign(shortHeader, 0, 46);
    std::string longerThanFile = file.substr(0, 55);
    setU16(longerThanFile, 6, 56);
    const auto chunks = chunksOf(file);
    std::string shortChunkHeader = file;
    setU16(shortChunkHeader, chunks[1].position + 6, 29);
    resign(shortChunkHeader, chunks[1].position, 29);
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"shorter than its header", file.substr(0, 54)},
        {"wrong magic", "ZORO" + file.substr(4)},
        {"header length 46", shortHeader},
        {"header longer than the file", longerThanFile},
        {"last chunk runs past the end", file.substr(0, file.size() - 1)},
        {"chunk header below 30 bytes", shortChunkHeader},
    };
    for (const auto& c : cases) {
        const auto table = bystander();
        EXPECT_FALSE(load(c.bytes, table)) << c.name;
        expectUntouched(*table);
    }
}

TEST_F(nativeFile, BodyFaultsLeaveTheTableEmpty) {
    const std::string file = save(formatsTest::makeTable());
    const auto chunks = chunksOf(file);
    // An extended data chunk that names no object of the table.
    std::string unknownName = file;
    const size_t humidity = chunks[4].position;
    ASSERT_EQ(chunks[4].name, "spHumi");
    unknownName.replace(humidity + 16, 6, "spXxxx");
    resign(unknownName, humidity, 30);
    // A file without chunks, and one whose first chunk is of a later kind.
    std::string noChunks = file.substr(0, 55);
    setU16(noChunks, 41, 0);
    resign(noChunks, 0, 55);
    std::string laterKind = file;
    setU16(laterKind, chunks[0].position + 28, 99);
    resign(laterKind, chunks[0].position, 30);

    for (const std::string* bytes : {&unknownName, &noChunks, &laterKind}) {
        const auto table = bystander();
        EXPECT_FALSE(load(*bytes, table));
        EXPECT_EQ(table->recordCount(), 0u);
        EXPECT_FALSE(table->options());
        EXPECT_EQ(table->specPointsTemp()->size(), 0u);
    }
}

// The file has no check value over its bodies, so random bytes over records
// are found by their values: the file is refused, the message names the first
// record hit, and no value of theirs reaches the table. Records and readings
// are written back to back at the end of their chunks (not packed), each of
// the size stored at +8 of the chunk's body.
TEST_F(nativeFile, RandomBytesOverRecordsAreRefusedWithTheRecordNumber) {
    const int count = 40;
    const std::string file = save(formatsTest::makeTable(count));
    const auto chunks = chunksOf(file);
    const auto chunkNamed = [&](const std::string& name) {
        for (const chunk_t& c : chunks)
            if (c.name == name)
                return c;
        ADD_FAILURE() << name;
        return chunk_t{};
    };
    const chunk_t records = chunkNamed("DataRecords");
    const chunk_t weather = chunkNamed("LocalWeathe");
    const size_t recordSize = u32(file, records.position + 30 + 8);
    const size_t readingSize = u32(file, weather.position + 30 + 8);
    ASSERT_EQ(recordSize, sizeof(formatsTest::record_t));
    const auto recordAt = [&](size_t i) { return records.position + records.length - (count - i) * recordSize; };
    const auto readingAt = [&](size_t i) { return weather.position + weather.length - (2 - i) * readingSize; };

    uint32_t x = 0;
    const auto noise = [&](size_t from, size_t length, uint32_t seed) {
        std::string damaged = file;
        x = seed;
        for (size_t i = from; i < from + length && i < damaged.size(); ++i) {
            x = x * 1103515245u + 12345u;
            damaged[i] = static_cast<char>(x >> 16);
        }
        return damaged;
    };
    const auto refusal = [&](const std::string& bytes) {
        const auto table = std::make_shared<telemetryDataClass>(true, true);
        fmtIOContext_t ctx(nullptr, table, 0, format.get(), app_->formatIO(), "default");
        std::stringstream in(bytes, std::ios::in | std::ios::out | std::ios::binary);
        const bool loaded = format->loadFromStream(in, ctx);
        EXPECT_FALSE(loaded);
        EXPECT_EQ(table->recordCount(), 0u) << "nothing of the file stays";
        return loaded ? std::string("loaded") : ctx.getError().text;
    };
    const auto startsWith = [](const std::string& text, const std::string& head) {
        return text.compare(0, head.size(), head) == 0;
    };

    const struct {
        const char* name;
        size_t from;
        size_t length;
        std::string named;
    } cases[] = {
        {"4 KB from the first record", recordAt(0), 4096, "Telemetry record 1 of 40 is damaged: "},
        {"4 KB from inside record 21", recordAt(20) + 100, 4096, "Telemetry record 21 of 40 is damaged: "},
        {"one whole record, the last", recordAt(39), recordSize, "Telemetry record 40 of 40 is damaged: "},
        {"the second weather reading", readingAt(1), readingSize, "Local weather reading 2 of 2 is damaged: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string error = refusal(noise(c.from, c.length, 7));
        EXPECT_TRUE(startsWith(error, c.named)) << error;
    }

    // 4 KB anywhere over the records: the record named is one the noise touched.
    for (uint32_t seed = 1; seed <= 16; ++seed) {
        SCOPED_TRACE(seed);
        const size_t from = recordAt(0) + (seed * 2654435761u) % (count * recordSize - 4096);
        const std::string error = refusal(noise(from, 4096, seed));
        const size_t first = (from - recordAt(0)) / recordSize + 1;
        const size_t last = (from + 4095 - recordAt(0)) / recordSize + 1;
        ASSERT_TRUE(startsWith(error, "Telemetry record ")) << error;
        const int64_t named = kvUtils::parseInteger(error.substr(17)).value_or(0);
        EXPECT_GE(named, int64_t(first)) << error;
        EXPECT_LE(named, int64_t(last)) << error;
    }
}

TEST_F(nativeFile, PartialLoadKeepsOnlyTheAttributes) {
    const std::string file = save(formatsTest::makeTable());
    const auto table = std::make_shared<telemetryDataClass>(false, false);
    ASSERT_TRUE(load(file, table, true));
    EXPECT_EQ(table->recordCount(), 0u);
    EXPECT_EQ(table->localWeather().size(), 0u);
    EXPECT_EQ(table->dataLocksCount(meteoSession::noLockHeld), 0u);
    ASSERT_TRUE(table->options());
    EXPECT_EQ(table->options()->getString("fly.uid", std::string()), "F-1");
    EXPECT_DOUBLE_EQ(table->flyBeginTime(), formatsTest::flightDate + formatsTest::launchSeconds);
}

TEST_F(nativeFile, EmptyTable) {
    // No attributes, no points, no weather, no locks: an empty options chunk,
    // no extended data chunk, the weather and lock chunks all the same.
    const auto table = std::make_shared<telemetryDataClass>(true, true);
    const std::string file = save(table);
    const auto chunks = chunksOf(file);
    ASSERT_EQ(chunks.size(), 4u);
    EXPECT_EQ(chunks[0].name, "DataOptions");
    EXPECT_EQ(chunks[0].length, 30u);
    EXPECT_EQ(chunks[0].items, 0u);
    EXPECT_EQ(chunks[1].name, "DataRecords");
    EXPECT_EQ(chunks[2].name, "LocalWeathe");
    EXPECT_EQ(chunks[3].name, "dataLocks");
    EXPECT_EQ(chunks[3].length, 30u);
    const auto copy = std::make_shared<telemetryDataClass>(true, true);
    EXPECT_TRUE(load(file, copy));
    EXPECT_EQ(copy->recordCount(), 0u);
}

TEST_F(nativeFile, WriterNeedsAConfiguredConfiguration) {
    fmtIOContext_t ctx(nullptr, formatsTest::makeTable(), 0, format.get(), app_->formatIO(), "unset");
    std::stringstream out;
    EXPECT_FALSE(format->saveToStream(out, ctx, nullptr));
    EXPECT_EQ(out.str(), "");
    EXPECT_EQ(ctx.getError().text, "Configuration not set properly");
}
