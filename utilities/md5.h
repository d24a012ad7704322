#pragma once
// MD5 message digest (RFC 1321), fed incrementally. Used for the stored
// password digests and by decoders that check MD5-signed blocks.
#include <cstdint>

namespace kvUtils {

struct md5Context_t {
    uint32_t bitCount[2]; // message bits so far, low word first
    uint32_t state[4];    // A, B, C, D
    uint8_t buffer[64];   // bytes of the block not yet complete
    uint8_t digest[16];   // filled by md5Final
};

void md5Init(md5Context_t& context);
// Any split of the input over several calls gives the same digest.
void md5Update(md5Context_t& context, const void* data, uint32_t length);
// Pads, writes the 16 digest bytes to `digest` (which may be context.digest)
// and leaves the context needing md5Init before reuse.
void md5Final(uint8_t* digest, md5Context_t& context);

} // namespace kvUtils
