#pragma once
// One hardware log record in memory. Producers build one (a data record or a
// component record) and hand it to the set's log writer, whose thread
// compresses and writes it. Over bytes that someone else owns the same class
// is a bounds-checked reader: the simulators parse component records with it
// and components read their recorded payloads with it on replay.
#include "hardware/simulating/hwLogFormat.h"
#include "utilities/trString.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <string>
#include <type_traits>
#include <vector>

namespace simulator {

class streamWriter;

class hwLogRecord {
public:
    // ---- Building (the writer's compress switch decides the flag) -----------
    // A data record: component index, kind, then the bytes (none for null or 0).
    hwLogRecord(const streamWriter* writer, uint32_t componentIndex, uint32_t kind, const void* bytes,
                size_t length);
    hwLogRecord(const streamWriter* writer, uint32_t componentIndex, uint32_t kind);
    // A component record.
    hwLogRecord(const streamWriter* writer, const std::string& type, const std::string& id,
                const dt::trString& description, int32_t componentIndex);
    // The writer's run id record.
    static hwLogRecord runIdRecord(const streamWriter* writer, const std::string& runId);

    enum inflateResult_t { inflateOk, inflateInitFailed, inflateFailed };
    // Inflates a zlib stream that must end exactly at rawSize bytes.
    static inflateResult_t inflateExact(const uint8_t* in, size_t inSize, uint8_t* out, size_t rawSize);

    // A header that continues a chain at offset in a file of that size: magic,
    // header size, its own offset, lengths within the bound and the body
    // inside the file.
    static bool isChainHeader(const hwLogRecordHeader& header, uint64_t offset, uint64_t fileSize);

    // ---- Reading over external bytes, which must outlive the reader ----------
    hwLogRecord() = default;
    hwLogRecord(const void* data, size_t length);

    hwLogRecord(const hwLogRecord&) = delete;
    hwLogRecord& operator=(const hwLogRecord&) = delete;
    hwLogRecord(hwLogRecord&&) = default;
    hwLogRecord& operator=(hwLogRecord&&) = default;

    // Writes n bytes at the cursor; both header lengths become the size.
    void append(const void* bytes, size_t n);

    void setTime(uint64_t ms) { header_.time = ms; }
    uint64_t getTime() const { return header_.time; }
    void setFileOffset(uint64_t offset) { header_.fileOffset = offset; }
    uint64_t getFileOffset() const { return header_.fileOffset; }
    uint16_t getType() const { return header_.type; }
    const hwLogRecordHeader& header() const { return header_; }
    hwLogRecordHeader& header() { return header_; }
    // The used body bytes (compressed once prepared with the flag set).
    const uint8_t* body() const { return data(); }
    uint64_t size() const { return size_; }
    // What the record holds in memory, for the writer's queue bound.
    uint64_t memorySize() const { return sizeof(*this) + body_.capacity(); }

    // Tries compression once, when the flag asks for it; clears the flag when
    // the body does not shrink.
    void prepare();
    // Deflates the body (zlib format, level 9); false leaves it as it was.
    bool compress();
    // prepare, then the header (stamped with the stream's position) and the
    // body; false when the stream reports an error afterwards.
    bool writeTo(std::ostream& out);
    // The same where the caller knows the stream's position.
    bool writeTo(std::ostream& out, uint64_t position);

    // A reader over a body; with a component record's header it reads the
    // five fields. True when the header is a component record's and every
    // field was inside the body.
    bool parseComponentRecord(const void* data, size_t length, const hwLogRecordHeader& header);

    // A u32 length and that many bytes. On a short body: false, overrun set,
    // output untouched (the cursor has passed the length when that was read).
    bool readBytes(std::vector<uint8_t>& out);
    // A u16 length and that many bytes.
    bool readText(std::string& out);
    // A packed little-endian value.
    template <typename T> bool read(T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        if (!take(sizeof(T)))
            return false;
        std::memcpy(&value, data() + cursor_ - sizeof(T), sizeof(T));
        return true;
    }

    const uint8_t* readPointer() const { return data() + cursor_; }
    uint64_t remaining() const { return cursor_ < size_ ? size_ - cursor_ : 0; }
    bool isOverrun() const { return overrun_; }
    const std::string& getComponentType() const { return componentType_; }
    const std::string& getComponentId() const { return componentId_; }
    const dt::trString& getDescription() const { return description_; }
    int32_t getComponentIndex() const { return componentIndex_; }

private:
    void startData(const streamWriter* writer, uint16_t type);
    void appendText(const std::string& text);
    template <typename T> void appendValue(T value) { append(&value, sizeof(T)); }
    // Advances the cursor by n when n bytes are left; otherwise sets overrun.
    bool take(size_t n);
    const uint8_t* data() const { return external_ ? external_ : body_.data(); }

    std::vector<uint8_t> body_;
    uint64_t cursor_ = 0;
    uint64_t size_ = 0;
    bool prepared_ = false;
    hwLogRecordHeader header_;
    const streamWriter* writer_ = nullptr;
    std::string componentType_;
    std::string componentId_;
    dt::trString description_;
    int32_t componentIndex_ = -1;
    bool overrun_ = false;
    const uint8_t* external_ = nullptr;
};

} // namespace simulator
