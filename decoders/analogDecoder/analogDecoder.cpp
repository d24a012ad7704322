#include "decoders/analogDecoder/analogDecoder.h"

#include "application/taskControl.h"
#include "application/taskElement.h"
#include "logControl/processLogger.h"
#include "decoders/decoderSessionSupport.h"
#include "platform/platformInfo.h"
#include "utilities/monotonicTime.h"
#include "utilities/numberText.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>

KV_LOG_GROUP("andec", "Analog decoder", 4);

namespace zmDecoders::analogDecoder {

namespace {

constexpr int unknownSlot = 4;

bool isTelemetrySlot(int slot) {
    return slot >= 1 && slot <= 3;
}

double ratioX(const telemetryCoeffs_t& c, double basePeriod, double channelPeriod) {
    return c.R01 / (basePeriod / channelPeriod) - c.R02;
}

} // namespace

double temperatureOf(const telemetryCoeffs_t& c, double basePeriod, double channelPeriod) {
    const double x = ratioX(c, basePeriod, channelPeriod);
    const double t = c.B / std::log(x * 1000 / c.A) - c.C - 273.15;
    // A NaN (logarithm of a negative ratio) is held at the lower end too.
    return std::isnan(t) ? -95.0 : std::clamp(t, -95.0, 85.0);
}

double humidityOf(const telemetryCoeffs_t& c, double basePeriod, double channelPeriod) {
    const double x = ratioX(c, basePeriod, channelPeriod);
    const double u = c.n * x + c.k + c.m * x * x;
    return std::isnan(u) ? 0.0 : std::clamp(u, 0.0, 100.0);
}

analogDecoder_t::analogDecoder_t(dt::trString title, decoderSession* session, runOptions_t run)
    : title_(std::move(title)), session_(session),
      referenceTime_(run.referenceTime ? std::move(run.referenceTime)
                                       : std::function<double()>(kvUtils::systemClockTimeOfDay)),
      tracker_(run.ticks ? run.ticks : decoderStatusTracker::tickSource_t(platform::tickCountMs)) {
    tracker_.init(recordTimeoutMs, pulseTimeoutMs);
}

analogDecoder_t::~analogDecoder_t() {
    stopThread();
}

void analogDecoder_t::stopThread() {
    {
        std::lock_guard lock(wakeMutex_);
        stopRequested_.store(true);
    }
    wake_.notify_all();
    if (worker_.joinable())
        worker_.join();
}

void analogDecoder_t::setIdleWait(std::chrono::milliseconds period, std::function<void()> beforeWait) {
    idlePeriod_ = period;
    beforeIdleWait_ = std::move(beforeWait);
}

void analogDecoder_t::startThread() {
    if (!worker_.joinable())
        worker_ = std::thread([this] { thread_worker(); });
}

bool analogDecoder_t::putData(const int8_t* samples, uint32_t count, int32_t sampleRate,
                              const signalRecord_t& signal, int32_t replayed) {
    if (firstPut_ || sampleRate != sampleRate_.load() || replayed != replayed_.load()) {
        firstPut_ = false;
        sampleRate_.store(sampleRate);
        replayed_.store(replayed);
        resyncPending_.store(true);
        resetPending_.store(true);
    }
    {
        std::lock_guard lock(signalMutex_);
        signal_ = signal;
    }
    int32_t lo = 120, hi = -120;
    for (uint32_t i = 0; i < count; ++i) {
        lo = std::min<int32_t>(lo, samples[i]);
        hi = std::max<int32_t>(hi, samples[i]);
    }
    const int32_t mid = count ? (lo + hi) / 2 : 0;
    level_.store((4 * level_.load() + mid) / 5);

    // One slot stays free, so a full ring is told from an empty one.
    const uint32_t write = writeIndex_.load();
    const uint32_t unread = (write + ringSize - readIndex_.load()) % ringSize;
    const uint32_t take = std::min(count, ringSize - 1 - unread);
    const uint32_t first = std::min(take, ringSize - write);
    if (take) {
        std::memcpy(ring_ + write, samples, first);
        std::memcpy(ring_, samples + first, take - first);
    }
    writeIndex_.store((write + take) % ringSize);
    if (take < count) {
        dropped_.fetch_add(count - take);
        resyncPending_.store(true);
    }
    {
        // Set under the mutex, so the worker cannot look and then miss the wake-up.
        std::lock_guard lock(wakeMutex_);
        wakePending_ = true;
    }
    wake_.notify_one();
    return take == count;
}

void analogDecoder_t::thread_worker() {
    KVLOGO_I << "Thread start: analog decoder";
    kvApp::taskControl* tasks = nullptr;
    std::shared_ptr<kvApp::taskElement> task;
    if (!beginWorkerTask(session_, title_, stopRequested_, task, tasks))
        return;
    while (!stopRequested_.load() && !(tasks && tasks->isShuttingDown())) {
        if (beforeIdleWait_)
            beforeIdleWait_();
        {
            std::unique_lock lock(wakeMutex_);
            if (task)
                task->heartbeat(kvApp::taskElement::idle, 0);
            wake_.wait_for(lock, idlePeriod_, [this] { return wakePending_ || stopRequested_.load(); });
            wakePending_ = false;
            if (task)
                task->heartbeat(kvApp::taskElement::working, 100);
        }
        if (stopRequested_.load())
            break;
        decodeBuffered();
    }
    KVLOGO_I << "Thread stop: analog decoder";
}

void analogDecoder_t::decodeBuffered() {
    tracker_.mark(decoderStatusTracker::markEvaluate);
    doDecode();
    publishStatusTexts();
    tracker_.mark(decoderStatusTracker::markEvaluate);
}

void analogDecoder_t::refreshConfiguration() {
    telemetryCoeffs_t coeffs;
    decoderTimings_t timings;
    if (coeffsCallback_ && coeffsCallback_(coeffs, timings) && !(coeffs == coeffs_ && timings == timings_)) {
        coeffs_ = coeffs;
        timings_ = timings;
        resetPending_.store(true);
    }
}

bool analogDecoder_t::doDecode() {
    refreshConfiguration();
    if (resetPending_.exchange(false))
        resetDecoderInt();
    if (baseErrors_ > 5) {
        resyncPending_.store(true);
        baseErrors_ = 0;
        KVLOGO_W << "Decoder reinitialized by demand type 1, TPHBW";
    }
    if (telemetryErrors_ > 5) {
        resyncPending_.store(true);
        baseErrors_ = 0;
        KVLOGO_W << "Decoder reinitialized by demand type 2, BPHTW";
    }
    if (resyncPending_.load()) {
        writeIndex_.store(0);
        readIndex_.store(0);
        if (sampleRate_.load() < 12000)
            return false;
        resyncPending_.store(false);
        resetDecoderInt();
    }
    while (!stopRequested_.load())
        if (!scanOne())
            return false;
    return false;
}

void analogDecoder_t::resetDecoderInt() {
    timeOffset_ = 0;
    base_ = {"base", 0, 100.0, 0};
    readPosition_ = 0;
    readIndex_.store(0);
    microsecondsPerSample_ = 1e6 / std::max(1, sampleRate_.load());
    baseIntervals_.clear();
    currentSlot_ = unknownSlot;
    slotStart_ = 0;
    oldTemperatureCredit_ = 0;
    baseErrors_ = 0;
    telemetryErrors_ = 0;
    statusTexts_.clear();
    KVLOGO_V << "Decoder was reset.";
}

void analogDecoder_t::consume(uint32_t count) {
    readPosition_ += count;
    readIndex_.store((readIndex_.load() + count) % ringSize);
}

bool analogDecoder_t::scanOne() {
    const double us = microsecondsPerSample_;
    const auto samplesOf = [us](double micro) { return static_cast<uint32_t>(micro / us); };
    const uint32_t window = samplesOf(timings_.periodTempMaxLimit) + 15;
    const uint32_t read = readIndex_.load();
    const uint32_t avail = (writeIndex_.load() + ringSize - read) % ringSize;
    if (avail < window)
        return false;
    const uint32_t minPulse = samplesOf(timings_.pulseBaseMinLimit);
    const uint32_t maxPulse = samplesOf(timings_.pulseTelemMaxLimit);
    const uint32_t minPeriod = samplesOf(timings_.periodBaseMinLimit);
    const uint32_t maxPeriod = samplesOf(timings_.periodTempMaxLimit);
    const int32_t level = level_.load();
    const auto high = [&](uint32_t i) { return ring_[(read + i) % ringSize] > level; };
    // The first i + 1 from `from` on where the level goes the given way.
    const auto edge = [&](uint32_t from, bool falling) -> int64_t {
        for (uint32_t i = from; i + 1 < avail - 1; ++i)
            if (high(i) == falling && high(i + 1) != falling)
                return i + 1;
        return -1;
    };
    ++examinedCount_;
    const int64_t ps = edge(0, true);
    if (ps < 0) {
        consume(avail - 1);
        return true;
    }
    const auto waitOr = [&](uint32_t limit) { consume(avail - 1 - uint32_t(ps) <= limit ? 1 : avail - 1); };
    const int64_t pe = edge(uint32_t(ps) + 1, false);
    if (pe < 0) {
        waitOr(maxPulse);
        return true;
    }
    const auto width = static_cast<uint32_t>(pe - ps);
    if (width < minPulse || width > maxPulse) {
        consume(uint32_t(pe));
        return true;
    }
    const int64_t ns = edge(uint32_t(pe) + 1, true);
    if (ns < 0) {
        waitOr(maxPeriod);
        return true;
    }
    const auto period = static_cast<uint32_t>(ns - ps);
    const uint64_t start = readPosition_ + uint64_t(ps);
    const uint64_t end = readPosition_ + uint64_t(ns);
    consume(uint32_t(ns) - 1);
    if (period < minPeriod || period > maxPeriod)
        return true;
    ++validCount_;
    tracker_.mark(decoderStatusTracker::markFrameStart);
    if (start != lastEnd_ || std::abs(lastPeriod_ - int32_t(period)) > timings_.maxPeriodJitterTicks ||
        std::abs(lastPulse_ - int32_t(width)) > timings_.maxPulseJitterTicks) {
        seqCount_ = 0;
        seqPulseSum_ = 0;
    } else {
        if (seqCount_ == 0) {
            seqCount_ = 2;
            seqStart_ = start - uint64_t(lastPeriod_);
            seqPulseSum_ = uint64_t(lastPulse_) + width;
        } else {
            ++seqCount_;
            seqPulseSum_ += width;
        }
        if (seqCount_ >= timings_.minSeqPulses)
            measurement(start, end, int32_t(period), int32_t(width));
    }
    lastEnd_ = end;
    lastPeriod_ = int32_t(period);
    lastPulse_ = int32_t(width);
    return true;
}

void analogDecoder_t::measurement(uint64_t start, uint64_t end, int32_t, int32_t) {
    const double us = microsecondsPerSample_;
    const auto span = static_cast<double>(end - seqStart_);
    const double t = static_cast<double>(start) / sampleRate_.load();
    const double periodAvg = span * us / seqCount_;
    const double pulseAvg = static_cast<double>(seqPulseSum_) * us / seqCount_;
    const double err = 100.0 / span;
    const int slot = classifySlot(t);
    const decoderTimings_t& m = timings_;
    const bool basePulse = m.pulseBaseMin <= pulseAvg && pulseAvg <= m.pulseBaseMax;
    const bool basePeriod = m.periodBaseMin <= periodAvg && periodAvg <= m.periodBaseMax;
    const bool telemetryPulse = m.pulseTelemMin <= pulseAvg && pulseAvg <= m.pulseTelemMax;
    const bool telemetryPeriod = m.periodTempMin <= periodAvg && periodAvg <= m.periodTempMax;
    if (basePulse && basePeriod)
        baseMeasurement(t, periodAvg, err, slot);
    else if (telemetryPulse && telemetryPeriod)
        telemetryMeasurement(t, end, periodAvg, err, slot);
    else
        KVLOGO_V << "Unknown pulse!!! periodAvg = " << periodAvg << " pulseAvg=" << pulseAvg
                 << " in base range: " << (basePulse ? "YES" : "NO")
                 << " in telem range: " << (telemetryPulse ? "YES" : "NO");
    if (slot != currentSlot_) {
        if (isTelemetrySlot(currentSlot_))
            finishSlot(currentSlot_);
        currentSlot_ = slot;
        slotStart_ = start;
    }
}

bool analogDecoder_t::takeIfBetter(channelMeasurement_t& c, double period, double err, double t,
                                   double slotSeconds) {
    if (!(err < c.err || t > c.time + slotSeconds))
        return false;
    c.period = period;
    c.err = err;
    c.time = t;
    return true;
}

void analogDecoder_t::baseMeasurement(double t, double periodAvg, double err, int slot) {
    takeIfBetter(base_, periodAvg, err, t, timings_.channelPeriodMin / 1e6);
    if (seqCount_ > timings_.minSeqPulses + 1)
        reportBaseFound(t);
    if (isTelemetrySlot(slot)) {
        if (t > lastBaseErrorTime_ + 0.1) {
            lastBaseErrorTime_ = t;
            ++baseErrors_;
            KVLOGO_V << "wrong intervals sync, type=base, intervals=telemetry , err = " << baseErrors_;
        }
    } else {
        lastBaseErrorTime_ = 0;
        if (baseErrors_ > 0)
            --baseErrors_;
    }
}

void analogDecoder_t::telemetryMeasurement(double t, uint64_t end, double periodAvg, double err, int slot) {
    if (slot != telemetrySlot_) {
        seqCount_ = 0;
        telemetrySlot_ = slot;
        telemetrySlotTime_ = t;
    }
    if (t < telemetrySlotTime_ + 0.1)
        return;
    if (slot == 0) {
        if (t > lastTelemetryErrorTime_ + 0.1) {
            ++telemetryErrors_;
            lastTelemetryErrorTime_ = t;
            KVLOGO_V << "wrong intervals sync, type=telemetry, intervals=base , err = " << telemetryErrors_;
        }
        return;
    }
    lastTelemetryErrorTime_ = 0;
    if (telemetryErrors_ > 0)
        --telemetryErrors_;
    if (!isTelemetrySlot(slot))
        return;
    const double t2 = std::max(t + 0.1, static_cast<double>(end / uint64_t(sampleRate_.load())));
    if (classifySlot(t2) == slot)
        takeIfBetter(slot == 2 ? humi_ : temp_, periodAvg, err, t, timings_.channelPeriodMin / 1e6);
}

void analogDecoder_t::finishSlot(int slot) {
    const bool humidity = slot == 2;
    channelMeasurement_t& c = humidity ? humi_ : temp_;
    const int32_t key = humidity ? textHumidity : textTemperature;
    if (c.period <= 1 || base_.period <= 1) {
        KVLOGO_V << "      --- NO MEASUREMENT FOR " << c.name << " ---";
        statusTexts_.setText(key, "---");
        if (!humidity && oldTemperatureCredit_ > 0) {
            doCollectActualData(slotStart_);
            --oldTemperatureCredit_;
        }
        return;
    }
    double value = 0;
    if (humidity) {
        value = humidityOf(coeffs_, base_.period, c.period);
        humidity_ = value;
        humidityValid_ = true;
    } else {
        value = temperatureOf(coeffs_, base_.period, c.period);
        temperature_ = value;
        temperatureValid_ = true;
        oldTemperatureCredit_ = timings_.addCountsOnTempMeasureFails;
    }
    statusTexts_.setText(key, kvUtils::fixedText(c.period, 2));
    statusTexts_.setText(textBase, kvUtils::fixedText(base_.period, 2));
    KVLOGO_V << "========== COMPLETED MEASUREMENT FOR [" << c.name << "] T=" << c.period << "us  err=" << c.err
             << "%  time=" << c.time << "  value=" << value << "  base: " << base_.period;
    c.period = 0;
    c.err = 100.0;
    c.time = 0;
    if (!humidity)
        doCollectActualData(slotStart_);
}

int analogDecoder_t::classifySlot(double t) const {
    const decoderTimings_t& m = timings_;
    const double chanMin = m.channelPeriodMin / 1e6, chanMax = m.channelPeriodMax / 1e6;
    const double cycleMin = m.channelPeriodMin4 / 1e6, cycleMax = m.channelPeriodMax4 / 1e6;
    for (auto it = baseIntervals_.rbegin(); it != baseIntervals_.rend(); ++it) {
        const auto [s, e] = *it;
        if (s + 0.1 > e || e - s < 0.6 * chanMin || e - s >= chanMax)
            continue;
        for (int j = 0; j <= 4; ++j) {
            const double a = s + j * cycleMax, b = e + j * cycleMin;
            if (a > b)
                break;
            if (a > t || t > b + 3 * chanMin)
                continue;
            for (int k = 0; k <= 3; ++k)
                if (a + k * chanMax <= t && t <= b + k * chanMin)
                    return k;
        }
    }
    return unknownSlot;
}

void analogDecoder_t::reportBaseFound(double t) {
    KVLOGO_V << "reportBaseFound " << t;
    if (baseIntervals_.empty() || t >= baseIntervals_.back().second + timings_.channelPeriodMax / 1e6) {
        baseIntervals_.emplace_back(t, t);
        if (baseIntervals_.size() > 10)
            baseIntervals_.pop_front();
    } else {
        baseIntervals_.back().second = t;
    }
}

void analogDecoder_t::doCollectActualData(uint64_t position) {
    kvBaseTypes::zmTelemetryRecordStruct r;
    r.clear();
    r.humiTemp.humidity = humidity_;
    r.humiTemp.humidityValid = humidityValid_;
    r.humiTemp.temperatureNoRadCorr = temperature_;
    r.humiTemp.temperatureNoRadCorrValid = temperatureValid_;
    const int32_t rate = sampleRate_.load();
    if (replayed_.load() == 1 && rate > 0) {
        const double t = static_cast<double>(position) / rate;
        if (std::fabs(timeOffset_) < 0.0001)
            timeOffset_ = referenceTime_() - t;
        r.referenceTime = t + timeOffset_;
        r.referenceTimeValid = true;
    }
    // No candidate since the last record: no quality to tell.
    if (examinedCount_ != examinedAtRecord_) {
        r.signalQuality = static_cast<double>(validCount_ - validAtRecord_) / (examinedCount_ - examinedAtRecord_);
        r.signalQualityValid = true;
    }
    examinedAtRecord_ = examinedCount_;
    validAtRecord_ = validCount_;
    r.fifoLoad = static_cast<double>((writeIndex_.load() + ringSize - readIndex_.load()) % ringSize) / ringSize;
    r.fifoLoadValid = true;
    if (kvBaseTypes::RaeVector_t rae; session_ && session_->locatorSample(rae)) {
        r.rae = rae;
        r.raeValid = true;
    }
    {
        std::lock_guard lock(signalMutex_);
        r.tuner.frequency = signal_.frequency;
        r.tuner.frequencyValid = signal_.frequencyValid;
        r.tuner.rssi = signal_.signalLevel;
        r.tuner.rssiValid = signal_.signalLevelValid;
        static_assert(sizeof(r.spare) == sizeof(signal_.hardwareId));
        std::memcpy(&r.spare, signal_.hardwareId, sizeof(signal_.hardwareId));
    }
    if (recordCallback_) {
        try {
            recordCallback_(r);
        } catch (...) {
            KVLOGO_E << "add telemetry exception!";
        }
    }
    tracker_.mark(decoderStatusTracker::markPacket);
}

void analogDecoder_t::publishStatusTexts() {
    if (!statusTexts_.changedSince(publishedCounter_))
        return;
    if (session_)
        session_->showOnLocator(statusTexts_);
}

} // namespace zmDecoders::analogDecoder
