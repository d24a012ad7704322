#pragma once
// One of the two RS-485 lines of the base-station tuner board: keeps the line
// settings, which the board receives with every serial-data command, and
// hands the holder's bytes to the tuner as soon as they are written.
#include "hardware/hwComponents/hwComponentComport.h"

#include <shared_mutex>

namespace bsOstraEth {

class serialPortOstraComponent : public hardware::hwComponentComport {
public:
    static constexpr const char* trContext = "bsOstraEth::serialPortOstraComponent";
    static constexpr uint32_t baudMin = 4800;
    static constexpr uint32_t baudMax = 921600;

    serialPortOstraComponent(std::weak_ptr<hardware::zmBaseStationHardware> hardware, std::string name);
    ~serialPortOstraComponent() override;

    dt::trString getDescription() const override;
    // Refused, changing nothing, outside 4800..921600 baud, 8 or 9 data bits,
    // stop-bits code 1..3 and parity code 0..3; accepted settings reach the
    // board at once in a command without data.
    bool setConfig(const cport::cpConfiguration& configuration) override;
    bool getConfig(cport::cpConfiguration& configuration) const override;

protected:
    void onTxData() override;

private:
    mutable std::shared_mutex settingsLock_;
    cport::cpConfiguration settings_;
};

} // namespace bsOstraEth
