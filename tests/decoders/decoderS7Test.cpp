// The S7 decoder on modulated packets built from the S7 field table: the
// record each field gives, the packet edge cases, the additional parameters,
// the majority vote over noisy copies, a change of the sample rate, 24 kHz,
// the decoder status and the worker thread.
#include "decoderTestSupport.h"
#include "decoders/decQuilmS7/decDecoderTelemetryS7.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

using kvBaseTypes::extendedTelemetryRecord;
using kvBaseTypes::zmTelemetryRecordStruct;
using kvTest::decoderBench;
using kvTest::framed;
using kvTest::sonde::buildS7;
using kvTest::sonde::s7Fields_t;
using zmDecoders::TelemetryDecoderS7;

namespace {

using s7Bench = decoderBench<TelemetryDecoderS7>;

// Every value group a record carries, compared exactly, fill level and
// signal quality aside (they depend on the feeding, not on the packet).
void expectRecord(const zmTelemetryRecordStruct& expected, const zmTelemetryRecordStruct& got) {
    EXPECT_EQ(got.coord.ecefValid, expected.coord.ecefValid);
    if (expected.coord.ecefValid) {
        EXPECT_EQ(got.coord.ecef.x, expected.coord.ecef.x);
        EXPECT_EQ(got.coord.ecef.y, expected.coord.ecef.y);
        EXPECT_EQ(got.coord.ecef.z, expected.coord.ecef.z);
    }
    EXPECT_EQ(got.ecefSpeedValid, expected.ecefSpeedValid);
    if (expected.ecefSpeedValid) {
        EXPECT_EQ(got.ecefSpeed.x, expected.ecefSpeed.x);
        EXPECT_EQ(got.ecefSpeed.y, expected.ecefSpeed.y);
        EXPECT_EQ(got.ecefSpeed.z, expected.ecefSpeed.z);
    }
    EXPECT_EQ(got.navi.precisionXZValid, expected.navi.precisionXZValid);
    EXPECT_EQ(got.navi.precisionYValid, expected.navi.precisionYValid);
    if (expected.navi.precisionXZValid) {
        EXPECT_EQ(got.navi.precisionXZ, expected.navi.precisionXZ);
        EXPECT_EQ(got.navi.precisionY, expected.navi.precisionY);
    }
    EXPECT_EQ(got.navi.sat0Type, expected.navi.sat0Type);
    EXPECT_EQ(got.navi.sat0Count, expected.navi.sat0Count);
    EXPECT_EQ(got.referenceTime, expected.referenceTime);
    EXPECT_EQ(got.referenceTimeValid, expected.referenceTimeValid);
    EXPECT_EQ(got.humiTemp.temperatureNoRadCorrValid, expected.humiTemp.temperatureNoRadCorrValid);
    EXPECT_EQ(got.humiTemp.temperatureNoRadCorr, expected.humiTemp.temperatureNoRadCorr);
    EXPECT_EQ(got.humiTemp.humidityValid, expected.humiTemp.humidityValid);
    EXPECT_EQ(got.humiTemp.humidity, expected.humiTemp.humidity);
    EXPECT_EQ(got.pressureMeasuredValid, expected.pressureMeasuredValid);
    if (expected.pressureMeasuredValid) {
        EXPECT_EQ(got.pressureMeasured, expected.pressureMeasured);
    }
    EXPECT_EQ(got.tuner.frequencyValid, expected.tuner.frequencyValid);
    EXPECT_EQ(got.tuner.frequency, expected.tuner.frequency);
    EXPECT_EQ(got.tuner.rssiValid, expected.tuner.rssiValid);
    EXPECT_EQ(got.tuner.rssi, expected.tuner.rssi);
    EXPECT_EQ(std::memcmp(&got.spare, &expected.spare, sizeof(got.spare)), 0) << "hardware uid";
    EXPECT_EQ(got.extended.type, expected.extended.type);
    EXPECT_EQ(std::memcmp(got.extended.value, expected.extended.value, sizeof(got.extended.value)), 0)
        << got.extended.toText() << " / " << expected.extended.toText();
    EXPECT_TRUE(got.fifoLoadValid);
    EXPECT_GE(got.fifoLoad, 0.0);
    EXPECT_LT(got.fifoLoad, 1.0);
    // Nothing the decoder does not know is set.
    EXPECT_FALSE(got.coord.wgs84Valid || got.coord.heightCorrectedValid || got.coordFilt.ecefValid ||
                 got.wind.speedValid || got.humiTemp.temperatureValid || got.humiTemp.dewPointValid ||
                 got.pressureCalcValid || got.raeValid || got.systemTimeValid || got.flyTimeValid);
}

// The golden packet (the default fields) read by hand with the field table's
// units: positions in cm, speeds in cm/s, vertical accuracy in tenths,
// milliseconds in 1/250 s, temperature in 0.01 °C, humidity in 0.01 %,
// pressure in 0.1 hPa; the additional parameter 10 with selector 0 is the
// battery voltage w × 6.6 / 4095 V.
zmTelemetryRecordStruct goldenRecord(const zmDecoders::signalRecord_t& signal) {
    static_assert(s7Fields_t{}.posX == 287306872 && s7Fields_t{}.speedX == -1234 && s7Fields_t{}.temp == -2345 &&
                      s7Fields_t{}.humid == 6789 && s7Fields_t{}.pressure == 9876 && s7Fields_t{}.paramId == 10 &&
                      s7Fields_t{}.paramValue == 2048,
                  "the values below are those of the default fields");
    zmTelemetryRecordStruct r;
    r.clear();
    r.navi.sat0Type = 1;
    r.navi.sat0Count = 9;
    r.coord.ecef = {2873068.72, 2204583.17, 5233935.88}; // m
    r.coord.ecefValid = true;
    r.ecefSpeed = {-12.34, 5.67, 5.01}; // m/s
    r.ecefSpeedValid = true;
    r.navi.precisionXZ = 3;
    r.navi.precisionXZValid = true;
    r.navi.precisionY = 1.5;
    r.navi.precisionYValid = true;
    r.referenceTime = 45296.5; // 12:34:56 and 125/250 s
    r.referenceTimeValid = true;
    r.humiTemp.temperatureNoRadCorr = -23.45;
    r.humiTemp.temperatureNoRadCorrValid = true;
    r.humiTemp.humidity = 67.89;
    r.humiTemp.humidityValid = true;
    r.pressureMeasured = 987.6;
    r.pressureMeasuredValid = true;
    r.tuner.frequency = signal.frequency;
    r.tuner.frequencyValid = signal.frequencyValid;
    r.tuner.rssi = signal.signalLevel;
    r.tuner.rssiValid = signal.signalLevelValid;
    std::memcpy(&r.spare, signal.hardwareId, sizeof(r.spare));
    r.extended.setNumber(extendedTelemetryRecord::typeBatVoltage, 2048 * 6.6 / 4095);
    return r;
}

void noPosition(zmTelemetryRecordStruct& r) {
    r.coord.ecefValid = r.ecefSpeedValid = r.navi.precisionXZValid = r.navi.precisionYValid = false;
}

zmDecoders::signalRecord_t tunedSignal() {
    zmDecoders::signalRecord_t signal;
    signal.frequency = 403.5;
    signal.frequencyValid = true;
    signal.signalLevel = -87.5;
    signal.signalLevelValid = true;
    std::memcpy(signal.hardwareId, "hwset001", 8);
    return signal;
}

} // namespace

TEST(decoderS7, GoldenPacketGivesExactlyItsRecord) {
    for (const int rate : {48000, 24000}) {
        SCOPED_TRACE(rate);
        s7Bench bench;
        bench.signal = tunedSignal();
        const s7Fields_t fields;
        bench.feed(framed({buildS7(fields)}, rate), rate);
        const auto records = bench.receiver.records();
        ASSERT_EQ(records.size(), 1u);
        expectRecord(goldenRecord(bench.signal), records[0]);
        EXPECT_TRUE(records[0].signalQualityValid);
        EXPECT_DOUBLE_EQ(records[0].signalQuality, 1.0); // a clean signal has no doubtful bit
        EXPECT_EQ(bench.receiver.signals(), std::vector<int>{0});
        EXPECT_FALSE(bench.receiver.attributesGiven());
    }
}

// Each case changes the golden packet and says how the record differs.
TEST(decoderS7, PacketEdgeCases) {
    struct packetCase {
        const char* name;
        void (*change)(s7Fields_t&);
        void (*expect)(zmTelemetryRecordStruct&);
        int completion;
    };
    const packetCase cases[] = {
        {"all-FF position ends the flight", [](s7Fields_t& f) { f.posX = f.posY = f.posZ = -1; }, noPosition,
         1},
        {"two satellites", [](s7Fields_t& f) { f.satellites = 2; },
         [](zmTelemetryRecordStruct& r) {
             noPosition(r);
             r.navi.sat0Count = 2;
         },
         0},
        {"one coordinate 0", [](s7Fields_t& f) { f.posY = 0; }, noPosition, 0},
        {"no pressure", [](s7Fields_t& f) { f.pressure = 0xFFFF; },
         [](zmTelemetryRecordStruct& r) { r.pressureMeasuredValid = false; }, 0},
        {"time flag clear", [](s7Fields_t& f) { f.pcktnum = 0x05; },
         [](zmTelemetryRecordStruct& r) { r.referenceTimeValid = false; }, 0},
        {"hour 24", [](s7Fields_t& f) { f.hour = 24; },
         [](zmTelemetryRecordStruct& r) {
             r.referenceTime = 24 * 3600 + 34 * 60 + 56 + 0.5;
             r.referenceTimeValid = false;
         },
         0},
        {"second 60", [](s7Fields_t& f) { f.second = 60; },
         [](zmTelemetryRecordStruct& r) {
             r.referenceTime = 12 * 3600 + 34 * 60 + 60 + 0.5;
             r.referenceTimeValid = false;
         },
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        s7Fields_t fields;
        c.change(fields);
        s7Bench bench;
        bench.feed(framed({buildS7(fields)}));
        const auto records = bench.receiver.records();
        ASSERT_EQ(records.size(), 1u);
        auto expected = goldenRecord(bench.signal);
        c.expect(expected);
        expectRecord(expected, records[0]);
        EXPECT_EQ(records[0].humiTemp.temperatureNoRadCorr, -23.45);
        EXPECT_EQ(bench.receiver.signals(), std::vector<int>{c.completion});
    }
}

TEST(decoderS7, DuplicateYieldsNoRecordAndNoPacketMark) {
    s7Bench bench;
    s7Fields_t fields;
    const auto packet = buildS7(fields);
    bench.feed(framed({packet, packet}));
    EXPECT_EQ(bench.receiver.count(), 1u);
    // The same packet once more: the decoder stays without a packet mark, so
    // 3.2 s after the first packet the status falls back.
    bench.clock += 3300;
    bench.feed(framed({packet}));
    EXPECT_EQ(bench.receiver.count(), 1u);
    EXPECT_EQ(bench.decoder.getDecoderStatus(), zmDecoders::decoderFrameStarts);
    // A changed packet passes again (the pressure alone makes it unique here).
    fields.pressure = 9875;
    bench.feed(framed({buildS7(fields)}));
    EXPECT_EQ(bench.receiver.count(), 2u);
    EXPECT_EQ(bench.decoder.getDecoderStatus(), zmDecoders::decoderPackets);
}

TEST(decoderS7, AdditionalParameters) {
    using ext = extendedTelemetryRecord;
    const auto number = [](uint16_t type, double value) {
        ext e;
        e.setNumber(type, value);
        return e;
    };
    const auto text = [](uint16_t type, const char* value) {
        ext e;
        e.setText(type, value);
        return e;
    };
    const auto date = [](uint16_t type, uint8_t a, uint8_t b, uint8_t c) {
        ext e;
        e.setDate(type, a, b, c);
        return e;
    };
    const auto raw = [](uint8_t id, uint32_t w) {
        ext e;
        const uint8_t bytes[4] = {static_cast<uint8_t>(w), static_cast<uint8_t>(w >> 8),
                                  static_cast<uint8_t>(w >> 16), static_cast<uint8_t>(w >> 24)};
        e.setRaw(id, bytes, 4);
        return e;
    };
    const uint32_t pi = std::bit_cast<uint32_t>(3.25f);
    ext version;
    version.setVersion(2, 7, 0x1234);
    struct paramCase {
        uint8_t id;
        uint32_t w;
        ext expected;
    };
    const paramCase cases[] = {
        {1, pi, number(ext::typeCoeffA, 3.25)},
        {2, pi, number(ext::typeCoeffB, 3.25)},
        {3, pi, number(ext::typeCoeffC, 3.25)},
        {4, pi, number(ext::typeTempAdcA, 3.25)},
        {6, pi, number(ext::typeTempAdcC, 3.25)},
        {7, pi, number(ext::typeHumiAdcA, 3.25)},
        {9, pi, number(ext::typeHumiAdcC, 3.25)},
        {10, 4095, number(ext::typeBatVoltage, 6.6)},
        {10, 0x01000FFF, number(ext::typeBatVoltage, 9.9)},
        {10, 0x02000FFF, ext{}},
        {11, 1000, number(ext::typeMcuTemp, (1.43 - 1000 * 3.3 / 4095) / 0.0043)},
        {11, 0x01000000, ext{}},
        {12, 0x02071234, version},
        {13, 123456, text(ext::typeSerial, "S7123456K")},
        {13, 4294967295u, text(ext::typeSerial, "S74294967295K")},
        {14, 42, text(ext::typeSensorSerial, "42")},
        {15, 251120, date(ext::typeManufDate, 25, 11, 20)},
        {16, 1030724, date(ext::typeNowDate, 3, 7, 24)},
        {0, 0xDEADBEEF, raw(0, 0xDEADBEEF)},
        {17, 5, raw(17, 5)},
        {200, 1, raw(200, 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " / " + std::to_string(c.w));
        ext got;
        zmDecoders::ovkS7::additionalParameter(c.id, c.w, got);
        EXPECT_EQ(got.type, c.expected.type);
        EXPECT_EQ(std::memcmp(got.value, c.expected.value, sizeof(got.value)), 0)
            << got.toText() << " / " << c.expected.toText();
    }
    // And through the decoder: a raw parameter keeps its id in the second byte.
    s7Fields_t fields;
    fields.paramId = 17;
    fields.paramValue = 0x04030201;
    s7Bench bench;
    bench.feed(framed({buildS7(fields)}));
    const auto records = bench.receiver.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].extended.type, ext::typeRaw);
    EXPECT_EQ(records[0].extended.typeName(), "Raw [17]");
    EXPECT_EQ(records[0].extended.toText(), "01020304");
}

TEST(decoderS7, SondeCodes) {
    const std::pair<const char*, int64_t> codes[] = {{"0-02-011fm", 19}, {"0-02-011b", 119}, {"0-02-015", 4},
                                                     {"0-02-095", 1},    {"0-02-096", 1},    {"0-02-097", 4},
                                                     {"0-02-191", 1},    {"0-02-011", 0},    {"", 0}};
    const auto registration = TelemetryDecoderS7::registration();
    for (const auto& [key, code] : codes)
        EXPECT_EQ(registration.codes(key), code) << key;
    EXPECT_EQ(registration.typeId, "decTypeS7");
    EXPECT_EQ(registration.title, dt::trString("Quilm-S7", "zmDecoders"));
}

// Two copies, each with a different bit erased (read as a doubtful 0): each
// fails its CRC, together their vote gives the packet; a copy alone gives nothing.
TEST(decoderS7, VoteRepairsTwoDamagedCopies) {
    const s7Fields_t fields;
    const auto packet = buildS7(fields);
    const auto ones = kvTest::oneBits(packet);
    ASSERT_GE(ones.size(), 18u);
    const auto damaged = [&](int bit, uint32_t seed) { return kvTest::damagedCopy(packet, bit, seed); };
    {
        s7Bench alone;
        alone.feed(damaged(ones[3], 1));
        alone.feed(damaged(ones[3], 2)); // the same damage twice: the vote cannot mend it
        EXPECT_EQ(alone.receiver.count(), 0u);
        EXPECT_EQ(alone.decoder.getDecoderStatus(), zmDecoders::decoderFrameStarts);
    }
    s7Bench pair;
    pair.feed(damaged(ones[3], 1));
    EXPECT_EQ(pair.receiver.count(), 0u);
    pair.feed(damaged(ones[17], 2));
    const auto records = pair.receiver.records();
    ASSERT_EQ(records.size(), 1u);
    expectRecord(goldenRecord(pair.signal), records[0]);
    EXPECT_LT(records[0].signalQuality, 1.0);
    // Copies more than 2 s apart do not vote together.
    s7Bench apart;
    apart.feed(damaged(ones[3], 1));
    kvTest::sonde::modulator gap(48000, 3);
    gap.silence(2.5);
    apart.feed(gap.take());
    apart.feed(damaged(ones[17], 2));
    EXPECT_EQ(apart.receiver.count(), 0u);
}

TEST(decoderS7, NoisyPacketsStillDecode) {
    s7Bench bench;
    std::vector<kvTest::sonde::bytes_t> packets;
    for (int i = 0; i < 5; ++i) {
        s7Fields_t fields;
        fields.second = static_cast<uint8_t>(i);
        packets.push_back(buildS7(fields));
    }
    bench.feed(framed(packets, 48000, 60.0));
    EXPECT_EQ(bench.receiver.count(), 5u);
}

// Samples buffered before a change of the sample rate are dropped: the first
// part of a packet stays below the decoding threshold, the rest follows with
// another rate and the packet is lost; without the change it decodes.
TEST(decoderS7, RateChangeDropsBufferedSamples) {
    const auto samples = framed({buildS7(s7Fields_t{})});
    const size_t split = 14400 + 4000; // inside the packet, which starts at 0.3 s
    const std::vector<int8_t> head(samples.begin(), samples.begin() + split);
    const std::vector<int8_t> tail(samples.begin() + split, samples.end());
    for (const bool change : {false, true}) {
        SCOPED_TRACE(change);
        s7Bench bench;
        bench.feed(head, 48000);
        bench.feed(tail, change ? 48001 : 48000);
        EXPECT_EQ(bench.receiver.count(), change ? 0u : 1u);
    }
    // The replay flag counts as a change too.
    s7Bench bench;
    bench.feed(head, 48000, 0);
    bench.feed(tail, 48000, 1);
    EXPECT_EQ(bench.receiver.count(), 0u);
}

TEST(decoderS7, RatesThatCannotBeDecodedDiscardTheInput) {
    for (const int32_t rate : {0, 7999, -48000, 5000000}) {
        SCOPED_TRACE(rate);
        s7Bench bench;
        bench.feed(framed({buildS7(s7Fields_t{})}), rate);
        EXPECT_EQ(bench.receiver.count(), 0u);
        EXPECT_EQ(bench.decoder.bufferedSamples(), 0u);
    }
    // Without attributes the rate stays unknown.
    s7Bench bench;
    const auto samples = framed({buildS7(s7Fields_t{})});
    EXPECT_EQ(bench.decoder.putData(samples.data(), static_cast<uint32_t>(samples.size()), &bench.receiver,
                                    bench.signal, nullptr),
              0);
    bench.decoder.decodeBuffered();
    EXPECT_EQ(bench.receiver.count(), 0u);
}

TEST(decoderS7, FullInputBufferTakesWhatFits) {
    s7Bench bench;
    std::vector<int8_t> samples(TelemetryDecoderS7::inputCapacity, 1);
    kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 7};
    EXPECT_EQ(bench.decoder.putData(samples.data(), 1000, &bench.receiver, bench.signal, &attributes), 0);
    EXPECT_EQ(attributes.decoderStatus, zmDecoders::decoderNoSignal);
    EXPECT_EQ(bench.decoder.putData(samples.data(), static_cast<uint32_t>(samples.size()), &bench.receiver,
                                    bench.signal, &attributes),
              -1);
    EXPECT_EQ(bench.decoder.bufferedSamples(), TelemetryDecoderS7::inputCapacity - 2);
}

// What does not fit a full buffer is dropped and counted, and decoding goes
// on with the next frame. The drop leaves the first two syncs a frame and 700
// samples apart in the buffer: taken for the sonde's bit timing, that
// distance would spoil every later frame.
TEST(decoderS7, OverflowIsCountedAndDecodingResumes) {
    const auto packets = kvTest::s7Seconds(6);
    const auto stream = kvTest::overflowStream(packets, TelemetryDecoderS7::inputCapacity, 700, 30000);
    s7Bench bench;
    kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
    const auto put = [&](size_t from, size_t count) {
        return bench.decoder.putData(stream.samples.data() + from, static_cast<uint32_t>(count),
                                     &bench.receiver, bench.signal, &attributes);
    };
    const size_t split = stream.fits - 1000;
    EXPECT_EQ(put(0, split), 0);
    EXPECT_EQ(bench.decoder.droppedSamples(), 0u);
    // The last 1,000 samples that fit are taken, the rest is not.
    EXPECT_EQ(put(split, 1000 + stream.dropped), -1);
    EXPECT_EQ(bench.decoder.droppedSamples(), stream.dropped);
    EXPECT_EQ(bench.decoder.bufferedSamples(), stream.fits);
    bench.decoder.decodeBuffered();
    EXPECT_EQ(bench.receiver.count(), 1u);

    const size_t rest = stream.fits + stream.dropped;
    bench.feed(stream.samples.data() + rest, stream.samples.size() - rest);
    const auto records = bench.receiver.records();
    ASSERT_EQ(records.size(), packets.size());
    for (size_t k = 0; k < records.size(); ++k)
        EXPECT_DOUBLE_EQ(records[k].referenceTime - records[0].referenceTime, static_cast<double>(k)) << k;
    EXPECT_EQ(bench.decoder.droppedSamples(), stream.dropped);
}

TEST(decoderS7, StatusFollowsFrameStartsAndPackets) {
    s7Bench bench;
    EXPECT_EQ(bench.decoder.getDecoderStatus(), zmDecoders::decoderNoSignal);
    bench.feed(framed({buildS7(s7Fields_t{})}));
    EXPECT_EQ(bench.decoder.getDecoderStatus(), zmDecoders::decoderPackets);
    EXPECT_EQ(bench.lastStatus, zmDecoders::decoderPackets);
    // A frame whose CRC fails: its start is seen, no packet passes.
    bench.clock += 3201;
    bench.feed(kvTest::damagedCopy(buildS7(s7Fields_t{}), 32, 5)); // bit 7 of the packet number
    EXPECT_EQ(bench.receiver.count(), 1u);
    EXPECT_EQ(bench.decoder.getDecoderStatus(), zmDecoders::decoderFrameStarts);
    kvTest::sonde::modulator quiet(48000, 6);
    quiet.silence(0.5);
    bench.clock += 2001;
    bench.feed(quiet.take());
    EXPECT_EQ(bench.decoder.getDecoderStatus(), zmDecoders::decoderNoSignal);
}

TEST(decoderS7, ReceiverExceptionDoesNotStopDecoding) {
    s7Bench bench;
    bench.receiver.throwing = true;
    std::vector<kvTest::sonde::bytes_t> packets;
    for (uint8_t s = 0; s < 3; ++s) {
        s7Fields_t fields;
        fields.second = s;
        packets.push_back(buildS7(fields));
    }
    bench.feed(framed(packets));
    EXPECT_EQ(bench.receiver.count(), 3u);
}

// The worker takes what putData queues and hands the records on its own thread.
TEST(decoderS7, WorkerDecodesQueuedSamples) {
    kvTest::fakeDecoderSession session;
    kvTest::recordCollector receiver;
    TelemetryDecoderS7 decoder(&session);
    std::vector<kvTest::sonde::bytes_t> packets;
    for (uint8_t s = 0; s < 3; ++s) {
        s7Fields_t fields;
        fields.second = s;
        packets.push_back(buildS7(fields));
    }
    const auto samples = framed(packets);
    zmDecoders::signalRecord_t signal;
    for (size_t at = 0; at < samples.size(); at += 4800) {
        kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
        const auto n = static_cast<uint32_t>(std::min<size_t>(4800, samples.size() - at));
        EXPECT_EQ(decoder.putData(samples.data() + at, n, &receiver, signal, &attributes), 0);
    }
    EXPECT_TRUE(kvTest::waitUntil([&] { return receiver.count() == 3; }));
    EXPECT_TRUE(kvTest::waitUntil([&] { return decoder.getDecoderStatus() == zmDecoders::decoderPackets; }));
}
