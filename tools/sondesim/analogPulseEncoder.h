#pragma once
// The analog pulse-period sonde (5QB2-like): no frames, a train of short
// pulses whose period carries the measurement, through four slots of 5.2 s:
// the base (reference) channel with narrow pulses, then temperature,
// humidity and temperature again with wider ones. The periods come from the
// air at each slot's start through the inverse of the sonde's conversions
// with its default coefficients. One truth line a second tells the slot and
// the period then sent.
#include "tools/sondesim/packetEncoder.h"

namespace sondeSim {

struct pulseShape_t {
    double periodUs = 0;
    double pulseUs = 0;
};

class analogPulseEncoder : public packetEncoder {
public:
    static constexpr double slotSeconds = 5.2;
    static constexpr double basePeriodUs = 1600.0;
    static constexpr double basePulseUs = 250.0;
    static constexpr double telemetryPulseUs = 600.0;
    // Slots of a cycle.
    static constexpr int baseSlot = 0;
    static constexpr int humiditySlot = 2;

    size_t frameBytes() const override { return 0; }
    double measurementOffset() const override { return 0.0; }
    // The start of the slot second index falls in.
    double measurementTime(uint32_t index) const override;
    const std::vector<std::string>& fieldNames() const override;
    void encode(const flightSample_t& f, uint32_t index, encodedPacket_t& out) override;
    bool fillLevels(int8_t* levels, size_t n, uint64_t firstSample, uint32_t sampleRate,
                    flightModel& model) override;

    // 0 base, 1 temperature, 2 humidity, 3 temperature.
    static int slotAt(double t);
    static double slotStartOf(double t);
    static pulseShape_t shapeOf(int slot, const airState_t& air);
    // The periods of a temperature (degrees C) and a humidity (%) against the base period.
    static double temperaturePeriod(double celsius);
    static double humidityPeriod(double percent);

private:
    // The train continues across calls: the next pulse's start and the
    // current pulse's end in stream samples, and the slot whose shape is in use.
    double nextPulse_ = 0;
    double pulseEnd_ = 0;
    int64_t shapeSlot_ = -1;
    pulseShape_t shape_;
};

} // namespace sondeSim
