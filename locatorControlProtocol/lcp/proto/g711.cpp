/*
 * Converts audio samples between 16-bit linear and the 8-bit A-law and mu-law codes of G.711, and
 * between the two codes directly. Encoders reduce a sample to a magnitude, find its segment with
 * segmentOf() and pack sign, segment and four step bits; decoders undo this to a value near the
 * original. The transcoders use tables instead of going through linear.
 */
#include "locatorControlProtocol/lcp/proto/g711.h"

namespace lcp {

namespace {

constexpr uint8_t signBit = 0x80;
constexpr uint8_t quantMask = 0x0F;
constexpr int segShift = 4;
constexpr uint8_t segMask = 0x70;
constexpr int ulawBias = 0x84; // 33, scaled by 4
constexpr int ulawClip = 8159;

// Segment ends on each encoder's own scale: 13-bit magnitudes for A-law, 14-bit magnitudes with
// the bias already added for mu-law.
constexpr int alawSegEnd[8] = {0x1F, 0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF};
constexpr int ulawSegEnd[8] = {0x3F, 0x7F, 0xFF, 0x1FF, 0x3FF, 0x7FF, 0xFFF, 0x1FFF};

// The transcoding tables of G.711 (positive half, both laws in their
// uninverted form, entries one above the target code).
constexpr uint8_t ulawToAlawTable[128] = {
    1,   1,   2,   2,   3,   3,   4,   4,   5,   5,   6,   6,   7,   7,   8,   8,   9,   10,  11,
    12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  27,  29,  31,  33,  34,
    35,  36,  37,  38,  39,  40,  41,  42,  43,  44,  46,  48,  49,  50,  51,  52,  53,  54,  55,
    56,  57,  58,  59,  60,  61,  62,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,
    76,  77,  78,  79,  80,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,  95,
    96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114,
    115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128};

constexpr uint8_t alawToUlawTable[128] = {
    1,   3,   5,   7,   9,   11,  13,  15,  16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,
    27,  28,  29,  30,  31,  32,  32,  33,  33,  34,  34,  35,  35,  36,  37,  38,  39,  40,  41,
    42,  43,  44,  45,  46,  47,  48,  48,  49,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,
    59,  60,  61,  62,  63,  64,  64,  65,  66,  67,  68,  69,  70,  71,  72,  73,  74,  75,  76,
    77,  78,  79,  80,  80,  81,  82,  83,  84,  85,  86,  87,  88,  89,  90,  91,  92,  93,  94,
    95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113,
    114, 115, 116, 117, 118, 119, 120, 121, 122, 123, 124, 125, 126, 127};

// The segment of a magnitude: the first end it does not exceed, 8 beyond.
int segmentOf(int magnitude, const int (&ends)[8]) {
    int segment = 0;
    while (segment < 8 && magnitude > ends[segment])
        ++segment;
    return segment;
}

} // namespace

uint8_t linearToAlaw(int16_t sample) {
    int value = sample >> 3; // the upper 13 bits
    int mask = 0xD5;
    if (value < 0) {
        mask = 0x55;
        // Maps -1 to 0 and -4096 to 4095, so both signs share the range 0 to 4095 and the last
        // segment end is never exceeded.
        value = -value - 1;
    }
    const int segment = segmentOf(value, alawSegEnd);
    if (segment >= 8)
        return uint8_t(0x7F ^ mask);
    int code = segment << segShift;
    // Segments 0 and 1 share one step size, hence the same shift. Sample 1000 gives value 125,
    // segment 2 and step bits 15, so 0x2F, sent as 0xFA.
    code |= (segment < 2 ? value >> 1 : value >> segment) & quantMask;
    return uint8_t(code ^ mask);
}

int16_t alawToLinear(uint8_t code) {
    code ^= 0x55;
    // Adds half a step to land mid-interval; from segment 1 up, 0x100 also restores the leading
    // bit the code leaves out. 0xFA decodes to (240 + 264) << 1 = 1008.
    int t = (code & quantMask) << 4;
    const int segment = (code & segMask) >> segShift;
    if (segment == 0)
        t += 8;
    else
        t = (t + 0x108) << (segment - 1);
    return int16_t((code & signBit) ? t : -t);
}

uint8_t linearToUlaw(int16_t sample) {
    int value = sample >> 2; // the upper 14 bits
    int mask = 0xFF;
    if (value < 0) {
        value = -value;
        mask = 0x7F;
    }
    if (value > ulawClip)
        value = ulawClip;
    // The bias of 33 makes each segment start at a power of two. Sample 1000 gives 250 + 33 = 283,
    // segment 3, step bits 1, code 0xCE. A clipped 8159 becomes 8192, past the last end, and takes
    // the branch below to the loudest code.
    value += ulawBias >> 2;
    const int segment = segmentOf(value, ulawSegEnd);
    if (segment >= 8)
        return uint8_t(0x7F ^ mask);
    const int code = (segment << 4) | ((value >> (segment + 1)) & 0x0F);
    return uint8_t(code ^ mask);
}

int16_t ulawToLinear(uint8_t code) {
    code = uint8_t(~code);
    // The bias is added before the shift and removed after it: 0xCE gives 140 << 3 = 1120, less
    // 132 is 988. After the inversion a set sign bit means negative, the reverse of A-law.
    int t = ((code & quantMask) << 3) + ulawBias;
    t <<= (code & segMask) >> segShift;
    return int16_t((code & signBit) ? ulawBias - t : t - ulawBias);
}

// The XOR strips sign and inversion, leaving an index of 0 to 127. Entries are used as they are
// here, whereas ulawToAlaw() subtracts 1 from its own.
uint8_t alawToUlaw(uint8_t code) {
    return (code & 0x80) ? uint8_t(0xFF ^ alawToUlawTable[code ^ 0xD5])
                         : uint8_t(0x7F ^ alawToUlawTable[code ^ 0x55]);
}

uint8_t ulawToAlaw(uint8_t code) {
    return (code & 0x80) ? uint8_t(0xD5 ^ (ulawToAlawTable[0xFF ^ code] - 1))
                         : uint8_t(0x55 ^ (ulawToAlawTable[0x7F ^ code] - 1));
}

} // namespace lcp
