#pragma once
// The messages with which the station reads a locator's two parameter trees
// and writes values: the tree description, one parameter's description, one
// value, a value write, one value-list item and the subscription to periodic
// value updates. Each request is answered by one acknowledgement under its
// request id; subscribed values come unasked as cmdConfigGetValueAck with id 0.
//
// Writing constructors take the fields in wire order and, last, the request
// id (sealed at once when not 0); reading constructors stop at the first short
// field unless stated. The tree (cfgType) is one byte on the wire.
#include "locatorControlProtocol/lcp/proto/cfgType.h"
#include "locatorControlProtocol/lcp/proto/packet.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace lcp {

// Flag bits of cmdConfigSubscribe.
namespace subscribeFlags {
inline constexpr uint32_t replace = 0x01; // drop the tree's earlier subscriptions first
} // namespace subscribeFlags

class cmdConfigGetDescription : public packet {
public:
    cmdConfigGetDescription(cfgType_t cfgType, uint16_t requestId);
    explicit cmdConfigGetDescription(const packet& received);
    cfgType_t getCfgType() const { return cfgType; }

private:
    cfgType_t cfgType = operational;
};

class cmdConfigGetDescriptionAck : public packet {
public:
    cmdConfigGetDescriptionAck(cfgType_t cfgType, uint16_t parameterCount, uint16_t listCount,
                               uint16_t requestId);
    explicit cmdConfigGetDescriptionAck(const packet& received);
    cfgType_t getCfgType() const { return cfgType; }
    uint16_t getParameterCount() const { return parameterCount; }
    uint16_t getListCount() const { return listCount; }

private:
    cfgType_t cfgType = operational;
    uint16_t parameterCount = 0;
    uint16_t listCount = 0;
};

class cmdConfigGetParam : public packet {
public:
    cmdConfigGetParam(cfgType_t cfgType, uint16_t parameterId, uint16_t requestId);
    explicit cmdConfigGetParam(const packet& received);
    cfgType_t getCfgType() const { return cfgType; }
    uint16_t getParameterId() const { return parameterId; }

private:
    cfgType_t cfgType = operational;
    uint16_t parameterId = 0;
};

class cmdConfigGetParamAck : public packet {
public:
    cmdConfigGetParamAck(cfgType_t cfgType, uint16_t parameterId, const std::string& name,
                         const std::string& description, uint16_t parentId, uint8_t valueType,
                         uint8_t valueSize, uint16_t listId, const uint8_t* minimum, const uint8_t* maximum,
                         uint8_t flags, uint16_t requestId);
    explicit cmdConfigGetParamAck(const packet& received);
    cfgType_t getCfgType() const { return cfgType; }
    uint16_t getParameterId() const { return parameterId; }
    const std::string& getName() const { return name; }
    const std::string& getDescription() const { return description; }
    uint16_t getParentId() const { return parentId; }
    uint32_t getValueType() const { return valueType; }
    uint8_t getValueSize() const { return valueSize; }
    uint16_t getListId() const { return listId; }
    const uint8_t* getMinimum() const { return minimum.data(); }
    const uint8_t* getMaximum() const { return maximum.data(); }
    uint8_t getFlags() const { return flags; }

private:
    cfgType_t cfgType = operational;
    uint16_t parameterId = 0;
    std::string name;
    std::string description;
    uint16_t parentId = 0;
    uint32_t valueType = 0;
    uint8_t valueSize = 0;
    uint16_t listId = 0;
    std::array<uint8_t, 8> minimum{};
    std::array<uint8_t, 8> maximum{};
    uint8_t flags = 0;
};

// Its reader never marks the message invalid: missing fields read as 0.
class cmdConfigGetValue : public packet {
public:
    cmdConfigGetValue(cfgType_t cfgType, uint16_t parameterId, uint16_t requestId);
    explicit cmdConfigGetValue(const packet& received);
    cfgType_t getCfgType() const { return cfgType; }
    uint16_t getParameterId() const { return parameterId; }

private:
    cfgType_t cfgType = operational;
    uint16_t parameterId = 0;
};

class cmdConfigGetValueAck : public packet {
public:
    cmdConfigGetValueAck(cfgType_t cfgType, uint16_t parameterId, const uint8_t* value, uint16_t length,
                         uint16_t requestId);
    explicit cmdConfigGetValueAck(const packet& received);
    // A value applied as if received: members only, no packet bytes.
    cmdConfigGetValueAck(const std::vector<uint8_t>& value, cfgType_t cfgType, uint16_t parameterId);
    const std::vector<uint8_t>& getValue() const { return value; }
    cfgType_t getCfgType() const { return cfgType; }
    uint16_t getParameterId() const { return parameterId; }

private:
    std::vector<uint8_t> value;
    cfgType_t cfgType = operational;
    uint16_t parameterId = 0;
};

class cmdConfigSetValue : public packet {
public:
    cmdConfigSetValue(cfgType_t cfgType, uint16_t parameterId, const uint8_t* value, uint16_t length,
                      uint16_t requestId);
    explicit cmdConfigSetValue(const packet& received);
    cfgType_t getCfgType() const { return cfgType; }
    uint16_t getParameterId() const { return parameterId; }
    const std::vector<uint8_t>& getValue() const { return value; }

private:
    cfgType_t cfgType = operational;
    uint16_t parameterId = 0;
    std::vector<uint8_t> value;
};

// Result codes of cmdConfigSetValueAck as the locator-side session sets them.
namespace setValueResult {
inline constexpr uint32_t written = 0;
inline constexpr uint32_t noTree = 1;
inline constexpr uint32_t noParameter = 2;
inline constexpr uint32_t parameterGone = 3;
inline constexpr uint32_t refused = 4;
} // namespace setValueResult

class cmdConfigSetValueAck : public packet {
public:
    cmdConfigSetValueAck(cfgType_t cfgType, uint16_t parameterId, const uint8_t* value, uint16_t length,
                         uint32_t result, const std::string& text, uint16_t requestId);
    explicit cmdConfigSetValueAck(const packet& received);
    cfgType_t getCfgType() const { return cfgType; }
    uint16_t getParameterId() const { return parameterId; }
    uint32_t getResult() const { return result; }
    std::string getText() const { return text; }
    const std::vector<uint8_t>& getValue() const { return value; }

private:
    cfgType_t cfgType = operational;
    uint16_t parameterId = 0;
    uint32_t result = 0;
    std::string text;
    std::vector<uint8_t> value;
};

class cmdConfigGetList : public packet {
public:
    cmdConfigGetList(cfgType_t cfgType, uint16_t listId, uint16_t itemIndex, uint16_t requestId);
    explicit cmdConfigGetList(const packet& received);
    cfgType_t getCfgType() const { return cfgType; }
    uint16_t getListId() const { return listId; }
    uint16_t getItemIndex() const { return itemIndex; }

private:
    cfgType_t cfgType = operational;
    uint16_t listId = 0;
    uint16_t itemIndex = 0;
};

// An empty name marks the end of the list.
class cmdConfigGetListAck : public packet {
public:
    cmdConfigGetListAck(cfgType_t cfgType, uint16_t listId, uint16_t itemIndex, uint16_t itemValue,
                        const std::string& name, const std::string& label, uint16_t requestId);
    explicit cmdConfigGetListAck(const packet& received);
    cfgType_t getCfgType() const { return cfgType; }
    uint16_t getListId() const { return listId; }
    uint16_t getItemIndex() const { return itemIndex; }
    uint16_t getItemValue() const { return itemValue; }
    const std::string& getName() const { return name; }
    const std::string& getLabel() const { return label; }

private:
    cfgType_t cfgType = operational;
    uint16_t listId = 0;
    uint16_t itemIndex = 0;
    uint16_t itemValue = 0;
    std::string name;
    std::string label;
};

// Records: parameter id in the low 16 bits, period (10 ms units) in the high.
// Records the payload does not hold stay 0 without making the message invalid.
class cmdConfigSubscribe : public packet {
public:
    cmdConfigSubscribe(cfgType_t cfgType, const std::vector<uint32_t>& records, uint32_t flags,
                       uint16_t requestId);
    explicit cmdConfigSubscribe(const packet& received);
    const std::vector<uint32_t>& getRecords() const { return records; }
    uint32_t getFlags() const { return flags; }
    cfgType_t getCfgType() const { return cfgType; }

private:
    std::vector<uint32_t> records;
    uint32_t flags = 0;
    cfgType_t cfgType = operational;
};

class cmdConfigSubscribeAck : public packet {
public:
    cmdConfigSubscribeAck(uint32_t result, const std::string& text, uint16_t requestId);
    explicit cmdConfigSubscribeAck(const packet& received);
    const std::string& getText() const { return text; }
    uint32_t getResult() const { return result; }

private:
    std::string text;
    uint32_t result = 0;
};

} // namespace lcp
