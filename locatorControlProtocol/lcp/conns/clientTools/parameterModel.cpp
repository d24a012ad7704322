/*
 * Holds the indexed form of a parameter tree: descriptions and values, each looked up by a 16-bit
 * id. A parent is stored as an id and not as a pointer, so getPath climbs by asking the tree's
 * find for one ancestor after another. The map of descriptions is read here without a lock, while
 * parameterValues takes its own mutex in each call.
 */
#include "locatorControlProtocol/lcp/conns/clientTools/parameterModel.h"

#include "locatorControlProtocol/lcp/proto/configCommands.h"

#include <cstring>

namespace lcp {

// ---- parameterDescription -----------------------------------------------------

parameterDescription::parameterDescription(uint16_t id) : parentId(0), id(id) {}

parameterDescription::parameterDescription(const std::string& name, const std::string& description,
                                           uint16_t id, uint16_t parentId, uint32_t valueType,
                                           uint8_t valueSize, uint16_t listId, const uint8_t* minimum,
                                           const uint8_t* maximum, bool flags)
    : name(name), description(description), parentId(parentId), id(id), valueType(valueType),
      valueSize(valueSize), listId(listId), flags(flags) {
    setMin(minimum);
    setMax(maximum);
}

parameterDescription::parameterDescription(const cmdConfigGetParamAck& ack)
    : parameterDescription(ack.getName(), ack.getDescription(), ack.getParameterId(), ack.getParentId(),
                           ack.getValueType(), ack.getValueSize(), ack.getListId(), ack.getMinimum(),
                           ack.getMaximum(), ack.getFlags() != 0) {}

// A null pointer keeps the present limit, all zeros in a new object. Otherwise eight readable
// bytes are needed, whatever valueSize says.
void parameterDescription::setMin(const uint8_t* bytes) {
    if (bytes)
        std::memcpy(minimum.data(), bytes, minimum.size());
}

void parameterDescription::setMax(const uint8_t* bytes) {
    if (bytes)
        std::memcpy(maximum.data(), bytes, maximum.size());
}

std::string parameterDescription::getPath(const parametersDescriptions* within) const {
    const parametersDescriptions* tree = within ? within : container;
    if (!tree)
        return {};
    std::string path;
    uint16_t ancestorId = parentId;
    // A parent chain from the network may loop: at most one step per stored
    // description.
    for (size_t steps = 0; ancestorId != noParent && steps < tree->descriptions.size(); ++steps) {
        const auto ancestor = tree->find(ancestorId);
        if (!ancestor)
            break;
        // The climb starts at the nearest ancestor, so each caption goes in front: "Receiver",
        // then "Tuning/Receiver". The return adds the leading slash.
        path = path.empty() ? ancestor->description : ancestor->description + "/" + path;
        ancestorId = ancestor->parentId;
    }
    return path.empty() ? std::string() : "/" + path;
}

// ---- parametersDescriptions ---------------------------------------------------

uint32_t parametersDescriptions::idOf(const parameterDescription* description) const {
    // Compares addresses, not contents, so an equal copy is not found. The 32-bit result keeps the
    // not-found value apart from every 16-bit key.
    for (const auto& [id, stored] : descriptions)
        if (stored.get() == description)
            return id;
    return 0xFFFFFFFFu;
}

std::shared_ptr<parameterDescription> parametersDescriptions::find(uint16_t id) const {
    const auto it = descriptions.find(id);
    return it == descriptions.end() ? nullptr : it->second;
}

// ---- parameterValues ----------------------------------------------------------

void parameterValues::setValue(uint16_t id, std::shared_ptr<transValue>&& value) {
    std::lock_guard<std::mutex> guard(lock);
    values[id] = std::move(value);
}

std::shared_ptr<transValue> parameterValues::getValueCopy(uint16_t id) const {
    std::lock_guard<std::mutex> guard(lock);
    const auto it = values.find(id);
    if (it == values.end() || !it->second)
        return nullptr;
    // Copied while the lock is held, so the caller may change the result without touching the
    // stored value.
    return std::make_shared<transValue>(*it->second);
}

// The lock covers the lookup only: the caller then shares the object with the map. A later
// setValue swaps the map's pointer and leaves this object alive for its holder.
std::shared_ptr<transValue> parameterValues::getValue(uint16_t id) const {
    std::lock_guard<std::mutex> guard(lock);
    const auto it = values.find(id);
    return it == values.end() ? nullptr : it->second;
}

} // namespace lcp
