#include "dataContainers/sessionAttributes.h"

#include "dataContainers/telemetryDataClass.h"
#include "options/kvOptionsHolder.h"
#include "utilities/timeUtils.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace {

using kvBaseTypes::zmTelemetryRecordStruct;
using meteoSession::sessionAttributes;
namespace keys = meteoSession::attributeKeys;

// ---- formulas

TEST(meteoFormulasTest, dewPoint) {
    struct dewCase {
        double t, rh, expected, tolerance;
    };
    const dewCase cases[] = {
        {20, 0, -99.9, 0}, {20, -5, -99.9, 0},   {20, 100, 20, 0},
        {20, 120, 20, 0},  {20, 50, 9.27, 0.01}, {-10, 80, -12.779, 0.001},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(meteoSession::calcDewPoint(c.t, c.rh), c.expected, c.tolerance) << c.t << " " << c.rh;
}

TEST(meteoFormulasTest, saturationAndVapourPressure) {
    // The formula's steam point is 373.16 K: there it gives the standard 1013.246 hPa exactly.
    EXPECT_NEAR(meteoSession::saturationPressureGoffGratch(100.01), 1013.246, 1e-6);
    EXPECT_NEAR(meteoSession::saturationPressureGoffGratch(100.0), 1012.884, 1e-3);
    EXPECT_NEAR(meteoSession::saturationPressureGoffGratch(0.0), 6.107, 0.005);
    EXPECT_NEAR(meteoSession::calcVapourPressure(1.0, 0.0), 6.1078, 1e-12);
    EXPECT_NEAR(meteoSession::calcVapourPressure(0.5, 20.0), 0.5 * 6.1078 * std::exp(17.2695 * 20 / 257.3),
                1e-12);
}

TEST(meteoFormulasTest, pressureAtHeight) {
    // No height change keeps the pressure; going up lowers it.
    EXPECT_NEAR(meteoSession::pressureAtHeight(1000, 100, 100, 50, 15), 1000, 1e-9);
    const double up = meteoSession::pressureAtHeight(1000, 0, 100, 50, 15);
    EXPECT_LT(up, 1000);
    EXPECT_NEAR(up, 988.2, 0.3);
    // Dry air: the pure barometric factor.
    EXPECT_NEAR(meteoSession::pressureAtHeight(1000, 0, 100, 0, 15), 1000 * std::exp(-3.41632 / 288.15),
                1e-9);
}

TEST(meteoFormulasTest, delayAndRange) {
    EXPECT_NEAR(meteoSession::delayToRange(1000), 149.845, 1e-3);
    EXPECT_NEAR(meteoSession::rangeToDelay(meteoSession::delayToRange(1000)), 1000, 1e-9);
    EXPECT_EQ(meteoSession::delayToRange(0), 0);
}

// ---- attributes

class sessionAttributesTest : public ::testing::Test {
protected:
    void SetUp() override { table.setOptions(holder, meteoSession::noLockHeld); }

    static zmTelemetryRecordStruct flightRecord(double height, double refTime, double flyTime) {
        zmTelemetryRecordStruct r;
        r.coordFilt.geopotentialHeight = height;
        r.coordFilt.geopotentialHeightValid = true;
        r.referenceTime = refTime;
        r.referenceTimeValid = true;
        r.flyTime = flyTime;
        r.flyTimeValid = true;
        return r;
    }

    meteoSession::telemetryDataClass table{false, false};
    std::shared_ptr<kvOptions::kvOptionsHolder> holder =
        std::make_shared<kvOptions::kvOptionsHolder>("session");
    sessionAttributes attrs{table};
};

TEST(sessionAttributesNoHolderTest, defaultsAndNoOpSetters) {
    meteoSession::telemetryDataClass table(false, false);
    sessionAttributes attrs(table);
    attrs.flyOutDate(1700000000, false);
    attrs.setFlyEndText("x");
    attrs.sondeCode("sn", 5);
    attrs.calcFlyStatistics(meteoSession::noLockHeld, true);
    EXPECT_EQ(attrs.flyOutDate(), 0.0);
    EXPECT_EQ(attrs.flyOutDateBySonde(), 0.0);
    EXPECT_EQ(attrs.fo_flyTimeBeginOfDay(), 0.0);
    EXPECT_EQ(attrs.fo_fromHeight(), -1);
    EXPECT_EQ(attrs.fo_toHeight(), -1);
    EXPECT_EQ(attrs.fo_distance(), -1);
    EXPECT_EQ(attrs.fo_flyTime(), -1);
    EXPECT_EQ(attrs.flyEndCause(), kvBaseTypes::fccNone);
    EXPECT_EQ(attrs.flyEndText(), "");
    EXPECT_EQ(attrs.flyUid(), "");
    EXPECT_EQ(attrs.readSondeCode("sn", [](const std::string&) { return int64_t{7}; }), -1);
    EXPECT_EQ(attrs.nominalLaunchHour(), 0.0);
    // The table's own check values serve directly.
    EXPECT_FALSE(attrs.checkTemp().valid);
    table.setCheckTemperatureValue(12.5);
    table.setCheckHumidityValue(0);
    EXPECT_TRUE(attrs.checkTemp().valid);
    EXPECT_EQ(attrs.checkTemp().value, 12.5);
    EXPECT_TRUE(attrs.checkHumi().valid);
}

TEST_F(sessionAttributesTest, flyOutDateOnlyIfZeroKeepsAStoredDate) {
    attrs.flyOutDate(1000, true);
    EXPECT_EQ(attrs.flyOutDate(), 1000);
    attrs.flyOutDate(2000, true);
    EXPECT_EQ(attrs.flyOutDate(), 1000);
    attrs.flyOutDate(3000, false);
    EXPECT_EQ(attrs.flyOutDate(), 3000);
    EXPECT_EQ(holder->getDouble(keys::flyOutDate, 0.0), 3000);

    attrs.flyOutDateBySonde(0.5, true); // not above 1: still counts as unset
    attrs.flyOutDateBySonde(5000, true);
    EXPECT_EQ(attrs.flyOutDateBySonde(), 5000);
    EXPECT_EQ(attrs.flyOutDateEffective(), 5000);
    attrs.flyOutDateBySonde(0, false);
    EXPECT_EQ(attrs.flyOutDateEffective(), 3000);
}

TEST_F(sessionAttributesTest, launchTimeOfDayAndBeginTime) {
    attrs.flyOutDate(kvUtils::dateToTime(2024, 5, 10), false);
    attrs.fo_flyTimeBegin(86400 + 3600); // a reference time continued past midnight
    EXPECT_EQ(attrs.fo_flyTimeBeginOfDay(), 3600);
    EXPECT_EQ(attrs.flyBeginTime(), kvUtils::dateToTime(2024, 5, 10) + 3600);
    zmTelemetryRecordStruct r;
    r.referenceTime = 100; // presence is not tested
    EXPECT_EQ(attrs.recordTime(r), kvUtils::dateToTime(2024, 5, 10) + 100);
}

// A record's instant is on the flight's date (the sonde's when it sent one)
// and counts on from the launch past midnight; the station's date counts only
// without a sonde date.
TEST_F(sessionAttributesTest, recordTimeIsTheFlightsInstant) {
    const double day = kvUtils::dateToTime(2024, 5, 10);
    const double halfYearLater = kvUtils::dateToTime(2024, 11, 10);
    struct recordCase {
        const char* what;
        double stationDate, sondeDate; // 0: none
        double launch;                 // reference time of the launch; -1: not known yet
        double reference;              // the record's reference time
        double expected;
    };
    const recordCase cases[] = {
        {"station clock on another day", halfYearLater, day, -1, 11 * 3600, day + 11 * 3600},
        {"launched 23:50, record 00:10 not yet continued", day, 0, 23 * 3600 + 50 * 60, 600, day + 86400 + 600},
        {"both", halfYearLater, day, 23 * 3600 + 50 * 60, 600, day + 86400 + 600},
    };
    for (const recordCase& c : cases) {
        SCOPED_TRACE(c.what);
        attrs.flyOutDate(c.stationDate, false);
        attrs.flyOutDateBySonde(c.sondeDate, false);
        if (c.launch >= 0)
            attrs.fo_flyTimeBegin(c.launch);
        else
            holder->removeKey(keys::flyTimeBegin);
        zmTelemetryRecordStruct r;
        r.referenceTime = c.reference;
        EXPECT_EQ(attrs.recordTime(r), c.expected);
    }
}

TEST_F(sessionAttributesTest, nominalLaunchHourRounding) {
    const double day = kvUtils::dateToTime(2024, 5, 10);
    struct hourCase {
        double launch, expected;
    };
    const hourCase cases[] = {
        {11 * 3600 + 19 * 60 + 59, day + 11 * 3600},
        {11 * 3600 + 20 * 60, day + 12 * 3600},
        {11 * 3600, day + 11 * 3600},
        {23 * 3600 + 45 * 60, kvUtils::dateToTime(2024, 5, 11)},
        {0, day},
    };
    attrs.flyOutDate(day, false);
    for (const auto& c : cases) {
        attrs.fo_flyTimeBegin(c.launch);
        EXPECT_EQ(attrs.nominalLaunchHour(), c.expected) << c.launch;
    }
    // The sonde's date wins over the station's.
    attrs.flyOutDateBySonde(kvUtils::dateToTime(2024, 5, 9), false);
    attrs.fo_flyTimeBegin(6 * 3600 + 25 * 60);
    EXPECT_EQ(attrs.nominalLaunchHour(), kvUtils::dateToTime(2024, 5, 9) + 7 * 3600);
}

TEST_F(sessionAttributesTest, flightEndAttributes) {
    attrs.setFlyEndCause(kvBaseTypes::fccInterruptedByOperator);
    EXPECT_EQ(holder->getLLong(keys::flyEndCause, int64_t{0}), 13);
    EXPECT_EQ(attrs.flyEndCause(), kvBaseTypes::fccInterruptedByOperator);
    for (int64_t unknown : {int64_t{12}, int64_t{99}, int64_t{-1}, int64_t{1} << 40}) {
        holder->setLLong(keys::flyEndCause, unknown, false);
        EXPECT_EQ(attrs.flyEndCause(), kvBaseTypes::fccNone) << unknown;
    }
    attrs.setFlyEndText("burst at 30 km");
    attrs.setFlyUid("uid-1");
    EXPECT_EQ(attrs.flyEndText(), "burst at 30 km");
    EXPECT_EQ(attrs.flyUid(), "uid-1");
    EXPECT_EQ(holder->getString(keys::flyUid, std::string()), "uid-1");
}

TEST_F(sessionAttributesTest, checkValuesFallBackToTheTable) {
    struct checkCase {
        double stored, tableValue, expected;
        bool present;
    };
    const checkCase tempCases[] = {
        {-150, 12.5, 12.5, true}, {-1000, -1000, -1000, false}, {5, 12.5, 5, true}, {-100, 1, -100, false}};
    for (const auto& c : tempCases) {
        holder->setDouble(keys::checkTemp, c.stored, false);
        table.setCheckTemperatureValue(c.tableValue);
        EXPECT_EQ(attrs.checkTemp().value, c.expected) << c.stored;
        EXPECT_EQ(attrs.checkTemp().valid, c.present) << c.stored;
    }
    const checkCase humiCases[] = {
        {0, 40, 0, true}, {-1, 40, 40, true}, {-1, -1000, -1000, false}, {70, 40, 70, true}};
    for (const auto& c : humiCases) {
        holder->setDouble(keys::checkHumi, c.stored, false);
        table.setCheckHumidityValue(c.tableValue);
        EXPECT_EQ(attrs.checkHumi().value, c.expected) << c.stored;
        EXPECT_EQ(attrs.checkHumi().valid, c.present) << c.stored;
    }
}

TEST_F(sessionAttributesTest, captureCheckValues) {
    zmTelemetryRecordStruct first;
    first.humiTempFilt.temperatureNoRadCorr = 30;
    first.humiTempFilt.temperatureNoRadCorrValid = true;
    first.humiTempFilt.humidity = 30;
    first.humiTempFilt.humidityValid = true;
    table.appendRecord(first, meteoSession::noLockHeld);
    // The first record alone never counts.
    EXPECT_FALSE(attrs.captureCheckValues());
    EXPECT_EQ(table.checkTemperatureValue(), -1000.0);
    EXPECT_EQ(table.checkHumidityValue(), -1000.0);

    zmTelemetryRecordStruct raw;
    raw.humiTemp.temperatureNoRadCorr = 11;
    raw.humiTemp.temperatureNoRadCorrValid = true;
    raw.humiTemp.humidity = 61;
    raw.humiTemp.humidityValid = true;
    table.appendRecord(raw, meteoSession::noLockHeld);
    zmTelemetryRecordStruct half; // humidity missing: skipped
    half.humiTempFilt.temperatureNoRadCorr = 99;
    half.humiTempFilt.temperatureNoRadCorrValid = true;
    half.humiTempFilt.humidity = 99;
    table.appendRecord(half, meteoSession::noLockHeld);
    EXPECT_TRUE(attrs.captureCheckValues());
    EXPECT_EQ(table.checkTemperatureValue(), 11);
    EXPECT_EQ(table.checkHumidityValue(), 61);

    zmTelemetryRecordStruct filtered = raw; // filtered values win over the raw ones
    filtered.humiTempFilt.temperatureNoRadCorr = 12;
    filtered.humiTempFilt.temperatureNoRadCorrValid = true;
    filtered.humiTempFilt.humidity = 62;
    filtered.humiTempFilt.humidityValid = true;
    table.appendRecord(filtered, meteoSession::noLockHeld);
    EXPECT_TRUE(attrs.captureCheckValues());
    EXPECT_EQ(table.checkTemperatureValue(), 12);
    EXPECT_EQ(table.checkHumidityValue(), 62);
}

TEST_F(sessionAttributesTest, statisticsOfASingleLaunchRecord) {
    table.appendRecord(flightRecord(150, 3600, 0), meteoSession::noLockHeld);
    table.startIndex(0, meteoSession::noLockHeld);
    attrs.calcFlyStatistics(meteoSession::noLockHeld, false);
    EXPECT_EQ(attrs.fo_fromHeight(), 150);
    EXPECT_EQ(attrs.fo_toHeight(), 150);
    EXPECT_EQ(attrs.fo_flyTime(), 0);
    EXPECT_EQ(attrs.fo_distance(), -1);
    EXPECT_EQ(attrs.fo_flyTimeBeginOfDay(), 3600);
    EXPECT_EQ(attrs.flyOutDateBySonde(), 0.0);
    EXPECT_FALSE(holder->getValue(keys::checkTemp));
}

TEST_F(sessionAttributesTest, statisticsOfAFlight) {
    zmTelemetryRecordStruct dated = flightRecord(100, 3500, 0);
    dated.extended.setDate(kvBaseTypes::extendedTelemetryRecord::typeNowDate, 9, 5, 24);
    table.appendRecord(dated, meteoSession::noLockHeld);
    table.appendRecord(flightRecord(120, 3600, 0), meteoSession::noLockHeld);
    zmTelemetryRecordStruct top = flightRecord(25000, 9600, 6000);
    top.rae.range = 2000;
    top.rae.elevation = 60;
    top.raeValid = true;
    table.appendRecord(top, meteoSession::noLockHeld);
    table.appendRecord(flightRecord(24000, 9700, 6100),
                       meteoSession::noLockHeld); // falling, after the final record
    table.startIndex(1, meteoSession::noLockHeld);
    table.setEndIndex(2, meteoSession::noLockHeld);
    table.setCheckTemperatureValue(14.5);
    table.setCheckHumidityValue(55);

    attrs.calcFlyStatistics(meteoSession::noLockHeld, false);
    EXPECT_EQ(attrs.fo_fromHeight(), 120);
    EXPECT_EQ(attrs.fo_toHeight(), 25000);
    EXPECT_EQ(attrs.fo_flyTime(), 6000);
    EXPECT_NEAR(attrs.fo_distance(), 1000, 1e-9);
    EXPECT_EQ(attrs.flyOutDateBySonde(), kvUtils::dateToTime(2024, 5, 9));
    EXPECT_EQ(attrs.fo_flyTimeBeginOfDay(), 3600);
    EXPECT_EQ(holder->getDouble(keys::checkTemp, 0.0), 14.5);
    EXPECT_EQ(holder->getDouble(keys::checkHumi, 0.0), 55);

    // Known launch time and sonde date stay unless forced.
    attrs.fo_flyTimeBegin(1800);
    attrs.flyOutDateBySonde(kvUtils::dateToTime(2020, 1, 1), false);
    attrs.calcFlyStatistics(meteoSession::noLockHeld, false);
    EXPECT_EQ(attrs.fo_flyTimeBeginOfDay(), 1800);
    EXPECT_EQ(attrs.flyOutDateBySonde(), kvUtils::dateToTime(2020, 1, 1));
    {
        const auto lock = table.lockRead();
        attrs.calcFlyStatistics(&lock, true);
    }
    EXPECT_EQ(attrs.fo_flyTimeBeginOfDay(), 3600);
    EXPECT_EQ(attrs.flyOutDateBySonde(), kvUtils::dateToTime(2024, 5, 9));
}

TEST_F(sessionAttributesTest, statisticsWithoutLaunchOrWithAFinalBeforeTheLaunch) {
    zmTelemetryRecordStruct noHeight;
    table.appendRecord(noHeight, meteoSession::noLockHeld);
    table.appendRecord(flightRecord(300, 4000, 50), meteoSession::noLockHeld);
    table.appendRecord(flightRecord(400, 4100, 150), meteoSession::noLockHeld);
    attrs.calcFlyStatistics(meteoSession::noLockHeld, false);
    EXPECT_EQ(attrs.fo_fromHeight(), -1); // no launch yet
    EXPECT_EQ(attrs.fo_toHeight(), 400);  // the last record
    EXPECT_EQ(attrs.fo_flyTimeBeginOfDay(), 0.0);

    table.startIndex(2, meteoSession::noLockHeld);
    table.setEndIndex(1, meteoSession::noLockHeld); // below the start: the last record serves
    attrs.calcFlyStatistics(meteoSession::noLockHeld, false);
    EXPECT_EQ(attrs.fo_fromHeight(), 400);
    EXPECT_EQ(attrs.fo_toHeight(), 400);
    EXPECT_EQ(table.finalIndex(), -1);
}

TEST(flyStatisticsTest, impossibleSondeDateIsNotStored) {
    std::vector<zmTelemetryRecordStruct> records(2);
    records[0].extended.setDate(kvBaseTypes::extendedTelemetryRecord::typeNowDate, 0, 13, 24);
    const auto stats = meteoSession::computeFlyStatistics(records, 1, -1, true);
    EXPECT_FALSE(stats.sondeDate.has_value());
    EXPECT_FALSE(meteoSession::computeFlyStatistics({}, 0, 0, true).sondeDate.has_value());
}

TEST_F(sessionAttributesTest, endTimeAddsTheFlightTimeOfTheFinalRecord) {
    const double day = kvUtils::dateToTime(2024, 5, 10);
    attrs.flyOutDate(day, false);
    EXPECT_EQ(attrs.endTime(), day); // empty table
    table.appendRecord(flightRecord(100, 3600, 0), meteoSession::noLockHeld);
    table.appendRecord(flightRecord(200, 3700, 100), meteoSession::noLockHeld);
    table.appendRecord(flightRecord(300, 3800, 200), meteoSession::noLockHeld);
    EXPECT_EQ(attrs.endTime(), day); // start and final unset: not below each other
    table.startIndex(0, meteoSession::noLockHeld);
    table.setEndIndex(1, meteoSession::noLockHeld);
    EXPECT_EQ(attrs.endTime(), day + 100);
    table.setEndIndex(50, meteoSession::noLockHeld); // beyond the table: the last record
    EXPECT_EQ(attrs.endTime(), day + 200);
}

TEST_F(sessionAttributesTest, endTimeIsTheLaunchInstantPlusTheFlightTime) {
    // Launched 2024-02-28 23:50:00, a flight of 1 h 39 min: the end is 2024-02-29 01:29:00.
    attrs.flyOutDate(kvUtils::dateToTime(2024, 2, 28), false);
    attrs.fo_flyTimeBegin(23 * 3600.0 + 50 * 60.0);
    table.appendRecord(flightRecord(100, 85800, 0), meteoSession::noLockHeld);
    table.appendRecord(flightRecord(200, 1740, 5940), meteoSession::noLockHeld);
    table.startIndex(0, meteoSession::noLockHeld);
    table.setEndIndex(1, meteoSession::noLockHeld);
    EXPECT_EQ(attrs.endTime(), kvUtils::dateToTime(2024, 2, 29) + 1 * 3600.0 + 29 * 60.0);
}

TEST_F(sessionAttributesTest, sondeCodes) {
    int lookups = 0;
    const meteoSession::sondeCodeLookup_t lookup = [&lookups](const std::string& name) {
        ++lookups;
        return name == "sn" ? int64_t{42} : int64_t{0};
    };
    EXPECT_EQ(attrs.readSondeCode("sn", nullptr), -1);
    EXPECT_EQ(attrs.readSondeCode("sn", lookup), 42);
    attrs.sondeCode("sn", -5);
    EXPECT_EQ(holder->getLLong("sondeCode.sn", int64_t{0}), -5);
    EXPECT_EQ(attrs.readSondeCode("sn", lookup), -5);
    EXPECT_EQ(lookups, 1);
    attrs.sondeCode("sn", -100000); // below the lowest code: treated as not stored
    EXPECT_EQ(attrs.readSondeCode("sn", lookup), 42);
}

} // namespace
