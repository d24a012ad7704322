/*
 * Contents live either in the owned vector or in outside bytes, and external_ picks the store.
 * Resizing or replacing the text leaves pos_ alone, so a later writeDouble may start past the end.
 */
#include "utilities/uBuffer.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kvUtils {

void uBuffer::resize(size_t size) {
    if (external_)
        return;
    const bool shrinks = size < bytes_.size();
    bytes_.resize(size, 0);
    // What a buffer shrank by is given back (a script's run counts its bytes).
    if (shrinks)
        bytes_.shrink_to_fit();
}

std::string uBuffer::asString() const {
    return std::string(reinterpret_cast<const char*>(data()), size());
}

void uBuffer::fromString(const std::string& text) {
    if (!external_)
        bytes_ = std::vector<uint8_t>(text.begin(), text.end()); // no room kept from before
}

void uBuffer::set(size_t index, uint8_t value) {
    if (index >= size())
        return;
    if (external_)
        extData_[index] = value;
    else
        bytes_[index] = value;
}

bool uBuffer::writeDouble(double value) {
    uint8_t image[8];
    const uint64_t bits = std::bit_cast<uint64_t>(value);
    // Shifting, unlike copying the double's memory, gives the same byte order on any host.
    for (size_t i = 0; i < 8; ++i)
        image[i] = static_cast<uint8_t>(bits >> (8 * i));
    if (external_) {
        if (pos_ >= extSize_)
            return false;
        // With 12 bytes and pos_ 8, the low four bytes are stored, pos_ becomes 12 and the answer
        // is false.
        const size_t count = std::min<size_t>(8, extSize_ - pos_);
        std::memcpy(extData_ + pos_, image, count);
        pos_ += count;
        return count == 8;
    }
    const size_t needed = pos_ + 8;
    if (needed > bytes_.size()) {
        // Repeated appends reallocate only now and then.
        const size_t room = needed * 10 / 7;
        // For needed 16, room is 22.
        if (bytes_.capacity() < needed)
            bytes_.reserve(room);
        // Also zeroes any gap left when the contents shrank below pos_.
        bytes_.resize(needed, 0);
    }
    std::memcpy(bytes_.data() + pos_, image, 8);
    pos_ += 8;
    return true;
}

} // namespace kvUtils
