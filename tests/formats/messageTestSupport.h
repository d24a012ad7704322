#pragma once
// The sounding fixtures the FM 35 and BUFR tests share: flights through the
// standard atmosphere with special points where a real sounding has them
// (temperature points, a tropopause at 11 km, humidity points, the jet's
// maximum wind, wind levels), and a writer run in an application of the test.
#include "formats/fmtIOContext.h"
#include "formats/formatBase.h"
#include "formatsTestSupport.h"
#include "soundingTestSupport.h"

#include <sstream>
#include <string>

namespace messageTest {

using namespace soundingTest;

// One significant level of the fixture.
struct point_t {
    double height;
    enum list_t { temp, humi, speed, dir } list;
    int32_t type = meteoSession::spAutomatic;
};

// A flight to the top pressure with the fixture's special points below it.
inline std::shared_ptr<telemetryDataClass> makeFixture(const flight_t& flight) {
    auto table = makeSounding(flight);
    const double top = table->telemetry().records().back().coordFilt.geopotentialHeight;
    auto& records = table->telemetry().records();
    // A humidity level where the temperature sensor gave nothing.
    const size_t noTemp = recordNear(*table, 7300);
    for (auto* ht : {&records[noTemp].humiTemp, &records[noTemp].humiTempFilt})
        ht->temperatureValid = ht->temperatureNoRadCorrValid = false;
    // A wind level too weak to be reported.
    const size_t calm = recordNear(*table, 800);
    records[calm].windFilt.speed = records[calm].wind.speed = 1.9;
    // A second, weaker maximum above 100 hPa.
    const size_t upperJet = recordNear(*table, 24000);
    records[upperJet].windFilt.speed = records[upperJet].wind.speed = 30.0;

    std::vector<point_t> points;
    for (double h = 500; h < 10000; h += 1000)
        points.push_back({h, point_t::temp});
    points.push_back({11000, point_t::temp, meteoSession::spAutomatic | meteoSession::spTropopause});
    points.push_back({4000, point_t::humi});
    points.push_back({7300, point_t::humi});
    points.push_back({800, point_t::speed});
    points.push_back({3000, point_t::speed});
    points.push_back({6000, point_t::dir});
    points.push_back({11000, point_t::speed, meteoSession::spMaximumWind});
    points.push_back({14000, point_t::dir});
    points.push_back({20000, point_t::temp});
    points.push_back({22000, point_t::humi});
    points.push_back({22000, point_t::dir});
    points.push_back({24000, point_t::speed, meteoSession::spMaximumWind});
    for (const point_t& p : points) {
        if (p.height > top)
            continue;
        const size_t x = recordNear(*table, p.height);
        switch (p.list) {
        case point_t::temp:
            table->specPointsTemp()->setPoint(x, p.type);
            break;
        case point_t::humi:
            table->specPointsHumi()->setPoint(x, p.type);
            break;
        case point_t::speed:
            table->specPointsSpd()->setPoint(x, p.type);
            break;
        case point_t::dir:
            table->specPointsDir()->setPoint(x, p.type);
            break;
        }
    }
    auto a = table->options();
    a->setLLong("fly.end.fcc", 1);
    a->setString("sonde.serial", "K1234567", false);
    a->setString("sonde.sensors.serial", "S89", false);
    a->setLLong("sondeCode.0-02-011fm", 27);
    a->setLLong("sondeCode.0-02-011b", 141);
    a->setLLong("sondeCode.0-02-015", 4);
    a->setLLong("sondeCode.0-02-095", 3);
    a->setLLong("sondeCode.0-02-096", 2);
    a->setLLong("sondeCode.0-02-097", 4);
    a->setLLong("sondeCode.0-02-191", 1);
    a->setBool("consts.regional.use", true, false);
    a->setString("consts.regional.data", "12345", false);
    a->setString("station.spps", "UBCX", false);
    a->setDouble("sea.wather.temp", -1.25, false);
    return table;
}

// Writes the format's message of the table with the configuration "default".
class writerFixture : public formatsTest::appFolder {
protected:
    void SetUp() override {
        appFolder::SetUp();
        makeApp();
    }

    std::string write(const std::string& formatId, const std::shared_ptr<telemetryDataClass>& table,
                      bool preliminary = false, bool* ok = nullptr, std::string* error = nullptr) {
        auto format = registry().makeFormat(formatId);
        formats::fmtIOContext_t ctx(nullptr, table, 0, format.get(), app_.get(), "default");
        ctx.setPreliminary(preliminary);
        std::stringstream out;
        const bool written = format->saveToStream(out, ctx, nullptr);
        if (ok)
            *ok = written;
        else
            EXPECT_TRUE(written) << ctx.getError().text;
        if (error)
            *error = ctx.getError().text;
        return out.str();
    }

    kvOptions::kvOptionsHolder& appOptions() { return *app_->getOptions(); }
    void setConfig(const std::string& formatId, const std::string& key, const std::string& value) {
        appOptions().setString("fmtc." + formatId + ".default." + key, value, false);
    }
    void setConfig(const std::string& formatId, const std::string& key, bool value) {
        appOptions().setBool("fmtc." + formatId + ".default." + key, value, false);
    }
    void setConfig(const std::string& formatId, const std::string& key, int64_t value) {
        appOptions().setLLong("fmtc." + formatId + ".default." + key, value);
    }
};

} // namespace messageTest
