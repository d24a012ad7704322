#pragma once
// The truth file: one CSV line per packet with where it is in the sample
// stream, whether it went out intact, the packet's fields as sent and the
// model's exact values. Numbers are locale-free.
#include "tools/sondesim/flightModel.h"
#include "tools/sondesim/packetEncoder.h"

#include <fstream>
#include <string>
#include <vector>

namespace sondeSim {

class truthCsvWriter {
public:
    // The column names of the common part, before the packet's own fields.
    static const std::vector<std::string>& leadingColumns();
    // The column names of the model's values, after the packet's fields.
    static const std::vector<std::string>& modelColumns();

    // Writes the header line.
    bool open(const std::string& path, const std::vector<std::string>& fieldNames);
    bool write(uint32_t index, uint64_t firstSample, uint32_t bitErrors, const flightSample_t& f,
               const encodedPacket_t& packet);
    bool close();

private:
    std::ofstream out_;
};

} // namespace sondeSim
