// FM 94 BUFR: messages of flights through the standard atmosphere, decoded and re-encoded by
// ecCodes' own tools (bufr_dump, bufr_get, bufr_filter, bufr_compare).
#include "appCore/kvAppConfiguration.h"
#include "formats/bufr/bufrFileFormat.h"
#include "formats/preparedDataFlags.h"
#include "formats/tae3Table.h"
#include "formats/telegramTextWriter.h"
#include "messageTestSupport.h"
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsLinkedCollection.h"
#include "support/commandOutput.h"
#include "utilities/buildInfo.h"
#include "utilities/numberText.h"
#include "utilities/timeUtils.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace {

using namespace messageTest;
using formats::fmtPreparedLevel_t;

// One data element as ecCodes names it: a number (with the tolerance of its
// scale), a text, or missing.
struct element_t {
    std::string key;
    std::optional<double> number;
    std::optional<std::string> text;
    double tolerance = 1e-9;
};

// What the message of a flight should hold, element by element in data order,
// from the prepared table and the attributes of the sounding.
class expectedMessage {
public:
    expectedMessage(const formats::tae3::tae3Table& table, kvOptions::optionsInterface* a, bool preliminary)
        : table_(table), a_(a) {
        sonde(preliminary);
        temp(preliminary);
    }

    std::vector<element_t> elements;
    size_t levelCount = 0;
    size_t shearCount = 0;
    bool regional = false;

    // A rules file for bufr_filter that encodes these values.
    std::string rules(const std::map<std::string, std::string>& header) const {
        std::string r =
            "set inputExtendedDelayedDescriptorReplicationFactor={" + std::to_string(levelCount) + "};\n";
        r += "set inputDelayedDescriptorReplicationFactor={" + std::to_string(shearCount) + "};\n";
        r += "set edition=4;\nset masterTableNumber=0;\nset masterTablesVersionNumber=27;\n";
        r += "set localTablesVersionNumber=0;\nset dataCategory=2;\nset internationalDataSubCategory=4;\n";
        r += "set dataSubCategory=255;\nset numberOfSubsets=1;\nset observedData=1;\nset compressedData=0;\n";
        for (const auto& [key, value] : header)
            r += "set " + key + "=" + value + ";\n";
        r += std::string("set unexpandedDescriptors={301128,7007,2102,201133,25065,25066,201000,309052") +
             (regional ? ",205011" : "") + "};\n";
        std::map<std::string, int> rank;
        for (const element_t& e : elements) {
            const int n = ++rank[e.key];
            if (e.key.find("ReplicationFactor") != std::string::npos || (!e.number && !e.text))
                continue;
            r += "set #" + std::to_string(n) + "#" + e.key + "=";
            r += e.text ? "\"" + *e.text + "\"" : kvUtils::shortestText(*e.number);
            r += ";\n";
        }
        return r + "set pack=1;\nwrite;\n";
    }

private:
    void number(const std::string& key, double v, double tolerance = 1e-9) {
        elements.push_back({key, v, std::nullopt, tolerance});
    }
    void missing(const std::string& key) { elements.push_back({key, std::nullopt, std::nullopt}); }
    void text(const std::string& key, const std::string& v) {
        if (v.empty())
            missing(key);
        else
            elements.push_back({key, std::nullopt, v});
    }
    void code(const std::string& key, int64_t v) {
        if (v < 0)
            missing(key);
        else
            number(key, static_cast<double>(v));
    }
    int64_t integer(const char* key, int64_t fallback) const {
        return a_ ? a_->getLLongOr(key, fallback) : fallback;
    }
    double real(const char* key, double fallback) const {
        return a_ ? a_->getDouble(key, fallback + 0) : fallback;
    }
    std::string string(const char* key) const {
        return a_ ? a_->getString(key, std::string()) : std::string();
    }
    int64_t sondeCode(const char* name) const {
        return integer(("sondeCode." + std::string(name)).c_str(), -1);
    }

    void sonde(bool preliminary) {
        text("radiosondeSerialNumber", string("sonde.serial") + "/" + string("sonde.sensors.serial"));
        number("radiosondeAscensionNumber", integer("ascention.number", 1));
        number("radiosondeReleaseNumber", integer("ascention.try", 1));
        text("observerIdentification", string("operator.id"));
        code("radiosondeCompleteness", sondeCode("0-02-015"));
        number("radiosondeConfiguration", 0);
        number("correctionAlgorithmsForHumidityMeasurements", integer("bufr.0-02-017", 0));
        number("radiosondeGroundReceivingSystem", integer("bufr.0-02-066", 0));
        const auto& records = table_.telemetry().telemetry().records();
        const auto& tuner = records[static_cast<size_t>(table_.telemetry().beginIndex())].tuner;
        if (tuner.frequencyValid)
            number("radiosondeOperatingFrequency", std::round(tuner.frequency / 1e5) * 1e5);
        else
            missing("radiosondeOperatingFrequency");
        number("balloonManufacturer", integer("sonde.0-02-080", 62));
        number("balloonType", integer("sonde.0-02-081", 30));
        number("weightOfBalloon", real("sonde.0-02-082", 1), 0.0005);
        number("balloonShelterType", integer("sonde.0-02-083", 14));
        number("typeOfGasUsedInBalloon", integer("sonde.0-02-084", 2));
        number("amountOfGasUsedInBalloon", real("sonde.0-02-085", 1), 0.0005);
        number("balloonFlightTrainLength", real("sonde.0-02-086", 1), 0.05);
        code("pressureSensorType", sondeCode("0-02-095"));
        code("temperatureSensorType", sondeCode("0-02-096"));
        code("humiditySensorType", sondeCode("0-02-097"));
        number("radome", integer("bufr.0-02-103", 0));
        code("geopotentialHeightCalculation", sondeCode("0-02-191"));
        text("softwareVersionNumber", "KESTR" + kvUtils::shortVersionText());
        if (preliminary)
            missing("reasonForTermination");
        else
            number("reasonForTermination", integer("fly.end.fcc", 0));
        number("height", std::round(real("station.launchpad.height", 0)));
        number("antennaHeightAboveTowerBase", std::round(real("station.antenna.height", 0)));
        missing("orientationCorrectionAzimuth");
        missing("orientationCorrectionElevation");
    }

    void temp(bool preliminary) {
        const auto& levels = table_.levels;
        double lat0 = 0;
        double lon0 = 0;
        for (const auto& l : levels)
            if ((l.flags & formats::flagGround) && l.latitude.valid && l.longitude.valid) {
                lat0 = l.latitude.value;
                lon0 = l.longitude.value;
            }
        size_t lastWind = levels.size();
        for (size_t i = 0; i < levels.size(); ++i)
            if (levels[i].flags & (formats::flagSpeed | formats::flagDir))
                lastWind = i;
        number("blockNumber", std::stoi(table_.synIndex.substr(0, 2)));
        number("stationNumber", std::stoi(table_.synIndex.substr(2, 3)));
        text("shipOrMobileLandStationIdentifier",
             integer("station.type", 0) == 2 ? string("station.spps") : "");
        const int64_t sondeType = integer("consts.0-02-011b", 0);
        code("radiosondeType", sondeType >= 1 ? sondeType : sondeCode("0-02-011b"));
        code("solarAndInfraredRadiationCorrection", integer("consts.0-02-013", -1));
        code("trackingTechniqueOrStatusOfSystem", integer("consts.0-02-014", -1));
        code("measuringEquipmentType", integer("consts.0-02-003", -1));
        number("timeSignificance", 18);
        kvUtils::timeParts_t t;
        kvUtils::timeToParts(table_.launchTime, t);
        for (const auto& [key, v] :
             std::initializer_list<std::pair<const char*, int>>{{"year", t.year},
                                                                {"month", t.month},
                                                                {"day", t.day},
                                                                {"hour", t.hour},
                                                                {"minute", t.minute},
                                                                {"second", static_cast<int>(t.seconds)}})
            number(key, v);
        number("latitude", lat0, 0.000005);
        number("longitude", lon0, 0.000005);
        number("heightOfStationGroundAboveMeanSeaLevel", real("station.pos.alt", 0), 0.05);
        number("heightOfBarometerAboveMeanSeaLevel", real("surface.height", 0), 0.05);
        number("height", std::round(real("station.launchpad.height", 0)));
        missing("stationElevationQualityMarkForMobileStations");
        number("verticalSignificanceSurfaceObservations", 7);
        const std::string& c = table_.clouds;
        auto digit = [&c](size_t i) { return c[i] >= '0' && c[i] <= '9' ? c[i] - '0' : -1; };
        constexpr int bases[] = {0, 50, 100, 200, 300, 600, 1000, 1500, 2000, 2500};
        code("cloudAmount", digit(0));
        if (digit(2) < 0)
            missing("heightOfBaseOfCloud");
        else
            number("heightOfBaseOfCloud", bases[digit(2)] / 10 * 10);
        code("cloudType", digit(1) < 0 ? -1 : 30 + digit(1));
        code("cloudType", digit(3) < 0 ? -1 : 20 + digit(3));
        code("cloudType", digit(4) < 0 ? -1 : 10 + digit(4));
        missing("verticalSignificanceSurfaceObservations");
        const double sea = real("sea.wather.temp", -10);
        if (sea < -9.9)
            missing("oceanographicWaterTemperature");
        else
            number("oceanographicWaterTemperature", 273.15 + sea, 0.005);

        levelCount = levels.size();
        number("extendedDelayedDescriptorReplicationFactor", static_cast<double>(levels.size()));
        for (size_t i = 0; i < levels.size(); ++i) {
            const fmtPreparedLevel_t& l = levels[i];
            uint32_t significance = formats::bufrFileFormat::levelSignificance(l.flags);
            if (i == lastWind)
                significance |= 0x10;
            const bool surface = l.flags & formats::flagGround;
            level(l, significance, lat0, lon0, surface, false);
        }
        std::vector<const formats::fmtMaxWindItem_t*> items;
        for (const auto* list :
             {table_.lowerMaxWinds.get(), preliminary ? nullptr : table_.upperMaxWinds.get()})
            if (list)
                for (const auto& item : list->items)
                    if (item.isMaxWind)
                        items.push_back(&item);
        shearCount = items.size();
        number("delayedDescriptorReplicationFactor", static_cast<double>(items.size()));
        for (const auto* item : items) {
            level(levels[item->levelIndex], 0x4800, lat0, lon0, false, true);
            for (const auto& [key, shear] : {std::pair{"absoluteWindShearIn1KmLayerBelow", item->shearBelow},
                                             std::pair{"absoluteWindShearIn1KmLayerAbove", item->shearAbove}})
                if (shear.valid)
                    number(key, std::round(shear.value * 10) / 10, 1e-6);
                else
                    missing(key);
        }
        if (a_ && a_->getBool("consts.regional.use", false) && !string("consts.regional.data").empty()) {
            regional = true;
            text("text", "61616 " + string("consts.regional.data"));
        }
    }

    // The elements a level shares in both sequences, in their order (the height goes in between).
    void level(const fmtPreparedLevel_t& l, uint32_t significance, double lat0, double lon0, bool surface,
               bool shear) {
        if (l.flightTime.valid)
            number("timePeriod", std::round(l.flightTime.value));
        else
            missing("timePeriod");
        number("extendedVerticalSoundingSignificance", significance);
        number("pressure", std::round(l.pressure * 10) * 10);
        if (!shear) {
            // The height comes between pressure and displacement; insert it there.
            elements.push_back({"nonCoordinateGeopotentialHeight", l.height, std::nullopt, 1e-9});
        }
        if (surface) {
            number("latitudeDisplacement", 0);
            number("longitudeDisplacement", 0);
        } else {
            number("latitudeDisplacement", l.latitude.value - lat0, 0.000005);
            number("longitudeDisplacement", l.longitude.value - lon0, 0.000005);
        }
        if (shear)
            return;
        if (l.temperature.valid)
            number("airTemperature", l.temperature.value + 273.15, 0.005);
        else
            missing("airTemperature");
        if (l.temperature.valid && l.dewPointDeficit.valid)
            number("dewpointTemperature", l.temperature.value - l.dewPointDeficit.value + 273.15, 0.005);
        else
            missing("dewpointTemperature");
        double speed = l.windSpeed.valid ? l.windSpeed.value : 0;
        double direction = l.windDirection.valid ? l.windDirection.value : 0;
        formats::roundWind(speed, direction, 1, 0);
        if (l.windDirection.valid)
            number("windDirection", direction);
        else
            missing("windDirection");
        if (l.windSpeed.valid)
            number("windSpeed", speed, 1e-6);
        else
            missing("windSpeed");
    }

    const formats::tae3::tae3Table& table_;
    kvOptions::optionsInterface* a_;
};

class bufrMessage : public writerFixture {
protected:
    void SetUp() override {
        writerFixture::SetUp();
        file_ = dir_ / "message.bufr";
    }

    // The 8 hPa fixture, a sea at 25.3 °C, a shear of exactly 12.3 m/s below the jet.
    std::shared_ptr<telemetryDataClass> fixture(double topPressure = 8) {
        flight_t f;
        f.topPressure = topPressure;
        auto table = makeFixture(f);
        table->options()->setDouble("sea.wather.temp", 25.3, false);
        auto& records = table->telemetry().records();
        const auto& jet = records[recordNear(*table, 11000)].windFilt;
        auto& below = records[recordNear(*table, 10000)].windFilt;
        below.speedNorth = jet.speedNorth - 12.3 * 0.6;
        below.speedEast = jet.speedEast - 12.3 * 0.8;
        return table;
    }

    std::string save(const std::shared_ptr<telemetryDataClass>& table, bool preliminary = false) {
        const std::string bytes = write("bufr", table, preliminary);
        formatsTest::writeFile(file_, bytes);
        return bytes;
    }

    std::unique_ptr<formats::tae3::tae3Table> tableOf(const std::shared_ptr<telemetryDataClass>& table,
                                                      bool preliminary = false) {
        formats::fmtPreparedDataRequest_t request;
        request.kind = formats::tableBufr;
        request.excludeStartPoint = true;
        request.stopAt100hPa = preliminary;
        return std::make_unique<formats::tae3::tae3Table>(app_.get(), nullptr, table, request);
    }

    // The data elements bufr_dump decodes, in order.
    std::vector<std::pair<std::string, nlohmann::json>> decode() {
        const kvTest::commandOutput_t dump = kvTest::runCommand("/usr/bin/bufr_dump -jf " + file_.string());
        EXPECT_EQ(dump.status, 0) << dump.output;
        EXPECT_EQ(dump.output.find("ERROR"), std::string::npos) << dump.output;
        std::vector<std::pair<std::string, nlohmann::json>> out;
        const auto json = nlohmann::json::parse(dump.output, nullptr, false);
        if (json.is_discarded() || !json.contains("messages")) {
            ADD_FAILURE() << dump.output;
            return out;
        }
        for (const auto& e : json["messages"])
            if (e.is_object() && e.contains("key") && e["key"] != "subsetNumber")
                out.emplace_back(e["key"].get<std::string>(), e["value"]);
        return out;
    }

    // Header keys as bufr_get prints them.
    std::vector<std::string> header(const std::string& keys) {
        const kvTest::commandOutput_t get =
            kvTest::runCommand("/usr/bin/bufr_get -p " + keys + " " + file_.string());
        EXPECT_EQ(get.status, 0) << get.output;
        std::vector<std::string> values;
        std::istringstream in(get.output);
        for (std::string v; in >> v;)
            values.push_back(v);
        return values;
    }

    void expectDecoded(const expectedMessage& expected) {
        const auto decoded = decode();
        ASSERT_EQ(decoded.size(), expected.elements.size());
        for (size_t i = 0; i < decoded.size(); ++i) {
            const element_t& e = expected.elements[i];
            const auto& [key, value] = decoded[i];
            ASSERT_EQ(key, e.key) << i;
            if (e.text) {
                EXPECT_EQ(value, *e.text) << i << " " << key;
            } else if (e.number) {
                ASSERT_TRUE(value.is_number()) << i << " " << key << " " << value;
                EXPECT_NEAR(value.get<double>(), *e.number, e.tolerance) << i << " " << key;
            } else {
                EXPECT_TRUE(value.is_null()) << i << " " << key << " " << value;
            }
        }
    }

    std::filesystem::path file_;
};

TEST_F(bufrMessage, EcCodesDecodesEveryValueOfTheFlight) {
    const auto table = fixture();
    const std::string bytes = save(table);
    const auto prepared = tableOf(table);
    const expectedMessage expected(*prepared, table->options().get(), false);
    expectDecoded(expected);
    EXPECT_EQ(
        header(
            "bufrHeaderCentre,bufrHeaderSubCentre,updateSequenceNumber,dataCategory,"
            "internationalDataSubCategory,dataSubCategory,masterTablesVersionNumber,typicalDate,typicalTime"),
        (std::vector<std::string>{"4", "0", "1", "2", "4", "255", "27", "20240510", "070000"}));

    // What the fixture was made of, seen through ecCodes.
    const auto decoded = decode();
    auto all = [&](const std::string& key) {
        std::vector<nlohmann::json> v;
        for (const auto& [k, value] : decoded)
            if (k == key)
                v.push_back(value);
        return v;
    };
    EXPECT_NEAR(all("latitude")[0].get<double>(), stationLat, 1e-5);
    EXPECT_NEAR(all("longitude")[0].get<double>(), stationLon, 1e-5);
    EXPECT_EQ(all("text")[0], "61616 12345");
    EXPECT_EQ(all("oceanographicWaterTemperature")[0].get<double>(), 298.45);
    EXPECT_EQ(all("absoluteWindShearIn1KmLayerBelow")[0].get<double>(), 12.3);
    const auto pressures = all("pressure");
    const auto heights = all("nonCoordinateGeopotentialHeight");
    const auto temperatures = all("airTemperature");
    const auto dewPoints = all("dewpointTemperature");
    const auto speeds = all("windSpeed");
    const auto significances = all("extendedVerticalSoundingSignificance");
    size_t standard = 0;
    size_t topOfWind = 0;
    for (size_t i = 0; i < heights.size(); ++i) {
        const double h = heights[i].get<double>();
        const auto bits = significances[i].get<uint32_t>();
        topOfWind += (bits & 0x10) ? 1 : 0;
        if (!(bits & 0x10000))
            continue;
        ++standard;
        // Standard surfaces at the heights and temperatures of the standard atmosphere.
        const double p = pressures[i].get<double>() / 100.0;
        EXPECT_NEAR(h, icaoHeight(p), 1.0) << p;
        EXPECT_NEAR(temperatures[i].get<double>(), icaoTemperature(icaoHeight(p)), 0.05) << p;
        const double rh = humidityAt(icaoHeight(p));
        const double t = icaoTemperature(icaoHeight(p)) - 273.15;
        EXPECT_NEAR(dewPoints[i].get<double>(), meteoSession::calcDewPoint(t, rh) + 273.15, 0.05) << p;
        EXPECT_NEAR(speeds[i].get<double>(), windSpeedAt(icaoHeight(p)), 0.1) << p;
    }
    EXPECT_EQ(standard, formats::tae3::standardIsobarCount);
    EXPECT_EQ(topOfWind, 1u);
    EXPECT_EQ(significances[0].get<uint32_t>(), 0x20000u); // the surface
    // The tropopause and the jet share the 11 km level.
    bool jet = false;
    for (size_t i = 0; i < heights.size(); ++i)
        if (heights[i].get<double>() == 11000) {
            EXPECT_EQ(significances[i].get<uint32_t>() & 0xF800u, 0x8000u | 0x4000u | 0x2000u | 0x800u);
            jet = true;
        }
    EXPECT_TRUE(jet);

    // Section lengths: 8 + 23 + section 3 + section 4 + 4.
    ASSERT_GT(bytes.size(), 40u);
    auto number = [&bytes](size_t at) {
        return (static_cast<uint8_t>(bytes[at]) << 16) | (static_cast<uint8_t>(bytes[at + 1]) << 8) |
               static_cast<uint8_t>(bytes[at + 2]);
    };
    const size_t s3 = number(8 + 23);
    const size_t s4 = number(8 + 23 + s3);
    EXPECT_EQ(s3, 25u);
    EXPECT_EQ(number(4), 8 + 23 + s3 + s4 + 4);
    EXPECT_EQ(bytes.size(), 8 + 23 + s3 + s4 + 4);
    EXPECT_EQ(bytes.substr(bytes.size() - 4), "7777");
    // Without the regional group one descriptor less.
    table->options()->setBool("consts.regional.use", false, false);
    const std::string plain = save(table);
    EXPECT_EQ(static_cast<size_t>((static_cast<uint8_t>(plain[8 + 23]) << 16) |
                                  (static_cast<uint8_t>(plain[8 + 24]) << 8) |
                                  static_cast<uint8_t>(plain[8 + 25])),
              23u);
    expectDecoded(expectedMessage(*prepared, table->options().get(), false));
}

TEST_F(bufrMessage, EcCodesEncoderMakesTheSameMessage) {
    for (const bool preliminary : {false, true}) {
        SCOPED_TRACE(preliminary);
        const auto table = fixture();
        save(table, preliminary);
        const auto prepared = tableOf(table, preliminary);
        const expectedMessage expected(*prepared, table->options().get(), preliminary);
        kvUtils::timeParts_t t;
        kvUtils::timeToParts(prepared->launchHour, t);
        const std::map<std::string, std::string> head = {{"bufrHeaderCentre", "4"},
                                                         {"bufrHeaderSubCentre", "0"},
                                                         {"updateSequenceNumber", "1"},
                                                         {"typicalYear", std::to_string(t.year)},
                                                         {"typicalMonth", std::to_string(t.month)},
                                                         {"typicalDay", std::to_string(t.day)},
                                                         {"typicalHour", std::to_string(t.hour)},
                                                         {"typicalMinute", "0"},
                                                         {"typicalSecond", "0"}};
        const auto rules = dir_ / "message.filter";
        formatsTest::writeFile(rules, expected.rules(head));
        const auto theirs = dir_ / "ecCodes.bufr";
        const kvTest::commandOutput_t filter =
            kvTest::runCommand("/usr/bin/bufr_filter -o " + theirs.string() + " " + rules.string() +
                               " /usr/share/eccodes/samples/BUFR4.tmpl");
        ASSERT_EQ(filter.status, 0) << filter.output;
        const kvTest::commandOutput_t compare =
            kvTest::runCommand("/usr/bin/bufr_compare " + file_.string() + " " + theirs.string());
        EXPECT_EQ(compare.status, 0) << compare.output;
        EXPECT_EQ(compare.output, "") << compare.output;
    }
}

TEST_F(bufrMessage, AllDefaults) {
    flight_t f;
    f.topPressure = 500;
    const auto table = makeSounding(f);
    table->setOptions(nullptr, meteoSession::noLockHeld);
    save(table);
    const auto decoded = decode();
    std::map<std::string, nlohmann::json> first;
    for (const auto& [key, value] : decoded)
        first.emplace(key, value);
    EXPECT_EQ(header("bufrHeaderCentre,bufrHeaderSubCentre,updateSequenceNumber"),
              (std::vector<std::string>{"4", "0", "0"}));
    EXPECT_EQ(first["radiosondeSerialNumber"], "/");
    const std::map<std::string, double> defaults = {
        {"radiosondeAscensionNumber", 1}, {"radiosondeReleaseNumber", 1},
        {"balloonManufacturer", 62},      {"balloonType", 30},
        {"weightOfBalloon", 1},           {"balloonShelterType", 14},
        {"typeOfGasUsedInBalloon", 2},    {"amountOfGasUsedInBalloon", 1},
        {"balloonFlightTrainLength", 1},  {"radiosondeGroundReceivingSystem", 0}};
    for (const auto& [key, value] : defaults)
        EXPECT_EQ(first[key].get<double>(), value) << key;
    for (const char* key : {"solarAndInfraredRadiationCorrection", "trackingTechniqueOrStatusOfSystem",
                            "measuringEquipmentType", "oceanographicWaterTemperature", "radiosondeType",
                            "radiosondeCompleteness", "cloudAmount", "heightOfBaseOfCloud",
                            "shipOrMobileLandStationIdentifier"})
        EXPECT_TRUE(first[key].is_null()) << key;
    // No surface level without attributes: the launch position is 0, 0.
    EXPECT_EQ(first["latitude"].get<double>(), 0);
    EXPECT_EQ(first["blockNumber"].get<double>(), 0);
}

TEST_F(bufrMessage, UpdateSequenceNumbers) {
    fromSnapshot_ = false;
    const auto table = fixture(500);
    auto a = table->options();
    a->remove("exportUpdateNumber");
    a->remove("exportUpdateDate");
    save(table);
    EXPECT_EQ(header("updateSequenceNumber"), std::vector<std::string>{"1"});
    EXPECT_EQ(a->getLLongOr("exportUpdateDate", 0), -1);
    EXPECT_EQ(a->getLLongOr("exportUpdateNumber", 0), 1);
    save(table);
    EXPECT_EQ(header("updateSequenceNumber"), std::vector<std::string>{"1"});
    // A new sounding of the session starts from 0 again.
    a->setLLong("exportUpdateNumber", 0);
    save(table);
    EXPECT_EQ(header("updateSequenceNumber"), std::vector<std::string>{"0"});
    // The number wraps at 256.
    a->setLLong("exportUpdateNumber", 255);
    a->setLLong("exportUpdateDate", 7);
    save(table);
    EXPECT_EQ(header("updateSequenceNumber"), std::vector<std::string>{"0"});
}

TEST_F(bufrMessage, CloudsSeaAndSondeTypeChoices) {
    struct case_t {
        const char* clouds;
        std::vector<double> values; // amount, base, low, middle, high; < 0: missing
    };
    const auto table = fixture(500);
    for (const case_t& c : {case_t{"71564", {7, 600, 31, 26, 14}},
                            {"/////", {-1, -1, -1, -1, -1}},
                            {"8/0//", {8, 0, -1, -1, -1}}}) {
        table->options()->setString("surface.clouds", c.clouds, false);
        save(table);
        std::vector<double> values;
        for (const auto& [key, value] : decode())
            if (key == "cloudAmount" || key == "heightOfBaseOfCloud" || key == "cloudType")
                values.push_back(value.is_null() ? -1 : value.get<double>());
        EXPECT_EQ(values, c.values) << c.clouds;
    }
    // The session's own radiosonde type code replaces the sonde's.
    table->options()->setLLong("consts.0-02-011b", 152);
    save(table);
    for (const auto& [key, value] : decode()) {
        if (key == "radiosondeType") {
            EXPECT_EQ(value.get<double>(), 152);
        }
    }
    // A value beyond its element is missing, not cut.
    table->options()->setDouble("sea.wather.temp", 60, false);
    table->options()->setLLong("ascention.number", 20000);
    save(table);
    for (const auto& [key, value] : decode()) {
        if (key == "oceanographicWaterTemperature" || key == "radiosondeAscensionNumber") {
            EXPECT_TRUE(value.is_null()) << key << " " << value;
        }
    }
}

TEST_F(bufrMessage, StationAbove700hPaAndTimesInUtc) {
    flight_t f;
    f.stationPressure = 650;
    f.topPressure = 100;
    const auto table = makeFixture(f);
    const std::string utc = save(table);
    for (const auto& [key, value] : decode()) {
        if (key == "pressure") {
            EXPECT_LE(value.get<double>(), 65000) << value;
        }
    }
    app_->getOptions()->setLLong("app.tables-time-zone", 30);
    EXPECT_EQ(save(table), utc);
}

// Whether the bytes hold the text at any bit position: BUFR packs its
// elements without byte alignment.
bool holdsBits(const std::string& bytes, const std::string& text) {
    for (int shift = 0; shift < 8; ++shift) {
        std::string shifted;
        for (size_t i = 0; i + 1 < bytes.size(); ++i)
            shifted.push_back(static_cast<char>(((static_cast<unsigned char>(bytes[i]) << shift) |
                                                 (static_cast<unsigned char>(bytes[i + 1]) >> (8 - shift))) &
                                                255));
        if (shifted.find(text) != std::string::npos)
            return true;
    }
    return false;
}

TEST_F(bufrMessage, ShipCallSignIsLeftJustifiedAndPaddedWithBlanks) {
    const auto table = fixture(500);
    auto a = table->options();
    // 0 01 011 has nine characters (CCITT IA5, blank 32); a longer call sign
    // keeps its first nine. ecCodes shows a text without its trailing blanks.
    const struct {
        int64_t stationType;
        const char* callSign;
        const char* decoded; // null: the whole element missing
        const char* field;   // the nine characters in the message
    } cases[] = {
        {2, "KVSHP", "KVSHP", "KVSHP    "},
        {2, "UBRX7", "UBRX7", "UBRX7    "},
        {2, "ABCDEFGHI", "ABCDEFGHI", "ABCDEFGHI"},
        {2, "ABCDEFGHIJK", "ABCDEFGHI", "ABCDEFGHI"},
        {2, "", nullptr, nullptr},
        {0, "KVSHP", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.callSign);
        a->setLLong("station.type", c.stationType);
        a->setString("station.spps", c.callSign, false);
        const std::string bytes = save(table);
        size_t seen = 0;
        for (const auto& [key, value] : decode()) {
            if (key != "shipOrMobileLandStationIdentifier")
                continue;
            ++seen;
            if (c.decoded) {
                EXPECT_EQ(value, c.decoded);
            } else {
                EXPECT_TRUE(value.is_null()) << value;
            }
        }
        EXPECT_EQ(seen, 1u);
        if (c.field) {
            EXPECT_TRUE(holdsBits(bytes, c.field));
        }
    }
}

class messageSessionOptions : public formatsTest::appFolder {};

TEST_F(messageSessionOptions, ANewSessionGetsTheMessageOptions) {
    parts_t parts;
    parts.sessions = true;
    auto& app = makeApp(parts);
    const auto session = app.getSession(0);
    ASSERT_TRUE(session);
    const auto options = session->getOptions();
    const std::map<std::string, int64_t> integers = {
        {"bufr.s1.centre", 4}, {"bufr.s1.subcentre", 0}, {"bufr.0-02-017", 0},    {"bufr.0-02-066", 62},
        {"bufr.0-02-103", 0},  {"fm-35.maxw.maxpc", 3},  {"consts.0-02-011fm", 0}};
    for (const auto& [key, value] : integers)
        EXPECT_EQ(options->getLLongOr(key, -7), value) << key;
    EXPECT_EQ(options->getString("bufr.hdrtext", std::string("absent")), "");
    // Their descriptors are the session's, on the formats' pages.
    const auto descriptors =
        app.getConfiguration()->getDescriptorsByUid(session->getUid(), kvOptions::ownerMeteoSession);
    ASSERT_TRUE(descriptors);
    size_t found = 0;
    for (const auto& d : descriptors->snapshot())
        if (d->page() == "Telegramms/Configs/Bufr" || d->page() == "Telegramms/Configs/FM-35")
            ++found;
    EXPECT_EQ(found, 8u);
    // A new configuration is named "Empty name" and not in the export menu.
    for (const char* id : {"bufr", "fm-35"}) {
        auto format = registry().makeFormat(id);
        formats::fmtIOContext_t ctx(nullptr, nullptr, 0, format.get(), app.formatIO(), "fresh");
        EXPECT_EQ(ctx.getConfigOptions()->getString("name", std::string()), "Empty name") << id;
        EXPECT_FALSE(ctx.getConfigOptions()->getBool("exportable", true)) << id;
    }
}

TEST(bufrSignificance, LevelFlags) {
    using formats::bufrFileFormat;
    struct case_t {
        uint32_t flags;
        uint32_t bits;
    };
    for (const case_t c : {case_t{formats::flagGround, 0x20000},
                           {formats::flagIsobar, 0x10000},
                           {formats::flagOnly1000hpa, 0x10000},
                           {formats::flagTemp | formats::flagTropopa, 0xA000},
                           {formats::flagSpeed | formats::flagMaxWind, 0x4800},
                           {formats::flagHighestWind, 0x4000},
                           {formats::flagHumi, 0x1000},
                           {formats::flagDir, 0x800},
                           {formats::flagStdHeight, 0},
                           {formats::flagEndFly, 0}})
        EXPECT_EQ(bufrFileFormat::levelSignificance(c.flags), c.bits) << c.flags;
}

} // namespace
