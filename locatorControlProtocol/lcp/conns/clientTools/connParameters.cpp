#include "locatorControlProtocol/lcp/conns/clientTools/connParameters.h"

#include "locatorControlProtocol/lcp/conns/textLog.h"
#include "locatorControlProtocol/lcp/proto/cmdCodes.h"
#include "locatorControlProtocol/lcp/proto/configCommands.h"

#include <algorithm>

namespace lcp {

connParameters::connParameters(locatorConnectionBase* connection) : connection(connection) {}

void connParameters::setMessageHandler(messageHandler_t handler) {
    std::lock_guard<std::mutex> guard(handlerMutex);
    messageHandler = std::move(handler);
}

void connParameters::logMessage(uint8_t severity, const std::string& text) {
    messageHandler_t handler;
    {
        std::lock_guard<std::mutex> guard(handlerMutex);
        handler = messageHandler;
    }
    if (handler)
        handler(severity, "lconn params msg: " + text);
}

void connParameters::reset() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    loaded = false;
    descriptionStores.clear();
    valueStores.clear();
}

void connParameters::clearTrees() {
    std::lock_guard<std::recursive_mutex> guard(lock);
    descriptionStores.clear();
    valueStores.clear();
}

bool connParameters::isLoaded() const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    return loaded;
}

void connParameters::setLoaded(bool value) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    loaded = value;
}

// ---- Stores (caller holds the lock) -------------------------------------------

std::shared_ptr<parametersDescriptions> connParameters::findTreeDescriptions(cfgType_t cfgType) const {
    for (const auto& store : descriptionStores)
        if (store->getCfgType() == cfgType)
            return store;
    return nullptr;
}

std::shared_ptr<parametersDescriptions> connParameters::getTreeDescriptions(cfgType_t cfgType) {
    if (auto store = findTreeDescriptions(cfgType))
        return store;
    descriptionStores.push_back(std::make_shared<parametersDescriptions>(cfgType));
    return descriptionStores.back();
}

std::shared_ptr<parameterValues> connParameters::getTreeValues(cfgType_t cfgType) {
    for (const auto& store : valueStores)
        if (store->getCfgType() == cfgType)
            return store;
    valueStores.push_back(std::make_shared<parameterValues>(cfgType));
    return valueStores.back();
}

const listStore_t* connParameters::findListStore(cfgType_t cfgType) const {
    for (const auto& store : listStores)
        if (store.getCfgType() == cfgType)
            return &store;
    return nullptr;
}

// ---- Tree load ----------------------------------------------------------------

void connParameters::doGetDescriptionRequest(cfgType_t cfgType) {
    connection->setCompleted(false);
    cmdConfigGetDescription request(cfgType, 0);
    connection->sendRequest(
        request,
        [this, cfgType](packet& reply, requestResult_t result) {
            if (result == received && reply.getCommand() == cmdConfigGetDescriptionAckCode) {
                const cmdConfigGetDescriptionAck ack(reply);
                if (!ack.isValid()) {
                    LCP_TEXT_LOG(logError) << "Fail to parse cmdConfigGetDescriptionAck";
                    return;
                }
                auto context = std::make_shared<readContext_t>();
                context->parameterCount = ack.getParameterCount();
                context->listCount = ack.getListCount();
                context->cfgType = cfgType;
                loadNextDescriptor(context);
                return;
            }
            if (connection->isReady())
                doGetDescriptionRequest(cfgType);
        },
        requestTimeoutMs);
}

void connParameters::loadNextDescriptor(std::shared_ptr<readContext_t> context) {
    if (context->nextParameter >= context->parameterCount) {
        loadNextList(std::move(context));
        return;
    }
    if (!connection->isReady())
        return;
    cmdConfigGetParam request(context->cfgType, context->nextParameter, 0);
    connection->sendRequest(
        request,
        [this, context](packet& reply, requestResult_t result) {
            if (result == cancelled)
                return;
            if (result != received || reply.getCommand() != cmdConfigGetParamAckCode) {
                loadNextDescriptor(context); // the same request again
                return;
            }
            const cmdConfigGetParamAck ack(reply);
            if (!ack.isValid()) {
                LCP_TEXT_LOG(logError) << "Fail to parse cmdConfigGetParamAck";
                return;
            }
            if (ack.getCfgType() == context->cfgType) {
                auto description = std::make_shared<parameterDescription>(ack);
                std::lock_guard<std::recursive_mutex> guard(lock);
                const auto store = getTreeDescriptions(context->cfgType);
                description->setContainer(store.get());
                // A parent must come before its child: anything else is put
                // at the top, so no parent chain can loop.
                if (description->hasParent() && description->getParentId() >= description->getId())
                    description->setParentId(noParent);
                store->descriptions[description->getId()] = std::move(description);
            }
            ++context->nextParameter;
            loadNextDescriptor(context);
        },
        requestTimeoutMs);
}

void connParameters::loadNextList(std::shared_ptr<readContext_t> context) {
    if (context->nextList >= context->listCount) {
        startValueLoading(std::move(context));
        return;
    }
    if (!connection->isReady())
        return;
    cmdConfigGetList request(context->cfgType, context->nextList, context->nextItem, 0);
    connection->sendRequest(
        request,
        [this, context](packet& reply, requestResult_t result) {
            if (result == cancelled)
                return;
            if (result != received || reply.getCommand() != cmdConfigGetListAckCode) {
                loadNextList(context);
                return;
            }
            const cmdConfigGetListAck ack(reply);
            if (!ack.isValid()) {
                LCP_TEXT_LOG(logError) << "Fail to parse cmdConfigGetListAck";
                return;
            }
            if (ack.getCfgType() != context->cfgType) {
                LCP_TEXT_LOG(logError) << "Wrong cfgType received";
                return;
            }
            if (!ack.getName().empty()) {
                applyListAck(ack);
                ++context->nextItem;
            } else {
                // An empty name ends the list.
                ++context->nextList;
                context->nextItem = 0;
            }
            loadNextList(context);
        },
        requestTimeoutMs);
}

void connParameters::applyListAck(const cmdConfigGetListAck& ack) {
    addListItem(ack.getCfgType(), ack.getListId(), ack.getItemIndex(),
                listItem_t(ack.getItemValue(), ack.getName(), ack.getLabel()));
}

void connParameters::startValueLoading(std::shared_ptr<readContext_t> context) {
    context->nextValue = 0;
    for (int i = 0; i < valueWindow; ++i)
        advanceValueLoading(context);
}

void connParameters::advanceValueLoading(std::shared_ptr<readContext_t> context) {
    std::unique_lock<std::recursive_mutex> guard(lock);
    const auto store = getTreeDescriptions(context->cfgType);
    while (context->nextValue < context->parameterCount) {
        const auto id = static_cast<uint16_t>(context->nextValue++);
        const auto description = store->find(id);
        // Ids the locator left out are passed over like group nodes.
        if (description && description->getValueType() >= valueType::flag &&
            description->getValueType() <= valueType::text) {
            guard.unlock();
            loadNextValue(std::move(context), id, 1);
            return;
        }
    }
    guard.unlock();
    if (context->pendingValues.load() != 0)
        return; // a later reply ends the stage
    endValueStage(context);
}

void connParameters::endValueStage(const std::shared_ptr<readContext_t>& context) {
    // Each of the parallel chains reaches the end; only the first ends it.
    if (context->valueStageEnded.exchange(true))
        return;
    if (context->cfgType == operational)
        connection->setCompleted(true);
    context->nextSubscription = 0;
    doSubscribeNext(context);
}

void connParameters::loadNextValue(std::shared_ptr<readContext_t> context, uint16_t parameterId,
                                   int attempt) {
    std::unique_lock<std::recursive_mutex> guard(lock);
    const auto store = getTreeDescriptions(context->cfgType);
    const size_t entries = store->descriptions.size();
    bool found = false;
    for (size_t id = parameterId; id < entries; ++id) {
        const auto description = store->find(static_cast<uint16_t>(id));
        if (description && description->getValueType() != valueType::none) {
            parameterId = static_cast<uint16_t>(id);
            found = true;
            break;
        }
    }
    guard.unlock();
    if (!found) {
        // Nothing to ask for (the store changed under the load): go on, so
        // that the stage can still end.
        advanceValueLoading(std::move(context));
        return;
    }
    sendValueRequest(context, parameterId, attempt);
}

void connParameters::sendValueRequest(const std::shared_ptr<readContext_t>& context, uint16_t parameterId,
                                      int attempt) {
    if (!connection->isReady())
        return;
    ++context->pendingValues;
    cmdConfigGetValue request(context->cfgType, parameterId, 0);
    connection->sendRequest(
        request,
        [this, context, parameterId, attempt](packet& reply, requestResult_t result) {
            --context->pendingValues;
            if (result == cancelled)
                return;
            if (result == received && reply.getCommand() == cmdConfigGetValueAckCode) {
                const cmdConfigGetValueAck ack(reply);
                if (ack.isValid())
                    applyValueAck(ack);
                else
                    LCP_TEXT_LOG(logError) << "Fail to parse cmdConfigGetValueAck";
                advanceValueLoading(context);
                return;
            }
            loadNextValue(context, parameterId, attempt + 1);
        },
        requestTimeoutMs);
}

void connParameters::doSubscribeNext(std::shared_ptr<readContext_t> context) {
    std::vector<uint32_t> pairs;
    for (;;) {
        if (!connection->readDataRows(context->cfgType, context->nextSubscription, subscriptionChunk,
                                      &pairs)) {
            setLoaded(true);
            return;
        }
        if (!pairs.empty())
            break;
        // No name of this chunk is known to the tree.
        context->nextSubscription += subscriptionChunk;
    }
    if (!connection->isReady())
        return;
    const uint32_t flags = context->nextSubscription == 0 ? subscribeFlags::replace : 0;
    cmdConfigSubscribe request(context->cfgType, pairs, flags, 0);
    connection->sendRequest(
        request,
        [this, context](packet& reply, requestResult_t result) {
            if (result == cancelled)
                return;
            if (result != received || reply.getCommand() != cmdConfigSubscribeAckCode) {
                doSubscribeNext(context);
                return;
            }
            const cmdConfigSubscribeAck ack(reply);
            if (!ack.isValid()) {
                LCP_TEXT_LOG(logError) << "Fail to parse cmdConfigSubscribeAck";
                return;
            }
            context->nextSubscription += subscriptionChunk;
            doSubscribeNext(context);
        },
        requestTimeoutMs);
}

// ---- Values -------------------------------------------------------------------

bool connParameters::applyValueAck(const cmdConfigGetValueAck& ack) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    const auto descriptions = getTreeDescriptions(ack.getCfgType());
    const auto values = getTreeValues(ack.getCfgType());
    const auto description = descriptions->find(ack.getParameterId());
    if (!description || description->getValueType() == valueType::none)
        return false;
    auto value = values->getValue(ack.getParameterId());
    if (!value) {
        value = std::make_shared<transValue>(description->getValueType(), description->getValueSize());
        values->setValue(ack.getParameterId(), std::shared_ptr<transValue>(value));
    }
    bool written = false;
    {
        std::lock_guard<std::mutex> writes(unansweredWrites->mutex);
        const auto it = unansweredWrites->counts.find({int(ack.getCfgType()), ack.getParameterId()});
        written = it != unansweredWrites->counts.end() && it->second > 0;
    }
    const std::vector<uint8_t>& bytes = ack.getValue();
    if (written) {
        // Sent before the locator took the write: the value stays as written.
    } else if (valueType::fixedSize(value->getType())) {
        if (bytes.size() == value->getSize())
            value->data() = bytes;
    } else if (value->getType() == valueType::text) {
        value->data().assign(bytes.begin(), bytes.begin() + std::min(bytes.size(), valueType::maxTextLength));
    }
    connection->invokeParametersTrap(*value, *description, values->getCfgType());
    return true;
}

bool connParameters::sendValueUpdateRequest(std::shared_ptr<transValue>& value, uint16_t parameterId,
                                            cfgType_t cfgType) {
    if (!value || !connection->isReady())
        return false;
    cmdConfigSetValue request(cfgType, parameterId, value->data().data(),
                              static_cast<uint16_t>(value->data().size()), 0);
    // The acknowledgement is not examined: a subscribed parameter's next
    // update brings the locator's own value back. Until it comes (or the
    // request times out or is cancelled), updates of the parameter are older
    // than the write.
    const std::pair<int, uint16_t> key{int(cfgType), parameterId};
    // Each write counts once, however often it is answered: a second answer
    // would end the hold of another write of the parameter.
    auto done = std::make_shared<std::atomic<bool>>(false);
    const auto answered = [writes = unansweredWrites, key, done] {
        if (done->exchange(true))
            return;
        std::lock_guard<std::mutex> guard(writes->mutex);
        if (--writes->counts[key] <= 0)
            writes->counts.erase(key);
    };
    {
        std::lock_guard<std::mutex> writes(unansweredWrites->mutex);
        ++unansweredWrites->counts[key];
    }
    // A request the connection does not take never reaches the locator; the
    // connection may never answer it, or answer it later by its time-out or
    // cancellation.
    if (!connection->sendRequest(
            request, [answered](packet&, requestResult_t) { answered(); }, requestTimeoutMs))
        answered();
    return true;
}

// ---- Filled directly and queried ----------------------------------------------

bool connParameters::storeDescription(std::shared_ptr<parameterDescription> description, cfgType_t cfgType) {
    if (!description)
        return false;
    std::lock_guard<std::recursive_mutex> guard(lock);
    const auto store = getTreeDescriptions(cfgType);
    const uint16_t id = description->getId();
    store->descriptions[id] = std::move(description);
    return true;
}

bool connParameters::injectValue(uint16_t parameterId, cfgType_t cfgType, const std::vector<uint8_t>& bytes) {
    return applyValueAck(cmdConfigGetValueAck(bytes, cfgType, parameterId));
}

bool connParameters::addListItem(cfgType_t cfgType, uint16_t listId, uint16_t itemIndex, listItem_t item) {
    std::lock_guard<std::recursive_mutex> guard(lock);
    auto store = std::find_if(listStores.begin(), listStores.end(),
                              [cfgType](const listStore_t& s) { return s.getCfgType() == cfgType; });
    if (store == listStores.end()) {
        listStores.emplace_back(cfgType);
        store = listStores.end() - 1;
    }
    std::vector<listItem_t>& items = store->lists[listId];
    if (itemIndex >= items.size())
        items.resize(size_t(itemIndex) + 1);
    items[itemIndex] = std::move(item);
    return true;
}

bool connParameters::getListItems(cfgType_t cfgType, uint16_t listId, std::vector<listItem_t>& out) const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    const listStore_t* store = findListStore(cfgType);
    if (!store)
        return false;
    const auto it = store->lists.find(listId);
    out = it == store->lists.end() ? std::vector<listItem_t>() : it->second;
    return !out.empty();
}

bool connParameters::getDescriptions(parametersDescriptions& out, cfgType_t cfgType) const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    const auto store = findTreeDescriptions(cfgType);
    if (!store)
        return false;
    out = *store;
    return true;
}

bool connParameters::findDescriptionByName(parameterDescription& out, cfgType_t cfgType,
                                           const std::string& name) const {
    std::lock_guard<std::recursive_mutex> guard(lock);
    const auto store = findTreeDescriptions(cfgType);
    if (!store)
        return false;
    for (const auto& [id, description] : store->descriptions) {
        if (description && description->getName() == name) {
            out = *description;
            return true;
        }
    }
    return false;
}

} // namespace lcp
