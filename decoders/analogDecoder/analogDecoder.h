#pragma once
// The pulse-period decoder of the analog sondes. Their signal is a train of
// short pulses whose repetition period carries the measured quantity; the
// train runs through four channel slots of about five seconds: the base
// (reference) channel with narrow pulses, then temperature, humidity and
// temperature again with wider ones. The decoder measures pulse widths and
// periods, recognises the base channel, predicts the following slots from
// where it was seen, keeps each slot's most precise period, converts the
// telemetry periods against the base period with its owner's coefficients
// and builds one record per temperature slot.
//
// Threads: putData, getDecoderStatus and requestReset run on the delivering
// thread; the rest (both owner callbacks included) on the decoder's worker,
// or on the caller of decodeBuffered for a decoder run without one.
#include "decoders/decoderStatusTracker.h"
#include "utilities/decoderInterfaces.h"
#include "utilities/keyedTextTable.h"
#include "utilities/telemetryRecord.h"
#include "utilities/trString.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

namespace zmDecoders::analogDecoder {

struct telemetryCoeffs_t {
    double R01 = 0, R02 = 0, A = 0, B = 0, C = 0, m = 0, k = 0, n = 0;
    bool operator==(const telemetryCoeffs_t&) const = default;
};

// Microseconds unless marked.
struct decoderTimings_t {
    double periodBaseMin = 1449.0;
    double periodBaseMax = 1785.0;
    double pulseBaseMin = 200.0;
    double pulseBaseMax = 350.0;
    double pulseTelemMin = 435.0;
    double pulseTelemMax = 765.0;
    double periodTempMin = 1526.0;
    double periodTempMax = 58821.0;
    double periodHumiMin = 1562.0; // carried along; the classification does not use it
    double periodHumiMax = 2564.0;
    int32_t minSeqPulses = 3;
    double periodTempMaxLimit = 58871.0;
    double periodBaseMinLimit = 1399.0;
    double pulseTelemMaxLimit = 805.0;
    double pulseBaseMinLimit = 180.0;
    double maxPeriodJitterTicks = 5.0; // samples
    double maxPulseJitterTicks = 3.0;  // samples
    double channelPeriodMin = 5000000.0;
    double channelPeriodMax = 5400000.0;
    double channelPeriodMin4 = 20400000.0; // stored values: not four times the slot
    double channelPeriodMax4 = 21600000.0;
    int32_t addCountsOnTempMeasureFails = 0;
    // Field by field: the padding after the integers holds no value.
    bool operator==(const decoderTimings_t&) const = default;
};

struct channelMeasurement_t {
    std::string name;
    double period = 0; // us
    double err = 100.0; // %
    double time = 0;    // s of stream time
};

// Status text keys.
inline constexpr int32_t textTemperature = 0;
inline constexpr int32_t textHumidity = 1;
inline constexpr int32_t textBase = 2;

// The conversions, clamped to -95 .. 85 degC and 0 .. 100 %.
double temperatureOf(const telemetryCoeffs_t& c, double basePeriod, double channelPeriod);
double humidityOf(const telemetryCoeffs_t& c, double basePeriod, double channelPeriod);

class analogDecoder_t {
public:
    static constexpr uint32_t ringSize = 100000;
    static constexpr int32_t recordTimeoutMs = 3200;
    static constexpr int32_t pulseTimeoutMs = 2000;

    using coeffsCallback_t = std::function<bool(telemetryCoeffs_t&, decoderTimings_t&)>;
    using recordCallback_t = std::function<void(kvBaseTypes::zmTelemetryRecordStruct&)>;

    struct runOptions_t {
        decoderStatusTracker::tickSource_t ticks;  // empty: the system's
        std::function<double()> referenceTime;     // empty: the system clock's time of day
    };

    analogDecoder_t(dt::trString title, decoderSession* session, runOptions_t run = {});
    ~analogDecoder_t();
    analogDecoder_t(const analogDecoder_t&) = delete;
    analogDecoder_t& operator=(const analogDecoder_t&) = delete;

    void setCoeffsCallback(coeffsCallback_t callback) { coeffsCallback_ = std::move(callback); }
    void setRecordCallback(recordCallback_t callback) { recordCallback_ = std::move(callback); }
    // The idle worker's look without a wake-up (its heartbeat, 100 ms), and a
    // call on the worker just before each idle wait; set before startThread.
    void setIdleWait(std::chrono::milliseconds period, std::function<void()> beforeWait = {});
    // Once; a second call does nothing.
    void startThread();
    // Ends and joins the worker; the callbacks are not called afterwards.
    void stopThread();

    // Takes at most the ring's free space; the rest is dropped, counted, and
    // the decoder re-synchronises. True when every sample was taken.
    bool putData(const int8_t* samples, uint32_t count, int32_t sampleRate, const signalRecord_t& signal,
                 int32_t replayed);
    int32_t getDecoderStatus() const { return tracker_.state(); }
    void requestReset() { resetPending_.store(true); }
    void requestResync() { resyncPending_.store(true); }

    // Without a worker: decodes what is buffered on the calling thread.
    void decodeBuffered();

    // The slot 0-3 a stream time falls in by the base intervals seen, 4 when none.
    int classifySlot(double t) const;
    // Worker side; for tests and tools.
    void reportBaseFound(double t);
    uint64_t droppedSamples() const { return dropped_.load(); }
    const keyedTextTable& statusTexts() const { return statusTexts_; }
    const decoderTimings_t& timings() const { return timings_; }
    void setTimings(const decoderTimings_t& timings) { timings_ = timings; }

private:
    void thread_worker();
    bool doDecode();
    void refreshConfiguration();
    void resetDecoderInt();
    // One period candidate; false when the window is not filled.
    bool scanOne();
    void consume(uint32_t count);
    void measurement(uint64_t start, uint64_t end, int32_t period, int32_t pulse);
    void baseMeasurement(double t, double periodAvg, double err, int slot);
    void telemetryMeasurement(double t, uint64_t end, double periodAvg, double err, int slot);
    void finishSlot(int slot);
    void doCollectActualData(uint64_t position);
    void publishStatusTexts();
    static bool takeIfBetter(channelMeasurement_t& c, double period, double err, double t, double slotSeconds);

    const dt::trString title_;
    decoderSession* const session_;
    const std::function<double()> referenceTime_;

    // ---- input (delivering thread, and the worker's re-synchronisation)
    int8_t ring_[ringSize] = {};
    std::atomic<uint32_t> writeIndex_{0};
    std::atomic<uint32_t> readIndex_{0};
    std::atomic<int32_t> level_{0};
    std::atomic<int32_t> sampleRate_{10000};
    std::atomic<int32_t> replayed_{0};
    bool firstPut_ = true;
    std::atomic<uint64_t> dropped_{0};
    mutable std::mutex signalMutex_;
    signalRecord_t signal_;

    // ---- worker
    std::atomic<bool> stopRequested_{false};
    std::thread worker_;
    std::mutex wakeMutex_;
    std::condition_variable wake_;
    bool wakePending_ = false; // guarded by wakeMutex_: samples given while the worker decodes are not missed
    std::chrono::milliseconds idlePeriod_{100};
    std::function<void()> beforeIdleWait_;

    uint64_t readPosition_ = 0;
    double microsecondsPerSample_ = 100.0;
    uint64_t lastEnd_ = 0;
    int32_t lastPeriod_ = 0;
    int32_t lastPulse_ = 0;
    int32_t seqCount_ = 0;
    uint64_t seqStart_ = 0;
    uint64_t seqPulseSum_ = 0;
    uint32_t examinedCount_ = 0, validCount_ = 0, examinedAtRecord_ = 0, validAtRecord_ = 0;
    channelMeasurement_t base_{"base"}, humi_{"humi"}, temp_{"temp"};
    std::deque<std::pair<double, double>> baseIntervals_;
    int32_t currentSlot_ = 4;
    uint64_t slotStart_ = 0;
    int32_t telemetrySlot_ = 4;
    double telemetrySlotTime_ = 0;
    std::atomic<bool> resetPending_{true};
    std::atomic<bool> resyncPending_{true};
    int32_t baseErrors_ = 0, telemetryErrors_ = 0;
    double lastBaseErrorTime_ = 0, lastTelemetryErrorTime_ = 0;
    double humidity_ = 0;
    bool humidityValid_ = false;
    double temperature_ = 0;
    bool temperatureValid_ = false;
    int32_t oldTemperatureCredit_ = 0;
    double timeOffset_ = 0;
    keyedTextTable statusTexts_;
    int32_t publishedCounter_ = 0;
    coeffsCallback_t coeffsCallback_;
    recordCallback_t recordCallback_;
    telemetryCoeffs_t coeffs_;
    decoderTimings_t timings_;
    decoderStatusTracker tracker_;
};

} // namespace zmDecoders::analogDecoder
