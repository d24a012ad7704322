#pragma once
// The meteo sessions a tuner channel or a locator delivers its raw telemetry
// to; both derive from this. Deliveries run under the list's mutex, so a
// removed receiver gets no call once removal has returned; a receiver must not
// add or remove itself from inside receiveTelemetry (the mutex is not recursive).
#include "utilities/telemetryReceiver.h"

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace hardware {

class telemetryReceivers {
public:
    // Once per receiver; null is ignored.
    void addTelemetryReceiver(kvBaseTypes::telemetryReceiver* receiver);
    // Every entry of it; an unknown receiver is ignored.
    void removeTelemetryReceiver(kvBaseTypes::telemetryReceiver* receiver);
    size_t telemetryReceiversCount() const;

protected:
    // Calls each receiver in registration order with a fresh copy of the
    // attributes (the decoder writes its status back into it); a receiver that
    // throws loses that block only.
    void deliverToReceivers(const int8_t* data, uint32_t size,
                            const kvBaseTypes::telemetryAttributes_t& attributes);

private:
    mutable std::mutex mutex_;
    std::vector<kvBaseTypes::telemetryReceiver*> receivers_; // not owned
};

} // namespace hardware
