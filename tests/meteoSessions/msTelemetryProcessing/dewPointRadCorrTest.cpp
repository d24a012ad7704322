#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msTelemetryProcessing/handlers/handlerDewPointRadCorr.h"
#include "meteoSessions/msTelemetryProcessing/processingRequests.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "utilities/timeUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

using meteoSession::telemetryDataClass;
using meteoSession::telemetryProcessing::handlerDewPointRadCorr;
using record_t = kvBaseTypes::zmTelemetryRecordStruct;
using namespace meteoSession::telemetryProcessing;

namespace {

// Equinox 2024-03-20 at lat 0, lon 0: the sun near the zenith at noon UTC
// and near the nadir at midnight.
constexpr double noon = 1710936000.0;
constexpr double midnight = 1710892800.0;

// k2 = 0, k3 = 1 makes the full correction exp(k1 * (h/1000 - 1)) whatever the
// sun's (positive) elevation.
constexpr double k1 = 0.1;
double fullCorrection(double h) {
    return std::exp(k1 * (h / 1000.0 - 1.0));
}

class dewPointRadCorrTest : public ::testing::Test {
protected:
    // Filtered and raw temperature, humidity at the given height and time; the
    // table has no session date, so the record time is the reference time.
    record_t& add(double h, double time, double t = -20.0, double rh = 50.0) {
        record_t r{};
        r.coordFilt.wgs84 = {0.0, 0.0, h};
        r.coordFilt.wgs84Valid = true;
        r.coordFilt.geopotentialHeight = h;
        r.coordFilt.geopotentialHeightValid = true;
        r.referenceTime = time;
        r.referenceTimeValid = true;
        for (auto* part : {&r.humiTemp, &r.humiTempFilt}) {
            part->temperatureNoRadCorr = t;
            part->temperatureNoRadCorrValid = true;
            part->humidity = rh;
            part->humidityValid = true;
        }
        table.telemetry().records().push_back(r);
        return table.telemetry().records().back();
    }
    void run() {
        int32_t from = 0;
        int32_t to = static_cast<int32_t>(table.recordCount()) - 1;
        ASSERT_TRUE(handler.telemetryProcessing(table, from, to));
        EXPECT_EQ(from, 0);
    }
    record_t& at(size_t i) { return table.telemetry().records()[i]; }

    telemetryDataClass table{false, false};
    handlerDewPointRadCorr handler{nullptr};
};

TEST_F(dewPointRadCorrTest, DewPointThroughTheHandler) {
    struct testCase {
        double t;
        double rh;
        double expected;
    };
    const std::vector<testCase> cases = {
        {20.0, 50.0, 9.27}, {0.0, 100.0, 0.0},   {25.0, 120.0, 25.0},
        {10.0, 0.0, -99.9}, {10.0, -5.0, -99.9}, {-10.0, 60.0, -16.26},
    };
    for (const auto& c : cases) {
        record_t& r = add(0.0, midnight, c.t, c.rh);
        r.recalcFlags = reqDewPointRaw | reqDewPointFilt;
    }
    run();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(::testing::Message() << "t=" << cases[i].t << " rh=" << cases[i].rh);
        EXPECT_TRUE(at(i).humiTemp.dewPointValid);
        EXPECT_NEAR(at(i).humiTemp.dewPoint, cases[i].expected, 0.01);
        EXPECT_TRUE(at(i).humiTempFilt.dewPointValid);
        EXPECT_NEAR(at(i).humiTempFilt.dewPoint, cases[i].expected, 0.01);
        EXPECT_EQ(at(i).recalcFlags, 0);
    }
}

TEST_F(dewPointRadCorrTest, DewPointWithoutHumidityOrTemperatureKeepsItsValue) {
    record_t& noHumidity = add(0.0, midnight);
    noHumidity.humiTemp.humidityValid = false;
    noHumidity.humiTempFilt.humidityValid = false;
    record_t& noTemperature = add(0.0, midnight);
    noTemperature.humiTemp.temperatureNoRadCorrValid = false;
    noTemperature.humiTempFilt.temperatureNoRadCorrValid = false;
    for (size_t i = 0; i < 2; ++i) {
        at(i).humiTemp.dewPoint = 3.5;
        at(i).humiTempFilt.dewPoint = 4.5;
        at(i).recalcFlags = reqDewPointRaw | reqDewPointFilt;
    }
    run();
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_FALSE(at(i).humiTemp.dewPointValid);
        EXPECT_EQ(at(i).humiTemp.dewPoint, 3.5);
        EXPECT_FALSE(at(i).humiTempFilt.dewPointValid);
        EXPECT_EQ(at(i).humiTempFilt.dewPoint, 4.5);
        EXPECT_EQ(at(i).recalcFlags, 0) << "requests are served even without data";
    }
}

TEST_F(dewPointRadCorrTest, UnsetOrUnusableCoefficientsLeaveTemperaturesUnchanged) {
    handler.setCorrectionHeights(800, 10000);
    struct testCase {
        double k1, k2, k3;
    };
    // All zero: the decoders' defaults; k2 = k3 = 0 divides by zero; a huge k1
    // overflows.
    const std::vector<testCase> cases = {{0, 0, 0}, {1, 0, 0}, {-1, 0, 0}, {1e6, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.k1 << " " << c.k2 << " " << c.k3);
        table.telemetry().records().clear();
        handler.setCoefficients(c.k1, c.k2, c.k3);
        record_t& r = add(20000.0, noon);
        r.recalcFlags = reqRadCorrRaw | reqRadCorrFilt | reqDewPointFilt;
        run();
        EXPECT_TRUE(at(0).humiTemp.temperatureValid);
        EXPECT_EQ(at(0).humiTemp.temperature, -20.0);
        EXPECT_TRUE(at(0).humiTempFilt.temperatureValid);
        EXPECT_EQ(at(0).humiTempFilt.temperature, -20.0);
        EXPECT_TRUE(std::isfinite(at(0).humiTempFilt.dewPoint));
    }
}

TEST_F(dewPointRadCorrTest, CorrectionRampsInBetweenBeginAndEndHeights) {
    handler.setCorrectionHeights(800, 10000);
    handler.setCoefficients(k1, 0, 1);
    struct testCase {
        double h;
        double time;
        double expected;
    };
    const std::vector<testCase> cases = {
        {0.0, noon, 0.0},
        {500.0, noon, 0.0},
        {800.0, noon, 0.0},
        {5400.0, noon, 0.5 * fullCorrection(5400.0)},
        {10000.0, noon, fullCorrection(10000.0)},
        {15000.0, noon, fullCorrection(15000.0)},
        {5400.0, midnight, 0.0},
        {15000.0, midnight, 0.0},
    };
    for (const auto& c : cases) {
        record_t& r = add(c.h, c.time);
        r.recalcFlags = reqRadCorrRaw | reqRadCorrFilt;
    }
    run();
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(::testing::Message()
                     << "h=" << cases[i].h << (cases[i].time == noon ? " day" : " night"));
        EXPECT_NEAR(handler.radiationCorrection(0, 0, cases[i].h, cases[i].time, 0), cases[i].expected, 1e-9);
        EXPECT_TRUE(at(i).humiTemp.temperatureValid);
        EXPECT_NEAR(at(i).humiTemp.temperature, -20.0 - cases[i].expected, 1e-9);
        EXPECT_TRUE(at(i).humiTempFilt.temperatureValid);
        EXPECT_NEAR(at(i).humiTempFilt.temperature, -20.0 - cases[i].expected, 1e-9);
        EXPECT_EQ(at(i).recalcFlags, 0);
    }
}

// The sun of the flight's instant, whatever date the computer's clock shows.
// At 75 N on the meridian at 12:00 UTC the sun stands 38.5° high on 21 June
// 2024 and 8.4° below the horizon on 21 December (NOAA's solar position
// formula, worked apart from the program's).
TEST_F(dewPointRadCorrTest, TheFlightsDateNotTheComputersGivesTheSun) {
    handler.setCorrectionHeights(800, 10000);
    handler.setCoefficients(k1, 0, 1);
    const double june = kvUtils::dateToTime(2024, 6, 21);
    const double december = kvUtils::dateToTime(2024, 12, 21);
    struct testCase {
        const char* flight;
        double date; // the flight's, as the sonde sent it
        double expected;
    };
    const std::vector<testCase> cases = {
        {"21 June", june, fullCorrection(15000.0)},
        {"21 December", december, 0.0},
    };
    auto holder = std::make_shared<kvOptions::kvOptionsHolder>(std::string());
    table.setOptions(holder, meteoSession::noLockHeld);
    meteoSession::sessionAttributes attributes(table);
    for (const auto& c : cases)
        for (const double computersDate : {june, december}) {
            SCOPED_TRACE(::testing::Message() << c.flight << " flight, computer on "
                                              << (computersDate == june ? "21 June" : "21 December"));
            table.telemetry().records().clear();
            attributes.flyOutDate(computersDate, false);
            attributes.flyOutDateBySonde(c.date, false);
            attributes.fo_flyTimeBegin(11 * 3600 + 30 * 60);
            record_t& r = add(15000.0, 12 * 3600);
            r.coordFilt.wgs84 = {75.0, 0.0, 15000.0};
            r.recalcFlags = reqRadCorrRaw | reqRadCorrFilt;
            run();
            EXPECT_NEAR(at(0).humiTemp.temperature, -20.0 - c.expected, 1e-9);
            EXPECT_NEAR(at(0).humiTempFilt.temperature, -20.0 - c.expected, 1e-9);
        }
}

TEST_F(dewPointRadCorrTest, HeightFallsBackThroughTheOtherColumns) {
    handler.setCorrectionHeights(800, 10000);
    handler.setCoefficients(k1, 0, 1);
    // Filtered geopotential height absent: the raw one counts, then the
    // corrected heights, then the WGS-84 height of the position.
    record_t& raw = add(0.0, noon);
    raw.coordFilt.geopotentialHeightValid = false;
    raw.coord.geopotentialHeight = 10000.0;
    raw.coord.geopotentialHeightValid = true;
    record_t& wgsOnly = add(12000.0, noon);
    wgsOnly.coordFilt.geopotentialHeightValid = false;
    for (size_t i = 0; i < 2; ++i)
        at(i).recalcFlags = reqRadCorrFilt;
    run();
    EXPECT_NEAR(at(0).humiTempFilt.temperature, -20.0 - fullCorrection(10000.0), 1e-9);
    EXPECT_NEAR(at(1).humiTempFilt.temperature, -20.0 - fullCorrection(12000.0), 1e-9);
}

TEST_F(dewPointRadCorrTest, FilteredDewPointUsesTheCorrectedTemperatureOfTheSameCall) {
    handler.setCorrectionHeights(800, 10000);
    handler.setCoefficients(k1, 0, 1);
    record_t& r = add(10000.0, noon, 10.0, 50.0);
    r.recalcFlags = reqRadCorrFilt | reqDewPointFilt;
    run();
    const double corrected = 10.0 - fullCorrection(10000.0);
    EXPECT_NEAR(at(0).humiTempFilt.temperature, corrected, 1e-9);
    EXPECT_NEAR(at(0).humiTempFilt.dewPoint, meteoSession::calcDewPoint(corrected, 50.0), 1e-9);
    EXPECT_GT(std::fabs(at(0).humiTempFilt.dewPoint - meteoSession::calcDewPoint(10.0, 50.0)), 0.1);
}

TEST_F(dewPointRadCorrTest, MissingTimeOrTemperatureAndLockedRecords) {
    handler.setCorrectionHeights(800, 10000);
    handler.setCoefficients(k1, 0, 1);
    record_t& noTime = add(10000.0, noon);
    noTime.referenceTimeValid = false;
    record_t& noTemperature = add(10000.0, noon);
    noTemperature.humiTemp.temperatureNoRadCorrValid = false;
    noTemperature.humiTemp.temperature = 7.0; // e.g. sent by the sonde itself
    noTemperature.humiTemp.temperatureValid = true;
    record_t& locked = add(10000.0, noon);
    locked.locked = true;
    for (size_t i = 0; i < 3; ++i)
        at(i).recalcFlags = reqRadCorrRaw | reqDewPointRaw;
    run();

    // Without a time there is no sun position: no correction.
    EXPECT_TRUE(at(0).humiTemp.temperatureValid);
    EXPECT_EQ(at(0).humiTemp.temperature, -20.0);
    // Without an input the output is left as it is.
    EXPECT_TRUE(at(1).humiTemp.temperatureValid);
    EXPECT_EQ(at(1).humiTemp.temperature, 7.0);
    EXPECT_EQ(at(1).recalcFlags, 0);
    // Locked: nothing touched, requests kept.
    EXPECT_FALSE(at(2).humiTemp.temperatureValid);
    EXPECT_FALSE(at(2).humiTemp.dewPointValid);
    EXPECT_EQ(static_cast<uint32_t>(at(2).recalcFlags), reqRadCorrRaw | reqDewPointRaw);
}

TEST(dewPointRadCorrSession, RampHeightsComeFromTheSessionOptionsAndCoefficientsFromTheSession) {
    auto holder = std::make_shared<kvOptions::kvOptionsHolder>("app");
    auto session = std::make_shared<meteoSession::MeteoSessionController>("msess0", holder, nullptr, 0);
    session->init(session);
    auto options = session->getOptions();
    ASSERT_TRUE(options);
    options->setDouble("rcorr.begin", 1500.0, false);
    options->setDouble("rcorr.end", 9000.0, false);

    handlerDewPointRadCorr handler(session.get());
    handler.setCoefficients(k1, 0, 1); // replaced by the session's at the run
    telemetryDataClass table(false, false);
    record_t r{};
    r.coordFilt.geopotentialHeight = 20000.0;
    r.coordFilt.geopotentialHeightValid = true;
    r.referenceTime = noon;
    r.referenceTimeValid = true;
    r.humiTemp.temperatureNoRadCorr = -50.0;
    r.humiTemp.temperatureNoRadCorrValid = true;
    r.recalcFlags = reqRadCorrRaw;
    table.telemetry().records().push_back(r);
    int32_t from = 0;
    int32_t to = 0;
    handler.telemetryProcessing(table, from, to);

    EXPECT_EQ(handler.correctionBegin(), 1500.0);
    EXPECT_EQ(handler.correctionEnd(), 9000.0);
    const double expected = -50.0 - handler.radiationCorrection(0, 0, 20000.0, noon, 0);
    EXPECT_TRUE(table.telemetry().records()[0].humiTemp.temperatureValid);
    EXPECT_NEAR(table.telemetry().records()[0].humiTemp.temperature, expected, 1e-9);
    EXPECT_TRUE(std::isfinite(table.telemetry().records()[0].humiTemp.temperature));
}

TEST(dewPointRadCorrNames, NameAndMask) {
    handlerDewPointRadCorr handler(nullptr);
    EXPECT_EQ(handler.handlerName(), "Dew point/rad corr");
    EXPECT_EQ(handlerDewPointRadCorr::flagMask(), stageDewPointRadCorr);
}

} // namespace
