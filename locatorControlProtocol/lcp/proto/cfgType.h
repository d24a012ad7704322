#pragma once
// Selects one of a locator's two parameter trees. One byte on the wire, a
// 32-bit value in memory.
#include <cstdint>

namespace lcp {

enum cfgType_t : uint32_t {
    operational = 0,   // live values, the subscribed tree
    configuration = 1, // settings
};

} // namespace lcp
