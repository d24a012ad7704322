#pragma once
// The decoding engine of the S7 family of digital sondes (S7, S7-NMEA, S8):
// the input buffer and its worker thread, the bit timing, the sync search,
// the Manchester bit demodulation, the packet stack with its majority vote,
// the duplicate filter and the parts of a record every member fills the same
// way. A member adds its frame size, its checks and its record filling.
//
// The samples are the signed 8-bit demodulated receiver output at the
// channel's sample rate; the sonde sends Manchester code at 2400 half-bits
// per second, each frame opened by the sync word AA AA BF 35 and closed by a
// CRC-16/MODBUS of its bytes from offset 4, stored little-endian.
//
// Threads: putData runs on the delivering thread and only queues; everything
// else runs on the decoder's worker (or, for a decoder made without one, on
// the thread that calls decodeBuffered).
#include "decoders/decoderStatusTracker.h"
#include "utilities/decoderInterfaces.h"
#include "utilities/ringBuffer.h"
#include "utilities/trString.h"

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

class logGroup_t;

namespace kvApp {
class taskElement;
}

namespace zmDecoders {

// A little-endian field of a packet.
template <typename T> T readLittleEndian(const uint8_t* at) {
    std::make_unsigned_t<T> value = 0;
    for (size_t i = 0; i < sizeof(T); ++i)
        value = static_cast<std::make_unsigned_t<T>>(
            value | (static_cast<std::make_unsigned_t<T>>(at[i]) << (8 * i)));
    return static_cast<T>(value);
}

// The log dump of a packet: "name: value  " per field, in layout order.
class packetText {
public:
    packetText& field(const char* name, int64_t value);
    // "name" followed by the bytes in decimal, separated by ", ".
    packetText& bytes(const char* name, const uint8_t* data, int count);
    const std::string& text() const { return text_; }

private:
    std::string text_;
};

// How a decoder made outside the registry runs (tests, tools, benchmarks).
struct decoderRunOptions_t {
    // False: no worker thread; the owner calls decodeBuffered on its own thread.
    bool worker = true;
    // The millisecond tick source of the status and of timed checks; empty: the system's.
    decoderStatusTracker::tickSource_t ticks;
    // The reference time of day a replay is stamped from; empty: the system clock's.
    std::function<double()> referenceTime;
    // Where a sonde warning goes (text argument); empty: the application's notifications.
    std::function<void(const std::string&)> sondeWarning;
};

class ovkFrameDecoder : public decoderBase {
public:
    static constexpr int maxFrameBytes = 51;
    static constexpr uint32_t inputCapacity = 1440000; // 30 s at 48 kHz
    static constexpr uint32_t searchWindow = 24000;    // samples examined per sync search pass
    static constexpr int syncHalfBits = 64;
    static constexpr int packetStackSize = 6;
    static constexpr double halfBitRate = 2400.0;
    static constexpr int32_t packetTimeoutMs = 3200;
    static constexpr int32_t syncTimeoutMs = 2000;
    // How long recorded samples wait at a full input buffer before the rest is dropped.
    static constexpr int32_t replayRoomWaitMs = 5000;

    // What tells the members apart.
    struct frameFormat_t {
        frameFormat_t(const char* className, dt::trString taskName, int frameBytes, int crcOffset)
            : className(className), taskName(std::move(taskName)), frameBytes(frameBytes),
              crcOffset(crcOffset) {}

        const char* className = "";    // in the messages: "Creating decoder " + className
        dt::trString taskName;         // the worker's task
        int frameBytes = 0;            // with the sync word
        int crcOffset = 0;             // CRC of bytes 4 .. crcOffset - 1, stored at crcOffset
        bool evenOffsets = true;       // sync candidates at even offsets, else every sampleStep-th
        bool waitWholeFrame = false;   // the frame stage starts only with a whole frame buffered
        bool logSearch = true;         // good candidates and timing fixes are logged
        int32_t lifeSeverity = 6;      // creation, destruction
        int32_t recoveredSeverity = 4; // "Builded packet with correct CRC ..."
        // Above 0: the frame length comes from this many header bytes
        // (frameBytesOf); frameBytes is then the longest frame and the CRC
        // sits in the last two bytes of each.
        int headerBytes = 0;
        int thresholdBits = 0;        // decode threshold in bits at the slowest timing; 0: a whole frame
        bool fifoLoad = true;         // records carry the input buffer's fill
        bool completionSignal = true; // the receiver hears the completion signal
        bool handsAttributes = false; // the receiver gets the channel's attribute block
    };

    ~ovkFrameDecoder() override;
    ovkFrameDecoder(const ovkFrameDecoder&) = delete;
    ovkFrameDecoder& operator=(const ovkFrameDecoder&) = delete;

    int putData(const int8_t* samples, uint32_t count, decodedTelemetryReceiver* receiver,
                const signalRecord_t& signal, kvBaseTypes::telemetryAttributes_t* attributes) override;
    // Waits for room at most replayRoomWaitMs; a decoder without its worker does not wait.
    int putRecordedData(const int8_t* samples, uint32_t count, decodedTelemetryReceiver* receiver,
                        const signalRecord_t& signal,
                        kvBaseTypes::telemetryAttributes_t* attributes) override;
    int getDecoderStatus() const override;
    // Samples buffered before this call are dropped at the next pass.
    void channelParametersChanged() override;

    // For a decoder made without its worker: decodes the buffered samples on
    // the calling thread, as the worker would, until more are needed.
    void decodeBuffered();
    uint32_t bufferedSamples() const { return inputBuffer_.available(); }
    // Samples dropped since construction because the input buffer was full.
    uint64_t droppedSamples() const override { return droppedSamples_.load(); }
    // The worker decodes once more than this many samples are buffered.
    uint32_t decodeThreshold() const { return decodeThreshold_.load(); }

protected:
    ovkFrameDecoder(decoderSession* session, const frameFormat_t& format, logGroup_t& logGroup,
                    const decoderRunOptions_t& run);

    // The member's constructor ends with startWorker and its destructor
    // begins with stopWorker, so the worker never sees a half-built member.
    // stopWorker logs the destruction; only its first call does anything.
    void startWorker();
    void stopWorker();

    // ---- what a member adds (worker thread) ------------------------------------
    // The frame length announced by a header of format.headerBytes bytes; 0:
    // no frame of that type can be decoded.
    virtual int frameBytesOf(const uint8_t* /*header*/) const { return format_.frameBytes; }
    // After every timing reset (sample rate or replay flag changed).
    virtual void timingReset() {}
    // Right after a frame was demodulated, before its checks.
    virtual void frameDemodulated(uint8_t* /*packet*/) {}
    // Before each decoding pass of the worker's inner loop.
    virtual void beforeDecodePass() {}
    // The packet repeats the last one handed on: bytes 4 up to the CRC alike.
    virtual bool isRepeat(const uint8_t* packet, const uint8_t* last) const;
    virtual void logUniquePacket(const uint8_t* packet) = 0;
    // Fills the member's part of a cleared record; returns the completion
    // signal (1: the sonde reports the end of its flight).
    virtual int fillRecord(const uint8_t* packet, kvBaseTypes::zmTelemetryRecordStruct& record) = 0;

    decoderSession* session() const { return session_; }
    // Worker side, valid while fillRecord runs: the sync start of the packet
    // in the delivered stream (samples dropped at a full buffer included) and
    // the channel as the timing was last reset for it.
    uint64_t packetPosition() const { return packetPosition_; }
    int32_t sampleRate() const { return sampleRate_; }
    bool replayedData() const { return replayed_ != 0; }
    uint64_t ticks() const { return ticks_(); }
    logGroup_t& logGroup() const { return logGroup_; }

private:
    struct stackedPacket_t {
        uint8_t bytes[maxFrameBytes];
        uint8_t doubt[maxFrameBytes]; // one bit per packet bit: set when doubtful
        uint64_t position;            // absolute sample position of the sync start
    };

    void thread_worker();
    int queueSamples(const int8_t* samples, uint32_t count, decodedTelemetryReceiver* receiver,
                     const signalRecord_t& signal, kvBaseTypes::telemetryAttributes_t* attributes,
                     bool mayWait);
    // Recorded samples that found the buffer full: written as the worker makes
    // room; returns how many went in.
    uint32_t writeWhenRoom(const int8_t* samples, uint32_t count);
    // Wakes a waiting writer once the room it waits for is free; always: at once (the worker ends).
    void roomMade(bool always = false);
    // The inner loop: passes while enough samples are buffered and a pass made progress.
    void decodeLoop(kvApp::taskElement* task, bool yieldAfterFrame);
    bool doDecode();
    void takeChannelParameters();
    // Takes the gaps putData left; true when one lies at or before position
    // (buffer coordinates). Gaps passed add their samples to droppedPassed_.
    bool gapsPassed(uint64_t position);
    void resetTiming(int32_t sampleRate, uint64_t dropBefore);
    // Finds and fixes the sync in the head of the buffer; true when the sync
    // start now lies 2 samples into the buffer.
    bool searchSync();
    void buildHalfBitTable();
    void fixSync(uint64_t position, int examinedValid);
    void demodulateBits(uint8_t* data, uint8_t* flags, int bytes);
    void stackReceived(const uint8_t* packet, const uint8_t* flags, uint64_t position, int bytes);
    bool crcValid(const uint8_t* packet, int bytes) const;
    void receivedWithValidCrc(const uint8_t* packet, int bytes, uint64_t position);
    uint32_t frameSamplesAt(double spb) const;

    const frameFormat_t format_;
    logGroup_t& logGroup_;
    decoderSession* const session_;
    const decoderStatusTracker::tickSource_t ticks_;

    // ---- input
    kvUtils::ringBuffer inputBuffer_{inputCapacity};
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool wakePending_ = false; // guarded by wakeMutex_: a wake-up given while the worker decodes is kept
    std::atomic<bool> stopRequested_{false};
    std::atomic<bool> workerRunning_{false};
    std::mutex roomMutex_;
    std::condition_variable room_;
    std::atomic<int> waitingForRoom_{0};
    uint32_t roomWanted_ = 0; // guarded by roomMutex_: the free space a waiting writer is woken for
    // A waiting writer is woken for at most this part of the buffer.
    static constexpr uint32_t roomWaitDivisor = 4;
    std::thread worker_;
    bool destroying_ = false; // owner's thread only

    // Where samples that found the buffer full were dropped: the position in
    // the buffer (samples written before) and how many.
    // Gaps close together may be merged into one that spans them.
    struct inputGap_t {
        uint64_t first;
        uint64_t last;
        uint64_t dropped;
    };
    static void addGap(std::vector<inputGap_t>& gaps, const inputGap_t& gap);
    static constexpr size_t maxPendingGaps = 64;
    std::atomic<uint64_t> droppedSamples_{0};
    std::atomic<bool> overflowing_{false};

    // ---- handed over by putData, guarded by handoverMutex_
    mutable std::mutex handoverMutex_;
    decodedTelemetryReceiver* receiver_ = nullptr;
    signalRecord_t signal_;
    int32_t channelRate_ = 0;
    int32_t channelReplayed_ = 0;
    kvBaseTypes::telemetryAttributes_t channelAttributes_; // as they came with the last change
    bool timingResetPending_ = true;
    uint64_t resetMark_ = 0;          // samples written before the change, dropped at the reset
    std::vector<inputGap_t> newGaps_; // at most maxPendingGaps, the last one widened

    // ---- timing (worker)
    int32_t sampleRate_ = 0;
    int32_t replayed_ = 0;
    uint64_t packetPosition_ = 0;
    std::vector<inputGap_t> gaps_; // taken from newGaps_, not yet passed
    uint64_t droppedPassed_ = 0;   // samples dropped before the last gap passed
    bool rateUsable_ = false;
    double nominalSpb_ = 20.0;
    double spb_ = 20.0;
    double minSpb_ = 19.7;
    double maxSpb_ = 20.5;
    int sampleStep_ = 2;
    std::atomic<uint32_t> decodeThreshold_;

    // ---- frame search (worker)
    std::array<bool, syncHalfBits> syncHigh_{};
    std::vector<int8_t> workBuffer_;
    std::vector<int32_t> prefix_; // running sums of the sample signs at every sampleStep-th position
    double tableSpb_ = -1;        // spb the half-bit table was built for
    std::array<int32_t, syncHalfBits> halfBitBegin_{}; // in sampleStep units
    std::array<int32_t, syncHalfBits> halfBitEnd_{};
    // The widths of the half-bits from j on, in sampleStep units: the most they can still score.
    std::array<int32_t, syncHalfBits + 1> widthFrom_{};
    bool inFrame_ = false;
    uint64_t lastSyncPosition_ = 0;
    int frameBytesFixed_ = 0;
    uint32_t frameSamples_ = 0;

    // ---- bits and packets (worker)
    uint64_t goodBits_ = 0;
    uint64_t doubtfulBits_ = 0;
    double signalQuality_ = 0;
    std::array<stackedPacket_t, packetStackSize> packetStack_{};
    int stackCount_ = 0;
    int stackFrameBytes_ = 0; // the stack holds packets of one length only
    uint8_t voteCounters_[maxFrameBytes * 8][2] = {};
    uint8_t lastUniquePacket_[maxFrameBytes] = {};

    decoderStatusTracker tracker_;
};

} // namespace zmDecoders
