/*
 * Keeps a mutex-guarded list of telemetry receivers and hands each raw block to them in turn;
 * adding, removing and counting wait while a delivery is running.
 */
#include "hardware/telemetryReceivers.h"

#include <algorithm>

namespace hardware {

void telemetryReceivers::addTelemetryReceiver(kvBaseTypes::telemetryReceiver* receiver) {
    if (!receiver)
        return;
    std::lock_guard lock(mutex_);
    // A second entry would make the receiver get the same block twice, so a known pointer is
    // skipped.
    if (std::find(receivers_.begin(), receivers_.end(), receiver) == receivers_.end())
        receivers_.push_back(receiver);
}

void telemetryReceivers::removeTelemetryReceiver(kvBaseTypes::telemetryReceiver* receiver) {
    std::lock_guard lock(mutex_);
    std::erase(receivers_, receiver);
}

size_t telemetryReceivers::telemetryReceiversCount() const {
    std::lock_guard lock(mutex_);
    return receivers_.size();
}

void telemetryReceivers::deliverToReceivers(const int8_t* data, uint32_t size,
                                            const kvBaseTypes::telemetryAttributes_t& attributes) {
    std::lock_guard lock(mutex_);
    for (kvBaseTypes::telemetryReceiver* receiver : receivers_) {
        // Made inside the loop, so one receiver's changes reach neither the next one nor the
        // caller.
        kvBaseTypes::telemetryAttributes_t a = attributes;
        try {
            receiver->receiveTelemetry(data, size, &a);
        } catch (...) {
            // The others still get the block.
        }
    }
}

} // namespace hardware
