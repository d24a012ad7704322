/*
 * Builds and parses the messages for a locator's parameter trees. Each payload starts with the
 * tree byte, except in the subscription acknowledgement, and the writing and reading constructors
 * of a class must agree on the order and width of the fields after it. Readers chain their reads
 * with && so that a short field ends the parsing. Value writes and subscriptions have layouts that
 * depend on the result or on the space left, and registerConfigCommands() ties the classes to
 * codes and access rights.
 */
#include "locatorControlProtocol/lcp/proto/configCommands.h"

#include "locatorControlProtocol/lcp/proto/accessMask.h"
#include "locatorControlProtocol/lcp/proto/cmdCodes.h"
#include "locatorControlProtocol/lcp/proto/commandRegistry.h"

namespace lcp {

namespace {

// Narrows the 32-bit enum to its single wire byte; passing the enum itself to put() would not give
// that width.
void putCfgType(packet& p, cfgType_t cfgType) {
    p.put(static_cast<uint8_t>(cfgType));
}

// Goes through a byte because the enum is 32 bits wide in memory. The enum has a fixed underlying
// type, so it can hold any byte: 7 on the wire arrives as 7, and callers that need one of the two
// trees have to compare. The return value lets callers chain further reads.
bool readCfgType(packet& p, cfgType_t& cfgType) {
    uint8_t byte = 0;
    const bool complete = p.get(byte);
    cfgType = static_cast<cfgType_t>(byte);
    return complete;
}

} // namespace

// ---- Tree description ---------------------------------------------------------

cmdConfigGetDescription::cmdConfigGetDescription(cfgType_t cfgType, uint16_t requestId)
    : packet(cmdConfigGetDescriptionCode, requestId) {
    putCfgType(*this, cfgType);
    sealWhenAddressed(requestId);
}

cmdConfigGetDescription::cmdConfigGetDescription(const packet& received) : packet(received) {
    readCfgType(*this, cfgType);
}

cmdConfigGetDescriptionAck::cmdConfigGetDescriptionAck(cfgType_t cfgType, uint16_t parameterCount,
                                                       uint16_t listCount, uint16_t requestId)
    : packet(cmdConfigGetDescriptionAckCode, requestId) {
    putCfgType(*this, cfgType);
    put(parameterCount);
    put(listCount);
    sealWhenAddressed(requestId);
}

cmdConfigGetDescriptionAck::cmdConfigGetDescriptionAck(const packet& received) : packet(received) {
    // The && chain is used for its short circuit only: once one read fails, the later ones are not
    // tried and their members keep their defaults. The order here must match the puts above.
    readCfgType(*this, cfgType) && get(parameterCount) && get(listCount);
}

// ---- Parameter description ----------------------------------------------------

cmdConfigGetParam::cmdConfigGetParam(cfgType_t cfgType, uint16_t parameterId, uint16_t requestId)
    : packet(cmdConfigGetParamCode, requestId) {
    putCfgType(*this, cfgType);
    put(parameterId);
    sealWhenAddressed(requestId);
}

cmdConfigGetParam::cmdConfigGetParam(const packet& received) : packet(received) {
    readCfgType(*this, cfgType) && get(parameterId);
}

cmdConfigGetParamAck::cmdConfigGetParamAck(cfgType_t cfgType, uint16_t parameterId, const std::string& name,
                                           const std::string& description, uint16_t parentId,
                                           uint8_t valueType, uint8_t valueSize, uint16_t listId,
                                           const uint8_t* minimum, const uint8_t* maximum, uint8_t flags,
                                           uint16_t requestId)
    : packet(cmdConfigGetParamAckCode, requestId) {
    putCfgType(*this, cfgType);
    put(parameterId);
    putString(name);
    putString(description);
    put(parentId);
    put(valueType);
    put(valueSize);
    put(listId);
    // Both limits take a fixed 8 bytes whatever valueSize says, so the two pointers must each
    // address 8 readable bytes, even for a one-byte parameter.
    putRaw(minimum, 8);
    putRaw(maximum, 8);
    put(flags);
    sealWhenAddressed(requestId);
}

cmdConfigGetParamAck::cmdConfigGetParamAck(const packet& received) : packet(received) {
    // valueType is a 32-bit member but one byte on the wire. Reading it through this local is why
    // the chain is split in two; if the first part fails, the type and everything after it keep
    // their defaults.
    uint8_t type = 0;
    if (!(readCfgType(*this, cfgType) && get(parameterId) && getString(name) && getString(description) &&
          get(parentId) && get(type)))
        return;
    valueType = type;
    get(valueSize) && get(listId) && getRaw(minimum.data(), 8) && getRaw(maximum.data(), 8) && get(flags);
}

// ---- Values -------------------------------------------------------------------

cmdConfigGetValue::cmdConfigGetValue(cfgType_t cfgType, uint16_t parameterId, uint16_t requestId)
    : packet(cmdConfigGetValueCode, requestId) {
    putCfgType(*this, cfgType);
    put(parameterId);
    sealWhenAddressed(requestId);
}

// The locator answers even a cut request: what is missing reads as 0.
cmdConfigGetValue::cmdConfigGetValue(const packet& received) : packet(received) {
    // A short read clears the valid flag, so its earlier state is saved here and put back after
    // the reads. A request cut after the tree byte thus stays valid, while a packet that was
    // already invalid on arrival stays invalid.
    const bool wasValid = isValid();
    readCfgType(*this, cfgType) && get(parameterId);
    valid = wasValid;
}

cmdConfigGetValueAck::cmdConfigGetValueAck(cfgType_t cfgType, uint16_t parameterId, const uint8_t* value,
                                           uint16_t length, uint16_t requestId)
    : packet(cmdConfigGetValueAckCode, requestId) {
    putCfgType(*this, cfgType);
    put(parameterId);
    // The block carries its own 16-bit length ahead of the bytes, so the reader can size its
    // vector without knowing the parameter's type.
    putBlock(value, length);
    sealWhenAddressed(requestId);
}

cmdConfigGetValueAck::cmdConfigGetValueAck(const packet& received) : packet(received) {
    readCfgType(*this, cfgType) && get(parameterId) && getBlock(value);
}

// The base is default-constructed and nothing is put or sealed, so the object serves code that
// reads the getters, not sending. Note the parameter order, which differs from the writing
// constructor.
cmdConfigGetValueAck::cmdConfigGetValueAck(const std::vector<uint8_t>& value, cfgType_t cfgType,
                                           uint16_t parameterId)
    : value(value), cfgType(cfgType), parameterId(parameterId) {}

cmdConfigSetValue::cmdConfigSetValue(cfgType_t cfgType, uint16_t parameterId, const uint8_t* value,
                                     uint16_t length, uint16_t requestId)
    : packet(cmdConfigSetValueCode, requestId) {
    putCfgType(*this, cfgType);
    put(parameterId);
    putBlock(value, length);
    sealWhenAddressed(requestId);
}

cmdConfigSetValue::cmdConfigSetValue(const packet& received) : packet(received) {
    readCfgType(*this, cfgType) && get(parameterId) && getBlock(value);
}

cmdConfigSetValueAck::cmdConfigSetValueAck(cfgType_t cfgType, uint16_t parameterId, const uint8_t* value,
                                           uint16_t length, uint32_t result, const std::string& text,
                                           uint16_t requestId)
    : packet(cmdConfigSetValueAckCode, requestId) {
    putCfgType(*this, cfgType);
    put(parameterId);
    // The cursor is remembered because its advance shows whether the block went in whole. For a
    // length of 4 it must move by 2 + 4 = 6; any other distance means the message ends without a
    // result.
    const size_t before = getCursor();
    putBlock(value, length);
    // The result follows only a value block that fitted whole.
    if (getCursor() - before == sizeof(uint16_t) + size_t(length)) {
        // The text is sent only with a result other than written: 4 (refused) is followed by a
        // string, 0 ends the payload.
        put(result);
        if (result != setValueResult::written)
            putString(text);
    }
    sealWhenAddressed(requestId);
}

cmdConfigSetValueAck::cmdConfigSetValueAck(const packet& received) : packet(received) {
    // Mirrors the writer: after a result of 0 there is no text, so trying to read one would be a
    // short read. If an earlier field is short, result is never read and stays 0, the same number
    // as written, so getResult() has meaning only for a valid message.
    if (readCfgType(*this, cfgType) && get(parameterId) && getBlock(value) && get(result) &&
        result != setValueResult::written)
        getString(text);
}

// ---- Value lists --------------------------------------------------------------

cmdConfigGetList::cmdConfigGetList(cfgType_t cfgType, uint16_t listId, uint16_t itemIndex, uint16_t requestId)
    : packet(cmdConfigGetListCode, requestId) {
    putCfgType(*this, cfgType);
    put(listId);
    put(itemIndex);
    sealWhenAddressed(requestId);
}

cmdConfigGetList::cmdConfigGetList(const packet& received) : packet(received) {
    readCfgType(*this, cfgType) && get(listId) && get(itemIndex);
}

cmdConfigGetListAck::cmdConfigGetListAck(cfgType_t cfgType, uint16_t listId, uint16_t itemIndex,
                                         uint16_t itemValue, const std::string& name,
                                         const std::string& label, uint16_t requestId)
    : packet(cmdConfigGetListAckCode, requestId) {
    putCfgType(*this, cfgType);
    put(listId);
    put(itemIndex);
    put(itemValue);
    putString(name);
    putString(label);
    sealWhenAddressed(requestId);
}

cmdConfigGetListAck::cmdConfigGetListAck(const packet& received) : packet(received) {
    readCfgType(*this, cfgType) && get(listId) && get(itemIndex) && get(itemValue) && getString(name) &&
        getString(label);
}

// ---- Subscriptions ------------------------------------------------------------

cmdConfigSubscribe::cmdConfigSubscribe(cfgType_t cfgType, const std::vector<uint32_t>& records,
                                       uint32_t flags, uint16_t requestId)
    : packet(cmdConfigSubscribeCode, requestId) {
    putCfgType(*this, cfgType);
    // The count is written before the records and covers all of them, even if the payload fills up
    // before the last. It has 16 bits, so the list must not exceed 65535 records.
    put(static_cast<uint16_t>(records.size()));
    put(flags);
    for (uint32_t record : records) {
        // Copies the first two bytes of the record, which on a little-endian machine are its low
        // half, the parameter id. Parameter 7 every 500 ms is the record 0x00320007 and goes out
        // as 07 00 32 00. A short return means the payload is full, so the loop ends.
        if (putRaw(&record, sizeof(uint16_t)) < sizeof(uint16_t))
            break;
        const auto period = static_cast<uint16_t>(record >> 16);
        if (putRaw(&period, sizeof period) < sizeof period)
            break;
    }
    sealWhenAddressed(requestId);
}

cmdConfigSubscribe::cmdConfigSubscribe(const packet& received) : packet(received) {
    uint16_t count = 0;
    if (!(readCfgType(*this, cfgType) && get(count) && get(flags)))
        return;
    // Sized from the announced count before any record is read, so getRecords() has that many
    // entries even when fewer arrived.
    records.assign(count, 0);
    for (uint32_t& record : records) {
        uint16_t half = 0;
        // Testing the space first avoids a failing get(), which would make the message invalid.
        // With a count of 3 and 6 bytes left, the first record is whole, the second has its id and
        // period 0, and the third stays 0.
        if (remaining() < sizeof half)
            break;
        get(half);
        record = half;
        if (remaining() < sizeof half)
            break;
        get(half);
        record |= uint32_t(half) << 16;
    }
}

cmdConfigSubscribeAck::cmdConfigSubscribeAck(uint32_t result, const std::string& text, uint16_t requestId)
    : packet(cmdConfigSubscribeAckCode, requestId) {
    // Unlike the value write acknowledgement, the text follows whatever the result is, so the
    // reader needs no condition on it.
    put(result);
    putString(text);
    sealWhenAddressed(requestId);
}

cmdConfigSubscribeAck::cmdConfigSubscribeAck(const packet& received) : packet(received) {
    get(result) && getString(text);
}

// The mask belongs to the command code, while the tree is named in the payload, so the registry
// can only ask for either right: a peer granted just readConfiguration (0x10) matches readAny
// (0x30). Telling the trees apart needs the parsed cfgType.
void registerConfigCommands() {
    commandRegistrator<cmdConfigGetDescription>(cmdConfigGetDescriptionCode, access::readAny, false);
    commandRegistrator<cmdConfigGetDescriptionAck>(cmdConfigGetDescriptionAckCode, access::readAny, true);
    commandRegistrator<cmdConfigGetParam>(cmdConfigGetParamCode, access::readAny, false);
    commandRegistrator<cmdConfigGetParamAck>(cmdConfigGetParamAckCode, access::readAny, true);
    commandRegistrator<cmdConfigGetValue>(cmdConfigGetValueCode, access::readAny, false);
    commandRegistrator<cmdConfigGetValueAck>(cmdConfigGetValueAckCode, access::readAny, true);
    commandRegistrator<cmdConfigSetValue>(cmdConfigSetValueCode, access::writeAny, false);
    commandRegistrator<cmdConfigSetValueAck>(cmdConfigSetValueAckCode, access::writeAny, true);
    commandRegistrator<cmdConfigGetList>(cmdConfigGetListCode, access::readAny, false);
    commandRegistrator<cmdConfigGetListAck>(cmdConfigGetListAckCode, access::readAny, true);
    commandRegistrator<cmdConfigSubscribe>(cmdConfigSubscribeCode, access::readAny, false);
}

} // namespace lcp
