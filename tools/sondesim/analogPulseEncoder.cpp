#include "tools/sondesim/analogPulseEncoder.h"

#include "utilities/numberText.h"

#include <cmath>

namespace sondeSim {

namespace {

// The sonde's default conversion coefficients.
constexpr double coefA = 0.12345;
constexpr double coefB = 4321.65;
constexpr double coefC = 91.876;
constexpr double coefR01 = 91.876;
constexpr double coefR02 = 91.876;
constexpr double coefK = 123.4;
constexpr double coefN = -1.23; // the quadratic term is 0

// The channel's period from the sensor ratio x the conversions start from.
double periodOfRatio(double x) {
    return analogPulseEncoder::basePeriodUs * (x + coefR02) / coefR01;
}

} // namespace

int analogPulseEncoder::slotAt(double t) {
    return static_cast<int>(static_cast<int64_t>(std::floor(t / slotSeconds)) % 4);
}

double analogPulseEncoder::slotStartOf(double t) {
    return std::floor(t / slotSeconds) * slotSeconds;
}

double analogPulseEncoder::temperaturePeriod(double celsius) {
    return periodOfRatio(coefA / 1000 * std::exp(coefB / (celsius + coefC + 273.15)));
}

double analogPulseEncoder::humidityPeriod(double percent) {
    return periodOfRatio((percent - coefK) / coefN);
}

pulseShape_t analogPulseEncoder::shapeOf(int slot, const airState_t& air) {
    if (slot == baseSlot)
        return {basePeriodUs, basePulseUs};
    if (slot == humiditySlot)
        return {humidityPeriod(air.humidityPct), telemetryPulseUs};
    return {temperaturePeriod(air.temperatureC), telemetryPulseUs};
}

double analogPulseEncoder::measurementTime(uint32_t index) const {
    return slotStartOf(index);
}

const std::vector<std::string>& analogPulseEncoder::fieldNames() const {
    static const std::vector<std::string> names = {"slot", "period_us", "pulse_us"};
    return names;
}

void analogPulseEncoder::encode(const flightSample_t& f, uint32_t index, encodedPacket_t& out) {
    const int slot = slotAt(index);
    const pulseShape_t shape = shapeOf(slot, f.air);
    out.plain.clear();
    out.air.clear();
    out.fields = {kvUtils::integerText(slot), kvUtils::fixedText(shape.periodUs, 3),
                  kvUtils::fixedText(shape.pulseUs, 1)};
}

bool analogPulseEncoder::fillLevels(int8_t* levels, size_t n, uint64_t firstSample, uint32_t sampleRate,
                                    flightModel& model) {
    const double perUs = sampleRate / 1e6;
    for (size_t i = 0; i < n; ++i) {
        const double s = double(firstSample + i);
        if (s >= nextPulse_) {
            // A pulse starts: its slot's shape, the air taken once at the slot's start.
            const double t = nextPulse_ / sampleRate;
            const auto slot = static_cast<int64_t>(std::floor(t / slotSeconds));
            if (slot != shapeSlot_) {
                shapeSlot_ = slot;
                shape_ = shapeOf(slotAt(t), model.sampleAt(slotStartOf(t)).air);
            }
            pulseEnd_ = nextPulse_ + shape_.pulseUs * perUs;
            nextPulse_ += shape_.periodUs * perUs;
        }
        levels[i] = s < pulseEnd_ ? -1 : 1;
    }
    return true;
}

} // namespace sondeSim
