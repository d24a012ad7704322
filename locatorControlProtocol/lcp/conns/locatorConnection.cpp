/*
 * Runs the station's side of one locator connection on a worker thread. The transport's input
 * wakes the worker, which parses the packets, hands each reply to the request waiting under its id
 * and routes unsolicited data to the receiver, the message handler or the parameters. Login is a
 * chain of states: entering a state sends its request, and the reply enters the next, from
 * connected through authInitiating and authenticating to ready, or to authFailed. State changes
 * run under stateMutex, while replies and time-outs are called after pendingMutex is released,
 * because they may send further requests.
 */
#include "locatorControlProtocol/lcp/conns/locatorConnection.h"

#include "locatorControlProtocol/lcp/conns/authHash.h"
#include "locatorControlProtocol/lcp/conns/textLog.h"
#include "locatorControlProtocol/lcp/proto/accessMask.h"
#include "locatorControlProtocol/lcp/proto/authCommands.h"
#include "locatorControlProtocol/lcp/proto/cmdCodes.h"
#include "locatorControlProtocol/lcp/proto/configCommands.h"
#include "locatorControlProtocol/lcp/proto/telemetryCommands.h"
#include "locatorControlProtocol/lcp/proto/telemetryReceiver.h"
#include "platform/platformInfo.h"

#include <chrono>

namespace lcp {

namespace {

// Ids 0 to 4 never match a pending request: dispatchPacket() treats them as unsolicited, and
// sendRequest() replaces them with a fresh id.
constexpr uint16_t lastUnsolicitedId = 4;
constexpr uint32_t connectedPeriodMs = 50;
constexpr uint32_t disconnectedPeriodMs = 300;
// Attempts count from 1, so a configuration request is sent three times at most.
constexpr unsigned char lastAttempt = 3;

} // namespace

locatorConnection::locatorConnection() : fifo(fifoCapacity), params(this) {
    // Installed before the worker starts, and the worker starts last, when the members it uses are
    // already constructed.
    fifo.setInputReadyHook([this] { wakeWorker(); });
    worker = std::thread([this] { workerProc(); });
}

locatorConnection::~locatorConnection() {
    // Set before the wake-up, so that the woken worker finds it and the join does not wait for
    // another period.
    stopFlag.store(true);
    wakeWorker();
    if (worker.joinable())
        worker.join();
}

// ---- Worker -------------------------------------------------------------------

void locatorConnection::wakeWorker() {
    {
        // The flag changes under the mutex; otherwise a notification could fall between the
        // worker's test of the flag and its sleep and be missed.
        std::lock_guard<std::mutex> lock(wakeMutex);
        wakePending = true;
    }
    wakeCondition.notify_one();
}

void locatorConnection::workerProc() {
    while (!stopFlag.load()) {
        {
            // A wake-up that came while the worker was busy is kept, not lost.
            std::unique_lock<std::mutex> lock(wakeMutex);
            // Whether a wake-up or the period ended the wait makes no difference, as the steps
            // below run in both cases. Several wake-ups may merge into one, which is enough
            // because processInput() empties the FIFO.
            wakeCondition.wait_for(lock, std::chrono::milliseconds(waitPeriodMs.load()),
                                   [this] { return wakePending; });
            wakePending = false;
        }
        if (stopFlag.load())
            break;
        processInput();
        // Login starts here, on the worker, and not in onConnected() on the caller's thread; in
        // other states this does nothing. Input is handled before the expiry check, so a reply
        // already received wins over its time-out.
        advanceConnState(connected, authInitiating);
        flushPendingRequests(true);
    }
}

void locatorConnection::processInput() {
    for (;;) {
        switch (rxPacket.doParse(fifo)) {
        case packet::parsed:
            dispatchPacket();
            break;
        case packet::skipped:
            // Parsing goes on after bad data; only needMore ends the loop.
            postMessage(5, "Bad data in buffers");
            break;
        case packet::needMore:
            return;
        }
    }
}

void locatorConnection::dispatchPacket() {
    const uint16_t id = rxPacket.getRequestId();
    if (id > lastUnsolicitedId) {
        std::vector<std::unique_ptr<pendingRequest_t>> answered;
        {
            // Matches are moved out under the lock and called after it is released: a reply such
            // as beginReply() sends the next request, which locks pendingMutex again.
            std::lock_guard<std::mutex> lock(pendingMutex);
            for (auto it = pending.begin(); it != pending.end();) {
                if ((*it)->requestId == id) {
                    answered.push_back(std::move(*it));
                    it = pending.erase(it);
                } else {
                    ++it;
                }
            }
        }
        for (const auto& request : answered)
            if (request->reply)
                request->reply(rxPacket, received);
        // A reply that comes after its request has expired matches nothing and is dropped here
        // without a message.
        return;
    }
    // Holds back every unsolicited packet, debug messages and parameter values included, not just
    // telemetry.
    if (!isCompleted()) {
        if (const messageHandler_t handler = handlerCopy())
            handler(2, "Telemetry not allowed on incompleted connection");
        return;
    }
    // Loaded once, so the null checks and the calls below use the same pointer even if the
    // receiver is exchanged meanwhile.
    telemetryReceiver* const target = receiver.load();
    switch (rxPacket.getCommand()) {
    case cmdDataTelemetryCode: {
        const cmdDataTelemetry data(rxPacket);
        if (!data.isValid() || !target)
            break;
        if (!data.getSamples16().empty())
            target->putTelemetry16(data.getSamples16(), data.getFormat(), int32_t(data.getSampleRate()));
        if (!data.getSamples8().empty())
            target->putTelemetry8(data.getSamples8(), data.getFormat(), int32_t(data.getSampleRate()));
        break;
    }
    case cmdDataWindowCode: {
        const cmdDataWindow window(rxPacket);
        if (window.isValid() && target)
            target->dataWindow(window.getFirstBlock(), window.getSecondBlock(), window.getHeader());
        break;
    }
    case cmdSpectrumDataCode: {
        const cmdSpectrumData spectrum(rxPacket);
        if (spectrum.isValid() && target)
            target->spectrumData(spectrum.getStartFrequency(), spectrum.getStopFrequency(),
                                 spectrum.getMinLevel(), spectrum.getMaxLevel(), spectrum.getLevels().data(),
                                 spectrum.getLevelCount());
        break;
    }
    case cmdDebugMessageCode: {
        const messageHandler_t handler = handlerCopy();
        if (!handler)
            break;
        const cmdDebugMessage message(rxPacket);
        for (const debugRecord_t& record : message.getRecords()) {
            std::string text = record.text;
            // Line ends are stripped but one character is kept: "ok\r\n" becomes "ok", while
            // "\r\n" becomes "\r".
            while (text.size() > 1 && (text.back() == '\r' || text.back() == '\n'))
                text.pop_back();
            handler(record.level, text);
        }
        break;
    }
    case cmdConfigGetValueAckCode: {
        // Values that answer a request go to its reply function above; this one arrived under an
        // unsolicited id and is applied directly.
        const cmdConfigGetValueAck value(rxPacket);
        if (value.isValid())
            if (connParameters* parameters = getConnParameters())
                parameters->applyValueAck(value);
        break;
    }
    default:
        break;
    }
}

// ---- Requests -----------------------------------------------------------------

uint16_t locatorConnection::allocateRequestId() {
    std::lock_guard<std::mutex> lock(idMutex);
    ++lastRequestId;
    // Also covers the 16-bit wrap: after 65535 the counter becomes 0 and is raised to 5.
    if (lastRequestId <= lastUnsolicitedId)
        lastRequestId = lastUnsolicitedId + 1;
    return lastRequestId;
}

// Gives the request an id unless it already has one above 4, and returns without waiting. The
// reply function runs later, on the worker for a reply or time-out, or on the disconnecting thread
// for a cancellation.
bool locatorConnection::sendRequest(packet& request, replyFunction_t reply, uint32_t timeoutMs) {
    auto record = std::make_unique<pendingRequest_t>();
    record->requestId = request.getRequestId();
    record->reply = std::move(reply);
    record->sentAt = platform::tickCountMs();
    record->timeoutMs = timeoutMs;
    if (record->requestId <= lastUnsolicitedId) {
        record->requestId = allocateRequestId();
        request.setRequestId(record->requestId);
    }
    {
        // Registered before its bytes can leave, so its reply cannot arrive
        // unregistered.
        std::lock_guard<std::mutex> lock(pendingMutex);
        pending.push_back(std::move(record));
    }
    // The record stays pending whatever this returns, so a packet that did not go out still ends
    // in a time-out.
    return request.putToOut(fifo);
}

// Ends requests without an answer: the expired ones as timeout, or the whole list as cancelled.
void locatorConnection::flushPendingRequests(bool onlyExpired) {
    std::vector<std::unique_ptr<pendingRequest_t>> finished;
    const uint64_t now = platform::tickCountMs();
    {
        std::lock_guard<std::mutex> lock(pendingMutex);
        if (!onlyExpired) {
            finished.swap(pending);
        } else {
            for (auto it = pending.begin(); it != pending.end();) {
                if (now - (*it)->sentAt > (*it)->timeoutMs) {
                    finished.push_back(std::move(*it));
                    it = pending.erase(it);
                } else {
                    ++it;
                }
            }
        }
    }
    if (finished.empty())
        return;
    // Time-outs run on the worker, which owns the receive packet; a
    // cancellation may run on the transport's thread and gets a packet of its
    // own.
    packet cancelledPacket;
    packet& argument = onlyExpired ? rxPacket : cancelledPacket;
    // The packet passed on carries no answer, and on a time-out it holds whatever was parsed last.
    // Reply functions must therefore look at the result before they read it.
    for (const auto& request : finished)
        if (request->reply)
            request->reply(argument, onlyExpired ? timeout : cancelled);
}

// ---- State machine ------------------------------------------------------------

bool locatorConnection::isReady() {
    // Takes no lock, because the entry into ready reaches this test while stateMutex is held.
    return state.load() == ready;
}

// A link is reported once: a second report while connected (logging in or
// logged in) neither resets the parameters nor restarts the login.
void locatorConnection::onConnected() {
    advanceConnState(disconnected, connected);
    wakeWorker();
}

void locatorConnection::onDisconnected() {
    locatorConnectionBase::onDisconnected();
    // Acts from whatever state the connection is in. If it is already disconnected, enterState()
    // returns at once and cancels nothing.
    setConnState(disconnected);
    wakeWorker();
}

void locatorConnection::setConnState(connectionState_t newState) {
    std::lock_guard<std::mutex> lock(stateMutex);
    enterState(newState);
}

// Tests and changes the state under one lock, so a late reply cannot overwrite a disconnection
// that came first: the expected state no longer matches and the call returns false.
bool locatorConnection::advanceConnState(connectionState_t expected, connectionState_t next) {
    std::lock_guard<std::mutex> lock(stateMutex);
    if (state.load() != expected)
        return false;
    enterState(next);
    return true;
}

// The caller holds stateMutex, which is not recursive, so nothing called from here may use
// setConnState() or advanceConnState(). Sending is possible because the replies come later, on the
// worker.
void locatorConnection::enterState(connectionState_t newState) {
    if (state.load() == newState)
        return;
    // Stored before the entry actions: the two configuration senders test isReady() and would send
    // nothing if the state were still the old one.
    state.store(newState);
    switch (newState) {
    case disconnected:
        params.reset();
        // The reply functions run right here with stateMutex held, which is why they return on
        // cancelled before they touch the state.
        flushPendingRequests(false);
        waitPeriodMs.store(disconnectedPeriodMs);
        break;
    case connected:
        params.reset();
        waitPeriodMs.store(connectedPeriodMs);
        accessMask.store(0);
        break;
    case authInitiating: {
        // Kept in a member, because the response computed in authenticating must use the hash type
        // announced here.
        hashType = hashTypes::md5Twice;
        cmdAuthInitiate request(static_cast<uint8_t>(hashType), 0);
        sendRequest(
            request, [this](packet& reply, requestResult_t result) { beginReply(reply, result); },
            requestTimeoutMs);
        break;
    }
    case authenticating: {
        authContext_t context(hashType, responseLengthFor(hashType));
        // beginReply() has stored the challenge before it enters this state. The key is read only
        // now, so a key set after this point counts from the next login.
        context.setChallenge(challenge);
        cmdAuthenticate request(computeAuthResponse(context, getAuthKey(), true), 0);
        sendRequest(
            request, [this](packet& reply, requestResult_t result) { levelReply(reply, result); },
            requestTimeoutMs);
        break;
    }
    case ready: {
        // levelReply() has stored the mask before entering. A tree's descriptions are requested
        // only if its read right was granted; with readOperational alone, just the operational
        // tree is asked for.
        const uint16_t mask = accessMask.load();
        if (mask & access::readOperational)
            params.doGetDescriptionRequest(operational);
        if (mask & access::readConfiguration)
            params.doGetDescriptionRequest(configuration);
        sendDebugMessagesConfiguration(1);
        sendTelemetryConfiguration(1);
        break;
    }
    // Nothing is sent or retried. onConnected() advances only from disconnected, so a new login
    // needs a disconnection first.
    case authFailed:
        break;
    }
}

void locatorConnection::beginReply(packet& reply, requestResult_t result) {
    // A cancellation comes from a disconnection, which holds the state lock.
    if (result == cancelled)
        return;
    if (result == received && reply.getCommand() == cmdAuthBeginCode) {
        const cmdAuthBegin begin(reply);
        if (begin.isValid()) {
            {
                // The state test, the new challenge and the transition share one lock, so a
                // disconnection cannot come between them. enterState() is called directly because
                // advanceConnState() would lock the same mutex again.
                std::lock_guard<std::mutex> lock(stateMutex);
                if (state.load() != authInitiating)
                    return;
                challenge = begin.getChallenge();
                enterState(authenticating);
            }
            return;
        }
    }
    // Reached on a time-out, another command or an invalid packet; the login is not repeated.
    advanceConnState(authInitiating, authFailed);
}

void locatorConnection::levelReply(packet& reply, requestResult_t result) {
    if (result == cancelled)
        return;
    if (result == received && reply.getCommand() == cmdAuthLevelAckCode) {
        const cmdAuthLevelAck level(reply);
        // A mask of 0 grants nothing and counts as a failed login, even in a valid packet.
        if (level.isValid() && level.getAccessMask() != 0) {
            std::lock_guard<std::mutex> lock(stateMutex);
            if (state.load() != authenticating)
                return;
            accessMask.store(level.getAccessMask());
            enterState(ready);
            return;
        }
    }
    advanceConnState(authenticating, authFailed);
}

// ---- Configuration ------------------------------------------------------------

std::string locatorConnection::getAuthKey() {
    std::lock_guard<std::mutex> lock(configMutex);
    return authKey;
}

void locatorConnection::setAuthKey(const std::string& key) {
    std::lock_guard<std::mutex> lock(configMutex);
    authKey = key;
}

void locatorConnection::setDebugLevel(unsigned char level) {
    {
        std::lock_guard<std::mutex> lock(configMutex);
        // Levels above the highest are cut to it, so the acknowledged level is later compared with
        // the limited value.
        debugLevel = level > debugLevel::highest ? debugLevel::highest : level;
    }
    // Called after the lock is released, since it locks configMutex itself. Before login is
    // complete it sends nothing, and the stored level goes out on entry into ready.
    sendDebugMessagesConfiguration(1);
}

void locatorConnection::setTelemetryConfiguration(uint16_t newWsendfr, uint8_t newWcomp, uint32_t newTsamplr,
                                                  uint8_t newTcomp, bool enabled) {
    {
        std::lock_guard<std::mutex> lock(configMutex);
        wsendfr = newWsendfr;
        wcomp = newWcomp;
        tsamplr = newTsamplr;
        tcomp = newTcomp;
        telemetryEnabled = enabled;
    }
    // As with the debug level, settings made before ready are kept and sent on entry into that
    // state.
    sendTelemetryConfiguration(1);
}

// Must be called without configMutex. stateMutex may be held, as it is on entry into ready, so the
// lock order is stateMutex first, then configMutex.
void locatorConnection::sendDebugMessagesConfiguration(unsigned char attempt) {
    if (!isReady())
        return;
    std::lock_guard<std::mutex> lock(configMutex);
    if (debugLevel == noDebugLevel)
        return;
    cmdConfigureDebug request(debugLevel, 0);
    sendRequest(
        request,
        [this, attempt](packet& reply, requestResult_t result) {
            if (result == cancelled)
                return;
            if (result == received && reply.getCommand() == cmdConfigureDebugAckCode) {
                const cmdConfigureDebugAck ack(reply);
                if (!ack.isValid()) {
                    LCP_TEXT_LOG(logError) << "Fail to parse cmdConfigureDebugAck";
                } else {
                    // Released at the end of this block, before the next attempt below locks
                    // configMutex again.
                    std::lock_guard<std::mutex> lock(configMutex);
                    // Compared with the current setting, not with the one sent: if the level
                    // changed while the request was under way, the old acknowledgement does not
                    // match and the new level is sent.
                    if (ack.getLevel() == debugLevel)
                        return;
                }
            }
            if (attempt < lastAttempt)
                sendDebugMessagesConfiguration(attempt + 1);
        },
        requestTimeoutMs);
}

void locatorConnection::sendTelemetryConfiguration(unsigned char attempt) {
    if (!isReady())
        return;
    std::lock_guard<std::mutex> lock(configMutex);
    if (!telemetryEnabled)
        return;
    cmdConfigureTelemetry request(wsendfr, wcomp, tsamplr, tcomp, 0);
    sendRequest(
        request,
        [this, attempt](packet& reply, requestResult_t result) {
            if (result == cancelled)
                return;
            if (result == received) {
                // An answer of another kind ends the exchange, while a time-out, an invalid
                // acknowledgement or differing values lead to the next attempt.
                if (reply.getCommand() != cmdConfiguredTelemetryCode)
                    return; // not retried
                const cmdConfiguredTelemetry ack(reply);
                if (!ack.isValid()) {
                    LCP_TEXT_LOG(logError) << "Fail to parse cmdConfiguredTelemetry";
                } else {
                    std::lock_guard<std::mutex> lock(configMutex);
                    // All four values must agree. If 48000 was asked for as tsamplr and 8000 comes
                    // back, the mismatch is logged and the request repeated while attempts remain.
                    if (ack.getWsendfr() == wsendfr && ack.getWcomp() == wcomp &&
                        ack.getTsamplr() == tsamplr && ack.getTcomp() == tcomp)
                        return;
                    LCP_TEXT_LOG(logWarn) << "received format is not equal to requested";
                }
            }
            if (attempt < lastAttempt)
                sendTelemetryConfiguration(attempt + 1);
        },
        requestTimeoutMs);
}

// ---- Data rows, trap, messages ------------------------------------------------

bool locatorConnection::storeDataRow(dataRow_t&& row) {
    std::lock_guard<std::mutex> lock(rowsMutex);
    // Rows are indexed by their number, so storing row 3 in an empty table makes four entries and
    // leaves 0 to 2 without items.
    if (dataRows.size() <= row.row)
        dataRows.resize(size_t(row.row) + 1);
    dataRows[row.row].row = row.row;
    dataRows[row.row].items = std::move(row.items);
    return true;
}

bool locatorConnection::readDataRows(uint32_t row, size_t first, size_t count, std::vector<uint32_t>* out) {
    std::lock_guard<std::mutex> lock(rowsMutex);
    // A missing row or a start at or past its end fails and leaves out untouched.
    if (row >= dataRows.size() || first >= dataRows[row].items.size())
        return false;
    const auto& items = dataRows[row].items;
    if (out)
        out->clear();
    connParameters* parameters = getConnParameters();
    // Clamped before the addition so that a huge count cannot overflow: with 10 items, first 8 and
    // count 100, end is 8 + 2 = 10.
    const size_t end = first + std::min(count, items.size() - first);
    for (size_t i = first; i < end; ++i) {
        parameterDescription found;
        // Names without a known description are skipped, so out can be shorter than the range
        // although the call succeeds. Each entry has the id in its low 16 bits and the item's
        // number above: id 5 with 3 gives 196613.
        if (parameters &&
            parameters->findDescriptionByName(found, static_cast<cfgType_t>(row), items[i].first) && out)
            out->push_back(uint32_t(found.getId()) | (uint32_t(items[i].second) << 16));
    }
    return true;
}

void locatorConnection::setParametersTrap(parametersTrap_t trap) {
    auto replacement = trap ? std::make_shared<const parametersTrap_t>(std::move(trap)) : nullptr;
    std::lock_guard<std::mutex> lock(trapMutex);
    // The previous trap moves into replacement, which outlives the lock, so its destructor runs
    // after trapMutex is released.
    parametersTrap.swap(replacement);
}

void locatorConnection::invokeParametersTrap(const transValue& value, const parameterDescription& description,
                                             cfgType_t cfgType) {
    std::shared_ptr<const parametersTrap_t> trap;
    {
        std::lock_guard<std::mutex> lock(trapMutex);
        // The shared pointer keeps the trap alive during the call even if it is replaced
        // meanwhile, so an old trap may still be running when setParametersTrap() returns.
        trap = parametersTrap;
    }
    if (trap)
        (*trap)(value, description, cfgType);
}

void locatorConnection::setMessageHandler(messageHandler_t handler) {
    fifo.setLogHook(handler);
    params.setMessageHandler(handler);
    std::lock_guard<std::mutex> lock(handlerMutex);
    // Moved from last, after the FIFO and the parameters have been given the handler.
    messageHandler = std::move(handler);
}

messageHandler_t locatorConnection::handlerCopy() {
    std::lock_guard<std::mutex> lock(handlerMutex);
    // Returned by value so that callers run the handler without handlerMutex, and a handler may
    // install another one.
    return messageHandler;
}

void locatorConnection::postMessage(unsigned char severity, const std::string& text) {
    if (const messageHandler_t handler = handlerCopy())
        handler(severity, "lconn msg: " + text);
}

} // namespace lcp
