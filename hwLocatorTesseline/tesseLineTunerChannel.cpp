#include "hwLocatorTesseline/tesseLineTunerChannel.h"

#include "application/appEvents.h"
#include "appCore/kvApplication.h"
#include "application/notifications.h"
#include "hardware/hwBaseStationHardware.h"
#include "hwLocatorTesseline/hwLocatorTesseline.h"
#include "locatorControlProtocol/lcp/conns/clientTools/connParameters.h"
#include "utilities/sessionStateFlags.h"
#include "utilities/translationMarks.h"

namespace hardware {

struct tesseLineTunerChannel::bindings_t {
    lcp::paramBinding frequency{lcp::operational, "tun.freq"};
    lcp::paramBinding minFrequency{lcp::operational, "tun.freq.min"};
    lcp::paramBinding maxFrequency{lcp::operational, "tun.freq.max"};
    lcp::paramBinding afc{lcp::operational, "tun.afc.en"};
    lcp::paramBinding afcLevel{lcp::operational, "tun.afc.lvl"};
    lcp::paramBinding gainAuto{lcp::operational, "tun.gc.auto"};
    lcp::paramBinding manualGain{lcp::operational, "tun.gc.ml"};
    lcp::paramBinding gainLevel{lcp::operational, "tun.gc.lvl"};
    lcp::paramBinding rssi{lcp::operational, "tun.rssi"};
    lcp::paramBinding autoNearFar{lcp::operational, "Auto_sel_n_f"};
    lcp::paramBinding nearFar{lcp::operational, "Near_far_zone"};
    lcp::paramBinding autoTracking{lcp::operational, "Angle_auto_track"};
};

tesseLineTunerChannel::tesseLineTunerChannel(hwLocatorTesseline* owner,
                                             events::eventReceiverRegistry& registry)
    : hwTunerChannelBase(owner), events::eventReceiver(registry, listLater), owner(owner),
      bindings(std::make_unique<bindings_t>()) {
    joinEvents();
}

tesseLineTunerChannel::~tesseLineTunerChannel() {
    leaveEvents();
}

bool tesseLineTunerChannel::connected() const {
    return owner->isOnline();
}

template <class T> T tesseLineTunerChannel::read(lcp::paramBinding& binding, T def, bool* ok) const {
    lcp::connParameters* p = owner->activeParameters();
    if (!p) {
        if (ok)
            *ok = false;
        return def;
    }
    return p->getBoundValue<T>(binding, def, ok);
}

template <class T> bool tesseLineTunerChannel::write(lcp::paramBinding& binding, T value) const {
    lcp::connParameters* p = owner->activeParameters();
    return p && p->setBoundValue<T>(binding, value);
}

void tesseLineTunerChannel::setFrequency(double hz) {
    if (connected())
        write<double>(bindings->frequency, hz);
}

kvBaseTypes::validatableValue<int> tesseLineTunerChannel::getLnaMode() const {
    if (!connected())
        return {};
    return hwLocatorTesseline::readAutoSwitch(owner->activeParameters(), bindings->autoNearFar,
                                              bindings->nearFar);
}

void tesseLineTunerChannel::setLnaMode(int mode) {
    applyLnaMode(mode);
}

bool tesseLineTunerChannel::applyLnaMode(int mode) {
    if (!connected())
        return false;
    return hwLocatorTesseline::writeAutoSwitch(owner->activeParameters(), bindings->autoNearFar,
                                               bindings->nearFar, mode);
}

kvBaseTypes::validatableValue<bool> tesseLineTunerChannel::getAfc() const {
    if (!connected())
        return {};
    const unsigned char v = read<unsigned char>(bindings->afc, 17);
    if (v == 17)
        return {};
    return {v != 0, true};
}

void tesseLineTunerChannel::setAfc(bool on) {
    write<bool>(bindings->afc, on);
}

kvBaseTypes::validatableValue<bool> tesseLineTunerChannel::getAgc() const {
    if (!connected())
        return {};
    return {read<signed char>(bindings->gainAuto, -2) != 0, true};
}

kvBaseTypes::validatableValue<double> tesseLineTunerChannel::getGainLevel() const {
    if (!connected())
        return {};
    const double v = read<double>(bindings->gainLevel, -100.0);
    return v >= -1.0 ? kvBaseTypes::validatableValue<double>{v, true}
                     : kvBaseTypes::validatableValue<double>{};
}

void tesseLineTunerChannel::setAgc(bool on) {
    if (connected())
        write<bool>(bindings->gainAuto, on);
}

kvBaseTypes::validatableValue<double> tesseLineTunerChannel::getManualGain() const {
    if (!connected())
        return {};
    const double v = read<double>(bindings->manualGain, -100.0);
    return v >= -10.0 ? kvBaseTypes::validatableValue<double>{v, true}
                      : kvBaseTypes::validatableValue<double>{};
}

void tesseLineTunerChannel::setManualGain(double level) {
    if (connected())
        write<double>(bindings->manualGain, level);
}

kvBaseTypes::validatableValue<double> tesseLineTunerChannel::getFrequency() const {
    if (!connected())
        return {};
    const double v = read<double>(bindings->frequency, -1.0);
    return v > 0 ? kvBaseTypes::validatableValue<double>{v, true} : kvBaseTypes::validatableValue<double>{};
}

kvBaseTypes::validatableValue<double> tesseLineTunerChannel::getMinFrequency() const {
    if (!connected())
        return {};
    const double v = read<double>(bindings->minFrequency, defaultMinFrequency);
    return v > 0 ? kvBaseTypes::validatableValue<double>{v, true} : kvBaseTypes::validatableValue<double>{};
}

kvBaseTypes::validatableValue<double> tesseLineTunerChannel::getMaxFrequency() const {
    if (!connected())
        return {};
    const double v = read<double>(bindings->maxFrequency, defaultMaxFrequency);
    return v > 0 ? kvBaseTypes::validatableValue<double>{v, true} : kvBaseTypes::validatableValue<double>{};
}

kvBaseTypes::validatableValue<float> tesseLineTunerChannel::getAfcLevel() const {
    if (!connected())
        return {};
    const float v = read<float>(bindings->afcLevel, -1001.0f);
    return v > -1000.0f ? kvBaseTypes::validatableValue<float>{v / 100.0f, true}
                        : kvBaseTypes::validatableValue<float>{};
}

kvBaseTypes::validatableValue<float> tesseLineTunerChannel::getRssi() const {
    if (!connected())
        return {};
    const float v = read<float>(bindings->rssi, -1000.0f);
    return v > -999.0f ? kvBaseTypes::validatableValue<float>{v, true}
                       : kvBaseTypes::validatableValue<float>{};
}

rssiScale_t tesseLineTunerChannel::getRssiScale() const {
    rssiScale_t scale;
    scale.valid = true;
    scale.bottom = -110;
    scale.firstMark = -100;
    scale.highMark = -20;
    scale.top = -10;
    scale.secondMark = -70;
    scale.thirdMark = -50;
    return scale;
}

void tesseLineTunerChannel::storeSpectrum(double startFrequency, double stopFrequency, double minLevel,
                                          double maxLevel, const uint8_t* levels, uint16_t count) {
    std::lock_guard<std::mutex> lock(spectrumMutex);
    spectrum.firstFrequency = startFrequency;
    spectrum.lastFrequency = stopFrequency;
    spectrum.offsetFrequency = 0.0;
    spectrum.values.resize(count);
    for (size_t i = 0; i < count; ++i)
        spectrum.values[i] = minLevel + levels[i] * (maxLevel - minLevel) / 255.0;
    // Never 0, which readers hold before the first spectrum.
    int32_t next = spectrumCounter.load() + 1;
    if (next == 0)
        next = 1;
    spectrum.counter = next;
    spectrumCounter.store(next);
}

bool tesseLineTunerChannel::getSpectrum(tunerChannelInfo_t& info) {
    if (info.counter == spectrumCounter.load())
        return false;
    std::lock_guard<std::mutex> lock(spectrumMutex);
    info = spectrum;
    return true;
}

bool tesseLineTunerChannel::receiveMessage(const events::appEvent& event) {
    if (event.getType() != events::appEvent::sessionStateChangedType)
        return true;
    const auto& changed = static_cast<const events::sessionStateChanged&>(event);
    const auto session = changed.getSession();
    if (!session || session->getTunerChannel().lock().get() != this)
        return true;
    namespace st = meteoSession::sessionStates;
    const uint32_t flags = session->currentStateFlags();
    if (flags & st::stReadyForLaunch) {
        write<bool>(bindings->afc, true);
        write<bool>(bindings->autoNearFar, true);
        write<bool>(bindings->autoTracking, true);
        auto set = owner->hwLocatorBase::getHardware();
        notifications::notifications* centre = set ? set->getApp()->getNotifications() : nullptr;
        if (notifications::notificationElement* n = centre ? centre->create() : nullptr)
            n->setContext(trContext)
                .setTitle(KV_TRANSLATE_NOOP("hardware::tesseLineTunerChannel", "Ready to release"))
                .setText(KV_TRANSLATE_NOOP("hardware::tesseLineTunerChannel",
                                           "Locator parameters changed: AFC, Autotrack, AutoAngle"))
                .setKind({0, 4})
                .setTimeout(10.0)
                .setSticky(true)
                .setPriority(250)
                .setVisible(true, true);
    }
    if (flags & st::stCompleted) {
        write<bool>(bindings->afc, false);
        write<bool>(bindings->autoTracking, false);
    }
    return true;
}

} // namespace hardware
