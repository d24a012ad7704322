#include "utilities/md5.h"

#include <cstring>

namespace kvUtils {

namespace {

inline uint32_t rotl(uint32_t x, int n) {
    return (x << n) | (x >> (32 - n));
}

inline uint32_t readLe32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

inline void writeLe32(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
    p[2] = uint8_t(v >> 16);
    p[3] = uint8_t(v >> 24);
}

// Per-step additive constants: floor(abs(sin(i + 1)) * 2^32).
constexpr uint32_t kSine[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

constexpr int kShift[4][4] = {{7, 12, 17, 22}, {5, 9, 14, 20}, {4, 11, 16, 23}, {6, 10, 15, 21}};

void transform(uint32_t state[4], const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i)
        x[i] = readLe32(block + 4 * i);

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i) {
        const int round = i / 16;
        uint32_t f;
        int k;
        switch (round) {
        case 0:
            f = (b & c) | (~b & d);
            k = i;
            break;
        case 1:
            f = (b & d) | (c & ~d);
            k = (5 * i + 1) % 16;
            break;
        case 2:
            f = b ^ c ^ d;
            k = (3 * i + 5) % 16;
            break;
        default:
            f = c ^ (b | ~d);
            k = (7 * i) % 16;
            break;
        }
        const uint32_t t = d;
        d = c;
        c = b;
        b = b + rotl(a + f + kSine[i] + x[k], kShift[round][i % 4]);
        a = t;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

} // namespace

void md5Init(md5Context_t& context) {
    context.bitCount[0] = context.bitCount[1] = 0;
    context.state[0] = 0x67452301;
    context.state[1] = 0xefcdab89;
    context.state[2] = 0x98badcfe;
    context.state[3] = 0x10325476;
}

void md5Update(md5Context_t& context, const void* data, uint32_t length) {
    const uint8_t* in = static_cast<const uint8_t*>(data);
    uint32_t used = (context.bitCount[0] >> 3) & 0x3F;

    const uint32_t bitsLow = length << 3;
    context.bitCount[0] += bitsLow;
    if (context.bitCount[0] < bitsLow)
        ++context.bitCount[1];
    context.bitCount[1] += length >> 29;

    const uint32_t room = 64 - used;
    uint32_t i = 0;
    if (length >= room) {
        std::memcpy(context.buffer + used, in, room);
        transform(context.state, context.buffer);
        for (i = room; i + 63 < length; i += 64)
            transform(context.state, in + i);
        used = 0;
    }
    if (length > i)
        std::memcpy(context.buffer + used, in + i, length - i);
}

void md5Final(uint8_t* digest, md5Context_t& context) {
    uint8_t bits[8];
    writeLe32(bits, context.bitCount[0]);
    writeLe32(bits + 4, context.bitCount[1]);

    // Pad to 56 bytes modulo 64; a block already past 56 needs a whole extra block.
    static const uint8_t padding[64] = {0x80};
    const uint32_t used = (context.bitCount[0] >> 3) & 0x3F;
    const uint32_t padLength = used < 56 ? 56 - used : 120 - used;
    md5Update(context, padding, padLength);
    md5Update(context, bits, 8);

    for (int i = 0; i < 4; ++i)
        writeLe32(context.digest + 4 * i, context.state[i]);
    if (digest != context.digest)
        std::memcpy(digest, context.digest, sizeof(context.digest));
}

} // namespace kvUtils
