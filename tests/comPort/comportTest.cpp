#include "comPort/comport.h"
#include "support/ptyPair.h"

#include <gtest/gtest.h>

#include <termios.h>

#include <memory>
#include <vector>

namespace {

// A minimal endpoint over a system port, as the components build theirs.
class portEndpoint : public cport::comPortInterface {
public:
    explicit portEndpoint(std::string path) : path_(std::move(path)) {}
    ~portEndpoint() override { slot_.detach(); }
    size_t deviceWrite(const uint8_t*, size_t) override { return 0; }
    size_t write(const uint8_t* data, size_t length) override { return port.write(data, length); }
    size_t read(uint8_t* buffer, size_t maxLength) override { return port.read(buffer, maxLength); }
    size_t deviceRead(uint8_t*, size_t) override { return 0; }
    bool setConfig(const cport::cpConfiguration& c) override { return port.setConfig(c); }
    size_t deviceDeliver(const uint8_t*, size_t) override { return 0; }
    std::shared_ptr<cport::comportHandle> acquire(const dt::trString& owner, dt::trString* error) override {
        return slot_.take(this, owner, error, [this](dt::trString*) { return port.open(path_); });
    }
    bool isOpen() override { return port.isOpen(); }
    void release() override {
        ++releases;
        slot_.drop([this] { port.close(); });
    }
    dt::trString title() const override { return dt::trString("Test port", "test"); }

    cport::comport port;
    int releases = 0;
    std::string path_;

private:
    cport::handleSlot slot_;
};

// What the endpoint's client read until count bytes came; bounded by the reads' own wait.
std::vector<uint8_t> readFrom(cport::comPortInterface& endpoint, size_t count) {
    std::vector<uint8_t> got;
    for (int i = 0; i < 2000 && got.size() < count; ++i) {
        uint8_t buffer[3];
        const size_t n = endpoint.read(buffer, sizeof buffer);
        EXPECT_LE(n, sizeof buffer);
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

class serialEndpointTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(pty.ok()); }

    termios lineSettings() const {
        termios t{};
        EXPECT_EQ(::tcgetattr(pty.master(), &t), 0);
        return t;
    }

    kvTest::ptyPair pty;
    const dt::trString station{"Local weather station", "comps::weatherStationWS500UMB"};
};

TEST_F(serialEndpointTest, ConfigurationSetsTheLine) {
    struct lineCase_t {
        cport::cpConfiguration configuration;
        speed_t speed;
        tcflag_t parityBits; // the pseudo-terminal's driver drops PARENB: INPCK tells parity on

        bool twoStopBits;
    };
    const lineCase_t cases[] = {
        {{19200, 8, 1, 0}, B19200, 0, false},
        {{9600, 8, 3, 1}, B9600, INPCK, true},
        {{9600, 8, 0, 2}, B9600, INPCK | PARODD, false},
        {{115200, 8, 2, 3}, B115200, INPCK | CMSPAR, true}, // one and a half stop bits become two
        {{4800, 8, 1, 7}, B4800, INPCK | CMSPAR | PARODD, false},
    };
    cport::comport port;
    ASSERT_TRUE(port.open(pty.slavePath()));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.configuration.baudRate);
        ASSERT_TRUE(port.setConfig(c.configuration));
        const termios t = lineSettings();
        EXPECT_EQ(::cfgetospeed(&t), c.speed);
        EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
        EXPECT_EQ((t.c_cflag & (PARODD | CMSPAR)) | (t.c_iflag & INPCK), c.parityBits);
        EXPECT_EQ((t.c_cflag & CSTOPB) != 0, c.twoStopBits);
    }
}

TEST_F(serialEndpointTest, BytesTravelBothWays) {
    portEndpoint endpoint(pty.slavePath());
    auto handle = endpoint.acquire(station, nullptr);
    ASSERT_TRUE(handle);
    ASSERT_TRUE(endpoint.setConfig({19200, 8, 1, 0}));
    const std::vector<uint8_t> out{0x01, 0x10, 0x00, 0xFF, 0x04};
    EXPECT_EQ(endpoint.write(out.data(), out.size()), out.size());
    EXPECT_EQ(pty.receive(out.size()), out);

    const std::vector<uint8_t> in{0x55, 0x00, 0xAA, 0x0D, 0x0A};
    ASSERT_TRUE(pty.send(in));
    EXPECT_EQ(readFrom(endpoint, in.size()), in);
}

TEST_F(serialEndpointTest, SecondAcquireNamesTheHolder) {
    portEndpoint endpoint(pty.slavePath());
    auto first = endpoint.acquire(station, nullptr);
    ASSERT_TRUE(first);
    dt::trString error;
    EXPECT_FALSE(endpoint.acquire(dt::trString("Controller API", "x"), &error));
    EXPECT_EQ(error, station);
    first.reset();
    EXPECT_EQ(endpoint.releases, 1);
    EXPECT_FALSE(endpoint.isOpen());
    EXPECT_TRUE(endpoint.acquire(station, nullptr));
}

// A holder lets go, a new holder takes the port, then the old handle dies:
// the new holder keeps the port and its data.
TEST_F(serialEndpointTest, AHandleLetGoOfLeavesTheNextHolderAlone) {
    struct letGoCase_t {
        const char* name;
        void (*letGo)(portEndpoint&, cport::comportHandle&);
    };
    const letGoCase_t cases[] = {
        {"the holder releases its handle", [](portEndpoint&, cport::comportHandle& h) { h.release(); }},
        {"the endpoint releases the port", [](portEndpoint& e, cport::comportHandle&) { e.release(); }},
    };
    const dt::trString next("Controller API", "x");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        portEndpoint endpoint(pty.slavePath());
        auto old = endpoint.acquire(station, nullptr);
        ASSERT_TRUE(old);
        c.letGo(endpoint, *old);
        EXPECT_FALSE(old->isOpen());
        auto holder = endpoint.acquire(next, nullptr);
        ASSERT_TRUE(holder);
        old.reset();

        EXPECT_EQ(endpoint.releases, 1);
        EXPECT_TRUE(endpoint.isOpen());
        EXPECT_TRUE(holder->isOpen());
        dt::trString error;
        EXPECT_FALSE(endpoint.acquire(station, &error));
        EXPECT_EQ(error, next);
        ASSERT_TRUE(endpoint.setConfig({19200, 8, 1, 0}));
        const std::vector<uint8_t> in{0x31, 0x32, 0x0D};
        ASSERT_TRUE(pty.send(in));
        EXPECT_EQ(readFrom(endpoint, in.size()), in);

        // The new holder's own release still frees the port.
        holder.reset();
        EXPECT_EQ(endpoint.releases, 2);
        EXPECT_FALSE(endpoint.isOpen());
    }
}

TEST_F(serialEndpointTest, EmptyReadReturnsAtOnce) {
    cport::comport port;
    ASSERT_TRUE(port.open(pty.slavePath()));
    ASSERT_TRUE(port.setConfig({19200, 8, 1, 0}));
    uint8_t buffer[16];
    // Bounded: a read that waited for data would never end here.
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(port.read(buffer, sizeof buffer), 0u);
    EXPECT_TRUE(port.isOpen());
}

TEST_F(serialEndpointTest, DeviceGoneClosesThePortAndTheClientAcquiresAgain) {
    portEndpoint endpoint(pty.slavePath());
    auto handle = endpoint.acquire(station, nullptr);
    ASSERT_TRUE(handle);
    ASSERT_TRUE(endpoint.setConfig({19200, 8, 1, 0}));
    pty.closeKeeper();
    pty.closeDevice();
    uint8_t buffer[16];
    EXPECT_EQ(endpoint.read(buffer, sizeof buffer), 0u);
    EXPECT_FALSE(endpoint.isOpen());
    EXPECT_FALSE(handle->isOpen());
    EXPECT_EQ(endpoint.read(buffer, sizeof buffer), 0u);
    EXPECT_EQ(endpoint.write(buffer, 1), 0u);

    // The client drops its handle and acquires again, here on a new device.
    handle.reset();
    kvTest::ptyPair replacement;
    ASSERT_TRUE(replacement.ok());
    endpoint.path_ = replacement.slavePath();
    handle = endpoint.acquire(station, nullptr);
    ASSERT_TRUE(handle);
    EXPECT_TRUE(handle->isOpen());
}

TEST_F(serialEndpointTest, OpenFailuresLeaveThePortClosed) {
    cport::comport port;
    EXPECT_FALSE(port.open("-"));
    EXPECT_FALSE(port.isOpen());
    EXPECT_FALSE(port.setConfig({19200, 8, 1, 0}));
    EXPECT_FALSE(port.open("/dev/null")); // no terminal
    ASSERT_TRUE(port.open(pty.slavePath()));
    EXPECT_FALSE(port.setConfig({12345, 8, 1, 0})); // no such speed: the port closes
    EXPECT_FALSE(port.isOpen());
}

// A handle outliving its endpoint, held to the end or let go of by the
// endpoint before: under the address sanitizer a call into the gone endpoint
// fails here.
TEST(handleTest, HandleOutlivingItsEndpointReachesNothing) {
    kvTest::ptyPair pty;
    ASSERT_TRUE(pty.ok());
    for (const bool letGo : {false, true}) {
        SCOPED_TRACE(letGo ? "let go of by the endpoint" : "held");
        std::shared_ptr<cport::comportHandle> handle;
        {
            portEndpoint endpoint(pty.slavePath());
            handle = endpoint.acquire(dt::trString("holder"), nullptr);
            ASSERT_TRUE(handle);
            if (letGo)
                endpoint.release();
        }
        EXPECT_FALSE(handle->isOpen());
        handle->release();
        handle.reset();
    }
}

} // namespace
