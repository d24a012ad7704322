#pragma once
// Distinct bytes in every described value of a record, presence flags
// alternating: what a reader maps back by column code, and nothing else.
// Text columns stay empty, as a text read back ends at its first zero.
#include "utilities/describedVector.h"

#include <cstdint>
#include <cstring>

namespace kvTest {

inline void stampRecord(void* record, const kvBaseTypes::fieldDescriptorList& columns, int seed) {
    auto* bytes = static_cast<uint8_t*>(record);
    for (size_t c = 0; c < columns.size(); ++c) {
        const auto& d = columns[c];
        if (d.kind == kvBaseTypes::zmFieldDescriptorStruct::kindFloat && d.size == 8) {
            const double v = seed * 100.0 + static_cast<double>(c) + 0.25;
            std::memcpy(bytes + d.valueOffset, &v, 8);
        } else if (d.kind == kvBaseTypes::zmFieldDescriptorStruct::kindText) {
            std::memset(bytes + d.valueOffset, 0, static_cast<size_t>(d.size));
        } else {
            for (int32_t b = 0; b < d.size; ++b)
                bytes[d.valueOffset + b] = static_cast<uint8_t>((seed + c + static_cast<size_t>(b)) & 0x3F);
        }
        if (d.hasFlag())
            bytes[d.flagOffset] = static_cast<uint8_t>((seed + c) % 2);
    }
}

} // namespace kvTest
