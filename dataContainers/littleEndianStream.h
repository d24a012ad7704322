#pragma once
// Plain values in the little-endian stream form of the recovery and exchange
// data of the indexed containers.
#include <bit>
#include <cstring>
#include <istream>
#include <ostream>

namespace meteoSession {

// The stream form is little-endian, as is every platform we build for.
static_assert(std::endian::native == std::endian::little, "the stream form is little-endian");

template <typename V> void writeLE(std::ostream& out, V value) {
    char bytes[sizeof(V)];
    std::memcpy(bytes, &value, sizeof(V));
    out.write(bytes, sizeof(V));
}

template <typename V> bool readLE(std::istream& in, V& value) {
    char bytes[sizeof(V)];
    if (!in.read(bytes, sizeof(V)))
        return false;
    std::memcpy(&value, bytes, sizeof(V));
    return true;
}

} // namespace meteoSession
