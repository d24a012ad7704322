// The steps of the wind-speed rule that reshape the point list: moving an extremum onto the true
// peak, dropping points that lie on the line through their neighbours, and splitting a stretch.
#include "dataContainers/windSpecPoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace meteoSession;

namespace {

// Gives the tests the list steps on a list they build themselves.
class speedSteps : public idxSpecPointsSpd {
public:
    using idxSpecPointsSpd::adjustExtremum;
    using idxSpecPointsSpd::idxSpecPointsSpd;
    using idxSpecPointsSpd::removeRedundant;
    using idxSpecPointsSpd::split;
};

// One record every 100 m with the given speeds; a negative speed marks a record without a wind
// (its stored value is a wild 99 m/s that must be ignored).
vectorSpecPointRecords speeds(const std::vector<double>& s) {
    vectorSpecPointRecords v;
    for (size_t i = 0; i < s.size(); ++i) {
        kvBaseTypes::zmTelemetryRecordStruct r{};
        r.coordFilt.geopotentialHeight = 100.0 * static_cast<double>(i);
        r.coordFilt.geopotentialHeightValid = true;
        r.windFilt.speed = s[i] < 0 ? 99.0 : s[i];
        r.windFilt.speedValid = s[i] >= 0;
        r.windFilt.dirGradPlain = 90.0;
        r.windFilt.dirGradPlainValid = true;
        r.pressureCalc = 300.0;
        r.pressureCalcValid = true;
        v.records.push_back(r);
    }
    return v;
}

struct point {
    size_t record;
    int32_t type;
};

void place(speedSteps& sp, const std::vector<point>& pts) {
    for (const auto& p : pts) {
        auto* e = sp.setPoint(p.record, spAutomatic);
        ASSERT_NE(e, nullptr);
        e->second.type = p.type;
        e->second.findCriteria = spCriterionWindSpeed;
    }
}

std::vector<size_t> indexes(const idxSpecPoints& sp) {
    std::vector<size_t> out;
    for (size_t i = 0; i < sp.size(); ++i)
        out.push_back(sp.indexAt(i));
    return out;
}

constexpr int32_t autoPoint = spAutomatic;

struct listCase {
    const char* name;
    std::vector<double> speeds;
    std::vector<point> points;
    std::vector<size_t> locked;
    size_t arg;                   // removeRedundant: from; split: first list position
    std::vector<size_t> expected; // record indexes of the list afterwards
};

std::string caseName(const char* name) {
    return name;
}

} // namespace

// ---------------------------------------------------------------------------

class WindSpeedAdjustExtremum : public ::testing::TestWithParam<listCase> {};

TEST_P(WindSpeedAdjustExtremum, MovesMiddlePointOnlyWhenBothStretchesFit) {
    const auto& c = GetParam();
    auto v = speeds(c.speeds);
    speedSteps sp(&v);
    place(sp, c.points);
    for (size_t r : c.locked)
        v.records[r].locked = true;
    const int32_t counter = sp.changeCounter();
    const auto typeBefore = sp.typeAt(1);
    sp.adjustExtremum();
    EXPECT_EQ(indexes(sp), c.expected);
    EXPECT_EQ(sp.typeAt(1), typeBefore);
    EXPECT_EQ(sp.findCriteriaAt(1), spCriterionWindSpeed);
    // A moved point is a change the walk must see.
    EXPECT_EQ(sp.changeCounter() != counter, indexes(sp)[1] != c.points[1].record);
}

const listCase adjustCases[] = {
    {"maximumMovesToPeak",
     {10, 14, 18, 22, 20, 16, 12},
     {{0, autoPoint}, {2, autoPoint}, {6, autoPoint}},
     {},
     0,
     {0, 3, 6}},
    {"minimumMovesToTrough",
     {30, 26, 22, 18, 20, 24, 28},
     {{0, autoPoint}, {2, autoPoint}, {6, autoPoint}},
     {},
     0,
     {0, 3, 6}},
    {"alreadyOnPeak",
     {10, 14, 22, 18, 16, 14, 12},
     {{0, autoPoint}, {2, autoPoint}, {6, autoPoint}},
     {},
     0,
     {0, 2, 6}},
    {"tieStaysOnMiddle",
     {10, 14, 22, 22, 16, 14, 12},
     {{0, autoPoint}, {3, autoPoint}, {6, autoPoint}},
     {},
     0,
     {0, 3, 6}},
    {"tieGoesToFirst",
     {10, 14, 18, 22, 22, 16, 12},
     {{0, autoPoint}, {2, autoPoint}, {6, autoPoint}},
     {},
     0,
     {0, 3, 6}},
    {"monotonicNotAnExtremum",
     {10, 12, 14, 16, 18, 20, 22},
     {{0, autoPoint}, {2, autoPoint}, {6, autoPoint}},
     {},
     0,
     {0, 2, 6}},
    {"stretchBelowPeakDoesNotFit",
     {10, 25, 20, 30, 22, 16, 12},
     {{0, autoPoint}, {2, autoPoint}, {6, autoPoint}},
     {},
     0,
     {0, 2, 6}},
    {"stretchAbovePeakDoesNotFit",
     {12, 16, 22, 30, 10, 26, 10},
     {{0, autoPoint}, {2, autoPoint}, {6, autoPoint}},
     {},
     0,
     {0, 2, 6}},
    {"maximumWindPointStays",
     {10, 14, 18, 22, 20, 16, 12},
     {{0, autoPoint}, {2, spMaximumWind}, {6, autoPoint}},
     {},
     0,
     {0, 2, 6}},
    {"lockedPeakRefused",
     {10, 14, 18, 22, 20, 16, 12},
     {{0, autoPoint}, {2, autoPoint}, {6, autoPoint}},
     {3},
     0,
     {0, 2, 6}},
    {"recordWithoutWindIgnored",
     {10, 14, 18, 22, -1, 16, 12},
     {{0, autoPoint}, {2, autoPoint}, {6, autoPoint}},
     {},
     0,
     {0, 3, 6}},
};

INSTANTIATE_TEST_SUITE_P(Cases, WindSpeedAdjustExtremum, ::testing::ValuesIn(adjustCases),
                         [](const auto& info) { return caseName(info.param.name); });

TEST(WindSpeedAdjustExtremumEdges, FewerThanThreePointsChangeNothing) {
    auto v = speeds({10, 14, 18, 22, 20, 16, 12});
    speedSteps sp(&v);
    place(sp, {{0, autoPoint}, {2, autoPoint}});
    sp.adjustExtremum();
    EXPECT_EQ(indexes(sp), (std::vector<size_t>{0, 2}));
}

// ---------------------------------------------------------------------------

class WindSpeedRemoveRedundant : public ::testing::TestWithParam<listCase> {};

TEST_P(WindSpeedRemoveRedundant, DropsAutomaticPointsOnTheLine) {
    const auto& c = GetParam();
    auto v = speeds(c.speeds);
    speedSteps sp(&v);
    place(sp, c.points);
    for (size_t r : c.locked)
        v.records[r].locked = true;
    sp.removeRedundant(c.arg);
    EXPECT_EQ(indexes(sp), c.expected);
}

const std::vector<double> linear = {10, 11, 12, 13, 14, 15, 16, 17, 18};
const std::vector<double> kink = {10, 13, 16, 19, 22, 19, 16, 13, 10};

const listCase redundantCases[] = {
    {"allOnLine",
     linear,
     {{0, autoPoint}, {2, autoPoint}, {4, autoPoint}, {6, autoPoint}, {8, autoPoint}},
     {},
     0,
     {0, 8}},
    {"onlyFromGivenRecord",
     linear,
     {{0, autoPoint}, {2, autoPoint}, {4, autoPoint}, {6, autoPoint}, {8, autoPoint}},
     {},
     5,
     {0, 2, 4, 8}},
    {"maximumWindKept",
     linear,
     {{0, autoPoint}, {2, spMaximumWind}, {4, autoPoint}, {6, autoPoint}, {8, autoPoint}},
     {},
     0,
     {0, 2, 8}},
    {"manualKept",
     linear,
     {{0, autoPoint}, {2, autoPoint}, {4, spManual}, {6, autoPoint}, {8, autoPoint}},
     {},
     0,
     {0, 4, 8}},
    {"lockedKept",
     linear,
     {{0, autoPoint}, {2, autoPoint}, {4, autoPoint}, {6, autoPoint}, {8, autoPoint}},
     {4},
     0,
     {0, 4, 8}},
    {"kinkKept",
     kink,
     {{0, autoPoint}, {2, autoPoint}, {4, autoPoint}, {6, autoPoint}, {8, autoPoint}},
     {},
     0,
     {0, 4, 8}},
    {"recordWithoutWindIgnored",
     {10, 11, 12, -1, 14, 15, 16, 17, 18},
     {{0, autoPoint}, {4, autoPoint}, {8, autoPoint}},
     {},
     0,
     {0, 8}},
    {"twoPointsNothingToDo", linear, {{0, autoPoint}, {8, autoPoint}}, {}, 0, {0, 8}},
};

INSTANTIATE_TEST_SUITE_P(Cases, WindSpeedRemoveRedundant, ::testing::ValuesIn(redundantCases),
                         [](const auto& info) { return caseName(info.param.name); });

// ---------------------------------------------------------------------------

class WindSpeedSplit : public ::testing::TestWithParam<listCase> {};

TEST_P(WindSpeedSplit, AddsPointsUntilEveryRecordFits) {
    const auto& c = GetParam();
    auto v = speeds(c.speeds);
    speedSteps sp(&v);
    place(sp, c.points);
    for (size_t r : c.locked)
        v.records[r].locked = true;
    sp.split(c.arg, c.arg + 1);
    EXPECT_EQ(indexes(sp), c.expected);
    for (size_t p = 0; p < sp.size(); ++p) {
        bool given = false;
        for (const auto& q : c.points)
            given |= q.record == sp.indexAt(p);
        if (given)
            continue;
        EXPECT_EQ(sp.typeAt(p), spAutomatic) << "record " << sp.indexAt(p);
        EXPECT_EQ(sp.attrAt(p), spAttrNone) << "record " << sp.indexAt(p);
        EXPECT_EQ(sp.findCriteriaAt(p), spCriterionWindSpeed) << "record " << sp.indexAt(p);
    }
}

// Peaks of 20 m/s at record 5 and 30 m/s at record 15 over a 10 m/s base.
const std::vector<double> twoPeaks = {10, 12, 14, 16, 18, 20, 18, 16, 14, 12, 10,
                                      14, 18, 22, 26, 30, 26, 22, 18, 14, 10};

const listCase splitCases[] = {
    {"triangle",
     {10, 14, 18, 22, 26, 30, 26, 22, 18, 14, 10},
     {{0, autoPoint}, {10, autoPoint}},
     {},
     0,
     {0, 5, 10}},
    {"straightLine", linear, {{0, autoPoint}, {8, autoPoint}}, {}, 0, {0, 8}},
    {"deviationOfExactlyFive", {10, 10, 15, 10, 10}, {{0, autoPoint}, {4, autoPoint}}, {}, 0, {0, 4}},
    {"recursesBothWays", twoPeaks, {{0, autoPoint}, {20, autoPoint}}, {}, 0, {0, 5, 10, 15, 20}},
    {"onlyBetweenGivenPositions",
     twoPeaks,
     {{0, autoPoint}, {10, autoPoint}, {20, autoPoint}},
     {},
     1,
     {0, 10, 15, 20}},
    {"firstOnTies", {10, 20, 20, 10}, {{0, autoPoint}, {3, autoPoint}}, {}, 0, {0, 1, 3}},
    {"lockedRecordStops",
     {10, 14, 18, 22, 26, 30, 26, 22, 18, 14, 10},
     {{0, autoPoint}, {10, autoPoint}},
     {5},
     0,
     {0, 10}},
    {"recordWithoutWindIgnored", {10, 11, -1, 13, 14}, {{0, autoPoint}, {4, autoPoint}}, {}, 0, {0, 4}},
};

INSTANTIATE_TEST_SUITE_P(Cases, WindSpeedSplit, ::testing::ValuesIn(splitCases),
                         [](const auto& info) { return caseName(info.param.name); });

// ---------------------------------------------------------------------------

namespace {

double deviationFromLine(const vectorSpecPointRecords& v, size_t a, size_t b, size_t u) {
    const auto& ra = v.records[a];
    const auto& rb = v.records[b];
    const auto& ru = v.records[u];
    const double k = (rb.windFilt.speed - ra.windFilt.speed) /
                     (rb.coordFilt.geopotentialHeight - ra.coordFilt.geopotentialHeight);
    return std::fabs((ru.coordFilt.geopotentialHeight - ra.coordFilt.geopotentialHeight) * k +
                     ra.windFilt.speed - ru.windFilt.speed);
}

} // namespace

// Closing a maximum-wind region leaves no automatic point inside it that the line through its
// neighbours already describes (nor does the walk elsewhere), and every stretch still fits the
// 5 m/s line.
TEST(WindSpeedMaximumWind, ClosedRegionKeepsOnlyNeededPoints) {
    vectorSpecPointRecords v;
    for (int i = 0; i <= 160; ++i) { // 5 km to 13 km; a wavy jet of about 52 m/s at 10 km
        const double h = 5000.0 + i * 50.0;
        const double s =
            12.0 + 40.0 * std::exp(-std::pow((h - 10000.0) / 1100.0, 2.0)) + 3.0 * std::sin(h / 150.0);
        kvBaseTypes::zmTelemetryRecordStruct r{};
        r.coordFilt.geopotentialHeight = h;
        r.coordFilt.geopotentialHeightValid = true;
        r.windFilt.speed = std::round(s * 10.0) / 10.0;
        r.windFilt.speedValid = true;
        r.pressureCalc = 1013.25 * std::pow(1.0 - h / 44330.0, 5.255);
        r.pressureCalcValid = true;
        v.records.push_back(r);
    }
    idxSpecPointsSpd spd(&v);
    for (size_t i = 0; i < v.records.size(); ++i)
        spd.processDataToIdx(i, false);
    size_t regionStart = 0;
    while (regionStart < v.records.size() && v.records[regionStart].windFilt.speed < 30.5)
        ++regionStart;
    ASSERT_LT(regionStart, v.records.size());
    size_t fastest = 0;
    for (size_t r = 1; r < v.records.size(); ++r)
        if (v.records[r].windFilt.speed > v.records[fastest].windFilt.speed)
            fastest = r;
    std::vector<size_t> maxima;
    for (size_t p = 0; p < spd.size(); ++p)
        if (spd.typeAt(p) == spMaximumWind)
            maxima.push_back(spd.indexAt(p));
    EXPECT_EQ(maxima, std::vector<size_t>{fastest});
    // Inside the region the closing drops such points, outside it the check of the last three
    // points after each new one: no point anywhere is redundant.
    for (size_t p = 1; p + 1 < spd.size(); ++p) {
        const size_t a = spd.indexAt(p - 1), m = spd.indexAt(p), b = spd.indexAt(p + 1);
        if (spd.typeAt(p) != spAutomatic)
            continue;
        double worst = 0.0;
        for (size_t u = a + 1; u <= b; ++u)
            worst = std::max(worst, deviationFromLine(v, a, b, u));
        EXPECT_GT(worst, spCriterionWindSpeed) << "redundant point at record " << m;
    }
    for (size_t p = 0; p + 1 < spd.size(); ++p)
        for (size_t u = spd.indexAt(p) + 1; u < spd.indexAt(p + 1); ++u)
            EXPECT_LE(deviationFromLine(v, spd.indexAt(p), spd.indexAt(p + 1), u),
                      spCriterionWindSpeed + 1e-9)
                << "record " << u << " between points at " << spd.indexAt(p) << " and " << spd.indexAt(p + 1);
}
