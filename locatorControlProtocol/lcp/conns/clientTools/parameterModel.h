#pragma once
// The indexed form of a locator parameter tree, as it travels on the wire and
// as the station keeps it: one description per parameter with a 16-bit id
// unique within its tree and the parent's id (0xFFFF at the top), the values
// by id, and the items of value lists.
#include "locatorControlProtocol/lcp/proto/cfgType.h"
#include "locatorControlProtocol/lcp/proto/transValue.h"

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

namespace lcp {

class cmdConfigGetParamAck;
class parametersDescriptions;
class transParameter;

inline constexpr uint16_t noParent = 0xFFFF;

class parameterDescription {
public:
    using limit_t = std::array<uint8_t, 8>;

    explicit parameterDescription(uint16_t id = 0);
    parameterDescription(const std::string& name, const std::string& description, uint16_t id,
                         uint16_t parentId, uint32_t valueType, uint8_t valueSize, uint16_t listId,
                         const uint8_t* minimum, const uint8_t* maximum, bool flags);
    // From a received, valid acknowledgement.
    explicit parameterDescription(const cmdConfigGetParamAck& ack);

    const std::string& getName() const { return name; }
    void setName(const std::string& value) { name = value; }
    const std::string& getDescription() const { return description; }
    void setDescription(const std::string& value) { description = value; }
    uint16_t getParentId() const { return parentId; }
    void setParentId(uint16_t value) { parentId = value; }
    uint16_t getId() const { return id; }
    void setId(uint16_t value) { id = value; }
    uint32_t getValueType() const { return valueType; }
    void setValueType(uint32_t value) { valueType = value; }
    uint8_t getValueSize() const { return valueSize; }
    void setValueSize(uint8_t value) { valueSize = value; }
    uint16_t getListId() const { return listId; }
    void setListId(uint16_t value) { listId = value; }
    const limit_t& getMin() const { return minimum; }
    void setMin(const uint8_t* bytes);
    const limit_t& getMax() const { return maximum; }
    void setMax(const uint8_t* bytes);
    bool getFlags() const { return flags; }
    void setFlags(bool value) { flags = value; }

    bool hasParent() const { return parentId != noParent; }
    const parametersDescriptions* getContainer() const { return container; }
    void setContainer(const parametersDescriptions* value) { container = value; }
    std::weak_ptr<transParameter> getNode() const { return node; }
    void setNode(std::weak_ptr<transParameter> value) { node = std::move(value); }

    // The captions of the ancestors, top first: "/Tuning/Receiver"; empty for
    // a top-level parameter or without a container.
    std::string getPath(const parametersDescriptions* within = nullptr) const;

private:
    std::string name;
    std::string description;
    uint16_t parentId = noParent;
    uint16_t id = 0;
    uint32_t valueType = 0;
    uint8_t valueSize = 0;
    uint16_t listId = 0;
    limit_t minimum{};
    limit_t maximum{};
    bool flags = false;
    const parametersDescriptions* container = nullptr; // not owned
    std::weak_ptr<transParameter> node;                // locator side only
};

struct listItem_t {
    listItem_t() = default;
    listItem_t(uint16_t value, std::string name, std::string label)
        : value(value), name(std::move(name)), label(std::move(label)) {}
    listItem_t(uint16_t value, const char* nameBegin, const char* nameEnd, const char* labelBegin,
               const char* labelEnd)
        : value(value), name(nameBegin, nameEnd), label(labelBegin, labelEnd) {}

    uint16_t getValue() const { return value; }
    const std::string& getName() const { return name; }
    const std::string& getLabel() const { return label; }

    uint16_t value = 0;
    std::string name;
    std::string label; // the text shown to the user
};

// The descriptions of one tree by id. No lock of its own: its owner guards it.
class parametersDescriptions {
public:
    explicit parametersDescriptions(cfgType_t cfgType) : cfgType(cfgType) {}
    cfgType_t getCfgType() const { return cfgType; }
    // The id under which this very object is stored; 0xFFFFFFFF when it is not.
    uint32_t idOf(const parameterDescription* description) const;
    std::shared_ptr<parameterDescription> find(uint16_t id) const;

    std::unordered_map<uint16_t, std::shared_ptr<parameterDescription>> descriptions;

private:
    cfgType_t cfgType;
};

// The values of one tree by parameter id, under their own lock.
class parameterValues {
public:
    explicit parameterValues(cfgType_t cfgType) : cfgType(cfgType) {}
    cfgType_t getCfgType() const { return cfgType; }
    void setValue(uint16_t id, std::shared_ptr<transValue>&& value);
    // A new value with the same type, size and bytes; null when none.
    std::shared_ptr<transValue> getValueCopy(uint16_t id) const;
    // The stored value itself; null when none.
    std::shared_ptr<transValue> getValue(uint16_t id) const;

private:
    std::unordered_map<uint16_t, std::shared_ptr<transValue>> values;
    cfgType_t cfgType;
    mutable std::mutex lock;
};

} // namespace lcp
