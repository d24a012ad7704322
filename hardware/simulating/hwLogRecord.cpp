#include "hardware/simulating/hwLogRecord.h"

#include "hardware/simulating/streamWriter.h"

#include <zlib.h>

#include <algorithm>
#include <climits>

namespace simulator {

namespace {

constexpr size_t initialDeflateBuffer = 4096;

} // namespace

hwLogRecord::hwLogRecord(const streamWriter* writer, uint32_t componentIndex, uint32_t kind,
                         const void* bytes, size_t length)
    : hwLogRecord(writer, componentIndex, kind) {
    if (bytes && length)
        append(bytes, length);
}

hwLogRecord::hwLogRecord(const streamWriter* writer, uint32_t componentIndex, uint32_t kind) {
    startData(writer, hwLogDataRecord);
    appendValue(componentIndex);
    appendValue(kind);
}

hwLogRecord::hwLogRecord(const streamWriter* writer, const std::string& type, const std::string& id,
                         const dt::trString& description, int32_t componentIndex) {
    startData(writer, hwLogComponentRecord);
    appendText(type);
    appendText(id);
    appendText(description.text);
    appendText(description.context);
    appendValue(componentIndex);
}

hwLogRecord hwLogRecord::runIdRecord(const streamWriter* writer, const std::string& runId) {
    hwLogRecord record(writer, runIdComponentIndex, runIdRecordKind);
    record.appendText(runId);
    return record;
}

hwLogRecord::inflateResult_t hwLogRecord::inflateExact(const uint8_t* in, size_t inSize, uint8_t* out,
                                                       size_t rawSize) {
    if (inSize > UINT_MAX || rawSize > UINT_MAX)
        return inflateFailed;
    z_stream stream{};
    stream.next_in = const_cast<Bytef*>(in);
    stream.avail_in = static_cast<uInt>(inSize);
    if (inflateInit(&stream) != Z_OK)
        return inflateInitFailed;
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(rawSize);
    const int result = inflate(&stream, Z_FINISH);
    const bool exact = result == Z_STREAM_END && stream.total_out == rawSize;
    inflateEnd(&stream);
    return exact ? inflateOk : inflateFailed;
}

bool hwLogRecord::isChainHeader(const hwLogRecordHeader& header, uint64_t offset, uint64_t fileSize) {
    return header.magic == hwLogMagic && header.headerSize == hwLogHeaderSize &&
           header.fileOffset == offset && header.rawLength <= hwLogMaxRawLength &&
           header.storedLength <= hwLogMaxRawLength && offset <= fileSize &&
           fileSize - offset >= uint64_t(hwLogHeaderSize) + header.storedLength;
}

hwLogRecord::hwLogRecord(const void* data, size_t length)
    : size_(length), external_(static_cast<const uint8_t*>(data)) {}

void hwLogRecord::startData(const streamWriter* writer, uint16_t type) {
    writer_ = writer;
    header_.type = type;
    header_.flags = writer && writer->getCompress() ? hwLogFlagCompressed : 0;
}

void hwLogRecord::appendText(const std::string& text) {
    // A text longer than its u16 length field is cut rather than written inconsistently.
    const auto length = static_cast<uint16_t>(std::min<size_t>(text.size(), UINT16_MAX));
    appendValue(length);
    append(text.data(), length);
}

void hwLogRecord::append(const void* bytes, size_t n) {
    if (n == 0)
        return;
    if (body_.size() < cursor_ + n)
        body_.resize(cursor_ + n);
    std::memcpy(body_.data() + cursor_, bytes, n);
    cursor_ += n;
    size_ = std::max(size_, cursor_);
    header_.storedLength = static_cast<uint32_t>(size_);
    header_.rawLength = static_cast<uint32_t>(size_);
}

void hwLogRecord::prepare() {
    if (prepared_)
        return;
    prepared_ = true;
    if ((header_.flags & hwLogFlagCompressed) && !compress())
        header_.flags &= static_cast<uint16_t>(~hwLogFlagCompressed);
}

namespace {

// One deflate stream per thread, reset between records: the writer's thread
// compresses every record, and setting a stream up costs as much as a small body.
class threadDeflater {
public:
    ~threadDeflater() {
        if (ready_)
            deflateEnd(&stream_);
    }
    // The output room of the thread's records, grown as needed.
    std::vector<uint8_t> out;

    z_stream* begin() {
        if (ready_ && deflateReset(&stream_) == Z_OK)
            return &stream_;
        if (ready_)
            deflateEnd(&stream_);
        stream_ = z_stream{};
        ready_ = deflateInit(&stream_, Z_BEST_COMPRESSION) == Z_OK;
        return ready_ ? &stream_ : nullptr;
    }

private:
    z_stream stream_{};
    bool ready_ = false;
};

} // namespace

bool hwLogRecord::compress() {
    if (external_)
        return false;
    thread_local threadDeflater deflater;
    z_stream* stream = deflater.begin();
    if (!stream)
        return false;
    std::vector<uint8_t>& out = deflater.out;
    out.resize(std::max<size_t>({out.size(), initialDeflateBuffer, deflateBound(stream, size_)}));
    size_t produced = 0;
    stream->next_in = body_.data();
    stream->avail_in = static_cast<uInt>(size_);
    for (;;) {
        stream->next_out = out.data() + produced;
        stream->avail_out = static_cast<uInt>(out.size() - produced);
        const int result = deflate(stream, Z_FINISH);
        produced = out.size() - stream->avail_out;
        if (result == Z_STREAM_END)
            break;
        if (result != Z_OK && result != Z_BUF_ERROR)
            return false;
        if (out.size() - produced < initialDeflateBuffer)
            out.resize(out.size() + out.size() / 8 + initialDeflateBuffer);
    }
    if (produced > size_)
        return false;
    body_.assign(out.begin(), out.begin() + static_cast<long>(produced));
    header_.rawLength = static_cast<uint32_t>(size_);
    size_ = produced;
    cursor_ = produced;
    header_.storedLength = static_cast<uint32_t>(produced);
    return true;
}

bool hwLogRecord::writeTo(std::ostream& out) {
    const auto position = out.tellp();
    return position >= 0 && writeTo(out, static_cast<uint64_t>(position));
}

bool hwLogRecord::writeTo(std::ostream& out, uint64_t position) {
    prepare();
    header_.fileOffset = position;
    out.write(reinterpret_cast<const char*>(&header_), sizeof header_);
    out.write(reinterpret_cast<const char*>(data()), static_cast<std::streamsize>(header_.storedLength));
    return static_cast<bool>(out);
}

bool hwLogRecord::take(size_t n) {
    if (overrun_ || cursor_ > size_ || size_ - cursor_ < n) {
        overrun_ = true;
        return false;
    }
    cursor_ += n;
    return true;
}

bool hwLogRecord::parseComponentRecord(const void* data, size_t length, const hwLogRecordHeader& header) {
    body_.clear();
    external_ = static_cast<const uint8_t*>(data);
    size_ = length;
    cursor_ = 0;
    overrun_ = false;
    header_ = header;
    if (header.type != hwLogComponentRecord)
        return false;
    readText(componentType_);
    readText(componentId_);
    readText(description_.text);
    readText(description_.context);
    read(componentIndex_);
    return !overrun_;
}

bool hwLogRecord::readBytes(std::vector<uint8_t>& out) {
    uint32_t n = 0;
    if (!read(n))
        return false;
    if (!take(n))
        return false;
    out.assign(data() + cursor_ - n, data() + cursor_);
    return true;
}

bool hwLogRecord::readText(std::string& out) {
    uint16_t n = 0;
    if (!read(n) || !take(n))
        return false;
    out.assign(reinterpret_cast<const char*>(data() + cursor_ - n), n);
    return true;
}

} // namespace simulator
