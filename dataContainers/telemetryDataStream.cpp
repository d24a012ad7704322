#include "dataContainers/telemetryDataStream.h"

#include <cstring>
#include <istream>
#include <memory>
#include <ostream>
#include <string>

namespace meteoSession::tableStream {

namespace {

void writeU32(std::ostream& out, uint32_t v) {
    const char b[4] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                       static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)};
    out.write(b, 4);
}

void writeU16(std::ostream& out, uint16_t v) {
    const char b[2] = {static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
    out.write(b, 2);
}

uint32_t getU32(const uint8_t* b) {
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

void report(const progressCallback_t& progress, int32_t mark, int32_t value) {
    if (progress)
        progress(mark, value);
}

// A stored column matched to one of the reader's own columns.
struct columnMap_t {
    const kvBaseTypes::zmFieldDescriptorStruct* own = nullptr;
    uint32_t valuePos = 0;
    uint32_t flagPos = 0;
    uint32_t width = 0;
    uint8_t kind = 0;
};

} // namespace

void putUint32(std::vector<char>& out, uint32_t v) {
    for (int b = 0; b < 4; ++b)
        out.push_back(static_cast<char>((v >> (8 * b)) & 0xFF));
}

void putInt32(std::vector<char>& out, int32_t value) {
    putUint32(out, static_cast<uint32_t>(value));
}

bool readUint32(std::istream& in, uint32_t& value) {
    uint8_t b[4];
    if (!in.read(reinterpret_cast<char*>(b), 4))
        return false;
    value = getU32(b);
    return true;
}

bool readInt32(std::istream& in, int32_t& value) {
    uint32_t v = 0;
    if (!readUint32(in, v))
        return false;
    value = static_cast<int32_t>(v);
    return true;
}

bool writeTable(std::ostream& out, const tableImage_t& table, bool pack, uint32_t& bytes, uint32_t& written,
                const progressCallback_t& progress) {
    bytes = 0;
    written = 0;
    report(progress, 256, 0);
    static const kvBaseTypes::fieldDescriptorList noColumns;
    const kvBaseTypes::fieldDescriptorList& own = table.columns ? *table.columns : noColumns;
    kvBaseTypes::fieldDescriptorList packedColumns;
    std::unique_ptr<kvBaseTypes::packedRecordBuffer> packer;
    if (pack)
        packer = std::make_unique<kvBaseTypes::packedRecordBuffer>(own, packedColumns);
    const kvBaseTypes::fieldDescriptorList& stored = pack ? packedColumns : own;
    const uint32_t recordSize = pack ? packer->size() : static_cast<uint32_t>(table.recordSize);
    report(progress, 257, 0);

    writeU32(out, static_cast<uint32_t>(table.startIndex));
    writeU32(out, static_cast<uint32_t>(table.finalIndex));
    writeU32(out, recordSize);
    bytes += headerBytes;
    report(progress, 258, 0);
    writeU32(out, static_cast<uint32_t>(stored.size()));
    bytes += 4;
    report(progress, 259, 0);

    int32_t j = 0;
    for (const auto& c : stored) {
        report(progress, 260, j);
        writeU32(out, static_cast<uint32_t>(c.valueOffset));
        writeU32(out, static_cast<uint32_t>(c.flagOffset));
        report(progress, 261, j);
        out.put(static_cast<char>(static_cast<uint8_t>(c.kind)));
        writeU32(out, static_cast<uint32_t>(c.size));
        report(progress, 262, j);
        writeU32(out, static_cast<uint32_t>(c.viewFlags));
        report(progress, 263, j);
        const auto codeLength = static_cast<uint16_t>(std::min<size_t>(c.code.size(), maxColumnCodeBytes));
        writeU16(out, codeLength);
        out.write(c.code.data(), codeLength);
        bytes += columnFixedBytes + codeLength;
        report(progress, 264, j);
        ++j;
    }
    if (!out)
        return false;

    const auto* base = static_cast<const uint8_t*>(table.records);
    for (size_t i = 0; i < table.count; ++i) {
        report(progress, 265, static_cast<int32_t>(i));
        const uint8_t* image = base + i * table.recordSize;
        if (pack) {
            image = packer->pack(image, own, packedColumns);
            if (!image)
                return false;
        }
        out.write(reinterpret_cast<const char*>(image), recordSize);
        bytes += recordSize;
        ++written;
    }
    report(progress, 266, 0);
    return static_cast<bool>(out);
}

bool readTable(std::istream& in, uint32_t byteBudget, uint32_t recordCount,
               const kvBaseTypes::fieldDescriptorList& ownColumns, size_t ownRecordSize, int32_t& start,
               int32_t& final, const std::function<void*()>& appendCleared,
               const std::function<void(size_t)>& reserve,
               const std::function<bool(size_t, const void*)>& accept) {
    // 64-bit throughout: count x size of a crafted stream must not wrap into
    // a small number that passes the budget test.
    uint64_t budget = byteBudget;
    if (budget < headerBytes)
        return false;
    uint8_t header[headerBytes];
    if (!in.read(reinterpret_cast<char*>(header), headerBytes))
        return false;
    start = static_cast<int32_t>(getU32(header));
    final = static_cast<int32_t>(getU32(header + 4));
    const uint64_t recordSize = getU32(header + 8);
    const uint64_t recordBytes = uint64_t{recordCount} * recordSize;
    budget -= headerBytes;
    if (recordSize > maxRecordBytes || recordBytes > budget)
        return false;
    // Records without bytes cannot be told apart: a huge count of them would
    // only fill memory with empty records.
    if (recordCount > 0 && recordSize == 0)
        return false;
    if (budget < 4)
        return false;
    uint32_t columnCount = 0;
    if (!readUint32(in, columnCount))
        return false;
    budget -= 4;

    std::vector<columnMap_t> mapped;
    for (uint32_t c = 0; c < columnCount; ++c) {
        if (budget <= columnFixedBytes - 1)
            return false;
        uint8_t fixed[columnFixedBytes];
        if (!in.read(reinterpret_cast<char*>(fixed), columnFixedBytes))
            return false;
        budget -= columnFixedBytes;
        const uint32_t codeLength =
            static_cast<uint32_t>(fixed[17]) | (static_cast<uint32_t>(fixed[18]) << 8);
        if (codeLength > maxColumnCodeBytes || codeLength > budget)
            return false;
        std::string code(codeLength, '\0');
        if (codeLength > 0 && !in.read(code.data(), codeLength))
            return false;
        budget -= codeLength;

        const auto* own = kvBaseTypes::detail::findDescriptorByCode(ownColumns, code);
        if (!own)
            continue;
        columnMap_t m;
        m.own = own;
        m.valuePos = getU32(fixed);
        m.flagPos = getU32(fixed + 4);
        m.kind = fixed[8];
        m.width = getU32(fixed + 9);
        // A column reaching outside its stored record would read past the
        // buffer: the stream is corrupt.
        if (uint64_t{m.valuePos} + m.width > recordSize || (m.flagPos != 0 && m.flagPos >= recordSize))
            return false;
        const bool ownFits =
            own->size >= 0 && own->valueOffset >= 0 && own->flagOffset >= 0 &&
            static_cast<uint64_t>(own->valueOffset) + static_cast<uint64_t>(own->size) <= ownRecordSize &&
            static_cast<uint64_t>(own->flagOffset) < ownRecordSize;
        // Width or type changed: the value cannot be carried over.
        if (!ownFits || m.width != static_cast<uint32_t>(own->size) ||
            m.kind != static_cast<uint8_t>(own->kind))
            continue;
        mapped.push_back(m);
    }
    if (budget < recordBytes)
        return false;
    if (reserve && recordCount > 0 && uint64_t{ownRecordSize} <= maxReserveGrowth * recordSize)
        reserve(recordCount);

    std::vector<uint8_t> buffer(recordCount > 0 ? static_cast<size_t>(recordSize) : 0);
    for (uint32_t i = 0; i < recordCount; ++i) {
        if (!in.read(reinterpret_cast<char*>(buffer.data()), static_cast<std::streamsize>(recordSize)))
            return false;
        auto* target = static_cast<uint8_t*>(appendCleared());
        for (const auto& m : mapped) {
            std::memcpy(target + m.own->valueOffset, buffer.data() + m.valuePos, m.width);
            // The target is a bool: only 0 and 1 may go there.
            if (m.own->hasFlag())
                target[m.own->flagOffset] = m.flagPos == 0 || buffer[m.flagPos] != 0 ? 1 : 0;
        }
        if (accept && !accept(i, target))
            return false;
    }
    return true;
}

} // namespace meteoSession::tableStream
