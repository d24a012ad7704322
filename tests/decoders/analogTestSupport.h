#pragma once
// What the analog sonde tests share: the 5QB2's default coefficients in the
// session's options and as numbers, the periods a sonde sends for a value by
// the inverse of the conversions, and the delivery of a pulse train as the
// tuner channel hands it on.
#include "decoderTestSupport.h"
#include "decoders/analogDecoder/analogSondeDecoder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

namespace kvTest::analog {

inline constexpr double basePeriod = 1600.0; // us

// The 5QB2 defaults, R01 to n.
inline zmDecoders::analogDecoder::telemetryCoeffs_t defaultCoeffs() {
    zmDecoders::analogDecoder::telemetryCoeffs_t c;
    c.R01 = 91.876;
    c.R02 = 91.876;
    c.A = 0.12345;
    c.B = 4321.65;
    c.C = 91.876;
    c.m = 0;
    c.k = 123.4;
    c.n = -1.23;
    return c;
}

inline void storeDefaultCoefficients(fakeDecoderSession& session) {
    for (const auto& o : zmDecoders::ovk5QB2::coefficientOptions)
        session.options->setDouble(o.key, o.defaultValue, false);
}

// The period a sonde sends for a temperature or a humidity, by the inverse of the conversion.
inline double periodForTemperature(const zmDecoders::analogDecoder::telemetryCoeffs_t& c, double celsius) {
    const double x = c.A / 1000 * std::exp(c.B / (celsius + c.C + 273.15));
    return basePeriod * (x + c.R02) / c.R01;
}
inline double periodForHumidity(const zmDecoders::analogDecoder::telemetryCoeffs_t& c, double percent) {
    const double x = (percent - c.k) / c.n; // m is 0 in the defaults
    return basePeriod * (x + c.R02) / c.R01;
}

// The samples in 0.1 s blocks at 48 kHz, each followed by the decoding pass
// the worker would run; the clock advances by a block's time.
inline void feed(zmDecoders::analogSondeDecoder& decoder, const std::vector<int8_t>& samples,
                 zmDecoders::decodedTelemetryReceiver& receiver, std::atomic<uint64_t>& clock, int32_t replayed) {
    zmDecoders::signalRecord_t signal;
    for (size_t at = 0; at < samples.size(); at += 4800) {
        const auto n = static_cast<uint32_t>(std::min<size_t>(4800, samples.size() - at));
        kvBaseTypes::telemetryAttributes_t attributes{48000, replayed, 0};
        EXPECT_EQ(decoder.putData(samples.data() + at, n, &receiver, signal, &attributes), 0);
        clock += 100;
        decoder.analog().decodeBuffered();
    }
}

} // namespace kvTest::analog
