#pragma once
// MD5 (RFC 1321) for the login's challenge response: the program's one MD5,
// under the names the protocol library uses.
#include "utilities/md5.h"

#include <cstdint>

namespace lcp {

// The shared routine's context (bit count, state words, block buffer).
struct md5Context {
    kvUtils::md5Context_t shared;
};

void md5Init(md5Context& context);
// A length below 1 adds nothing.
void md5Update(md5Context& context, const void* data, int length);
void md5Final(md5Context& context, uint8_t digest[16]);

} // namespace lcp
