#pragma once
// A serial line that a device of a hardware set carries and the program
// offers as a serial-port endpoint ("hw:\<set uid>\<name>"): one byte buffer
// per direction, one holder at a time, byte counters and a throughput
// history for the hardware status page. It talks to no system port: the
// device class behind it feeds received bytes in and drains the holder's
// bytes when onTxData tells it that some wait.
#include "comPort/comport.h"
#include "hardware/hwComponents/hwComponentBase.h"
#include "utilities/ringBuffer.h"

#include <atomic>
#include <cstdint>

namespace hardware {

class hwComponentComport : public hwComponentBase, public cport::comPortInterface {
public:
    static constexpr const char* trContext = "hardware::hwComponentComport";
    static constexpr uint32_t bufferSize = 65536;
    static constexpr size_t historyMax = 2000;

    hwComponentComport(std::weak_ptr<zmBaseStationHardware> hardware, std::string name);
    ~hwComponentComport() override;

    dt::trString getDescription() const override;
    std::string getClassName() const override;
    int getStatusValuesCount() const override { return 2; }
    // 0 transmitted, 1 received bytes.
    bool getStatusValue(hwStatusItem& item, std::vector<hwStatusPoint>& points, size_t maxPoints,
                        int index) override;
    void pollStatus() override;

    // Device side: received bytes for the holder's read.
    size_t deviceWrite(const uint8_t* data, size_t length) override;
    // A zero-length write still signals onTxData (a settings change uses it).
    size_t write(const uint8_t* data, size_t length) override;
    size_t read(uint8_t* buffer, size_t maxLength) override;
    // Device side: the holder's bytes; with no buffer, how many wait.
    size_t deviceRead(uint8_t* buffer, size_t maxLength) override;
    // This line has no settings; a device's port that has them overrides both.
    bool setConfig(const cport::cpConfiguration&) override { return false; }
    virtual bool getConfig(cport::cpConfiguration&) const { return false; }
    // Dropped while nobody holds the port.
    size_t deviceDeliver(const uint8_t* data, size_t length) override;
    std::shared_ptr<cport::comportHandle> acquire(const dt::trString& owner, dt::trString* error) override;
    bool isOpen() override { return slot_.held(); }
    void release() override;
    dt::trString title() const override { return getDescription(); }

protected:
    // After a holder's write, on the writer's thread.
    virtual void onTxData() {}
    // After received bytes were taken, on the device's thread.
    virtual void onRxData() {}

private:
    kvUtils::ringBuffer txBuffer_{bufferSize};
    kvUtils::ringBuffer rxBuffer_{bufferSize};
    cport::handleSlot slot_;
    // The buffers' totals at the last poll; the status thread's alone.
    uint64_t txTotalSeen_ = 0;
    uint64_t rxTotalSeen_ = 0;
    hwStatusHistory txHistory_{historyMax};
    hwStatusHistory rxHistory_{historyMax};
};

} // namespace hardware
