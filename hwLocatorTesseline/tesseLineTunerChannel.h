#pragma once
// The locator's only receiver channel: frequency, signal level, gain, AFC and
// the near/far input switch are the locator's parameters, read and written
// through the owning device's active connection; the channel keeps the
// spectrum the locator sends, and when the session linked to it becomes ready
// to release (or completes) it switches the locator's tracking aids on (off).
#include "application/appEvents.h"
#include "hardware/hwTunerBase.h"
#include "locatorControlProtocol/lcp/conns/clientTools/paramBinding.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace hardware {

class hwLocatorTesseline;

class tesseLineTunerChannel : public hwTunerChannelBase, public events::eventReceiver {
public:
    static constexpr const char* trContext = "hardware::tesseLineTunerChannel";
    static constexpr double defaultMinFrequency = 1.67e9;
    static constexpr double defaultMaxFrequency = 1.69e9;

    // Registers with the application of the owner's hardware set, which must live.
    tesseLineTunerChannel(hwLocatorTesseline* owner, events::eventReceiverRegistry& registry);
    ~tesseLineTunerChannel() override;

    void setFrequency(double hz) override;
    kvBaseTypes::validatableValue<int> getLnaMode() const override;
    void setLnaMode(int mode) override;
    // The result of the last write (for other modes, whether automatic selection is on).
    bool applyLnaMode(int mode);
    bool hasLnaControl() const override { return true; }
    kvBaseTypes::validatableValue<bool> getAfc() const override;
    void setAfc(bool on) override;
    bool hasAgcControl() const override { return true; }
    kvBaseTypes::validatableValue<bool> getAgc() const override;
    kvBaseTypes::validatableValue<double> getGainLevel() const override;
    void setAgc(bool on) override;
    kvBaseTypes::validatableValue<double> getManualGain() const override;
    void setManualGain(double level) override;
    kvBaseTypes::validatableValue<int> getAttMode() const override { return {}; }
    void setAttMode(int) override {}
    kvBaseTypes::validatableValue<double> getFrequency() const override;
    kvBaseTypes::validatableValue<double> getMinFrequency() const override;
    kvBaseTypes::validatableValue<double> getMaxFrequency() const override;
    kvBaseTypes::validatableValue<float> getAfcLevel() const override;
    kvBaseTypes::validatableValue<float> getRssi() const override;
    rssiScale_t getRssiScale() const override;
    bool hasAfcControl() const override { return true; }
    bool hasSpectrum() const override { return true; }
    bool getSpectrum(tunerChannelInfo_t& info) override;

    // Levels from bytes: minLevel + b * (maxLevel - minLevel) / 255.
    void storeSpectrum(double startFrequency, double stopFrequency, double minLevel, double maxLevel,
                       const uint8_t* levels, uint16_t count);

    bool receiveMessage(const events::appEvent& event) override;

private:
    struct bindings_t;

    bool connected() const;
    template <class T> T read(lcp::paramBinding& binding, T def, bool* ok = nullptr) const;
    template <class T> bool write(lcp::paramBinding& binding, T value) const;

    hwLocatorTesseline* const owner;
    std::unique_ptr<bindings_t> bindings;
    mutable std::mutex spectrumMutex;
    std::atomic<int32_t> spectrumCounter{0};
    tunerChannelInfo_t spectrum; // guarded by spectrumMutex
};

} // namespace hardware
