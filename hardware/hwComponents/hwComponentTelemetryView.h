#pragma once
// A window of recent telemetry samples for the oscilloscope view. The feed
// is thinned: after each read of the window only a few blocks are taken in,
// so the window is refilled only once it was shown.
#include "hardware/hwComponents/hwStatusComponent.h"

#include <cstdint>
#include <mutex>

namespace hardware {

class hwComponentTelemetryView : public hwStatusComponent {
public:
    static constexpr const char* trContext = "hardware::hwComponentTelemetryView";
    static constexpr uint64_t defaultWindowLength = 512;
    // A reader asking for this many points or more (up to the upper bound) sets the window's length.
    static constexpr size_t minAskedLength = 257;
    static constexpr size_t maxAskedLength = 3959;

    hwComponentTelemetryView(std::weak_ptr<zmBaseStationHardware> hardware, std::string id);

    // False until samples came.
    bool getStatusValue(hwStatusItem& item, std::vector<hwStatusPoint>& points, size_t maxPoints,
                        int index) override;

    // Signed byte samples, each numbered on.
    void putSamples(const int8_t* bytes, size_t count);
    // True (and last updated) when the change counter moved since the caller's copy.
    bool hasChanged(int& last) const;
    uint64_t windowLength() const;

private:
    mutable std::mutex mutex_; // guards everything below
    std::vector<hwStatusPoint> window_;
    uint64_t windowLength_ = defaultWindowLength;
    uint64_t sampleCounter_ = 0;
    int takeCounter_ = 0;
    int changeCounter_ = 0; // nothing moves it
};

} // namespace hardware
