#include "dataContainers/telemetryDataStream.h"
#include "dataContainers/telemetryDataClass.h"

#include "debugging/recovery/appRecoveryCtl.h"
#include "dataContainers/groundInversions.h"
#include "dataContainers/humiditySpecPoints.h"
#include "dataContainers/indexBasedExtendedData.h"
#include "dataContainers/temperatureSpecPoints.h"
#include "options/kvOptionsHolder.h"
#include "support/allocationProbe.h"
#include "support/recordStamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <ostream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

using meteoSession::telemetryDataClass;
using record_t = telemetryDataClass::record_t;
using kvBaseTypes::fieldDescriptorList;
using kvBaseTypes::zmFieldDescriptorStruct;

namespace {

telemetryDataClass makeSource(int records, const fieldDescriptorList& columns) {
    telemetryDataClass t(false, false);
    t.telemetry().descriptorList() = columns;
    for (int i = 0; i < records; ++i) {
        record_t r{};
        r.clear();
        kvTest::stampRecord(&r, columns, i + 1);
        t.appendRecord(r, meteoSession::noLockHeld);
    }
    t.startIndex(1, meteoSession::noLockHeld);
    t.setEndIndex(records - 1, meteoSession::noLockHeld);
    return t;
}

std::string save(const telemetryDataClass& t, bool pack, uint32_t& count) {
    std::ostringstream out;
    uint32_t bytes = 0;
    EXPECT_TRUE(t.saveRecords(out, bytes, count, pack));
    EXPECT_EQ(bytes, out.str().size());
    return out.str();
}

// Every column the writer carried matches; every other column is absent.
void expectCarried(const telemetryDataClass& reader, const telemetryDataClass& writer) {
    ASSERT_EQ(reader.recordCount(), writer.recordCount());
    for (size_t i = 0; i < reader.recordCount(); ++i) {
        const auto* got = static_cast<const uint8_t*>(reader.telemetry().record(i));
        const auto* want = static_cast<const uint8_t*>(writer.telemetry().record(i));
        const auto& ownColumns = reader.telemetry().allDescriptors();
        for (const auto& own : ownColumns) {
            const auto* stored = writer.telemetry().findDescriptor(own.code);
            // A flag shared with a carried column of the same group is set by that one.
            const bool sharedFlag = std::any_of(ownColumns.begin(), ownColumns.end(), [&](const auto& o) {
                return o.flagOffset == own.flagOffset && writer.telemetry().findDescriptor(o.code);
            });
            if (!stored) {
                if (own.hasFlag() && !sharedFlag) {
                    EXPECT_EQ(got[own.flagOffset], 0) << own.code << " must stay absent, record " << i;
                }
                continue;
            }
            EXPECT_EQ(
                std::memcmp(got + own.valueOffset, want + stored->valueOffset, static_cast<size_t>(own.size)),
                0)
                << own.code << " record " << i;
            if (own.hasFlag()) {
                EXPECT_EQ(got[own.flagOffset], stored->hasFlag() ? want[stored->flagOffset] : 1)
                    << own.code << " flag, record " << i;
            }
        }
    }
}

fieldDescriptorList fullColumns() {
    telemetryDataClass t(true, false);
    return t.telemetry().allDescriptors();
}

// ---------------------------------------------------------------- round trips

struct layoutCase {
    const char* name;
    bool pack;
    int subset; // 0 all columns, 1 every other column, 2 all reversed, 3 every third reversed
};

void PrintTo(const layoutCase& c, std::ostream* os) {
    *os << c.name;
}

class TelemetryDataStreamRoundTrip : public ::testing::TestWithParam<layoutCase> {};

TEST_P(TelemetryDataStreamRoundTrip, ColumnsMapByCode) {
    const auto& c = GetParam();
    fieldDescriptorList columns = fullColumns();
    ASSERT_GT(columns.size(), 10u);
    fieldDescriptorList written;
    for (size_t i = 0; i < columns.size(); ++i)
        if (c.subset == 0 || c.subset == 2 || (c.subset == 1 && i % 2 == 0) || (c.subset == 3 && i % 3 == 0))
            written.push_back(columns[i]);
    if (c.subset >= 2)
        std::reverse(written.begin(), written.end());

    const telemetryDataClass src = makeSource(4, written);
    uint32_t count = 0;
    const std::string form = save(src, c.pack, count);
    ASSERT_EQ(count, 4u);

    telemetryDataClass dst(true, false);
    const int32_t before = dst.changeCounter();
    std::istringstream in(form);
    ASSERT_TRUE(dst.loadRecords(in, static_cast<uint32_t>(form.size()), count));
    EXPECT_EQ(dst.startIndex(), 1);
    EXPECT_EQ(dst.finalIndex(), 3);
    EXPECT_GT(dst.changeCounter(), before);
    expectCarried(dst, src);
}

INSTANTIATE_TEST_SUITE_P(Cases, TelemetryDataStreamRoundTrip,
                         ::testing::Values(layoutCase{"plain", false, 0}, layoutCase{"packed", true, 0},
                                           layoutCase{"plainSubset", false, 1},
                                           layoutCase{"packedSubset", true, 1},
                                           layoutCase{"plainReordered", false, 2},
                                           layoutCase{"packedReordered", true, 2},
                                           layoutCase{"packedSubsetReordered", true, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelemetryDataStream, PackedFormIsSmallerAndSizedByColumns) {
    const fieldDescriptorList columns = fullColumns();
    const telemetryDataClass src = makeSource(3, columns);
    uint32_t count = 0;
    const std::string plain = save(src, false, count);
    const std::string packed = save(src, true, count);
    uint32_t packedRecord = 0;
    for (const auto& d : columns)
        packedRecord += static_cast<uint32_t>(d.size) + (d.hasFlag() ? 1 : 0);
    uint32_t recordSize = 0;
    std::memcpy(&recordSize, packed.data() + 8, 4);
    EXPECT_EQ(recordSize, packedRecord);
    std::memcpy(&recordSize, plain.data() + 8, 4);
    EXPECT_EQ(recordSize, sizeof(record_t));
    EXPECT_LT(packed.size(), plain.size());
}

TEST(TelemetryDataStream, ChangedWidthSkipsTheColumn) {
    fieldDescriptorList columns = fullColumns();
    auto it = std::find_if(columns.begin(), columns.end(), [](const auto& d) { return d.code == "tmprf"; });
    ASSERT_NE(it, columns.end());
    ASSERT_EQ(it->size, 8);
    it->size = 4;
    const telemetryDataClass src = makeSource(2, columns);
    uint32_t count = 0;
    const std::string form = save(src, false, count);

    telemetryDataClass dst(true, false);
    std::istringstream in(form);
    ASSERT_TRUE(dst.loadRecords(in, static_cast<uint32_t>(form.size()), count));
    const auto* own = dst.telemetry().findDescriptor("tmprf");
    for (size_t i = 0; i < dst.recordCount(); ++i) {
        const auto* rec = static_cast<const uint8_t*>(dst.telemetry().record(i));
        EXPECT_EQ(rec[own->flagOffset], 0) << i;
        double v = 1;
        std::memcpy(&v, rec + own->valueOffset, 8);
        EXPECT_EQ(v, 0.0) << i;
    }
}

TEST(TelemetryDataStream, NoColumnsNoRecordsOnlySetsIndexes) {
    std::vector<char> form;
    meteoSession::tableStream::putInt32(form, 7);
    meteoSession::tableStream::putInt32(form, 9);
    meteoSession::tableStream::putUint32(form, 872);
    meteoSession::tableStream::putUint32(form, 0);
    telemetryDataClass dst(true, false);
    std::istringstream in(std::string(form.begin(), form.end()));
    ASSERT_TRUE(dst.loadRecords(in, static_cast<uint32_t>(form.size()), 0));
    EXPECT_EQ(dst.startIndex(), 7);
    EXPECT_EQ(dst.finalIndex(), 9);
    EXPECT_EQ(dst.recordCount(), 0u);
}

// ---------------------------------------------------------------- bad input

std::string header(uint32_t recordSize, uint32_t columns) {
    std::vector<char> b;
    meteoSession::tableStream::putInt32(b, 1);
    meteoSession::tableStream::putInt32(b, 2);
    meteoSession::tableStream::putUint32(b, recordSize);
    meteoSession::tableStream::putUint32(b, columns);
    return {b.begin(), b.end()};
}

std::string column(uint32_t valuePos, uint32_t flagPos, uint8_t kind, uint32_t width, const std::string& code,
                   uint16_t codeLength) {
    std::vector<char> b;
    meteoSession::tableStream::putUint32(b, valuePos);
    meteoSession::tableStream::putUint32(b, flagPos);
    b.push_back(static_cast<char>(kind));
    meteoSession::tableStream::putUint32(b, width);
    meteoSession::tableStream::putUint32(b, 0);
    b.push_back(static_cast<char>(codeLength & 0xFF));
    b.push_back(static_cast<char>(codeLength >> 8));
    b.insert(b.end(), code.begin(), code.end());
    return {b.begin(), b.end()};
}

struct badCase {
    const char* name;
    std::string form;
    uint32_t budget; // 0: the form's size
    uint32_t records;
};

void PrintTo(const badCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<badCase> badCases() {
    const std::string goodColumn = column(0, 8, 2, 8, "tmprf", 5);
    const std::string oneRecord(9, '\1');
    std::vector<badCase> cases = {
        {"budgetBelowHeader", header(9, 0), 11, 0},
        {"noRoomForColumnCount", header(9, 0), 12, 0},
        {"countTimesSizeWraps32Bits", header(0x80000000u, 0), 0, 4},
        {"countTimesSizeBeyondBudget", header(9, 0) + oneRecord, 0, 1000000},
        {"hugeCountOfEmptyRecords", header(0, 0), 0, 0xFFFFFFFFu},
        {"zeroRecordsOfAHugeSize", header(0xCB000000u, 0), 0, 0},
        {"zeroRecordsAboveTheSizeLimit", header(meteoSession::tableStream::maxRecordBytes + 1, 0), 0, 0},
        {"codeLength513", header(9, 1) + column(0, 0, 2, 8, std::string(513, 'x'), 513), 0, 0},
        {"codeBeyondBudget", header(9, 1) + column(0, 0, 2, 8, "tmprf", 5), 16 + 19 + 3, 0},
        {"columnTruncated", header(9, 1) + goodColumn.substr(0, 10), 0, 0},
        {"columnOutsideRecord", header(9, 1) + column(4, 0, 2, 8, "tmprf", 5) + oneRecord, 0, 1},
        {"flagOutsideRecord", header(9, 1) + column(0, 9, 2, 8, "tmprf", 5) + oneRecord, 0, 1},
        {"recordsTruncated", header(9, 1) + goodColumn + oneRecord + oneRecord.substr(0, 4), 0, 2},
        {"recordsMissingFromBudget", header(9, 1) + goodColumn + oneRecord, 0, 2},
    };
    return cases;
}

class TelemetryDataStreamBadInput : public ::testing::TestWithParam<badCase> {};

TEST_P(TelemetryDataStreamBadInput, FailsAndClearsTheTable) {
    const auto& c = GetParam();
    telemetryDataClass dst(true, false);
    dst.appendRecord(record_t{}, meteoSession::noLockHeld);
    dst.addDataLock(kvBaseTypes::dataLock_t{}, meteoSession::noLockHeld);
    dst.setOptions(std::make_shared<kvOptions::kvOptionsHolder>("o"), meteoSession::noLockHeld);
    const int32_t before = dst.changeCounter();
    std::istringstream in(c.form);
    const uint32_t budget = c.budget ? c.budget : static_cast<uint32_t>(c.form.size());
    EXPECT_FALSE(dst.loadRecords(in, budget, c.records));
    EXPECT_EQ(dst.recordCount(), 0u);
    EXPECT_EQ(dst.dataLocksCount(meteoSession::noLockHeld), 0u);
    EXPECT_FALSE(dst.options());
    EXPECT_EQ(dst.startIndex(), -1);
    EXPECT_GT(dst.changeCounter(), before);
}

INSTANTIATE_TEST_SUITE_P(Cases, TelemetryDataStreamBadInput, ::testing::ValuesIn(badCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelemetryDataStream, GoodHandCraftedFormLoads) {
    const std::string form = header(9, 1) + column(0, 8, 2, 8, "tmprf", 5) + std::string(9, '\0');
    telemetryDataClass dst(true, false);
    std::istringstream in(form);
    ASSERT_TRUE(dst.loadRecords(in, static_cast<uint32_t>(form.size()), 1));
    EXPECT_EQ(dst.recordCount(), 1u);
}

// The table grows once for a stream of our own records, whole or packed;
// a stream of 9-byte records claiming a million of them (our records are
// more than 16 times larger) reserves nothing and fails at its end.
TEST(TelemetryDataStream, ReservesTheRecordCountOnlyForPlausibleRecords) {
    const fieldDescriptorList columns = fullColumns();
    const telemetryDataClass source = makeSource(300, columns);
    struct reserveCase {
        const char* name;
        std::string form;
        uint32_t records;
        bool loads;
        std::vector<size_t> reserved;
    };
    uint32_t count = 0;
    const std::string whole = save(source, false, count);
    const std::string packed = save(source, true, count);
    const std::string tiny = header(9, 1) + column(0, 8, 2, 8, "tmprf", 5) + std::string(9 * 10, '\0');
    const std::vector<reserveCase> cases = {
        {"whole", whole, 300, true, {300}},
        {"packed", packed, 300, true, {300}},
        {"tinyRecordsClaimingAMillion", tiny, 1000000, false, {}},
    };
    for (const reserveCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<record_t> rows;
        rows.reserve(c.records > 1000 ? 0 : c.records);
        std::vector<size_t> reserved;
        int32_t start = 0;
        int32_t final = 0;
        std::istringstream in(c.form);
        // The budget of the tiny case covers the claimed records; the stream ends early.
        const uint32_t budget = c.loads ? static_cast<uint32_t>(c.form.size()) : 0xF0000000u;
        const bool loaded = meteoSession::tableStream::readTable(
            in, budget, c.records, columns, sizeof(record_t), start, final,
            [&rows]() -> void* {
                rows.emplace_back().clear();
                return &rows.back();
            },
            [&reserved](size_t n) { reserved.push_back(n); });
        EXPECT_EQ(loaded, c.loads);
        EXPECT_EQ(reserved, c.reserved);
        if (c.loads) {
            EXPECT_EQ(rows.size(), c.records);
        }
    }
}

// ---------------------------------------------------------------- local weather

TEST(TelemetryDataStream, LocalWeatherRoundTripReportsProgress) {
    telemetryDataClass src(true, false);
    for (int i = 0; i < 3; ++i) {
        telemetryDataClass::localWeather_t w{};
        w.temperature = 10 + i;
        w.temperatureValid = true;
        w.setSourceName("st");
        src.appendLocalWeather(w, "st");
    }
    std::vector<std::pair<int32_t, int32_t>> marks;
    std::ostringstream out;
    uint32_t bytes = 0;
    uint32_t count = 0;
    ASSERT_TRUE(src.saveLocalWeather(out, bytes, count, false,
                                     [&marks](int32_t m, int32_t v) { marks.emplace_back(m, v); }));
    EXPECT_EQ(count, 3u);
    ASSERT_FALSE(marks.empty());
    EXPECT_EQ(marks.front(), std::make_pair(256, 0));
    EXPECT_EQ(marks.back(), std::make_pair(266, 0));
    EXPECT_EQ(std::count_if(marks.begin(), marks.end(), [](const auto& p) { return p.first == 265; }), 3);

    telemetryDataClass dst(true, false);
    std::istringstream in(out.str());
    ASSERT_TRUE(dst.loadLocalWeather(in, bytes, count));
    ASSERT_EQ(dst.localWeather().size(), 3u);
    EXPECT_EQ(dst.localWeather().records()[2].temperature, 12);
    EXPECT_TRUE(dst.localWeather().records()[2].temperatureValid);
}

// ---------------------------------------------------------------- recovery blocks

std::string bytesOf(const std::vector<char>& v) {
    return {v.begin(), v.end()};
}

TEST(TelemetryDataRecovery, RecordBlockMustHoldWholeRecords) {
    struct sizeCase {
        size_t bytes;
        bool ok;
        size_t records;
    };
    for (const auto& c : {sizeCase{1744, true, 2}, sizeCase{1745, false, 5}, sizeCase{0, true, 0}}) {
        telemetryDataClass t(false, false);
        for (int i = 0; i < 5; ++i)
            t.appendRecord(record_t{}, meteoSession::noLockHeld);
        std::istringstream in(std::string(c.bytes, '\0'));
        EXPECT_EQ(t.restoreRecoveryData(telemetryDataClass::keyRecords, in, c.bytes), c.ok) << c.bytes;
        EXPECT_EQ(t.recordCount(), c.records) << c.bytes;
    }
}

TEST(TelemetryDataRecovery, RecordBlockClaimingMoreThanItHoldsEmptiesTheTable) {
    telemetryDataClass t(false, false);
    t.appendRecord(record_t{}, meteoSession::noLockHeld);
    std::istringstream in(std::string(872, '\0'));
    EXPECT_FALSE(t.restoreRecoveryData(telemetryDataClass::keyRecords, in, uint64_t{872} * 5000000));
    EXPECT_EQ(t.recordCount(), 0u);
}

TEST(TelemetryDataRecovery, IndexBlockRules) {
    struct indexBlockCase {
        int32_t start;
        int32_t final;
        int32_t wantStart;
        int32_t wantFinal;
    };
    for (const auto& c : {indexBlockCase{10, -1, 10, -1}, indexBlockCase{10, 5, -1, -1},
                          indexBlockCase{2, 11, -1, -1}, indexBlockCase{2, 8, 2, 8}}) {
        telemetryDataClass t(false, false);
        for (int i = 0; i < 11; ++i)
            t.appendRecord(record_t{}, meteoSession::noLockHeld);
        std::vector<char> b;
        meteoSession::tableStream::putInt32(b, c.start);
        meteoSession::tableStream::putInt32(b, c.final);
        std::istringstream in(bytesOf(b));
        EXPECT_TRUE(t.restoreRecoveryData(telemetryDataClass::keyIndexes, in, b.size()));
        EXPECT_EQ(t.startIndex(), c.wantStart) << c.start << "," << c.final;
        EXPECT_EQ(t.finalIndex(), c.wantFinal) << c.start << "," << c.final;
    }
    telemetryDataClass t(false, false);
    std::istringstream shortBlock(std::string(3, '\0'));
    EXPECT_FALSE(t.restoreRecoveryData(telemetryDataClass::keyIndexes, shortBlock, 3));
    EXPECT_EQ(t.startIndex(), -1);
}

// ---------------------------------------------------------------- damaging blocks

std::string countBytes(uint32_t count) {
    std::vector<char> b;
    meteoSession::tableStream::putUint32(b, count);
    return bytesOf(b);
}

// Reads every described flag of the records as a bool: a byte other than 0 or
// 1 there is caught by the undefined behaviour sanitizer.
template <typename Table> size_t setFlags(const Table& table) {
    size_t set = 0;
    for (size_t i = 0; i < table.size(); ++i)
        for (const auto& d : table.allDescriptors()) {
            if (!d.hasFlag())
                continue;
            bool flag = false;
            std::memcpy(&flag, static_cast<const uint8_t*>(table.record(i)) + d.flagOffset, 1);
            set += flag ? 1 : 0;
        }
    return set;
}

// A recovery block of 149 bytes: no records, a record size of 3.4 GB, five
// columns. Reading it once took seconds and gigabytes and passed as restored.
TEST(TelemetryDataRecovery, ZeroRecordBlockOfAHugeRecordSizeFailsWithoutAllocating) {
    std::string form = header(0xCB000000u, 5);
    for (const char* code : {"temp0001", "humi0001", "pres0001", "wind01", "dir0"})
        form += column(0, 8, 2, 8, code, static_cast<uint16_t>(std::strlen(code)));
    const std::string block = countBytes(0) + form;
    ASSERT_EQ(block.size(), 149u);

    telemetryDataClass t(true, true);
    t.appendRecord(record_t{}, meteoSession::noLockHeld);
    t.appendLocalWeather(telemetryDataClass::localWeather_t{}, "w");
    {
        kvTest::allocationProbe probe;
        std::istringstream in(block);
        EXPECT_FALSE(t.restoreRecoveryData(telemetryDataClass::keyLocalWeather, in, block.size()));
        if (kvTest::allocationProbe::available()) {
            EXPECT_LT(probe.largest(), size_t{1} << 20);
        }
    }
    // A failed local weather block loses the readings, never the records.
    EXPECT_EQ(t.localWeather().size(), 0u);
    EXPECT_EQ(t.recordCount(), 1u);

    // The same as the stream form of the records.
    t.appendRecord(record_t{}, meteoSession::noLockHeld);
    {
        kvTest::allocationProbe probe;
        std::istringstream in(form);
        EXPECT_FALSE(t.loadRecords(in, static_cast<uint32_t>(form.size()), 0));
        if (kvTest::allocationProbe::available()) {
            EXPECT_LT(probe.largest(), size_t{1} << 20);
        }
    }
    EXPECT_EQ(t.recordCount(), 0u);
}

// Flag bytes of 153 in a records image, a stream form of the records and a
// local weather block: each is read as set, and nothing later reads a bool
// holding 153 (the special-point walks read these flags). The values are 0,
// which the restore's value check takes, and the adding counter's bytes 153.
TEST(TelemetryDataRecovery, FlagBytesOf153ReadAsSet) {
    telemetryDataClass t(true, true);
    std::string image(3 * sizeof(record_t), '\0');
    for (size_t i = 0; i < 3; ++i) {
        char* at = image.data() + i * sizeof(record_t);
        for (const auto& d : t.telemetry().allDescriptors())
            if (d.hasFlag())
                at[d.flagOffset] = static_cast<char>(153);
        at[offsetof(record_t, locked)] = static_cast<char>(153);
        std::memset(at + offsetof(record_t, addingCounter), 153, sizeof(int32_t));
    }
    std::istringstream in(image);
    ASSERT_TRUE(t.restoreRecoveryData(telemetryDataClass::keyRecords, in, image.size()));
    ASSERT_EQ(t.recordCount(), 3u);
    size_t flagged = 0;
    for (const auto& d : t.telemetry().allDescriptors())
        flagged += d.hasFlag() ? 1 : 0;
    EXPECT_EQ(setFlags(t.telemetry()), 3 * flagged);
    record_t r{};
    ASSERT_TRUE(t.getRecord(r, 1, meteoSession::noLockHeld));
    EXPECT_TRUE(r.locked);
    EXPECT_EQ(static_cast<uint32_t>(r.addingCounter), 0x99999999u);
    t.indexDataProcessDataToIdx(2, true, meteoSession::noLockHeld);

    // Stream form: one column of the records, its presence byte 153.
    std::string record(9, '\0');
    record[8] = static_cast<char>(153);
    const std::string form = header(9, 1) + column(0, 8, 2, 8, "tmprf", 5) + record;
    telemetryDataClass s(true, false);
    std::istringstream formIn(form);
    ASSERT_TRUE(s.loadRecords(formIn, static_cast<uint32_t>(form.size()), 1));
    ASSERT_EQ(s.recordCount(), 1u);
    EXPECT_EQ(setFlags(s.telemetry()), 1u);
    EXPECT_TRUE(s.telemetry().records()[0].humiTempFilt.temperatureValid);

    // Local weather block: the first flagged column of the reading, presence byte 153.
    const auto& columns = s.localWeather().allDescriptors();
    const auto flaggedColumn =
        std::find_if(columns.begin(), columns.end(), [](const auto& d) { return d.hasFlag() && d.size == 8; });
    ASSERT_NE(flaggedColumn, columns.end());
    const std::string weatherBlock =
        countBytes(1) + header(9, 1) +
        column(0, 8, static_cast<uint8_t>(flaggedColumn->kind), 8, flaggedColumn->code,
               static_cast<uint16_t>(flaggedColumn->code.size())) +
        record;
    std::istringstream weatherIn(weatherBlock);
    ASSERT_TRUE(s.restoreRecoveryData(telemetryDataClass::keyLocalWeather, weatherIn, weatherBlock.size()));
    ASSERT_EQ(s.localWeather().size(), 1u);
    // Columns of one group share the flag.
    EXPECT_EQ(setFlags(s.localWeather()),
              static_cast<size_t>(std::count_if(columns.begin(), columns.end(), [&](const auto& d) {
                  return d.flagOffset == flaggedColumn->flagOffset;
              })));
}

TEST(TelemetryDataRecovery, LockBlockWithSpareBytesLoadsButFails) {
    telemetryDataClass src(false, false);
    src.addDataLock(kvBaseTypes::dataLock_t{}, meteoSession::noLockHeld);
    std::ostringstream locks;
    uint32_t bytes = 0;
    uint32_t count = 0;
    ASSERT_TRUE(src.saveDataLocks(locks, bytes, count));
    std::vector<char> b;
    meteoSession::tableStream::putUint32(b, count);
    const std::string l = locks.str();
    b.insert(b.end(), l.begin(), l.end());

    telemetryDataClass exact(false, false);
    std::istringstream in(bytesOf(b));
    EXPECT_TRUE(exact.restoreRecoveryData(telemetryDataClass::keyDataLocks, in, b.size()));
    EXPECT_EQ(exact.dataLocksCount(meteoSession::noLockHeld), 1u);

    b.insert(b.end(), 5, '\0');
    telemetryDataClass spare(false, false);
    std::istringstream in2(bytesOf(b));
    EXPECT_FALSE(spare.restoreRecoveryData(telemetryDataClass::keyDataLocks, in2, b.size()));
    EXPECT_EQ(spare.dataLocksCount(meteoSession::noLockHeld), 1u);

    telemetryDataClass tiny(false, false);
    std::istringstream in3(std::string(2, '\0'));
    EXPECT_FALSE(tiny.restoreRecoveryData(telemetryDataClass::keyDataLocks, in3, 2));
}

TEST(TelemetryDataRecovery, OptionsBlockNeedsTheSession) {
    telemetryDataClass t(false, false);
    std::istringstream none("");
    EXPECT_TRUE(t.restoreRecoveryData(telemetryDataClass::keyOptions, none, 0));
    EXPECT_FALSE(t.options());
    std::istringstream some(std::string(8, '\0'));
    EXPECT_FALSE(t.restoreRecoveryData(telemetryDataClass::keyOptions, some, 8)) << "no session to ask";
    std::istringstream unknown("zz");
    EXPECT_TRUE(t.restoreRecoveryData(99, unknown, 2));
}

// Saves through the recovery controller, writes its separate files and feeds
// them to a fresh table.
class TelemetryDataRecoveryController : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = std::filesystem::temp_directory_path() /
                ("kv_t1_reco_" + std::to_string(::getpid()) + "_" +
                 std::to_string(reinterpret_cast<uintptr_t>(this)));
        std::filesystem::remove_all(base_);
        appRecoveryCtl::appBinding_t binding;
        binding.id = "tmtest";
        binding.folder = base_.string();
        appRecoveryCtl::registerApplication(app(), binding);
    }
    void TearDown() override {
        appRecoveryCtl::unregisterApplication(app());
        std::filesystem::remove_all(base_);
    }
    recoveryOwner* app() { return &appKey_; }

    // The controller prefixes the file names; only the tail is ours.
    std::string block(const std::string& object, int key) {
        const std::string tail = "." + object + "." + std::to_string(key) + ".bin";
        for (const auto& e : std::filesystem::recursive_directory_iterator(base_)) {
            const std::string name = e.path().filename().string();
            if (name.size() >= tail.size() &&
                name.compare(name.size() - tail.size(), tail.size(), tail) == 0) {
                std::ifstream f(e.path(), std::ios::binary);
                return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
            }
        }
        ADD_FAILURE() << "no block file for key " << key;
        return {};
    }

    std::filesystem::path base_;
    recoveryOwner appKey_;
    kvOptions::kvOptionsHolder* optionsPtrLinked_ = nullptr;
};

TEST_F(TelemetryDataRecoveryController, BlocksRestoreTheTable) {
    auto holder = std::make_shared<kvOptions::kvOptionsHolder>("s");
    holder->setString("fly.uid", "abc", false);
    {
        telemetryDataClass t(true, true, "s1.tm", app());
        ASSERT_TRUE(t.isRegistered());
        for (int i = 0; i < 3; ++i) {
            record_t r{};
            r.addingCounter = i;
            t.appendRecord(r, meteoSession::noLockHeld);
        }
        t.startIndex(1, meteoSession::noLockHeld);
        t.setEndIndex(2, meteoSession::noLockHeld);
        t.addDataLock(kvBaseTypes::dataLock_t{}, meteoSession::noLockHeld);
        t.appendLocalWeather(telemetryDataClass::localWeather_t{}, "w");
        t.setOptions(holder, meteoSession::noLockHeld);
        {
            auto w = t.lockWrite();
            ASSERT_NE(t.specPointsHumi()->setPoint(2, meteoSession::spManual), nullptr);
        }
        std::vector<int32_t> marks;
        t.saveRecoveryBlocks(meteoSession::noLockHeld, [&marks](int32_t m, int32_t) { marks.push_back(m); });
        EXPECT_EQ(marks.front(), 1);
        EXPECT_EQ(marks.back(), 6);
        ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToSeparateFiles(base_.string()));
    }

    const std::string records = block("s1.tm", telemetryDataClass::keyRecords);
    ASSERT_EQ(records.size(), 3 * sizeof(record_t));

    telemetryDataClass back(true, true);
    auto restoredHolder = std::make_shared<kvOptions::kvOptionsHolder>("s");
    optionsPtrLinked_ = nullptr;
    back.setSessionHooks(
        {{},
         [restoredHolder] { return restoredHolder; },
         [this](const telemetryDataClass::optionsPtr_t& h) { optionsPtrLinked_ = h.get(); }});
    for (int key : {0, 16, 17, 18, 1, 2, 3, 4, 5, 6}) {
        const std::string b = block("s1.tm", key);
        std::istringstream in(b);
        EXPECT_TRUE(back.restoreRecoveryData(key, in, b.size())) << key;
    }
    EXPECT_EQ(back.recordCount(), 3u);
    EXPECT_EQ(back.startIndex(), 1);
    EXPECT_EQ(back.finalIndex(), 2);
    EXPECT_EQ(back.dataLocksCount(meteoSession::noLockHeld), 1u);
    EXPECT_EQ(back.localWeather().size(), 1u);
    ASSERT_EQ(back.specPointsHumi()->size(), 1u);
    EXPECT_EQ(back.specPointsHumi()->indexAt(0), 2u);
    EXPECT_EQ(back.specPointsTemp()->size(), 0u);
    EXPECT_EQ(back.options().get(), restoredHolder.get());
    EXPECT_EQ(optionsPtrLinked_, restoredHolder.get());
    EXPECT_EQ(restoredHolder->getString("fly.uid", std::string()), "abc");
    record_t r{};
    ASSERT_TRUE(back.getRecord(r, 2, meteoSession::noLockHeld));
    EXPECT_EQ(r.addingCounter, 2);
}

// Every recovery block of a table, cut at every byte: a block whose size says
// where it ends (as a file's does) and a block whose stream ends before its
// stated size. Each fails unless the cut leaves a block the writer could have
// written, and leaves the table as the rules of its block say.
TEST_F(TelemetryDataRecoveryController, EveryCutBlockFails) {
    {
        telemetryDataClass t(true, true, "cut.tm", app());
        // A ground inversion from record 0 to 1, points in every list.
        const double heights[] = {0, 100, 200, 300};
        const double temperatures[] = {1, 3, 2, 1};
        for (int i = 0; i < 4; ++i) {
            record_t r{};
            r.clear();
            r.coordFilt.geopotentialHeight = heights[i];
            r.coordFilt.geopotentialHeightValid = true;
            r.humiTempFilt.temperature = r.humiTempFilt.temperatureNoRadCorr = temperatures[i];
            r.humiTempFilt.temperatureValid = r.humiTempFilt.temperatureNoRadCorrValid = true;
            r.humiTempFilt.humidity = 80.0 - 10 * i;
            r.humiTempFilt.humidityValid = true;
            r.windFilt.speed = 5.0 + i;
            r.windFilt.speedValid = true;
            r.windFilt.dirGradPlain = 90.0 * i;
            r.windFilt.dirGradPlainValid = true;
            t.appendRecord(r, meteoSession::noLockHeld);
        }
        t.startIndex(0, meteoSession::noLockHeld);
        t.indexDataProcessDataToIdx(3, true, meteoSession::noLockHeld);
        {
            auto w = t.lockWrite();
            for (auto* sp : {static_cast<meteoSession::idxSpecPoints*>(t.specPointsTemp()),
                             static_cast<meteoSession::idxSpecPoints*>(t.specPointsHumi())})
                sp->setPoint(2, meteoSession::spManual);
        }
        ASSERT_EQ(t.groundInversions()->size(), 1u);
        kvBaseTypes::dataLock_t lock;
        lock.setComment("c");
        t.addDataLock(lock, meteoSession::noLockHeld);
        t.appendLocalWeather(telemetryDataClass::localWeather_t{}, "w");
        auto holder = std::make_shared<kvOptions::kvOptionsHolder>("s");
        holder->setString("fly.uid", "abc", false);
        t.setOptions(holder, meteoSession::noLockHeld);
        t.saveRecoveryBlocks(meteoSession::noLockHeld);
        ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToSeparateFiles(base_.string()));
    }
    const std::string records = block("cut.tm", telemetryDataClass::keyRecords);
    ASSERT_EQ(records.size(), 4 * sizeof(record_t));

    using table_t = telemetryDataClass;
    struct cutCase {
        const char* name;
        int32_t key;
        // A block of this many bytes (stream and stated size alike) is one the writer makes.
        std::function<bool(size_t)> whole;
        // What a failed block leaves: stated size cut, stream cut.
        std::function<bool(const table_t&)> leftByCutSize;
        std::function<bool(const table_t&)> leftByCutStream;
    };
    const auto anything = [](const table_t&) { return true; };
    // Never part of a reading, and the records stay.
    const auto noReadings = [](const table_t& t) {
        return t.localWeather().size() == 0 && t.recordCount() == 4;
    };
    const auto extendedEmptied = [](int32_t key) {
        return [key](const table_t& t) {
            return t.recordCount() == 4 && t.extendedData()[static_cast<size_t>(key - 2)]->size() == 0;
        };
    };
    const cutCase cases[] = {
        {"records", table_t::keyRecords, [](size_t n) { return n % sizeof(record_t) == 0; },
         [](const table_t& t) { return t.recordCount() == 4; }, [](const table_t& t) { return t.recordCount() == 0; }},
        {"indexes", table_t::keyIndexes, [](size_t n) { return n == 0; },
         [](const table_t& t) { return t.startIndex() == -1; }, [](const table_t& t) { return t.startIndex() == -1; }},
        {"options", table_t::keyOptions, [](size_t n) { return n == 0; }, anything, anything},
        {"dataLocks", table_t::keyDataLocks, [](size_t) { return false; }, anything, anything},
        {"localWeather", table_t::keyLocalWeather, [](size_t) { return false; }, noReadings, noReadings},
        {"inversions", 2, [](size_t) { return false; }, extendedEmptied(2), extendedEmptied(2)},
        {"temperaturePoints", 3, [](size_t) { return false; }, extendedEmptied(3), extendedEmptied(3)},
        {"humidityPoints", 4, [](size_t) { return false; }, extendedEmptied(4), extendedEmptied(4)},
        {"speedPoints", 5, [](size_t) { return false; }, extendedEmptied(5), extendedEmptied(5)},
        {"directionPoints", 6, [](size_t) { return false; }, extendedEmptied(6), extendedEmptied(6)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string full = block("cut.tm", c.key);
        ASSERT_FALSE(full.empty());
        for (size_t cut = 0; cut < full.size(); ++cut) {
            for (const bool statedSizeCut : {true, false}) {
                // Only the lists need the containers and the records they point at.
                const bool extended = c.key >= table_t::keyExtendedFirst && c.key < table_t::keyIndexes;
                table_t t(true, extended);
                t.setSessionHooks({{}, [] { return std::make_shared<kvOptions::kvOptionsHolder>("s"); }, {}});
                std::istringstream recordsIn(records);
                ASSERT_TRUE(t.restoreRecoveryData(table_t::keyRecords, recordsIn, records.size()));
                std::istringstream in(full.substr(0, cut));
                const uint64_t size = statedSizeCut ? cut : full.size();
                const bool ok = t.restoreRecoveryData(c.key, in, size);
                const bool whole = statedSizeCut && c.whole(cut);
                EXPECT_EQ(ok, whole) << "cut at " << cut << (statedSizeCut ? "" : ", stated size whole");
                if (!ok) {
                    EXPECT_TRUE(statedSizeCut ? c.leftByCutSize(t) : c.leftByCutStream(t))
                        << "cut at " << cut << (statedSizeCut ? "" : ", stated size whole");
                }
            }
        }
    }
}

// Two recovery files, the newer one with one damaged block of a kind: what the
// restore keeps, and which file it came from.
TEST_F(TelemetryDataRecoveryController, DamagedBlockLosesOnlyItsOwnPart) {
    using table_t = telemetryDataClass;
    struct damageCase {
        const char* name;
        int32_t key;
        appRecoveryStatus_t status;
        size_t records;  // the older file holds 4, the newer 6
        size_t readings; // local weather readings
        size_t temperaturePoints;
        bool fromOlder;
    };
    const damageCase cases[] = {
        {"local weather", table_t::keyLocalWeather, appRecoveryStatus_t::partiallyRecovered, 6, 0, 1, false},
        {"temperature points", table_t::keyExtendedFirst + 1, appRecoveryStatus_t::partiallyRecovered, 6, 2,
         0, false},
        {"records", table_t::keyRecords, appRecoveryStatus_t::recovered, 4, 1, 1, true},
    };
    const auto paths = appRecoveryCtl::recoveryFilePaths(app());
    ASSERT_EQ(paths.size(), 2u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        {
            table_t t(true, true, "dmg.tm", app());
            const auto add = [&t](int n) {
                for (int i = 0; i < n; ++i) {
                    record_t r{};
                    r.clear();
                    r.referenceTime = static_cast<double>(t.recordCount());
                    r.referenceTimeValid = true;
                    t.appendRecord(r, meteoSession::noLockHeld);
                }
            };
            add(4);
            t.appendLocalWeather(table_t::localWeather_t{}, "w");
            {
                auto w = t.lockWrite();
                ASSERT_NE(t.specPointsTemp()->setPoint(2, meteoSession::spManual), nullptr);
            }
            t.saveRecoveryBlocks(meteoSession::noLockHeld);
            ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(paths[0], 1, app()));
            add(2);
            t.appendLocalWeather(table_t::localWeather_t{}, "w");
            t.saveRecoveryBlocks(meteoSession::noLockHeld);
            // Bytes no writer makes: a count far beyond the block, or a part of a record.
            const char damaged[] = "\xff\xff\xff\x7f\x01";
            ASSERT_TRUE(t.saveRecoveryData(c.key, damaged, 5, 1000));
            ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(paths[1], 1, app()));
        }
        std::filesystem::last_write_time(paths[0], std::filesystem::file_time_type::clock::now() -
                                                       std::chrono::hours(1));

        table_t back(true, true, "dmg.tm", app());
        EXPECT_EQ(appRecoveryCtl::loadRecoveryInfoFromFiles(paths, app()), c.status);
        EXPECT_EQ(back.recordCount(), c.records);
        EXPECT_EQ(back.localWeather().size(), c.readings);
        EXPECT_EQ(back.specPointsTemp()->size(), c.temperaturePoints);
        EXPECT_EQ(appRecoveryCtl::restoredRecoveryFile(), c.fromOlder ? paths[0] : paths[1]);
        std::filesystem::remove(paths[0]);
        std::filesystem::remove(paths[1]);
    }
}

// Fault: every save copied the whole flight, changed or not, so a long flight cost its length
// at every record. The images are copied when the table changed since they were handed over,
// and the controller keeps the last ones meanwhile: the file written then restores them all.
TEST_F(TelemetryDataRecoveryController, RecordImagesAreCopiedOnlyWhenTheTableChanged) {
    const auto add = [](telemetryDataClass& t, int n) {
        for (int i = 0; i < n; ++i) {
            record_t r{};
            r.clear();
            r.referenceTime = 100.0 + static_cast<double>(t.recordCount());
            r.referenceTimeValid = true;
            t.appendRecord(r, meteoSession::noLockHeld);
        }
    };
    const auto paths = appRecoveryCtl::recoveryFilePaths(app());
    ASSERT_EQ(paths.size(), 2u);
    {
        telemetryDataClass t(true, true, "cow.tm", app());
        add(t, 3);
        struct step_t {
            const char* what;
            int appended;
            uint64_t copies;
        };
        const step_t steps[] = {{"first save", 0, 1},
                                {"unchanged", 0, 1},
                                {"unchanged again", 0, 1},
                                {"two records more", 2, 2},
                                {"unchanged after them", 0, 2}};
        for (const auto& step : steps) {
            SCOPED_TRACE(step.what);
            add(t, step.appended);
            t.saveRecoveryBlocks(meteoSession::noLockHeld);
            EXPECT_EQ(t.recoveryImageCopies(), step.copies);
        }
        // A point set by hand changes its list, whose block goes over with the images kept.
        {
            auto w = t.lockWrite();
            ASSERT_NE(t.specPointsTemp()->setPoint(1, meteoSession::spManual), nullptr);
        }
        t.saveRecoveryBlocks(meteoSession::noLockHeld);
        ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToFile(paths[0], 1, app()));
    }
    telemetryDataClass back(true, true, "cow.tm", app());
    EXPECT_EQ(appRecoveryCtl::loadRecoveryInfoFromFiles(paths, app()), appRecoveryStatus_t::recovered);
    ASSERT_EQ(back.recordCount(), 5u);
    record_t last{};
    ASSERT_TRUE(back.getRecord(last, -1, meteoSession::noLockHeld));
    EXPECT_EQ(last.referenceTime, 104.0);
    EXPECT_EQ(back.specPointsTemp()->size(), 1u);
}

// Fault: a save hands over only the rows that changed or came since the last one. A row changed
// in place anywhere, rows added, a table cut short, or a block the controller got from elsewhere
// meanwhile: the block the save leaves is the table as it is.
TEST_F(TelemetryDataRecoveryController, EachSaveLeavesTheRecordsAsTheyAre) {
    using table_t = telemetryDataClass;
    table_t t(true, false, "inc.tm", app());
    const auto add = [&t](int n) {
        for (int i = 0; i < n; ++i) {
            record_t r{};
            r.clear();
            r.referenceTime = 100.0 + static_cast<double>(t.recordCount());
            r.referenceTimeValid = true;
            t.appendRecord(r, meteoSession::noLockHeld);
        }
    };
    const auto change = [&t](size_t row, double temperature) {
        auto w = t.lockWrite();
        t.telemetry().records().at(row).humiTemp.temperatureNoRadCorr = temperature;
        t.notifyDataChanged();
    };
    struct step_t {
        const char* what;
        std::function<void()> apply;
        size_t records;
    };
    const step_t steps[] = {
        {"first save", [&] { add(150); }, 150},
        {"rows added", [&] { add(5); }, 155},
        {"a row of the first ones changed", [&] { change(3, -21.5); }, 155},
        {"a row in the middle changed and rows added",
         [&] {
             change(70, -40.25);
             add(2);
         },
         157},
        {"cut short",
         [&] {
             auto w = t.lockWrite();
             t.telemetry().records().resize(40);
             t.notifyDataChanged();
         },
         40},
        {"the block replaced by other bytes, then a row added",
         [&] {
             ASSERT_TRUE(t.saveRecoveryData(table_t::keyRecords, "damaged", 7, 1000));
             add(1);
         },
         41},
        {"cleared and refilled",
         [&] {
             t.clear(meteoSession::noLockHeld);
             add(3);
         },
         3},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.what);
        step.apply();
        t.saveRecoveryBlocks(meteoSession::noLockHeld);
        ASSERT_TRUE(appRecoveryCtl::saveRecoveryInfoToSeparateFiles(base_.string()));
        const std::string saved = block("inc.tm", table_t::keyRecords);
        ASSERT_EQ(t.recordCount(), step.records);
        const auto r = t.lockRead();
        const auto& rows = t.telemetry().records();
        const std::string now(reinterpret_cast<const char*>(rows.data()), rows.size() * sizeof(record_t));
        EXPECT_TRUE(saved == now) << saved.size() << " bytes saved for " << now.size();
    }
}

TEST_F(TelemetryDataRecoveryController, UnnamedTablesSaveNothing) {
    telemetryDataClass t(false, false, "", app());
    EXPECT_FALSE(t.isRegistered());
    t.saveRecoveryBlocks(meteoSession::noLockHeld); // must not reach the controller
}

} // namespace
