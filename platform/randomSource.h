#pragma once
// Unpredictable bytes from the kernel's random source, for values an
// attacker must not guess (login challenges).
#include <cstddef>

namespace platform {

// Fills the whole buffer; false when the kernel's source cannot be read.
bool randomBytes(void* buffer, size_t length);

} // namespace platform
