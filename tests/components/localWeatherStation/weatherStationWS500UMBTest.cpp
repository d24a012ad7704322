#include "components/appComponentsController.h"
#include "components/localWeatherStation/umbFrames.h"
#include "components/localWeatherStation/weatherStationWS500UMB.h"
#include "components/componentsTestSupport.h"
#include "stationTestSupport.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/tableDescriptorHandlerStd.h"
#include "support/ptyPair.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

namespace {

using bytes_t = std::vector<uint8_t>;

struct entry_t {
    uint8_t status;
    uint16_t channel;
    uint8_t type;
    bytes_t value;
};

// A reply to command 0x2F as the station sends it.
bytes_t reply(const std::vector<entry_t>& entries, uint8_t status = 0) {
    bytes_t data{0x2F, 0x10, status, static_cast<uint8_t>(entries.size())};
    for (const auto& e : entries) {
        data.push_back(static_cast<uint8_t>(4 + e.value.size()));
        data.push_back(e.status);
        data.push_back(static_cast<uint8_t>(e.channel));
        data.push_back(static_cast<uint8_t>(e.channel >> 8));
        data.push_back(e.type);
        data.insert(data.end(), e.value.begin(), e.value.end());
    }
    bytes_t frame{0x01, 0x10, 0x01, 0xF0, 0x01, 0x70, static_cast<uint8_t>(data.size()), 0x02};
    frame.insert(frame.end(), data.begin(), data.end());
    frame.push_back(0x03);
    const uint16_t crc = comps::umb::checksum(frame.data(), frame.size());
    frame.push_back(static_cast<uint8_t>(crc));
    frame.push_back(static_cast<uint8_t>(crc >> 8));
    frame.push_back(0x04);
    return frame;
}

bytes_t floatBytes(float v) {
    bytes_t b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

// Every good reply's values, in order.
std::vector<comps::umb::channelValues_t> receive(const bytes_t& input) {
    comps::umb::frameReceiver receiver;
    std::vector<comps::umb::channelValues_t> replies;
    // In pieces, as the port hands them over.
    for (size_t i = 0; i < input.size(); i += 100) {
        const size_t n = std::min<size_t>(100, input.size() - i);
        receiver.append(input.data() + i, n);
        receiver.process([&](const comps::umb::channelValues_t& v) { replies.push_back(v); });
    }
    return replies;
}

TEST(umbFrames, RequestAndChecksum) {
    const bytes_t expected{0x01, 0x10, 0x01, 0x70, 0x01, 0xF0, 0x0D, 0x02, 0x2F, 0x10, 0x05, 0x64, 0x00,
                           0xC8, 0x00, 0x2C, 0x01, 0x90, 0x01, 0xF4, 0x01, 0x03, 0x03, 0x56, 0x04};
    EXPECT_EQ(comps::weatherStationWS500UMB::request(), expected);
    const char* check = "123456789";
    EXPECT_EQ(comps::umb::checksum(reinterpret_cast<const uint8_t*>(check), 9), 0x6F91);
}

TEST(umbFrames, ChannelEntriesDecode) {
    struct replyCase_t {
        const char* name;
        bytes_t frame;
        std::vector<comps::umb::channelValues_t> expected;
    };
    const replyCase_t cases[] = {
        {"float and signed 16 bits",
         reply({{0, 100, 0x16, {0x00, 0x00, 0x20, 0x41}}, {0, 300, 0x13, {0x18, 0xFC}}}),
         {{{100, 10.0}, {300, -1000.0}}}},
        {"every type", reply({{0, 1, 0x10, {200}}, {0, 2, 0x11, {0xFF}}, {0, 3, 0x12, {0x10, 0x27}},
                              {0, 4, 0x14, {1, 0, 1, 0}}, {0, 5, 0x15, {0xFE, 0xFF, 0xFF, 0xFF}},
                              {0, 6, 0x17, {0, 0, 0, 0, 0, 0, 0xF8, 0x3F}}}),
         {{{1, 200}, {2, -1}, {3, 10000}, {4, 65537}, {5, -2}, {6, 1.5}}}},
        {"no channels", reply({}), {{}}},
        {"station failure", reply({{0, 100, 0x16, floatBytes(1)}}, 0x10), {}},
        {"second entry failed", reply({{0, 100, 0x16, floatBytes(2)}, {1, 200, 0x16, floatBytes(3)},
                                       {0, 300, 0x16, floatBytes(4)}}),
         {{{100, 2.0}}}},
        {"unknown type counts but gives nothing", reply({{0, 100, 0x30, {1, 2}}, {0, 200, 0x10, {7}}}),
         {{{200, 7.0}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(receive(c.frame), c.expected);
    }
}

TEST(umbFrames, ForeignBytesArePassedOverByteByByte) {
    const bytes_t good = reply({{0, 200, 0x16, floatBytes(55)}});
    bytes_t corrupt = good;
    corrupt[corrupt.size() - 2] ^= 0xFF; // checksum
    // A frame start whose length byte is 255: examined once its 267 bytes are there.
    bytes_t fakeStart{0x01, 0x10, 0, 0, 0, 0, 0xFF, 0x02, 0x2F};
    bytes_t input{0x55, 0x01, 0x02, 0xAA};
    input.insert(input.end(), corrupt.begin(), corrupt.end());
    input.insert(input.end(), good.begin(), good.end());
    input.insert(input.end(), fakeStart.begin(), fakeStart.end());
    input.resize(input.size() + 300, 0x00);
    input.insert(input.end(), good.begin(), good.end());
    const auto replies = receive(input);
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_EQ(replies[0], (comps::umb::channelValues_t{{200, 55.0}}));
    EXPECT_EQ(replies[1], replies[0]);
}

TEST(umbFrames, BytesBeyondTheRingAreLost) {
    comps::umb::frameReceiver receiver;
    const bytes_t noise(2000, 0x00);
    receiver.append(noise.data(), noise.size());
    EXPECT_EQ(receiver.buffered(), 1022u);
}

// The worker waits for the application to run; the poll steps run here.
class testStation : public comps::weatherStationWS500UMB {
public:
    using weatherStationWS500UMB::pollStep;
    using weatherStationWS500UMB::weatherStationWS500UMB;
};

class ws500Test : public kvTest::componentsAppTest {};

TEST_F(ws500Test, EachInstanceKeepsItsOwnRhythm) {
    makeApp();
    auto a = std::make_shared<testStation>(*app_);
    auto b = std::make_shared<testStation>(*app_);
    kvTest::memoryEndpoint portA, portB;
    a->pollStep(portA, true);
    b->pollStep(portB, true);
    a->pollStep(portA, false);
    b->pollStep(portB, false);
    EXPECT_EQ(portA.writes.size(), 1u);
    EXPECT_EQ(portB.writes.size(), 1u) << "one station's request must not postpone the other's";
}

TEST_F(ws500Test, RepliesReachTheTargetSessions) {
    makeApp(2);
    auto station = std::make_shared<testStation>(*app_);
    ASSERT_TRUE(station->setUidLoadConfig("W1"));
    kvTest::memoryEndpoint port;
    const bytes_t answer = reply({{0, 100, 0x16, floatBytes(-5.5f)}, {0, 200, 0x16, floatBytes(80)},
                                  {0, 300, 0x16, floatBytes(990)}, {0, 400, 0x16, floatBytes(3)},
                                  {0, 500, 0x16, floatBytes(180)}});
    port.deviceWrite(answer.data(), answer.size());
    station->pollStep(port, true);
    const auto first = kvTest::localWeatherOf(*app_->getSession(0));
    const auto second = kvTest::localWeatherOf(*app_->getSession(1));
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(second.size(), 1u);
    EXPECT_DOUBLE_EQ(first[0].temperature, -5.5);
    EXPECT_DOUBLE_EQ(first[0].humidity, 80);
    EXPECT_DOUBLE_EQ(first[0].pressureMeasured, 990);
    EXPECT_DOUBLE_EQ(first[0].wind.speed, 3);
    EXPECT_DOUBLE_EQ(first[0].wind.dirGrad, 180);
    EXPECT_EQ(first[0].systemTime, second[0].systemTime);

    // A removed session as target: the reading is dropped.
    station->getOptions()->setString("targetsess", "msess7", false);
    port.deviceWrite(answer.data(), answer.size());
    station->pollStep(port, false);
    EXPECT_EQ(kvTest::localWeatherOf(*app_->getSession(0)).size(), 1u);
    station->getOptions()->setString("targetsess", "msess1", false);
    port.deviceWrite(answer.data(), answer.size());
    station->pollStep(port, false);
    EXPECT_EQ(kvTest::localWeatherOf(*app_->getSession(0)).size(), 1u);
    EXPECT_EQ(kvTest::localWeatherOf(*app_->getSession(1)).size(), 2u);
}

// The whole road: both components made from the table, the station on a
// pseudo-terminal polled by its worker.
TEST_F(ws500Test, StationOnAPseudoTerminalFillsTheSession) {
    kvTest::ptyPair device;
    ASSERT_TRUE(device.ok());
    makeApp(1, {{"compOpts.P1.path", device.slavePath()},
                {"compOpts.S1.connection", comps::componentsController::comPortPath("comp.sysCport", "roof port")}});
    setRows({{"comp.sysCport", "P1", "roof port"}, {"comp.ws500", "S1", "roof station"}});
    app_->run();
    const bytes_t request = comps::weatherStationWS500UMB::request();
    EXPECT_EQ(device.receive(request.size(), 30000), request);
    ASSERT_TRUE(device.send(reply({{0, 100, 0x16, floatBytes(21.25f)}})));
    ASSERT_TRUE(kvTest::waitUntil([&] { return !kvTest::localWeatherOf(*app_->getSession(0)).empty(); }, 30));
    const auto weather = kvTest::localWeatherOf(*app_->getSession(0));
    EXPECT_DOUBLE_EQ(weather[0].temperature, 21.25);
    EXPECT_EQ(weather[0].sourceNameText(), "roof station");

    // Deleting the station's row while its worker runs its rounds returns.
    auto erase = std::async(std::launch::async, [this] { controller().table()->removeRow(1); });
    ASSERT_EQ(erase.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_EQ(controller().components().size(), 1u);
}

} // namespace
