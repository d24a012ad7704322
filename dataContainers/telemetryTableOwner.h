#pragma once
// The meteo session that owns a telemetry table (the table's notifier). The
// session derives from it; the table only keeps it to hand it back
// (telemetryDataClass::controller) and reaches the session through its hooks.
namespace meteoSession {

class telemetryTableOwner {
public:
    virtual ~telemetryTableOwner() = default;
};

} // namespace meteoSession
