/*
 * Serves one client connection on the locator side: it decodes the client's commands, checks its
 * rights and queues the answers in the adapter. Packets are parsed either straight from the
 * adapter's input hook or one at a time by process, depending on parseOnInput. A client first goes
 * through initiate and authenticate, which set grantedMask; the other handlers and the data
 * senders depend on that mask. Parameter requests go through getIndexedTree, which numbers a tree
 * once and keeps the result, and then reach the live nodes for values. process also sends queued
 * debug messages and the subscribed values that are due.
 */
#include "locatorControlProtocol/lcp/conns/connectedClient.h"

#include "locatorControlProtocol/lcp/conns/authHash.h"
#include "locatorControlProtocol/lcp/conns/textLog.h"
#include "locatorControlProtocol/lcp/proto/accessMask.h"
#include "locatorControlProtocol/lcp/proto/authCommands.h"
#include "locatorControlProtocol/lcp/proto/cmdCodes.h"
#include "locatorControlProtocol/lcp/proto/commandRegistry.h"
#include "locatorControlProtocol/lcp/proto/configCommands.h"
#include "platform/platformInfo.h"

#include <algorithm>

namespace lcp {

// ---- clientsEnvironment -------------------------------------------------------

telemetryConfig_t clientsEnvironment::getTelemetryConfig() const {
    // Returns a copy made under the lock, so the caller sees fields that belong together and not a
    // half-written change.
    std::lock_guard<std::mutex> lock(telemetryMutex);
    return telemetry;
}

void clientsEnvironment::setTelemetryConfig(const telemetryConfig_t& value) {
    std::lock_guard<std::mutex> lock(telemetryMutex);
    telemetry = value;
}

// ---- Life ---------------------------------------------------------------------

connectedClient::connectedClient(const std::string& sessionName, clientsEnvironment& environment)
    : name(sessionName.substr(0, maxNameLength)), adapter(fifoCapacity), environment(environment) {
    adapter.setInputReadyHook([this] {
        // With parseOnInput set, all complete packets are handled here, on the thread that
        // delivers the input. Otherwise the callback merely announces the input and process does
        // the parsing, so the two ways do not both read the adapter.
        if (parseOnInput.load()) {
            while (parseInputPacket()) {
            }
        } else if (inputCallback) {
            inputCallback();
        }
    });
    LCP_TEXT_LOG(logInfo) << "Created client: " << name;
}

connectedClient::~connectedClient() {
    LCP_TEXT_LOG(logInfo) << "Destroy client: " << name;
}

void connectedClient::setInputCallback(std::function<void()> callback) {
    // Stored without a lock, while the input hook reads it, so it should be set before input can
    // arrive on another thread.
    inputCallback = std::move(callback);
}

bool connectedClient::isDataAllowed() const {
    // The mask alone decides. A login that matched no key stores 0 and so keeps data off.
    return grantedMask.load() & access::data;
}

size_t connectedClient::subscriptionCount() const {
    std::lock_guard<std::mutex> lock(subscriptionMutex);
    return subscriptions.size();
}

// ---- Input --------------------------------------------------------------------

bool connectedClient::parseInputPacket() {
    // True means that something was consumed and another call may find more, also after a stream
    // error, so the loop in the input hook goes on past bad bytes. Only needMore gives false.
    switch (parser.doParse(adapter)) {
    case packet::parsed:
        processReceivedPacket();
        return true;
    case packet::skipped:
        LCP_TEXT_LOG(logError) << "stream error while packet parsing\r\n";
        return true;
    case packet::needMore:
        break;
    }
    return false;
}

void connectedClient::processReceivedPacket() {
    const uint16_t code = parser.getCommand();
    const commandRegistration_t* registration = findCommandRegistration(code);
    if (!registration)
        return;
    // Rights are checked before the factory decodes the body. A command that has to work before
    // login must be registered with mask 0, since any other mask is turned away until authState is
    // authenticated.
    if (registration->accessMask != 0) {
        if (authState.load() != authenticated) {
            LCP_TEXT_LOG(logWarn) << name << ": Access error, type A, for command " << code;
            return;
        }
        // One shared bit is enough. This is a coarse gate: whether a tree may be read or written
        // depends on the cfgType inside the command, so the tree handlers check again with
        // hasTreeRight. Here the client gets a reply, while before login it gets none.
        if ((grantedMask.load() & registration->accessMask) == 0) {
            LCP_TEXT_LOG(logWarn) << name << ": Access error, type B, for command " << code;
            refuse(parser.getRequestId());
            return;
        }
    }
    const std::shared_ptr<packet> command = registration->factory(parser);
    if (!command || !command->isValid()) {
        LCP_TEXT_LOG(logWarn) << name << ": Parse error for command " << code;
        return;
    }
    // The handlers downcast with static_cast, so each case must pair a code with the handler for
    // the very class that the code's factory creates.
    switch (code) {
    case cmdAuthInitiateCode:
        handleAuthInitiate(*command);
        break;
    case cmdAuthenticateCode:
        handleAuthenticate(*command);
        break;
    case cmdConfigureTelemetryCode:
        handleConfigureTelemetry(*command);
        break;
    case cmdConfigureDebugCode:
        handleConfigureDebug(*command);
        break;
    case cmdConfigGetDescriptionCode:
        handleGetDescription(*command);
        break;
    case cmdConfigGetParamCode:
        handleGetParam(*command);
        break;
    case cmdConfigGetValueCode:
        handleGetValue(*command);
        break;
    case cmdConfigSetValueCode:
        handleSetValue(*command);
        break;
    case cmdConfigGetListCode:
        handleGetList(*command);
        break;
    case cmdConfigSubscribeCode:
        handleSubscribe(*command);
        break;
    default:
        break; // locator-sent commands
    }
}

void connectedClient::refuse(uint16_t requestId) {
    // The same acknowledgement that ends a login, so a refused client learns which rights it
    // really holds.
    cmdAuthLevelAck(grantedMask.load(), requestId).putToOut(adapter);
}

bool connectedClient::hasTreeRight(uint32_t cfgType, bool write) const {
    // Every type other than operational counts as configuration here, even an unknown number.
    // getIndexedTree later turns away numbers beyond the two trees.
    const uint16_t needed = cfgType == operational
                                ? (write ? access::writeOperational : access::readOperational)
                                : (write ? access::writeConfiguration : access::readConfiguration);
    return grantedMask.load() & needed;
}

std::shared_ptr<storageToIndexedConverter> connectedClient::getIndexedTree(uint32_t cfgType) {
    // The cached numbering is kept, so ids the client has already learned go on naming the same
    // parameters even if nodes are added to the tree later. The price is that such nodes stay
    // invisible to this client.
    for (const auto& converter : treeCache)
        if (converter->getDescriptions()->getCfgType() == cfgType)
            return converter;
    const rootTrees_t* trees = environment.getTrees();
    if (!trees || cfgType >= trees->size())
        return nullptr;
    // A null root gives a converter with no descriptions, not a null result, so callers see an
    // empty tree.
    auto converter =
        std::make_shared<storageToIndexedConverter>((*trees)[cfgType], static_cast<cfgType_t>(cfgType));
    // An empty tree is converted again on every request.
    if (!converter->getDescriptions()->descriptions.empty())
        treeCache.push_back(converter);
    return converter;
}

// ---- Login --------------------------------------------------------------------

void connectedClient::handleAuthInitiate(const packet& command) {
    // Just the first initiate is answered. A repeated one is ignored, so it can neither replace a
    // challenge already sent nor undo a finished login.
    if (authState.load() != unauthenticated)
        return;
    const auto& request = static_cast<const cmdAuthInitiate&>(command);
    hashType = request.getHashType();
    challenge = generateChallenge(hashType);
    responseLength = responseLengthFor(hashType);
    // The state changes before the challenge is queued, so the client's response cannot meet a
    // client object that is not yet expecting it.
    authState.store(challengeSent);
    LCP_TEXT_LOG(logInfo) << name << ": Required auth initiate with hash type " << hashType;
    cmdAuthBegin(challenge, responseLength, request.getRequestId()).putToOut(adapter);
}

void connectedClient::handleAuthenticate(const packet& command) {
    // A response counts only after a challenge, and only once, because the state moves on below
    // whatever the result.
    if (authState.load() != challengeSent)
        return;
    const auto& request = static_cast<const cmdAuthenticate&>(command);
    uint16_t mask = 0;
    authContext_t context(hashType, responseLength);
    context.setChallenge(challenge);
    // Only a real digest can match: for an unknown hash type the expected
    // response is an error text.
    const std::vector<clientKey_t>* keys = environment.getKeys();
    if (keys && hashType == hashTypes::md5Twice) {
        for (const clientKey_t& entry : *keys) {
            // The first key that gives the same response decides the mask; later entries with the
            // same key have no effect.
            if (computeAuthResponse(context, entry.key, true) == request.getResponse()) {
                mask = entry.mask;
                break;
            }
        }
    }
    // The mask is stored before the state: a thread that sees authenticated must not read an old
    // mask. When no key matches, the state still becomes authenticated with mask 0. Commands that
    // need a right are then refused, and this client object takes no second attempt.
    grantedMask.store(mask);
    authState.store(authenticated);
    LCP_TEXT_LOG(logInfo) << name << ": Authentication result mask = " << mask;
    cmdAuthLevelAck(mask, request.getRequestId()).putToOut(adapter);
}

// ---- Configuration ------------------------------------------------------------

void connectedClient::handleConfigureTelemetry(const packet& command) {
    const auto& request = static_cast<const cmdConfigureTelemetry&>(command);
    LCP_TEXT_LOG(logInfo) << name << ": Telemetry config: tcomp=" << request.getTcomp()
                          << " tsamplr=" << request.getTsamplr() << " wcomp=" << request.getWcomp()
                          << " wsendfr=" << request.getWsendfr();
    // Zero in a request means "leave as it is": a request with tcomp 4 and zeros elsewhere changes
    // tcomp and keeps the other three. The settings live in the environment, so the change also
    // holds for the other clients that share it.
    telemetryConfig_t config = environment.getTelemetryConfig();
    if (request.getTcomp())
        config.tcomp = request.getTcomp();
    if (request.getTsamplr())
        config.tsamplr = request.getTsamplr();
    if (request.getWcomp())
        config.wcomp = request.getWcomp();
    if (request.getWsendfr())
        config.wsendfr = request.getWsendfr();
    environment.setTelemetryConfig(config);
    // Read back so that the reply reports what is now in force and not what was asked for. The
    // acknowledgement takes the fields in the reverse order of the log line above.
    const telemetryConfig_t now = environment.getTelemetryConfig();
    cmdConfiguredTelemetry(now.wsendfr, now.wcomp, now.tsamplr, now.tcomp, request.getRequestId())
        .putToOut(adapter);
}

void connectedClient::handleConfigureDebug(const packet& command) {
    const auto& request = static_cast<const cmdConfigureDebug&>(command);
    LCP_TEXT_LOG(logInfo) << name << ": Debug set level = " << request.getLevel();
    // The level "unchanged" makes the command a plain query. The new level filters records queued
    // from now on; those already in the queue are still sent.
    if (request.getLevel() != debugLevel::unchanged)
        debugLevel.store(request.getLevel());
    cmdConfigureDebugAck(debugLevel.load(), request.getRequestId()).putToOut(adapter);
}

// ---- Parameter trees ----------------------------------------------------------

void connectedClient::handleGetDescription(const packet& command) {
    const auto& request = static_cast<const cmdConfigGetDescription&>(command);
    const uint32_t cfgType = request.getCfgType();
    if (!hasTreeRight(cfgType, false)) {
        refuse(request.getRequestId());
        return;
    }
    LCP_TEXT_LOG(logInfo) << name << ": Config description asked for config type = " << cfgType;
    // Without such a tree both counts are 0 and the client still gets its answer. Ids run from 0
    // without gaps, so the count is all a client needs to ask for each parameter in turn.
    const auto tree = getIndexedTree(cfgType);
    // The full counts: a tree of more than 255 parameters loads whole.
    const auto parameters = static_cast<uint16_t>(tree ? tree->getDescriptions()->descriptions.size() : 0);
    const auto lists = static_cast<uint16_t>(tree ? tree->getLists()->size() : 0);
    cmdConfigGetDescriptionAck(request.getCfgType(), parameters, lists, request.getRequestId())
        .putToOut(adapter);
}

void connectedClient::handleGetParam(const packet& command) {
    const auto& request = static_cast<const cmdConfigGetParam&>(command);
    const uint32_t cfgType = request.getCfgType();
    if (!hasTreeRight(cfgType, false)) {
        refuse(request.getRequestId());
        return;
    }
    LCP_TEXT_LOG(logInfo) << name << ": Config parameter " << request.getParameterId()
                          << " asked for config type = " << cfgType;
    const auto tree = getIndexedTree(cfgType);
    const auto description = tree ? tree->getDescriptions()->find(request.getParameterId()) : nullptr;
    if (!description)
        return;
    // The converter sets no limits, so minimum and maximum go out as zero bytes for these trees.
    // The value type is narrowed to one byte on the way.
    cmdConfigGetParamAck(tree->getDescriptions()->getCfgType(), description->getId(), description->getName(),
                         description->getDescription(), description->getParentId(),
                         static_cast<uint8_t>(description->getValueType()), description->getValueSize(),
                         description->getListId(), description->getMin().data(), description->getMax().data(),
                         description->getFlags() ? 1 : 0, request.getRequestId())
        .putToOut(adapter);
}

void connectedClient::handleGetValue(const packet& command) {
    const auto& request = static_cast<const cmdConfigGetValue&>(command);
    const uint32_t cfgType = request.getCfgType();
    if (!hasTreeRight(cfgType, false)) {
        refuse(request.getRequestId());
        return;
    }
    LCP_TEXT_LOG(logInfo) << name << ": Request value for param " << request.getParameterId()
                          << " asked for config type = " << cfgType;
    const auto tree = getIndexedTree(cfgType);
    const auto description = tree ? tree->getDescriptions()->find(request.getParameterId()) : nullptr;
    // Stays a default value when the parameter is unknown. If the node is gone, the value has the
    // described type and size but no reading. A reply is sent in each case, so the client does not
    // wait in vain.
    transValue value;
    if (description) {
        value = transValue(description->getValueType(), description->getValueSize());
        if (const auto node = description->getNode().lock())
            node->getValue(value);
    }
    cmdConfigGetValueAck(request.getCfgType(), request.getParameterId(), value.data().data(),
                         static_cast<uint16_t>(value.data().size()), request.getRequestId())
        .putToOut(adapter);
}

void connectedClient::handleSetValue(const packet& command) {
    const auto& request = static_cast<const cmdConfigSetValue&>(command);
    const uint32_t cfgType = request.getCfgType();
    if (!hasTreeRight(cfgType, true)) {
        refuse(request.getRequestId());
        return;
    }
    const std::vector<uint8_t>& written = request.getValue();
    // Every outcome past the rights check ends in this reply. The failures carry a default value,
    // and the result code tells them apart: no tree, no such parameter, node destroyed since the
    // numbering, or write refused by the node.
    const auto reply = [&](const transValue& value, uint32_t result) {
        cmdConfigSetValueAck(request.getCfgType(), request.getParameterId(), value.data().data(),
                             static_cast<uint16_t>(value.data().size()), result, std::string(),
                             request.getRequestId())
            .putToOut(adapter);
    };
    const auto tree = getIndexedTree(cfgType);
    if (!tree) {
        reply(transValue(), setValueResult::noTree);
        return;
    }
    const auto description = tree->getDescriptions()->find(request.getParameterId());
    if (!description) {
        reply(transValue(), setValueResult::noParameter);
        return;
    }
    const auto node = description->getNode().lock();
    if (!node) {
        reply(transValue(), setValueResult::parameterGone);
        return;
    }
    // The node itself checks the size against its type. An empty text arrives as size 0 and is
    // accepted even if the data pointer is null.
    if (!node->setValue(written.data(), static_cast<int32_t>(written.size()))) {
        reply(transValue(), setValueResult::refused);
        return;
    }
    transValue value(description->getValueType(), description->getValueSize());
    // Rebuilds the written value for the log and as a fallback for the reply. The description is a
    // snapshot and its size may differ from the node's present one, so the bytes are taken over
    // only when the lengths agree.
    if (valueType::fixedSize(value.getType())) {
        if (written.size() == value.getSize())
            value.data() = written;
    } else if (value.getType() == valueType::text) {
        value.data().assign(written.begin(),
                            written.begin() + std::min(written.size(), valueType::maxTextLength));
    }
    // Turned into text before the next line overwrites value. The log then shows both what was
    // written (W) and what the node reports afterwards (R), which can differ when a hook adjusts
    // the value.
    const std::string writtenText = value.toText();
    // The result is ignored on purpose: a node with neither read hook nor bound variable leaves
    // value alone, and the reply then carries the written bytes.
    node->getValue(value);
    LCP_TEXT_LOG(logInfo) << name << ": Request write for param " << request.getParameterId() << " ("
                          << description->getName() << ", type: " << cfgType << ") value = W: " << writtenText
                          << "   R: " << value.toText();
    reply(value, setValueResult::written);
}

void connectedClient::handleGetList(const packet& command) {
    const auto& request = static_cast<const cmdConfigGetList&>(command);
    const uint32_t cfgType = request.getCfgType();
    if (!hasTreeRight(cfgType, false)) {
        refuse(request.getRequestId());
        return;
    }
    LCP_TEXT_LOG(logInfo) << name << ": Request list" << request.getListId() << " element "
                          << request.getItemIndex() << " asked for config type = " << cfgType;
    // Items are not refreshed here. They come from the last refresh, done when a tree holding the
    // list was converted, so a client that steps through the indexes does not call the provider
    // each time.
    const auto tree = getIndexedTree(cfgType);
    const auto list = tree ? tree->getLists()->at(request.getListId()) : nullptr;
    // getItem gives the default item (value 0, empty texts) past the end.
    const listItem_t item = list ? list->getItem(request.getItemIndex()) : listItem_t();
    cmdConfigGetListAck(request.getCfgType(), request.getListId(), request.getItemIndex(), item.getValue(),
                        item.getName(), item.getLabel(), request.getRequestId())
        .putToOut(adapter);
}

void connectedClient::handleSubscribe(const packet& command) {
    const auto& request = static_cast<const cmdConfigSubscribe&>(command);
    LCP_TEXT_LOG(logInfo) << name << ": subcribe, type " << uint32_t(request.getCfgType())
                          << " records count:" << request.getRecords().size();
    updateSubscriptions(request.getCfgType(), request.getFlags(), request.getRecords());
    cmdConfigSubscribeAck(0, std::string(), request.getRequestId()).putToOut(adapter);
}

// ---- Subscriptions ------------------------------------------------------------

void connectedClient::removeSubscriptions(uint32_t cfgType) {
    std::lock_guard<std::mutex> lock(subscriptionMutex);
    std::erase_if(subscriptions,
                  [cfgType](const subscription_t& s) { return uint32_t(s.cfgType) == cfgType; });
}

void connectedClient::updateSubscriptions(uint32_t cfgType, uint32_t flags,
                                          const std::vector<uint32_t>& records) {
    // removeSubscriptions takes subscriptionMutex itself, so it has to finish before the lock
    // below; std::mutex cannot be locked twice by one thread.
    if (flags & subscribeFlags::replace)
        removeSubscriptions(cfgType);
    std::lock_guard<std::mutex> lock(subscriptionMutex);
    for (uint32_t record : records) {
        // The low 16 bits are the parameter id, the high 16 bits the period in steps of 10 ms.
        // 0x00640005 is id 5 with 100 * 10 = 1000 ms. The longest period, 655,350 ms, fits easily
        // in 32 bits.
        const auto id = static_cast<uint16_t>(record & 0xFFFF);
        const uint32_t periodMs = (record >> 16) * 10;
        // For an entry already present the shorter period wins: 500 ms followed by 200 gives 200,
        // and a later 1000 still leaves 200. A new entry starts with nextDue 0, which makes it due
        // on the next step.
        const auto existing = std::find_if(subscriptions.begin(), subscriptions.end(),
                                           [id](const subscription_t& s) { return s.paramId == id; });
        if (existing != subscriptions.end())
            existing->periodMs = std::min(existing->periodMs, periodMs);
        else
            subscriptions.push_back({int32_t(cfgType), id, periodMs, 0});
    }
}

void connectedClient::serveSubscriptions(bool& stepFlag) {
    // Held for the whole step, also while read hooks run through getValue. A hook must therefore
    // not call back into this client's subscription methods, or it would deadlock.
    std::lock_guard<std::mutex> lock(subscriptionMutex);
    if (subscriptions.empty()) {
        stepFlag = false;
        return;
    }
    const uint64_t now = platform::tickCountMs();
    // The visit goes on where the last step stopped: with more due values
    // than one step serves, the subscriptions at the front would otherwise
    // be served on every step and those behind them never.
    const size_t count = subscriptions.size();
    // nextSubscription may equal the count, or exceed it after a removal; the remainder brings it
    // back into range. With 5 entries and a start of 3 the order is 3, 4, 0, 1, 2, each visited at
    // most once.
    const size_t first = nextSubscription % count;
    int served = 0;
    for (size_t k = 0; k < count && served < subscriptionsPerStep; ++k) {
        const size_t index = (first + k) % count;
        subscription_t& s = subscriptions[index];
        if (s.nextDue > now)
            continue;
        // After the first time the due moment advances from the schedule and not from the clock,
        // so late steps do not lower the rate. With a period of 100, an entry due at 1100 and
        // served at 1130 is next due at 1200.
        s.nextDue = s.nextDue == 0 ? now + s.periodMs : s.nextDue + s.periodMs;
        ++served;
        // Set before the node is looked up, so an entry whose parameter is missing also uses up
        // its turn and cannot hold back those behind it.
        nextSubscription = index + 1;
        const auto tree = getIndexedTree(uint32_t(s.cfgType));
        const auto description = tree ? tree->getDescriptions()->find(s.paramId) : nullptr;
        const auto node = description ? description->getNode().lock() : nullptr;
        if (!node)
            continue;
        transValue value(description->getValueType(), description->getValueSize());
        // A failed read sends nothing and the entry waits for its next turn. Request id 0 goes
        // with the packet because no single request asked for it.
        if (node->getValue(value))
            cmdConfigGetValueAck(static_cast<cfgType_t>(s.cfgType), s.paramId, value.data().data(),
                                 static_cast<uint16_t>(value.data().size()), 0)
                .putToOut(adapter);
    }
}

bool connectedClient::process() {
    bool stepFlag = true;
    // With parseOnInput set, the input hook does the parsing and this step leaves the input alone.
    // Otherwise at most one packet is taken per step, so a busy client cannot keep debug messages
    // and subscriptions from their turn.
    if (!parseOnInput.load())
        stepFlag = !parseInputPacket();
    if (flushDebugMessages(debugRecordsPerStep) > 0)
        stepFlag = false;
    serveSubscriptions(stepFlag);
    return stepFlag;
}

// ---- Debug messages and data --------------------------------------------------

void connectedClient::queueDebugMessage(const debugRecord_t& record) {
    // A higher number means a less important record: at level 3 a record of level 3 is queued and
    // one of level 4 is dropped. The check comes before the lock, so dropped records cost little.
    if (record.level > debugLevel.load())
        return;
    std::lock_guard<std::mutex> lock(debugMutex);
    debugQueue.push_back(record);
}

int connectedClient::flushDebugMessages(int maxCount) {
    std::vector<debugRecord_t> records;
    {
        std::lock_guard<std::mutex> lock(debugMutex);
        // Zero or a negative maxCount still takes one record. The records are moved out under the
        // lock and sent after it is released, so threads that queue messages do not wait for the
        // packet to be built and put out.
        while (!debugQueue.empty() && int(records.size()) < std::max(maxCount, 1)) {
            records.push_back(std::move(debugQueue.front()));
            debugQueue.pop_front();
        }
    }
    if (records.empty())
        return 0;
    cmdDebugMessage(records.data(), static_cast<uint16_t>(records.size()), 0).putToOut(adapter);
    return int(records.size());
}

// Like the two senders below, this drops its data silently when the client lacks the data right,
// so a caller can offer the same samples to every client without checking first. Request id 0
// marks a packet that answers no request.
void connectedClient::sendTelemetry(uint32_t rate, uint8_t format, const void* samples, uint16_t count) {
    if (isDataAllowed())
        cmdDataTelemetry(format, rate, samples, count, 0).putToOut(adapter);
}

void connectedClient::sendDataWindow(const uint8_t* firstBlock, const uint8_t* secondBlock,
                                     const dataWindowHeader_t& header) {
    if (isDataAllowed())
        cmdDataWindow(header, firstBlock, secondBlock, 0).putToOut(adapter);
}

void connectedClient::sendSpectrum(double startFrequency, double stopFrequency, double minLevel,
                                   double maxLevel, const uint8_t* levels, uint16_t count) {
    if (isDataAllowed())
        cmdSpectrumData(startFrequency, stopFrequency, minLevel, maxLevel, levels, count, 0)
            .putToOut(adapter);
}

} // namespace lcp
