#include "dataContainers/telemetryColumns.h"

#include "dataContainers/telemetryDataClass.h"
#include "support/commaLocales.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

using kvBaseTypes::zmFieldDescriptorStruct;
using kvBaseTypes::zmLocalWeatherStationData_t;
using kvBaseTypes::zmTelemetryRecordStruct;
using meteoSession::columnText;
using meteoSession::getColumnValue;

std::vector<std::string> codesOf(const kvBaseTypes::fieldDescriptorList& list) {
    std::vector<std::string> codes;
    for (const auto& d : list)
        codes.push_back(d.code);
    return codes;
}

class columnTablesTest : public ::testing::Test {
protected:
    void SetUp() override {
        meteoSession::appendColumnDescriptions(telemetry, weather);
        telemetry.records().resize(1);
        weather.records().resize(1);
    }
    const zmFieldDescriptorStruct& tm(const char* code) {
        const auto* d = telemetry.findDescriptor(code);
        EXPECT_NE(d, nullptr) << code;
        return *d;
    }
    const zmFieldDescriptorStruct& lw(const char* code) {
        const auto* d = weather.findDescriptor(code);
        EXPECT_NE(d, nullptr) << code;
        return *d;
    }
    zmTelemetryRecordStruct& rec() { return telemetry.records()[0]; }

    kvBaseTypes::descriptedStrVector<zmTelemetryRecordStruct> telemetry;
    kvBaseTypes::descriptedStrVector<zmLocalWeatherStationData_t> weather;
};

TEST_F(columnTablesTest, listsHaveUniqueCodesInsideTheRecord) {
    struct listCase {
        const kvBaseTypes::fieldDescriptorList& list;
        size_t expectedCount;
        size_t recordSize;
    };
    const listCase cases[] = {
        {telemetry.allDescriptors(), meteoSession::telemetryColumnCount, sizeof(zmTelemetryRecordStruct)},
        {weather.allDescriptors(), meteoSession::localWeatherColumnCount,
         sizeof(zmLocalWeatherStationData_t)},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.list.size(), c.expectedCount);
        std::set<std::string> codes;
        for (const auto& d : c.list) {
            EXPECT_TRUE(codes.insert(d.code).second) << "duplicate " << d.code;
            EXPECT_LE(static_cast<size_t>(d.valueOffset + d.size), c.recordSize) << d.code;
            EXPECT_LT(static_cast<size_t>(d.flagOffset), c.recordSize) << d.code;
            EXPECT_FALSE(d.caption.empty()) << d.code;
        }
    }
    EXPECT_EQ(tm("orig").caption, "Origin flags ");
    EXPECT_EQ(lw("hum").caption, "Humidity-2");
}

TEST_F(columnTablesTest, setMaskQueryReturnsTheDefaultColumnsInTableOrder) {
    EXPECT_EQ(codesOf(telemetry.descriptors(meteoSession::columnSetDefaultView)),
              (std::vector<std::string>{"hphef", "mrts", "spdf", "wsagf", "spd", "wsag", "tmprf", "humf",
                                        "prc", "$flts", "rcdr", "rcaz", "rcel"}));
    EXPECT_EQ(codesOf(weather.descriptors(meteoSession::columnSetDefaultView)),
              (std::vector<std::string>{"spd", "wsag", "tmp", "hum", "prm", "rdsn"}));
    // Every default column is also offered in the menu.
    for (const auto& d : telemetry.descriptors(meteoSession::columnSetDefaultView))
        EXPECT_TRUE(d.viewFlags & meteoSession::columnSetVisibleMenu) << d.code;
    EXPECT_EQ(telemetry.findDescriptor("-eX")->viewFlags, 0);
    EXPECT_EQ(weather.findDescriptor("hwgs")->viewFlags, 0);
}

TEST_F(columnTablesTest, groupsShareOnePresenceFlag) {
    const std::vector<std::vector<const char*>> groups = {{"-eX", "-eY", "-eZ"},    {"lat", "lon", "hwgs"},
                                                          {"-eXf", "-eYf", "-eZf"}, {"latf", "lonf", "hwgsf"},
                                                          {"-esX", "-esY", "-esZ"}, {"rcdr", "rcaz", "rcel"}};
    for (const auto& g : groups)
        for (const char* code : g)
            EXPECT_EQ(tm(code).flagOffset, tm(g[0]).flagOffset) << code;
    EXPECT_EQ(lw("rdsn").flagOffset, lw("prm").flagOffset);
    for (const char* code :
         {"paoff", "paof", "ns0c", "$acnt", "orig", "$recf", "#ext", "#exv", "$spgh", "$spgt"})
        EXPECT_FALSE(tm(code).hasFlag()) << code;
}

// Each column reads the record field it is named after, and only when the
// field's own flag is set.
TEST_F(columnTablesTest, telemetryColumnsReadTheirFields) {
    struct fieldCase {
        const char* code;
        std::function<void(zmTelemetryRecordStruct&, double)> set;
    };
    const std::vector<fieldCase> cases = {
        {"-eY", [](auto& r, double v) { r.coord.ecef.y = v, r.coord.ecefValid = true; }},
        {"hwgs", [](auto& r, double v) { r.coord.wgs84.alt = v, r.coord.wgs84Valid = true; }},
        {"hphe",
         [](auto& r, double v) { r.coord.geopotentialHeight = v, r.coord.geopotentialHeightValid = true; }},
        {"lonf", [](auto& r, double v) { r.coordFilt.wgs84.lon = v, r.coordFilt.wgs84Valid = true; }},
        {"hcorf",
         [](auto& r, double v) { r.coordFilt.heightCorrected = v, r.coordFilt.heightCorrectedValid = true; }},
        {"hphef",
         [](auto& r, double v) {
             r.coordFilt.geopotentialHeight = v, r.coordFilt.geopotentialHeightValid = true;
         }},
        {"mrts", [](auto& r, double v) { r.referenceTime = v, r.referenceTimeValid = true; }},
        {"lsts", [](auto& r, double v) { r.systemTime = v, r.systemTimeValid = true; }},
        {"-esZ", [](auto& r, double v) { r.ecefSpeed.z = v, r.ecefSpeedValid = true; }},
        {"spdf", [](auto& r, double v) { r.windFilt.speed = v, r.windFilt.speedValid = true; }},
        {"spapf",
         [](auto& r, double v) { r.windFilt.dirGradPlain = v, r.windFilt.dirGradPlainValid = true; }},
        {"wsarf", [](auto& r, double v) { r.windFilt.dirRad = v, r.windFilt.dirRadValid = true; }},
        {"wsag", [](auto& r, double v) { r.wind.dirGrad = v, r.wind.dirGradValid = true; }},
        {"wspn", [](auto& r, double v) { r.wind.speedNorth = v, r.wind.speedNorthValid = true; }},
        {"wspef", [](auto& r, double v) { r.windFilt.speedEast = v, r.windFilt.speedEastValid = true; }},
        {"tmp",
         [](auto& r, double v) {
             r.humiTemp.temperatureNoRadCorr = v, r.humiTemp.temperatureNoRadCorrValid = true;
         }},
        {"hum", [](auto& r, double v) { r.humiTemp.humidity = v, r.humiTemp.humidityValid = true; }},
        {"tmpr", [](auto& r, double v) { r.humiTemp.temperature = v, r.humiTemp.temperatureValid = true; }},
        {"tmpf",
         [](auto& r, double v) {
             r.humiTempFilt.temperatureNoRadCorr = v, r.humiTempFilt.temperatureNoRadCorrValid = true;
         }},
        {"tmprf",
         [](auto& r, double v) { r.humiTempFilt.temperature = v, r.humiTempFilt.temperatureValid = true; }},
        {"humf", [](auto& r, double v) { r.humiTempFilt.humidity = v, r.humiTempFilt.humidityValid = true; }},
        {"dewpf",
         [](auto& r, double v) { r.humiTempFilt.dewPoint = v, r.humiTempFilt.dewPointValid = true; }},
        {"prc", [](auto& r, double v) { r.pressureCalc = v, r.pressureCalcValid = true; }},
        {"prm", [](auto& r, double v) { r.pressureMeasured = v, r.pressureMeasuredValid = true; }},
        {"npY", [](auto& r, double v) { r.navi.precisionY = v, r.navi.precisionYValid = true; }},
        {"npXZ", [](auto& r, double v) { r.navi.precisionXZ = v, r.navi.precisionXZValid = true; }},
        {"$flts", [](auto& r, double v) { r.flyTime = v, r.flyTimeValid = true; }},
        {"tird", [](auto& r, double v) { r.tuner.rssi = v, r.tuner.rssiValid = true; }},
        {"vvelf", [](auto& r, double v) { r.verticalVelocityFilt = v, r.verticalVelocityFiltValid = true; }},
        {"rcel", [](auto& r, double v) { r.rae.elevation = v, r.raeValid = true; }},
        {"!fifo", [](auto& r, double v) { r.fifoLoad = v, r.fifoLoadValid = true; }},
    };
    for (const auto& c : cases) {
        zmTelemetryRecordStruct r;
        c.set(r, 123.5);
        const auto value = getColumnValue(r, &tm(c.code));
        EXPECT_TRUE(value.valid) << c.code;
        EXPECT_DOUBLE_EQ(value.value, 123.5) << c.code;
        r.clear();
        EXPECT_FALSE(getColumnValue(r, &tm(c.code)).valid) << c.code;
    }
}

TEST_F(columnTablesTest, columnsWithoutFlagAndSpecialKinds) {
    zmTelemetryRecordStruct r;
    r.addingCounter = 42;
    r.navi.sat1Count = -3;
    r.gradTemp = 0.5;
    r.extended.setNumber(kvBaseTypes::extendedTelemetryRecord::typeBatVoltage, 3.3);
    EXPECT_DOUBLE_EQ(getColumnValue(r, &tm("$acnt")).value, 42.0);
    EXPECT_TRUE(getColumnValue(r, &tm("$acnt")).valid);
    EXPECT_DOUBLE_EQ(getColumnValue(r, &tm("ns1c")).value, -3.0);
    EXPECT_DOUBLE_EQ(getColumnValue(r, &tm("$spgt")).value, 0.5);
    EXPECT_DOUBLE_EQ(getColumnValue(r, &tm("#ext")).value, 1.0);
    EXPECT_FALSE(getColumnValue(r, &tm("#exv")).valid);
    EXPECT_FALSE(getColumnValue(r, nullptr).valid);

    zmLocalWeatherStationData_t w;
    w.pressureMeasuredValid = true;
    w.setSourceName("Mast");
    EXPECT_FALSE(getColumnValue(&w, &lw("rdsn")).valid);
}

TEST(columnValueTest, widthsAndKinds) {
    struct raw_t {
        uint8_t flag = 1;
        float f = 2.5f;
        int16_t i16 = -7;
        int64_t i64 = 1LL << 40;
    } raw;
    using d = zmFieldDescriptorStruct;
    struct valueCase {
        d column;
        bool valid;
        double value;
    };
    const valueCase cases[] = {
        {d(offsetof(raw_t, f), 0, 4, d::kindFloat, "f", "", 0), true, 2.5},
        {d(offsetof(raw_t, i16), 0, 2, d::kindInteger, "i", "", 0), true, -7.0},
        {d(offsetof(raw_t, i64), 0, 8, d::kindInteger, "l", "", 0), true, static_cast<double>(1LL << 40)},
        {d(offsetof(raw_t, f), 0, 3, d::kindFloat, "bad", "", 0), false, 0},
        {d(offsetof(raw_t, i16), 0, 3, d::kindInteger, "bad", "", 0), false, 0},
        {d(offsetof(raw_t, i16), 0, 2, d::kindRaw, "raw", "", 0), false, 0},
    };
    for (const auto& c : cases) {
        const auto v = getColumnValue(&raw, &c.column);
        EXPECT_EQ(v.valid, c.valid) << c.column.code;
        EXPECT_DOUBLE_EQ(v.value, c.value) << c.column.code;
    }
}

static void checkFloatColumnTexts() {
    const std::pair<double, const char*> cases[] = {
        {21.25, "21.25"},       {3.0, "3"}, {0.0, "0"}, {-2.5, "-2.5"}, {100.0, "100"}, {1e-7, "0"},
        {0.000001, "0.000001"},
    };
    for (const auto& [value, text] : cases)
        EXPECT_EQ(meteoSession::floatColumnText(value), text) << value;
}

TEST(floatColumnTextTest, trailingZerosAreDropped) {
    checkFloatColumnTexts();
}

TEST_F(columnTablesTest, telemetryTexts) {
    struct textCase {
        const char* code;
        std::function<void(zmTelemetryRecordStruct&)> set;
        std::string expected;
    };
    const std::vector<textCase> cases = {
        {"tmprf", [](auto& r) { r.humiTempFilt.temperature = 21.25, r.humiTempFilt.temperatureValid = true; },
         "21.25"},
        {"tmprf", [](auto& r) { r.humiTempFilt.temperature = 3.0, r.humiTempFilt.temperatureValid = true; },
         "3"},
        {"tmprf", [](auto& r) { r.humiTempFilt.temperature = 3.0; }, "-"},
        {"mrts", [](auto& r) { r.referenceTime = 3661.9, r.referenceTimeValid = true; }, "01:01:01"},
        {"mrts", [](auto& r) { r.referenceTime = 86400 + 7200, r.referenceTimeValid = true; }, "02:00:00"},
        {"mrts", [](auto& r) { r.referenceTime = 0, r.referenceTimeValid = true; }, "00:00:00"},
        {"mrts", [](auto& r) { r.referenceTime = 100; }, "-"},
        {"lsts", [](auto& r) { r.systemTime = 1700000000.7, r.systemTimeValid = true; },
         "14.11.2023 22:13:20"},
        {"lsts", [](auto&) {}, "-"},
        {"$acnt", [](auto& r) { r.addingCounter = 17; }, "17"},
        {"ns0t", [](auto& r) { r.navi.sat0Type = -2; }, "-2"},
        {"$recf", [](auto& r) { r.recalcFlags = 65; }, "65"},
        {"paof", [](auto& r) { r.wind.plainAngleOffset = -0.75; }, "-0.75"},
        {"#ext",
         [](auto& r) { r.extended.setNumber(kvBaseTypes::extendedTelemetryRecord::typeBatVoltage, 3.3); },
         "Bat voltage"},
        {"#ext", [](auto& r) { r.extended.type = 999; }, "(type 999) unknown"},
    };
    for (const auto& c : cases) {
        rec() = zmTelemetryRecordStruct();
        c.set(rec());
        EXPECT_EQ(columnText(0, tm(c.code), telemetry), c.expected) << c.code;
    }
}

TEST_F(columnTablesTest, extendedValueTextShowsTheWholeExtendedValue) {
    rec().extended.setText(kvBaseTypes::extendedTelemetryRecord::typeSerial, "N1234567");
    EXPECT_EQ(columnText(0, tm("#exv"), telemetry), rec().extended.toText());
    EXPECT_EQ(columnText(0, tm("#ext"), telemetry), rec().extended.typeName());
}

TEST_F(columnTablesTest, localWeatherTexts) {
    auto& w = weather.records()[0];
    EXPECT_EQ(columnText(0, lw("lsts"), weather), "<Invalid time>");
    EXPECT_EQ(columnText(0, lw("rdsn"), weather), "-");
    w.systemTime = 86400.0;
    w.systemTimeValid = true;
    w.pressureMeasured = 1013.2;
    w.pressureMeasuredValid = true;
    w.setSourceName("Station mast");
    EXPECT_EQ(columnText(0, lw("lsts"), weather), "02.01.1970 00:00:00");
    EXPECT_EQ(columnText(0, lw("prm"), weather), "1013.2");
    EXPECT_EQ(columnText(0, lw("rdsn"), weather), "Station mast");
    // A name that fills the field is still read inside the record.
    std::memset(w.sourceName, 'x', sizeof(w.sourceName));
    EXPECT_EQ(columnText(0, lw("rdsn"), weather).size(), sizeof(w.sourceName));
}

TEST_F(columnTablesTest, indexOrColumnOutsideTheTableGivesEmptyText) {
    rec().humiTempFilt.temperatureValid = true;
    EXPECT_EQ(columnText(-1, tm("tmprf"), telemetry), "");
    EXPECT_EQ(columnText(1, tm("tmprf"), telemetry), "");
    zmFieldDescriptorStruct outside = tm("tmprf");
    outside.valueOffset = sizeof(zmTelemetryRecordStruct) - 4;
    EXPECT_EQ(columnText(0, outside, telemetry), "");
    outside = tm("tmprf");
    outside.flagOffset = sizeof(zmTelemetryRecordStruct);
    EXPECT_EQ(columnText(0, outside, telemetry), "");
    outside = tm("tmprf");
    outside.valueOffset = -8;
    EXPECT_EQ(columnText(0, outside, telemetry), "");
}

TEST(telemetryColumnTextTest, readsThroughTheTableWithOrWithoutItsLock) {
    meteoSession::telemetryDataClass table(true, false);
    zmTelemetryRecordStruct r;
    r.humiTempFilt.humidity = 55.5;
    r.humiTempFilt.humidityValid = true;
    table.appendRecord(r, meteoSession::noLockHeld);
    const auto* column = table.telemetry().findDescriptor("humf");
    ASSERT_NE(column, nullptr);
    EXPECT_EQ(meteoSession::telemetryColumnText(table, 0, *column, meteoSession::noLockHeld), "55.5");
    {
        const auto lock = table.lockWrite();
        EXPECT_EQ(meteoSession::telemetryColumnText(table, 0, *column, &lock), "55.5");
        EXPECT_EQ(meteoSession::columnText(table, 0, *column, table.telemetry(), &lock), "55.5");
    }
    EXPECT_EQ(meteoSession::telemetryColumnText(table, 1, *column, meteoSession::noLockHeld), "");
}

} // namespace

// The GUI toolkit switches the process to the user's locale; column texts go
// into tables and files and keep the point.
TEST_F(columnTablesTest, numberTextsIgnoreTheProcessLocale) {
    for (const char* name : kvTest::commaLocales) {
        SCOPED_TRACE(name);
        kvTest::scopedLocale locale(name);
        ASSERT_TRUE(locale.commaActive()) << name << " is missing; scripts/setup.sh generates it";
        checkFloatColumnTexts();
        rec() = zmTelemetryRecordStruct();
        rec().humiTempFilt.temperature = -21.25;
        rec().humiTempFilt.temperatureValid = true;
        rec().wind.plainAngleOffset = 0.5;
        rec().extended.setNumber(kvBaseTypes::extendedTelemetryRecord::typeBatVoltage, 3.3);
        EXPECT_EQ(columnText(0, tm("tmprf"), telemetry), "-21.25");
        EXPECT_EQ(columnText(0, tm("paof"), telemetry), "0.5");
        EXPECT_EQ(columnText(0, tm("#exv"), telemetry), rec().extended.toText());
        EXPECT_NE(rec().extended.toText().find("3.3"), std::string::npos) << rec().extended.toText();
    }
}
