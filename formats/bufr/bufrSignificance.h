#pragma once
// The extended vertical sounding significance of a BUFR level (0 08 042): an
// 18-bit flag table whose bit 1 is the leftmost, so bit n has the value
// 1 << (18 - n).
#include <cstdint>

namespace formats::bufrSignificance {

inline constexpr uint32_t surface = 0x20000;     // bit 1
inline constexpr uint32_t standard = 0x10000;    // bit 2: standard level
inline constexpr uint32_t tropopause = 0x8000;   // bit 3
inline constexpr uint32_t maxWind = 0x4000;      // bit 4: maximum wind level
inline constexpr uint32_t temperature = 0x2000;  // bit 5: significant temperature level
inline constexpr uint32_t humidity = 0x1000;     // bit 6: significant humidity level
inline constexpr uint32_t wind = 0x800;          // bit 7: significant wind level
inline constexpr uint32_t topOfWind = 0x10;      // bit 14: top of the wind sounding

} // namespace formats::bufrSignificance
