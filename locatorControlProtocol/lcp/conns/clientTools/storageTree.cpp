/*
 * Keeps the live tree of parameters and turns it into numbered descriptions. A transParameter
 * reads and writes its value through a hook if it has one, else through a bound variable; it owns
 * its children and points weakly at its parent. storageToIndexedConverter walks down from the
 * root, hands out ids, refreshes the value lists and gathers them in transLists. The descriptions
 * keep weak pointers to their nodes, so values are still reached through the live tree after the
 * numbering. Child lists and value lists have their own mutexes; hooks and bound variables have
 * none here.
 */
#include "locatorControlProtocol/lcp/conns/clientTools/storageTree.h"

#include "utilities/numberText.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>

namespace lcp {

namespace {

// The last id handed out. The 16-bit counter thus stops at 65531 and can neither wrap round nor
// reach noParent (65535), which must not become the id of a real parameter.
constexpr uint16_t lastConvertedId = 65530;

} // namespace

// ---- valueList ----------------------------------------------------------------

void valueList::setProvider(provider_t value) {
    std::lock_guard<std::mutex> guard(lock);
    provider = std::move(value);
}

void valueList::refresh() {
    std::lock_guard<std::mutex> guard(lock);
    if (!provider)
        return;
    // The provider fills a separate vector, so the old items stay when it returns false. It runs
    // with the list's mutex held and must not call this list's own methods, which would lock the
    // same mutex again.
    std::vector<listItem_t> fresh;
    if (provider(fresh))
        items = std::move(fresh);
}

void valueList::addItem(listItem_t&& item) {
    std::lock_guard<std::mutex> guard(lock);
    items.push_back(std::move(item));
}

size_t valueList::count() const {
    std::lock_guard<std::mutex> guard(lock);
    return items.size();
}

listItem_t valueList::getItem(size_t index) const {
    std::lock_guard<std::mutex> guard(lock);
    // Returned by value because a reference into items could dangle as soon as the lock is
    // released.
    return index < items.size() ? items[index] : listItem_t();
}

void valueList::setOwner(std::weak_ptr<void> value) {
    std::lock_guard<std::mutex> guard(lock);
    owner = std::move(value);
}

std::weak_ptr<void> valueList::getOwner() const {
    std::lock_guard<std::mutex> guard(lock);
    return owner;
}

// ---- transParameter -----------------------------------------------------------

transParameter::transParameter(std::string name, std::string description, uint32_t valueType,
                               uint8_t valueSize, uint8_t flags)
    : valueSize(valueSize), valueType(valueType), name(std::move(name)), description(std::move(description)),
      flags(flags) {}

transParameter& transParameter::setReadHook(hook_t hook) {
    readHook = std::move(hook);
    return *this;
}

transParameter& transParameter::setWriteHook(hook_t hook) {
    writeHook = std::move(hook);
    return *this;
}

transParameter& transParameter::setList(std::shared_ptr<valueList>&& value) {
    list = std::move(value);
    // Replaces the type given to the constructor but leaves valueSize alone, so the size must come
    // from the constructor or from bindVariable.
    valueType = valueType::listChoice;
    return *this;
}

void transParameter::setParent(std::weak_ptr<transParameter> value) {
    parent = std::move(value);
}

std::shared_ptr<transParameter> transParameter::getParent() const {
    return parent.lock();
}

const std::shared_ptr<transParameter>&
transParameter::addChild(const std::shared_ptr<transParameter>& child) {
    std::lock_guard<std::mutex> guard(childrenLock);
    children.push_back(child);
    // weak_from_this is empty unless a shared_ptr owns this node, and getParent of the child would
    // then give null. A child added under two parents names the last one. A null child is stored
    // and counted too; the converter steps over it.
    if (child)
        child->parent = weak_from_this();
    return child;
}

void transParameter::removeChild(const transParameter* child) {
    // Dropping the last reference destroys a whole subtree and whatever its hooks captured. Under
    // childrenLock, a destructor that called back into this node would deadlock, so the pointers
    // are first moved here. Every entry equal to child is taken, not just the first.
    std::vector<std::shared_ptr<transParameter>> removed;
    {
        std::lock_guard<std::mutex> guard(childrenLock);
        for (auto it = children.begin(); it != children.end();) {
            if (it->get() == child) {
                removed.push_back(std::move(*it));
                it = children.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The removed nodes are released here, outside the lock.
}

size_t transParameter::childCount() const {
    std::lock_guard<std::mutex> guard(childrenLock);
    return children.size();
}

std::shared_ptr<transParameter> transParameter::getChild(size_t index) const {
    std::lock_guard<std::mutex> guard(childrenLock);
    return index < children.size() ? children[index] : nullptr;
}

bool transParameter::getValue(transValue& out) const {
    // A read hook decides alone: when it fails, the bound variable is not tried.
    if (readHook)
        return readHook(out);
    if (!valueBytes && !valueText)
        return false;
    // out takes the node's own type and size before the copy, so the length read from the variable
    // does not depend on what the caller passed in.
    out = transValue(valueType, valueSize);
    if (valueType::fixedSize(valueType) && valueBytes)
        std::memcpy(out.data().data(), valueBytes, out.data().size());
    else if (valueType == valueType::text && valueText)
        out.data().assign(valueText->begin(), valueText->end());
    return true;
}

bool transParameter::writeThroughHook(const uint8_t* data, size_t size) {
    // The hook gets a value of its own, with text cut at maxTextLength. For a fixed-size type the
    // length copied comes from the node and not from size, so setValue must have checked the size
    // and the pointer before calling this.
    transValue value(valueType, valueSize);
    if (valueType::fixedSize(valueType))
        std::memcpy(value.data().data(), data, value.data().size());
    else if (valueType == valueType::text)
        value.data().assign(data, data + std::min(size, valueType::maxTextLength));
    else
        return false;
    return writeHook(value);
}

bool transParameter::setValue(const void* data, int32_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (valueType::fixedSize(valueType)) {
        // Without a hook the size must be given and match.
        const bool sizeMatches = writeHook ? (size == -1 || size == valueSize) : size == valueSize;
        // A 4-byte node with a write hook takes size 4 or -1; without one it takes 4 alone. Null
        // data passes just for a node of size 0, where nothing is copied.
        if (!sizeMatches || (!bytes && valueSize))
            return false;
        if (writeHook)
            return writeThroughHook(bytes, valueSize);
        if (!valueBytes)
            return false;
        std::memcpy(valueBytes, bytes, valueSize);
        return true;
    }
    if (valueType != valueType::text || size < 0 || (!bytes && size))
        return false;
    if (writeHook)
        return writeThroughHook(bytes, size_t(size));
    if (!valueText)
        return false;
    // A bound string takes the whole text; the cut at maxTextLength belongs to the hook path.
    valueText->assign(reinterpret_cast<const char*>(bytes), size_t(size));
    return true;
}

bool transParameter::setValue(const std::string& text) {
    if (valueType != valueType::text)
        return false;
    if (writeHook)
        return writeThroughHook(reinterpret_cast<const uint8_t*>(text.data()), text.size());
    if (!valueText)
        return false;
    *valueText = text;
    return true;
}

// ---- transLists ---------------------------------------------------------------

uint32_t transLists::indexOf(const std::shared_ptr<valueList>& list) {
    if (!list)
        return 0xFFFFFFFFu;
    // Nodes that share one list object get the same id. Lists are appended and not removed, so an
    // index given out earlier stays valid.
    const auto it = std::find(lists.begin(), lists.end(), list);
    if (it != lists.end())
        return static_cast<uint32_t>(it - lists.begin());
    lists.push_back(list);
    return static_cast<uint32_t>(lists.size() - 1);
}

// ---- storageToIndexedConverter ------------------------------------------------

storageToIndexedConverter::storageToIndexedConverter(std::shared_ptr<transParameter> root,
                                                     cfgType_t cfgType) {
    convert(std::move(root), cfgType);
}

void storageToIndexedConverter::convert(std::shared_ptr<transParameter> root, cfgType_t cfgType) {
    // The result is built in new objects and put in place at the end, so until then the getters
    // still give the previous conversion.
    auto newDescriptions = std::make_shared<parametersDescriptions>(cfgType);
    auto newLists = std::make_shared<transLists>();
    uint16_t counter = 0;

    struct frame_t {
        std::shared_ptr<transParameter> node;
        size_t nextChild;
        uint16_t id; // noParent for the root
    };
    // An explicit stack instead of recursion: a very deep tree uses heap memory and not the call
    // stack.
    std::vector<frame_t> stack;

    // A node's parent is nearly always the node it was reached from, whose
    // id is on the stack. Only a node whose parent pointer names another
    // node (one added under two parents) needs the id of any node: that map
    // is made on the first such node and kept from then on.
    std::unordered_map<const transParameter*, uint16_t> idOfNode;
    bool mapped = false;
    auto parentIdOf = [&](const transParameter* parent, const frame_t& from) -> uint16_t {
        if (parent == from.node.get())
            return from.id;
        if (!mapped) {
            for (const auto& [id, description] : newDescriptions->descriptions)
                if (const auto node = description->getNode().lock())
                    idOfNode.emplace(node.get(), id);
            mapped = true;
        }
        // The root has no description and so is not in the map. The root, a null parent and a
        // parent not numbered yet all give noParent.
        const auto it = parent ? idOfNode.find(parent) : idOfNode.end();
        return it == idOfNode.end() ? noParent : it->second;
    };

    auto visit = [&](const std::shared_ptr<transParameter>& node, const frame_t* from) {
        if (!node || counter > lastConvertedId)
            return; // skipped with its whole subtree
        uint16_t id = noParent;
        if (from) {
            id = counter++;
            auto description = std::make_shared<parameterDescription>(id);
            // A raw pointer to the container: whoever keeps a description and calls getPath on it
            // must keep the container alive as well.
            description->setContainer(newDescriptions.get());
            description->setNode(node);
            description->setValueSize(node->getValueSize());
            description->setValueType(node->getValueType());
            description->setName(node->getName());
            description->setDescription(node->getDescription());
            description->setFlags(node->getFlags() != 0);
            if (const auto list = node->getList()) {
                // Fills the items for this snapshot, since getItem does not ask the provider. A
                // node without a list keeps list id 0, which is also the id of the first list, so
                // the id alone does not show that a list exists.
                list->refresh();
                description->setListId(static_cast<uint16_t>(newLists->indexOf(list)));
            }
            description->setParentId(parentIdOf(node->getParent().get(), *from));
            newDescriptions->descriptions[id] = std::move(description);
            if (mapped)
                idOfNode.emplace(node.get(), id);
        }
        stack.push_back({node, 0, id});
    };

    visit(root, nullptr);
    while (!stack.empty()) {
        const size_t top = stack.size() - 1;
        auto child = stack[top].node->getChild(stack[top].nextChild++);
        // A null child alone does not mean the end, as null entries may be stored. With two
        // children, the calls for 0 and 1 leave nextChild at 2; the third call gives null and
        // leaves 3, and 3 > 2 ends the node. A null at index 0 leaves 1, so the walk goes on.
        if (!child && stack[top].nextChild > stack[top].node->childCount()) {
            stack.pop_back();
            continue;
        }
        const frame_t from = stack[top]; // visit may grow the stack
        visit(child, &from);
    }
    descriptions = std::move(newDescriptions);
    lists = std::move(newLists);
}

// Nodes held only by the old roots are destroyed here. Descriptions converted from them stay, but
// their weak node pointers then lock to null.
void initRootTrees(rootTrees_t& roots) {
    for (size_t i = 0; i < roots.size(); ++i) {
        const std::string name = "#root_" + kvUtils::integerText(i);
        roots[i] = std::make_shared<transParameter>(name, name, valueType::none, 0, 1);
    }
}

} // namespace lcp
