#include "decoders/ovkFrameDecoder.h"

#include "appCore/kvApplication.h"
#include "application/taskControl.h"
#include "application/taskElement.h"
#include "logControl/processLogger.h"
#include "decoders/decoderSessionSupport.h"
#include "platform/platformInfo.h"
#include "utilities/numberText.h"
#include "utilities/numericUtils.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

namespace zmDecoders {

namespace {

constexpr uint8_t syncWord[4] = {0xAA, 0xAA, 0xBF, 0x35};
constexpr int validHalfBitsForSync = 58;
constexpr double recoveryWindowHalfBits = 4800; // 2 s
constexpr uint8_t voteSure = 3;
constexpr uint8_t voteDoubtful = 1;

int sign(int8_t sample) {
    return sample > 0 ? 1 : -1;
}

uint32_t truncated(double value) {
    return value <= 0 ? 0u : static_cast<uint32_t>(std::min(value, 4294967295.0));
}

} // namespace

packetText& packetText::field(const char* name, int64_t value) {
    text_ += name;
    text_ += ": ";
    text_ += kvUtils::integerText(value);
    text_ += "  ";
    return *this;
}

packetText& packetText::bytes(const char* name, const uint8_t* data, int count) {
    text_ += name;
    for (int i = 0; i < count; ++i)
        text_ += (i ? ", " : "") + kvUtils::integerText(data[i]);
    text_ += "  ";
    return *this;
}

ovkFrameDecoder::ovkFrameDecoder(decoderSession* session, const frameFormat_t& format, logGroup_t& logGroup,
                                 const decoderRunOptions_t& run)
    : format_(format), logGroup_(logGroup), session_(session),
      ticks_(run.ticks ? run.ticks : decoderStatusTracker::tickSource_t(platform::tickCountMs)),
      decodeThreshold_(
          truncated((format.thresholdBits ? format.thresholdBits : format.frameBytes * 8) * 20.5 + 1)),
      tracker_(ticks_) {
    for (int bit = 0; bit < syncHalfBits / 2; ++bit) {
        const bool one = (syncWord[bit / 8] & (0x80 >> (bit % 8))) != 0;
        syncHigh_[2 * bit] = one;
        syncHigh_[2 * bit + 1] = !one;
    }
    workBuffer_.resize(2 * searchWindow);
    tracker_.init(packetTimeoutMs, syncTimeoutMs);
    KVLOG_AT(logGroup_, format_.lifeSeverity, this) << "Creating decoder " << format_.className;
}

ovkFrameDecoder::~ovkFrameDecoder() {
    stopWorker();
}

void ovkFrameDecoder::startWorker() {
    workerRunning_.store(true);
    worker_ = std::thread([this] { thread_worker(); });
}

void ovkFrameDecoder::stopWorker() {
    if (destroying_)
        return;
    destroying_ = true;
    KVLOG_AT(logGroup_, format_.lifeSeverity, this) << "Destroying decoder " << format_.className;
    {
        // Set under the mutex, so the worker cannot test it and then miss the wake-up.
        std::lock_guard lock(wakeMutex_);
        stopRequested_.store(true);
    }
    wake_.notify_all();
    roomMade(true);
    if (worker_.joinable())
        worker_.join();
    KVLOG_AT(logGroup_, format_.lifeSeverity, this) << "Destroyed decoder " << format_.className;
}

// ---- delivering thread --------------------------------------------------------------

int ovkFrameDecoder::putData(const int8_t* samples, uint32_t count, decodedTelemetryReceiver* receiver,
                             const signalRecord_t& signal, kvBaseTypes::telemetryAttributes_t* attributes) {
    return queueSamples(samples, count, receiver, signal, attributes, false);
}

int ovkFrameDecoder::putRecordedData(const int8_t* samples, uint32_t count,
                                     decodedTelemetryReceiver* receiver, const signalRecord_t& signal,
                                     kvBaseTypes::telemetryAttributes_t* attributes) {
    return queueSamples(samples, count, receiver, signal, attributes, true);
}

int ovkFrameDecoder::queueSamples(const int8_t* samples, uint32_t count, decodedTelemetryReceiver* receiver,
                                  const signalRecord_t& signal,
                                  kvBaseTypes::telemetryAttributes_t* attributes, bool mayWait) {
    bool changed = false;
    {
        std::lock_guard lock(handoverMutex_);
        if (attributes &&
            (attributes->sampleRate != channelRate_ || attributes->replayed != channelReplayed_)) {
            channelRate_ = attributes->sampleRate;
            channelReplayed_ = attributes->replayed;
            channelAttributes_ = *attributes;
            changed = true;
        }
        receiver_ = receiver;
        signal_ = signal;
    }
    if (changed)
        channelParametersChanged();
    uint32_t written =
        samples && count ? inputBuffer_.write(reinterpret_cast<const char*>(samples), count) : 0;
    if (written < count && mayWait && workerRunning_.load())
        written += writeWhenRoom(samples + written, count - written);
    if (written < count) {
        // What does not fit is dropped; the worker learns where, so that it
        // neither joins the samples on both sides into one frame nor times the
        // sonde by the distance across.
        const uint64_t at = inputBuffer_.totalWritten();
        droppedSamples_ += count - written;
        {
            std::lock_guard lock(handoverMutex_);
            addGap(newGaps_, {at, at, count - written});
        }
        if (!overflowing_.exchange(true))
            KVLOG_AT(logGroup_, kvLog::warning, this) << "Decoder input buffer full, samples dropped";
    } else if (count && overflowing_.load() && overflowing_.exchange(false)) {
        KVLOG_AT(logGroup_, kvLog::info, this)
            << "Decoder input buffer takes samples again, dropped in all: " << droppedSamples_.load();
    }
    {
        std::lock_guard lock(wakeMutex_);
        wakePending_ = true;
    }
    wake_.notify_one();
    if (attributes)
        attributes->decoderStatus = getDecoderStatus();
    return written == count ? 0 : -1;
}

uint32_t ovkFrameDecoder::writeWhenRoom(const int8_t* samples, uint32_t count) {
    // Not without end: a worker that cannot make room must not hold the player for ever.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(replayRoomWaitMs);
    uint32_t written = 0;
    waitingForRoom_.fetch_add(1);
    while (written < count) {
        {
            std::lock_guard lock(wakeMutex_);
            wakePending_ = true;
        }
        wake_.notify_one();
        std::unique_lock lock(roomMutex_);
        // Woken for a good part of what is left rather than for every pass
        // of the worker: a replay that outruns the decoder then costs a few
        // wake-ups per buffer instead of one per frame.
        roomWanted_ = std::min(count - written, inputBuffer_.capacity() / roomWaitDivisor);
        const bool room = room_.wait_until(lock, deadline, [this] {
            return inputBuffer_.freeSpace() >= roomWanted_ || stopRequested_.load() || !workerRunning_.load();
        });
        if (!room || stopRequested_.load() || !workerRunning_.load())
            break;
        written += inputBuffer_.write(reinterpret_cast<const char*>(samples + written), count - written);
    }
    waitingForRoom_.fetch_sub(1);
    return written;
}

void ovkFrameDecoder::roomMade(bool always) {
    if (waitingForRoom_.load() == 0)
        return;
    // Under the waiter's mutex, so a waiter between its look and its wait still hears it.
    std::lock_guard lock(roomMutex_);
    if (always || inputBuffer_.freeSpace() >= roomWanted_)
        room_.notify_all();
}

int ovkFrameDecoder::getDecoderStatus() const {
    return tracker_.state();
}

void ovkFrameDecoder::channelParametersChanged() {
    std::lock_guard lock(handoverMutex_);
    timingResetPending_ = true;
    resetMark_ = inputBuffer_.totalWritten();
}

// ---- worker ---------------------------------------------------------------------------

void ovkFrameDecoder::thread_worker() {
    KVLOG_AT(logGroup_, kvLog::info, this) << "Thread start: decoder " << format_.className;
    kvApp::taskControl* tasks = nullptr;
    std::shared_ptr<kvApp::taskElement> task;
    if (!beginWorkerTask(session_, format_.taskName, stopRequested_, task, tasks)) {
        workerRunning_.store(false);
        roomMade(true);
        return;
    }
    while (!stopRequested_.load() && !(tasks && tasks->isShuttingDown())) {
        tracker_.mark(decoderStatusTracker::markEvaluate);
        {
            std::unique_lock lock(wakeMutex_);
            if (task)
                task->heartbeat(kvApp::taskElement::idle, 0);
            wake_.wait_for(lock, std::chrono::milliseconds(100),
                           [this] { return wakePending_ || stopRequested_.load(); });
            wakePending_ = false;
            if (task)
                task->heartbeat(kvApp::taskElement::working, 100);
        }
        if (stopRequested_.load())
            break;
        decodeLoop(task.get(), true);
    }
    workerRunning_.store(false);
    roomMade(true);
    KVLOG_AT(logGroup_, kvLog::info, this) << "Thread stop: decoder " << format_.className;
}

void ovkFrameDecoder::decodeBuffered() {
    tracker_.mark(decoderStatusTracker::markEvaluate);
    decodeLoop(nullptr, false);
    tracker_.mark(decoderStatusTracker::markEvaluate);
}

void ovkFrameDecoder::decodeLoop(kvApp::taskElement* task, bool yieldAfterFrame) {
    while (inputBuffer_.available() > decodeThreshold_.load()) {
        if (task)
            task->heartbeat(kvApp::taskElement::working, 100);
        beforeDecodePass();
        const uint64_t consumedBefore = inputBuffer_.totalRead();
        const bool inFrameBefore = inFrame_;
        const bool took = doDecode();
        if (inputBuffer_.totalRead() != consumedBefore)
            roomMade();
        if (task)
            task->heartbeat(kvApp::taskElement::idle, 0);
        if (took) {
            if (yieldAfterFrame)
                std::this_thread::yield();
            continue;
        }
        // A pass that dropped samples or moved to the frame stage goes on with
        // the backlog; one that waits for samples ends the loop.
        if (inputBuffer_.totalRead() == consumedBefore && inFrame_ == inFrameBefore)
            break;
    }
}

void ovkFrameDecoder::addGap(std::vector<inputGap_t>& gaps, const inputGap_t& gap) {
    if (!gaps.empty() && (gaps.back().last >= gap.first || gaps.size() == maxPendingGaps)) {
        gaps.back().last = std::max(gaps.back().last, gap.last);
        gaps.back().dropped += gap.dropped;
        return;
    }
    gaps.push_back(gap);
}

bool ovkFrameDecoder::gapsPassed(uint64_t position) {
    {
        std::lock_guard lock(handoverMutex_);
        for (const inputGap_t& gap : newGaps_)
            addGap(gaps_, gap);
        newGaps_.clear();
    }
    bool passed = false;
    size_t done = 0;
    for (; done < gaps_.size() && gaps_[done].first <= position; ++done) {
        passed = true;
        if (gaps_[done].last > position)
            break;
        droppedPassed_ += gaps_[done].dropped;
    }
    gaps_.erase(gaps_.begin(), gaps_.begin() + static_cast<std::ptrdiff_t>(done));
    return passed;
}

void ovkFrameDecoder::takeChannelParameters() {
    int32_t rate = 0;
    uint64_t mark = 0;
    {
        std::lock_guard lock(handoverMutex_);
        if (!timingResetPending_)
            return;
        timingResetPending_ = false;
        rate = channelRate_;
        replayed_ = channelReplayed_;
        mark = resetMark_;
    }
    resetTiming(rate, mark);
    timingReset();
}

uint32_t ovkFrameDecoder::frameSamplesAt(double spb) const {
    return truncated(format_.frameBytes * 16 * spb + 1);
}

void ovkFrameDecoder::resetTiming(int32_t sampleRate, uint64_t dropBefore) {
    sampleRate_ = sampleRate;
    nominalSpb_ = sampleRate / halfBitRate;
    spb_ = nominalSpb_;
    minSpb_ = 0.96 * nominalSpb_;
    maxSpb_ = 1.044 * nominalSpb_;
    sampleStep_ = sampleRate <= 24000 ? 1 : 2;
    stackCount_ = 0;
    inFrame_ = false;
    // A frame at the slowest timing must fit the input buffer, else nothing
    // could ever be decoded at this rate (about 4 MHz and above).
    const uint32_t longestFrame = frameSamplesAt(maxSpb_);
    rateUsable_ = sampleRate >= 8000 && longestFrame < inputBuffer_.capacity() - 2;
    if (rateUsable_) {
        const int bits = format_.thresholdBits ? format_.thresholdBits : format_.frameBytes * 8;
        decodeThreshold_.store(truncated(bits * maxSpb_ + 1));
        workBuffer_.resize(std::max<size_t>(searchWindow, longestFrame));
        prefix_.resize(searchWindow / sampleStep_ + 2);
        tableSpb_ = -1;
    } else {
        decodeThreshold_.store(0);
        if (sampleRate != 0)
            KVLOG_AT(logGroup_, kvLog::warning, this)
                << "Sample rate " << sampleRate << " Hz cannot be decoded, input discarded";
    }
    const uint64_t consumed = inputBuffer_.totalRead();
    if (dropBefore > consumed)
        inputBuffer_.skip(static_cast<uint32_t>(std::min<uint64_t>(dropBefore - consumed, inputCapacity)));
}

bool ovkFrameDecoder::doDecode() {
    takeChannelParameters();
    if (!rateUsable_) {
        inputBuffer_.skip(inputBuffer_.available());
        return false;
    }
    if (!inFrame_) {
        if (!searchSync())
            return false;
        const uint32_t needed = format_.waitWholeFrame ? frameSamplesAt(spb_) : truncated(80 * spb_ + 1);
        if (inputBuffer_.available() < needed)
            return false;
        int bytes = format_.frameBytes;
        if (format_.headerBytes > 0) {
            inputBuffer_.read(workBuffer_.data(), needed, false);
            uint8_t header[maxFrameBytes];
            uint8_t headerFlags[maxFrameBytes];
            demodulateBits(header, headerFlags, format_.headerBytes);
            bytes = std::min(frameBytesOf(header), static_cast<int>(maxFrameBytes));
            frameBytesFixed_ = bytes;
            if (bytes <= 0) {
                // No frame of this type can be decoded: drop its header and
                // search on. Stepping a single sample would find the same
                // sync again, and it could outscore the next good one.
                inputBuffer_.skip(needed);
                return false;
            }
        }
        inFrame_ = true;
        frameBytesFixed_ = bytes;
        frameSamples_ = truncated(bytes * 16 * spb_ + 1);
    }
    if (inputBuffer_.available() < frameSamples_)
        return false;
    inputBuffer_.read(workBuffer_.data(), frameSamples_, false);
    uint8_t packet[maxFrameBytes];
    uint8_t flags[maxFrameBytes];
    const uint64_t goodBefore = goodBits_;
    const uint64_t doubtfulBefore = doubtfulBits_;
    const int bytes = frameBytesFixed_;
    demodulateBits(packet, flags, bytes);
    const uint64_t doubtful = doubtfulBits_ - doubtfulBefore;
    const uint64_t all = goodBits_ - goodBefore + doubtful;
    if (all) {
        const double q = 1.0 - static_cast<double>(doubtful) / static_cast<double>(all);
        signalQuality_ = signalQuality_ < 0.001 ? q : (7 * signalQuality_ + q) / 8;
    } else {
        signalQuality_ = 0;
    }
    frameDemodulated(packet);
    inputBuffer_.skip(frameSamples_ - 32);
    stackReceived(packet, flags, lastSyncPosition_, bytes);
    inFrame_ = false;
    return true;
}

void ovkFrameDecoder::buildHalfBitTable() {
    // Half-bit j covers the offsets o = 0, s, 2s, ... with floor(j spb) <= o <
    // floor((j + 1) spb); in units of s that is [ceil(lo / s), ceil(hi / s)).
    const int s = sampleStep_;
    for (int j = 0; j < syncHalfBits; ++j) {
        const auto lo = static_cast<int32_t>(std::floor(j * spb_));
        const auto hi = static_cast<int32_t>(std::floor((j + 1) * spb_));
        halfBitBegin_[j] = (lo + s - 1) / s;
        halfBitEnd_[j] = (hi + s - 1) / s;
    }
    // A half-bit's correlation is a sum of its signs, so no larger than its width.
    widthFrom_[syncHalfBits] = 0;
    for (int j = syncHalfBits - 1; j >= 0; --j)
        widthFrom_[j] = widthFrom_[j + 1] + (halfBitEnd_[j] - halfBitBegin_[j]);
    tableSpb_ = spb_;
}

bool ovkFrameDecoder::searchSync() {
    const uint32_t n = inputBuffer_.read(workBuffer_.data(), searchWindow, false);
    const int64_t g = static_cast<int64_t>(n) - static_cast<int64_t>(syncHalfBits * maxSpb_) - 1;
    if (g < 0)
        return false;
    const int s = sampleStep_;
    // Candidates start at multiples of s, so each sums samples at multiples
    // of s: one running sum over those positions gives every half-bit's
    // correlation as a difference of two entries. The sum runs only as far as
    // the candidates reach: a perfect sync ends the search early, and the
    // rest of the window is then never looked at.
    const uint32_t slots = (n + s - 1) / s;
    uint32_t summed = 0;
    prefix_[0] = 0;
    auto sumUpTo = [&](uint32_t last) {
        for (last = std::min(last, slots); summed < last; ++summed)
            prefix_[summed + 1] = prefix_[summed] + sign(workBuffer_[summed * s]);
    };
    constexpr uint32_t sumAhead = 1024;
    if (tableSpb_ != spb_)
        buildHalfBitTable();

    const int stride = format_.evenOffsets ? 2 : s;
    const uint64_t consumed = inputBuffer_.totalRead();
    int64_t bestOffset = -1;
    int64_t bestScore = -1;
    bool bestFixed = false;
    int64_t syncOffset = -1;
    // Once a sync is fixed, the rest of the window (mostly the frame behind it)
    // matters only where a candidate outscores it: one that cannot is given up
    // as soon as its score so far and the widths left say so. A search that
    // logs every sync it sees examines them all.
    const bool onlyBetter = !(format_.logSearch && kvLog::shouldLog(logGroup_, kvLog::verbose));
    for (int64_t i = 0; i <= g; i += stride) {
        if (bestFixed && onlyBetter && bestScore >= widthFrom_[0])
            break; // nothing can outscore a perfect sync
        const auto first = static_cast<uint32_t>(i / s);
        // The table changes when a sync is fixed, so the reach is taken for each candidate.
        const uint32_t reach = first + static_cast<uint32_t>(halfBitEnd_[syncHalfBits - 1]);
        if (reach > summed)
            sumUpTo(reach + sumAhead);
        const int32_t* base = prefix_.data() + first;
        int valid = 0;
        int invalid = 0;
        int64_t score = 0;
        bool failed = false;
        const bool mustBeat = bestFixed && onlyBetter;
        for (int j = 0; j < syncHalfBits; ++j) {
            int32_t h = base[halfBitEnd_[j]] - base[halfBitBegin_[j]];
            if (!syncHigh_[j])
                h = -h;
            score += h;
            if (h > 0)
                ++valid;
            else
                ++invalid;
            if ((j >= 5 && invalid > 3) || (mustBeat && score + widthFrom_[j + 1] <= bestScore)) {
                failed = true;
                break;
            }
        }
        if (!failed && valid >= validHalfBitsForSync) {
            if (format_.logSearch)
                KVLOG_AT(logGroup_, kvLog::verbose, this) << "validBits > 58 = " << valid;
            tracker_.mark(decoderStatusTracker::markFrameStart);
            if (score > bestScore) {
                bestScore = score;
                bestOffset = i;
                bestFixed = false;
            }
        } else if (bestOffset > 0 && !bestFixed) {
            // Fixing again with the same best changes nothing, so only a new best is fixed.
            fixSync(consumed + static_cast<uint64_t>(bestOffset), valid);
            syncOffset = bestOffset;
            bestFixed = true;
            if (tableSpb_ != spb_)
                buildHalfBitTable();
        }
    }
    if (syncOffset < 0) {
        inputBuffer_.skip(static_cast<uint32_t>(g));
        return false;
    }
    if (syncOffset > 2)
        inputBuffer_.skip(static_cast<uint32_t>(syncOffset - 2));
    return true;
}

void ovkFrameDecoder::fixSync(uint64_t position, int examinedValid) {
    // Across dropped samples the distance says nothing of the sonde's clock,
    // and copies from before them are not voted with later ones.
    const bool gap = gapsPassed(position);
    if (gap)
        stackCount_ = 0;
    if (!gap && lastSyncPosition_ != 0 && frameBytesFixed_ > 0) {
        const double distance = static_cast<double>(position) - static_cast<double>(lastSyncPosition_);
        const double c = distance / (frameBytesFixed_ * 8) * 0.5;
        if (minSpb_ < c && c < maxSpb_) {
            spb_ = (6 * spb_ + c) / 7;
            if (format_.logSearch)
                KVLOG_AT(logGroup_, kvLog::verbose, this)
                    << "Decoder frame fixed to " << spb_ << ", valid bits = " << examinedValid;
        } else if (minSpb_ < c / 2 && c / 2 < maxSpb_) {
            spb_ = (6 * spb_ + c / 2) / 7;
        }
    }
    lastSyncPosition_ = position;
}

void ovkFrameDecoder::demodulateBits(uint8_t* data, uint8_t* flags, int bytes) {
    std::memset(data, 0, static_cast<size_t>(bytes));
    std::memset(flags, 0, static_cast<size_t>(bytes));
    const int8_t* samples = workBuffer_.data();
    const auto b = static_cast<int64_t>(std::floor(spb_));
    const int s = sampleStep_;
    for (int k = 0; k < bytes * 8; ++k) {
        const auto t = static_cast<int64_t>(std::floor(2.0 * k * spb_));
        int first = 0;
        for (int64_t p = t + 4; p <= t + b; p += s)
            first += sign(samples[p]);
        int second = 0;
        for (int64_t p = t + b + 4; p <= t + 2 * b; p += s)
            second += sign(samples[p]);
        const uint8_t mask = static_cast<uint8_t>(0x80 >> (k % 8));
        if (first > second)
            data[k / 8] |= mask;
        if ((first > 0 && second > 0) || (first < 0 && second < 0)) {
            flags[k / 8] |= mask;
            ++doubtfulBits_;
        } else {
            ++goodBits_;
        }
    }
}

bool ovkFrameDecoder::crcValid(const uint8_t* packet, int bytes) const {
    const int at = format_.headerBytes > 0 ? bytes - 2 : format_.crcOffset;
    const uint16_t stored = static_cast<uint16_t>(packet[at] | (packet[at + 1] << 8));
    return kvUtils::crc16Modbus(packet + 4, static_cast<uint32_t>(at - 4), 0xFFFF) == stored;
}

void ovkFrameDecoder::stackReceived(const uint8_t* packet, const uint8_t* flags, uint64_t position,
                                    int bytes) {
    if (bytes <= 0)
        return;
    if (bytes != stackFrameBytes_) {
        stackCount_ = 0;
        stackFrameBytes_ = bytes;
    }
    const size_t n = static_cast<size_t>(bytes);
    if (stackCount_ == packetStackSize) {
        std::move(packetStack_.begin() + 1, packetStack_.end(), packetStack_.begin());
        --stackCount_;
    }
    stackedPacket_t& entry = packetStack_[stackCount_++];
    std::memcpy(entry.bytes, packet, n);
    std::memcpy(entry.doubt, flags, n);
    entry.position = position;

    if (crcValid(packet, bytes)) {
        KVLOG_AT(logGroup_, kvLog::verbose, this) << "Packet decoded with valid CRC";
        stackCount_ = 0;
        receivedWithValidCrc(packet, bytes, position);
        return;
    }
    KVLOG_AT(logGroup_, kvLog::verbose, this) << "Packet decoded with INVALID CRC, try match...";
    const double windowStart = std::trunc(static_cast<double>(position) - recoveryWindowHalfBits * spb_);
    int inWindow = 0;
    for (int e = stackCount_ - 1; e >= 0 && static_cast<double>(packetStack_[e].position) >= windowStart; --e)
        ++inWindow;
    if (inWindow < 2)
        return;
    KVLOG_AT(logGroup_, kvLog::verbose, this) << "Have " << inWindow << " packets within time window...";

    const int bits = bytes * 8;
    uint8_t candidate[maxFrameBytes];
    for (int m = 2; m <= inWindow; ++m) {
        std::memset(voteCounters_, 0, sizeof(voteCounters_));
        for (int e = stackCount_ - m; e < stackCount_; ++e) {
            const stackedPacket_t& voter = packetStack_[e];
            for (int k = 0; k < bits; ++k) {
                const uint8_t mask = static_cast<uint8_t>(0x80 >> (k % 8));
                const int value = (voter.bytes[k / 8] & mask) ? 1 : 0;
                voteCounters_[k][value] += (voter.doubt[k / 8] & mask) ? voteDoubtful : voteSure;
            }
        }
        std::memset(candidate, 0, n);
        for (int k = 0; k < bits; ++k)
            if (voteCounters_[k][1] > voteCounters_[k][0])
                candidate[k / 8] |= static_cast<uint8_t>(0x80 >> (k % 8));
        if (crcValid(candidate, bytes)) {
            KVLOG_AT(logGroup_, format_.recoveredSeverity, this)
                << "Builded packet with correct CRC in last " << m << " timeslots ";
            receivedWithValidCrc(candidate, bytes, position);
            stackCount_ = 0;
            return;
        }
    }
}

bool ovkFrameDecoder::isRepeat(const uint8_t* packet, const uint8_t* last) const {
    return std::memcmp(packet + 4, last + 4, static_cast<size_t>(format_.crcOffset - 4)) == 0;
}

void ovkFrameDecoder::receivedWithValidCrc(const uint8_t* packet, int bytes, uint64_t position) {
    if (isRepeat(packet, lastUniquePacket_))
        return;
    std::memcpy(lastUniquePacket_, packet, static_cast<size_t>(bytes));
    logUniquePacket(packet);

    kvBaseTypes::zmTelemetryRecordStruct record;
    record.clear();
    packetPosition_ = position + droppedPassed_;
    const int completion = fillRecord(packet, record);

    decodedTelemetryReceiver* receiver = nullptr;
    signalRecord_t signal;
    kvBaseTypes::telemetryAttributes_t attributes;
    {
        std::lock_guard lock(handoverMutex_);
        receiver = receiver_;
        signal = signal_;
        attributes = channelAttributes_;
    }
    record.tuner.frequency = signal.frequency;
    record.tuner.frequencyValid = signal.frequencyValid;
    record.tuner.rssi = signal.signalLevel;
    record.tuner.rssiValid = signal.signalLevelValid;
    // The eight bytes after the tuner values carry the hardware uid.
    static_assert(sizeof(record.spare) == sizeof(signal.hardwareId));
    std::memcpy(&record.spare, signal.hardwareId, sizeof(signal.hardwareId));
    if (format_.fifoLoad) {
        record.fifoLoad = static_cast<double>(inputBuffer_.available()) / inputBuffer_.capacity();
        record.fifoLoadValid = true;
    }
    if (signalQuality_ > 0) {
        record.signalQuality = signalQuality_;
        record.signalQualityValid = true;
    }

    if (receiver) {
        try {
            if (format_.completionSignal)
                receiver->sondeCompletionSignal(completion);
            receiver->collectDecodedData(record, format_.handsAttributes ? &attributes : nullptr);
        } catch (...) {
            KVLOG_AT(logGroup_, kvLog::error, this) << "add telemetry exception!";
        }
    }
    tracker_.mark(decoderStatusTracker::markPacket);
}

} // namespace zmDecoders
