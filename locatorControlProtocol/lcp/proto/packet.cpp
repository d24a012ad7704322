#include "locatorControlProtocol/lcp/proto/packet.h"

#include "logControl/processLogger.h"
#include "locatorControlProtocol/lcp/conns/ioAdapter.h"
#include "utilities/numericUtils.h"
#include "utilities/stringUtils.h"

#include <algorithm>

KV_LOG_GROUP("lcppckt", "LCP protocol packet manager", 3);

namespace lcp {

namespace {

constexpr size_t crcOffset = 4;
constexpr size_t commandOffset = 6;
constexpr size_t requestIdOffset = 8;
constexpr size_t lengthOffset = 10;

uint16_t readU16(const uint8_t* p) {
    return uint16_t(p[0] | (p[1] << 8));
}

uint32_t readU32(const uint8_t* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

void writeU16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void writeU32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

const char* directionWord(bool out, bool good) {
    if (out)
        return "LCP Packet >>>> OUT >>>> : cmd=0x";
    return good ? "LCP Packet <<<< IN+ <<<< : cmd=0x" : "LCP Packet <<<< IN- <<<< : cmd=0x";
}

// The OUT/IN+/IN- trace line of one packet header.
void traceHeader(bool out, bool good, const uint8_t* header) {
    KVLOG_V << directionWord(out, good) << kvUtils::toHexText(readU16(header + commandOffset))
            << " size=" << readU16(header + lengthOffset) << " reqId = " << readU16(header + requestIdOffset);
}

} // namespace

packet::packet(uint16_t command, uint16_t requestId) : bytes(headerSize, 0) {
    writeU16(bytes.data() + commandOffset, command);
    writeU16(bytes.data() + requestIdOffset, requestId);
}

uint16_t packet::getCommand() const {
    return bytes.size() < headerSize ? 0 : readU16(bytes.data() + commandOffset);
}

uint16_t packet::getRequestId() const {
    return bytes.size() < headerSize ? 0 : readU16(bytes.data() + requestIdOffset);
}

void packet::setRequestId(uint16_t requestId) {
    if (bytes.size() < headerSize)
        return;
    writeU16(bytes.data() + requestIdOffset, requestId);
    sealed = false;
}

bool packet::seal() {
    if (bytes.size() < headerSize)
        return false;
    const auto length = static_cast<uint16_t>(bytes.size());
    writeU16(bytes.data() + lengthOffset, length);
    writeU32(bytes.data(), magic);
    writeU16(bytes.data() + crcOffset, crc16(bytes.data() + commandOffset, length - commandOffset, 0xFFFF));
    sealed = true;
    return true;
}

uint16_t packet::crc16(const uint8_t* data, size_t length, uint16_t start) {
    return kvUtils::crc16Modbus(data, static_cast<uint32_t>(length), start);
}

size_t packet::putRaw(const void* data, size_t length) {
    const size_t room = cursor >= maxPayload ? 0 : maxPayload - cursor;
    const size_t n = std::min(length, room);
    if (bytes.size() < headerSize + cursor + n)
        bytes.resize(headerSize + cursor + n, 0);
    if (n)
        std::memcpy(bytes.data() + headerSize + cursor, data, n);
    cursor += n;
    return n;
}

void packet::putString(const std::string& text) {
    const auto length = static_cast<uint8_t>(std::min<size_t>(text.size(), 255));
    if (putRaw(&length, 1) == 1)
        putRaw(text.data(), length);
}

size_t packet::remaining() const {
    const size_t start = headerSize + cursor;
    return bytes.size() > start ? bytes.size() - start : 0;
}

bool packet::getRaw(void* destination, size_t length) {
    if (length == 0)
        return true;
    const size_t r = remaining();
    const size_t n = std::min(length, r);
    if (n)
        std::memcpy(destination, bytes.data() + headerSize + cursor, n);
    cursor += n;
    if (n < length) {
        markInvalid();
        return false;
    }
    return true;
}

bool packet::getString(std::string& text) {
    uint8_t length = 0;
    if (!get(length))
        return false;
    text.assign(length, '\0');
    return getRaw(text.data(), length);
}

bool packet::putToOut(ioAdapter& adapter) {
    if (!sealed && !seal())
        return false;
    traceHeader(true, true, bytes.data());
    return adapter.write(bytes.data(), bytes.size()) == bytes.size();
}

packet::parseResult_t packet::doParse(ioAdapter& adapter) {
    size_t dropCount = 0;
    bool dropped = false;
    for (;;) {
        // Step 1: how much waits.
        const size_t waiting = adapter.read(nullptr, 0, false);
        if (waiting < headerSize)
            return dropped ? skipped : needMore;
        uint8_t header[headerSize];
        // Steps 2 and 3: find a plausible header, one byte at a time.
        for (;;) {
            if (adapter.read(header, headerSize, false) < headerSize)
                return dropped ? skipped : needMore;
            const uint16_t length = readU16(header + lengthOffset);
            if (readU32(header) == magic && uint16_t(length - headerSize) <= maxPayload)
                break;
            adapter.read(nullptr, 1, true);
            ++dropCount;
            dropped = true;
        }
        // Step 4.
        if (dropCount) {
            KVLOG_V << "LCP Packet <<<< SKIP <<<< : bytes = " << dropCount;
            return skipped;
        }
        if (dropped)
            return skipped;
        // Steps 5 and 6: the whole candidate, peeked.
        const uint16_t length = readU16(header + lengthOffset);
        if (length > adapter.read(nullptr, 0, false))
            return needMore;
        valid = false;
        bytes.resize(length);
        if (adapter.read(bytes.data(), length, false) < length)
            return needMore;
        // Step 7: a bad CRC drops the candidate's first byte.
        if (crc16(bytes.data() + commandOffset, length - commandOffset, 0xFFFF) !=
            readU16(header + crcOffset)) {
            adapter.read(nullptr, 1, true);
            traceHeader(false, false, header);
            dropped = true;
            continue;
        }
        // Step 8.
        traceHeader(false, true, header);
        adapter.read(nullptr, length, true);
        cursor = 0;
        valid = true;
        return parsed;
    }
}

} // namespace lcp
