/*
 * Checks how a drawSource_t reads a telemetry table that others may change or drop. getData fills
 * in a pointer to the records and returns a holder, which keeps both the table and its read lock;
 * the pointer is good only while the holder lives. The source alone does not keep the table alive.
 * walkSource reads through the source and calls the visitor with an index, a validity flag and two
 * numbers.
 */
#include "gui/widgets/drawnings/drawSource.h"

#include "meteoSessions/dataContainers/telemetryDataClass.h"
#include "support/drawningTestSupport.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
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
        // The holder sits in its own block so that no read lock is left when the table is written
        // below.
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
    // getRevision follows the table's counter at once, while dataRevision does not move with the
    // append.
    EXPECT_NE(source.dataRevision(), source.getRevision());
    EXPECT_EQ(source.getRevision(), copy.getRevision());
    EXPECT_EQ(source.getRevision(), table->changeCounter());
}

TEST(DrawSource, GoneTableGivesNoDataAndRevisionZero) {
    auto table = makeXyTable({{1, 10}, {2, 20}});
    const drawSource_t source = kvTest::tableSource(table);
    table.reset();
    const kvBaseTypes::descriptedStrVector<kvBaseTypes::zmTelemetryRecordStruct> other;
    // The pointer starts at a real object, so a failed getData that wrote even null to it would be
    // noticed.
    const kvBaseTypes::descriptedStrVectorIface* untouched = &other;
    const kvBaseTypes::descriptedStrVectorIface* out = untouched;
    EXPECT_FALSE(source.getData(out));
    EXPECT_EQ(out, untouched);
    EXPECT_EQ(source.getRevision(), 0);
    int visited = 0;
    EXPECT_FALSE(walkSource(source, [&](size_t, bool, double, double) { ++visited; }));
    EXPECT_EQ(visited, 0);
}

TEST(DrawSource, DefaultSourceYieldsNothing) {
    const drawSource_t source;
    EXPECT_EQ(source.colorIndex(), 0u);
    EXPECT_DOUBLE_EQ(source.lineWidth(), 1.0);
    EXPECT_EQ(source.lineStyle(), 1);
    EXPECT_EQ(source.dataRevision(), 0);
    EXPECT_EQ(source.extraRevision(), 0);
    EXPECT_FALSE(walkSource(source, [](size_t, bool, double, double) {}));
    // Empty columns never give a value, even over real records.
    auto table = makeXyTable({{1, 10}, {2, 20}});
    drawSource_t bound;
    // This binds the table but no columns: the walk succeeds and visits records, each flagged as
    // having no value.
    bound.setSrcFromTelemetry(table);
    int valid = 0;
    EXPECT_TRUE(walkSource(bound, [&](size_t, bool ok, double, double) { valid += ok; }));
    EXPECT_EQ(valid, 0);
}

TEST(DrawSource, ColumnBeyondTheRecordGivesNoValue) {
    auto table = makeXyTable({{1, 10}, {2, 20}});
    drawSource_t source = kvTest::tableSource(table);
    // An offset equal to the record size is the first byte behind the record.
    source.xColumn.valueOffset = static_cast<int32_t>(table->telemetry().recordSize());
    int valid = 0;
    EXPECT_TRUE(walkSource(source, [&](size_t, bool ok, double, double) { valid += ok; }));
    EXPECT_EQ(valid, 0);
}

TEST(DrawSource, HolderKeepsTheReadLock) {
    auto table = makeXyTable({{1, 10}, {2, 20}});
    const drawSource_t source = kvTest::tableSource(table);
    const kvBaseTypes::descriptedStrVectorIface* data = nullptr;
    auto holder = source.getData(data);
    ASSERT_TRUE(holder);
    std::atomic<bool> started{false};
    std::atomic<bool> wrote{false};
    std::thread writer([&started, &wrote, shared = table] {
        // Set before the lock is requested, as the thread cannot report anything while it is
        // blocked there.
        started = true;
        const auto lock = shared->lockWrite();
        wrote = true;
    });
    ASSERT_TRUE(kvTest::waitUntil([&] { return started.load(); }, 10));
    // The writer waits for the holder.
    EXPECT_FALSE(wrote.load());
    // The holder must go before the join, or the writer would wait for the lock and the test for
    // the writer.
    holder.reset();
    writer.join();
    EXPECT_TRUE(wrote.load());
}

TEST(DrawSource, HolderAloneKeepsTheTable) {
    auto table = makeXyTable({{1, 10}, {2, 20}});
    const drawSource_t source = kvTest::tableSource(table);
    const kvBaseTypes::descriptedStrVectorIface* data = nullptr;
    auto holder = source.getData(data);
    ASSERT_TRUE(holder);
    // The test gives up its own reference; from here only the holder keeps the records readable.
    table.reset();
    EXPECT_EQ(data->size(), 2u);
    // The lock goes before the table it belongs to.
    holder.reset();
    EXPECT_EQ(source.getRevision(), 0);
}

TEST(DrawSource, WalkRunsFromFirstToLastIndexAndBreaksOnMissingValues) {
    auto table = makeXyTable({{1, 10}, {2, 20}, {3, 30}, {4, 40}, {5, 50}});
    {
        // The block releases the write lock before the walk, which has to read the same table.
        const auto lock = table->lockWrite();
        table->telemetry().records()[2].humiTempFilt.temperatureValid = false;
        table->startIndex(1, &lock);
        table->setEndIndex(3, &lock);
    }
    const drawSource_t source = kvTest::tableSource(table);
    std::vector<std::pair<size_t, bool>> seen;
    EXPECT_TRUE(walkSource(source, [&](size_t i, bool ok, double, double) { seen.emplace_back(i, ok); }));
    // Both end indices are included, and record 2 is still visited, with a false flag, so a curve
    // can break there.
    const std::vector<std::pair<size_t, bool>> expected{{1, true}, {2, false}, {3, true}};
    EXPECT_EQ(seen, expected);
}

// Two records are enough for a walk in the tests above; with one it returns false and never calls
// the visitor.
TEST(DrawSource, SingleRecordIsNoCurve) {
    auto table = makeXyTable({{1, 10}});
    int visited = 0;
    EXPECT_FALSE(walkSource(kvTest::tableSource(table), [&](size_t, bool, double, double) { ++visited; }));
    EXPECT_EQ(visited, 0);
}
