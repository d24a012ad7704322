#pragma once
// A byte buffer handed between native code and scripts: it either owns its
// bytes or is a fixed-length view of bytes owned elsewhere, and keeps a
// write position for appending 8-byte numbers.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kvUtils {

class uBuffer {
public:
    uBuffer() = default;
    // A view: never changes its length; the bytes must outlive the buffer.
    uBuffer(uint8_t* data, size_t size) : extData_(data), extSize_(size), external_(true) {}

    bool isView() const { return external_; }
    size_t size() const { return external_ ? extSize_ : bytes_.size(); }
    // Resizes owned contents (new bytes zero; a shrink frees the rest); a view
    // stays as it is.
    void resize(size_t size);
    const uint8_t* data() const { return external_ ? extData_ : bytes_.data(); }

    std::string asString() const;
    // Owned contents become a copy of the text; a view stays as it is.
    void fromString(const std::string& text);

    // 0 outside the contents.
    uint8_t at(size_t index) const { return index < size() ? data()[index] : 0; }
    // Nothing outside the contents: the buffer never grows by this.
    void set(size_t index, uint8_t value);

    size_t pos() const { return pos_; }
    // Clamped to the length.
    void setPos(size_t pos) { pos_ = pos < size() ? pos : size(); }
    // The number's IEEE 754 bytes, little-endian, at the write position; an
    // owned buffer grows (with room to spare), a view takes what fits and
    // answers false unless all eight did.
    bool writeDouble(double value);

private:
    size_t pos_ = 0;
    std::vector<uint8_t> bytes_;
    uint8_t* extData_ = nullptr;
    size_t extSize_ = 0;
    bool external_ = false;
};

} // namespace kvUtils
