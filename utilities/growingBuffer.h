#pragma once
// Buffers that grow a little at a time over a whole flight (its record images)
// reserve far ahead: reserved address space costs nothing until it is written,
// while each reallocation would copy, and fault in, every page again.

#include "platform/memoryPages.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace kvUtils {

// Makes room for size elements, at least aheadBytes' worth and twice the last room.
template <class Vector> void reserveAhead(Vector& buffer, size_t size, size_t aheadBytes = size_t{16} << 20) {
    if (size <= buffer.capacity())
        return;
    const size_t ahead = aheadBytes / sizeof(typename Vector::value_type);
    buffer.reserve(std::max({size, 2 * buffer.capacity(), ahead}));
}

// Makes room for count more elements at the end (reserveAhead). When they enter a new stretch of
// 64 KiB, the rest of that stretch is made present in one call, not a page fault at a time as
// the elements arrive.
template <class Vector> void prepareAppend(Vector& buffer, size_t count = 1) {
    constexpr size_t stretch = size_t{64} << 10;
    using value_t = typename Vector::value_type;
    const size_t from = buffer.size() * sizeof(value_t);
    const size_t to = (buffer.size() + count) * sizeof(value_t);
    reserveAhead(buffer, buffer.size() + count);
    if (to == from || (from != 0 && (from - 1) / stretch == (to - 1) / stretch))
        return;
    const size_t room = buffer.capacity() * sizeof(value_t);
    const size_t end = std::min(room, ((to - 1) / stretch + 1) * stretch);
    platform::populatePages(reinterpret_cast<uint8_t*>(buffer.data()) + from, end - from);
}

// Makes buffer the image's size bytes when it already held them but in the (offset, length)
// stretches changed and past its end. The bytes past the old end are appended as they are, not
// cleared first and then copied over; copied(offset) is told where each stretch copied begins.
template <class Vector, class Spans, class Copied>
void patchFromImage(Vector& buffer, const uint8_t* image, size_t size, const Spans& changed,
                    Copied&& copied) {
    const size_t kept = std::min(buffer.size(), size);
    buffer.resize(kept);
    prepareAppend(buffer, size - kept);
    buffer.insert(buffer.end(), image + kept, image + size);
    for (const auto& [offset, length] : changed) {
        if (offset >= kept)
            continue;
        std::copy_n(image + offset, std::min(length, kept - offset),
                    buffer.begin() + static_cast<std::ptrdiff_t>(offset));
        copied(offset);
    }
}

} // namespace kvUtils
