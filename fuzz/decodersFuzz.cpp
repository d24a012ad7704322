// Fuzz target: the S7, S7-NMEA and S8 decoders on arbitrary input, decoded on
// the fuzzer's thread. The first byte picks the decoder, the second the mode:
//   bit 7 clear: the rest are raw samples at the sample rate that bits 0-2
//     pick (a table of usual and unusual rates, or with 7 the int32 in the
//     next four bytes); bits 3-6 pick the size of the blocks handed to putData;
//   bit 7 set: the rest are the bytes of one packet after its sync word; the
//     target seals it with its CRC (the S8's scrambled with the key of the
//     session's serial number), modulates it twice at 24 kHz and decodes
//     that, so every field value reaches the record building.
#include "decoders/decQuilmS7-NMEA/decDecoderTelemetryS7Nmea.h"
#include "decoders/decQuilmS7/decDecoderTelemetryS7.h"
#include "decoders/decQuilmS8/decDecoderTelemetryS8.h"
#include "tests/decoders/decoderSessionStub.h"
#include "tests/decoders/sondeSignal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

namespace {

constexpr const char* serial = "123456";

class discardingReceiver : public zmDecoders::decodedTelemetryReceiver {
public:
    bool collectDecodedData(kvBaseTypes::zmTelemetryRecordStruct& record,
                            kvBaseTypes::telemetryAttributes_t*) override {
        // Touch what a session reads.
        checksum += record.extended.toText().size() + static_cast<size_t>(record.coord.ecefValid);
        return true;
    }
    void sondeCompletionSignal(int signal) override { checksum += static_cast<size_t>(signal); }
    size_t checksum = 0;
};

std::unique_ptr<zmDecoders::ovkFrameDecoder> makeDecoder(int kind, kvTest::fakeDecoderSession& session,
                                                         uint64_t& clock) {
    const zmDecoders::decoderRunOptions_t run{false, [&clock] { return clock += 7; }};
    switch (kind) {
    case 1:
        return std::make_unique<zmDecoders::TelemetryDecoderS7Nmea>(&session, run);
    case 2:
        return std::make_unique<zmDecoders::TelemetryDecoderS8>(&session, run);
    default:
        return std::make_unique<zmDecoders::TelemetryDecoderS7>(&session, run);
    }
}

std::vector<int8_t> packetSignal(int kind, uint8_t seed, const uint8_t* data, size_t size) {
    const bool nmea = kind == 1;
    const size_t bytes = nmea ? 48 : 51;
    const size_t crcAt = nmea ? 46 : 49;
    kvTest::sonde::bytes_t packet(bytes, 0);
    std::memcpy(packet.data() + 4, data, std::min(size, crcAt - 4));
    kvTest::sonde::seal(packet, crcAt);
    if (kind == 2)
        packet = kvTest::sonde::scrambleS8(packet, kvTest::sonde::md5Of(serial));
    kvTest::sonde::modulator m(24000, seed);
    m.silence(0.1);
    m.packet(packet);
    m.silence(0.3);
    m.packet(packet);
    m.silence(0.5);
    return m.take();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const int kind = data[0] % 3;
    const uint8_t mode = data[1];
    data += 2;
    size -= 2;

    kvTest::fakeDecoderSession session;
    session.options->setString("sonde.serial", serial, false);
    discardingReceiver receiver;
    uint64_t clock = 1000;
    auto decoder = makeDecoder(kind, session, clock);

    std::vector<int8_t> samples;
    int32_t rate = 24000;
    uint32_t block = 2400;
    if (mode & 0x80) {
        samples = packetSignal(kind, mode, data, size);
    } else {
        static constexpr int32_t rates[] = {48000, 24000, 96000, 8000, 7999, 0, 44100};
        if ((mode & 7) == 7 && size >= 4) {
            std::memcpy(&rate, data, 4);
            data += 4;
            size -= 4;
        } else {
            rate = rates[(mode & 7) % 7];
        }
        block = 1u + ((mode >> 3) & 0x0F) * 997u;
        samples.assign(reinterpret_cast<const int8_t*>(data), reinterpret_cast<const int8_t*>(data) + size);
    }

    const zmDecoders::signalRecord_t signal;
    for (size_t at = 0; at < samples.size(); at += block) {
        const auto n = static_cast<uint32_t>(std::min<size_t>(block, samples.size() - at));
        kvBaseTypes::telemetryAttributes_t attributes{rate, 0, 0};
        decoder->putData(samples.data() + at, n, &receiver, signal, &attributes);
        decoder->decodeBuffered();
    }
    return 0;
}
