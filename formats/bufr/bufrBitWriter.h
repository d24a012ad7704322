#pragma once
// The bits of a BUFR data section: values most significant bit first, the
// last octet filled up with 1 bits. A value that does not fit its element
// goes out as missing (all bits set), never cut to its low bits.
#include <cstdint>
#include <string>

namespace formats {

class bufrBitWriter {
public:
    explicit bufrBitWriter(std::string& out) : out_(out) {}
    bufrBitWriter(const bufrBitWriter&) = delete;
    bufrBitWriter& operator=(const bufrBitWriter&) = delete;

    // The low width bits of value (1 to 32).
    void writeBits(uint64_t value, unsigned width);
    void writeMissing(unsigned width) { writeBits(~uint64_t{0}, width); }
    // A value of the element: 0 to 2^width - 2 (all bits set means missing).
    // False, and missing written, when it does not fit.
    bool writeValue(int64_t value, unsigned width);
    // The value rounded half away from zero; NaN and infinities do not fit.
    bool writeRounded(double value, unsigned width);
    // Exactly count characters: the text padded with fill, or cut.
    void writeChars(const std::string& text, unsigned count, char fill);
    // Fills the partly written octet with 1 bits.
    void flush();

    uint64_t bitCount() const { return bits_; }

private:
    std::string& out_;
    uint64_t pending_ = 0; // bits not yet in out_, right-aligned
    unsigned pendingBits_ = 0;
    uint64_t bits_ = 0;
};

} // namespace formats
