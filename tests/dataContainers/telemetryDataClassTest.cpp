#include "dataContainers/telemetryDataClass.h"

#include "dataContainers/humiditySpecPoints.h"
#include "dataContainers/indexBasedExtendedData.h"
#include "dataContainers/temperatureSpecPoints.h"
#include "options/kvOptionsHolder.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

using kvBaseTypes::dataLock_t;
using meteoSession::telemetryDataClass;

namespace {

void fill(telemetryDataClass& t, int n) {
    for (int i = 0; i < n; ++i) {
        telemetryDataClass::record_t r{};
        r.addingCounter = i;
        t.appendRecord(r, meteoSession::noLockHeld);
    }
}

dataLock_t makeLock(int32_t type, int32_t from, int32_t to, int32_t owner = dataLock_t::targetOperator,
                    const std::string& comment = {}) {
    dataLock_t l;
    l.setLockType(type);
    l.setFromIndex(from);
    l.setToIndex(to);
    l.setLockTarget(owner);
    l.setComment(comment);
    return l;
}

// ---------------------------------------------------------------- indexes

struct indexCase {
    const char* name;
    int records;
    int32_t start;
    int32_t final;
    int32_t begin;
    int32_t end;
    size_t work;
    int32_t finalAfter; // stored final index after the readers ran
};

void PrintTo(const indexCase& c, std::ostream* os) {
    *os << c.name;
}

class TelemetryDataIndexTest : public ::testing::TestWithParam<indexCase> {};

TEST_P(TelemetryDataIndexTest, ReadersClampAndResetFinalBelowStart) {
    const auto& c = GetParam();
    telemetryDataClass t(false, false);
    fill(t, c.records);
    t.startIndex(c.start, meteoSession::noLockHeld);
    t.setEndIndex(c.final, meteoSession::noLockHeld);
    EXPECT_EQ(t.beginIndex(), c.begin);
    EXPECT_EQ(t.endIndex(), c.end);
    EXPECT_EQ(t.workRangeSize(), c.work);
    EXPECT_EQ(t.finalIndex(), c.finalAfter);
    EXPECT_EQ(t.startIndex(), c.start);
}

INSTANTIATE_TEST_SUITE_P(Cases, TelemetryDataIndexTest,
                         ::testing::Values(indexCase{"empty", 0, -1, -1, 0, 0, 0, -1},
                                           indexCase{"emptyWithIndexes", 0, 3, 5, 0, 0, 0, 5},
                                           indexCase{"unsetStart", 10, -1, -1, 0, 9, 10, -1},
                                           indexCase{"startInside", 10, 4, -1, 4, 9, 6, -1},
                                           indexCase{"startAtCount", 10, 10, -1, 9, 9, 1, -1},
                                           indexCase{"startBeyond", 10, 50, -1, 9, 9, 1, -1},
                                           indexCase{"finalBelowStart", 10, 5, 3, 5, 9, 5, -1},
                                           indexCase{"finalBeyondCountKept", 10, 2, 20, 2, 9, 8, 20},
                                           indexCase{"finalAtStart", 10, 5, 5, 5, 5, 1, 5},
                                           indexCase{"finalInside", 10, 2, 7, 2, 7, 6, 7},
                                           indexCase{"finalWithoutStart", 10, -1, 3, 0, 3, 4, 3}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelemetryDataRecords, EmptyTableHasNoRecordAtAnyIndex) {
    telemetryDataClass t(false, false);
    telemetryDataClass::record_t r{};
    for (int32_t i : {-1, 0, 1})
        EXPECT_FALSE(t.getRecord(r, i, meteoSession::noLockHeld)) << i;
}

TEST(TelemetryDataRecords, NegativeIndexReadsLastAndBeyondEndFails) {
    telemetryDataClass t(false, false);
    fill(t, 3);
    telemetryDataClass::record_t r{};
    r.addingCounter = 77;
    ASSERT_TRUE(t.getRecord(r, -1, meteoSession::noLockHeld));
    EXPECT_EQ(r.addingCounter, 2);
    ASSERT_TRUE(t.getRecord(r, 0, meteoSession::noLockHeld));
    EXPECT_EQ(r.addingCounter, 0);
    r.addingCounter = 77;
    EXPECT_FALSE(t.getRecord(r, 3, meteoSession::noLockHeld));
    EXPECT_EQ(r.addingCounter, 77) << "a failed read leaves the output untouched";
}

TEST(TelemetryDataRecords, DescribedTableHooksFollowTheIndexRules) {
    telemetryDataClass t(true, false);
    fill(t, 8);
    t.startIndex(3, meteoSession::noLockHeld);
    t.setEndIndex(1, meteoSession::noLockHeld);
    EXPECT_EQ(t.telemetry().firstIndex(), 3);
    EXPECT_EQ(t.telemetry().lastIndex(), 7);
    EXPECT_EQ(t.finalIndex(), -1);
    EXPECT_FALSE(t.telemetry().allDescriptors().empty());
}

// ---------------------------------------------------------------- change counter

TEST(TelemetryDataChanges, CounterRules) {
    telemetryDataClass t(false, false);
    int wakes = 0;
    t.setSessionHooks({[&wakes] { ++wakes; }, {}, {}});
    struct step {
        const char* what;
        std::function<void()> run;
        int32_t counterDelta;
        bool startFlag;
    };
    const std::vector<step> steps = {
        {"append", [&] { fill(t, 3); }, 3, false},
        {"same start", [&] { t.startIndex(-1, meteoSession::noLockHeld); }, 0, false},
        {"new start", [&] { t.startIndex(1, meteoSession::noLockHeld); }, 1, true},
        {"end index", [&] { t.setEndIndex(2, meteoSession::noLockHeld); }, 1, false},
        {"lock added", [&] { t.addDataLock(makeLock(0, 0, 1), meteoSession::noLockHeld); }, 0, false},
        {"options",
         [&] { t.setOptions(std::make_shared<kvOptions::kvOptionsHolder>("o"), meteoSession::noLockHeld); },
         1, false},
        {"clearData", [&] { t.clearData(meteoSession::noLockHeld); }, 0, false},
        // Everything a clear changes is announced once, as its section ends.
        {"clear", [&] { t.clear(meteoSession::noLockHeld); }, 1, false},
    };
    for (const auto& s : steps) {
        t.setStateFlags(telemetryDataClass::stateStartIndexChanged | telemetryDataClass::stateDataChanged,
                        false);
        const int32_t before = t.changeCounter();
        const int wakesBefore = wakes;
        s.run();
        EXPECT_EQ(t.changeCounter() - before, s.counterDelta) << s.what;
        EXPECT_EQ(wakes - wakesBefore, s.counterDelta) << s.what;
        EXPECT_EQ((t.stateFlags() & telemetryDataClass::stateStartIndexChanged) != 0, s.startFlag) << s.what;
        EXPECT_EQ((t.stateFlags() & telemetryDataClass::stateDataChanged) != 0, s.counterDelta > 0) << s.what;
    }
}

TEST(TelemetryDataChanges, LocalWeatherStoresSourceAttribute) {
    telemetryDataClass t(false, false);
    auto holder = std::make_shared<kvOptions::kvOptionsHolder>("o");
    t.setOptions(holder, meteoSession::noLockHeld);
    const int32_t before = t.changeCounter();
    t.appendLocalWeather(telemetryDataClass::localWeather_t{}, "station A");
    t.appendLocalWeather(telemetryDataClass::localWeather_t{}, "station B");
    EXPECT_EQ(t.localWeather().size(), 2u);
    EXPECT_EQ(holder->getString("lws.src", std::string()), "station B");
    EXPECT_EQ(t.changeCounter() - before, 2);
}

// ---------------------------------------------------------------- copy and clear

TEST(TelemetryDataLifeCycle, CopyKeepsDataButNotRegistrationOrSharedOptions) {
    telemetryDataClass src(true, false);
    fill(src, 6);
    src.startIndex(1, meteoSession::noLockHeld);
    src.setEndIndex(4, meteoSession::noLockHeld);
    src.addDataLock(makeLock(1, 2, 3, dataLock_t::targetReport, "r"), meteoSession::noLockHeld);
    auto holder = std::make_shared<kvOptions::kvOptionsHolder>("o");
    holder->setString("k", "v", false);
    src.setOptions(holder, meteoSession::noLockHeld);
    src.setCheckTemperatureValue(12.5);

    telemetryDataClass copy(src);
    EXPECT_FALSE(copy.isRegistered());
    EXPECT_TRUE(copy.getName().empty());
    EXPECT_EQ(copy.recordCount(), 6u);
    EXPECT_EQ(copy.startIndex(), 1);
    EXPECT_EQ(copy.finalIndex(), 4);
    EXPECT_EQ(copy.changeCounter(), src.changeCounter() + 1);
    EXPECT_EQ(copy.telemetry().allDescriptors().size(), src.telemetry().allDescriptors().size());
    dataLock_t lock;
    ASSERT_TRUE(copy.getDataLock(0, lock, meteoSession::noLockHeld));
    EXPECT_EQ(lock.comment(), "r");
    EXPECT_TRUE(copy.isRecordLocked(2));
    EXPECT_EQ(copy.checkTemperatureValue(), telemetryDataClass::checkValueUnset);
    ASSERT_TRUE(copy.options());
    EXPECT_NE(copy.options().get(), holder.get());
    copy.options()->setString("k", "changed", false);
    EXPECT_EQ(holder->getString("k", std::string()), "v");
    // The copy's hooks read the copy, not the source.
    src.startIndex(5, meteoSession::noLockHeld);
    EXPECT_EQ(copy.telemetry().firstIndex(), 1);
}

TEST(TelemetryDataLifeCycle, ClearAndClearDataDropDifferentParts) {
    auto prepare = [](telemetryDataClass& t) {
        fill(t, 4);
        t.appendLocalWeather(telemetryDataClass::localWeather_t{}, "x");
        t.startIndex(1, meteoSession::noLockHeld);
        t.setEndIndex(2, meteoSession::noLockHeld);
        t.addDataLock(makeLock(0, 0, 1), meteoSession::noLockHeld);
        t.setOptions(std::make_shared<kvOptions::kvOptionsHolder>("o"), meteoSession::noLockHeld);
        t.setCheckHumidityValue(50);
    };
    telemetryDataClass a(false, false);
    prepare(a);
    a.clearData(meteoSession::noLockHeld);
    EXPECT_EQ(a.recordCount(), 0u);
    EXPECT_EQ(a.dataLocksCount(meteoSession::noLockHeld), 0u);
    EXPECT_EQ(a.localWeather().size(), 1u);
    EXPECT_EQ(a.startIndex(), 1);
    EXPECT_TRUE(a.options());
    EXPECT_EQ(a.checkHumidityValue(), 50);

    telemetryDataClass b(false, false);
    prepare(b);
    b.clear(meteoSession::noLockHeld);
    EXPECT_EQ(b.recordCount(), 0u);
    EXPECT_EQ(b.localWeather().size(), 0u);
    EXPECT_EQ(b.startIndex(), -1);
    EXPECT_EQ(b.finalIndex(), -1);
    EXPECT_FALSE(b.options());
    EXPECT_EQ(b.dataLocksCount(meteoSession::noLockHeld), 0u);
    EXPECT_EQ(b.checkHumidityValue(), telemetryDataClass::checkValueUnset);
}

TEST(TelemetryDataLifeCycle, WithoutExtendedDataNothingIsFound) {
    telemetryDataClass t(false, false);
    EXPECT_EQ(t.findExtendedData("spHumi"), nullptr);
    EXPECT_TRUE(t.extendedData().empty());
    t.resetExtendedProcessing(meteoSession::noLockHeld); // no containers: nothing to do
    t.indexDataProcessDataToIdx(0, true, meteoSession::noLockHeld);
}

TEST(TelemetryDataLifeCycle, ExtendedContainersInCreationOrder) {
    telemetryDataClass t(false, true);
    const std::vector<std::string> names = {"ogInverss", "spTemp", "spHumi", "spSpd", "spDir"};
    ASSERT_EQ(t.extendedData().size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(t.extendedData()[i]->name(), names[i]);
        EXPECT_EQ(t.findExtendedData(names[i]), t.extendedData()[i].get());
        EXPECT_EQ(t.extendedData()[i]->parent(), &t);
    }
    EXPECT_NE(t.specPointsTemp(), nullptr);
    EXPECT_NE(t.specPointsHumi(), nullptr);
    EXPECT_NE(t.specPointsSpd(), nullptr);
    EXPECT_NE(t.specPointsDir(), nullptr);
    EXPECT_NE(t.groundInversions(), nullptr);
    EXPECT_EQ(t.findExtendedData("none"), nullptr);
}

TEST(TelemetryDataLifeCycle, CopyGetsEmptyContainersAndStartChangeResetsThem) {
    telemetryDataClass t(false, true);
    fill(t, 10);
    {
        auto w = t.lockWrite();
        ASSERT_NE(t.specPointsHumi()->setPoint(4, meteoSession::spManual), nullptr);
    }
    telemetryDataClass copy(t);
    ASSERT_EQ(copy.extendedData().size(), 5u);
    EXPECT_EQ(copy.specPointsHumi()->size(), 0u);
    EXPECT_EQ(copy.specPointsHumi()->parent(), &copy);
    EXPECT_NE(copy.specPointsHumi(), t.specPointsHumi());
    EXPECT_EQ(t.specPointsHumi()->size(), 1u);

    t.startIndex(2, meteoSession::noLockHeld);
    EXPECT_EQ(t.specPointsHumi()->size(), 0u) << "a new start forgets what was found";
}

// A snapshot reads the source's rows without copying them; neither side may see the other's
// later changes, whichever side changes, clears or goes first.
std::vector<int32_t> counters(const telemetryDataClass& t) {
    const auto guard = t.lockRead();
    std::vector<int32_t> out;
    for (const auto& r : t.telemetry().records())
        out.push_back(r.addingCounter);
    return out;
}

struct snapshotCase {
    const char* name;
    bool writeToken; // the snapshot made under the caller's writer token
    std::function<void(telemetryDataClass&, const meteoSession::tableLock*)> change; // of one side
    bool changeSnapshot;          // else the source changes
    std::vector<int32_t> changed; // the changed side's counters after
};

void PrintTo(const snapshotCase& c, std::ostream* os) {
    *os << c.name;
}

class TelemetryDataSnapshotTest : public ::testing::TestWithParam<snapshotCase> {};

TEST_P(TelemetryDataSnapshotTest, SidesKeepTheirOwnRows) {
    const auto& c = GetParam();
    auto source = std::make_shared<telemetryDataClass>(true, true);
    fill(*source, 4);
    source->appendLocalWeather(telemetryDataClass::localWeather_t{}, "x");
    std::shared_ptr<telemetryDataClass> snapshot;
    if (c.writeToken) {
        // The caller goes on writing under the token it made the snapshot with.
        const auto lock = source->lockWrite();
        snapshot = telemetryDataClass::makeSnapshot(*source, &lock);
        if (!c.changeSnapshot)
            c.change(*source, &lock);
    } else {
        snapshot = telemetryDataClass::makeSnapshot(*source, meteoSession::noLockHeld);
        c.change(c.changeSnapshot ? *snapshot : *source, meteoSession::noLockHeld);
    }
    const std::vector<int32_t> before = {0, 1, 2, 3};
    EXPECT_EQ(counters(c.changeSnapshot ? *snapshot : *source), c.changed);
    EXPECT_EQ(counters(c.changeSnapshot ? *source : *snapshot), before);
    EXPECT_EQ((c.changeSnapshot ? *source : *snapshot).localWeather().size(), 1u);
    // The side left over keeps its rows when the other one goes.
    if (c.changeSnapshot)
        snapshot.reset();
    else
        source.reset();
    auto& left = source ? *source : *snapshot;
    EXPECT_EQ(counters(left), before);
    telemetryDataClass::record_t r{};
    r.addingCounter = 9;
    left.appendRecord(r, meteoSession::noLockHeld);
    EXPECT_EQ(counters(left), (std::vector<int32_t>{0, 1, 2, 3, 9}));
}

const auto appendNine = [](telemetryDataClass& t, const meteoSession::tableLock* held) {
    telemetryDataClass::record_t r{};
    r.addingCounter = 9;
    t.appendRecord(r, held);
};
const auto setSecondToSeven = [](telemetryDataClass& t, const meteoSession::tableLock* held) {
    const meteoSession::tableSection section(t, held, meteoSession::tableLock::access_t::write);
    t.telemetry().records()[1].addingCounter = 7;
};
const auto clearAll = [](telemetryDataClass& t, const meteoSession::tableLock* held) { t.clear(held); };
const auto clearRecords = [](telemetryDataClass& t, const meteoSession::tableLock* held) {
    t.clearData(held);
};

INSTANTIATE_TEST_SUITE_P(
    Cases, TelemetryDataSnapshotTest,
    ::testing::Values(
        snapshotCase{"sourceAppends", false, appendNine, false, {0, 1, 2, 3, 9}},
        snapshotCase{"sourceChangesARow", false, setSecondToSeven, false, {0, 7, 2, 3}},
        snapshotCase{"sourceCleared", false, clearAll, false, {}},
        snapshotCase{"sourceRecordsCleared", false, clearRecords, false, {}},
        snapshotCase{"snapshotAppends", false, appendNine, true, {0, 1, 2, 3, 9}},
        snapshotCase{"snapshotChangesARow", false, setSecondToSeven, true, {0, 7, 2, 3}},
        snapshotCase{"snapshotCleared", false, clearAll, true, {}},
        snapshotCase{"underWriterTokenSourceChangesARow", true, setSecondToSeven, false, {0, 7, 2, 3}},
        snapshotCase{"underWriterTokenSourceAppends", true, appendNine, false, {0, 1, 2, 3, 9}}),
    [](const ::testing::TestParamInfo<snapshotCase>& info) { return std::string(info.param.name); });

// The archiver reads its snapshot on its own thread while the session goes on writing.
TEST(TelemetryDataLifeCycle, SnapshotReadBesideTheSourcesWriter) {
    auto source = std::make_shared<telemetryDataClass>(true, false);
    fill(*source, 200);
    const auto snapshot = telemetryDataClass::makeSnapshot(*source, meteoSession::noLockHeld);
    std::thread writer([&source] {
        for (int i = 0; i < 200; ++i) {
            const auto lock = source->lockWrite();
            source->telemetry().records()[static_cast<size_t>(i)].addingCounter = -1;
            telemetryDataClass::record_t r{};
            r.addingCounter = 1000 + i;
            source->appendRecord(r, &lock);
        }
    });
    int64_t sum = 0;
    for (int round = 0; round < 50; ++round)
        for (const int32_t v : counters(*snapshot))
            sum += v;
    writer.join();
    EXPECT_EQ(sum, 50 * (199 * 200 / 2));
    EXPECT_EQ(source->recordCount(), 400u);
    EXPECT_EQ(source->telemetry().records()[5].addingCounter, -1);
}

TEST(TelemetryDataLifeCycle, ReadersRunBesideTheWriter) {
    telemetryDataClass t(true, false);
    constexpr int records = 300;
    std::thread writer([&t] {
        for (int i = 0; i < records; ++i) {
            telemetryDataClass::record_t r{};
            r.addingCounter = i;
            t.appendRecord(r, meteoSession::noLockHeld);
        }
    });
    int last = -1;
    for (int round = 0; round < 2000 && last < records - 1; ++round) {
        telemetryDataClass::record_t r{};
        if (t.getRecord(r, -1, meteoSession::noLockHeld)) {
            EXPECT_GE(r.addingCounter, last);
            last = r.addingCounter;
        }
        auto guard = t.lockRead();
        EXPECT_LE(t.workRangeSize(), t.recordCount());
    }
    writer.join();
    EXPECT_EQ(t.recordCount(), static_cast<size_t>(records));
}

TEST(TelemetryDataLifeCycle, LockTokensProveTheLockTheyHold) {
    using access = meteoSession::tableLock::access_t;
    telemetryDataClass t(false, false);
    telemetryDataClass other(false, false);
    {
        auto w = t.lockWrite();
        EXPECT_TRUE(w.writes());
        EXPECT_TRUE(w.grants(t, access::write));
        EXPECT_FALSE(w.grants(other, access::read));
        t.startIndex(2, &w); // runs under the token: no second lock
        EXPECT_EQ(t.startIndex(), 2);
        // Locking again on this thread would deadlock; it is refused instead.
        EXPECT_THROW(t.lockRead(), std::logic_error);
        EXPECT_THROW(other.startIndex(1, &w), std::logic_error) << "a token of another table";
        w.release();
        EXPECT_FALSE(w.grants(t, access::read));
    }
    auto r1 = t.lockRead();
    auto r2 = t.lockRead();
    EXPECT_TRUE(r1.grants(t, access::read) && r2.grants(t, access::read));
    EXPECT_FALSE(r1.writes());
    EXPECT_FALSE(r1.grants(t, access::write));
    EXPECT_THROW(t.startIndex(3, &r1), std::logic_error) << "a reader token cannot write";
    EXPECT_EQ(t.dataLocksCount(&r1), 0u) << "but it serves for reading";
}

TEST(TelemetryDataLifeCycle, ChangesUnderOneWriterAreAnnouncedOnceAfterIt) {
    telemetryDataClass t(false, false);
    int wakes = 0;
    size_t seenByWake = 0;
    telemetryDataClass::sessionHooks_t hooks;
    // What the worker reads when it is woken: taking the lock here also proves it was given back.
    hooks.wakeWorker = [&] {
        ++wakes;
        const auto lock = t.lockRead();
        seenByWake = t.recordCount();
    };
    t.setSessionHooks(std::move(hooks));
    t.setStateFlags(telemetryDataClass::stateDataChanged, false);
    const int32_t before = t.changeCounter();
    {
        auto w = t.lockWrite();
        for (int i = 0; i < 3; ++i)
            t.appendRecord(telemetryDataClass::record_t{}, &w);
        t.startIndex(1, &w);
        t.notifyDataChanged();
        EXPECT_EQ(t.changeCounter(), before) << "nothing is announced inside the section";
        EXPECT_EQ(wakes, 0);
        EXPECT_FALSE(t.stateFlags() & telemetryDataClass::stateDataChanged);
    }
    EXPECT_EQ(t.changeCounter(), before + 1);
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(seenByWake, 3u);
    EXPECT_TRUE(t.stateFlags() & telemetryDataClass::stateDataChanged);

    // Outside a section every change is announced at once.
    t.startIndex(2, meteoSession::noLockHeld);
    EXPECT_EQ(t.changeCounter(), before + 2);
    EXPECT_EQ(wakes, 2);
}

// ---------------------------------------------------------------- data locks

struct lockRange {
    int32_t type;
    int32_t from;
    int32_t to;
    int32_t owner;
};

struct mergeCase {
    const char* name;
    std::vector<lockRange> added;
    std::vector<lockRange> expected;
};

void PrintTo(const mergeCase& c, std::ostream* os) {
    *os << c.name;
}

class TelemetryDataLockMergeTest : public ::testing::TestWithParam<mergeCase> {};

TEST_P(TelemetryDataLockMergeTest, MergesOnlyOverlappingOrAdjacentRanges) {
    const auto& c = GetParam();
    telemetryDataClass t(false, false);
    fill(t, 60);
    for (const auto& a : c.added)
        t.addDataLock(makeLock(a.type, a.from, a.to, a.owner), meteoSession::noLockHeld);
    ASSERT_EQ(t.dataLocksCount(meteoSession::noLockHeld), c.expected.size());
    for (size_t i = 0; i < c.expected.size(); ++i) {
        dataLock_t l;
        ASSERT_TRUE(t.getDataLock(i, l, meteoSession::noLockHeld));
        EXPECT_EQ(l.lockType(), c.expected[i].type) << i;
        EXPECT_EQ(l.toIndex(), c.expected[i].to) << i;
        if (l.lockType() == dataLock_t::lockFromPointToPoint) {
            EXPECT_EQ(l.fromIndex(), c.expected[i].from) << i;
        }
        EXPECT_EQ(l.lockTarget(), c.expected[i].owner) << i;
    }
    // Marks follow the lock list for every record.
    for (size_t i = 0; i < t.recordCount(); ++i)
        EXPECT_EQ(t.isRecordLocked(i), t.isIndexLocked(i)) << i;
}

constexpr int32_t man = dataLock_t::targetOperator;
constexpr int32_t rep = dataLock_t::targetReport;

INSTANTIATE_TEST_SUITE_P(
    Cases, TelemetryDataLockMergeTest,
    ::testing::Values(
        mergeCase{"toPointLowerKeepsFirst", {{0, 0, 100, man}, {0, 0, 80, man}}, {{0, 0, 100, man}}},
        mergeCase{"toPointHigherReplaces",
                  {{0, 0, 100, man}, {0, 0, 80, man}, {0, 0, 120, man}},
                  {{0, 0, 120, man}}},
        mergeCase{"rangeInside", {{1, 10, 20, man}, {1, 15, 18, man}}, {{1, 10, 20, man}}},
        mergeCase{"rangeExtendsEnd", {{1, 10, 20, man}, {1, 15, 30, man}}, {{1, 10, 30, man}}},
        mergeCase{"rangeExtendsStart", {{1, 10, 20, man}, {1, 5, 12, man}}, {{1, 5, 20, man}}},
        mergeCase{"adjacentJoins", {{1, 10, 20, man}, {1, 21, 25, man}}, {{1, 10, 25, man}}},
        mergeCase{
            "gapStaysSeparate", {{1, 10, 20, man}, {1, 30, 40, man}}, {{1, 10, 20, man}, {1, 30, 40, man}}},
        mergeCase{"gapBeforeStaysSeparate",
                  {{1, 30, 40, man}, {1, 10, 20, man}},
                  {{1, 30, 40, man}, {1, 10, 20, man}}},
        mergeCase{"coveringBothEndsAppended",
                  {{1, 10, 20, man}, {1, 30, 40, man}, {1, 5, 50, man}},
                  {{1, 10, 20, man}, {1, 30, 40, man}, {1, 5, 50, man}}},
        mergeCase{
            "ownersStaySeparate", {{1, 10, 20, man}, {1, 10, 20, rep}}, {{1, 10, 20, man}, {1, 10, 20, rep}}},
        mergeCase{
            "typesStaySeparate", {{0, 0, 20, man}, {1, 10, 20, man}}, {{0, 0, 20, man}, {1, 10, 20, man}}},
        mergeCase{"unknownTypeNeverMerges",
                  {{7, 0, 20, man}, {7, 0, 30, man}},
                  {{7, 0, 20, man}, {7, 0, 30, man}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TelemetryDataLocks, GapBetweenRangesIsNotLocked) {
    telemetryDataClass t(false, false);
    fill(t, 45);
    t.addDataLock(makeLock(1, 10, 20), meteoSession::noLockHeld);
    t.addDataLock(makeLock(1, 30, 40), meteoSession::noLockHeld);
    EXPECT_TRUE(t.isRecordLocked(20));
    EXPECT_FALSE(t.isRecordLocked(25)) << "records between two locks were never chosen";
    EXPECT_TRUE(t.isRecordLocked(30));
}

TEST(TelemetryDataLocks, MarksFollowAddReplaceRemove) {
    telemetryDataClass t(false, false);
    fill(t, 60);
    t.addDataLock(makeLock(0, 0, 50), meteoSession::noLockHeld);
    EXPECT_TRUE(t.isRecordLocked(0));
    EXPECT_TRUE(t.isRecordLocked(50));
    EXPECT_FALSE(t.isRecordLocked(51));
    EXPECT_FALSE(t.isRecordLocked(1000)) << "beyond the end even though the lock covers it";
    EXPECT_TRUE(t.isIndexLocked(49));

    ASSERT_TRUE(t.setDataLock(0, makeLock(1, 5, 6), meteoSession::noLockHeld));
    EXPECT_FALSE(t.isRecordLocked(4));
    EXPECT_TRUE(t.isRecordLocked(6));
    EXPECT_FALSE(t.setDataLock(1, makeLock(0, 0, 1), meteoSession::noLockHeld));

    t.removeDataLock(3, meteoSession::noLockHeld); // out of range: ignored
    EXPECT_EQ(t.dataLocksCount(meteoSession::noLockHeld), 1u);
    t.removeDataLock(0, meteoSession::noLockHeld);
    for (size_t i = 0; i < t.recordCount(); ++i)
        EXPECT_FALSE(t.isRecordLocked(i)) << i;
    dataLock_t l;
    EXPECT_FALSE(t.getDataLock(0, l, meteoSession::noLockHeld));
}

TEST(TelemetryDataLocks, ClearLeavesMarksForTheCaller) {
    telemetryDataClass t(false, false);
    fill(t, 5);
    t.addDataLock(makeLock(0, 0, 2), meteoSession::noLockHeld);
    t.clearDataLocks(meteoSession::noLockHeld);
    EXPECT_EQ(t.dataLocksCount(meteoSession::noLockHeld), 0u);
    EXPECT_TRUE(t.isRecordLocked(1));
    EXPECT_FALSE(t.isIndexLocked(1));
    t.refreshLockMarks(meteoSession::noLockHeld);
    EXPECT_FALSE(t.isRecordLocked(1));
}

struct lockSizeCase {
    const char* name;
    std::string comment;
    std::string context;
    std::string text;
    uint32_t bytes;
};

void PrintTo(const lockSizeCase& c, std::ostream* os) {
    *os << c.name;
}

class TelemetryDataLockFormTest : public ::testing::TestWithParam<lockSizeCase> {};

TEST_P(TelemetryDataLockFormTest, BinaryFormSizeAndRoundTrip) {
    const auto& c = GetParam();
    telemetryDataClass t(false, false);
    fill(t, 10);
    dataLock_t l = makeLock(1, 2, 4, rep, c.comment);
    l.setDescription({c.text, c.context});
    dataLock_t::reservedBytes_t reserved{};
    reserved[3] = 9;
    l.setReserved(reserved);
    t.addDataLock(l, meteoSession::noLockHeld);

    std::ostringstream out;
    uint32_t bytes = 0;
    uint32_t count = 0;
    ASSERT_TRUE(t.saveDataLocks(out, bytes, count));
    EXPECT_EQ(count, 1u);
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(out.str().size(), c.bytes);

    telemetryDataClass back(false, false);
    fill(back, 10);
    std::istringstream in(out.str());
    ASSERT_TRUE(back.loadDataLocks(in, bytes, 1));
    dataLock_t r;
    ASSERT_TRUE(back.getDataLock(0, r, meteoSession::noLockHeld));
    EXPECT_EQ(r, l);
    EXPECT_TRUE(back.isRecordLocked(3));
    EXPECT_FALSE(back.isRecordLocked(5));
}

INSTANTIATE_TEST_SUITE_P(Cases, TelemetryDataLockFormTest,
                         ::testing::Values(lockSizeCase{"empty", "", "", "", 45},
                                           lockSizeCase{"report", "abc", "", "Locked by report", 64},
                                           lockSizeCase{"allThree", "c", "ctx", "text", 53}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(TelemetryDataLocks, LoadBudgetMustBeUsedExactly) {
    telemetryDataClass src(false, false);
    src.addDataLock(makeLock(1, 1, 2), meteoSession::noLockHeld);
    src.addDataLock(makeLock(1, 10, 12), meteoSession::noLockHeld);
    std::ostringstream out;
    uint32_t bytes = 0;
    uint32_t count = 0;
    ASSERT_TRUE(src.saveDataLocks(out, bytes, count));
    ASSERT_EQ(bytes, 90u);

    struct budgetCase {
        uint32_t budget;
        uint32_t count;
        bool ok;
        size_t loaded;
    };
    for (const auto& c :
         {budgetCase{90, 2, true, 2}, budgetCase{100, 2, false, 2}, budgetCase{60, 2, false, 1},
          budgetCase{90, 1, false, 1}, budgetCase{44, 1, false, 0}}) {
        telemetryDataClass t(false, false);
        t.addDataLock(makeLock(0, 0, 3), meteoSession::noLockHeld); // replaced by the load
        std::istringstream in(out.str());
        EXPECT_EQ(t.loadDataLocks(in, c.budget, c.count), c.ok) << c.budget << "/" << c.count;
        EXPECT_EQ(t.dataLocksCount(meteoSession::noLockHeld), c.loaded) << c.budget << "/" << c.count;
    }
}

} // namespace
