#pragma once
// The typed value of one locator parameter: a type code, the size its
// description declares, and the raw bytes.
//
//   type 0 no value (group node)    type 3 list choice, 1 or 2 bytes unsigned
//   type 1 flag, 1 byte             type 4 floating point, 4 or 8 bytes
//   type 2 signed, 1/2/4/8 bytes    type 5 text, at most 255 bytes
//
// Integers and floats little-endian. For types 1 to 4 a well-formed value
// holds exactly `size` bytes.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace lcp {

namespace valueType {
inline constexpr uint32_t none = 0;
inline constexpr uint32_t flag = 1;
inline constexpr uint32_t signedInteger = 2;
inline constexpr uint32_t listChoice = 3;
inline constexpr uint32_t floatingPoint = 4;
inline constexpr uint32_t text = 5;
// Types 1 to 4 have a fixed size.
inline constexpr bool fixedSize(uint32_t type) {
    return type >= flag && type <= floatingPoint;
}
inline constexpr size_t maxTextLength = 255;
} // namespace valueType

class transValue {
public:
    transValue() = default;
    // Types 1 to 4 with a size above 0 hold size zero bytes; others none.
    transValue(uint32_t type, uint8_t size);

    uint32_t getType() const { return type; }
    uint8_t getSize() const { return size; }
    std::vector<uint8_t>& data() { return bytes; }
    const std::vector<uint8_t>& data() const { return bytes; }
    // Types 1 to 4: the byte count matches the declared size.
    bool wellFormed() const;

    // Text form: integers in decimal, floats as "%f" with trailing zeros
    // (and a bare separator) removed, texts as they are; "" for a malformed
    // value or an unknown type or size.
    std::string toText() const;

    // Calls f with the value as the number its type and size hold: a flag as
    // its byte (0 when its size is not 1), integers and choices at their
    // width, floats as float or double. False, and f not called, for a
    // text, a malformed value, or a type or size outside these.
    template <class F> bool withNumber(F&& f) const {
        if (!wellFormed())
            return false;
        switch (type) {
        case valueType::flag:
            return size == 1 ? call<uint8_t>(f) : (f(0), true);
        case valueType::signedInteger:
            return size == 1   ? call<int8_t>(f)
                   : size == 2 ? call<int16_t>(f)
                   : size == 4 ? call<int32_t>(f)
                   : size == 8 ? call<int64_t>(f)
                               : false;
        case valueType::listChoice:
            return size == 1 ? call<uint8_t>(f) : size == 2 ? call<uint16_t>(f) : false;
        case valueType::floatingPoint:
            return size == 4 ? call<float>(f) : size == 8 ? call<double>(f) : false;
        default:
            return false;
        }
    }

private:
    template <class T, class F> bool call(F& f) const {
        T number{};
        std::memcpy(&number, bytes.data(), sizeof(T));
        f(number);
        return true;
    }

    uint32_t type = 0;
    uint8_t size = 0;
    std::vector<uint8_t> bytes;
};

} // namespace lcp
