#include "discoveryTestSupport.h"

#include "hwLocatorTesseline/locatorDiscovery/udpSimpleService.h"
#include "support/inheritedDescriptors.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace discoveryTest;
using lfinder::udpSimpleService;

namespace {

struct arrival_t {
    bytes_t data;
    std::string address;
    unsigned short port = 0;
};

// A service on an ephemeral-ish port that keeps what it receives.
class UdpSimpleService : public ::testing::Test {
protected:
    std::unique_ptr<udpSimpleService> make(uint16_t port, lfinder::threadContextFactory_t factory = {},
                                           lfinder::stopPredicate_t predicate = {}) {
        return std::make_unique<udpSimpleService>(
            port,
            [this](const void* data, size_t n, const std::string& address, unsigned short from) {
                std::lock_guard<std::mutex> lock(mutex);
                const auto* b = static_cast<const uint8_t*>(data);
                arrivals.push_back({bytes_t(b, b + n), address, from});
            },
            std::move(factory), std::move(predicate));
    }
    std::vector<arrival_t> received() {
        std::lock_guard<std::mutex> lock(mutex);
        return arrivals;
    }

    std::mutex mutex;
    std::vector<arrival_t> arrivals;
};

} // namespace

TEST_F(UdpSimpleService, TakenPortMovesTheBindToTheNextOne) {
    loopbackUdp holder(33378, "0.0.0.0");
    ASSERT_EQ(holder.port(), 33378);
    auto service = make(33378);
    ASSERT_TRUE(kvTest::waitUntil([&] { return service->isBound(); }, 10));
    EXPECT_EQ(service->getPort(), 33379);
}

// Fault: the discovery socket was open without close-on-exec, so every
// program the station or a library started held its port, also across the
// station's restart. Now no child gets it.
TEST_F(UdpSimpleService, AChildHoldsNoneOfItsSocket) {
    auto service = make(33378);
    ASSERT_TRUE(kvTest::waitUntil([&] { return service->isBound(); }, 10));
    const std::vector<std::string> sockets = kvTest::socketsOnPort("udp", service->getPort());
    ASSERT_EQ(sockets.size(), 1u);
    for (const std::string& entry : kvTest::descriptorsAPlainChildInherits())
        EXPECT_FALSE(entry.ends_with(" -> " + sockets[0])) << entry;
}

TEST_F(UdpSimpleService, ReceivesWithSenderAndCutsLongDatagrams) {
    auto service = make(33378);
    ASSERT_TRUE(kvTest::waitUntil([&] { return service->isBound(); }, 10));
    loopbackUdp peer;
    bytes_t small = {1, 2, 3};
    bytes_t big(5000);
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = uint8_t(i * 7);
    ASSERT_TRUE(peer.sendTo(small, service->getPort()));
    ASSERT_TRUE(peer.sendTo(big, service->getPort()));
    ASSERT_TRUE(kvTest::waitUntil([&] { return received().size() == 2; }, 10));
    const auto got = received();
    EXPECT_EQ(got[0].data, small);
    EXPECT_EQ(got[0].address, "127.0.0.1");
    EXPECT_EQ(got[0].port, peer.port());
    EXPECT_EQ(got[1].data, bytes_t(big.begin(), big.begin() + 4096));
}

TEST_F(UdpSimpleService, QueuedDatagramsLeaveInQueueOrderAndAnUnusableAddressIsSkipped) {
    auto service = make(33378);
    loopbackUdp peer;
    // Two producers; each one's datagrams must keep their order, none is lost.
    std::thread other([&] {
        for (uint8_t i = 0; i < 20; ++i) {
            const uint8_t b[2] = {2, i};
            service->send(b, 2, "127.0.0.1", peer.port());
        }
    });
    for (uint8_t i = 0; i < 20; ++i) {
        const uint8_t b[2] = {1, i};
        service->send(b, 2, "127.0.0.1", peer.port());
        if (i == 10)
            service->send(b, 2, "", peer.port()); // dropped after a pause
    }
    other.join();
    int next[3] = {0, 0, 0};
    for (int n = 0; n < 40; ++n) {
        const bytes_t d = peer.receive();
        ASSERT_EQ(d.size(), 2u) << "datagram " << n;
        ASSERT_TRUE(d[0] == 1 || d[0] == 2);
        EXPECT_EQ(d[1], next[d[0]]++);
    }
    EXPECT_TRUE(peer.receive(300).empty());
}

TEST_F(UdpSimpleService, BroadcastAddressTextIsSent) {
    // The limited broadcast address is refused in the test network; the
    // subnet broadcast of loopback reaches a socket on all addresses.
    loopbackUdp peer(0, "0.0.0.0");
    auto service = make(33378);
    const uint8_t first[1] = {1}, second[1] = {2};
    service->send(first, 1, "255.255.255.255", peer.port());
    service->send(second, 1, "127.255.255.255", peer.port());
    const bytes_t d = peer.receive();
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(d[0], 2); // the refused one went first and did not block the queue
}

TEST_F(UdpSimpleService, StoppedOrRefusedContextNeverSends) {
    struct case_t {
        const char* name;
        bool emptyContext;
    };
    for (const case_t c : {case_t{"predicate turns true", false}, case_t{"factory returns nothing", true}}) {
        SCOPED_TRACE(c.name);
        loopbackUdp peer;
        std::atomic<bool> stop{false};
        std::atomic<bool> stopSeen{false};
        std::atomic<bool> factoryRan{false};
        auto service = make(
            33378,
            [&]() -> std::shared_ptr<void> {
                factoryRan = true;
                return c.emptyContext ? nullptr : std::make_shared<int>(1);
            },
            [&] {
                const bool stopped = stop.load();
                if (stopped)
                    stopSeen = true;
                return stopped;
            });
        ASSERT_TRUE(kvTest::waitUntil([&] { return factoryRan.load(); }, 10));
        if (!c.emptyContext) {
            ASSERT_TRUE(kvTest::waitUntil([&] { return service->isBound(); }, 10));
            stop = true;
            // The thread has asked and ends its slices: nothing runs its sends after.
            ASSERT_TRUE(kvTest::waitUntil([&] { return stopSeen.load(); }, 60));
        } else {
            EXPECT_FALSE(service->isBound());
        }
        const uint8_t b[1] = {9};
        service->send(b, 1, "127.0.0.1", peer.port());
        EXPECT_TRUE(peer.receive(500).empty());
    }
}
