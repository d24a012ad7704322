#pragma once
// The typed value records a legacy data file body is built of (type code,
// 16-bit size, data) and their reader: texts (UTF-16), word records and
// values converted to the type the caller wants. Once a read fails, the
// reader stays failed and every further read gives its empty result.
#include <cstdint>
#include <iosfwd>
#include <string>

namespace zmdf {

// Value record type codes.
enum valueType_t : uint8_t {
    typeU8 = 0,
    typeU16 = 1,
    typeU32 = 2,
    typeI16 = 3,
    typeI32 = 4,
    typeI64 = 5,
    typeText8 = 6,
    typeText16 = 7,
    typeBool = 8,
    typeDouble = 9,
    typeDouble2 = 10,
    typeFloat = 11,
};
inline constexpr uint8_t lastValueType = typeFloat;
// What readHeader gives after a short read: a code no caller accepts.
inline constexpr uint8_t badHeader = 13;

class streamReader_t {
public:
    explicit streamReader_t(std::istream& in);

    bool failed() const { return failed_; }
    // Bytes from the read position to the end of the input.
    uint64_t remaining();

    // The 3-byte record header: its type, and the data size in size.
    uint8_t readHeader(uint16_t& size);
    // A negative length reads a text record's header first (another type
    // fails the reader); then that many bytes of UTF-16 as UTF-8.
    std::string readText(int32_t length = -1);
    void skip(uint64_t bytes);
    // The five bytes 03 02 00 and a 16-bit value.
    uint16_t readWord();
    // One value record into a destination of the wanted type (its width for
    // numbers), converted when the record's type or size differ. A wanted
    // text type cannot be converted to: the record is consumed, false.
    bool readValue(void* destination, uint8_t wantedType, uint16_t wantedSize);
    // Exactly n bytes; a short read fails the reader.
    bool readBytes(void* destination, uint64_t n);

private:
    std::istream& in_;
    bool failed_ = false;
};

// The number a text starts with, read locale-free; 0 when none starts it.
int64_t textInteger(const std::string& text);
double textDouble(const std::string& text);
// Narrow the UTF-16 units to their low bytes (what a number in such a text reads as).
std::string narrowUtf16(const uint8_t* data, size_t bytes);

} // namespace zmdf
