// Fuzz target for the locator's replay of its hardware-log records: the
// telemetry blocks and data windows that a damaged or hostile log hands to
// the device. The first byte picks the record type (even: telemetry, odd:
// data window), the rest is the payload. Every delivered byte is read, so a
// count or length that reaches past the payload is caught. Not part of CI.
#include "hwLocatorTesseline/hwLocatorTesseline.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

struct touchingReceiver : kvBaseTypes::telemetryReceiver {
    int receiveTelemetry(const int8_t* bytes, uint32_t count, kvBaseTypes::telemetryAttributes_t*) override {
        for (uint32_t i = 0; i < count; ++i)
            sum += bytes[i];
        return 0;
    }
    int64_t sum = 0;
};

// A device without a hardware set: no threads, no clients, the replay paths only.
hardware::hwLocatorTesseline& device() {
    static auto* d = [] {
        auto* made = new hardware::hwLocatorTesseline("fuzz", {});
        static touchingReceiver receiver;
        made->addTelemetryReceiver(&receiver);
        made->setSimulationMode(true);
        return made;
    }();
    return *d;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const uint32_t kind = (data[0] & 1) ? 7 : 6;
    device().simulateMessage(kind, data + 1, size - 1);
    std::vector<uint8_t> a, b;
    lcp::dataWindowHeader_t header;
    int32_t seen = -1;
    if (device().getOscilloscopeData(a, b, header, seen)) {
        volatile size_t total = 0;
        for (uint8_t v : a)
            total = total + v;
        for (uint8_t v : b)
            total = total + v;
    }
    return 0;
}
