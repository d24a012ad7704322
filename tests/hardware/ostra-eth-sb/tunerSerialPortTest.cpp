// The tuner's two serial lines against the board stand-in: the holder's bytes
// leave in serial-data commands of at most 912 bytes with the line settings,
// the board's serial bytes reach the port's holder, and settings outside the
// board's ranges are refused.
#include "hardware/hwBaseStationHardware.h"
#include "hardware/ostra-eth-sb/common/tunerUdpConnector.h"
#include "hardware/ostra-eth-sb/osvcTestSupport.h"
#include "hardware/ostra-eth-sb/serialPortOstraComponent.h"
#include "hardware/ostra-eth-sb/tunerOstraEthSb.h"
#include "support/osvcBoardPeer.h"

#include <numeric>

namespace {

using bsOstraEth::serialPortOstraComponent;

// One serial-data command as the board reads it.
struct serialCommand_t {
    uint16_t size = 0;
    uint16_t count = 0;
    std::vector<uint8_t> data;
    uint32_t baud = 0;
    int dataBits = 0, stopBits = 0, parity = 0, port = -1;
};

serialCommand_t commandOf(const std::string& line) {
    const auto p = kvTest::rxPayload(line);
    serialCommand_t c;
    if (p.size() != 928)
        return c;
    const auto u16 = [&](size_t at) { return uint16_t(p[at] | p[at + 1] << 8); };
    c.size = u16(0);
    c.count = u16(2);
    c.data.assign(p.begin() + 4, p.begin() + 4 + std::min<size_t>(c.count, 912));
    c.baud = p[920] | p[921] << 8 | p[922] << 16 | uint32_t(p[923]) << 24;
    c.dataBits = p[924];
    c.stopBits = p[925];
    c.parity = p[926];
    c.port = p[927];
    return c;
}

class tunerSerialPortTest : public kvTest::hardwareAppTest {
protected:
    void SetUp() override {
        KV_REQUIRE_LOOPBACK_ONLY();
        ASSERT_TRUE(peer.start());
        // A uid no board reports: the link goes only where the test points it.
        storeOption("hw0.tunertype", std::string(bsOstraEth::tunerTypeName));
        storeOption("hw0.tuneruid", std::string("serial-test"));
        storeOption("hw0.tunersearchsubnet", std::string("127.255.255.255"));
        kvApp::kvApplication::startOptions_t start;
        start.hardwareFactory = hardware::makeHardwareSetFactory();
        startApp(std::move(start)).run();
        tuner = std::dynamic_pointer_cast<bsOstraEth::hwTunerClassOstraEthSb>(set("hw0")->getTuner());
        ASSERT_TRUE(tuner);
        tuner->getConnector()->setRemote(peer.dataPort(), "127.0.0.1");
        ASSERT_TRUE(kvTest::waitUntil([&] { return tuner->isLinkConnected(); }, 30));
    }

    void TearDown() override {
        tuner.reset();
        app_.reset();
        peer.stop();
    }

    std::shared_ptr<serialPortOstraComponent> port(size_t index) { return tuner->getSerialPort(index); }

    // Waits for n serial-data commands after mark.
    std::vector<serialCommand_t> commands(size_t mark, size_t n) {
        kvTest::waitUntil([&] { return peer.received(41481, mark).size() >= n; }, 20);
        std::vector<serialCommand_t> out;
        for (const auto& l : peer.received(41481, mark))
            out.push_back(commandOf(l));
        return out;
    }

    kvTest::osvcBoardPeer peer;
    std::shared_ptr<bsOstraEth::hwTunerClassOstraEthSb> tuner;
};

} // namespace

TEST_F(tunerSerialPortTest, PortsAreComponentsOfTheSet) {
    auto hw = set("hw0");
    for (size_t i = 0; i < 2; ++i) {
        auto p = port(i);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->getName(), "sport" + std::to_string(i));
        EXPECT_EQ(p->getPath(), "hw:\\hw0\\sport" + std::to_string(i));
        EXPECT_EQ(p->getDescription(), dt::trString("Embedded RS-485", "bsOstraEth::serialPortOstraComponent"));
        EXPECT_EQ(hw->findComponent("spport", p->getName()), p);
        cport::cpConfiguration line;
        ASSERT_TRUE(p->getConfig(line));
        EXPECT_EQ(line.baudRate, 9600u);
        EXPECT_EQ(line.dataBits, 8);
        EXPECT_EQ(line.stopBits, 1);
        EXPECT_EQ(line.parity, 0);
    }
    EXPECT_FALSE(port(2));
}

TEST_F(tunerSerialPortTest, WrittenBytesLeaveInCommandsOfAtMost912) {
    auto p = port(1);
    auto handle = p->acquire(dt::trString("test"), nullptr);
    ASSERT_TRUE(handle);
    std::vector<uint8_t> data(1000);
    std::iota(data.begin(), data.end(), uint8_t(0));
    const size_t mark = peer.count();
    ASSERT_EQ(p->write(data.data(), data.size()), 1000u);
    const auto sent = commands(mark, 2);
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].size, 928);
    EXPECT_EQ(sent[0].count, 912);
    EXPECT_EQ(sent[1].count, 88);
    std::vector<uint8_t> joined = sent[0].data;
    joined.insert(joined.end(), sent[1].data.begin(), sent[1].data.end());
    EXPECT_EQ(joined, data);
    for (const auto& c : sent) {
        EXPECT_EQ(c.port, 1);
        EXPECT_EQ(c.baud, 9600u);
        EXPECT_EQ(c.dataBits, 8);
        EXPECT_EQ(c.stopBits, 1);
        EXPECT_EQ(c.parity, 0);
    }
    EXPECT_EQ(p->deviceRead(nullptr, 0), 0u);
}

TEST_F(tunerSerialPortTest, SettingsRanges) {
    auto p = port(0);
    struct settingsCase {
        uint32_t baud;
        int32_t dataBits, stopBits, parity;
        bool accepted;
    };
    const settingsCase cases[] = {
        {4799, 8, 1, 0, false}, {921601, 8, 1, 0, false}, {9600, 7, 1, 0, false}, {9600, 8, 0, 0, false},
        {9600, 8, 4, 0, false}, {9600, 8, 1, 4, false},  {9600, 8, 1, -1, false}, {4800, 8, 1, 0, true},
        {921600, 9, 3, 3, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.baud << " " << c.dataBits << " " << c.stopBits << " " << c.parity);
        cport::cpConfiguration before;
        ASSERT_TRUE(p->getConfig(before));
        const size_t mark = peer.count();
        EXPECT_EQ(p->setConfig({c.baud, c.dataBits, c.stopBits, c.parity}), c.accepted);
        cport::cpConfiguration after;
        ASSERT_TRUE(p->getConfig(after));
        if (!c.accepted) {
            EXPECT_EQ(after.baudRate, before.baudRate);
            EXPECT_EQ(after.dataBits, before.dataBits);
            continue;
        }
        EXPECT_EQ(after.baudRate, c.baud);
        // Accepted settings reach the board at once, in a command without data.
        const auto sent = commands(mark, 1);
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0].count, 0);
        EXPECT_EQ(sent[0].baud, c.baud);
        EXPECT_EQ(sent[0].dataBits, c.dataBits);
        EXPECT_EQ(sent[0].stopBits, c.stopBits);
        EXPECT_EQ(sent[0].parity, c.parity);
        EXPECT_EQ(sent[0].port, 0);
    }
}

TEST_F(tunerSerialPortTest, BoardBytesReachOnlyAHolder) {
    auto p0 = port(0);
    auto p1 = port(1);
    // Reads what arrives until n bytes are there or the wait gives up.
    const auto readBytes = [](serialPortOstraComponent& p, size_t n) {
        std::vector<uint8_t> got(n);
        size_t have = 0;
        kvTest::waitUntil([&] { return (have += p.read(got.data() + have, n - have)) >= n; }, 20);
        got.resize(have);
        return got;
    };
    auto handle1 = p1->acquire(dt::trString("test 1"), nullptr);
    ASSERT_TRUE(handle1);
    // Nobody holds port 0: its bytes are dropped, not kept for a later holder.
    // The board's datagrams are handled in order, so once port 1 has its
    // bytes port 0's are dealt with.
    ASSERT_TRUE(peer.command("send 41480 00A1A2A3"));
    ASSERT_TRUE(peer.command("send 41480 01B1B2"));
    EXPECT_EQ(readBytes(*p1, 2), (std::vector<uint8_t>{0xB1, 0xB2}));
    auto handle0 = p0->acquire(dt::trString("test 0"), nullptr);
    ASSERT_TRUE(handle0);
    // A port that does not exist and a packet without data bytes give nothing.
    ASSERT_TRUE(peer.command("send 41480 07C1"));
    ASSERT_TRUE(peer.command("send 41480 00"));
    ASSERT_TRUE(peer.command("send 41480 00D1D2D3D4"));
    EXPECT_EQ(readBytes(*p0, 4), (std::vector<uint8_t>{0xD1, 0xD2, 0xD3, 0xD4}));

    hwStatusItem item;
    std::vector<hwStatusPoint> points;
    ASSERT_TRUE(p0->getStatusValue(item, points, 10, 1));
    EXPECT_EQ(item.value, 4.0);

    // A second requester is refused with the holder's description.
    dt::trString holder;
    EXPECT_FALSE(p0->acquire(dt::trString("other"), &holder));
    EXPECT_EQ(holder, dt::trString("test 0"));
    handle1.reset();
    ASSERT_TRUE(peer.command("send 41480 01E1"));
    ASSERT_TRUE(peer.command("send 41480 00F1"));
    EXPECT_EQ(readBytes(*p0, 1), std::vector<uint8_t>{0xF1});
    uint8_t other[4];
    EXPECT_EQ(p1->read(other, sizeof other), 0u);
    handle0.reset();
    EXPECT_TRUE(p0->acquire(dt::trString("other"), &holder));
}
