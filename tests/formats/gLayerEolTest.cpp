// The ground-layer telegram and the EOL files: fixed columns, TABs and CR LF,
// and '.' as decimal point under a locale whose own is a comma.
#include "messageTestSupport.h"
#include "support/commaLocales.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace {

using namespace messageTest;

class stationFiles : public writerFixture {
protected:
    // Written again under a comma locale: the same bytes.
    std::string writeBoth(const std::string& formatId, const std::shared_ptr<telemetryDataClass>& table) {
        const std::string text = write(formatId, table);
        kvTest::scopedLocale comma("de_DE.UTF-8");
        EXPECT_TRUE(comma.commaActive());
        EXPECT_EQ(write(formatId, table), text) << formatId;
        return text;
    }
};

TEST_F(stationFiles, GroundLayer) {
    flight_t f;
    f.topPressure = 500;
    auto table = makeFixture(f);
    // Height in decametres, pressure, speed, direction, temperature, humidity, dew-point deficit.
    EXPECT_EQ(writeBoth("glayer", table), "GROUND LAYER 27612 10071\r\n"
                                          " 101001.3  5 250  14.4  79  3.5\r\n"
                                          " 20 989.5  5 250  13.7  78  3.6\r\n"
                                          " 30 977.7  5 250  13.1  78  3.7\r\n"
                                          " 40 966.1  5 250  12.4  77  3.8\r\n"
                                          " 50 954.6  5 250  11.8  77  3.9\r\n"
                                          " 60 943.2  5 250  11.1  76  4.0\r\n"
                                          " 70 931.9  5 250  10.4  75  4.1\r\n"
                                          " 80 920.8  2 250   9.8  75  4.1\r\n"
                                          " 90 909.7  5 250   9.1  74  4.2\r\n"
                                          "100 898.7  5 250   8.5  74  4.3\r\n"
                                          "200 795.0  5 250   2.0  68  5.2\r\n"
                                          "400 616.4  5 250 -11.0  56  6.9=");
    // Missing values are solidi of their column's width.
    for (auto& r : table->telemetry().records()) {
        r.humiTemp.temperatureValid = r.humiTempFilt.temperatureValid = false;
        r.humiTemp.temperatureNoRadCorrValid = r.humiTempFilt.temperatureNoRadCorrValid = false;
        r.windFilt.dirGradValid = r.wind.dirGradValid = false;
    }
    const std::string text = write("glayer", table);
    EXPECT_NE(text.find("\r\n 20 989.5  5//////////  78/////\r\n"), std::string::npos) << text;
    setConfig("glayer", "hdr-e", std::string("NNNN"));
    EXPECT_EQ(write("glayer", table).substr(text.size()), "\r\nNNNN");
    // Below 100 m above the station there is no level.
    table->setEndIndex(10, meteoSession::noLockHeld);
    bool ok = true;
    std::string error;
    EXPECT_EQ(write("glayer", table, false, &ok, &error), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "Not enough data for building telegram");
}

TEST_F(stationFiles, EolFiles) {
    flight_t f;
    f.topPressure = 1010;
    auto table = makeFixture(f);
    auto a = table->options();
    for (const auto& [key, value] : std::map<std::string, double>{{"probe.decoder.coef.A", 1.5},
                                                                  {"probe.decoder.coef.B", -2.25},
                                                                  {"probe.decoder.coef.C", 3},
                                                                  {"probe.decoder.coef.R01", 0.125},
                                                                  {"probe.decoder.coef.R02", 12},
                                                                  {"probe.decoder.coef.n", 1}})
        a->setDouble(key, value, false);
    a->setDouble("station.pos.alt", 12.4, false);
    a->setDouble("check.temp", 14.6, false);
    EXPECT_EQ(
        writeBoth("eol.info", table),
        "StationSynopticIndex:\t27612\r\nStationLongitude:\t37.620\r\nStationLattitude:\t55.750\r\n"
        "StationHeightAboveSeaLevel:\t0\r\nRadarAboveStationExeeding:\t12\r\nOnGroundPressure:\t1013.2\r\n"
        "OnGroundWindDirection:\t240\r\nOnGroundWindVelocity:\t3\r\nOnGroundHumidityError:\t0.0\r\n"
        "OnGroundTemperatureError:\t0.0\r\nStartYear:\t2024\r\nStartMonth:\t05\r\nStartDay:\t10\r\n"
        "StartHour:\t06\r\nStartMinute:\t30\r\nNebulosityCode:\t71564\r\nRadioZondType:\t27\r\n"
        "SondeTDeltaAtSetup:\t-0.4\r\nSondeUDeltaAtSetup:\t/////\r\nSondeTDeltaAtLaunch:\t0.0\r\n"
        "SondeUDeltaAtLaunch:\t0.0\r\nSondeSerialNumber:\tK1234567/S89\r\nZondL616Type:\t12345\r\n"
        "CoeffA:\t1.50000\r\nCoeffB:\t-2.25\r\nCoeffC:\t3.000\r\nCoeffR1:\t0.1250\r\nCoeffR2:\t12.0000\r\n"
        "\r\n");
    // The first record of the range gives way to the surface line; the last has no temperature.
    EXPECT_EQ(writeBoth("eol.tu", table),
              "0.00\t15.0\t80.0\r\n1.00\t15.0\t80.0\r\n2.00\t14.9\t79.9\r\n3.00\t14.9\t79.9\r\n"
              "4.00\t14.9\t79.9\r\n5.00\t14.8\t79.9\r\n6.00\t-9999.0\t79.8\r\n\r\n");
    setConfig("eol.tu", "tempType", int64_t{5});
    EXPECT_EQ(write("eol.tu", table).substr(0, 35), "0.00\t15.0\t80.0\r\n1.00\t-9999.0\t80.0\r\n");

    // Coordinates: records with locator data only, after the launch pad's line.
    auto& records = table->telemetry().records();
    for (size_t i = 0; i < records.size(); i += 2) {
        records[i].rae = {100.0 * static_cast<double>(i), 10, 45};
        records[i].raeValid = true;
    }
    EXPECT_EQ(writeBoth("eol.crd", table),
              "0.00\t0.0\t0.1745329\t0.7853982\r\n2.00\t200.0\t0.1745329\t0.7853982\r\n"
              "4.00\t400.0\t0.1745329\t0.7853982\r\n6.00\t600.0\t0.1745329\t0.7853982\r\n");
    a->setDouble("station.launchpad.az", 10, false);
    a->setDouble("station.launchpad.el", 0, false);
    a->setDouble("station.launchpad.sr", 0, false);
    EXPECT_EQ(write("eol.crd", table).substr(0, 34), "0.00\t0.0\t0.1745329\t0.0000000\r\n2.00");

    // "endType" 1 goes on past the final index to the table's last record.
    table->setEndIndex(4, meteoSession::noLockHeld);
    const auto lines = [&] {
        const std::string text = write("eol.tu", table);
        return std::count(text.begin(), text.end(), '\n');
    };
    setConfig("eol.tu", "tempType", int64_t{0});
    EXPECT_EQ(lines(), 6);
    setConfig("eol.tu", "endType", int64_t{1});
    EXPECT_EQ(lines(), 8);

    // One record in the work range: nothing at all.
    table->setEndIndex(table->beginIndex(), meteoSession::noLockHeld);
    bool ok = true;
    EXPECT_EQ(write("eol.info", table, false, &ok), "");
    EXPECT_FALSE(ok);
}

} // namespace
