#include "formats/telegramTextWriter.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <istream>
#include <ostream>

namespace formats {

namespace {

constexpr size_t copyReserve = 1000;

template <class T> std::string littleEndian(T value) {
    unsigned char bytes[sizeof(T)];
    std::memcpy(bytes, &value, sizeof(T));
    if constexpr (std::endian::native == std::endian::big)
        std::reverse(bytes, bytes + sizeof(T));
    return std::string(reinterpret_cast<const char*>(bytes), sizeof(T));
}

double roundTo(double value, int32_t decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

} // namespace

telegramTextWriter::telegramTextWriter(std::iostream* out) : out_(out) {
    copy_.reserve(copyReserve);
}

void telegramTextWriter::clearCopyText() {
    copy_.clear();
    copy_.reserve(copyReserve);
}

void telegramTextWriter::resetGroupCount() {
    groupCount_ = 0;
    endsWithBlank_ = false;
}

void telegramTextWriter::put(const std::string& bytes) {
    if (out_)
        out_->write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

void telegramTextWriter::putByte(uint8_t byte) {
    if (out_)
        out_->put(static_cast<char>(byte));
}

void telegramTextWriter::writeGroup(const std::string& text, const std::string& description, double value,
                                    int32_t decimals, const telegramGroupLink_t& link) {
    if (!separator_.empty() && separatorPending_)
        put(separator_);
    separatorPending_ = false;
    const bool blocks = descriptions_ && out_;
    if (blocks)
        putByte(0x02);
    put(text);
    if (copyEnabled_)
        copy_ += text;
    endsWithBlank_ = !text.empty() && text.back() == ' ';
    if (!blocks)
        return;
    putByte(0x03);
    if (link.kind != 0) {
        putByte(0x1C);
        putByte(static_cast<uint8_t>(link.kind & 0xFF));
        put(littleEndian<uint32_t>(link.value));
    }
    if (decimals < -1) {
        putByte(0x12);
    } else {
        putByte(0x11);
        put(littleEndian<double>(value));
        put(littleEndian<int32_t>(decimals));
    }
    put(description);
    putByte(0x04);
}

void telegramTextWriter::nextGroup(int32_t) {
    ++groupCount_;
    if (groupCount_ > 7 && lineWrap_) {
        groupCount_ = 0;
        put("\r\n");
        if (copyEnabled_)
            copy_ += "\r\n";
    } else if (!endsWithBlank_) {
        put(" ");
        if (copyEnabled_)
            copy_ += ' ';
    }
    endsWithBlank_ = false;
    separatorPending_ = true;
}

void telegramTextWriter::writeDescription(int32_t level, const std::string& heading,
                                          const telegramGroupLink_t& link) {
    if (descriptions_)
        writeDescriptionAlways(level, heading, link);
}

void telegramTextWriter::writeDescriptionAlways(int32_t level, const std::string& heading,
                                                const telegramGroupLink_t& link) {
    if (!out_)
        return;
    putByte(0x01);
    if (link.kind == 0) {
        putByte(0x1D);
        putByte(static_cast<uint8_t>(level));
    } else {
        putByte(0x1E);
        putByte(static_cast<uint8_t>(level));
        putByte(static_cast<uint8_t>(link.kind & 0xFF));
        put(littleEndian<uint32_t>(link.value));
    }
    put(heading);
    putByte(0x17);
}

void telegramTextWriter::finishPart() {
    if (!out_)
        return;
    // What follows overwrites the trailing blanks and line ends.
    std::streamoff end = out_->tellp();
    while (end > 0) {
        out_->seekg(end - 1);
        const int c = out_->peek();
        if (c != '\n' && c != '\r' && c != ' ')
            break;
        --end;
    }
    out_->clear();
    if (end >= 0) {
        out_->seekp(end);
        out_->seekg(end);
    }
    if (descriptions_)
        writeDescriptionAlways(1, std::string());
    writeGroup("=", "Section end", 0, -2);
    writeGroup("\r\n", std::string(), 0, -2);
}

void roundWind(double& speed, double& direction, int32_t speedDecimals, int32_t directionDecimals) {
    if (direction < 0)
        direction += 360.0;
    else if (direction > 360.0)
        direction -= 360.0;
    speed = roundTo(speed, speedDecimals);
    direction = roundTo(direction, directionDecimals);
    if (std::fabs(speed) < 0.01)
        direction = 0;
    else if (std::fabs(direction) < 0.01)
        direction = 360.0;
}

void roundValidValue(kvBaseTypes::validatableValue<double>& speed, kvBaseTypes::validatableValue<double>& direction,
                     int32_t speedDecimals, int32_t directionDecimals) {
    if (speed.valid)
        speed.value = roundTo(speed.value, speedDecimals);
    if (!direction.valid)
        return;
    direction.value = roundTo(direction.value, directionDecimals);
    direction.valid = true;
    if (!speed.valid)
        direction.valid = false;
    else if (speed.value < 0.001)
        direction.value = 0;
    else if (std::fabs(direction.value) < 0.01)
        direction.value = 360.0;
}

} // namespace formats
