#pragma once
// Runs the session's chain of telemetry handlers over the records whose
// processing request word ("$recf") asks for them, repeating the chain while
// handlers keep changing records.
#include "dataContainers/tableLock.h"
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

    static constexpr int maxPasses = 3;

    // Only stores the session in the handlers and binds their options.
    explicit processingManager(MeteoSessionController* session);
    // A manager over a given chain (tests and tools).
    explicit processingManager(chain_t chain);
    processingManager(const processingManager&) = delete;
    processingManager& operator=(const processingManager&) = delete;
    ~processingManager();

    // Under the caller's writer lock; from and to come back widened.
    void doCascadeProcessing(telemetryDataClass& data, int32_t& from, int32_t& to, const tableLock& held);
    // The rest run under the caller's writer lock, or take it.
    void processNewRecords(telemetryDataClass& data, const tableLock* held);
    void recalculateAll(telemetryDataClass& data, const tableLock* held);
    // Requests bits on the flight range and runs the chain and the extended containers over it.
    bool reprocessFlightRange(telemetryDataClass& data, uint32_t bits, const tableLock* held);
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
