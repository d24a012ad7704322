#include "formats/zmdf/zmdfStreamReader.h"

#include "utilities/numberText.h"
#include "utilities/textEncodings.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <istream>
#include <vector>

namespace zmdf {

namespace {

template <class T> T readLittle(const uint8_t* p) {
    T value{};
    std::memcpy(&value, p, sizeof(T));
    return value;
}

// The width of a numeric type's data; 0 for the texts and unknown codes.
size_t widthOf(uint8_t type) {
    switch (type) {
    case typeU8:
    case typeBool:
        return 1;
    case typeU16:
    case typeI16:
        return 2;
    case typeU32:
    case typeI32:
    case typeFloat:
        return 4;
    case typeI64:
    case typeDouble:
    case typeDouble2:
        return 8;
    default:
        return 0;
    }
}

} // namespace

int64_t textInteger(const std::string& text) {
    return kvUtils::parseInteger(text, 10).value_or(0);
}

double textDouble(const std::string& text) {
    return kvUtils::parseDouble(text).value_or(0.0);
}

std::string narrowUtf16(const uint8_t* data, size_t bytes) {
    std::string out;
    out.reserve(bytes / 2);
    for (size_t i = 0; i + 1 < bytes; i += 2)
        out += static_cast<char>(data[i]);
    return out;
}

streamReader_t::streamReader_t(std::istream& in) : in_(in) {}

uint64_t streamReader_t::remaining() {
    if (failed_)
        return 0;
    const std::streampos here = in_.tellg();
    if (here < 0)
        return 0;
    in_.seekg(0, std::ios::end);
    const std::streampos end = in_.tellg();
    in_.seekg(here);
    if (end < here || !in_)
        return 0;
    return static_cast<uint64_t>(end - here);
}

bool streamReader_t::readBytes(void* destination, uint64_t n) {
    if (failed_)
        return false;
    if (n == 0)
        return true;
    in_.read(static_cast<char*>(destination), static_cast<std::streamsize>(n));
    if (static_cast<uint64_t>(in_.gcount()) != n || in_.fail())
        failed_ = true;
    return !failed_;
}

uint8_t streamReader_t::readHeader(uint16_t& size) {
    uint8_t header[3] = {};
    if (!readBytes(header, sizeof header)) {
        size = 0;
        return badHeader;
    }
    size = readLittle<uint16_t>(header + 1);
    return header[0];
}

std::string streamReader_t::readText(int32_t length) {
    if (failed_)
        return {};
    if (length < 0) {
        uint16_t size = 0;
        if (readHeader(size) != typeText16) {
            failed_ = true;
            return {};
        }
        length = size;
    }
    std::vector<uint8_t> bytes(static_cast<size_t>(length));
    if (!readBytes(bytes.data(), bytes.size()))
        return {};
    std::vector<uint16_t> units(bytes.size() / 2);
    for (size_t i = 0; i < units.size(); ++i)
        units[i] = readLittle<uint16_t>(bytes.data() + 2 * i);
    return kvUtils::utf16ToUtf8(units.data(), units.size());
}

void streamReader_t::skip(uint64_t bytes) {
    if (failed_ || bytes == 0)
        return;
    if (bytes > remaining()) {
        failed_ = true;
        return;
    }
    in_.seekg(static_cast<std::streamoff>(bytes), std::ios::cur);
    if (in_.fail())
        failed_ = true;
}

uint16_t streamReader_t::readWord() {
    uint8_t word[5] = {};
    if (!readBytes(word, sizeof word))
        return 0;
    if (word[0] != typeI16 || word[1] != 2 || word[2] != 0) {
        failed_ = true;
        return 0;
    }
    return readLittle<uint16_t>(word + 3);
}

bool streamReader_t::readValue(void* destination, uint8_t wantedType, uint16_t wantedSize) {
    if (failed_)
        return false;
    uint16_t size = 0;
    const uint8_t type = readHeader(size);
    if (failed_)
        return false;
    if (type == wantedType && size == wantedSize)
        return readBytes(destination, size);
    // The size field is 16 bits: the scratch never holds more than 65,535 bytes.
    std::vector<uint8_t> data(size, 0);
    if (!readBytes(data.data(), data.size()))
        return false;
    if (type > lastValueType) {
        failed_ = true;
        return false;
    }
    if (wantedType == typeText8 || wantedType == typeText16 || wantedType > lastValueType)
        return false;
    // A number shorter than its type reads as zero-extended.
    std::array<uint8_t, 8> number{};
    if (const size_t n = std::min<size_t>(data.size(), widthOf(type)); n > 0)
        std::memcpy(number.data(), data.data(), n);
    int64_t s = 0;
    double w = 0;
    switch (type) {
    case typeU8:
    case typeBool:
        s = number[0];
        w = static_cast<double>(s);
        break;
    case typeU16:
        s = readLittle<uint16_t>(number.data());
        w = static_cast<double>(s);
        break;
    case typeU32:
        s = readLittle<uint32_t>(number.data());
        w = static_cast<double>(s);
        break;
    case typeI16:
        s = readLittle<int16_t>(number.data());
        w = static_cast<double>(s);
        break;
    case typeI32:
        s = readLittle<int32_t>(number.data());
        w = static_cast<double>(s);
        break;
    case typeI64:
        s = readLittle<int64_t>(number.data());
        w = static_cast<double>(s);
        break;
    case typeDouble:
    case typeDouble2:
    case typeFloat: {
        w = type == typeFloat ? static_cast<double>(readLittle<float>(number.data())) : readLittle<double>(number.data());
        // Truncated toward zero, saturated where the integer cannot hold it.
        if (w != w)
            s = 0;
        else if (w >= 9.2e18)
            s = INT64_MAX;
        else if (w <= -9.2e18)
            s = INT64_MIN;
        else
            s = static_cast<int64_t>(w);
        break;
    }
    case typeText8:
    case typeText16: {
        const std::string text = type == typeText8 ? std::string(data.begin(), data.end())
                                                   : narrowUtf16(data.data(), data.size());
        s = textInteger(text);
        w = textDouble(text);
        break;
    }
    default:
        break;
    }
    auto* out = static_cast<uint8_t*>(destination);
    switch (wantedType) {
    case typeU8:
        out[0] = static_cast<uint8_t>(s);
        break;
    case typeU16:
    case typeI16: {
        const auto v = static_cast<uint16_t>(s);
        std::memcpy(out, &v, 2);
        break;
    }
    case typeU32:
    case typeI32: {
        const auto v = static_cast<uint32_t>(s);
        std::memcpy(out, &v, 4);
        break;
    }
    case typeI64:
        std::memcpy(out, &s, 8);
        break;
    case typeBool:
        out[0] = s != 0 ? 1 : 0;
        break;
    case typeDouble:
    case typeDouble2:
        std::memcpy(out, &w, 8);
        break;
    case typeFloat: {
        const auto f = static_cast<float>(w);
        std::memcpy(out, &f, 4);
        break;
    }
    default:
        break;
    }
    return !failed_;
}

} // namespace zmdf
