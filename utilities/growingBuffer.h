#pragma once
// Buffers that grow a little at a time over a whole flight (its record images)
// reserve far ahead: reserved address space costs nothing until it is written,
// while each reallocation would copy, and fault in, every page again.

#include <algorithm>
#include <cstddef>

namespace kvUtils {

// Makes room for size elements, at least aheadBytes' worth and twice the last room.
template <class Vector> void reserveAhead(Vector& buffer, size_t size, size_t aheadBytes = size_t{16} << 20) {
    if (size <= buffer.capacity())
        return;
    const size_t ahead = aheadBytes / sizeof(typename Vector::value_type);
    buffer.reserve(std::max({size, 2 * buffer.capacity(), ahead}));
}

} // namespace kvUtils
