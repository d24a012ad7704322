// The tuner's packet dispatch and its channel: status, telemetry, spectrum,
// hardware log records and replay. Packets are handed in directly, as the
// connector's worker would.
#include "hardware/hwComponents/hwComponentFan.h"
#include "hardware/hwComponents/hwComponentTypes.h"
#include "hardware/ostra-eth-sb/osvcTestSupport.h"
#include "hardware/ostra-eth-sb/spectrumTransform.h"
#include "hardware/ostra-eth-sb/tunerChannelOstraEthSb.h"
#include "hardware/ostra-eth-sb/tunerOstraEthSb.h"
#include "hardware/simulating/channelSnapshots.h"
#include "hardware/simulating/hwLogFormat.h"
#include "hardware/simulating/streamWriter.h"
#include "options/kvOptionsLinkedCollection.h"
#include "support/commandOutput.h"
#include "support/tempDir.h"
#include "support/waitUntil.h"
#include "utilities/numberText.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace {

class collectingReceiver : public kvBaseTypes::telemetryReceiver {
public:
    int receiveTelemetry(const int8_t* data, uint32_t size, kvBaseTypes::telemetryAttributes_t*) override {
        std::lock_guard lock(mutex);
        bytes.insert(bytes.end(), data, data + size);
        return 0;
    }
    std::vector<int8_t> taken() {
        std::lock_guard lock(mutex);
        return bytes;
    }
    std::mutex mutex;
    std::vector<int8_t> bytes;
};

std::vector<uint8_t> statusPayload(uint32_t frequency, float rssi, size_t length, uint16_t recordLength = 25) {
    osvcProtocol::osvcTunerInfoRecord r;
    r.length = recordLength;
    r.frequency = frequency;
    r.lna1 = 0;
    r.lna2 = 1;
    r.afc = 1;
    r.att1 = 1;
    r.att2 = 1;
    r.sync = 1;
    r.rssi = rssi;
    r.afcValue = 1200.0f;
    std::vector<uint8_t> p(length, 0);
    std::memcpy(p.data(), &r, std::min(length, sizeof r));
    return p;
}

std::vector<uint8_t> spectrumBlock(uint32_t n, uint32_t first, uint32_t rate, uint32_t centre, uint32_t width,
                                   const std::vector<uint8_t>& samples) {
    std::vector<uint8_t> b(osvcProtocol::spectrumBlockSize, 0);
    osvcProtocol::osvcSpectrumBlockHeader h{n, first, rate, centre, width, uint16_t(samples.size())};
    std::memcpy(b.data(), &h, sizeof h);
    std::copy(samples.begin(), samples.end(), b.begin() + sizeof h);
    return b;
}

class tunerChannelTest : public kvTest::hardwareAppTest {
protected:
    void SetUp() override {
        storeOption("hw0.tunertype", std::string(bsOstraEth::tunerTypeName));
        storeOption("hw0.tuneruid", std::string("01AB"));
        kvApp::kvApplication::startOptions_t options;
        options.hardwareFactory = hardware::makeHardwareSetFactory();
        startApp(std::move(options)).run();
        hw = set("hw0");
        ASSERT_TRUE(hw);
        tuner = std::dynamic_pointer_cast<bsOstraEth::hwTunerClassOstraEthSb>(hw->getTuner());
        ASSERT_TRUE(tuner);
        channel = tuner->channel();
        channel->addTelemetryReceiver(&receiver);
    }

    void TearDown() override {
        if (channel)
            channel->removeTelemetryReceiver(&receiver);
        channel.reset();
        tuner.reset();
        hw.reset();
        kvTest::hardwareAppTest::TearDown();
    }

    bool packet(uint16_t type, const std::vector<uint8_t>& payload) {
        frame = kvTest::boardFrame(type, payload);
        osvcProtocol::osvcPacket p{frame.data()};
        return tuner->PacketReceiveCallback(&p);
    }

    // The channel's records in the set's hardware log, read once the application is gone.
    std::vector<kvTest::loggedRecord_t> channelRecords() {
        const std::string path = hw->getStreamWriter()->getFileName();
        channel->removeTelemetryReceiver(&receiver);
        channel.reset();
        tuner.reset();
        hw.reset();
        app_.reset();
        std::vector<kvTest::loggedRecord_t> out;
        int32_t index = -1;
        for (auto& r : kvTest::readLog(path)) {
            if (r.header.type == simulator::hwLogComponentRecord && r.componentId == "channel-0")
                index = r.componentIndex;
            else if (r.header.type == simulator::hwLogDataRecord && int32_t(r.index) == index && index >= 0)
                out.push_back(r);
        }
        return out;
    }

    std::shared_ptr<hardware::zmBaseStationHardware> hw;
    std::shared_ptr<bsOstraEth::hwTunerClassOstraEthSb> tuner;
    std::shared_ptr<bsOstraEth::hwTunerChannelClassOstraEthSb> channel;
    collectingReceiver receiver;
    std::vector<uint8_t> frame;
};

TEST_F(tunerChannelTest, StatusPacketsBySize) {
    EXPECT_FALSE(channel->getRssi().valid);
    EXPECT_FALSE(tuner->getPowerState().valid);
    struct case_t {
        const char* name;
        std::vector<uint8_t> payload;
        bool statusTaken;
        bool powerKnown;
        bool powerOn;
    };
    auto withPower = [](char c) {
        auto p = statusPayload(403000000, -75.5f, 26);
        p[25] = uint8_t(c);
        return p;
    };
    const std::vector<case_t> cases = {
        {"24 bytes", statusPayload(403000000, -75.5f, 24), false, false, false},
        {"record longer than the payload", statusPayload(403000000, -75.5f, 25, 30), false, false, false},
        {"25 bytes", statusPayload(403000000, -75.5f, 25), true, false, false},
        {"another power byte", withPower('x'), true, false, false},
        {"26 bytes ending in t", withPower('t'), true, true, true},
        {"26 bytes ending in u", withPower('u'), true, true, false},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        channel->clearStatusReceived();
        EXPECT_TRUE(packet(osvcProtocol::ptTunerStatus, c.payload));
        EXPECT_EQ(channel->getRssi().valid, c.statusTaken);
        EXPECT_EQ(tuner->getPowerState().valid, c.powerKnown);
        if (c.powerKnown) {
            EXPECT_EQ(tuner->getPowerState().value, c.powerOn);
        }
    }
    EXPECT_FLOAT_EQ(channel->getRssi().value, -75.5f);
    EXPECT_DOUBLE_EQ(channel->getFrequency().value, 403000000.0);
    EXPECT_EQ(channel->getLnaMode().value, 1);
    EXPECT_EQ(channel->getAttMode().value, 0);
    EXPECT_FLOAT_EQ(channel->getAfcLevel().value, 2.0f);
    const auto scale = channel->getRssiScale();
    EXPECT_TRUE(scale.valid);
    EXPECT_EQ(std::vector<double>({scale.bottom, scale.firstMark, scale.highMark, scale.top, scale.secondMark,
                                   scale.thirdMark}),
              std::vector<double>({-120, -110, -40, -10, -80, -60}));

    // The station state: the link and the last power reported over it.
    tuner->ConnectionStatChangeCallback(true);
    EXPECT_TRUE(tuner->getStationState().online);
    EXPECT_FALSE(tuner->getStationState().powerOn);
    EXPECT_TRUE(packet(osvcProtocol::ptTunerStatus, withPower('t')));
    EXPECT_TRUE(tuner->getStationState().powerOn);

    // A lost link makes the status unknown until the next one.
    tuner->ConnectionStatChangeCallback(false);
    EXPECT_FALSE(channel->getRssi().valid);
    EXPECT_FALSE(tuner->getPowerState().valid);
    EXPECT_FALSE(tuner->getStationState().online);
    EXPECT_FALSE(tuner->getStationState().powerOn);
    // A request is answered at once, though no status came.
    channel->setFrequency(401250000.0);
    EXPECT_EQ(channel->getFrequency().value, 401250000.0);
    EXPECT_TRUE(channel->getFrequency().valid);
}

TEST_F(tunerChannelTest, HousekeepingPackets) {
    // Fan 2: running, speed 3000.
    std::vector<uint8_t> fan = {9, 0, 2, 0, 1, 7, 0, 0xB8, 0x0B};
    EXPECT_TRUE(packet(osvcProtocol::ptFanReport, fan));
    auto made = tuner->getFan(2);
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isRunning());
    // A record length other than the payload's is dropped.
    fan[0] = 10;
    fan[4] = 0;
    EXPECT_TRUE(packet(osvcProtocol::ptFanReport, fan));
    EXPECT_TRUE(made->isRunning());

    // Power lines: record 0 applied, record 1 with index 2 ends the walk.
    std::vector<uint8_t> lines(60, 0);
    const float nominal = 12.0f;
    std::memcpy(lines.data(), &nominal, 4);
    std::memcpy(lines.data() + 30, &nominal, 4);
    lines[59] = 2;
    EXPECT_TRUE(packet(osvcProtocol::ptPowerLines, lines));
    EXPECT_TRUE(tuner->getPowerLine(0));
    size_t powerLines = 0;
    for (const auto& c : hw->liveComponents())
        powerLines += c->getTypeName() == hardware::componentTypePowerLine;
    EXPECT_EQ(powerLines, 1u);

    EXPECT_TRUE(packet(osvcProtocol::ptIgnored, {1}));
    EXPECT_TRUE(packet(osvcProtocol::ptSerialData, {0, 1, 2}));
    EXPECT_FALSE(packet(77, {1}));
}

TEST_F(tunerChannelTest, TelemetryReachesTheSessionUnchangedAndIsLogged) {
    std::vector<uint8_t> bytes(16000);
    std::mt19937 random(7);
    for (auto& b : bytes)
        b = uint8_t(random());
    // Low quality (the default): 15,999 bytes make no record, one more makes one of 2,000 bytes.
    for (size_t at = 0; at < 15999; at += 1000)
        packet(osvcProtocol::ptTelemetry, {bytes.begin() + long(at), bytes.begin() + long(std::min<size_t>(at + 1000, 15999))});
    packet(osvcProtocol::ptTelemetry, {bytes.back()});
    const auto delivered = receiver.taken();
    ASSERT_EQ(delivered.size(), bytes.size());
    EXPECT_EQ(std::memcmp(delivered.data(), bytes.data(), bytes.size()), 0);

    // Full quality: each packet as it came.
    hw->getOptions()->setBool("binary.log.lowquality", false, false);
    tuner->applyLowQualityOption();
    packet(osvcProtocol::ptTelemetry, {1, 2, 3});
    packet(osvcProtocol::ptTunerStatus, statusPayload(403000000, -70.0f, 26));
    ASSERT_TRUE(kvTest::waitUntil([&] { return hw->getStreamWriter()->isDrained(); }, 20));

    const auto records = channelRecords();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].kind, simulator::channelKindTelemetryBits);
    ASSERT_EQ(records[0].payload.size(), 2000u);
    for (size_t i = 0; i < 16000; ++i)
        ASSERT_EQ((records[0].payload[i / 8] >> (7 - i % 8)) & 1, (bytes[i] & 0x80) ? 0 : 1) << i;
    EXPECT_EQ(records[1].kind, simulator::channelKindTelemetry);
    EXPECT_EQ(records[1].payload, (std::vector<uint8_t>{1, 2, 3}));
    EXPECT_EQ(records[2].kind, simulator::channelKindStatus);
    EXPECT_EQ(records[2].payload.size(), 26u);
}

TEST_F(tunerChannelTest, ReplayedRecords) {
    hw->setSimulator(nullptr);
    channel->setSimulationMode(true);
    // Bits back to bytes, most significant first.
    channel->simulateMessage(simulator::channelKindTelemetryBits, "\x80\x00", 2);
    std::vector<int8_t> expected(16, int8_t(136));
    expected[0] = 120;
    EXPECT_EQ(receiver.taken(), expected);

    // A status record must hold the whole 25-byte record.
    const auto status = statusPayload(402000000, -90.0f, 25);
    channel->simulateMessage(simulator::channelKindStatus, status.data(), 24);
    EXPECT_FALSE(channel->getRssi().valid);
    channel->simulateMessage(simulator::channelKindStatus, status.data(), 25);
    EXPECT_FLOAT_EQ(channel->getRssi().value, -90.0f);
    EXPECT_TRUE(channel->getRssi().valid);
    // In simulation mode requests are not taken and the power is on.
    channel->setFrequency(401000000.0);
    EXPECT_DOUBLE_EQ(channel->getFrequency().value, 402000000.0);
    EXPECT_TRUE(tuner->getPowerState().value);
    // A replay counts as a powered station on line, with no link to a board.
    EXPECT_FALSE(tuner->isLinkConnected());
    EXPECT_TRUE(tuner->getStationState().powerOn);
    EXPECT_TRUE(tuner->getStationState().online);

    // Snapshots come only through the typed entry point, never as logged records.
    simulator::channelStateSnapshot_t snapshot;
    snapshot.frequency = {404500000, true};
    snapshot.signalLevel = {-66.0f, true};
    const auto bytes = simulator::encodeStateSnapshot(snapshot);
    channel->simulateMessage(simulator::channelKindStateSnapshot, bytes.data(), bytes.size());
    EXPECT_DOUBLE_EQ(channel->getFrequency().value, 402000000.0);
    channel->simulateSnapshot(simulator::channelKindStateSnapshot, bytes.data(), bytes.size());
    EXPECT_DOUBLE_EQ(channel->getFrequency().value, 404500000.0);
    EXPECT_FLOAT_EQ(channel->getRssi().value, -66.0f);
    channel->setSimulationMode(false);
    // Live again: no link, power not yet reported.
    EXPECT_FALSE(tuner->getStationState().online);
    EXPECT_FALSE(tuner->getStationState().powerOn);
}

class spectrumTest : public tunerChannelTest {
protected:
    // A whole spectrum in blocks of 1280 samples.
    void sendSpectrum(uint32_t n, uint32_t rate, uint32_t centre, uint32_t width, const std::vector<uint8_t>& s) {
        for (uint32_t at = 0; at < n; at += 1280) {
            const uint32_t len = std::min<uint32_t>(1280, n - at);
            packet(osvcProtocol::ptSpectrumBlock,
                   spectrumBlock(n, at, rate, centre, width, {s.begin() + at, s.begin() + at + len}));
        }
    }
};

// Every length the channel takes goes through the same reordering and
// split; the short ones take the plain reordering, from 128 on the tiled one.
TEST_F(spectrumTest, TransformEqualsNumpy) {
    const size_t lengths[] = {2, 4, 8, 64, 128, 4096, 65536};
    kvTest::tempDir dir("kvSpectrum");
    std::mt19937 random(11);
    for (const size_t n : lengths) {
        SCOPED_TRACE(n);
        std::vector<double> samples(n);
        for (auto& s : samples)
            s = double(random() % 256);
        std::vector<double> ours;
        bsOstraEth::magnitudeSpectrum(samples, ours);

        const std::string input = dir.string() + "/samples.txt";
        {
            std::ofstream out(input);
            for (double s : samples)
                out << kvUtils::integerText(int(s)) << "\n";
        }
        const auto result = kvTest::runCommand(
            "/usr/bin/python3 -c \"import numpy,sys; x=numpy.loadtxt(sys.argv[1]); "
            "print('\\n'.join(repr(float(v)) for v in 2*numpy.abs(numpy.fft.fft(x))/len(x)))\" " +
            input);
        ASSERT_EQ(result.status, 0) << result.output;
        std::istringstream lines(result.output);
        std::string line;
        size_t i = 0;
        for (; std::getline(lines, line) && i < ours.size(); ++i) {
            const double theirs = kvUtils::parseDouble(line).value_or(-1.0);
            ASSERT_NEAR(ours[i], theirs, 1e-9 * std::max(1.0, std::abs(theirs))) << i;
        }
        EXPECT_EQ(i, ours.size());
    }
}

TEST_F(spectrumTest, WindowAndRefusals) {
    std::vector<uint8_t> s(65536);
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = uint8_t(128 + 100 * std::sin(double(i) * 0.3));
    hardware::tunerChannelInfo_t info;
    struct case_t {
        const char* name;
        uint32_t n;
        uint32_t rate;
        uint32_t centre;
        uint32_t width;
        bool served;
    };
    const std::vector<case_t> cases = {
        {"4,096 samples", 4096, 8000000, 2000000, 1000000, true},
        {"2,048 samples", 2048, 8000000, 2000000, 1000000, false},
        {"a rate of 5,999,999 Hz", 4096, 5999999, 2000000, 1000000, false},
        {"not a power of two", 3000, 8000000, 2000000, 1000000, false},
        {"a window beyond the band", 4096, 8000000, 3900000, 3000000, true},
        {"the largest spectrum", 65536, 8000000, 2000000, 1000000, true},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = channel->spectrumCount();
        sendSpectrum(c.n, c.rate, c.centre, c.width, s);
        const bool served = channel->getSpectrum(info);
        EXPECT_EQ(served, c.served);
        if (served) {
            EXPECT_EQ(info.counter, channel->spectrumCount());
            EXPECT_GT(info.values.size(), 7u);
            EXPECT_LE(info.lastFrequency, double(c.rate) / 2 + 1e-6);
            EXPECT_FALSE(channel->getSpectrum(info)); // nothing new
        }
        if (c.n == 3000) {
            EXPECT_EQ(channel->spectrumCount(), before);
        }
    }
    // A block announcing 0xFFFFFFFF samples is dropped, not allocated.
    const int before = channel->spectrumCount();
    packet(osvcProtocol::ptSpectrumBlock, spectrumBlock(0xFFFFFFFFu, 0, 8000000, 2000000, 1000000, {1, 2, 3}));
    // Out of order: 0, 1280, 1280 drops the spectrum at the repeated block.
    std::vector<uint8_t> part(s.begin(), s.begin() + 1280);
    packet(osvcProtocol::ptSpectrumBlock, spectrumBlock(4096, 0, 8000000, 2000000, 1000000, part));
    packet(osvcProtocol::ptSpectrumBlock, spectrumBlock(4096, 1280, 8000000, 2000000, 1000000, part));
    packet(osvcProtocol::ptSpectrumBlock, spectrumBlock(4096, 1280, 8000000, 2000000, 1000000, part));
    packet(osvcProtocol::ptSpectrumBlock, spectrumBlock(4096, 2560, 8000000, 2000000, 1000000, part));
    std::vector<uint8_t> last(s.begin(), s.begin() + 256);
    packet(osvcProtocol::ptSpectrumBlock, spectrumBlock(4096, 3840, 8000000, 2000000, 1000000, last));
    EXPECT_EQ(channel->spectrumCount(), before);
    // A payload that is not 1302 bytes is ignored.
    auto shortBlock = spectrumBlock(4096, 0, 8000000, 2000000, 1000000, part);
    shortBlock.pop_back();
    packet(osvcProtocol::ptSpectrumBlock, shortBlock);
    EXPECT_EQ(channel->spectrumCount(), before);
}

// The connector's thread only collects blocks; the spectrum is transformed
// when asked for. A spectrum asked for after the next one has begun is still
// the one that completed, with its own length, window and values.
TEST_F(spectrumTest, ASpectrumIsServedAsItCompletedWhileTheNextFills) {
    struct spectrum_t {
        uint32_t n, centre, width;
        double toneHz;
    };
    const spectrum_t first{4096, 2000000, 1000000, 2000000.0};
    const spectrum_t next{65536, 3000000, 500000, 3000000.0};
    const uint32_t rate = 8000000;
    const auto tone = [&](const spectrum_t& t) {
        std::vector<uint8_t> s(t.n);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] =
                uint8_t(std::lround(128 + 100 * std::cos(6.283185307179586 * t.toneHz / rate * double(i))));
        return s;
    };
    // The frequency of the strongest value of a served spectrum.
    const auto peakOf = [](const hardware::tunerChannelInfo_t& info) {
        const auto top = std::max_element(info.values.begin(), info.values.end()) - info.values.begin();
        return info.firstFrequency +
               double(top) * (info.lastFrequency - info.firstFrequency) / double(info.values.size() - 1);
    };
    sendSpectrum(first.n, rate, first.centre, first.width, tone(first));
    const auto nextSamples = tone(next);
    packet(osvcProtocol::ptSpectrumBlock, spectrumBlock(next.n, 0, rate, next.centre, next.width,
                                                        {nextSamples.begin(), nextSamples.begin() + 1280}));

    hardware::tunerChannelInfo_t info;
    ASSERT_TRUE(channel->getSpectrum(info));
    EXPECT_EQ(info.counter, channel->spectrumCount());
    EXPECT_NEAR(info.firstFrequency, first.centre - first.width / 2.0, 2.0 * rate / first.n);
    EXPECT_NEAR(info.lastFrequency, first.centre + first.width / 2.0, 2.0 * rate / first.n);
    EXPECT_NEAR(double(info.values.size()), double(first.width) / rate * first.n, 2.0);
    EXPECT_NEAR(peakOf(info), first.toneHz, 2.0 * rate / first.n);
    EXPECT_FALSE(channel->getSpectrum(info)); // nothing new

    for (uint32_t at = 1280; at < next.n; at += 1280) {
        const uint32_t len = std::min<uint32_t>(1280, next.n - at);
        packet(osvcProtocol::ptSpectrumBlock,
               spectrumBlock(next.n, at, rate, next.centre, next.width,
                             {nextSamples.begin() + at, nextSamples.begin() + at + len}));
    }
    ASSERT_TRUE(channel->getSpectrum(info));
    EXPECT_EQ(info.counter, channel->spectrumCount());
    EXPECT_NEAR(info.firstFrequency, next.centre - next.width / 2.0, 2.0 * rate / next.n);
    EXPECT_NEAR(double(info.values.size()), double(next.width) / rate * next.n, 2.0);
    EXPECT_NEAR(peakOf(info), next.toneHz, 2.0 * rate / next.n);
}

// As the connector hands them over, the channel keeps each spectrum block's
// datagram buffer and leaves a spare, into which the next datagram is
// received. A spare is never a buffer that a complete or shown spectrum still
// reads, however the reader keeps pace, and after the first spectra no new
// buffer is needed.
TEST_F(spectrumTest, HandedOverBlocksStayWhileReadAndTheirBuffersAreRecycled) {
    constexpr uint32_t n = 4096, rate = 8000000, centre = 2000000, width = 1000000;
    constexpr int spectra = 24;
    constexpr size_t blocksPerSpectrum = (n + 1279) / 1280;
    const auto samplesOf = [&](int r) {
        std::vector<uint8_t> s(n);
        const double tone = 1600000.0 + 31000.0 * r;
        for (size_t i = 0; i < n; ++i)
            s[i] = uint8_t(std::lround(128 + 100 * std::cos(6.283185307179586 * tone / rate * double(i))));
        return s;
    };
    const auto blocksOf = [&](int r) {
        const auto s = samplesOf(r);
        std::vector<std::vector<uint8_t>> frames;
        for (uint32_t at = 0; at < n; at += 1280) {
            const uint32_t len = std::min<uint32_t>(1280, n - at);
            frames.push_back(kvTest::boardFrame(
                osvcProtocol::ptSpectrumBlock,
                spectrumBlock(n, at, rate, centre, width, {s.begin() + at, s.begin() + at + len})));
        }
        return frames;
    };
    // What a channel that copies the blocks serves for spectrum r.
    const auto expected = [&](int r) {
        bsOstraEth::hwTunerChannelClassOstraEthSb reference({}, nullptr, "channel-0");
        for (const auto& f : blocksOf(r)) {
            osvcProtocol::osvcPacket p{f.data()};
            reference.processPacket(&p);
        }
        hardware::tunerChannelInfo_t info;
        EXPECT_TRUE(reference.getSpectrum(info));
        return info;
    };
    struct case_t {
        const char* name;
        int readEvery;  // spectra
        size_t atBlock; // blocks of the following spectrum received before the read
    };
    const std::vector<case_t> cases = {
        {"each spectrum as it completes", 1, 0},
        {"each spectrum while the next fills", 1, 2},
        {"every third spectrum, the others unread", 3, 1},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        osvcProtocol::datagram_t holder;
        int fresh = 0;
        std::set<const void*> buffers;
        // The connector: each datagram into the buffer it holds, a new one when it holds none.
        const auto receive = [&](const std::vector<uint8_t>& frame) {
            if (!holder) {
                holder = std::make_unique<osvcProtocol::datagramBytes_t>();
                ++fresh;
            }
            buffers.insert(holder.get());
            std::copy(frame.begin(), frame.end(), holder->begin());
            osvcProtocol::osvcPacket p{holder->data(), &holder};
            EXPECT_TRUE(tuner->PacketReceiveCallback(&p));
        };
        const int first = channel->spectrumCount();
        int freshAfterWarmUp = -1;
        hardware::tunerChannelInfo_t info;
        for (int r = 0; r < spectra; ++r) {
            const auto frames = blocksOf(r);
            for (size_t b = 0; b < frames.size(); ++b) {
                receive(frames[b]);
                receive(kvTest::boardFrame(osvcProtocol::ptTelemetry, {1, 2, 3}));
                // Spectrum r - 1 is the last complete one once spectrum r has begun.
                const int done = b + 1 == frames.size() ? r : r - 1;
                if (done < 0 || done % c.readEvery != 0 ||
                    b != (c.atBlock + blocksPerSpectrum - 1) % blocksPerSpectrum)
                    continue;
                SCOPED_TRACE(done);
                ASSERT_TRUE(channel->getSpectrum(info));
                EXPECT_EQ(info.counter, first + done + 1);
                const auto want = expected(done);
                EXPECT_EQ(info.values, want.values);
                EXPECT_EQ(info.firstFrequency, want.firstFrequency);
                EXPECT_EQ(info.lastFrequency, want.lastFrequency);
            }
            if (r == 7)
                freshAfterWarmUp = fresh;
        }
        EXPECT_EQ(channel->spectrumCount(), first + spectra);
        EXPECT_EQ(fresh, freshAfterWarmUp);
        // The filling, the complete and the shown spectrum's blocks, and the one being received.
        EXPECT_LE(buffers.size(), 3 * blocksPerSpectrum + 1);
    }
}

// The receiving thread hands spectra over while the reader transforms the
// one it shows, as the connector's worker and the spectrum view do. Every
// spectrum served is whole, however the two interleave: its length, window,
// tuned frequency and values are those of one spectrum as the board sent
// it. The datagram buffers go round: no more are ever made than three
// spectra and the one being received hold.
TEST_F(spectrumTest, SpectraServedWholeWhileTheReceivingThreadHandsOverMore) {
    struct shape_t {
        uint32_t n, centre, width, tunedHz;
        double toneHz;
    };
    const shape_t shapes[] = {{4096, 2000000, 1000000, 402000000, 1600000.0},
                              {8192, 3000000, 500000, 405000000, 3100000.0}};
    constexpr uint32_t rate = 8000000;
    constexpr size_t mostBlocks = (8192 + 1279) / 1280;
    // Per shape: its status and blocks as frames, and what a channel given them alone serves.
    std::vector<std::vector<std::vector<uint8_t>>> frames;
    std::vector<hardware::tunerChannelInfo_t> want;
    for (const shape_t& t : shapes) {
        std::vector<std::vector<uint8_t>> f{
            kvTest::boardFrame(osvcProtocol::ptTunerStatus, statusPayload(t.tunedHz, -70.0f, 25))};
        std::vector<uint8_t> s(t.n);
        for (size_t i = 0; i < s.size(); ++i)
            s[i] = uint8_t(std::lround(128 + 100 * std::cos(6.283185307179586 * t.toneHz / rate * double(i))));
        for (uint32_t at = 0; at < t.n; at += 1280) {
            const uint32_t len = std::min<uint32_t>(1280, t.n - at);
            f.push_back(kvTest::boardFrame(osvcProtocol::ptSpectrumBlock,
                                           spectrumBlock(t.n, at, rate, t.centre, t.width,
                                                         {s.begin() + at, s.begin() + at + len})));
        }
        bsOstraEth::hwTunerChannelClassOstraEthSb reference({}, nullptr, "channel-0");
        for (const auto& frame : f) {
            osvcProtocol::osvcPacket p{frame.data()};
            reference.processPacket(&p);
        }
        hardware::tunerChannelInfo_t info;
        ASSERT_TRUE(reference.getSpectrum(info));
        ASSERT_EQ(info.offsetFrequency, double(t.tunedHz - t.centre));
        want.push_back(info);
        frames.push_back(std::move(f));
    }

    const int first = channel->spectrumCount();
    std::atomic<int> served{0};
    std::atomic<bool> done{false};
    int sent = 0;
    int fresh = 0;
    // The connector: each datagram into the buffer it holds, a new one when it
    // holds none; spectra of the two shapes by turns until the reader has
    // served enough of them.
    std::thread receiving([&] {
        osvcProtocol::datagram_t holder;
        for (; sent < 50000 && (sent < 200 || served.load() < 20); ++sent) {
            for (const auto& frame : frames[size_t(sent % 2)]) {
                if (!holder) {
                    holder = std::make_unique<osvcProtocol::datagramBytes_t>();
                    ++fresh;
                }
                std::copy(frame.begin(), frame.end(), holder->begin());
                osvcProtocol::osvcPacket p{holder->data(), &holder};
                tuner->PacketReceiveCallback(&p);
            }
        }
        done.store(true);
    });
    hardware::tunerChannelInfo_t info;
    int whole = 0;
    const auto check = [&] {
        const int r = info.counter - first - 1;
        const auto& w = want[size_t(r % 2)];
        whole += r >= 0 && info.values == w.values && info.firstFrequency == w.firstFrequency &&
                 info.lastFrequency == w.lastFrequency && info.offsetFrequency == w.offsetFrequency;
    };
    while (!done.load()) {
        if (channel->getSpectrum(info)) {
            check();
            served.fetch_add(1);
        }
    }
    receiving.join();
    EXPECT_EQ(channel->spectrumCount(), first + sent);
    if (info.counter != channel->spectrumCount()) {
        ASSERT_TRUE(channel->getSpectrum(info));
        check();
        served.fetch_add(1);
    }
    EXPECT_EQ(info.counter, first + sent);
    EXPECT_GE(served.load(), 20);
    EXPECT_EQ(whole, served.load());
    EXPECT_LE(fresh, int(3 * mostBlocks + 1));
}

} // namespace
