#include "formats/bufr/bufrBitWriter.h"

#include <cmath>

namespace formats {

void bufrBitWriter::writeBits(uint64_t value, unsigned width) {
    const uint64_t mask = width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
    pending_ = (pending_ << width) | (value & mask);
    pendingBits_ += width;
    bits_ += width;
    while (pendingBits_ >= 8) {
        pendingBits_ -= 8;
        out_.push_back(static_cast<char>((pending_ >> pendingBits_) & 0xFF));
    }
}

bool bufrBitWriter::writeValue(int64_t value, unsigned width) {
    const int64_t largest = (int64_t{1} << width) - 2;
    if (value < 0 || value > largest) {
        writeMissing(width);
        return false;
    }
    writeBits(static_cast<uint64_t>(value), width);
    return true;
}

bool bufrBitWriter::writeRounded(double value, unsigned width) {
    const double rounded = std::round(value);
    if (!std::isfinite(rounded) || rounded < 0 || rounded > static_cast<double>((int64_t{1} << width) - 2)) {
        writeMissing(width);
        return false;
    }
    return writeValue(static_cast<int64_t>(rounded), width);
}

void bufrBitWriter::writeChars(const std::string& text, unsigned count, char fill) {
    for (unsigned i = 0; i < count; ++i)
        writeBits(static_cast<uint8_t>(i < text.size() ? text[i] : fill), 8);
}

void bufrBitWriter::flush() {
    if (pendingBits_)
        writeBits(~uint64_t{0}, 8 - pendingBits_);
}

} // namespace formats
