// The UDP connector against the board stand-in on loopback.
#include "hardware/ostra-eth-sb/common/stationConstants.h"
#include "hardware/ostra-eth-sb/common/tunerUdpConnector.h"
#include "hardware/ostra-eth-sb/osvcTestSupport.h"
#include "support/osvcBoardPeer.h"

#include <atomic>
#include <mutex>

namespace {

class udpConnectorTest : public kvTest::hardwareAppTest {
protected:
    void SetUp() override {
        KV_REQUIRE_LOOPBACK_ONLY();
        ASSERT_TRUE(peer.start());
        app = &makeApp(0);
        app->run();
    }

    void connect() {
        connector = std::make_unique<bsOstraEth::OstraUdpConnector>(app, std::weak_ptr<hardware::zmBaseStationHardware>());
        connector->setPacketHandler([this](const osvcProtocol::osvcPacket* p) {
            std::lock_guard lock(mutex);
            packets.emplace_back(p->bytes, p->bytes + p->frameLength());
            if (keepEveryOther && p->holder && packets.size() % 2 == 1)
                kept.push_back(std::move(*p->holder));
            return true;
        });
        connector->setConnectionStateHandler([this](bool c) { (c ? ups : downs)++; });
        connector->setRemote(peer.dataPort(), "127.0.0.1");
    }

    void TearDown() override {
        connector.reset();
        peer.stop();
        kvTest::hardwareAppTest::TearDown();
    }

    size_t packetCount() {
        std::lock_guard lock(mutex);
        return packets.size();
    }

    kvTest::osvcBoardPeer peer;
    kvApp::kvApplication* app = nullptr;
    std::unique_ptr<bsOstraEth::OstraUdpConnector> connector;
    std::mutex mutex;
    std::vector<std::vector<uint8_t>> packets;
    // Set before connect: the handler keeps the buffer of every other datagram.
    bool keepEveryOther = false;
    std::vector<osvcProtocol::datagram_t> kept;
    std::atomic<int> ups{0};
    std::atomic<int> downs{0};
};

TEST_F(udpConnectorTest, HandshakeKeepAliveAndReset) {
    connect();
    ASSERT_TRUE(kvTest::waitUntil([&] { return ups.load() == 1; }, 20));
    // The handshake: type 3 with 15, then type 1 of 389 bytes ending in 0x3F.
    // The stand-in's record of what it got may trail the link coming up.
    std::vector<std::string> step1, step2;
    ASSERT_TRUE(kvTest::waitUntil([&] { return !(step1 = peer.received(3)).empty(); }, 20));
    EXPECT_EQ(step1[0], "rx 3 2 0f00");
    ASSERT_TRUE(kvTest::waitUntil([&] { return !(step2 = peer.received(1)).empty(); }, 20));
    const auto p2 = kvTest::rxPayload(step2[0]);
    ASSERT_EQ(p2.size(), 389u);
    EXPECT_EQ(p2.back(), 0x3F);
    ASSERT_TRUE(kvTest::waitUntil([&] { return connector->isLinkAlive(); }, 20));

    // A further type 2 reports nothing.
    ASSERT_TRUE(peer.command("send 2"));
    ASSERT_TRUE(peer.command("send 2"));
    EXPECT_EQ(ups.load(), 1);

    // Unacknowledged keep-alives: the link resets at the fourth tick and the handshake begins again.
    const int downsBefore = downs.load();
    ASSERT_TRUE(peer.command("silence on"));
    const size_t mark = peer.count();
    ASSERT_TRUE(kvTest::waitUntil([&] { return downs.load() > downsBefore; }, 20));
    const auto ticks = peer.received(28, mark);
    EXPECT_GE(ticks.size(), 3u);
    EXPECT_LE(ticks.size(), 5u);
    EXPECT_FALSE(connector->isLinkAlive());
    ASSERT_TRUE(peer.command("silence off"));
    const size_t again = peer.count();
    ASSERT_TRUE(kvTest::waitUntil([&] { return !peer.received(3, again).empty(); }, 20));
    ASSERT_TRUE(kvTest::waitUntil([&] { return ups.load() == 2; }, 20));
}

TEST_F(udpConnectorTest, KeepAliveIsTheStationWordAndATenByteFrame) {
    // The station word, then magic, length 10, type 28 and the CRC of the first eight bytes.
    osvcProtocol::osvcSendFrame frame;
    ASSERT_TRUE(osvcProtocol::buildFrame(frame, osvcProtocol::ptKeepAlive, {{nullptr, 0}}));
    ASSERT_EQ(frame.datagramSize, 14);
    const std::vector<uint8_t> bytes(frame.bytes, frame.bytes + frame.datagramSize);
    EXPECT_EQ(kvTest::hexOf(std::vector<uint8_t>(bytes.begin() + 4, bytes.end())), "475AAA0F0A001C00B8CB");
    EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | uint32_t(bytes[3]) << 24, osvcProtocol::stationWord);
    // No pieces, or too many bytes, build nothing.
    EXPECT_FALSE(osvcProtocol::buildFrame(frame, 28, {}));
    std::vector<uint8_t> big(1023);
    EXPECT_FALSE(osvcProtocol::buildFrame(frame, 259, {{big.data(), big.size()}}));
    EXPECT_TRUE(osvcProtocol::buildFrame(frame, 259, {{big.data(), 1022}}));
}

TEST_F(udpConnectorTest, SettingsCoalesceAndCommandsWaitForTheLink) {
    connect();
    // Before any acknowledgement a command is refused.
    EXPECT_FALSE(connector->sendNamedCommand("PowerOn", "\x01", 1, 7));
    ASSERT_TRUE(kvTest::waitUntil([&] { return connector->isLinkAlive(); }, 20));
    EXPECT_FALSE(connector->sendNamedCommand(std::string(33, 'N'), "\x01", 1, 7));

    const size_t mark = peer.count();
    connector->setFrequency(0, 401500000.7);
    connector->setAfc(0, 1);
    connector->setFrequency(0, 402250000.0);
    ASSERT_TRUE(kvTest::waitUntil([&] { return !peer.received(18, mark).empty(); }, 20));
    ASSERT_TRUE(peer.command("silence off")); // one more round trip: nothing further trails
    const auto settings = peer.received(18, mark);
    ASSERT_EQ(settings.size(), 1u);
    const auto s = kvTest::rxPayload(settings[0]);
    ASSERT_EQ(s.size(), 25u);
    EXPECT_EQ(s[2] | s[3] << 8 | s[4] << 16 | uint32_t(s[5]) << 24, 402250000u);
    EXPECT_EQ(s[8], 1);
    EXPECT_EQ(s[24], 3);

    // A named command: key, name, zero byte, value.
    const size_t before = peer.count();
    ASSERT_TRUE(connector->sendNamedCommand("PowerOn", "\x01", 1, 0x01020304));
    ASSERT_TRUE(kvTest::waitUntil([&] { return !peer.received(259, before).empty(); }, 20));
    EXPECT_EQ(kvTest::rxPayload(peer.received(259, before)[0]),
              kvTest::bytesOfHex("04030201" "506F7765724F6E" "00" "01"));
}

TEST_F(udpConnectorTest, DatagramChecks) {
    connect();
    ASSERT_TRUE(kvTest::waitUntil([&] { return connector->isLinkAlive(); }, 20));
    struct case_t {
        const char* name;
        std::string command;
        bool delivered;
    };
    const std::vector<uint8_t> good = kvTest::boardFrame(17, {1, 2, 3});
    std::vector<uint8_t> nineBytes(good.begin(), good.begin() + 9);
    std::vector<uint8_t> lengthNine = good;
    lengthNine[4] = 9;
    std::vector<uint8_t> longer = good;
    longer.insert(longer.end(), {0xEE, 0xEE});
    std::vector<uint8_t> huge = kvTest::boardFrame(17, std::vector<uint8_t>(900, 5));
    huge.resize(5000, 0x11);
    std::vector<uint8_t> cutFrame = huge;
    cutFrame[4] = uint8_t(4500 & 0xFF);
    cutFrame[5] = uint8_t(4500 >> 8);
    const std::vector<case_t> cases = {
        {"nine bytes", "raw " + kvTest::hexOf(nineBytes), false},
        {"frame length nine", "raw " + kvTest::hexOf(lengthNine), false},
        {"bad CRC", "badcrc 17 010203", false},
        {"wrong port", "wrongport 17 010203", false},
        {"keep-alive acknowledgement of length 14", "send 27 1c000000", false},
        {"longer than its frame", "raw " + kvTest::hexOf(longer), true},
        // Cut to 4096 bytes: the frame inside still passes.
        {"5000 bytes", "raw " + kvTest::hexOf(huge), true},
        // Cut to 4096 bytes, its frame length of 4500 is more than arrived.
        {"5000 bytes announcing 4500", "raw " + kvTest::hexOf(cutFrame), false},
        {"a telemetry frame", "send 17 010203", true},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t before = packetCount();
        ASSERT_TRUE(peer.command(c.command));
        // A marker frame after it: once the marker arrived, the case is judged.
        ASSERT_TRUE(peer.command("send 258 aa"));
        ASSERT_TRUE(kvTest::waitUntil([&] {
            std::lock_guard lock(mutex);
            return !packets.empty() && packets.back()[6] == 2 && packets.back()[7] == 1;
        }));
        EXPECT_EQ(packetCount() - before, c.delivered ? 2u : 1u);
        std::lock_guard lock(mutex);
        packets.back()[6] = 0; // the next case's marker
    }
    EXPECT_TRUE(connector->isLinkAlive());
}

// A handler may keep a datagram's buffer and leave none: the connector
// receives the next datagram into a new one, and the kept one is not
// written again.
TEST_F(udpConnectorTest, AHandlerMayKeepTheDatagramBuffer) {
    keepEveryOther = true;
    connect();
    ASSERT_TRUE(kvTest::waitUntil([&] { return connector->isLinkAlive(); }, 20));
    std::vector<std::vector<uint8_t>> sent;
    for (uint8_t i = 0; i < 6; ++i) {
        sent.push_back(kvTest::boardFrame(17, std::vector<uint8_t>(size_t(40 + i), uint8_t(0xA0 + i))));
        ASSERT_TRUE(peer.command("send 17 " +
                                 kvTest::hexOf(std::vector<uint8_t>(size_t(40 + i), uint8_t(0xA0 + i)))));
    }
    ASSERT_TRUE(kvTest::waitUntil([&] { return packetCount() >= sent.size(); }, 20));
    std::lock_guard lock(mutex);
    ASSERT_EQ(packets, sent);
    ASSERT_EQ(kept.size(), sent.size() / 2);
    for (size_t k = 0; k < kept.size(); ++k) {
        ASSERT_TRUE(kept[k]);
        const std::vector<uint8_t>& frame = sent[2 * k];
        EXPECT_TRUE(std::equal(frame.begin(), frame.end(), kept[k]->begin())) << k;
    }
}

} // namespace
