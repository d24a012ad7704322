#pragma once
// Runs the session's chain of telemetry handlers over the records whose
// processing request word ("$recf") asks for them, repeating the chain while
// handlers keep changing records.
#include "meteoSessions/msTelemetryProcessing/telemetryHandlerBase.h"
#include "utilities/telemetryRecord.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

namespace meteoSession {

class MeteoSessionController;
class telemetryDataClass;

namespace telemetryProcessing {

class processingManager {
public:
    using chainEntry_t = std::pair<int32_t, std::unique_ptr<telemetryHandlerBase>>;
    using chain_t = std::vector<chainEntry_t>;

    // Bit 0 of the request word: a new record not yet processed.
    static constexpr uint32_t flagNewRecord = 0x00000001;
    static constexpr uint32_t flagFlightTime = 0x00000400;
    static constexpr uint32_t flagPressure = 0x00000800;
    static constexpr int maxPasses = 3;

    // Only stores the session in the handlers and binds their options.
    explicit processingManager(MeteoSessionController* session);
    // A manager over a given chain (tests and tools).
    explicit processingManager(chain_t chain);
    processingManager(const processingManager&) = delete;
    processingManager& operator=(const processingManager&) = delete;
    ~processingManager();

    // The caller holds the table's writer lock; from and to come back widened.
    void doCascadeProcessing(telemetryDataClass& data, int32_t& from, int32_t& to);
    void processNewRecords(telemetryDataClass& data, bool takeLock);
    void recalculateAll(telemetryDataClass& data, bool takeLock);
    bool reprocessFlightRange(telemetryDataClass& data, uint32_t bits, bool takeLock);
    // Fills the filtered fields of a record that is shown but not stored.
    void prepareNewRecord(kvBaseTypes::zmTelemetryRecordStruct& record);

    static void changeSurfacePressure(double pressure, telemetryDataClass* data,
                                      MeteoSessionController* session, processingManager* manager);

    const chain_t& chain() const { return chain_; }

private:
    chain_t chain_;
};

} // namespace telemetryProcessing
} // namespace meteoSession
