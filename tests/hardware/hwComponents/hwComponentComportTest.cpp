// The serial line a hardware set offers as an endpoint, on its own: one
// holder at a time, the device side's feeding and draining, the byte
// statistics and what a holder that outlives the port still reaches.
#include "hardware/hwComponents/hwComponentComport.h"

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

namespace {

using hardware::hwComponentComport;

std::vector<uint8_t> bytes(size_t n) {
    std::vector<uint8_t> v(n);
    std::iota(v.begin(), v.end(), uint8_t(1));
    return v;
}

// Records the signals the device class gets.
class signalledPort : public hwComponentComport {
public:
    using hwComponentComport::hwComponentComport;
    int tx = 0;
    int rx = 0;

protected:
    void onTxData() override { ++tx; }
    void onRxData() override { ++rx; }
};

} // namespace

TEST(hwComponentComportTest, Identity) {
    hwComponentComport port({}, "sport0");
    EXPECT_EQ(port.getClassName(), "spport");
    EXPECT_EQ(port.getTypeName(), "spport");
    EXPECT_EQ(port.getName(), "sport0");
    EXPECT_EQ(port.getDescription(), dt::trString("Embedded serial port", "hardware::hwComponentComport"));
    EXPECT_EQ(port.title(), port.getDescription());
    cport::cpConfiguration line;
    EXPECT_FALSE(port.setConfig(line));
    EXPECT_FALSE(port.getConfig(line));
}

TEST(hwComponentComportTest, OneHolderAtATime) {
    hwComponentComport port({}, "sport0");
    EXPECT_FALSE(port.isOpen());
    auto first = port.acquire(dt::trString("station A", "ctx A"), nullptr);
    ASSERT_TRUE(first);
    EXPECT_TRUE(port.isOpen());
    EXPECT_TRUE(first->isOpen());

    dt::trString holder;
    EXPECT_FALSE(port.acquire(dt::trString("station B", "ctx B"), &holder));
    EXPECT_EQ(holder, dt::trString("station A", "ctx A"));
    EXPECT_FALSE(port.acquire(dt::trString("station B"), nullptr));

    first.reset();
    EXPECT_FALSE(port.isOpen());
    auto second = port.acquire(dt::trString("station B"), &holder);
    ASSERT_TRUE(second);
    // An explicit release frees the port though the handle lives.
    port.release();
    EXPECT_FALSE(port.isOpen());
    EXPECT_TRUE(port.acquire(dt::trString("station C"), nullptr));
}

TEST(hwComponentComportTest, ClientAndDeviceSides) {
    signalledPort port({}, "sport1");
    const auto data = bytes(100);

    // Nobody holds the port: received bytes are dropped and not counted.
    EXPECT_EQ(port.deviceDeliver(data.data(), data.size()), 0u);
    EXPECT_EQ(port.rx, 0);
    hwStatusItem item;
    std::vector<hwStatusPoint> points;
    ASSERT_TRUE(port.getStatusValue(item, points, 10, 1));
    EXPECT_EQ(item.caption, dt::trString("Receive bytes", "hardware::hwComponentComport"));
    EXPECT_EQ(item.value, 0.0);

    auto handle = port.acquire(dt::trString("test"), nullptr);
    ASSERT_TRUE(handle);
    EXPECT_EQ(port.deviceDeliver(data.data(), 60), 60u);
    EXPECT_EQ(port.rx, 1);
    std::vector<uint8_t> got(100);
    EXPECT_EQ(port.read(got.data(), got.size()), 60u);
    EXPECT_TRUE(std::equal(got.begin(), got.begin() + 60, data.begin()));
    EXPECT_EQ(port.read(got.data(), got.size()), 0u);

    // The holder writes: the device is told, and counts before it drains.
    EXPECT_EQ(port.write(data.data(), 40), 40u);
    EXPECT_EQ(port.tx, 1);
    EXPECT_EQ(port.deviceRead(nullptr, 0), 40u);
    EXPECT_EQ(port.deviceRead(nullptr, 0), 40u);
    EXPECT_EQ(port.deviceRead(got.data(), 25), 25u);
    EXPECT_EQ(port.deviceRead(nullptr, 0), 15u);
    // A zero-length write still signals; the settings of a device's port go that way.
    EXPECT_EQ(port.write(nullptr, 0), 0u);
    EXPECT_EQ(port.tx, 2);

    ASSERT_TRUE(port.getStatusValue(item, points, 10, 0));
    EXPECT_EQ(item.caption, dt::trString("Transmit bytes", "hardware::hwComponentComport"));
    EXPECT_EQ(item.value, 40.0);
    ASSERT_TRUE(port.getStatusValue(item, points, 10, 1));
    EXPECT_EQ(item.value, 60.0);
}

TEST(hwComponentComportTest, FullBuffersTakeWhatFits) {
    signalledPort port({}, "sport0");
    auto handle = port.acquire(dt::trString("test"), nullptr);
    const auto data = bytes(hwComponentComport::bufferSize + 100);
    const size_t room = hwComponentComport::bufferSize - 2;
    EXPECT_EQ(port.write(data.data(), data.size()), room);
    EXPECT_EQ(port.tx, 1);
    // Full: nothing taken, nothing signalled, the caller retries later.
    EXPECT_EQ(port.write(data.data(), 10), 0u);
    EXPECT_EQ(port.tx, 1);
    EXPECT_EQ(port.deviceWrite(data.data(), data.size()), room);
    EXPECT_EQ(port.deviceWrite(data.data(), 10), 0u);
    EXPECT_EQ(port.rx, 1);
}

TEST(hwComponentComportTest, StatusHistories) {
    hwComponentComport port({}, "sport0");
    EXPECT_EQ(port.getStatusValuesCount(), 2);
    hwStatusItem item;
    std::vector<hwStatusPoint> points;
    EXPECT_FALSE(port.getStatusValue(item, points, 10, 2));
    EXPECT_EQ(item.unit, dt::trString("Bytes", "hardware::hwComponentComport"));

    auto handle = port.acquire(dt::trString("test"), nullptr);
    const auto data = bytes(30);
    port.write(data.data(), 30);
    port.pollStatus();
    port.write(data.data(), 10);
    port.deviceDeliver(data.data(), 5);
    port.pollStatus();
    points.clear();
    item = hwStatusItem();
    ASSERT_TRUE(port.getStatusValue(item, points, 10, 0));
    // Shown as whole bytes with their unit.
    EXPECT_EQ(item.decimals, 0);
    EXPECT_EQ(item.unit, dt::trString("Bytes", "hardware::hwComponentComport"));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].value, 10.0); // newest first: the bytes of each interval
    EXPECT_EQ(points[1].value, 30.0);
    EXPECT_EQ(item.minimum, 10.0);
    EXPECT_EQ(item.maximum, 30.0);
    points.clear();
    item = hwStatusItem();
    ASSERT_TRUE(port.getStatusValue(item, points, 10, 1));
    EXPECT_EQ(item.decimals, 0);
    EXPECT_EQ(item.unit, dt::trString("Bytes", "hardware::hwComponentComport"));
    ASSERT_EQ(points.size(), 2u);
    EXPECT_EQ(points[0].value, 5.0);
    EXPECT_EQ(points[1].value, 0.0);

    for (int i = 0; i < 2001; ++i)
        port.pollStatus();
    for (int index : {0, 1}) {
        points.clear();
        ASSERT_TRUE(port.getStatusValue(item, points, 5000, index));
        EXPECT_EQ(points.size(), hwComponentComport::historyMax);
    }
}

TEST(hwComponentComportTest, AHolderOutlivingThePortReachesNothing) {
    auto port = std::make_unique<hwComponentComport>(std::weak_ptr<hardware::zmBaseStationHardware>(), "sport0");
    auto handle = port->acquire(dt::trString("test"), nullptr);
    ASSERT_TRUE(handle);
    port.reset();
    EXPECT_FALSE(handle->isOpen());
    handle->release(); // must not reach the destroyed port
    handle.reset();
}
