/*
 * Runs one thread that alternates between broadcasting search requests and working the socket in
 * short slices, and turns the answers into a list of boards. Callers on other threads touch just
 * that list, under its mutex; startPairing merely marks an entry, and the search thread makes the
 * challenge, queues the datagram and sends it. The board's reply arrives through the same receive
 * path as a search answer and settles the pairing. The socket handlers run inside the thread's io_
 * calls, so the receive buffer and parsed records need no lock. Callbacks and sources must be set
 * before beginWork.
 */
#include "hardware/ostra-eth-sb/common/OstraEthSbFinder.h"

#include "logControl/processLogger.h"
#include "hardware/ostra-eth-sb/common/osvcProtocol.h"
#include "hardware/ostra-eth-sb/common/stationConstants.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/msClock.h"
#include "platform/randomSource.h"
#include "platform/ownSockets.h"
#include "utilities/stringUtils.h"

#include <chrono>
#include <cstring>
#include <random>

KV_LOG_GROUP("ostraFndr", "Ostra BS network searcher", 4);

namespace bsOstraEth {

namespace {

constexpr const char* limitedBroadcast = "255.255.255.255";

bool numericAddress(const std::string& text) {
    asio::error_code ec;
    asio::ip::make_address(text, ec);
    return !ec;
}

} // namespace

OstraEthSbFinder::OstraEthSbFinder(uint16_t localPort, const std::string& searchMask,
                                   hardware::hwComponentBase* owner)
    : localPort_(localPort), owner_(owner), networks_(platform::localIpv4Networks),
      clock_([] { return uint64_t(kvOptions::intervalTimer::nowMs()); }), searchMask_(searchMask) {
    // Asks the owner anew on each call, so no options object is held here; without an owner the
    // result is an empty pointer, which the pairing methods check for.
    optionsSource_ = [this] {
        return owner_ ? owner_->getHardwareOptions() : std::shared_ptr<kvOptions::kvOptionsLinkedCollection>();
    };
}

OstraEthSbFinder::~OstraEthSbFinder() {
    // The flag goes first, then the join: the search loop sees it after at most about one 30 ms
    // slice, and its handlers use members that must outlive the thread.
    stop_.store(true);
    if (thread_.joinable())
        thread_.join();
    socket_.reset();
    KVLOGO_V << "Destroyed OstraEthSbFinder " << static_cast<const void*>(this);
}

void OstraEthSbFinder::setIpUidChangeCallback(addressCallback_t callback) {
    callback_ = std::move(callback);
}

void OstraEthSbFinder::beginWork() {
    KVLOGO_V << "Finder beginning... " << static_cast<const void*>(this);
    KVLOGO_V << "Enumerating network interfaces... " << static_cast<const void*>(this);
    // Each interface's own broadcast address: a network need not be a /24.
    for (const platform::ipv4Network_t& n : networks_()) {
        // Loopback networks and those without a broadcast address are left out.
        if (n.loopback || n.broadcast.empty())
            continue;
        broadcast_.push_back(n.broadcast);
        KVLOGO_V << "Added interface at " << n.broadcast << " " << static_cast<const void*>(this);
    }
    // Added whatever the enumeration gave, so the list has a target even when no interface
    // qualifies.
    broadcast_.push_back(limitedBroadcast);
    if (!searchMask_.empty()) {
        // Free text from the operator: a non-numeric entry would stop the send chain.
        if (numericAddress(searchMask_))
            broadcast_.push_back(searchMask_);
        else
            KVLOGO_E << "Error while adding search mask: " << searchMask_;
    }
    // Started last, because the search thread reads the broadcast list without a lock.
    if (!thread_.joinable())
        thread_ = std::thread([this] { searchThread(); });
}

int OstraEthSbFinder::getFoundDevicesCount() const {
    std::lock_guard lock(listMutex_);
    return int(devices_.size());
}

hardware::tunerDeviceInfo_t OstraEthSbFinder::getFoundDevice(int index) const {
    std::lock_guard lock(listMutex_);
    if (index < 0 || size_t(index) >= devices_.size())
        return {};
    const foundDevice_t& d = devices_[size_t(index)];
    // Filled by position in the order of tunerDeviceInfo_t, where name comes before manufactured;
    // foundDevice_t declares these two the other way round.
    return {d.uid, d.address, d.serial, d.name, d.manufactured};
}

std::string OstraEthSbFinder::addressOf(const std::string& uid) const {
    std::lock_guard lock(listMutex_);
    for (const foundDevice_t& d : devices_)
        if (d.uid == uid)
            return d.address;
    return {};
}

void OstraEthSbFinder::clearDevices() {
    std::lock_guard lock(listMutex_);
    devices_.clear();
}

block16_t OstraEthSbFinder::challengeOf(const std::string& uid) const {
    std::lock_guard lock(listMutex_);
    for (const foundDevice_t& d : devices_)
        if (d.uid == uid)
            return d.challenge;
    return {};
}

uint64_t OstraEthSbFinder::now() const {
    return clock_();
}

bool OstraEthSbFinder::openSocket() {
    // Tries up to 200 consecutive ports, each with a fresh socket. Starting at 5000 with 5000 and
    // 5001 taken, the third attempt binds 5002, and localPort_ stays at 5002 because the return
    // skips the increment. The requests built later carry that number.
    for (int attempt = 0; attempt < portAttempts; ++attempt, ++localPort_) {
        auto socket = std::make_shared<asio::ip::udp::socket>(io_);
        asio::error_code ec;
        platform::openOwnSocket(*socket, asio::ip::udp::v4(), ec);
        if (!ec)
            socket->bind(asio::ip::udp::endpoint(asio::ip::udp::v4(), localPort_), ec);
        if (!ec)
            socket->set_option(asio::socket_base::broadcast(true), ec);
        if (!ec) {
            socket_ = socket;
            boundPort_.store(localPort_);
            return true;
        }
    }
    return false;
}

void OstraEthSbFinder::searchThread() {
    if (!openSocket())
        return;
    // The receive also paces the loop: while it is pending, run_for has work and lasts its full
    // slice instead of returning at once.
    startReceive();
    while (!stop_.load()) {
        request_ = buildSearchRequest(localPort_);
        nextAddress_ = 0;
        sendSearchToNextAddress();
        // Read once per search, so a pairing started during a search shortens the next one, though
        // its request already goes out after the current slice.
        const bool awaiting = expirePairingRequests();
        for (int slice = 0; !stop_.load(); ++slice) {
            // An io_context that ran out of work stays stopped until restarted, and run_for would
            // then do nothing.
            io_.restart();
            io_.run_for(std::chrono::milliseconds(sliceMs));
            // With a pairing awaited, the search ends after slice 11, the twelfth, so the board is
            // asked again after about 360 ms. Otherwise 100 slices of 30 ms make about 3 s.
            if (slice > 10 && awaiting)
                break;
            sendPairingRequests();
            sendQueued();
            if (slice + 1 >= slicesPerSearch)
                break;
        }
    }
    asio::error_code ec;
    // Closing aborts the pending operations; the poll then runs their handlers while the members
    // they use still exist. With the stop flag set, none of them starts a new operation.
    socket_->close(ec);
    io_.restart();
    io_.poll();
    socket_.reset();
}

// Sends the request to one address and continues from the completion handler, so one search send
// is under way at a time. The search thread resets nextAddress_ to 0 to begin a round; the chain
// ends once the index passes the list.
void OstraEthSbFinder::sendSearchToNextAddress() {
    const std::vector<std::string>& list = broadcast_;
    if (nextAddress_ >= std::max<size_t>(list.size(), 1))
        return;
    const std::string target = list.empty() ? std::string(limitedBroadcast) : list[nextAddress_];
    ++nextAddress_;
    asio::error_code ec;
    const auto address = asio::ip::make_address(target, ec);
    // An address that does not parse is skipped by moving straight on, since no send means no
    // handler to continue the chain.
    if (ec)
        return sendSearchToNextAddress();
    // An unreachable network fails at once; the chain goes on with the next address.
    socket_->async_send_to(asio::buffer(request_), asio::ip::udp::endpoint(address, searchPort),
                           [this](const asio::error_code&, size_t) {
                               if (!stop_.load())
                                   sendSearchToNextAddress();
                           });
}

void OstraEthSbFinder::startReceive() {
    socket_->async_receive_from(asio::buffer(receiveBuffer_), sender_,
                                static_cast<asio::socket_base::message_flags>(platform::datagramFullLengthFlag()),
                                [this](const asio::error_code& e, size_t n) { handleSearchAnswer(e, n); });
}

void OstraEthSbFinder::handleSearchAnswer(const asio::error_code& error, size_t bytes) {
    if (error == asio::error::operation_aborted || stop_.load())
        return;
    if (!error || error == asio::error::message_size) {
        // The reported length can exceed what the buffer holds: with 5000 reported, just the 4096
        // stored bytes are parsed.
        const size_t size = std::min(bytes, sizeof receiveBuffer_);
        searchRecord_t type;
        if (parseSearchAnswer(receiveBuffer_, size, records_) && findSearchRecord(records_, "DevType", type) &&
            searchRecordText(type) == boardDevType)
            addFoundedDeviceFromHelper(sender_.address().to_string());
    }
    // Rearmed after other errors too, and only once the records have been used, because the next
    // datagram overwrites the buffer.
    startReceive();
}

void OstraEthSbFinder::reportAddress(const std::string& uid, const std::string& address) {
    if (callback_)
        callback_(uid, address);
}

// Merges the answer held in records_ into the list. It needs a DevUID and a 4-byte SAKey; the
// other records may be absent. The list mutex is held throughout, including during the address
// callback, which therefore must not call back into methods that lock the list.
void OstraEthSbFinder::addFoundedDeviceFromHelper(const std::string& address) {
    std::lock_guard lock(listMutex_);
    searchRecord_t uidRecord, keyRecord, r;
    if (!findSearchRecord(records_, "DevUID", uidRecord) || !findSearchRecord(records_, "SAKey", keyRecord) ||
        keyRecord.length != 4)
        return;
    foundDevice_t entry;
    entry.uid = kvUtils::hexDump(uidRecord.value, uidRecord.length);
    entry.address = address;
    entry.reportedKey = osvcProtocol::getLe32(keyRecord.value);
    const auto text = [&](const char* name) {
        return findSearchRecord(records_, name, r) ? std::string(reinterpret_cast<const char*>(r.value), r.length)
                                                   : std::string();
    };
    entry.name = text("DeviceName");
    entry.serial = text("DevSerial");
    entry.manufactured = text("DeviceMFGD");
    uint64_t uptime = 0;
    // Little-endian: bytes 10 0E followed by six zeros give 0x0E10, or 3600. A missing or shorter
    // record leaves 0.
    if (findSearchRecord(records_, "UpTime", r) && r.length >= 8)
        for (int i = 0; i < 8; ++i)
            uptime |= uint64_t(r.value[i]) << (8 * i);
    // Done before the update below overwrites the stored address, so a pairing answer counts only
    // from the address the list already held.
    if (findSearchRecord(records_, "SAHash", r))
        checkPairingAnswer(r, address, std::vector<uint8_t>(uidRecord.value, uidRecord.value + uidRecord.length),
                           uptime, entry.reportedKey, entry.uid);
    for (foundDevice_t& d : devices_) {
        if (d.uid != entry.uid)
            continue;
        // Compared before the new address is stored, so the callback runs on a change and not on
        // each repeated answer.
        if (d.address != address)
            reportAddress(entry.uid, address);
        // Only the reported fields are copied; challenge, pairing state and start time of a
        // running exchange stay as they are.
        d.name = entry.name;
        d.serial = entry.serial;
        d.reportedKey = entry.reportedKey;
        d.address = address;
        d.manufactured = entry.manufactured;
        KVLOGO_V << "Ostra finded at " << address << " > UID:" << entry.uid;
        return;
    }
    // Reported before the move, which empties the entry's strings.
    reportAddress(entry.uid, address);
    devices_.push_back(std::move(entry));
}

// ---- Pairing -----------------------------------------------------------

std::shared_ptr<kvOptions::kvOptionsLinkedCollection> OstraEthSbFinder::options() const {
    return optionsSource_ ? optionsSource_() : nullptr;
}

std::string OstraEthSbFinder::keyName(const std::string& uid) const {
    return "osb." + uid + ".sak";
}

std::vector<uint8_t> OstraEthSbFinder::buildPairingRequest(uint16_t localPort, const block16_t& challenge,
                                                           const std::string& boardAddress) {
    // The search request must reach at least byte 58: the challenge fills bytes 8 to 23, the
    // markers 44 to 47 and 50 to 53, the address 54 to 57 with its first octet first. If the
    // address text does not parse, those last four bytes stay as the search request set them.
    std::vector<uint8_t> request = buildSearchRequest(localPort);
    std::memcpy(request.data() + 8, challenge.data(), challenge.size());
    osvcProtocol::putLe(request.data() + 44, osvcProtocol::pairingMarker1, 4);
    osvcProtocol::putLe(request.data() + 50, osvcProtocol::pairingMarker2, 4);
    asio::error_code ec;
    const auto address = asio::ip::make_address_v4(boardAddress, ec);
    if (!ec) {
        const auto bytes = address.to_bytes();
        std::memcpy(request.data() + 54, bytes.data(), 4);
    }
    return request;
}

int OstraEthSbFinder::getPairingState(const std::string& uid) {
    auto opts = options();
    std::lock_guard lock(listMutex_);
    if (!opts)
        return hardware::pairingUnknown;
    for (foundDevice_t& d : devices_) {
        if (d.uid != uid)
            continue;
        // pairingUnknown means not settled yet; any other state is final until a pairing call or
        // answer changes it.
        if (d.pairingState != hardware::pairingUnknown)
            return d.pairingState;
        const auto key = uint32_t(opts->getLLong(keyName(uid), int64_t(0)));
        // Zero is what unpair stores and what a missing key reads as, so a reported 0 must not
        // count as a match.
        if (d.reportedKey != 0 && d.reportedKey == key) {
            d.pairingState = hardware::pairingPaired;
            return d.pairingState;
        }
        // Not remembered in the entry, so a later answer reporting the stored key can still turn
        // the board to paired.
        return hardware::pairingUnpaired;
    }
    return hardware::pairingUnknown;
}

int OstraEthSbFinder::startPairing(const std::string& uid) {
    // Clears the stored key and any earlier exchange. It must come before the lock, as unpair
    // takes the same non-recursive mutex.
    unpair(uid);
    std::lock_guard lock(listMutex_);
    bool listed = false;
    for (foundDevice_t& d : devices_)
        if (d.uid == uid) {
            d.requestPending = true;
            d.answerAwaited = true;
            d.pairingState = hardware::pairingInProgress;
            d.pairingStartMs = now();
            listed = true;
        }
    return listed ? 1 : 0;
}

int OstraEthSbFinder::cancelPairing(const std::string& uid) {
    std::lock_guard lock(listMutex_);
    // A settled pairing is left alone; only a running one becomes failed.
    for (foundDevice_t& d : devices_)
        if (d.uid == uid && (d.requestPending || d.answerAwaited)) {
            d.requestPending = false;
            d.answerAwaited = false;
            d.pairingState = hardware::pairingFailed;
        }
    return 1;
}

bool OstraEthSbFinder::unpair(const std::string& uid) {
    auto opts = options();
    std::lock_guard lock(listMutex_);
    bool listed = false;
    for (foundDevice_t& d : devices_)
        if (d.uid == uid) {
            d.requestPending = false;
            d.answerAwaited = false;
            d.pairingState = hardware::pairingUnpaired;
            listed = true;
        }
    // Without options the entry is already marked unpaired, but no key was cleared, and the result
    // says so.
    if (!listed || !opts)
        return false;
    opts->setLLong(keyName(uid), 0);
    return true;
}

void OstraEthSbFinder::sendPairingRequests() {
    std::lock_guard lock(listMutex_);
    for (foundDevice_t& d : devices_) {
        if (!d.requestPending)
            continue;
        // Cleared here so that one startPairing sends one request; answerAwaited stays set until
        // an answer, a cancel or the timeout.
        d.requestPending = false;
        // Unpredictable, so an answer cannot be replayed from an earlier exchange.
        if (!platform::randomBytes(d.challenge.data(), d.challenge.size())) {
            std::random_device device;
            for (uint8_t& b : d.challenge)
                b = uint8_t(device());
        }
        const std::vector<uint8_t> request = buildPairingRequest(localPort_, d.challenge, d.address);
        queueDatagram(request.data(), request.size(), d.address, searchPort);
    }
}

void OstraEthSbFinder::queueDatagram(const uint8_t* bytes, size_t length, const std::string& address,
                                     uint16_t port) {
    std::lock_guard lock(queueMutex_);
    queue_.push_back({std::vector<uint8_t>(bytes, bytes + length), address, port});
    queueNonEmpty_.store(true);
}

// Starts at most one datagram per call, hence one per slice. The flag spares the lock while
// nothing is queued and is cleared under the mutex, so it cannot hide an entry being added.
void OstraEthSbFinder::sendQueued() {
    if (!queueNonEmpty_.load())
        return;
    std::lock_guard lock(queueMutex_);
    if (queue_.empty()) {
        queueNonEmpty_.store(false);
        return;
    }
    if (queueSending_)
        return;
    asio::error_code ec;
    const auto address = asio::ip::make_address(queue_.front().address, ec);
    if (ec) {
        queue_.pop_front();
        return;
    }
    // The send reads from the front entry's bytes, so that entry stays queued until the handler
    // removes it. Adding at the back of a deque does not move it.
    queueSending_ = true;
    socket_->async_send_to(asio::buffer(queue_.front().data),
                           asio::ip::udp::endpoint(address, queue_.front().port),
                           [this](const asio::error_code&, size_t) {
                               // The entry is dropped even when the send failed; nothing is
                               // retried.
                               std::lock_guard l(queueMutex_);
                               queueSending_ = false;
                               if (!stop_.load() && !queue_.empty())
                                   queue_.pop_front();
                           });
}

bool OstraEthSbFinder::expirePairingRequests() {
    std::lock_guard lock(listMutex_);
    const uint64_t t = now();
    bool awaiting = false;
    for (foundDevice_t& d : devices_) {
        if (!d.answerAwaited)
            continue;
        // Started at 10000 ms, a pairing is still awaited at 18000 and fails at 18001.
        if (t > d.pairingStartMs + pairingTimeoutMs) {
            d.answerAwaited = false;
            d.pairingState = hardware::pairingFailed;
        } else {
            awaiting = true;
        }
    }
    return awaiting;
}

// Expects the caller to hold the list mutex. The challenge kept from the request enters the
// derivation, so the key depends on this exchange.
void OstraEthSbFinder::checkPairingAnswer(const searchRecord_t& hash, const std::string& address,
                                          const std::vector<uint8_t>& uidBytes, uint64_t uptime, uint32_t key,
                                          const std::string& uid) {
    if (hash.length != 32)
        return;
    for (foundDevice_t& d : devices_) {
        if (d.uid != uid || d.address != address || !d.answerAwaited)
            continue;
        d.answerAwaited = false;
        auto opts = options();
        if (!opts)
            return;
        const uint32_t derived = derivePairingKey(hash.value, uidBytes, uptime, key, d.challenge);
        // Widened from unsigned, so 0xFFFFFFFF is stored as 4294967295 and not as -1.
        opts->setLLong(keyName(uid), int64_t(derived));
        d.pairingState = key == derived ? hardware::pairingPaired : hardware::pairingFailed;
    }
}

} // namespace bsOstraEth
