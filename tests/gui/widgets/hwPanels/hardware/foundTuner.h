#pragma once
// A tuner that reports what its search found: three devices, one without a
// uid, and a pairing that succeeds at once.
#include "hardware/hwTunerBase.h"

#include <map>
#include <string>
#include <vector>

namespace kvTest {

class foundTuner : public hardware::hwTunerBase {
public:
    explicit foundTuner(bool pairs) : hwTunerBase("t1", {}), pairs_(pairs) {}
    int getFoundDevicesCount() const override { return static_cast<int>(devices.size()); }
    hardware::tunerDeviceInfo_t getFoundDevice(int index) const override {
        return index >= 0 && index < static_cast<int>(devices.size()) ? devices[static_cast<size_t>(index)]
                                                                      : hardware::tunerDeviceInfo_t{};
    }
    int getPairingState(const std::string& uid) const override {
        const auto at = states.find(uid);
        return at == states.end() ? hardware::pairingUnpaired : at->second;
    }
    int startPairing(const std::string& uid) override {
        pairingRequests.push_back(uid);
        states[uid] = hardware::pairingPaired;
        return 0;
    }
    bool hasPairing() const override { return pairs_; }

    std::vector<hardware::tunerDeviceInfo_t> devices{{"B01", "10.0.0.7", "SN-0101", "Ostra SB", "2024-03"},
                                                     {"", "10.0.0.9", "SN-0000", "Nameless", ""},
                                                     {"B02", "10.0.0.8", "SN-0102", "Ostra SB", ""}};
    std::map<std::string, int> states;
    std::vector<std::string> pairingRequests;

private:
    const bool pairs_;
};

} // namespace kvTest
