#include "gui/widgets/guiWidgets/drawnings/drawSource.h"

#include "dataContainers/telemetryDataClass.h"
#include "support/drawningTestSupport.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using kvTest::makeXyTable;

TEST(DrawSource, CopiesReadTheSameTableAndRevisions) {
    auto table = makeXyTable({{1, 10}, {2, 20}, {3, 30}});
    const drawSource_t source = kvTest::tableSource(table);
    const drawSource_t copy = source;
    EXPECT_EQ(source.getRevision(), copy.getRevision());
    const kvBaseTypes::descriptedStrVectorIface* a = nullptr;
    const kvBaseTypes::descriptedStrVectorIface* b = nullptr;
    {
        const auto holderA = source.getData(a);
        ASSERT_TRUE(holderA);
        ASSERT_EQ(a, &table->telemetry());
    }
    {
        const auto holderB = copy.getData(b);
        ASSERT_TRUE(holderB);
        EXPECT_EQ(a, b);
    }
    kvTest::appendXyRecord(*table, {4, 40});
    EXPECT_NE(source.dataRevision(), source.getRevision());
    EXPECT_EQ(source.getRevision(), copy.getRevision());
    EXPECT_EQ(source.getRevision(), table->changeCounter());
}

TEST(DrawSource, GoneTableGivesNoDataAndRevisionZero) {
    auto table = makeXyTable({{1, 10}, {2, 20}});
    const drawSource_t source = kvTest::tableSource(table);
    table.reset();
    const kvBaseTypes::descriptedStrVector<kvBaseTypes::zmTelemetryRecordStruct> other;
    const kvBaseTypes::descriptedStrVectorIface* untouched = &other;
    const kvBaseTypes::descriptedStrVectorIface* out = untouched;
    EXPECT_FALSE(source.getData(out));
    EXPECT_EQ(out, untouched);
    EXPECT_EQ(source.getRevision(), 0);
    sourceValues_t values;
    EXPECT_FALSE(readSourceValues(source, values));
    EXPECT_TRUE(values.values.empty());
}

TEST(DrawSource, DefaultSourceYieldsNothing) {
    const drawSource_t source;
    EXPECT_EQ(source.colorIndex(), 0u);
    EXPECT_DOUBLE_EQ(source.lineWidth(), 1.0);
    EXPECT_EQ(source.lineStyle(), 1);
    EXPECT_EQ(source.dataRevision(), 0);
    EXPECT_EQ(source.extraRevision(), 0);
    sourceValues_t values;
    EXPECT_FALSE(readSourceValues(source, values));
    // Empty columns never give a value, even over real records.
    auto table = makeXyTable({{1, 10}, {2, 20}});
    drawSource_t bound;
    bound.setSrcFromTelemetry(table);
    ASSERT_TRUE(readSourceValues(bound, values));
    ASSERT_EQ(values.values.size(), 2u);
    EXPECT_FALSE(values.hasX(0) || values.hasY(0) || values.hasX(1) || values.hasY(1));
}

TEST(DrawSource, ColumnBeyondTheRecordGivesNoValue) {
    auto table = makeXyTable({{1, 10}, {2, 20}});
    drawSource_t source = kvTest::tableSource(table);
    source.xColumn.valueOffset = static_cast<int32_t>(table->telemetry().recordSize());
    sourceValues_t values;
    ASSERT_TRUE(readSourceValues(source, values));
    ASSERT_EQ(values.values.size(), 2u);
    EXPECT_FALSE(values.hasX(0));
    EXPECT_TRUE(values.hasY(0));
}

namespace {

// A source over a small table whose data the test holds.
class DrawSourceHolder : public ::testing::Test {
protected:
    void SetUp() override {
        holder = source.getData(data);
        ASSERT_TRUE(holder);
    }

    std::shared_ptr<meteoSession::telemetryDataClass> table = makeXyTable({{1, 10}, {2, 20}});
    const drawSource_t source = kvTest::tableSource(table);
    const kvBaseTypes::descriptedStrVectorIface* data = nullptr;
    drawDataHolder_t holder;
};

} // namespace

TEST_F(DrawSourceHolder, KeepsTheReadLock) {
    std::atomic<bool> started{false};
    std::atomic<bool> wrote{false};
    std::thread writer([&started, &wrote, shared = table] {
        started = true;
        const auto lock = shared->lockWrite();
        wrote = true;
    });
    ASSERT_TRUE(kvTest::waitUntil([&] { return started.load(); }));
    // The writer waits for the holder.
    EXPECT_FALSE(wrote.load());
    holder.reset();
    writer.join();
    EXPECT_TRUE(wrote.load());
}

TEST_F(DrawSourceHolder, AloneKeepsTheTable) {
    table.reset();
    EXPECT_EQ(data->size(), 2u);
    // The lock goes before the table it belongs to.
    holder.reset();
    EXPECT_EQ(source.getRevision(), 0);
}

TEST(DrawSource, ValuesRunFromFirstToLastIndexWithGapsWhereValuesAreMissing) {
    auto table = makeXyTable({{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}});
    {
        const auto lock = table->lockWrite();
        table->telemetry().records()[2].humiTempFilt.temperatureValid = false;
        table->startIndex(1, &lock);
        table->setEndIndex(3, &lock);
    }
    sourceValues_t values;
    ASSERT_TRUE(readSourceValues(kvTest::tableSource(table), values));
    EXPECT_EQ(values.first, 1);
    ASSERT_EQ(values.values.size(), 3u);
    EXPECT_EQ(values.recordOf(2), 3u);
    EXPECT_TRUE(values.hasBoth(0));
    EXPECT_FALSE(values.hasX(1));
    EXPECT_TRUE(values.hasY(1));
    EXPECT_DOUBLE_EQ(values.values[2].x, 4);
    EXPECT_DOUBLE_EQ(values.values[2].y, 40);
    EXPECT_EQ(values.entryOf(0), -1);
    EXPECT_EQ(values.entryOf(3), 2);
    EXPECT_EQ(values.entryOf(4), -1);
}

namespace {

// The values of the table read two records a chunk; between the first and the
// second chunk runs `between`. calls: how often the data was asked for.
sourceValues_t readInChunks(const std::shared_ptr<meteoSession::telemetryDataClass>& table,
                            const std::function<void()>& between, int& calls) {
    drawSource_t source = kvTest::tableSource(table);
    source.getData = [&, inner = source.getData](const kvBaseTypes::descriptedStrVectorIface*& out) {
        if (++calls == 2)
            between();
        return inner(out);
    };
    sourceValues_t values;
    EXPECT_TRUE(readSourceValues(source, values, 2));
    return values;
}

} // namespace

TEST(DrawSource, AWriterGetsInBetweenTwoChunks) {
    auto table = makeXyTable({{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}});
    int calls = 0;
    // The previous chunk's lock is given back before the next is asked for:
    // the writer would wait for ever otherwise.
    const sourceValues_t values = readInChunks(table, [&] { kvTest::appendXyRecord(*table, {6, 60}); }, calls);
    EXPECT_EQ(calls, 3);
    // The pass ends where the vector ended when it began.
    ASSERT_EQ(values.values.size(), 5u);
    EXPECT_DOUBLE_EQ(values.values[4].y, 50);
}

TEST(DrawSource, VectorShrinkingBetweenChunksEndsThePass) {
    auto table = makeXyTable({{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}});
    int calls = 0;
    const sourceValues_t values = readInChunks(
        table,
        [&] {
            const auto lock = table->lockWrite();
            table->clear(&lock);
        },
        calls);
    EXPECT_EQ(values.values.size(), 2u);
}

TEST(DrawSource, SingleRecordIsNoCurve) {
    auto table = makeXyTable({{1, 10}});
    sourceValues_t values;
    EXPECT_FALSE(readSourceValues(kvTest::tableSource(table), values));
    EXPECT_TRUE(values.values.empty());
}

TEST(DrawSource, VectorOverridingNeitherSizeNorLastIndexYieldsNothing) {
    // Only the descriptors: the interface's defaults give no records at all.
    class bareVector final : public kvBaseTypes::descriptedStrVectorIface {
    public:
        const kvBaseTypes::fieldDescriptorList& allDescriptors() const override { return list; }
        kvBaseTypes::fieldDescriptorList list;
    };
    const bareVector bare;
    EXPECT_EQ(bare.lastIndex(), -1);
    drawSource_t source;
    source.getData = [&bare](const kvBaseTypes::descriptedStrVectorIface*& out) {
        out = &bare;
        return std::make_shared<const drawDataHold>();
    };
    sourceValues_t values;
    EXPECT_FALSE(readSourceValues(source, values));
    EXPECT_TRUE(values.values.empty());
}

namespace {

// Passes of a graph over a table: each brings the values up to date after
// the table's change counter moved.
class DrawSourceRefresh : public ::testing::Test {
protected:
    void SetUp() override {
        std::vector<kvTest::xy_t> points;
        for (int i = 0; i < 300; ++i)
            points.push_back({static_cast<double>(i % 7), 10.0 * i});
        table = makeXyTable(points);
        source = kvTest::tableSource(table);
        ASSERT_TRUE(pass());
        EXPECT_EQ(changedFrom, 0u);
    }

    bool pass() {
        const int32_t counter = table->changeCounter();
        const uint32_t step = static_cast<uint32_t>(counter) - static_cast<uint32_t>(revision);
        revision = counter;
        return refreshSourceValues(source, values, step, sweep, changedFrom);
    }
    // Sets the temperature of a record, with a new record or without, in one change.
    void rework(size_t record, double x, bool withAppend) {
        const auto lock = table->lockWrite();
        table->telemetry().records()[record].humiTempFilt.temperature = x;
        if (withAppend)
            table->appendRecord(kvTest::xyRecord({1, 5}, 0), &lock);
        table->notifyDataChanged();
    }

    std::shared_ptr<meteoSession::telemetryDataClass> table;
    drawSource_t source;
    sourceValues_t values;
    int32_t revision = 0;
    size_t sweep = 0;
    size_t changedFrom = 0;
};

} // namespace

TEST_F(DrawSourceRefresh, NothingChangedReportsTheSize) {
    // The counter moved (a change of something the source does not show).
    {
        const auto lock = table->lockWrite();
        table->notifyDataChanged();
    }
    ASSERT_TRUE(pass());
    EXPECT_EQ(changedFrom, 300u);
    EXPECT_EQ(values.values.size(), 300u);
}

TEST_F(DrawSourceRefresh, AfterAppendsTheNewestAreReadAgainAndOlderOnesInTurn) {
    // Near the newest record at once; far behind only when the check comes by.
    rework(150, 100, true);
    rework(290, 101, true);
    rework(100, 102, true);
    // Three changes, three records: appends as far as the counter tells.
    ASSERT_TRUE(pass());
    ASSERT_EQ(values.values.size(), 303u);
    EXPECT_DOUBLE_EQ(values.values[290].x, 101);
    EXPECT_EQ(changedFrom, 290u);
    EXPECT_DOUBLE_EQ(values.values[150].x, 150 % 7) << "a record before the newest 128 is not read again";
    EXPECT_DOUBLE_EQ(values.values[100].x, 100 % 7);
    int passes = 1;
    for (; passes < 20 && values.values[100].x != 102; ++passes) {
        kvTest::appendXyRecord(*table, {1, 5});
        ASSERT_TRUE(pass());
    }
    EXPECT_DOUBLE_EQ(values.values[100].x, 102);
    EXPECT_EQ(changedFrom, 100u);
    // 32 records a pass from the first: the fourth pass reads records 96 to 127.
    EXPECT_EQ(passes, 4);
}

TEST_F(DrawSourceRefresh, AnyOtherChangeReadsEverything) {
    // No new record.
    rework(3, 50, false);
    ASSERT_TRUE(pass());
    EXPECT_DOUBLE_EQ(values.values[3].x, 50);
    EXPECT_EQ(changedFrom, 3u);
    // A change of its own beside a new record: the counter is ahead of the records.
    rework(5, 51, false);
    kvTest::appendXyRecord(*table, {1, 5});
    ASSERT_TRUE(pass());
    EXPECT_DOUBLE_EQ(values.values[5].x, 51);
    EXPECT_EQ(changedFrom, 5u);
    // A shorter table (a new sounding) of the same first records.
    {
        const auto lock = table->lockWrite();
        table->telemetry().records().resize(200);
        table->notifyDataChanged();
    }
    ASSERT_TRUE(pass());
    EXPECT_EQ(values.values.size(), 200u);
    EXPECT_EQ(changedFrom, 200u);
}
