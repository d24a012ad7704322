#pragma once
// An in-memory endpoint for the stations' poll steps, and readers of a
// session's local weather table.
#include "appCore/kvApplication.h"
#include "comPort/comport.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace kvTest {

class memoryEndpoint : public cport::comPortInterface {
public:
    size_t deviceWrite(const uint8_t* data, size_t length) override {
        std::lock_guard guard(lock_);
        incoming_.insert(incoming_.end(), data, data + length);
        return length;
    }
    size_t write(const uint8_t* data, size_t length) override {
        std::lock_guard guard(lock_);
        writes.emplace_back(data, data + length);
        return length;
    }
    size_t read(uint8_t* buffer, size_t maxLength) override {
        std::lock_guard guard(lock_);
        size_t n = 0;
        while (n < maxLength && !incoming_.empty()) {
            buffer[n++] = incoming_.front();
            incoming_.pop_front();
        }
        return n;
    }
    size_t deviceRead(uint8_t*, size_t) override { return 0; }
    bool setConfig(const cport::cpConfiguration& c) override {
        configuration = c;
        return true;
    }
    size_t deviceDeliver(const uint8_t* data, size_t length) override { return deviceWrite(data, length); }
    std::shared_ptr<cport::comportHandle> acquire(const dt::trString& owner, dt::trString*) override {
        return std::make_shared<cport::comportHandle>(this, owner);
    }
    bool isOpen() override { return true; }
    void release() override {}
    dt::trString title() const override { return dt::trString("Memory port"); }

    std::vector<std::vector<uint8_t>> writes;
    cport::cpConfiguration configuration;

private:
    std::mutex lock_;
    std::deque<uint8_t> incoming_;
};

inline std::vector<kvBaseTypes::zmLocalWeatherStationData_t>
localWeatherOf(const meteoSession::MeteoSessionController& session) {
    auto table = session.getTelemetryData();
    auto lock = table->lockRead();
    return table->localWeather().records();
}

} // namespace kvTest
