#pragma once
// The storage form of a parameter tree, as the locator side builds it: nodes
// linked by shared (children) and weak (parent) pointers, each bound to a
// variable that holds its value or to read and write hooks, optionally with a
// value list of choices. storageToIndexedConverter numbers such a tree in
// depth-first pre-order into the indexed form of parameterModel.h.
#include "locatorControlProtocol/lcp/conns/clientTools/parameterModel.h"
#include "locatorControlProtocol/lcp/proto/cfgType.h"
#include "locatorControlProtocol/lcp/proto/transValue.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <vector>

namespace lcp {

// The choices of one list-typed node; a provider, when set, produces them.
class valueList {
public:
    using provider_t = std::function<bool(std::vector<listItem_t>&)>;

    valueList() = default;
    explicit valueList(provider_t provider) : provider(std::move(provider)) {}

    void setProvider(provider_t value);
    // Replaces the items with the provider's when it succeeds.
    void refresh();
    void addItem(listItem_t&& item);
    size_t count() const;
    // A copy; the default item for an index out of range.
    listItem_t getItem(size_t index) const;
    void setOwner(std::weak_ptr<void> value);
    std::weak_ptr<void> getOwner() const;

private:
    provider_t provider;
    mutable std::mutex lock;
    std::vector<listItem_t> items;
    std::weak_ptr<void> owner;
};

class transParameter : public std::enable_shared_from_this<transParameter> {
public:
    using hook_t = std::function<bool(transValue&)>;

    transParameter(std::string name, std::string description, uint32_t valueType = valueType::none,
                   uint8_t valueSize = 0, uint8_t flags = 0);

    // Binds the variable that holds the value: a fixed-size value of the
    // node's size, or a std::string for a text node. The variable must
    // outlive the node's use.
    template <class T> transParameter& bindVariable(T& variable) {
        if constexpr (std::is_same_v<T, std::string>) {
            valueText = &variable;
            valueBytes = nullptr;
        } else {
            static_assert(std::is_trivially_copyable_v<T>);
            valueBytes = reinterpret_cast<uint8_t*>(&variable);
            valueText = nullptr;
            valueSize = sizeof(T);
        }
        return *this;
    }
    transParameter& setReadHook(hook_t hook);
    transParameter& setWriteHook(hook_t hook);
    // Also makes the node a list choice (type 3).
    transParameter& setList(std::shared_ptr<valueList>&& list);

    void setParent(std::weak_ptr<transParameter> value);
    std::shared_ptr<transParameter> getParent() const;
    const std::shared_ptr<transParameter>& addChild(const std::shared_ptr<transParameter>& child);
    void removeChild(const transParameter* child);
    size_t childCount() const;
    std::shared_ptr<transParameter> getChild(size_t index) const;
    std::shared_ptr<valueList> getList() const { return list; }

    // The current value through the read hook or the bound variable.
    bool getValue(transValue& out) const;
    // A new value through the write hook or into the bound variable; size -1
    // means the node's own size (fixed-size types only).
    bool setValue(const void* data, int32_t size);
    bool setValue(const std::string& text);

    const std::string& getName() const { return name; }
    const std::string& getDescription() const { return description; }
    uint32_t getValueType() const { return valueType; }
    uint8_t getValueSize() const { return valueSize; }
    uint8_t getFlags() const { return flags; }

private:
    bool writeThroughHook(const uint8_t* data, size_t size);

    uint8_t* valueBytes = nullptr;    // bound fixed-size variable, not owned
    std::string* valueText = nullptr; // bound text variable, not owned
    uint8_t valueSize;
    uint32_t valueType;
    std::weak_ptr<transParameter> parent;
    mutable std::mutex childrenLock;
    std::vector<std::shared_ptr<transParameter>> children;
    hook_t readHook;
    hook_t writeHook;
    std::shared_ptr<valueList> list;
    std::string name;
    std::string description;
    uint8_t flags;
};

// The value lists of one converted tree; a list's id is its index here.
class transLists {
public:
    // The list's index, appending it when new (compared by object);
    // 0xFFFFFFFF for a null list.
    uint32_t indexOf(const std::shared_ptr<valueList>& list);
    size_t size() const { return lists.size(); }
    std::shared_ptr<valueList> at(size_t index) const {
        return index < lists.size() ? lists[index] : nullptr;
    }

private:
    std::vector<std::shared_ptr<valueList>> lists;
};

// Numbers a storage tree: ids 0 to N-1 in depth-first pre-order below the
// root (which gets none), at most 65,531 parameters. A snapshot: nodes added
// later are not in it.
class storageToIndexedConverter {
public:
    storageToIndexedConverter(std::shared_ptr<transParameter> root, cfgType_t cfgType);
    void convert(std::shared_ptr<transParameter> root, cfgType_t cfgType);
    std::shared_ptr<parametersDescriptions> getDescriptions() const { return descriptions; }
    std::shared_ptr<transLists> getLists() const { return lists; }

private:
    std::shared_ptr<parametersDescriptions> descriptions;
    std::shared_ptr<transLists> lists;
};

using rootTrees_t = std::array<std::shared_ptr<transParameter>, 2>;

// Two fresh group nodes "#root_0" and "#root_1", one per tree.
void initRootTrees(rootTrees_t& roots);

} // namespace lcp
