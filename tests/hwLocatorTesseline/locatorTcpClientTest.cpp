/*
 * Runs locatorTcpClient against sockets on the loopback interface and checks how it connects, logs
 * in, retries and sends. Most tests start a locatorPeer, build a client on its port with
 * makeClient and then poll loggedIn through waitUntil, because the client gets there on its own
 * and at its own pace. The client's counters of cycles, connects, timeouts and polls show how it
 * reached a state, so a test can tell one clean reconnect from several. Two tests use a bare
 * listener instead of the peer: one to collect the bytes sent, the other to leave a connect
 * unanswered.
 */
#include "locatorPeer.h"

#include "hwLocatorTesseline/locatorTcpClient.h"
#include "locatorControlProtocol/lcp/conns/clientTools/connParameters.h"
#include "locatorControlProtocol/lcp/proto/telemetryReceiver.h"
#include "support/inheritedDescriptors.h"
#include "support/traceLog.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <algorithm>

using kvTest::waitUntil;
using locatorTest::locatorPeer;
using ltcp::locatorTcpClient;

namespace {

// The count is atomic because the callback adds to it while the test's own thread polls it.
struct sampleCounter : lcp::telemetryReceiver {
    void telemetrySamples(const std::vector<int16_t>& samples, int32_t) override { count += samples.size(); }
    std::atomic<size_t> count{0};
};

// The null pointer and the empty weak_ptr mean that no station hardware takes part. Every test in
// these cases keeps the default key.
std::unique_ptr<locatorTcpClient> makeClient(const std::string& host, uint16_t port,
                                             const std::string& key = "peer-key") {
    auto client = std::make_unique<locatorTcpClient>(host, port, nullptr,
                                                     std::weak_ptr<hardware::zmBaseStationHardware>());
    client->setAuthKey(key);
    return client;
}

// The order matters: getConnParameters() is dereferenced only after isReady() has returned true.
// Tests that reconnect must not rely on this alone, since it can still hold for the old
// connection.
bool loggedIn(locatorTcpClient& client) {
    return client.isReady() && client.getConnParameters()->isLoaded() && client.isCompleted();
}

// A port nothing listens on: bound once, then released.
uint16_t deadPort() {
    // The number is read before the listener is destroyed at the return, so the caller gets a port
    // whose socket is already gone.
    lcpTest::loopbackListener listener;
    return listener.port();
}

size_t countLines(const kvTest::traceLog& log, const std::string& part) {
    // Works on its own copy, so both iterators belong to one container even if the client logs
    // meanwhile. A message counts once, however often it contains the text.
    const auto messages = log.messages();
    return size_t(std::count_if(messages.begin(), messages.end(),
                                [&](const std::string& m) { return m.find(part) != std::string::npos; }));
}

} // namespace

TEST(LocatorTcpClient, ConnectsLogsInLoadsTreesAndReceivesTelemetry) {
    // An address, a name and an empty host must all lead to the peer on this machine. Each pass
    // has its own peer and client, so no connection carries over.
    for (const char* host : {"127.0.0.1", "localhost", ""}) {
        SCOPED_TRACE(host);
        locatorPeer peer;
        sampleCounter receiver;
        auto client = makeClient(host, peer.port());
        // Set before the login is awaited. The receiver is declared before the client, so it
        // outlives the client even when an ASSERT leaves the test early.
        client->setTelemetryReceiver(&receiver);
        ASSERT_TRUE(waitUntil([&] { return loggedIn(*client); }, 60));
        EXPECT_EQ(client->connectsMade(), 1u);
        lcp::paramBinding azimuth(lcp::operational, "loc.az.c");
        // The -1000.0 passed in differs from the expected 120.0, so a lookup that merely handed it
        // back would fail here.
        EXPECT_EQ(client->getConnParameters()->getBoundValue(azimuth, -1000.0), 120.0);
        peer.streamTelemetry(48000);
        EXPECT_TRUE(waitUntil([&] { return receiver.count.load() >= 4800; }, 60));
        peer.streamTelemetry(0);
        // Destroyed while the receiver and the peer still exist, so no late samples can reach a
        // receiver that is gone.
        client.reset();
    }
}

// Fault: the connection to the locator was open without close-on-exec, so a
// program the station or a library started held it. Now no child gets it.
TEST(LocatorTcpClient, AChildHoldsNoneOfTheConnection) {
    locatorPeer peer;
    auto client = makeClient("127.0.0.1", peer.port());
    ASSERT_TRUE(waitUntil([&] { return loggedIn(*client); }, 60));
    // The client's end: the one connected to the peer's port (the peer's own end has it as its local port).
    const std::vector<std::string> sockets = kvTest::socketsOnPort("tcp", peer.port(), true);
    // Must be an ASSERT, because sockets[0] is used below.
    ASSERT_EQ(sockets.size(), 1u);
    // Matching from the arrow to the end of the entry compares the whole socket name, so a longer
    // name with the same ending does not count.
    for (const std::string& entry : kvTest::descriptorsAPlainChildInherits())
        EXPECT_FALSE(entry.ends_with(" -> " + sockets[0])) << entry;
}

TEST(LocatorTcpClient, PeerCloseStartsANewCycleAndLogsInAgain) {
    locatorPeer peer;
    auto client = makeClient("127.0.0.1", peer.port());
    ASSERT_TRUE(waitUntil([&] { return loggedIn(*client); }, 60));
    // Read after the login as a baseline, so that only cycles begun after the hang-up are counted.
    const uint32_t cycles = client->cyclesStarted();
    peer.hangUp();
    // The second connection is awaited first; right after hangUp() the client may not have noticed
    // yet, and loggedIn could still be true for the old connection.
    ASSERT_TRUE(waitUntil([&] { return peer.connections() == 2; }, 60));
    ASSERT_TRUE(waitUntil([&] { return loggedIn(*client); }, 60));
    EXPECT_EQ(client->cyclesStarted(), cycles + 1);
    EXPECT_EQ(client->connectsMade(), 2u);
}

TEST(LocatorTcpClient, EndpointChangeStartsOneNewCycle) {
    locatorPeer first;
    locatorPeer second;
    auto client = makeClient("127.0.0.1", first.port());
    ASSERT_TRUE(waitUntil([&] { return loggedIn(*client); }, 60));
    const uint32_t cycles = client->cyclesStarted();

    client->setHost("127.0.0.1"); // the same text: nothing happens
    client->setPort(second.port());
    // Both conditions are needed: loggedIn by itself may still describe the first peer just after
    // the port was changed.
    ASSERT_TRUE(waitUntil([&] { return second.connections() == 1 && loggedIn(*client); }, 60));
    // One more cycle covers both setters; had the unchanged host started one as well, the count
    // could be two higher.
    EXPECT_EQ(client->cyclesStarted(), cycles + 1);
    EXPECT_EQ(first.connections(), 1);
    EXPECT_EQ(client->getPort(), second.port());
}

TEST(LocatorTcpClient, PortZeroIdlesUntilAPortIsSet) {
    locatorPeer peer;
    auto client = makeClient("127.0.0.1", 0);
    // Some looks at the port, however slowly they come.
    ASSERT_TRUE(waitUntil([&] { return client->waitPolls() >= 6; }, 60));
    // The polls show that the worker is alive and looking, so zero cycles means it chose not to
    // try.
    EXPECT_EQ(client->cyclesStarted(), 0u);
    EXPECT_EQ(peer.connections(), 0);
    client->setPort(peer.port());
    EXPECT_TRUE(waitUntil([&] { return loggedIn(*client); }, 60));
}

TEST(LocatorTcpClient, AbsentLocatorIsRetriedWithGrowingPausesAndLoggedOnce) {
    kvTest::traceLog log({"lcpTcp"});
    auto client = makeClient("127.0.0.1", deadPort());
    // Pauses of 50, 100, 200 and 400 ms lie between these cycles.
    ASSERT_TRUE(waitUntil([&] { return client->cyclesStarted() >= 5; }, 60));
    // Ten polls of 50 ms: the next pauses are 0.8 s and 1.6 s (16 and 32
    // polls); without them this would be ten more cycles.
    const uint32_t polls = client->waitPolls();
    ASSERT_TRUE(waitUntil([&] { return client->waitPolls() >= polls + 10; }, 60));
    // Ten polls fit into a pause of 16, so at most one pause ends among them, giving 6 cycles
    // after 5. The limit of 7 leaves room for a cycle begun before the polls were read.
    EXPECT_LE(client->cyclesStarted(), 7u);
    // Several cycles went to the same endpoint, yet the attempt and its error are each logged
    // once; the new port below brings the second "Trying " line.
    EXPECT_EQ(countLines(log, "Trying "), 1u);
    EXPECT_EQ(countLines(log, "Connect error: "), 1u);
    EXPECT_EQ(client->connectsMade(), 0u);

    // A locator appearing on a new port is reached at once, and its
    // connection is logged.
    locatorPeer peer;
    client->setPort(peer.port());
    ASSERT_TRUE(waitUntil([&] { return loggedIn(*client); }, 60));
    EXPECT_EQ(countLines(log, "Trying "), 2u);
    EXPECT_TRUE(log.has("Connected to 127.0.0.1:" + std::to_string(peer.port())));
}

TEST(LocatorTcpClient, UnresolvableHostLeavesTheWorkerRunning) {
    locatorPeer peer;
    // Names under .invalid are reserved and never resolve, so the failure does not depend on the
    // network. A second cycle shows that the first failed lookup did not end the worker.
    auto client = makeClient("no-such-locator.invalid", peer.port());
    ASSERT_TRUE(waitUntil([&] { return client->cyclesStarted() >= 2; }, 60));
    EXPECT_EQ(peer.connections(), 0);
    client->setHost("127.0.0.1");
    EXPECT_TRUE(waitUntil([&] { return loggedIn(*client); }, 60));
}

TEST(LocatorTcpClient, BurstLargerThanTheSendBufferLeavesWholeAndInOrder) {
    std::vector<uint8_t> stream;
    lcpTest::loopbackListener listener;
    auto client = makeClient("127.0.0.1", listener.port());
    const int fd = listener.accept(30000);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(waitUntil([&] { return client->connectsMade() == 1; }, 30));
    // Not a multiple of the buffer size, so the burst cannot leave in full buffers alone and a
    // short rest of 123 bytes must follow.
    std::vector<uint8_t> burst(3 * locatorTcpClient::bufferSize + 123);
    // The pattern shifts by one with each 256 bytes: blocks start with 0, 1, 2 and so on. A plain
    // repeating pattern would hide a lost, doubled or swapped block.
    for (size_t i = 0; i < burst.size(); ++i)
        burst[i] = uint8_t(i * 31 + i / 256);
    // Nothing has been read from the other end yet, and still the write must accept the whole
    // burst.
    ASSERT_EQ(client->getIoAdapter()->write(burst.data(), burst.size()), burst.size());
    std::vector<uint8_t> buffer(65536);
    const auto found = [&] {
        // Searching the stream lets other bytes of the client come before or after the burst, but
        // none inside it.
        return std::search(stream.begin(), stream.end(), burst.begin(), burst.end()) != stream.end();
    };
    ASSERT_TRUE(waitUntil(
        [&] {
            // The predicate does the reading itself: it waits up to 20 ms for data and appends
            // what one recv returns, so the stream grows from try to try.
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) == 1) {
                const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
                if (n > 0)
                    stream.insert(stream.end(), buffer.begin(), buffer.begin() + n);
            }
            return found();
        },
        60, [] {}));
    close(fd);
}

TEST(LocatorTcpClient, ConnectToAFullBacklogEndsAfterTheTimeLimit) {
    kvTest::traceLog log({"lcpTcp"});
    // A listener that never accepts, its queue filled by two waiting connections.
    const int listenFd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port is still zero, so the system picks a free one; getsockname below writes it back
    // into the address for the fillers and the client.
    ASSERT_EQ(bind(listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listenFd, 0), 0);
    ASSERT_EQ(getsockname(listenFd, reinterpret_cast<sockaddr*>(&address), &length), 0);
    std::vector<int> fillers;
    for (int i = 0; i < 2; ++i) {
        // Non-blocking, because a connect that finds the queue full would otherwise hold up the
        // test. Its result is not checked, as a connect still in progress is expected here.
        const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
        fillers.push_back(fd);
    }
    // The queue is full once a filler's handshake is done (it turns writable);
    // from then on the listener drops every new connection's first packet.
    ASSERT_TRUE(waitUntil(
        [&] {
            for (int fd : fillers) {
                pollfd p{fd, POLLOUT, 0};
                if (poll(&p, 1, 0) == 1 && (p.revents & POLLOUT))
                    return true;
            }
            return false;
        },
        60));

    auto client = makeClient("127.0.0.1", ntohs(address.sin_port));
    ASSERT_TRUE(waitUntil([&] { return client->connectsTimedOut() >= 1; }, 60));
    EXPECT_TRUE(log.has("Connect timed out"));
    EXPECT_EQ(client->connectsMade(), 0u);
    // Destroyed before the sockets are closed, so the client has to stop while the queue is still
    // full and a connect may be waiting.
    client.reset();
    for (int fd : fillers)
        close(fd);
    close(listenFd);
}
