#pragma once
// One framed message of the locator control protocol: a 12-byte header
// (magic FF 55 55 FA, CRC-16/MODBUS, command, request id, total length) and a
// payload of at most 16,372 bytes, all little-endian. Command classes derive
// from it and write or read their payload with the primitives below; readers
// never throw and report a short payload through isValid().
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace lcp {

static_assert(std::endian::native == std::endian::little, "payload fields are copied as little-endian bytes");

class ioAdapter;

class packet {
public:
    enum parseResult_t : uint32_t {
        parsed = 0,   // one whole packet with a good CRC was taken
        needMore = 1, // fewer bytes wait than a header or the announced length
        skipped = 2,  // bytes were dropped while resynchronising
    };

    static constexpr size_t headerSize = 12;
    static constexpr size_t maxPayload = 16372;
    static constexpr size_t maxLength = headerSize + maxPayload;
    static constexpr uint32_t magic = 0xFA5555FFu;

    packet() = default;
    packet(uint16_t command, uint16_t requestId);

    uint16_t getCommand() const;   // 0 without a header
    uint16_t getRequestId() const; // 0 without a header
    // Clears the seal; nothing without a header.
    void setRequestId(uint16_t requestId);

    bool isValid() const { return valid; }
    void markInvalid() { valid = false; }
    bool isSealed() const { return sealed; }

    // Writes length, magic and CRC; false (nothing changed) without a header.
    bool seal();

    // CRC-16/MODBUS update over a byte range: the program's one routine.
    static uint16_t crc16(const uint8_t* data, size_t length, uint16_t start);

    const std::vector<uint8_t>& getBytes() const { return bytes; }
    size_t getCursor() const { return cursor; }

    // ---- Payload writers: cut what does not fit into the payload ----------
    template <class T> void put(T value) {
        static_assert(std::is_arithmetic_v<T>);
        putRaw(&value, sizeof(T));
    }
    // Length byte (at most 255) and the first bytes of the text.
    void putString(const std::string& text);
    // 16-bit count, then the elements.
    template <class T> void putBlock(const T* elements, uint16_t count) {
        static_assert(std::is_arithmetic_v<T>);
        if (putRaw(&count, sizeof count) == sizeof count && count)
            putRaw(elements, size_t(count) * sizeof(T));
    }
    // Raw bytes without a count; returns the bytes written.
    size_t putRaw(const void* data, size_t length);

    // ---- Payload readers: false (and the packet invalid) when short --------
    template <class T> bool get(T& field) {
        static_assert(std::is_arithmetic_v<T>);
        return getRaw(&field, sizeof(T));
    }
    bool getString(std::string& text);
    template <class T> bool getBlock(std::vector<T>& elements) {
        static_assert(std::is_arithmetic_v<T>);
        uint16_t count = 0;
        if (!get(count))
            return false;
        elements.assign(count, T{});
        return getRaw(elements.data(), size_t(count) * sizeof(T));
    }
    // Copies what is there of length bytes; the rest of destination keeps
    // its content.
    bool getRaw(void* destination, size_t length);
    // Payload bytes after the cursor.
    size_t remaining() const;

    // ---- Stream --------------------------------------------------------------
    // Seals when needed and hands the packet to the adapter in one write.
    bool putToOut(ioAdapter& adapter);
    // Takes the next whole, checked packet out of the adapter.
    parseResult_t doParse(ioAdapter& adapter);

protected:
    // Writers seal at once a message with a request id; one with id 0 is
    // stamped and sealed when sent.
    void sealWhenAddressed(uint16_t requestId) {
        if (requestId)
            seal();
    }

    std::vector<uint8_t> bytes;
    bool sealed = false;
    bool valid = false;
    size_t cursor = 0;
};

} // namespace lcp
