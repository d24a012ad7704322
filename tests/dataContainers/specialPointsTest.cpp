#include "logControl/processLogger.h"
#include "logControl/ramLogger.h"
#include "dataContainers/groundInversions.h"
#include "dataContainers/humiditySpecPoints.h"
#include "dataContainers/temperatureSpecPoints.h"
#include "dataContainers/windSpecPoints.h"
#include "specialPointsTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

using namespace meteoSession;
using specialPointsTest::expectPoints;

namespace {

kvBaseTypes::zmTelemetryRecordStruct rec(double h, double t, double u = 50.0, double s = 10.0,
                                         double d = 90.0) {
    kvBaseTypes::zmTelemetryRecordStruct r{};
    r.coordFilt.geopotentialHeight = h;
    r.coordFilt.geopotentialHeightValid = true;
    r.humiTempFilt.temperature = r.humiTempFilt.temperatureNoRadCorr = t;
    r.humiTempFilt.temperatureValid = r.humiTempFilt.temperatureNoRadCorrValid = true;
    r.humiTempFilt.humidity = r.humiTemp.humidity = u;
    r.humiTempFilt.humidityValid = r.humiTemp.humidityValid = true;
    r.windFilt.speed = s;
    r.windFilt.speedValid = true;
    r.windFilt.dirGradPlain = d;
    r.windFilt.dirGradPlainValid = true;
    r.pressureCalc = 1013.25 * std::pow(1.0 - h / 44330.0, 5.255);
    r.pressureCalcValid = true;
    return r;
}

// ISA-like: 6.5 K/km up to 11 km, isothermal above; one record every 50 m.
vectorSpecPointRecords isaProfile(double top = 16000.0) {
    vectorSpecPointRecords v;
    for (double h = 0; h <= top; h += 50.0)
        v.records.push_back(rec(h, 15.0 - 6.5 * std::min(h, 11000.0) / 1000.0));
    return v;
}

std::vector<size_t> indexes(const indexBasedExtendedDataBase& c) {
    std::vector<size_t> out;
    for (size_t i = 0; i < c.size(); ++i)
        out.push_back(c.indexAt(i));
    return out;
}

} // namespace

TEST(SpecialPointsTemp, IsaProfileHasOneTropopauseNear11km) {
    auto v = isaProfile();
    idxSpecPointsTemp sp(&v);
    sp.processDataToIdx(v.records.size() - 1, true);
    std::vector<idxSpecPoints::entry_t> tropo;
    sp.tropopausePoints(tropo);
    ASSERT_EQ(tropo.size(), 1u);
    EXPECT_NEAR(v.records[tropo[0].first].coordFilt.geopotentialHeight, 11000.0, 100.0);
    EXPECT_EQ(tropo[0].second.attr, spAttrTropopause);
    EXPECT_EQ(sp.indexAt(0), 0u);
    EXPECT_EQ(sp.attrAt(0), spAttrProfileStart);
    // Two straight stretches: nothing else departs from a line or turns the gradient.
    expectPoints(sp, {
                         {0, spAutomatic, spAttrProfileStart, spCriterionTemperatureLow, "first record"},
                         {220, spTropopause, spAttrTropopause, spCriterionTemperatureLow,
                          "11 km: isothermal for 2 km above"},
                         {320, spAutomatic, spAttrSignChange, spCriterionTemperatureLow,
                          "final record; 1 K while no point lies above the tropopause"},
                     });
}

TEST(SpecialPointsTemp, GradientSignChangeGivesPoint) {
    vectorSpecPointRecords v;
    for (int i = 0; i <= 40; ++i) // warming to 1000 m, then cooling
        v.records.push_back(rec(i * 50.0, i <= 20 ? i * 0.25 : 5.0 - (i - 20) * 0.25));
    idxSpecPointsTemp sp(&v);
    sp.processDataToIdx(40, true);
    auto idx = indexes(sp);
    EXPECT_NE(std::find(idx.begin(), idx.end(), 20u), idx.end());
    expectPoints(sp, {
                         {0, spAutomatic, spAttrProfileStart, spCriterionTemperatureLow, "first record"},
                         {20, spAutomatic, spAttrSignChange, spCriterionTemperatureLow,
                          "warming turns to cooling, 5 K off 0-40"},
                         {40, spAutomatic, spAttrSignChange, spCriterionTemperatureLow, "final record"},
                     });
}

TEST(SpecialPointsTemp, InvalidRecordsGiveNoPoints) {
    vectorSpecPointRecords v;
    for (int i = 0; i <= 40; ++i)
        v.records.push_back(rec(i * 50.0, 10.0 - i * 0.01));
    v.records[15].humiTempFilt.temperature = 40.0; // a glitch whose flag is clear
    v.records[15].humiTempFilt.temperatureValid = false;
    idxSpecPointsTemp sp(&v);
    sp.processDataToIdx(40, true);
    EXPECT_EQ(indexes(sp), (std::vector<size_t>{0, 40}));
}

TEST(SpecialPointsHumi, FifteenPercentRuleAndSaturation) {
    vectorSpecPointRecords v;
    for (int i = 0; i <= 30; ++i) // rising 1 %/record to saturation, then drying
        v.records.push_back(rec(i * 50.0, 10.0, i <= 20 ? 79.5 + i : 99.5 - (i - 20) * 2.0));
    idxSpecPointsHumi sp(&v);
    sp.processDataToIdx(30, false);
    bool saturated = false, left = false;
    for (size_t p = 0; p < sp.size(); ++p) {
        saturated |= sp.attrAt(p) == spAttrSaturation && sp.indexAt(p) == 20;
        left |= sp.attrAt(p) == spAttrSaturationLeft && sp.indexAt(p) == 22;
    }
    EXPECT_TRUE(saturated);
    EXPECT_TRUE(left);
    expectPoints(
        sp, {
                {0, spAutomatic, spAttrSignChange, spCriterionHumidity,
                 "first record, walked again with no gradient below"},
                {20, spAutomatic, spAttrSaturation, 0.0, "reaches 99.5 %"},
                {22, spAutomatic, spAttrSaturationLeft, 0.0, "first record below saturation two records on"},
            }); // not final: no point at the last record, and the straight drying gives none

    vectorSpecPointRecords w; // a kink: 0.5 %/record up, then 3 %/record up
    for (int i = 0; i <= 40; ++i)
        w.records.push_back(rec(i * 50.0, 10.0, i <= 20 ? 10.0 + 0.5 * i : 20.0 + 3.0 * (i - 20)));
    idxSpecPointsHumi sh(&w);
    sh.processDataToIdx(40, false);
    bool lineLeft = false;
    for (size_t p = 0; p < sh.size(); ++p)
        lineLeft |= sh.attrAt(p) == spAttrLineDeparture;
    EXPECT_TRUE(lineLeft);
    expectPoints(sh, {
                         {0, spAutomatic, spAttrSignChange, spCriterionHumidity,
                          "first record, walked again with no gradient below"},
                         {20, spAutomatic, spAttrLineDeparture, spCriterionHumidity,
                          "the kink: at record 29 the line from 0 misses it by 15.5 %"},
                     });
}

TEST(SpecialPointsWind, DirectionAndSpeedExtrema) {
    vectorSpecPointRecords v;
    v.records.push_back(rec(0, 10.0));
    v.records[0].windFilt.speedValid = v.records[0].windFilt.dirGradPlainValid = false; // no wind on ground
    for (int i = 1; i <= 60; ++i) {
        const double d = i <= 30 ? 90.0 + i * 2.0 : 150.0 - (i - 30) * 2.0;
        const double s = i <= 30 ? 5.0 + i * 0.5 : 20.0 - (i - 30) * 0.5;
        v.records.push_back(rec(i * 50.0, 10.0, 50.0, s, d));
    }
    idxSpecPointsDir dir(&v);
    dir.processDataToIdx(60, true);
    auto di = indexes(dir);
    EXPECT_NE(std::find(di.begin(), di.end(), 30u), di.end());
    expectPoints(dir,
                 {
                     {0, spAutomatic, spAttrProfileStart, spCriterionWindDirection,
                      "first record, though it has no wind"},
                     {30, spAutomatic, spAttrMaximum, spCriterionWindDirection, "veering turns to backing"},
                     {60, spAutomatic, spAttrNone, spCriterionWindDirection, "final record"},
                 });
    idxSpecPointsSpd spd(&v);
    spd.processDataToIdx(60, true);
    auto si = indexes(spd);
    EXPECT_NE(std::find(si.begin(), si.end(), 30u), si.end());
    expectPoints(
        spd,
        {
            {0, spAutomatic, spAttrProfileStart, spCriterionWindSpeed, "first record, though it has no wind"},
            {30, spAutomatic, spAttrMaximum, spCriterionWindSpeed, "speed turns from rising to falling"},
            {60, spAutomatic, spAttrNone, spCriterionWindSpeed, "final record"},
        });
}

TEST(SpecialPointsWind, MaximumWindAbove500hPa) {
    vectorSpecPointRecords v;
    for (int i = 0; i <= 120; ++i) { // 6 km to 12 km, peak 40 m/s at 9 km
        const double h = 6000.0 + i * 50.0;
        v.records.push_back(rec(h, -20.0, 50.0, 40.0 - std::fabs(h - 9000.0) / 100.0));
    }
    idxSpecPointsSpd spd(&v);
    spd.processDataToIdx(120, true);
    bool maxWind = false;
    for (size_t p = 0; p < spd.size(); ++p)
        maxWind |= spd.typeAt(p) == spMaximumWind && spd.indexAt(p) == 60;
    EXPECT_TRUE(maxWind);
    expectPoints(spd, {
                          {0, spAutomatic, spAttrProfileStart, spCriterionWindSpeed, "first record"},
                          {60, spMaximumWind, spAttrMaximum, spCriterionWindSpeed,
                           "40 m/s, 10 m/s less 1 km below and above"},
                          {120, spAutomatic, spAttrNone, spCriterionWindSpeed, "final record"},
                      });
}

TEST(SpecialPointsBase, LockedRecordIsRefused) {
    auto v = isaProfile(1000.0);
    v.records[5].locked = true;
    idxSpecPointsTemp sp(&v);
    const int32_t before = sp.changeCounter();
    EXPECT_EQ(sp.setPoint(5, spManual), nullptr);
    EXPECT_EQ(sp.size(), 0u);
    EXPECT_EQ(sp.changeCounter(), before);
    EXPECT_FALSE(sp.removePoint(5));
    EXPECT_EQ(sp.changeCounter(), before + 1);
}

TEST(SpecialPointsBase, StreamRoundTripsByteForByte) {
    auto v = isaProfile();
    idxSpecPointsTemp sp(&v);
    sp.processDataToIdx(v.records.size() - 1, true);
    std::ostringstream out;
    int32_t bytes = 0, count = 0;
    ASSERT_TRUE(sp.save(out, bytes, count));
    EXPECT_EQ(bytes, 4 + 20 * count);
    EXPECT_EQ(out.str().size(), static_cast<size_t>(bytes));
    idxSpecPointsTemp copy(&v);
    std::istringstream in(out.str());
    ASSERT_TRUE(copy.load(in, bytes, count));
    std::ostringstream again;
    ASSERT_TRUE(copy.save(again, bytes, count));
    EXPECT_EQ(again.str(), out.str());

    std::istringstream shortIn(out.str().substr(0, out.str().size() - 1));
    EXPECT_FALSE(copy.load(shortIn, bytes - 1, count));
    EXPECT_EQ(copy.size(), 0u);
}

namespace {

template <typename V> void putLE(std::string& out, V v) {
    char b[sizeof(V)];
    std::memcpy(b, &v, sizeof(V));
    out.append(b, sizeof(V));
}

// The stream forms as stored: version, then one entry per point or layer.
std::string pointsForm(const std::vector<uint32_t>& recordIndexes) {
    std::string out;
    putLE<int32_t>(out, idxSpecPoints::streamVersion);
    for (uint32_t r : recordIndexes) {
        putLE<uint32_t>(out, r);
        putLE<int32_t>(out, spAutomatic);
        putLE<int32_t>(out, 8);
        putLE<double>(out, 0.5);
    }
    return out;
}

std::string layersForm(const std::vector<std::pair<uint32_t, uint32_t>>& layers) {
    std::string out;
    putLE<int16_t>(out, idxOngroundInversions::streamVersion);
    for (const auto& [bottom, top] : layers) {
        putLE<uint32_t>(out, bottom);
        putLE<uint32_t>(out, top);
    }
    return out;
}

} // namespace

// A stored list the rules could not work on (out of order, twice the same
// record, records the table does not hold) is refused as a whole.
TEST(SpecialPointsBase, LoadRefusesListsTheRulesCannotUse) {
    struct listCase {
        const char* name;
        std::vector<uint32_t> indexes;
        bool ok;
    };
    const listCase cases[] = {
        {"ascending within the table", {0, 4, 9}, true},
        {"out of order", {4, 1}, false},
        {"one record twice", {4, 4}, false},
        {"just past the last record", {1, 10}, false},
        {"far past the table", {0xFFFFFFFFu}, false},
    };
    auto v = isaProfile(450.0); // 10 records
    ASSERT_EQ(v.records.size(), 10u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        idxSpecPointsTemp sp(&v);
        sp.setPoint(2, spManual); // replaced by the load
        const std::string form = pointsForm(c.indexes);
        std::istringstream in(form);
        EXPECT_EQ(sp.load(in, static_cast<uint32_t>(form.size()), static_cast<uint32_t>(c.indexes.size())), c.ok);
        EXPECT_EQ(sp.size(), c.ok ? c.indexes.size() : 0u);
    }
}

TEST(GroundInversions, LoadRefusesLayersTheScanCannotHaveFound) {
    struct layerCase {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> layers;
        bool ok;
    };
    const layerCase cases[] = {
        {"two layers bottom up", {{0, 2}, {4, 9}}, true},
        {"top at the bottom", {{3, 3}}, false},
        {"top below the bottom", {{5, 2}}, false},
        {"overlapping layers", {{0, 4}, {3, 6}}, false},
        {"next layer starting at the top", {{0, 3}, {3, 6}}, false},
        {"layers top down", {{4, 6}, {0, 2}}, false},
        {"top past the table", {{8, 10}}, false},
    };
    vectorSpecPointRecords v;
    for (int i = 0; i < 10; ++i)
        v.records.push_back(rec(50.0 * i, 10.0));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        idxOngroundInversions inv(&v);
        const std::string form = layersForm(c.layers);
        std::istringstream in(form);
        EXPECT_EQ(inv.load(in, static_cast<uint32_t>(form.size()), static_cast<uint32_t>(c.layers.size())), c.ok);
        EXPECT_EQ(inv.size(), c.ok ? c.layers.size() : 0u);
    }
}

TEST(GroundInversions, ThickListedThinNotAndLoadDoesNotRepeat) {
    vectorSpecPointRecords v;
    auto add = [&](double h, double t) { v.records.push_back(rec(h, t)); };
    add(0, 10.0);
    add(50, 10.5);
    add(100, 11.0); // 100 m, +1 K
    add(150, 10.0);
    add(200, 9.5);
    add(250, 10.5); // 50 m, +1 K: too thin
    add(300, 10.0);
    add(350, 9.0);
    idxOngroundInversions inv(&v);
    inv.processDataToIdx(v.records.size() - 1, false);
    ASSERT_EQ(inv.size(), 1u);
    EXPECT_EQ(inv.indexAt(0), 0u);
    EXPECT_EQ(inv.list()[0].second.topIndex, 2u);

    std::ostringstream out;
    int32_t bytes = 0, count = 0;
    ASSERT_TRUE(inv.save(out, bytes, count));
    EXPECT_EQ(bytes, 2 + 8);
    idxOngroundInversions loaded(&v);
    std::istringstream in(out.str());
    ASSERT_TRUE(loaded.load(in, bytes, count));
    std::ostringstream again;
    ASSERT_TRUE(loaded.save(again, bytes, count));
    EXPECT_EQ(again.str(), out.str());
    loaded.processDataToIdx(v.records.size() - 1, false);
    EXPECT_EQ(loaded.size(), 1u);
}

// In flight every call finds the tropopause check index ahead of the last point; that is routine
// and must not fill the log with a warning per record.
TEST(SpecialPointsTemp, RecordByRecordWalkLogsNoWarnings) {
    kvLog::initProcessLoggerWithoutFile(kvLog::verbose);
    auto ram = std::make_shared<ramLogger>();
    kvLog::addSink(ram);
    ram->setEnabled(true);
    auto v = isaProfile();
    idxSpecPointsTemp sp(&v);
    for (size_t i = 0; i < v.records.size(); ++i)
        sp.processDataToIdx(i, false);
    sp.processDataToIdx(v.records.size() - 1, true);
    std::vector<kvLog::logRecord_t> records;
    uint64_t counter = 0;
    ram->getNewRecords(records, counter);
    kvLog::removeSink(ram);
    kvLog::shutdownProcessLogger();
    size_t warnings = 0;
    for (const auto& r : records)
        warnings += r.severity <= kvLog::warning;
    EXPECT_EQ(warnings, 0u);
    std::vector<idxSpecPoints::entry_t> tropo;
    sp.tropopausePoints(tropo);
    EXPECT_EQ(tropo.size(), 1u);
    // Fed record by record, the profile gets the points of a single final pass.
    idxSpecPointsTemp once(&v);
    once.processDataToIdx(v.records.size() - 1, true);
    ASSERT_EQ(indexes(sp), indexes(once));
    for (size_t p = 0; p < sp.size(); ++p) {
        EXPECT_EQ(sp.typeAt(p), once.typeAt(p)) << "record " << sp.indexAt(p);
        EXPECT_EQ(sp.attrAt(p), once.attrAt(p)) << "record " << sp.indexAt(p);
    }
}
