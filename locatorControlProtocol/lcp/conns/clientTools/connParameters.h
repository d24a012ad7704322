#pragma once
// The station's copy of a locator's two parameter trees. Once the connection
// has logged in, a tree load runs as a chain of requests (each reply sends
// the next): the tree's description, every parameter description, every
// value-list item, every value (up to four requests in flight), then the
// subscriptions of the tree's periodically reported parameters in chunks of
// 100. Afterwards unasked value updates keep the values current and call the
// connection's parameters trap; value writes go out for the locator device
// and the bindings.
//
// One recursive lock guards the loaded flag and the stores: the parameters
// trap runs under it and may use this object again on the same thread.
#include "locatorControlProtocol/lcp/conns/clientTools/paramBinding.h"
#include "locatorControlProtocol/lcp/conns/clientTools/parameterModel.h"
#include "locatorControlProtocol/lcp/conns/locatorConnectionBase.h"
#include "locatorControlProtocol/lcp/proto/cfgType.h"
#include "locatorControlProtocol/lcp/proto/transValue.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace lcp {

class cmdConfigGetListAck;
class cmdConfigGetValueAck;

// The value lists of one tree: items by index per list id.
class listStore_t {
public:
    explicit listStore_t(cfgType_t cfgType) : cfgType(cfgType) {}
    cfgType_t getCfgType() const { return cfgType; }

    std::map<uint16_t, std::vector<listItem_t>> lists;

private:
    cfgType_t cfgType;
};

// The progress of one tree load, shared by every request of the load.
struct readContext_t {
    uint16_t listCount = 0;
    uint16_t parameterCount = 0;
    cfgType_t cfgType = operational;
    uint16_t nextParameter = 0;
    uint16_t nextList = 0;
    uint16_t nextItem = 0;
    uint32_t nextValue = 0;        // value-stage cursor
    uint32_t nextSubscription = 0; // first entry of the next subscription chunk
    std::atomic<int32_t> pendingValues{0};
    std::atomic<bool> valueStageEnded{false};
};

class connParameters {
public:
    static constexpr uint32_t requestTimeoutMs = 2000;
    static constexpr size_t subscriptionChunk = 100;
    static constexpr int valueWindow = 4;

    explicit connParameters(locatorConnectionBase* connection);
    connParameters(const connParameters&) = delete;
    connParameters& operator=(const connParameters&) = delete;

    void setMessageHandler(messageHandler_t handler);
    void logMessage(uint8_t severity, const std::string& text);
    locatorConnectionBase* getConnection() const { return connection; }

    // Loaded flag false, description and value stores dropped; lists kept.
    void reset();
    // Description and value stores dropped; loaded flag unchanged.
    void clearTrees();
    bool isLoaded() const;
    void setLoaded(bool value);

    // ---- Tree load --------------------------------------------------------
    void doGetDescriptionRequest(cfgType_t cfgType);
    void loadNextDescriptor(std::shared_ptr<readContext_t> context);
    void loadNextList(std::shared_ptr<readContext_t> context);
    void applyListAck(const cmdConfigGetListAck& ack);
    void startValueLoading(std::shared_ptr<readContext_t> context);
    void advanceValueLoading(std::shared_ptr<readContext_t> context);
    void loadNextValue(std::shared_ptr<readContext_t> context, uint16_t parameterId, int attempt);
    void doSubscribeNext(std::shared_ptr<readContext_t> context);

    // Stores a received value (creating it from the description) and calls
    // the parameters trap; false when the id has no valued description. While
    // a write of the parameter awaits its answer the value is kept: the
    // locator answers in order, so what it sent before that answer is the
    // value the write replaced.
    bool applyValueAck(const cmdConfigGetValueAck& ack);
    // Sends a value write; false (nothing sent) while not ready.
    bool sendValueUpdateRequest(std::shared_ptr<transValue>& value, uint16_t parameterId, cfgType_t cfgType);

    // ---- Filled directly (simulated locator) and queried -------------------
    bool storeDescription(std::shared_ptr<parameterDescription> description, cfgType_t cfgType);
    bool injectValue(uint16_t parameterId, cfgType_t cfgType, const std::vector<uint8_t>& bytes);
    bool addListItem(cfgType_t cfgType, uint16_t listId, uint16_t itemIndex, listItem_t item);
    bool getListItems(cfgType_t cfgType, uint16_t listId, std::vector<listItem_t>& out) const;
    bool getDescriptions(parametersDescriptions& out, cfgType_t cfgType) const;
    bool findDescriptionByName(parameterDescription& out, cfgType_t cfgType, const std::string& name) const;

    // ---- Bindings -----------------------------------------------------------
    // The value's text form, or def when the binding does not resolve.
    std::string getValueText(paramBinding& binding, const std::string& def);
    // Parses the text into the value's type, stores it and sends it; false
    // when nothing was sent.
    bool setValueText(paramBinding& binding, const std::string& text);
    // For signed char, bool, double, float, unsigned char, int, unsigned int,
    // short, unsigned short, long long and unsigned long long.
    template <class T> T getBoundValue(paramBinding& binding, T def, bool* ok = nullptr);
    template <class T> bool setBoundValue(paramBinding& binding, T value);

private:
    struct resolved_t {
        std::shared_ptr<parameterDescription> description;
        std::shared_ptr<transValue> value;
    };

    std::shared_ptr<parametersDescriptions> getTreeDescriptions(cfgType_t cfgType);
    std::shared_ptr<parameterValues> getTreeValues(cfgType_t cfgType);
    std::shared_ptr<parametersDescriptions> findTreeDescriptions(cfgType_t cfgType) const;
    const listStore_t* findListStore(cfgType_t cfgType) const;
    bool resolve(paramBinding& binding, resolved_t& out);
    bool storeAndSend(paramBinding& binding, const resolved_t& found, std::vector<uint8_t>&& bytes);
    // Resolves, has encode(type, size, bytes) make the new bytes (false: the
    // value's type or size takes none), stores and sends them.
    template <class Encode> bool writeBinding(paramBinding& binding, Encode&& encode);
    void sendValueRequest(const std::shared_ptr<readContext_t>& context, uint16_t parameterId, int attempt);
    void endValueStage(const std::shared_ptr<readContext_t>& context);

    std::mutex handlerMutex;
    messageHandler_t messageHandler;
    locatorConnectionBase* connection; // owns this object
    bool loaded = false;
    mutable std::recursive_mutex lock;
    std::vector<std::shared_ptr<parametersDescriptions>> descriptionStores;
    std::vector<std::shared_ptr<parameterValues>> valueStores;
    std::vector<listStore_t> listStores;
    // Writes sent and not answered yet, by tree and parameter id. Shared with
    // the writes' reply functions, which may run after this object is gone.
    struct unansweredWrites_t {
        std::mutex mutex;
        std::map<std::pair<int, uint16_t>, int> counts;
    };
    std::shared_ptr<unansweredWrites_t> unansweredWrites = std::make_shared<unansweredWrites_t>();
};

} // namespace lcp
