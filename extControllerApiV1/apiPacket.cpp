#include "extControllerApiV1/apiPacket.h"

#include "extControllerApiV1/apiCodes.h"
#include "utilities/numericUtils.h"

#include <algorithm>
#include <cstring>

namespace extCtl {

apiPacket::apiPacket() = default;

apiPacket::apiPacket(uint16_t command) {
    header_.command = command;
}

apiPacket::apiPacket(const packetHeader_t& header, const uint8_t* payload, size_t payloadSize)
    : payload_(payload, payload + payloadSize), header_(header), dirty_(false), writeLength_(payloadSize) {}

void apiPacket::setCommand(uint16_t command) {
    header_.command = command;
    dirty_ = true;
}

uint16_t apiPacket::checksumOf(const packetHeader_t& header, const uint8_t* payload, size_t payloadSize) {
    const uint16_t head = kvUtils::crc16Modbus(&header.command, sizeof header.command + sizeof header.length, crcStart);
    return kvUtils::crc16Modbus(payload, static_cast<uint32_t>(payloadSize), head);
}

void apiPacket::finalize() {
    if (!dirty_)
        return;
    dirty_ = false;
    header_.magic = frameMagic;
    header_.length = static_cast<uint16_t>(writeLength_ + headerSize);
    payload_.resize(writeLength_);
    header_.checksum = checksumOf(header_, payload_.data(), writeLength_);
}

bool apiPacket::clear() {
    if (writeLength_ > 0)
        dirty_ = true;
    writeLength_ = 0;
    return dirty_;
}

std::vector<uint8_t> apiPacket::frameBytes() {
    finalize();
    std::vector<uint8_t> bytes(headerSize + writeLength_);
    std::memcpy(bytes.data(), &header_, headerSize);
    if (writeLength_ > 0)
        std::memcpy(bytes.data() + headerSize, payload_.data(), writeLength_);
    return bytes;
}

bool apiPacket::fits(size_t n) const {
    return writeLength_ + n + headerSize <= maxFrameLength;
}

void apiPacket::appendBytes(const void* data, size_t n) {
    dirty_ = true;
    if (!fits(n))
        return;
    if (payload_.size() < writeLength_ + n)
        payload_.resize(writeLength_ + n);
    if (n > 0)
        std::memcpy(payload_.data() + writeLength_, data, n);
    writeLength_ += n;
}

void apiPacket::appendU8(uint8_t value) {
    appendBytes(&value, sizeof value);
}
void apiPacket::appendU16(uint16_t value) {
    appendBytes(&value, sizeof value);
}
void apiPacket::appendU32(uint32_t value) {
    appendBytes(&value, sizeof value);
}
void apiPacket::appendI32(int32_t value) {
    appendBytes(&value, sizeof value);
}

// A text cut to the frame's room keeps its length prefix readable.
void apiPacket::appendText(const std::string& text, size_t prefixSize, size_t limit) {
    dirty_ = true;
    if (!fits(prefixSize))
        return;
    const size_t room = maxFrameLength - headerSize - writeLength_ - prefixSize;
    const size_t length = std::min({text.size(), limit, room});
    const uint16_t prefix = static_cast<uint16_t>(length);
    appendBytes(&prefix, prefixSize); // little-endian: the low byte first
    appendBytes(text.data(), length);
}

void apiPacket::appendStr8(const std::string& text) {
    appendText(text, 1, maxStr8Length);
}
void apiPacket::appendStr16(const std::string& text) {
    appendText(text, 2, maxStr16Length);
}

bool apiPacket::readBytes(void* data, size_t n) {
    if (writeLength_ - readPosition_ < n)
        return false;
    if (n > 0)
        std::memcpy(data, payload_.data() + readPosition_, n);
    readPosition_ += n;
    return true;
}

bool apiPacket::readU8(uint8_t& value) {
    return readBytes(&value, sizeof value);
}
bool apiPacket::readU16(uint16_t& value) {
    return readBytes(&value, sizeof value);
}
bool apiPacket::readU32(uint32_t& value) {
    return readBytes(&value, sizeof value);
}
bool apiPacket::readI32(int32_t& value) {
    return readBytes(&value, sizeof value);
}

bool apiPacket::readStr8(std::string& text) {
    const size_t start = readPosition_;
    uint8_t length = 0;
    if (!readU8(length))
        return false;
    text.resize(length);
    if (!readBytes(text.data(), length)) {
        readPosition_ = start;
        return false;
    }
    return true;
}

bool apiPacket::readStr16(std::string& text) {
    const size_t start = readPosition_;
    uint16_t length = 0;
    if (!readU16(length))
        return false;
    text.resize(length);
    if (!readBytes(text.data(), length)) {
        readPosition_ = start;
        return false;
    }
    return true;
}

} // namespace extCtl
