// The storm and layer telegrams of flights whose winds the tests set.
#include "formats/storm/stormFileFormat.h"
#include "messageTestSupport.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace {

using namespace messageTest;

// Launched on the 12th at 06:00 UTC: the term code 1206.
std::shared_ptr<telemetryDataClass> flightOn12th(double topPressure) {
    flight_t f;
    f.topPressure = topPressure;
    f.date = flightDate + 2 * 86400.0;
    f.launchOfDay = 6 * 3600.0;
    return makeFixture(f);
}

void setWind(record_t& r, double speed, double direction) {
    for (auto* w : {&r.wind, &r.windFilt}) {
        w->speed = speed;
        w->speedValid = true;
        w->dirGrad = direction;
        w->dirGradValid = true;
    }
}

class stormTelegram : public writerFixture {
protected:
    // Calm up to 13 km but for the record at 12340 m.
    std::shared_ptr<telemetryDataClass> sounding(double speed = 45.2, double direction = 270.4) {
        auto table = flightOn12th(150);
        for (auto& r : table->telemetry().records())
            setWind(r, 10, 200);
        storm = &table->telemetry().records()[recordNear(*table, 12340)];
        EXPECT_DOUBLE_EQ(storm->coordFilt.geopotentialHeight, 12340);
        setWind(*storm, speed, direction);
        return table;
    }
    record_t* storm = nullptr;
};

TEST_F(stormTelegram, ExampleLine) {
    EXPECT_EQ(write("storm", sounding()), "STORM 27612 12063 11111 61234 62745");
    setConfig("storm", "hdr-b", std::string("ZCZC "));
    setConfig("storm", "hdr-e", std::string("NNNN"));
    EXPECT_EQ(write("storm", sounding()), "ZCZC STORM 27612 12063 11111 61234 62745\r\nNNNN");
}

TEST_F(stormTelegram, WindGroups) {
    struct wind_t {
        double speed, direction;
        bool valid;
        const char* group;
    };
    for (const wind_t w : {wind_t{45.2, 270.4, true, "62745"},
                           {104.6, 123, true, "66205"},
                           {99.6, 270, true, "67700"},
                           {40, 356, true, "63640"},
                           {45.2, 270, false, "6//45"}})
        EXPECT_EQ(formats::stormFileFormat::windGroup(w.speed, w.direction, w.valid), w.group) << w.speed;
}

TEST_F(stormTelegram, ThresholdCeilingAndMissingValues) {
    // Exactly the threshold at exactly the ceiling is a storm.
    auto table = sounding(40, 90);
    table->options()->setDouble("storm.height", 12340, false);
    EXPECT_EQ(write("storm", table), "STORM 27612 12063 11111 61234 60940");
    // A direction that is not valid writes solidi.
    storm->windFilt.dirGradValid = false;
    EXPECT_EQ(write("storm", table), "STORM 27612 12063 11111 61234 6//40");
    // Just below the threshold, or above the ceiling: no telegram.
    table->options()->setDouble("storm.speed", 40.1, false);
    bool ok = true;
    std::string error;
    EXPECT_EQ(write("storm", table, false, &ok, &error), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "Conditions are not met");
    table->options()->setDouble("storm.speed", 40, false);
    table->options()->setDouble("storm.height", 12339, false);
    EXPECT_EQ(write("storm", table, false, &ok, &error), "");
    EXPECT_EQ(error, "Conditions are not met");
    // A storm level without height is passed over.
    table->options()->setDouble("storm.height", 16000, false);
    storm->coordFilt.geopotentialHeightValid = false;
    EXPECT_EQ(write("storm", table, false, &ok, &error), "");
    EXPECT_EQ(error, "Conditions are not met");
}

TEST_F(stormTelegram, NotEnoughData) {
    auto table = sounding();
    table->setEndIndex(table->beginIndex() + 9, meteoSession::noLockHeld);
    bool ok = true;
    std::string error;
    EXPECT_EQ(write("storm", table, false, &ok, &error), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "Not enough data for building telegramm");
    // No options source at all.
    table->setOptions(nullptr, meteoSession::noLockHeld);
    EXPECT_EQ(write("storm", table, false, &ok, &error), "");
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "Not enough data for building telegram");
    EXPECT_EQ(write("layer", table, false, &ok, &error), "");
    EXPECT_EQ(error, "Not enough data for building telegram");
    EXPECT_EQ(write("glayer", table, false, &ok, &error), "");
    EXPECT_EQ(error, "Not enough data for building telegram");
}

class layerTelegram : public writerFixture {
protected:
    // Up to 3.6 km: 274° at 15.7 m/s below 2250 m, 283° at 20.2 m/s above.
    std::shared_ptr<telemetryDataClass> sounding() {
        auto table = flightOn12th(650);
        for (auto& r : table->telemetry().records())
            if (r.coordFilt.geopotentialHeight < 2250)
                setWind(r, 15.7, 274);
            else
                setWind(r, 20.2, 283);
        return table;
    }
};

TEST_F(layerTelegram, ExampleLines) {
    const std::string expected = "LAYER 27612 12060 12715 22820=\r\nLAYER 27612 12060 12756 22872=";
    auto table = sounding();
    EXPECT_EQ(write("layer", table), expected);
    // A record without height below the first level keeps every later level.
    auto& records = table->telemetry().records();
    records[recordNear(*table, 600)].coordFilt.geopotentialHeightValid = false;
    records[recordNear(*table, 1500) + 1].coordFilt.geopotentialHeightValid = false;
    EXPECT_EQ(write("layer", table), expected);
}

// A station above the lower standard heights: the heights the sounding
// crossed have their groups, those below the station none. Winds by hand:
// 283° 20.2 m/s (72.7 km/h) up to 9 km, 254° 24.5 m/s (88.2 km/h) above.
TEST_F(layerTelegram, StationsAboveTheLowerHeights) {
    struct row_t {
        double stationHeight; // m
        const char* expected;
    };
    const row_t rows[] = {
        {1600, "LAYER 27612 12060 22820 32820 42524=\r\nLAYER 27612 12060 22872 32872 42588="},
        {4000, "LAYER 27612 12060 32820 42524=\r\nLAYER 27612 12060 32872 42588="},
    };
    for (const row_t& row : rows) {
        SCOPED_TRACE(row.stationHeight);
        flight_t f;
        f.stationPressure = icaoPressure(row.stationHeight);
        f.topPressure = 150; // about 13.6 km
        f.date = flightDate + 2 * 86400.0;
        f.launchOfDay = 6 * 3600.0;
        auto table = makeFixture(f);
        for (auto& r : table->telemetry().records())
            if (r.coordFilt.geopotentialHeight < 9000)
                setWind(r, 20.2, 283);
            else
                setWind(r, 24.5, 254);
        EXPECT_EQ(write("layer", table), row.expected);
    }
}

TEST_F(layerTelegram, DescriptionsForTheTelegramView) {
    auto format = registry().makeFormat("layer");
    formats::fmtIOContext_t ctx(nullptr, sounding(), 0, format.get(), app_->formatIO(), "default");
    ctx.setWithDescriptions(true);
    std::stringstream out;
    ASSERT_TRUE(format->saveToStream(out, ctx, nullptr));
    const std::string text = out.str();
    EXPECT_NE(text.find("\x02LAYER \x03\x12Telegramm start word\x04"), std::string::npos);
    EXPECT_NE(text.find("Standart height 1.5km"), std::string::npos);
    EXPECT_NE(text.find("\x02"
                        "15\x03\x11"),
              std::string::npos);
    EXPECT_NE(text.find("\x02"
                        "56\x03\x11"),
              std::string::npos);
    EXPECT_NE(text.find("Wind speed: %1km/h"), std::string::npos);
}

TEST_F(layerTelegram, MissingWindsAndFastWinds) {
    auto table = sounding();
    auto& records = table->telemetry().records();
    for (auto& r : records)
        if (r.coordFilt.geopotentialHeight >= 2250) {
            r.windFilt.speed = 30;
            r.windFilt.dirGradValid = false;
        }
    // 108 km/h: the speed less 100, and no direction to raise.
    EXPECT_EQ(write("layer", table), "LAYER 27612 12060 12715 2//30=\r\nLAYER 27612 12060 12756 2//08=");
    for (auto& r : records)
        if (r.coordFilt.geopotentialHeight >= 2250)
            r.windFilt.dirGradValid = true;
    EXPECT_EQ(write("layer", table), "LAYER 27612 12060 12715 22830=\r\nLAYER 27612 12060 12756 27808=");
    for (auto& r : records)
        if (r.coordFilt.geopotentialHeight >= 2250)
            r.windFilt.speedValid = false;
    EXPECT_EQ(write("layer", table), "LAYER 27612 12060 12715 2=\r\nLAYER 27612 12060 12756 2=");
    setConfig("layer", "use-slash-skips", true);
    EXPECT_EQ(write("layer", table), "LAYER 27612 12060 12715 2////=\r\nLAYER 27612 12060 12756 2////=");
    // No level crossed: an error after the head text.
    setConfig("layer", "hdr-b", std::string("ZCZC\r\n"));
    table->setEndIndex(static_cast<int32_t>(recordNear(*table, 1000)), meteoSession::noLockHeld);
    bool ok = true;
    std::string error;
    EXPECT_EQ(write("layer", table, false, &ok, &error), "ZCZC\r\n");
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "Not enough data for building telegram");
}

} // namespace
