#pragma once
// The magnitude spectrum of a tuner's real samples: an in-place radix-2
// complex FFT, 2·|X(i)|/N per bin.
#include <cstdint>
#include <vector>

namespace bsOstraEth {

// The largest spectrum the channel accepts.
inline constexpr uint32_t maxSpectrumSamples = 65536;

// True for a power of two from 2 up to maxSpectrumSamples.
bool isSpectrumLength(uint64_t n);

// samples.size() must pass isSpectrumLength; out gets N magnitudes.
void magnitudeSpectrum(const std::vector<double>& samples, std::vector<double>& out);

} // namespace bsOstraEth
