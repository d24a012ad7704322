#pragma once
// The receiver's demodulated output as signed 8-bit samples: the transmitted
// levels times an amplitude, plus seeded noise, rounded and held within
// -127 .. 127. Level 0 is silence (noise only).
#include "tools/sondesim/randomSource.h"

#include <cstddef>
#include <cstdint>

namespace sondeSim {

class sampleChannel {
public:
    // noiseSigma in sample units; the noise ends at 3.46 sigma (randomSource::gaussian),
    // so below amplitude / 3.46 it never flips a sample's sign.
    sampleChannel(double amplitude, double noiseSigma, uint64_t seed);

    void render(const int8_t* levels, int8_t* samples, size_t n);

private:
    double amplitude_;
    double noiseSigma_;
    randomSource noise_;
};

} // namespace sondeSim
