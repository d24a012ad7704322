#pragma once
// ITU-T G.711 on single samples, 16-bit linear side: A-law and mu-law
// encoding and decoding, and the two direct transcodings.
#include <cstdint>

namespace lcp {

uint8_t linearToAlaw(int16_t sample);
int16_t alawToLinear(uint8_t code);
uint8_t linearToUlaw(int16_t sample);
int16_t ulawToLinear(uint8_t code); // full scale 32,124
uint8_t alawToUlaw(uint8_t code);
uint8_t ulawToAlaw(uint8_t code);

} // namespace lcp
