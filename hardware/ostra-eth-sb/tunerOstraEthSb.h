#pragma once
// The base-station tuner board on the station network ("ostra-sb-eth"): owns
// the UDP connector, the network search with pairing, its one receive channel,
// its two serial lines ("sport0", "sport1") and the fan and power-line
// components the board reports, and dispatches every packet of the board by
// type.
#include "hardware/hwTunerBase.h"
#include "hardware/ostra-eth-sb/common/osvcProtocol.h"

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace hardware {
class hwComponentFan;
class hwComponentPowerLine;
} // namespace hardware

namespace bsOstraEth {

class OstraUdpConnector;
class OstraEthSbFinder;
class hwTunerChannelClassOstraEthSb;
class serialPortOstraComponent;

inline constexpr const char* tunerTypeName = "ostra-sb-eth";
inline constexpr uint16_t boardPort = 7742;

class hwTunerClassOstraEthSb : public hardware::hwTunerBase {
public:
    static constexpr const char* trContext = "bsOstraEth::hwTunerClassOstraEthSb";
    static constexpr const char* anyUid = "any";

    // Makes the tuner with its channel registered in the set; the search
    // starts at once.
    static std::shared_ptr<hwTunerClassOstraEthSb> create(const std::string& uid,
                                                           const std::weak_ptr<hardware::zmBaseStationHardware>& hw);

    hwTunerClassOstraEthSb(std::string uid, std::weak_ptr<hardware::zmBaseStationHardware> hardware);
    ~hwTunerClassOstraEthSb() override;

    dt::trString getDescription() const override;
    std::string getClassName() const override;
    std::shared_ptr<hardware::hwTunerChannelBase> getChannel(int index) override;
    int getChannelsCount() const override { return 1; }
    kvBaseTypes::validatableValue<bool> getPowerState() const override;
    void setPower(bool on) override;
    void setPowerOffLock(int value) override;
    bool isLinkConnected() const override { return linkConnected_.load(); }
    // A replay stands for a powered, reachable station.
    hardware::stationState_t getStationState() const override;
    int getFoundDevicesCount() const override;
    hardware::tunerDeviceInfo_t getFoundDevice(int index) const override;
    int getPairingState(const std::string& deviceUid) const override;
    int startPairing(const std::string& deviceUid) override;
    int cancelPairing(const std::string& deviceUid) override;
    int unpair(const std::string& deviceUid) override;

    int ipUidChangeCb(const std::string& uid, const std::string& address);
    void ConnectionStatChangeCallback(bool connected);
    void StationPoweronStateReceived(bool on);
    bool PacketReceiveCallback(const osvcProtocol::osvcPacket* packet);
    void applyLowQualityOption();
    int getStationKey() const;
    std::shared_ptr<hardware::hwComponentFan> getFan(uint16_t number);
    std::shared_ptr<hardware::hwComponentPowerLine> getPowerLine(uint16_t number);
    // Sends what waits in the port, in commands of at most 912 bytes, with the
    // port's settings; with nothing waiting, one command carrying the settings alone.
    void sendSerialData(serialPortOstraComponent& port);
    // Index 0 or 1; null otherwise.
    std::shared_ptr<serialPortOstraComponent> getSerialPort(size_t index) const;

    OstraUdpConnector* getConnector() const { return connector_.get(); }
    OstraEthSbFinder* getFinder() const { return finder_.get(); }
    std::shared_ptr<hwTunerChannelClassOstraEthSb> channel() const { return channel_; }

private:
    void makeConfigDescriptors();
    void start();
    bool channelSimulating() const;

    std::unique_ptr<OstraUdpConnector> connector_;
    // Set once in the constructor; the destructor stops the connector before it goes.
    std::shared_ptr<hwTunerChannelClassOstraEthSb> channel_;
    std::unique_ptr<OstraEthSbFinder> finder_;
    std::atomic<bool> linkConnected_{false};
    std::mutex uidMutex_;
    std::mutex stateMutex_;
    std::atomic<bool> powerOn_{false};
    std::atomic<bool> powerKnown_{false};
    std::string searchMask_;
    std::mutex componentsMutex_; // guards the two lists
    std::vector<std::shared_ptr<hardware::hwComponentFan>> fans_;
    std::vector<std::shared_ptr<hardware::hwComponentPowerLine>> powerLines_;
    // Made before any packet can arrive, never changed afterwards.
    std::array<std::shared_ptr<serialPortOstraComponent>, 2> serialPorts_;
    // Keeps one port's commands in the order its bytes were written.
    std::mutex serialSendMutex_;
};

} // namespace bsOstraEth
