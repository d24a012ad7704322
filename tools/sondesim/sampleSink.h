#pragma once
// Where the synthesised samples go, block by block in stream order: a raw
// file today, a hardware log or a network peer later.
#include <cstddef>
#include <cstdint>

namespace sondeSim {

class sampleSink {
public:
    virtual ~sampleSink() = default;
    // n samples starting at stream sample firstSample; false stops the run.
    virtual bool put(const int8_t* samples, size_t n, uint64_t firstSample) = 0;
};

} // namespace sondeSim
