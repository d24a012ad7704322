#pragma once
// The samples as a headerless file of signed 8-bit values, or standard output
// for the path "-".
#include "tools/sondesim/sampleSink.h"

#include <cstdio>
#include <string>

namespace sondeSim {

class rawSampleWriter : public sampleSink {
public:
    rawSampleWriter() = default;
    ~rawSampleWriter() override;
    rawSampleWriter(const rawSampleWriter&) = delete;
    rawSampleWriter& operator=(const rawSampleWriter&) = delete;

    bool open(const std::string& path);
    bool put(const int8_t* samples, size_t n, uint64_t firstSample) override;
    // Flushes and closes; false when anything could not be written.
    bool close();

private:
    std::FILE* file_ = nullptr;
    bool ownsFile_ = false;
    bool failed_ = false;
};

} // namespace sondeSim
