#pragma once
// The single receive channel of the base-station tuner: records the board's
// telemetry, spectrum and status packets in the hardware log, hands the
// telemetry to the linked sessions, answers the channel getters from the
// board's last status, assembles spectrum blocks and transforms them when
// asked, and passes requests to the board. In simulation mode it takes the replayed
// records instead.
#include "hardware/hwComponents/hwComponentBase.h"
#include "hardware/hwTunerBase.h"
#include "hardware/ostra-eth-sb/common/osvcProtocol.h"
#include "hardware/simulating/componentInterface.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

namespace bsOstraEth {

class hwTunerClassOstraEthSb;

class hwTunerChannelClassOstraEthSb : public hardware::hwTunerChannelBase,
                                      public hardware::hwComponentBase,
                                      public simulator::componentInterface {
public:
    static constexpr const char* trContext = "bsOstraEth::hwTunerClassOstraEthSb";
    static constexpr int holdTimeMs = 400;
    static constexpr uint32_t lowQualityBits = 16000;
    static constexpr double minFrequencyHz = 400000000.0;
    static constexpr double maxFrequencyHz = 406000000.0;
    static constexpr uint32_t minSpectrumRate = 6000000;
    static constexpr size_t minTransformLength = 4096;
    // Each block keeps a whole datagram buffer: a spectrum cut into more
    // blocks than this is dropped.
    static constexpr size_t maxSpectrumBlocks = 256;

    // tuner: the parent whose connector takes the requests; may be null.
    hwTunerChannelClassOstraEthSb(std::weak_ptr<hardware::zmBaseStationHardware> hardware,
                                  hwTunerClassOstraEthSb* tuner, const std::string& name);
    ~hwTunerChannelClassOstraEthSb() override;

    void setFrequency(double hz) override;
    kvBaseTypes::validatableValue<int> getLnaMode() const override;
    void setLnaMode(int mode) override;
    bool hasLnaControl() const override { return true; }
    kvBaseTypes::validatableValue<bool> getAfc() const override;
    void setAfc(bool on) override;
    bool hasAttControl() const override { return true; }
    kvBaseTypes::validatableValue<int> getAttMode() const override;
    void setAttMode(int mode) override;
    kvBaseTypes::validatableValue<double> getFrequency() const override;
    kvBaseTypes::validatableValue<double> getMinFrequency() const override { return {minFrequencyHz, true}; }
    kvBaseTypes::validatableValue<double> getMaxFrequency() const override { return {maxFrequencyHz, true}; }
    kvBaseTypes::validatableValue<float> getAfcLevel() const override;
    kvBaseTypes::validatableValue<float> getRssi() const override;
    hardware::rssiScale_t getRssiScale() const override;
    bool hasAfcControl() const override { return true; }
    bool getSpectrum(hardware::tunerChannelInfo_t& info) override;

    void simulateMessage(uint32_t kind, const void* data, size_t size) override;
    bool deliversRecording() const override { return getSimulationMode(); }
    void simulateSnapshot(uint32_t kind, const void* data, size_t size) override;
    dt::trString getSimulatorInterfaceName() const override;

    // On the connector's thread: packet types 8, 17 and 30.
    void processPacket(const osvcProtocol::osvcPacket* packet);
    void setTunerBasicRec(const osvcProtocol::osvcTunerInfoRecord* record);
    void clearStatusReceived();
    void setLowQuality(bool on) { lowQuality_.store(on); }
    int spectrumCount() const { return spectrumCount_.load(); }

private:
    bool liveMode() const;
    bool held(const std::atomic<int64_t>& at) const;
    void writeLog(uint32_t kind, const void* bytes, size_t size);
    kvBaseTypes::validatableValue<int> switchMode(bool lna, const std::atomic<int64_t>& at, int requested) const;

    hwTunerClassOstraEthSb* const parent_;

    mutable std::mutex statusMutex_;
    osvcProtocol::osvcTunerInfoRecord status_;
    // Written under statusMutex_ with status_; the frequency is read without
    // it, so that neither a spectrum's start nor a session's look at the
    // frequency waits for a status being stored.
    std::atomic<bool> statusReceived_{false};
    std::atomic<uint32_t> statusFrequency_{0};

    // One spectrum's blocks, each in the datagram buffer it came in, with
    // what the board said of them.
    struct spectrumBlocks_t {
        // The first `used` are the spectrum's, in order; the rest are spares.
        std::vector<osvcProtocol::datagram_t> blocks;
        size_t used = 0;
        uint32_t sampleCount = 0; // N
        uint32_t sampleRate = 0;
        uint32_t windowCentre = 0;
        uint32_t windowWidth = 0;
        int32_t tunedFrequency = 0;
        int32_t counter = 0; // spectrumCount_ when it was complete
    };
    // Four spectra change hands without a lock: each assembly fills its own,
    // one waits in the slot, one is shown. A finished spectrum is swapped
    // into the slot for what the slot held; the reader swaps what it showed
    // for a fresh one. Neither touches a spectrum the other holds, so the
    // receiving thread never waits for the reader.
    static constexpr size_t spectrumSets = 4;
    static constexpr uint8_t freshSlot = 0x80; // the slot's spectrum is not yet taken
    // A spectrum being filled, by one thread only: the connector's for live
    // packets, the replay's for replayed ones.
    struct spectrumAssembly_t {
        uint8_t filling = 0; // index in spectra_
        uint32_t fillPosition = 0;
    };
    // The receiving thread only keeps the blocks' buffers; the samples are
    // read out and transformed on the thread that asks for the spectrum, and
    // only for one it shows, so telemetry is never held up behind them.
    void addSpectrumBlock(spectrumAssembly_t& assembly, const uint8_t* block,
                          osvcProtocol::datagram_t* holder);
    static void keepBlock(spectrumBlocks_t& spectrum, const uint8_t* block, osvcProtocol::datagram_t* holder);
    std::array<spectrumBlocks_t, spectrumSets> spectra_;
    spectrumAssembly_t liveAssembly_{0, 0};
    spectrumAssembly_t replayAssembly_{1, 0};
    std::atomic<uint8_t> slot_{2};
    int spectrumsSinceLog_ = 0; // connector's thread
    std::atomic<int32_t> spectrumCount_{0};
    // The reader's side: one reader at a time.
    std::mutex transformMutex_;
    uint8_t shown_ = 3; // index in spectra_
    std::vector<double> transformInput_;
    std::vector<double> transform_;
    int32_t transformed_ = 0; // the counter of the spectrum in transform_
    hardware::tunerChannelInfo_t spectrumCache_;

    // Steady-clock ms of the last request; none before the first.
    static constexpr int64_t noRequest = -1;
    std::atomic<double> requestedFrequency_{0.0};
    std::atomic<int64_t> frequencyAt_{noRequest};
    std::atomic<bool> requestedAfc_{false};
    std::atomic<int64_t> afcAt_{noRequest};
    std::atomic<int> requestedLna_{0};
    std::atomic<int64_t> lnaAt_{noRequest};
    std::atomic<int> requestedAtt_{0};
    std::atomic<int64_t> attAt_{noRequest};

    mutable std::mutex replayMutex_;
    hardware::tunerChannelInfo_t replaySpectrum_;
    bool replaySpectrumPresent_ = false;
    kvBaseTypes::validatableValue<int64_t> replayFrequency_{0, false};
    kvBaseTypes::validatableValue<float> replayRssi_{0.0f, false};
    kvBaseTypes::validatableValue<float> replayAfcLevel_{0.0f, false};
    kvBaseTypes::validatableValue<int32_t> replayAtt_{0, false};
    kvBaseTypes::validatableValue<bool> replayAfc_{false, false};
    kvBaseTypes::validatableValue<int32_t> replayLna_{0, false};
    std::atomic<bool> replayFromPackets_{false};
    // Replayed bits as samples, kept from record to record so that each
    // record is unpacked without an allocation of its own.
    std::mutex replaySamplesMutex_;
    std::vector<int8_t> replaySamples_;

    std::atomic<bool> lowQuality_{false};
    std::vector<uint8_t> bitBuffer_;
    uint32_t bitCount_ = 0;
};

} // namespace bsOstraEth
