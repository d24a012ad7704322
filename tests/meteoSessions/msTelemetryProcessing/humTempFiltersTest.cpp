#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msTelemetryProcessing/handlers/handlerHumTempFilters.h"
#include "meteoSessions/msTelemetryProcessing/processingRequests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using meteoSession::telemetryDataClass;
using meteoSession::telemetryProcessing::handlerHumiFiltering;
using meteoSession::telemetryProcessing::handlerScalarFilterBase;
using meteoSession::telemetryProcessing::handlerTempFiltering;
using namespace meteoSession::telemetryProcessing;
using record_t = kvBaseTypes::zmTelemetryRecordStruct;

namespace {

constexpr double untouched = -777.0;

// One filter described by where it reads and writes, so each case runs for
// both handlers.
struct filterKind {
    std::string label;
    std::function<std::unique_ptr<handlerScalarFilterBase>()> make;
    uint32_t ownBit;
    uint32_t outputBits;
    std::function<void(record_t&, double, bool)> setInput;
    std::function<double&(record_t&)> output;
    std::function<bool&(record_t&)> outputValid;
};

void PrintTo(const filterKind& kind, std::ostream* out) {
    *out << kind.label;
}

std::vector<filterKind> kinds() {
    return {
        {"humidity", [] { return std::make_unique<handlerHumiFiltering>(); }, reqHumidityFilter,
         filteredHumidityRequests,
         [](record_t& r, double v, bool valid) {
             r.humiTemp.humidity = v;
             r.humiTemp.humidityValid = valid;
         },
         [](record_t& r) -> double& { return r.humiTempFilt.humidity; },
         [](record_t& r) -> bool& { return r.humiTempFilt.humidityValid; }},
        {"temperature", [] { return std::make_unique<handlerTempFiltering>(); }, reqTemperatureFilter,
         filteredTemperatureRequests,
         [](record_t& r, double v, bool valid) {
             r.humiTemp.temperatureNoRadCorr = v;
             r.humiTemp.temperatureNoRadCorrValid = valid;
         },
         [](record_t& r) -> double& { return r.humiTempFilt.temperatureNoRadCorr; },
         [](record_t& r) -> bool& { return r.humiTempFilt.temperatureNoRadCorrValid; }},
    };
}

double smoothSignal(int i) {
    return 50.0 + 20.0 * std::sin(i / 25.0);
}

// Deterministic zig-zag noise of +-3.
double noisySignal(int i) {
    return smoothSignal(i) + ((i % 2) ? 3.0 : -3.0);
}

class humTempFiltersTest : public ::testing::TestWithParam<filterKind> {
protected:
    // n records one second apart, all usable, outputs marked untouched.
    void fill(int n, uint32_t flags) {
        const auto& kind = GetParam();
        for (int i = 0; i < n; ++i) {
            record_t r{};
            r.referenceTime = 1000.0 + i;
            r.referenceTimeValid = true;
            kind.setInput(r, noisySignal(i), true);
            kind.output(r) = untouched;
            kind.outputValid(r) = false;
            r.recalcFlags = flags;
            table.telemetry().records().push_back(r);
        }
    }
    record_t& at(int i) { return table.telemetry().records()[static_cast<size_t>(i)]; }
    bool written(int i) { return GetParam().outputValid(at(i)) && GetParam().output(at(i)) != untouched; }

    telemetryDataClass table{false, false};
};

TEST_P(humTempFiltersTest, NoisyProfileComesOutSmootherAndCloserToTheSignal) {
    const auto& kind = GetParam();
    const int n = 300; // several steps of the sliding window
    fill(n, kind.ownBit);
    auto handler = kind.make();
    int32_t from = 0;
    int32_t to = n - 1;
    ASSERT_TRUE(handler->telemetryProcessing(table, from, to));
    EXPECT_EQ(from, 0);
    EXPECT_EQ(to, n - 1);

    double rawError = 0;
    double filteredError = 0;
    double rawRoughness = 0;
    double filteredRoughness = 0;
    for (int i = 0; i < n; ++i) {
        ASSERT_TRUE(kind.outputValid(at(i))) << "record " << i;
        EXPECT_FALSE(hasRequest(at(i).recalcFlags, kind.ownBit)) << "record " << i;
        EXPECT_EQ(static_cast<uint32_t>(at(i).recalcFlags) & kind.outputBits, kind.outputBits)
            << "record " << i;
        const double f = kind.output(at(i));
        rawError += std::pow(noisySignal(i) - smoothSignal(i), 2);
        filteredError += std::pow(f - smoothSignal(i), 2);
        if (i > 0 && i < n - 1) {
            rawRoughness += std::fabs(noisySignal(i - 1) - 2 * noisySignal(i) + noisySignal(i + 1));
            filteredRoughness += std::fabs(kind.output(at(i - 1)) - 2 * f + kind.output(at(i + 1)));
        }
    }
    EXPECT_LT(filteredError, rawError / 4);
    EXPECT_LT(filteredRoughness, rawRoughness / 10);
}

TEST_P(humTempFiltersTest, RecordsWithInvalidInputOrTimeAreNotWritten) {
    const auto& kind = GetParam();
    fill(60, kind.ownBit);
    kind.setInput(at(10), 1e6, false); // a wild value behind a clear flag
    at(20).referenceTimeValid = false;
    at(20).referenceTime = -1e9;
    kind.setInput(at(30), std::nan(""), true);
    at(40).referenceTime = std::numeric_limits<double>::infinity();
    auto handler = kind.make();
    int32_t from = 0;
    int32_t to = 59;
    handler->telemetryProcessing(table, from, to);

    for (int i : {10, 20, 30, 40}) {
        EXPECT_FALSE(kind.outputValid(at(i))) << "record " << i;
        EXPECT_EQ(kind.output(at(i)), untouched) << "record " << i;
        EXPECT_FALSE(hasRequest(at(i).recalcFlags, kind.outputBits)) << "record " << i;
    }
    // The invalid neighbours did not poison the fit.
    for (int i : {9, 11, 19, 21, 29, 31, 39, 41})
        EXPECT_NEAR(kind.output(at(i)), smoothSignal(i), 4.0) << "record " << i;
}

TEST_P(humTempFiltersTest, NewRecordsPullTheRangeDownByTheMarginAndOnlyThatRangeChanges) {
    const auto& kind = GetParam();
    fill(100, 0);
    // The last two records are new and ask for filtering.
    at(98).recalcFlags = static_cast<int32_t>(reqNewRecord | kind.ownBit);
    at(99).recalcFlags = static_cast<int32_t>(reqNewRecord | kind.ownBit);
    auto handler = kind.make();
    int32_t from = 99;
    int32_t to = 150; // beyond the table: clamped
    handler->telemetryProcessing(table, from, to);
    EXPECT_EQ(from, 98 - 20);
    EXPECT_EQ(to, 99);
    for (int i = 0; i < 100; ++i) {
        const bool inside = i >= from && i <= to;
        EXPECT_EQ(written(i), inside) << "record " << i;
    }
}

TEST_P(humTempFiltersTest, LockedRecordKeepsItsOutputButShapesTheFit) {
    const auto& kind = GetParam();
    fill(60, kind.ownBit);
    at(30).locked = true;
    auto handler = kind.make();
    int32_t from = 0;
    int32_t to = 59;
    handler->telemetryProcessing(table, from, to);
    EXPECT_FALSE(written(30));
    EXPECT_FALSE(hasRequest(at(30).recalcFlags, kind.outputBits));
    EXPECT_TRUE(written(29));
    EXPECT_TRUE(written(31));
}

TEST_P(humTempFiltersTest, EmptyTableDoesNothing) {
    auto handler = GetParam().make();
    int32_t from = 0;
    int32_t to = 10;
    EXPECT_TRUE(handler->telemetryProcessing(table, from, to));
    EXPECT_EQ(table.recordCount(), 0u);
}

TEST_P(humTempFiltersTest, AFitNeedsFourUsableRecords) {
    const auto& kind = GetParam();
    struct testCase {
        int usable;
        bool fitted;
    };
    for (const testCase c : {testCase{3, false}, testCase{4, true}, testCase{5, true}}) {
        table.telemetry().records().clear();
        fill(c.usable, kind.ownBit);
        auto handler = kind.make();
        int32_t from = 0;
        int32_t to = c.usable - 1;
        handler->telemetryProcessing(table, from, to);
        for (int i = 0; i < c.usable; ++i) {
            EXPECT_EQ(written(i), c.fitted) << c.usable << " records, record " << i;
            // The request is served either way.
            EXPECT_FALSE(hasRequest(at(i).recalcFlags, kind.ownBit));
        }
    }
}

TEST_P(humTempFiltersTest, LeadingRecordsWithoutInputKeepTheirOutputs) {
    const auto& kind = GetParam();
    fill(40, kind.ownBit);
    for (int i = 0; i < 5; ++i)
        kind.setInput(at(i), 0, false);
    auto handler = kind.make();
    int32_t from = 0;
    int32_t to = 39;
    handler->telemetryProcessing(table, from, to);
    for (int i = 0; i < 40; ++i)
        EXPECT_EQ(written(i), i >= 5) << "record " << i;
}

INSTANTIATE_TEST_SUITE_P(bothFilters, humTempFiltersTest, ::testing::ValuesIn(kinds()),
                         [](const auto& info) { return info.param.label; });

TEST(humTempFiltersNames, NamesAndMasks) {
    EXPECT_EQ(handlerHumiFiltering().handlerName(), "Humidity filter");
    EXPECT_EQ(handlerTempFiltering().handlerName(), "Temp filter");
    EXPECT_EQ(handlerHumiFiltering::flagMask(), stageHumidityFilter);
    EXPECT_EQ(handlerTempFiltering::flagMask(), stageTemperatureFilter);
}

TEST(humTempFiltersNames, FilteredHumidityIsNotClampedToItsRange) {
    telemetryDataClass table(false, false);
    // A saturated profile with a sharp edge overshoots 100 % when smoothed.
    for (int i = 0; i < 60; ++i) {
        record_t r{};
        r.referenceTime = i;
        r.referenceTimeValid = true;
        r.humiTemp.humidity = i < 30 ? 100.0 : 0.0;
        r.humiTemp.humidityValid = true;
        r.recalcFlags = reqHumidityFilter;
        table.telemetry().records().push_back(r);
    }
    handlerHumiFiltering handler;
    int32_t from = 0;
    int32_t to = 59;
    handler.telemetryProcessing(table, from, to);
    double highest = -1e9;
    double lowest = 1e9;
    for (const auto& r : table.telemetry().records()) {
        highest = std::max(highest, r.humiTempFilt.humidity);
        lowest = std::min(lowest, r.humiTempFilt.humidity);
    }
    EXPECT_TRUE(highest > 100.0 || lowest < 0.0) << highest << " " << lowest;
}

} // namespace
