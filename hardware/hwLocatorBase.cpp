#include "hardware/hwLocatorBase.h"

#include "hardware/hwComponents/hwComponentTypes.h"

#include <cmath>
#include <limits>

namespace hardware {

hwLocatorBase::hwLocatorBase(std::string name, std::weak_ptr<zmBaseStationHardware> hardware)
    : hwComponentBase(std::move(hardware), "tuner." + name, componentTypeTuner) {}

hwLocatorBase::~hwLocatorBase() = default;

bool hwLocatorBase::isOnline() const {
    return false;
}

int hwLocatorBase::setWindowWidth(double width) {
    std::lock_guard lock(oscilloscopeMutex_);
    if (header_.points == 0)
        return 0;
    const int i = header_.indexOf(width);
    if (i >= 0 && header_.highlightBegin + i < header_.points) {
        header_.highlightEnd = static_cast<uint16_t>(header_.highlightBegin + i);
        ++oscilloscopeCounter_;
    }
    return 0;
}

int hwLocatorBase::setWindowStart(double start) {
    std::lock_guard lock(oscilloscopeMutex_);
    if (header_.points == 0)
        return 0;
    const int i = header_.indexOf(start);
    if (i >= 0 && i < header_.points) {
        auto end = static_cast<uint16_t>(header_.highlightEnd - header_.highlightBegin + i);
        const auto last = static_cast<uint16_t>(header_.points - 1);
        if (end > last)
            end = last;
        header_.highlightEnd = end;
        header_.highlightBegin = static_cast<uint16_t>(i);
        ++oscilloscopeCounter_;
    }
    return 0;
}

hwLocatorBase::vDouble hwLocatorBase::getAzimuth() const { return {}; }
hwLocatorBase::vDouble hwLocatorBase::getAzimuthMin() const { return {-360.0}; }
hwLocatorBase::vDouble hwLocatorBase::getAzimuthMax() const { return {360.0}; }
hwLocatorBase::vDouble hwLocatorBase::getTargetAzimuth() const { return {}; }
bool hwLocatorBase::setTargetAzimuth(double) { return false; }
hwLocatorBase::vDouble hwLocatorBase::getElevation() const { return {}; }
hwLocatorBase::vDouble hwLocatorBase::getElevationMin() const { return {-100.0}; }
hwLocatorBase::vDouble hwLocatorBase::getElevationMax() const { return {100.0}; }
hwLocatorBase::vDouble hwLocatorBase::getTargetElevation() const { return {}; }
bool hwLocatorBase::setTargetElevation(double) { return false; }

hwLocatorBase::vDouble hwLocatorBase::getGeoAzimuth() const {
    const vDouble azimuth = getAzimuth();
    if (!azimuth.valid)
        return {};
    return deviceToGeoAzimuth(azimuth.value, std::numeric_limits<double>::quiet_NaN());
}

hwLocatorBase::vDouble hwLocatorBase::getGeoElevation() const {
    const vDouble elevation = getElevation();
    if (!elevation.valid)
        return {};
    return deviceToGeoElevation(elevation.value);
}

hwLocatorBase::vDouble hwLocatorBase::range() const { return {}; }
bool hwLocatorBase::setTargetGeo(double, double) { return false; }
hwLocatorBase::vDouble hwLocatorBase::deviceToGeoAzimuth(double, double) const { return {}; }
hwLocatorBase::vDouble hwLocatorBase::deviceToGeoElevation(double) const { return {}; }
hwLocatorBase::vDouble hwLocatorBase::geoToDeviceAzimuth(double) const { return {}; }
hwLocatorBase::vDouble hwLocatorBase::geoToDeviceElevation(double) const { return {}; }
hwLocatorBase::vDouble hwLocatorBase::getEsaX() const { return {}; }
hwLocatorBase::vDouble hwLocatorBase::getEsaY() const { return {}; }
hwLocatorBase::vDouble hwLocatorBase::getEsaMax() const { return {}; }
hwLocatorBase::vU64 hwLocatorBase::getSwitch(unsigned) const { return {}; }
bool hwLocatorBase::setSwitch(unsigned, uint64_t) { return false; }
bool hwLocatorBase::hasExtendedControl() const { return false; }
hwLocatorBase::vInt hwLocatorBase::getTransmitterPower() const { return {}; }
void hwLocatorBase::setTransmitterPower(int) {}
hwLocatorBase::vInt hwLocatorBase::getPhase(int) const { return {}; }
hwLocatorBase::vInt hwLocatorBase::getPhaseRange() const { return {}; }
hwLocatorBase::vInt hwLocatorBase::getPhasesCount() const { return {0}; }

std::shared_ptr<kvOptions::kvOptDescriptors> hwLocatorBase::getParametersTree(int, bool) {
    return {};
}

bool hwLocatorBase::executeCommand(unsigned) { return false; }
hwLocatorBase::vBool hwLocatorBase::getAutoTracking() const { return {}; }
void hwLocatorBase::setAutoTracking(bool) {}

bool hwLocatorBase::getRae(kvBaseTypes::RaeVector_t& out) const {
    const vDouble r = range();
    const vDouble azimuth = getGeoAzimuth();
    const vDouble elevation = getGeoElevation();
    if (!r.valid || !azimuth.valid || !elevation.valid)
        return false;
    out.range = r.value;
    out.azimuth = azimuth.value;
    out.elevation = elevation.value;
    return true;
}

void hwLocatorBase::distributeTelemetry(const int8_t* data, uint32_t count,
                                        const kvBaseTypes::telemetryAttributes_t& attributes) {
    if (!blanking.load()) {
        deliverToReceivers(data, count, attributes);
        return;
    }
    const std::vector<int8_t> blank(count, 0);
    deliverToReceivers(count ? blank.data() : nullptr, count, attributes);
}

void hwLocatorBase::setOscilloscopeData(const std::vector<uint8_t>& channelA,
                                        const std::vector<uint8_t>& channelB,
                                        const lcp::dataWindowHeader_t& header) {
    std::lock_guard lock(oscilloscopeMutex_);
    ++oscilloscopeCounter_;
    channelA_ = channelA;
    channelB_ = channelB;
    header_ = header;
}

bool hwLocatorBase::getOscilloscopeData(std::vector<uint8_t>& channelA, std::vector<uint8_t>& channelB,
                                        lcp::dataWindowHeader_t& header, int32_t& seen) const {
    std::lock_guard lock(oscilloscopeMutex_);
    if (seen == oscilloscopeCounter_)
        return false;
    seen = oscilloscopeCounter_;
    channelA = channelA_;
    channelB = channelB_;
    header = header_;
    return true;
}

void hwLocatorBase::setStatusTexts(const zmDecoders::keyedTextTable& texts) {
    std::lock_guard lock(statusMutex_);
    statusTexts_ = texts;
}

bool hwLocatorBase::getStatusTexts(zmDecoders::keyedTextTable& out, int32_t& seen) const {
    std::lock_guard lock(statusMutex_);
    if (!statusTexts_.changedSince(seen))
        return false;
    out = statusTexts_;
    return true;
}

void hwLocatorBase::clearStatusTexts() {
    std::lock_guard lock(statusMutex_);
    statusTexts_.clear();
}

std::string hwLocatorBase::hexPairsText(const uint8_t bytes[8], char separator) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(23);
    for (int i = 0; i < 8; ++i) {
        if (i)
            text += separator;
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 0x0F];
    }
    return text;
}

} // namespace hardware
