#include "utilities/telemetryRecord.h"
#include "utilities/telemetryReceiver.h"
#include "utilities/validatableValue.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace kvBaseTypes;

namespace {

// Every validity flag of a telemetry record, so that a flag forgotten by
// clear() shows up here.
std::vector<bool*> allFlags(zmTelemetryRecordStruct& r) {
    std::vector<bool*> flags;
    for (auto* c : {&r.coord, &r.coordFilt}) {
        flags.insert(flags.end(),
                     {&c->ecefValid, &c->wgs84Valid, &c->heightCorrectedValid, &c->geopotentialHeightValid});
    }
    for (auto* w : {&r.wind, &r.windFilt}) {
        flags.insert(flags.end(), {&w->dirRadValid, &w->dirGradValid, &w->dirGradPlainValid, &w->speedValid,
                                   &w->speedNorthValid, &w->speedEastValid});
    }
    for (auto* h : {&r.humiTemp, &r.humiTempFilt}) {
        flags.insert(flags.end(), {&h->humidityValid, &h->temperatureNoRadCorrValid, &h->temperatureValid,
                                   &h->dewPointValid});
    }
    flags.insert(flags.end(), {&r.referenceTimeValid, &r.systemTimeValid, &r.ecefSpeedValid,
                               &r.pressureCalcValid, &r.pressureMeasuredValid, &r.navi.precisionXZValid,
                               &r.navi.precisionYValid, &r.tuner.frequencyValid, &r.tuner.rssiValid,
                               &r.verticalVelocityValid, &r.verticalVelocityFiltValid, &r.raeValid,
                               &r.signalQualityValid, &r.fifoLoadValid, &r.flyTimeValid});
    return flags;
}

// Every validity flag of a local weather reading.
std::vector<bool*> allFlags(zmLocalWeatherStationData_t& w) {
    return {&w.coord.ecefValid, &w.coord.wgs84Valid, &w.coord.heightCorrectedValid,
            &w.coord.geopotentialHeightValid, &w.systemTimeValid, &w.wind.dirRadValid, &w.wind.dirGradValid,
            &w.wind.dirGradPlainValid, &w.wind.speedValid, &w.wind.speedNorthValid, &w.wind.speedEastValid,
            &w.humidityValid, &w.temperatureValid, &w.pressureCalcValid, &w.pressureMeasuredValid};
}

// A record whose every byte is 1: all flags set, all counters non-zero.
zmTelemetryRecordStruct filledRecord() {
    zmTelemetryRecordStruct r;
    std::memset(static_cast<void*>(&r), 1, sizeof(r));
    return r;
}

} // namespace

TEST(TelemetryRecord, ClearDropsEveryFlagAndTheCountersOnly) {
    zmTelemetryRecordStruct r = filledRecord();
    const zmTelemetryRecordStruct before = r;
    ASSERT_EQ(allFlags(r).size(), 43u);
    r.clear();

    for (bool* f : allFlags(r))
        EXPECT_FALSE(*f) << "flag at offset " << (reinterpret_cast<char*>(f) - reinterpret_cast<char*>(&r));
    EXPECT_EQ(r.extended.type, 0);
    EXPECT_EQ(r.navi.sat0Count, 0);
    EXPECT_EQ(r.navi.sat1Count, 0);
    EXPECT_EQ(r.recalcFlags, 0);
    EXPECT_EQ(r.addingCounter, 0);
    EXPECT_EQ(r.originFlags, 0);
    EXPECT_EQ(r.gradTemp, 0);
    EXPECT_EQ(r.gradHumi, 0);
    EXPECT_EQ(r.wind.plainAngleOffset, 0);
    EXPECT_EQ(r.windFilt.plainAngleOffset, 0);
    EXPECT_EQ(r.coordFilt.heightCorrected, 0);

    // Untouched: satellite types, spare value, locked mark, and the values
    // behind cleared flags.
    EXPECT_EQ(r.navi.sat0Type, 1);
    EXPECT_EQ(r.navi.sat1Type, 1);
    EXPECT_EQ(std::memcmp(&r.spare, &before.spare, sizeof(r.spare)), 0);
    EXPECT_TRUE(r.locked);
    EXPECT_EQ(std::memcmp(&r.coord.heightCorrected, &before.coord.heightCorrected, sizeof(double)), 0);
    EXPECT_EQ(std::memcmp(r.extended.value, before.extended.value, sizeof(r.extended.value)), 0);
    EXPECT_EQ(std::memcmp(&r.humiTempFilt.temperature, &before.humiTempFilt.temperature, sizeof(double)), 0);
}

// A damaged image may hold any byte where a flag sits; it must come out as
// false or true (reading a bool of 153 is undefined and caught by the
// sanitizer), every other value as stored.
TEST(RecordImage, FlagBytesReadAsSetWhenNotZero) {
    struct imageCase {
        const char* name;
        unsigned char fill;
        bool flags;
    };
    for (const auto& c : {imageCase{"flag bytes of 153", 153, true}, imageCase{"flag bytes of 1", 1, true},
                          imageCase{"flag bytes of 0", 0, false}}) {
        SCOPED_TRACE(c.name);
        std::vector<unsigned char> image(sizeof(zmTelemetryRecordStruct), c.fill);
        zmTelemetryRecordStruct r = zmTelemetryRecordStruct::fromImage(image.data());
        for (bool* f : allFlags(r))
            EXPECT_EQ(*f, c.flags) << "flag at offset " << (reinterpret_cast<char*>(f) - reinterpret_cast<char*>(&r));
        EXPECT_EQ(r.locked, c.flags);
        const uint32_t fill4 = 0x01010101u * c.fill;
        EXPECT_EQ(static_cast<uint32_t>(r.addingCounter), fill4);
        EXPECT_EQ(static_cast<uint8_t>(r.navi.sat0Type), c.fill);
        EXPECT_EQ(std::memcmp(&r.humiTempFilt.temperature, image.data(), sizeof(double)), 0);

        std::vector<unsigned char> weatherImage(sizeof(zmLocalWeatherStationData_t), c.fill);
        zmLocalWeatherStationData_t w = zmLocalWeatherStationData_t::fromImage(weatherImage.data());
        for (bool* f : allFlags(w))
            EXPECT_EQ(*f, c.flags) << "flag at offset " << (reinterpret_cast<char*>(f) - reinterpret_cast<char*>(&w));
        EXPECT_EQ(std::memcmp(&w.pressureMeasured, weatherImage.data(), sizeof(double)), 0);
        EXPECT_EQ(static_cast<unsigned char>(w.sourceName[0]), c.fill);
    }
}

TEST(TelemetryRecord, DefaultRecordHasNothingPresent) {
    zmTelemetryRecordStruct r;
    for (bool* f : allFlags(r))
        EXPECT_FALSE(*f);
    EXPECT_FALSE(r.locked);
}

TEST(TelemetryRecord, SunElevationChoosesCoordinatesAndNeedsTime) {
    struct sunCase {
        const char* name;
        bool filtValid;
        bool unfiltValid;
        bool timeValid;
        double expectedLat; // NaN: the sun position must not be asked
    };
    const double none = std::numeric_limits<double>::quiet_NaN();
    const sunCase cases[] = {
        {"filtered preferred", true, true, true, 50},   {"filtered only", true, false, true, 50},
        {"unfiltered fallback", false, true, true, 10}, {"no position", false, false, true, none},
        {"no reference time", true, true, false, none},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        zmTelemetryRecordStruct r;
        r.coordFilt.wgs84 = {50, 30, 1000};
        r.coordFilt.wgs84Valid = c.filtValid;
        r.coord.wgs84 = {10, 20, 500};
        r.coord.wgs84Valid = c.unfiltValid;
        r.referenceTime = 3600;
        r.referenceTimeValid = c.timeValid;

        int calls = 0;
        double seenLat = 0, seenLon = 0, seenTime = 0, seenOffset = -1;
        auto sun = [&](double lat, double lon, double time, double offset) {
            ++calls;
            seenLat = lat;
            seenLon = lon;
            seenTime = time;
            seenOffset = offset;
            return std::pair<double, double>(123.0, 42.5);
        };
        const double elevation = r.sunElevation(1'700'000'000.0, sun);
        if (std::isnan(c.expectedLat)) {
            EXPECT_EQ(elevation, -90);
            EXPECT_EQ(calls, 0);
        } else {
            EXPECT_EQ(elevation, 42.5);
            EXPECT_EQ(seenLat, c.expectedLat);
            EXPECT_EQ(seenLon, c.expectedLat == 50 ? 30 : 20);
            EXPECT_EQ(seenTime, 1'700'003'600.0);
            EXPECT_EQ(seenOffset, 0);
        }
    }
}

TEST(TelemetryRecord, SunElevationWithoutSunSourceIsBelowHorizon) {
    zmTelemetryRecordStruct r;
    r.coord.wgs84Valid = true;
    r.referenceTimeValid = true;
    EXPECT_EQ(r.sunElevation(0, {}), -90);
}

TEST(TelemetryRecord, ReferenceTimeText) {
    struct textCase {
        double time;
        bool valid;
        const char* text;
    };
    const textCase cases[] = {
        {3725.9, true, "01:02:05"},
        {3725.9, false, "00:00:00"},
        {0, true, "00:00:00"},
        {59.999, true, "00:00:59"},
        {86399, true, "23:59:59"},
        // A flight's times run on past midnight; the text is the time of day the sonde's clock shows.
        {86400, true, "00:00:00"},
        {88493.5, true, "00:34:53"},
        {90061, true, "01:01:01"},
        {std::numeric_limits<double>::quiet_NaN(), true, "00:00:00"},
        {std::numeric_limits<double>::infinity(), true, "00:00:00"},
    };
    for (const auto& c : cases) {
        zmTelemetryRecordStruct r;
        r.referenceTime = c.time;
        r.referenceTimeValid = c.valid;
        EXPECT_EQ(r.referenceTimeText(), c.text) << c.time << " valid=" << c.valid;
    }
}

TEST(LocalWeatherReading, ClearDropsFlagsAndOffset) {
    zmLocalWeatherStationData_t w;
    std::memset(static_cast<void*>(&w), 1, sizeof(w));
    w.humidity = 55;
    w.temperature = -3.5;
    w.clear();
    for (bool* f : allFlags(w))
        EXPECT_FALSE(*f);
    EXPECT_EQ(w.wind.plainAngleOffset, 0);
    EXPECT_EQ(w.humidity, 55); // values stay, only their flags go
    EXPECT_EQ(w.temperature, -3.5);
}

TEST(LocalWeatherReading, SourceNameIsCutAndTerminated) {
    zmLocalWeatherStationData_t w;
    EXPECT_EQ(w.sourceNameText(), "");
    EXPECT_FALSE(w.humidityValid);
    w.setSourceName(std::string(60, 'x'));
    EXPECT_EQ(w.sourceNameText(), std::string(47, 'x'));
    EXPECT_EQ(w.sourceName[47], '\0');
    w.setSourceName("METAR UUEE");
    EXPECT_EQ(w.sourceNameText(), "METAR UUEE");
    // A name field without terminator (foreign data) still reads within bounds.
    std::memset(w.sourceName, 'y', sizeof(w.sourceName));
    EXPECT_EQ(w.sourceNameText(), std::string(47, 'y'));
}

TEST(GeoTypes, Wgs84ToEcef) {
    // WGS-84 equatorial and polar radii.
    constexpr double a = 6378137.0;
    constexpr double b = 6356752.314245179;
    struct ecefCase {
        Wgs84Coord_t in;
        EcefVector_t out;
    };
    const ecefCase cases[] = {
        {{0, 0, 0}, {a, 0, 0}},
        {{0, 90, 100}, {0, a + 100, 0}},
        {{90, 0, 0}, {0, 0, b}},
        {{-90, 0, 10}, {0, 0, -(b + 10)}},
    };
    for (const auto& c : cases) {
        EcefVector_t out(1, 2, 3);
        EXPECT_TRUE(c.in.toEcef(out));
        EXPECT_NEAR(out.x, c.out.x, 1e-6);
        EXPECT_NEAR(out.y, c.out.y, 1e-6);
        EXPECT_NEAR(out.z, c.out.z, 1e-6);
    }
}

TEST(ValidatableValue, DefaultIsInvalid) {
    validatableValue<double> d;
    EXPECT_FALSE(d.isValid());
    EXPECT_EQ(d.value, 0);
    validatableValue<int> i(5);
    EXPECT_TRUE(i.valid);
    EXPECT_EQ(i.value, 5);
    EXPECT_FALSE(validatableValue<bool>(true, false).isValid());
}

TEST(TelemetryReceiver, AttributesPassThroughAndCanBeWrittenBack) {
    struct receiver : telemetryReceiver {
        std::vector<int8_t> got;
        int receiveTelemetry(const int8_t* bytes, uint32_t count,
                             telemetryAttributes_t* attributes) override {
            got.assign(bytes, bytes + count);
            if (attributes)
                attributes->decoderStatus = 2;
            return 0;
        }
    };
    receiver r;
    telemetryReceiver& base = r;
    const int8_t data[] = {1, -2, 3};
    telemetryAttributes_t attributes{48000, 0, 0};
    EXPECT_EQ(base.receiveTelemetry(data, 3, &attributes), 0);
    EXPECT_EQ(r.got, std::vector<int8_t>({1, -2, 3}));
    EXPECT_EQ(attributes.sampleRate, 48000);
    EXPECT_EQ(attributes.decoderStatus, 2);
}
