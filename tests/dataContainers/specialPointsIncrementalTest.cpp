// The in-flight walk resumes where the previous call left off; it must find exactly the points the
// full walk from the last automatic point finds, record by record and at the end of the flight.
#include "dataContainers/humiditySpecPoints.h"
#include "dataContainers/temperatureSpecPoints.h"
#include "dataContainers/windSpecPoints.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

using namespace meteoSession;

namespace {

// Fixed-seed noise, the same on every platform.
class noise {
public:
    explicit noise(uint64_t seed) : state_(seed * 2862933555777941757ull + 3037000493ull) {}
    // Uniform in [-1, 1).
    double next() {
        state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<double>(state_ >> 11) / static_cast<double>(1ull << 52) - 1.0;
    }

private:
    uint64_t state_;
};

struct profileCase {
    const char* name;
    uint64_t seed;
    size_t records;
    double ascent;     // metres per record
    double noiseScale; // multiplies every noise amplitude
    bool gaps;         // some records without wind, temperature or humidity
    bool locks;        // a data-locked stretch
    bool secondJet;    // a second wavy jet near 14 km: two maximum-wind regions
    bool calm = false; // a steady wind with sensor noise only: the first of the last three points
                       // stays for long while the noisy extrema after it come and go
};

vectorSpecPointRecords sounding(const profileCase& c) {
    noise n(c.seed);
    vectorSpecPointRecords v;
    double h = 0.0, humWalk = 0.0;
    const double phase = 3.0 * n.next();
    for (size_t i = 0; i < c.records; ++i) {
        kvBaseTypes::zmTelemetryRecordStruct r{};
        h += c.ascent * (1.0 + 0.3 * n.next());
        r.coordFilt.geopotentialHeight = h;
        r.coordFilt.geopotentialHeightValid = true;
        // Ground inversion, lapse to the tropopause near 11 km, isothermal above.
        double t = 15.0 - 6.5 * std::min(h, 11000.0) / 1000.0;
        if (h < 400.0)
            t = 12.0 + h / 100.0;
        t += 0.4 * c.noiseScale * n.next();
        r.humiTempFilt.temperature = r.humiTempFilt.temperatureNoRadCorr = t;
        r.humiTempFilt.temperatureValid = r.humiTempFilt.temperatureNoRadCorrValid = true;
        humWalk = std::clamp(humWalk + 1.5 * c.noiseScale * n.next(), -40.0, 40.0);
        double u = 60.0 + 30.0 * std::sin(h / 1500.0) + humWalk;
        r.humiTempFilt.humidity = r.humiTemp.humidity = std::clamp(u, 2.0, 100.0);
        r.humiTempFilt.humidityValid = r.humiTemp.humidityValid = true;
        // A jet near 9.5 km reaching 45 m/s. Filtered winds are smooth; stored to 0.1 m/s and
        // 0.1 degree they have plateaus.
        double jet = 40.0 * std::exp(-std::pow((h - 9500.0) / 1800.0, 2.0));
        if (c.secondJet)
            jet += 40.0 * std::exp(-std::pow((h - 14000.0) / 1100.0, 2.0)) + 3.0 * std::sin(h / 150.0);
        const double wiggle = (6.0 + 4.0 * c.noiseScale) * std::sin(h / 300.0 + phase);
        r.windFilt.speed = std::max(0.0, std::round((5.0 + h / 2000.0 + jet + wiggle) * 10.0) / 10.0);
        const double turn = (20.0 + 10.0 * c.noiseScale) * std::sin(h / 450.0 + 2.0 * phase);
        r.windFilt.dirGradPlain = std::round((200.0 + 60.0 * std::sin(h / 3000.0) + turn) * 10.0) / 10.0;
        if (c.calm) {
            r.windFilt.speed = std::round((10.0 + 0.3 * c.noiseScale * n.next()) * 10.0) / 10.0;
            r.windFilt.dirGradPlain = std::round((90.0 + 1.5 * c.noiseScale * n.next()) * 10.0) / 10.0;
        }
        r.windFilt.speedValid = r.windFilt.dirGradPlainValid = i > 0;
        r.pressureCalc = 1013.25 * std::pow(1.0 - h / 44330.0, 5.255);
        r.pressureCalcValid = true;
        if (c.gaps && i % 97 == 13) {
            r.windFilt.speedValid = r.windFilt.dirGradPlainValid = false;
            r.humiTempFilt.temperatureValid = false;
            r.humiTempFilt.humidityValid = false;
        }
        if (c.locks && i >= c.records / 3 && i < c.records / 3 + 25)
            r.locked = true;
        v.records.push_back(r);
    }
    return v;
}

using pointList = std::vector<std::tuple<size_t, int32_t, int32_t, double>>;

pointList points(const idxSpecPoints& sp) {
    pointList out;
    for (size_t p = 0; p < sp.size(); ++p)
        out.emplace_back(sp.indexAt(p), sp.typeAt(p), sp.attrAt(p), sp.findCriteriaAt(p));
    return out;
}

const profileCase cases[] = {
    {"smooth", 1, 1500, 8.0, 0.3, false, false, false},
    {"noisy", 2, 1500, 8.0, 1.0, false, false, false},
    {"slowWithGapsAndLock", 3, 1500, 6.0, 0.7, true, true, false},
    {"twoJets", 5, 2200, 8.0, 0.0, false, false, true},
    {"twoJetsWithGapsAndLock", 6, 2600, 6.0, 1.5, true, true, true},
    {"calmWind", 7, 2400, 5.0, 1.0, false, false, false, true},
    {"calmWindWithGapsAndLock", 8, 2400, 5.0, 0.5, true, true, false, true},
};

template <typename C> void compareIncremental(vectorSpecPointRecords& v) {
    C fast(&v);
    C slow(&v);
    slow.setIncrementalResume(false);
    const size_t n = v.records.size();
    for (size_t i = 0; i < n; ++i) {
        fast.processDataToIdx(i, false);
        slow.processDataToIdx(i, false);
        ASSERT_EQ(points(fast), points(slow)) << "after record " << i;
    }
    fast.processDataToIdx(n - 1, true);
    slow.processDataToIdx(n - 1, true);
    EXPECT_EQ(points(fast), points(slow)) << "final";
    EXPECT_GT(fast.size(), 2u);
    // Both walks agree on a wrong list just as well: a point needs a turn of the gradient or a
    // departure from a line by the criterion, which these profiles give far from every record.
    EXPECT_LT(fast.size(), n / 4);

    C once(&v); // a final run from scratch takes the same road either way
    C onceSlow(&v);
    onceSlow.setIncrementalResume(false);
    once.processDataToIdx(n - 1, true);
    onceSlow.processDataToIdx(n - 1, true);
    EXPECT_EQ(points(once), points(onceSlow));
}

template <typename C> void compareIncremental(const profileCase& c) {
    SCOPED_TRACE(c.name);
    auto v = sounding(c);
    compareIncremental<C>(v);
}

std::string profileName(const ::testing::TestParamInfo<profileCase>& info) {
    return info.param.name;
}

} // namespace

// One suite per quantity, so that each runs as a test of its own: the reference walk from
// scratch at every record makes these the longest unit tests.
class SpecialPointsIncrementalTemperature : public ::testing::TestWithParam<profileCase> {};
TEST_P(SpecialPointsIncrementalTemperature, ResumedWalkFindsSamePoints) {
    compareIncremental<idxSpecPointsTemp>(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Profiles, SpecialPointsIncrementalTemperature, ::testing::ValuesIn(cases),
                         profileName);

class SpecialPointsIncrementalHumidity : public ::testing::TestWithParam<profileCase> {};
TEST_P(SpecialPointsIncrementalHumidity, ResumedWalkFindsSamePoints) {
    compareIncremental<idxSpecPointsHumi>(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Profiles, SpecialPointsIncrementalHumidity, ::testing::ValuesIn(cases), profileName);

class SpecialPointsIncrementalWindDirection : public ::testing::TestWithParam<profileCase> {};
TEST_P(SpecialPointsIncrementalWindDirection, ResumedWalkFindsSamePoints) {
    compareIncremental<idxSpecPointsDir>(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Profiles, SpecialPointsIncrementalWindDirection, ::testing::ValuesIn(cases),
                         profileName);

class SpecialPointsIncrementalWindSpeed : public ::testing::TestWithParam<profileCase> {};
TEST_P(SpecialPointsIncrementalWindSpeed, ResumedWalkFindsSamePoints) {
    compareIncremental<idxSpecPointsSpd>(GetParam());
}
INSTANTIATE_TEST_SUITE_P(Profiles, SpecialPointsIncrementalWindSpeed, ::testing::ValuesIn(cases),
                         profileName);

// A wavy jet whose maximum-wind region, when it closes, drops points that the line through their
// neighbours describes.
TEST(SpecialPointsIncrementalJet, WindSpeedRegionCloseFindsSamePoints) {
    vectorSpecPointRecords v;
    for (int i = 0; i <= 400; ++i) {
        const double h = 5000.0 + i * 25.0;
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
    compareIncremental<idxSpecPointsSpd>(v);
}

// A recalculated stretch or a cut end makes the next call walk again from the last point.
TEST(SpecialPointsIncrementalEdits, ChangesBeforeTheResumePointAreSeen) {
    profileCase c{"edited", 4, 800, 8.0, 0.5, false, false, false};
    auto v = sounding(c);
    idxSpecPointsSpd fast(&v);
    idxSpecPointsSpd slow(&v);
    slow.setIncrementalResume(false);
    for (size_t i = 0; i < 600; ++i) {
        fast.processDataToIdx(i, false);
        slow.processDataToIdx(i, false);
    }
    // The processing chain rewrites records behind the walk and reports the range.
    for (size_t r = 400; r < 600; ++r)
        v.records[r].windFilt.speed += 12.0 * std::sin(static_cast<double>(r - 400) / 30.0);
    fast.reprocessRange(400, 599);
    slow.reprocessRange(400, 599);
    for (size_t i = 600; i < v.records.size(); ++i) {
        fast.processDataToIdx(i, false);
        slow.processDataToIdx(i, false);
        ASSERT_EQ(points(fast), points(slow)) << "after record " << i;
    }
    v.finalIndex = 700;
    fast.cutToEndIndex();
    slow.cutToEndIndex();
    fast.processDataToIdx(799, true);
    slow.processDataToIdx(799, true);
    EXPECT_EQ(points(fast), points(slow));
}
