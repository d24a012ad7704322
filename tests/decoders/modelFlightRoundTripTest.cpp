// Round trip through the flight synthesiser: ten noisy minutes of a model
// flight, with bit errors on the air, fed to each decoder of the family as the
// receiver delivers them. Every packet that went out intact comes back, and
// every record equals the synthesiser's truth file at the fields' resolution.
#include "decoderTestSupport.h"
#include "decoders/decQuilmS7-NMEA/decDecoderTelemetryS7Nmea.h"
#include "decoders/decQuilmS7/decDecoderTelemetryS7.h"
#include "decoders/decQuilmS8/decDecoderTelemetryS8.h"
#include "support/tempDir.h"
#include "tools/sondesim/flightSimulator.h"
#include "utilities/numberText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using kvBaseTypes::extendedTelemetryRecord;
using kvBaseTypes::zmTelemetryRecordStruct;

constexpr double flightSeconds = 600;

// One line of the truth file, by column name.
class truthRow {
public:
    truthRow(const std::vector<std::string>& header, const std::string& line) {
        std::stringstream cells(line);
        std::string cell;
        for (size_t i = 0; i < header.size() && std::getline(cells, cell, ','); ++i)
            cells_[header[i]] = cell;
    }
    double operator[](const std::string& column) const {
        const auto cell = cells_.find(column);
        EXPECT_NE(cell, cells_.end()) << column;
        const auto value = cell == cells_.end() ? std::nullopt : kvUtils::parseDouble(cell->second);
        EXPECT_TRUE(value.has_value()) << column;
        return value.value_or(NAN);
    }
    bool intact() const { return (*this)["intact"] == 1; }

private:
    std::map<std::string, std::string> cells_;
};

// A packet field against the record: its truth column, its resolution and
// where the decoder puts it.
struct fieldCheck_t {
    const char* column;
    double resolution;
    std::function<double(const zmTelemetryRecordStruct&)> decoded;
};

const std::vector<fieldCheck_t>& commonFields() {
    static const std::vector<fieldCheck_t> fields = {
        {"temp_C", 0.01, [](const zmTelemetryRecordStruct& r) { return r.humiTemp.temperatureNoRadCorr; }},
        {"humid_pct", 0.01, [](const zmTelemetryRecordStruct& r) { return r.humiTemp.humidity; }},
        {"pressure_hPa", 0.1, [](const zmTelemetryRecordStruct& r) { return r.pressureMeasured; }},
        {"sat_count", 1, [](const zmTelemetryRecordStruct& r) { return r.navi.sat0Count; }},
    };
    return fields;
}

// S7 and S8: earth-centred position and velocity as sent.
const std::vector<fieldCheck_t>& ecefFields() {
    static const std::vector<fieldCheck_t> fields = {
        {"posX_m", 0.01, [](const zmTelemetryRecordStruct& r) { return r.coord.ecef.x; }},
        {"posY_m", 0.01, [](const zmTelemetryRecordStruct& r) { return r.coord.ecef.y; }},
        {"posZ_m", 0.01, [](const zmTelemetryRecordStruct& r) { return r.coord.ecef.z; }},
        {"speedX_ms", 0.01, [](const zmTelemetryRecordStruct& r) { return r.ecefSpeed.x; }},
        {"speedY_ms", 0.01, [](const zmTelemetryRecordStruct& r) { return r.ecefSpeed.y; }},
        {"speedZ_ms", 0.01, [](const zmTelemetryRecordStruct& r) { return r.ecefSpeed.z; }},
        {"accuracy_XYZ", 1, [](const zmTelemetryRecordStruct& r) { return r.navi.precisionXZ; }},
        {"accuracy_V", 0.1, [](const zmTelemetryRecordStruct& r) { return r.navi.precisionY; }},
    };
    return fields;
}

// S7-NMEA: the dilutions as sent; the position is checked in earth-centred form.
const std::vector<fieldCheck_t>& nmeaFields() {
    static const std::vector<fieldCheck_t> fields = {
        {"HDOP", 0.1, [](const zmTelemetryRecordStruct& r) { return r.navi.precisionXZ; }},
        {"VDOP", 0.1, [](const zmTelemetryRecordStruct& r) { return r.navi.precisionY; }},
    };
    return fields;
}

// The additional parameter as the identity and the flight give it: the serial
// (in the model's own form) and firmware of the synthesiser's default sonde,
// the flight's day.
void expectAdditionalParameter(const truthRow& row, const extendedTelemetryRecord& e,
                               const std::string& serialText) {
    const auto id = static_cast<int>(row["add_param_id"]);
    const double w = row["add_param_val"];
    SCOPED_TRACE("additional parameter " + kvUtils::integerText(id));
    const sondeSim::sondeIdentity_t identity;
    switch (id) {
    case 10:
        EXPECT_EQ(e.type, extendedTelemetryRecord::typeBatVoltage);
        EXPECT_NEAR(e.number(), identity.batteryVolts - identity.batteryDrainPerHour * row["t_s"] / 3600,
                    6.6 / 4095);
        break;
    case 11:
        EXPECT_EQ(e.type, extendedTelemetryRecord::typeMcuTemp);
        EXPECT_NEAR(e.number(), (1.43 - w * 3.3 / 4095) / 0.0043, 1e-9);
        break;
    case 12:
        EXPECT_EQ(e.type, extendedTelemetryRecord::typeFwVersion);
        EXPECT_EQ(e.toText(), "2.5.1234");
        break;
    case 13:
        EXPECT_EQ(e.type, extendedTelemetryRecord::typeSerial);
        EXPECT_EQ(e.toText(), serialText);
        break;
    case 14:
        EXPECT_EQ(e.type, extendedTelemetryRecord::typeSensorSerial);
        EXPECT_EQ(e.toText(), "1" + identity.serial);
        break;
    case 15:
        EXPECT_EQ(e.type, extendedTelemetryRecord::typeManufDate);
        EXPECT_EQ(e.toText(), "01.05.24"); // 45 days before the start
        break;
    case 16:
        EXPECT_EQ(e.type, extendedTelemetryRecord::typeNowDate);
        EXPECT_EQ(e.toText(), "15.06.24");
        break;
    default:
        ADD_FAILURE() << "not sent by the synthesiser";
    }
}

// The synthesiser's samples go straight into the decoder, second by second,
// on a clock that follows the stream.
template <typename D> class decoderSink : public sondeSim::sampleSink {
public:
    explicit decoderSink(kvTest::decoderBench<D>& bench) : bench_(bench), start_(bench.clock.load()) {}
    bool put(const int8_t* samples, size_t n, uint64_t firstSample) override {
        bench_.clock = start_ + firstSample * 1000 / 48000;
        bench_.feed(samples, n);
        return true;
    }

private:
    kvTest::decoderBench<D>& bench_;
    const uint64_t start_;
};

struct roundTripCase_t {
    sondeSim::sondeKind kind;
    const std::vector<fieldCheck_t>& ownFields;
    double timeResolution; // of the packet's time fields
    std::string serialText;
};

template <typename D> void roundTrip(const roundTripCase_t& c) {
    sondeSim::simulationSettings_t settings;
    settings.kind = c.kind;
    settings.durationSeconds = flightSeconds;
    settings.noiseSigma = 40;      // half the amplitude: single samples change sign
    settings.bitErrorRate = 2e-4;  // about one packet in twelve damaged
    settings.seed = 20240615;

    kvTest::decoderBench<D> bench;
    bench.session.options->setString("sonde.serial", settings.identity.serial, false);
    decoderSink<D> sink(bench);
    const kvTest::tempDir dir("kvRoundTrip");
    const std::string truthPath = dir.string() + "/truth.csv";

    sondeSim::flightSimulator sim(settings);
    sondeSim::truthCsvWriter truth;
    ASSERT_TRUE(truth.open(truthPath, sim.encoder().fieldNames()));
    sim.addSampleSink(&sink);
    sim.setTruthWriter(&truth);
    sondeSim::simulationSummary_t summary;
    ASSERT_TRUE(sim.run(summary));
    ASSERT_TRUE(truth.close());
    ASSERT_EQ(summary.packets, static_cast<uint32_t>(flightSeconds));
    ASSERT_GT(summary.damagedPackets, 10u); // the damaged ones must not show up
    ASSERT_GT(summary.maxHeight, 2000.0);   // the balloon has risen

    // The records by their time fields, in 1/250 s.
    std::map<int64_t, zmTelemetryRecordStruct> records;
    for (const auto& r : bench.receiver.records()) {
        EXPECT_TRUE(r.referenceTimeValid);
        EXPECT_TRUE(records.emplace(std::llround(r.referenceTime * 250), r).second)
            << "two records at " << r.referenceTime;
    }

    std::ifstream in(truthPath);
    std::string line;
    ASSERT_TRUE(std::getline(in, line));
    std::vector<std::string> header;
    std::stringstream headerCells(line);
    for (std::string cell; std::getline(headerCells, cell, ',');)
        header.push_back(cell);

    uint32_t intact = 0, matched = 0;
    while (std::getline(in, line)) {
        const truthRow row(header, line);
        SCOPED_TRACE("packet " + kvUtils::integerText(static_cast<int64_t>(row["packet"])));
        const auto found = records.find(std::llround(row["refTime_s"] * 250));
        intact += row.intact() ? 1 : 0;
        if (found == records.end()) {
            EXPECT_FALSE(row.intact()) << "an intact packet was lost";
            continue;
        }
        ++matched;
        const zmTelemetryRecordStruct& r = found->second;
        EXPECT_NEAR(r.referenceTime, row["refTime_s"], c.timeResolution / 4);
        for (const auto* fields : {&commonFields(), &c.ownFields})
            for (const auto& f : *fields)
                EXPECT_NEAR(f.decoded(r), row[f.column], f.resolution / 4) << f.column;
        EXPECT_TRUE(r.pressureMeasuredValid && r.humiTemp.temperatureNoRadCorrValid && r.humiTemp.humidityValid);
        EXPECT_TRUE(r.coord.ecefValid && r.navi.precisionXZValid && r.navi.precisionYValid);
        if (c.kind == sondeSim::sondeKind::s7Nmea) {
            kvBaseTypes::EcefVector_t sent;
            const kvBaseTypes::Wgs84Coord_t geodetic{row["lat_deg"], row["lon_deg"], row["alt_m"]};
            ASSERT_TRUE(geodetic.toEcef(sent));
            EXPECT_NEAR(r.coord.ecef.x, sent.x, 1e-3);
            EXPECT_NEAR(r.coord.ecef.y, sent.y, 1e-3);
            EXPECT_NEAR(r.coord.ecef.z, sent.z, 1e-3);
        }
        expectAdditionalParameter(row, r.extended, c.serialText);
    }
    EXPECT_EQ(intact, summary.packets - summary.damagedPackets);
    // Nothing but the packets sent: each record belongs to one of them.
    EXPECT_EQ(matched, records.size());
    EXPECT_GE(matched, intact);
}

TEST(modelFlightRoundTrip, S7) {
    roundTrip<zmDecoders::TelemetryDecoderS7>({sondeSim::sondeKind::s7, ecefFields(), 1.0 / 250, "S7123456K"});
}

TEST(modelFlightRoundTrip, S7Nmea) {
    roundTrip<zmDecoders::TelemetryDecoderS7Nmea>({sondeSim::sondeKind::s7Nmea, nmeaFields(), 1.0, "S7123456K"});
}

TEST(modelFlightRoundTrip, S8) {
    roundTrip<zmDecoders::TelemetryDecoderS8>({sondeSim::sondeKind::s8, ecefFields(), 1.0 / 250, "123456"});
}

} // namespace
