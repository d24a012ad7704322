#pragma once
// A loopback locator for the device tests, on 127.0.0.1: the library's
// locator-side session behind a TCP listener that accepts one station at a
// time (a new connection replaces the old one), a synthetic pair of trees
// holding every parameter the device uses, a record of the station's writes,
// and a telemetry generator that streams numbered 8-bit samples.
#include "locatorControlProtocol/tcpTestPeers.h"

#include "locatorControlProtocol/lcp/conns/clientTools/storageTree.h"
#include "locatorControlProtocol/lcp/proto/telemetryReceiver.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <map>

namespace locatorTest {

using lcp::transParameter;
namespace valueType = lcp::valueType;

struct paramSpec_t {
    const char* name;
    uint32_t type;
    uint8_t size;
    double initial;
};

// Every parameter the device binds, subscribes or shows, by tree.
inline const std::vector<paramSpec_t>& operationalParams() {
    static const std::vector<paramSpec_t> list = {
        {"win.width", valueType::floatingPoint, 8, 10.0},
        {"win.start", valueType::floatingPoint, 8, 2.0},
        {"esa.x", valueType::floatingPoint, 8, 0.5},
        {"esa.y", valueType::floatingPoint, 8, -0.5},
        {"esa.max", valueType::floatingPoint, 8, 3.0},
        {"loc.az.c", valueType::floatingPoint, 8, 120.0},
        {"loc.he.c", valueType::floatingPoint, 8, 15.0},
        {"CurRangeInd", valueType::signedInteger, 4, 1000},
        {"loc.az.t", valueType::floatingPoint, 8, 121.0},
        {"loc.he.t", valueType::floatingPoint, 8, 16.0},
        {"Phase_1", valueType::signedInteger, 4, 11},
        {"Phase_2", valueType::signedInteger, 4, 12},
        {"Phase_3", valueType::signedInteger, 4, 13},
        {"Phase_4", valueType::signedInteger, 4, 14},
        {"pow_auto_ctrl", valueType::flag, 1, 1},
        {"tr_pow_lev", valueType::flag, 1, 0},
        {"Stop_drv", valueType::signedInteger, 4, 0},
        {"Calibr_cntr", valueType::flag, 1, 0},
        {"Angle_auto_track", valueType::flag, 1, 1},
        {"Freq_offset", valueType::signedInteger, 4, 5},
        {"Rec_PP_ext", valueType::signedInteger, 4, 2},
        {"Start_range_scan", valueType::signedInteger, 1, 0},
        {"range_auto_track", valueType::flag, 1, 0},
        {"Auto_sel_n_f", valueType::flag, 1, 1},
        {"Near_far_zone", valueType::signedInteger, 4, 1},
        {"Wnd_offset_index", valueType::listChoice, 2, 5},
        {"tun.freq", valueType::floatingPoint, 8, 403.5e6},
        {"tun.afc.en", valueType::flag, 1, 1},
        {"tun.rssi", valueType::floatingPoint, 8, -80.0},
        {"tun.afc.lvl", valueType::signedInteger, 4, 250},
        {"tun.gc.auto", valueType::flag, 1, 1},
        {"tun.gc.ml", valueType::floatingPoint, 8, 20.0},
        {"tun.gc.lvl", valueType::floatingPoint, 8, 30.0},
    };
    return list;
}

inline const std::vector<paramSpec_t>& configurationParams() {
    static const std::vector<paramSpec_t> list = {
        {"loc.az.of", valueType::floatingPoint, 8, 0.0},
        {"loc.el.of", valueType::floatingPoint, 8, 0.0},
    };
    return list;
}

class locatorPeer {
public:
    struct write_t {
        std::string name;
        lcp::transValue value;
    };

    explicit locatorPeer(const std::string& key = "peer-key", uint16_t mask = 0x7F)
        : keys_({{key, mask}}), environment_(&keys_, &roots_) {
        lcp::initRootTrees(roots_);
        addTree(0, operationalParams());
        addTree(1, configurationParams());
        thread_ = std::thread([this] { serve(); });
    }
    ~locatorPeer() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        dropSession();
    }
    locatorPeer(const locatorPeer&) = delete;
    locatorPeer& operator=(const locatorPeer&) = delete;

    uint16_t port() const { return listener_.port(); }
    int connections() const { return connections_.load(); }
    bool hasSession() const { return sessionUp_.load(); }
    // Drops the current station as a locator that goes away.
    void hangUp() {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        if (pump_)
            pump_->hangUp();
    }

    double get(const std::string& name) {
        std::lock_guard<std::mutex> lock(valuesMutex_);
        const auto it = values_.find(name);
        if (it == values_.end())
            return -1e9;
        double out = 0;
        it->second.withNumber([&](auto n) { out = double(n); });
        return out;
    }
    void set(const std::string& name, double v) {
        std::lock_guard<std::mutex> lock(valuesMutex_);
        lcp::transValue& value = values_.at(name);
        value = numberValue(value.getType(), value.getSize(), v);
    }
    std::vector<write_t> writes() {
        std::lock_guard<std::mutex> lock(valuesMutex_);
        return writes_;
    }
    // Streams numbered samples (0, 1, 2 ... as bytes) at the given rate in
    // chunks of rate / 100 samples (16,000 at most, what fits one packet);
    // 0 stops. With a pace above 1 a second of the stream leaves in
    // 1 / pace seconds, as a recording played faster.
    void streamTelemetry(uint32_t rate, uint32_t pace = 1) {
        telemetryPace_ = std::max<uint32_t>(pace, 1);
        telemetryRate_ = rate;
    }
    // Stops the stream and returns once the serving thread has made a whole
    // step without it: nothing more is sent after. False if it never did.
    bool stopTelemetry() {
        streamTelemetry(0);
        std::unique_lock<std::mutex> lock(roundsMutex_);
        const uint64_t from = rounds_;
        return roundBegun_.wait_for(lock, std::chrono::seconds(60), [&] { return rounds_ >= from + 2; });
    }
    // A data window of points samples per block, and a spectrum, as the
    // locator sends them unasked.
    void sendWindow(const std::vector<uint8_t>& first, const std::vector<uint8_t>& second,
                    const lcp::dataWindowHeader_t& header) {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        if (client_ && sessionUp_)
            client_->sendDataWindow(first.data(), second.data(), header);
    }
    void sendSpectrum(double start, double stop, double minLevel, double maxLevel,
                      const std::vector<uint8_t>& levels) {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        if (client_ && sessionUp_)
            client_->sendSpectrum(start, stop, minLevel, maxLevel, levels.data(), uint16_t(levels.size()));
    }
    // The debug level the station asked for; -1 without a station.
    int debugLevel() {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        return client_ && sessionUp_ ? int(client_->getDebugLevel()) : -1;
    }
    // A debug message of the locator, sent when the station's level admits it.
    void queueDebug(uint8_t level, const std::string& text) {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        if (client_)
            client_->queueDebugMessage({text, level});
    }
    // Every telemetry byte sent so far, in order.
    std::vector<uint8_t> sentTelemetry() {
        std::lock_guard<std::mutex> lock(valuesMutex_);
        return sentTelemetry_;
    }

private:
    static lcp::transValue numberValue(uint32_t type, uint8_t size, double v) {
        lcp::transValue value(type, size);
        auto put = [&](auto n) { std::memcpy(value.data().data(), &n, sizeof n); };
        if (type == valueType::floatingPoint)
            put(double(v));
        else if (size == 1)
            put(int8_t(v));
        else if (size == 2)
            put(int16_t(v));
        else
            put(int32_t(v));
        return value;
    }

    void addTree(int tree, const std::vector<paramSpec_t>& specs) {
        auto group = roots_[tree]->addChild(std::make_shared<transParameter>(tree ? "cfg" : "ops", "Group"));
        for (const paramSpec_t& s : specs) {
            values_[s.name] = numberValue(s.type, s.size, s.initial);
            const std::string name = s.name;
            auto node = group->addChild(
                std::make_shared<transParameter>(s.name, std::string("Caption ") + s.name, s.type, s.size));
            if (s.type == valueType::listChoice) {
                auto list = std::make_shared<lcp::valueList>();
                list->addItem({0, "near", "Near"});
                list->addItem({1, "middle", "Middle"});
                list->addItem({5, "far", "Far"});
                node->setList(std::move(list));
            }
            node->setReadHook([this, name](lcp::transValue& out) {
                    std::lock_guard<std::mutex> lock(valuesMutex_);
                    out = values_.at(name);
                    return true;
                })
                .setWriteHook([this, name](lcp::transValue& in) {
                    std::lock_guard<std::mutex> lock(valuesMutex_);
                    values_.at(name) = in;
                    writes_.push_back({name, in});
                    return true;
                });
        }
    }

    void dropSession() {
        std::lock_guard<std::mutex> lock(sessionMutex_);
        sessionUp_ = false;
        if (pump_)
            pump_->stop();
        pump_.reset();
        client_.reset();
    }

    // Numbered samples at the set rate, paced by the clock from the start of
    // the stream, so that a second of stream holds the rate's samples; after
    // a stall at most ten chunks catch up.
    void streamStep(uint8_t& counter) {
        const uint32_t rate = telemetryRate_.load();
        const auto now = std::chrono::steady_clock::now();
        if (rate != streamRate_ || telemetryPace_.load() != streamPace_ || !client_->isDataAllowed()) {
            streamPace_ = telemetryPace_.load();
            streamRate_ = rate;
            streamStart_ = now;
            streamed_ = 0;
            return;
        }
        if (!rate)
            return;
        const uint64_t chunkSize = std::clamp<uint64_t>(rate / 100, 1, 16000);
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::microseconds>(now - streamStart_).count();
        const uint64_t due = uint64_t(elapsed) * rate * telemetryPace_.load() / 1000000;
        if (due > streamed_ + 10 * chunkSize)
            streamed_ = due - 10 * chunkSize;
        for (int i = 0; i < 10 && streamed_ + chunkSize <= due; ++i) {
            std::vector<uint8_t> chunk(chunkSize);
            for (auto& b : chunk)
                b = counter++;
            {
                // Noted before it leaves: the station may have it before the send returns.
                std::lock_guard<std::mutex> values(valuesMutex_);
                sentTelemetry_.insert(sentTelemetry_.end(), chunk.begin(), chunk.end());
            }
            client_->sendTelemetry(rate, lcp::sampleFormat::linear8, chunk.data(), uint16_t(chunk.size()));
            streamed_ += chunkSize;
        }
    }

    void serve() {
        uint8_t counter = 0;
        while (!stop_) {
            {
                std::lock_guard<std::mutex> lock(roundsMutex_);
                ++rounds_;
            }
            roundBegun_.notify_all();
            const int fd = listener_.accept(sessionUp_ ? 0 : 5);
            if (fd >= 0) {
                dropSession();
                const int one = 1;
                setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
                std::lock_guard<std::mutex> lock(sessionMutex_);
                client_ = std::make_unique<lcp::connectedClient>("station", environment_);
                pump_ = std::make_unique<lcpTest::adapterPump>(fd, client_->getIoAdapter(),
                                                               [this] { sessionUp_ = false; });
                sessionUp_ = true;
                ++connections_;
            }
            std::unique_lock<std::mutex> lock(sessionMutex_);
            if (!client_ || !sessionUp_) {
                lock.unlock();
                continue;
            }
            for (int i = 0; i < 100000 && client_->parseInputPacket(); ++i) {
            }
            client_->process();
            streamStep(counter);
            lock.unlock();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    std::vector<lcp::clientKey_t> keys_;
    lcp::rootTrees_t roots_;
    lcp::clientsEnvironment environment_;
    lcpTest::loopbackListener listener_;
    std::mutex valuesMutex_;
    std::map<std::string, lcp::transValue> values_;
    std::vector<write_t> writes_;
    std::vector<uint8_t> sentTelemetry_;
    std::mutex sessionMutex_;
    std::unique_ptr<lcp::connectedClient> client_;
    std::unique_ptr<lcpTest::adapterPump> pump_;
    std::atomic<bool> sessionUp_{false};
    std::atomic<int> connections_{0};
    std::atomic<uint32_t> telemetryRate_{0};
    std::atomic<uint32_t> telemetryPace_{1};
    uint32_t streamRate_ = 0; // the serving thread's, as the two below
    uint32_t streamPace_ = 1;
    std::chrono::steady_clock::time_point streamStart_;
    uint64_t streamed_ = 0;
    std::atomic<bool> stop_{false};
    std::mutex roundsMutex_;
    std::condition_variable roundBegun_;
    uint64_t rounds_ = 0; // serving loop passes begun
    std::thread thread_;
};

} // namespace locatorTest
