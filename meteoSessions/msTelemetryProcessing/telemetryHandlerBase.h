#pragma once
// One stage of the telemetry processing chain. The manager hands each handler
// the range of records carrying its request bits; the handler may widen the
// range to report what it really changed.
#include <cstdint>
#include <string>

namespace meteoSession {

class telemetryDataClass;

namespace telemetryProcessing {

class telemetryHandlerBase {
public:
    telemetryHandlerBase() = default;
    telemetryHandlerBase(const telemetryHandlerBase&) = delete;
    telemetryHandlerBase& operator=(const telemetryHandlerBase&) = delete;

    // Processes the records from..to (inclusive); the caller holds the table's
    // writer lock. Returns true when something changed.
    virtual bool telemetryProcessing(telemetryDataClass& data, int32_t& from, int32_t& to) = 0;
    virtual ~telemetryHandlerBase() = default;
    virtual const std::string& handlerName() const = 0;
};

} // namespace telemetryProcessing
} // namespace meteoSession
