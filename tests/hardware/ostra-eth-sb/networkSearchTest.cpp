// The network search and pairing against the board stand-in, and the search
// answer's records.
#include "hardware/ostra-eth-sb/common/OstraEthSbFinder.h"
#include "hardware/ostra-eth-sb/common/searchRecords.h"
#include "hardware/ostra-eth-sb/common/stationConstants.h"
#include "hardware/ostra-eth-sb/osvcTestSupport.h"
#include "hardware/ostra-eth-sb/tunerOstraEthSb.h"
#include "options/kvOptionsLinkedCollection.h"
#include "support/inheritedDescriptors.h"
#include "support/osvcBoardPeer.h"

#include <atomic>
#include <cstdio>
#include <mutex>

namespace {

constexpr const char* loopbackBroadcast = "127.255.255.255";

// Builds an answer as h header bytes, one count byte and then the records. The count is the true
// number of records unless one is given, which lets a case claim more records than it carries.
std::vector<uint8_t> answerBytes(uint32_t h, const std::vector<std::vector<uint8_t>>& records,
                                 size_t count = size_t(-1)) {
    std::vector<uint8_t> a(h, 0);
    a[0] = 0x0A;
    a[1] = 0x1F;
    a[2] = 0x30;
    a[3] = 0x03;
    // The header states its own length here. A case can overwrite this byte later to make the
    // header disagree with the datagram.
    a[4] = uint8_t(h);
    // With h of 58 the header ends at offset 57, so this byte does not exist yet and the count
    // byte lands at offset 58 instead.
    if (h > 58)
        a[58] = 1;
    a.push_back(uint8_t(count == size_t(-1) ? records.size() : count));
    for (const auto& r : records)
        a.insert(a.end(), r.begin(), r.end());
    return a;
}

// A record is the name length, the name, the type, the value length and the value. Both lengths
// are single bytes, so neither part may exceed 255. DevType with ZM-OSB takes 1 + 7 + 1 + 1 + 6 =
// 16 bytes.
std::vector<uint8_t> record(const std::string& name, uint8_t type, const std::vector<uint8_t>& value) {
    std::vector<uint8_t> r{uint8_t(name.size())};
    r.insert(r.end(), name.begin(), name.end());
    r.push_back(type);
    r.push_back(uint8_t(value.size()));
    r.insert(r.end(), value.begin(), value.end());
    return r;
}

std::vector<uint8_t> text(const std::string& s) {
    return {s.begin(), s.end()};
}

TEST(searchRecords, RequestForTheFinderPort) {
    const auto standard = bsOstraEth::buildSearchRequest(7720);
    ASSERT_EQ(standard.size(), 58u);
    // The fifth byte, 3A, is the request's own size of 58.
    EXPECT_EQ(kvTest::hexOf({standard.begin(), standard.begin() + 8}), "0A1F30033A000000");
    EXPECT_EQ(kvTest::hexOf({standard.begin() + 40, standard.begin() + 44}), "00000000");
    const auto other = bsOstraEth::buildSearchRequest(7721);
    EXPECT_EQ(kvTest::hexOf({other.begin(), other.begin() + 4}), "0B1F3003");
    // A port other than 7720 changes the first byte and is written low byte first: 7721 is 0x1E29,
    // so offset 40 holds 0x29 and offset 41 holds 0x1E.
    EXPECT_EQ(other[40] | other[41] << 8, 7721);
}

TEST(searchRecords, AnswersAndTheirRecords) {
    const auto devType = record("DevType", 8, text("ZM-OSB"));
    struct case_t {
        const char* name;
        std::vector<uint8_t> answer;
        bool parsed;
        // Records read before a fault stay in the list, so a failed parse can still leave one
        // behind.
        size_t records;
        const char* printed;
    };
    std::vector<uint8_t> lastTooLong = answerBytes(60, {devType, record("SAKey", 6, {1, 2, 3, 4})});
    // Dropping one byte leaves three of the four value bytes that the last record announces.
    lastTooLong.resize(lastTooLong.size() - 1);
    std::vector<uint8_t> shortAnswer(57, 0);
    std::vector<uint8_t> hBeyond = answerBytes(60, {});
    // The header claims 200 bytes in a datagram of 61, so the parser must compare the claim with
    // the real size before it reads past it.
    hBeyond[4] = 200;
    const std::vector<case_t> cases = {
        {"H of 58: no records", answerBytes(58, {devType}), true, 0, ""},
        {"two records", answerBytes(60, {devType, record("SAKey", 6, {1, 2, 3, 4})}), true, 2, ""},
        {"the last value longer than the datagram", lastTooLong, false, 1, "size remain 0x01 "},
        {"a count above the records", answerBytes(60, {devType}, 2), false, 1, "size remain 0x04 "},
        {"below 58 bytes", shortAnswer, false, 0, ""},
        {"H beyond the datagram", hBeyond, false, 0, ""},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<bsOstraEth::searchRecord_t> records;
        // The parser reports a cut record on standard output, so the capture must surround the
        // call.
        testing::internal::CaptureStdout();
        EXPECT_EQ(bsOstraEth::parseSearchAnswer(c.answer.data(), c.answer.size(), records), c.parsed);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(records.size(), c.records);
        // Output is compared only for the cases that name an expected text.
        if (*c.printed) {
            EXPECT_EQ(printed, std::string(c.printed) + "\r\n");
        }
    }
}

TEST(searchRecords, TextForms) {
    struct case_t {
        uint8_t type;
        std::vector<uint8_t> value;
        const char* text;
    };
    // Numbers are stored low byte first, and the type decides the sign: FE FF is -2 as type 3 and
    // 65534 as type 4. A type 6 value of two bytes instead of four gives 0 and not a partial
    // number.
    const std::vector<case_t> cases = {
        {1, {0xFF}, "-1"},       {2, {0xFF}, "255"},        {3, {0xFE, 0xFF}, "-2"},
        {4, {0xFE, 0xFF}, "65534"}, {5, {0xFF, 0xFF, 0xFF, 0xFF}, "-1"},
        {6, {0xFF, 0xFF, 0xFF, 0xFF}, "4294967295"}, {6, {1, 2}, "0"},
        {8, text("ZM-OSB"), "ZM-OSB"}, {11, {1, 0, 0, 0, 0, 0, 0, 0}, "1"}, {9, {1}, "unknown type"},
    };
    for (const case_t& c : cases) {
        bsOstraEth::searchRecord_t r;
        r.type = c.type;
        r.length = uint8_t(c.value.size());
        std::copy(c.value.begin(), c.value.end(), r.value);
        EXPECT_EQ(bsOstraEth::searchRecordText(r), c.text) << int(c.type);
    }
}

TEST(searchRecords, PairingRotations) {
    bsOstraEth::block16_t b{};
    // The only set bit is the lowest of the last byte. One step to the right wraps it round to the
    // top of byte 0, giving 0x80, and one byte to the left then brings that back to byte 15.
    b[15] = 1;
    bsOstraEth::rotateRightBits(b, 1);
    EXPECT_EQ(b[0], 0x80);
    EXPECT_EQ(b[15], 0);
    bsOstraEth::rotateLeftBytes(b, 1);
    EXPECT_EQ(b[15], 0x80);
    // The digest is never below 0x10000 in its low half: a CRC of 0 is replaced.
    EXPECT_NE(bsOstraEth::pairingDigest(b) & 0xFFFF, 0u);
}

// Every local network's own broadcast address, then the limited one and the mask.
TEST(networkSearch, BroadcastListFromTheInterfaces) {
    bsOstraEth::OstraEthSbFinder finder(7720, "255.255.255.255", nullptr);
    // The source stands in for the machine's real interfaces and must be set before beginWork,
    // which builds the list from it.
    finder.setNetworkSource([] {
        return std::vector<platform::ipv4Network_t>{{"lo", "127.0.0.1", "", true},
                                                     {"eth0", "192.168.5.17", "192.168.5.255", false},
                                                     {"eth1", "10.0.0.2", "10.0.0.255", false}};
    });
    // Not started: the list is what beginWork would build.
    bsOstraEth::OstraEthSbFinder masked(7720, "not an address", nullptr);
    masked.setNetworkSource([] { return std::vector<platform::ipv4Network_t>{}; });
    finder.beginWork();
    masked.beginWork();
    // The loopback entry adds nothing. The limited address appears twice because the mask is the
    // same address and duplicates are kept.
    EXPECT_EQ(finder.broadcastAddresses(),
              (std::vector<std::string>{"192.168.5.255", "10.0.0.255", "255.255.255.255", "255.255.255.255"}));
    // A mask that is no address is left out, and the limited broadcast remains even with no
    // networks.
    EXPECT_EQ(masked.broadcastAddresses(), (std::vector<std::string>{"255.255.255.255"}));
    // Neither a negative index nor one past the end is an error while nothing has been found.
    EXPECT_EQ(finder.getFoundDevice(-1).uid, "");
    EXPECT_EQ(finder.getFoundDevice(0).uid, "");
}

class networkSearchTest : public kvTest::hardwareAppTest {
protected:
    void SetUp() override {
        KV_REQUIRE_LOOPBACK_ONLY();
        ASSERT_TRUE(peer.start());
        app = &makeApp(1);
        options = set("hw0")->getOptions();
    }

    // The finder must go first: its callbacks use the clock, mutex and reports of this fixture,
    // which are declared after it and so would be destroyed before it. It also holds a plain
    // pointer to a tuner of the application that the base class tears down.
    void TearDown() override {
        finder.reset();
        peer.stop();
        kvTest::hardwareAppTest::TearDown();
    }

    void startFinder(uint16_t port = 7720) {
        auto tuner = set("hw0")->getTuner();
        // The finder gets a plain pointer and the local shared pointer ends with this method, so
        // the hardware set has to keep the tuner alive.
        finder = std::make_unique<bsOstraEth::OstraEthSbFinder>(port, loopbackBroadcast, tuner.get());
        finder->setNetworkSource([] { return std::vector<platform::ipv4Network_t>{}; });
        // Time stands still for the finder until a test moves clockMs, so a slow machine cannot
        // make a pairing time out.
        finder->setClock([this] { return clockMs.load(); });
        finder->setIpUidChangeCallback([this](std::string uid, std::string address) {
            // Reports can come from the finder's own work while a test reads them, so both sides
            // take the mutex.
            std::lock_guard lock(mutex);
            reports.push_back(uid + "@" + address);
            return 1;
        });
        finder->beginWork();
    }

    std::vector<std::string> reported() {
        std::lock_guard lock(mutex);
        return reports;
    }

    kvTest::osvcBoardPeer peer;
    kvApp::kvApplication* app = nullptr;
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> options;
    std::unique_ptr<bsOstraEth::OstraEthSbFinder> finder;
    // Atomic because the finder reads it while a test may be moving it.
    std::atomic<uint64_t> clockMs{1000};
    std::mutex mutex;
    std::vector<std::string> reports;
};

TEST_F(networkSearchTest, FindsTheBoardOnceAndReportsANewAddress) {
    startFinder();
    ASSERT_TRUE(kvTest::waitUntil([&] { return finder->getFoundDevicesCount() == 1; }, 30));
    // Sent from the finder's port, with the magic for it. Tuners of tests
    // running beside this one search the same broadcast: only this finder's
    // searches count.
    const uint16_t port = finder->localPort();
    const std::string ours = "search " + std::to_string(port) + " ";
    const auto ownSearch = [&](const std::string& l) { return l.rfind(ours, 0) == 0; };
    std::string search;
    ASSERT_TRUE(peer.waitLine(ownSearch, search, 10));
    const auto request = kvTest::bytesOfHex(search.substr(search.rfind(' ') + 1));
    ASSERT_EQ(request.size(), 58u);
    EXPECT_EQ(request, bsOstraEth::buildSearchRequest(port));

    const auto device = finder->getFoundDevice(0);
    EXPECT_EQ(device.uid, "01AB");
    EXPECT_EQ(device.address, "127.0.0.1");
    EXPECT_EQ(device.name, "OSB test board");
    EXPECT_EQ(device.serial, "SN-0042");
    EXPECT_EQ(device.manufactured, "2026-01");
    // Searches go on about every 3 s; the board answers each, one report only.
    const size_t mark = peer.count();
    // Starting from the mark skips the searches already seen, so this waits for a new one.
    ASSERT_TRUE(peer.waitLine(ownSearch, search, 10, mark));
    ASSERT_TRUE(peer.command("silence off"));
    EXPECT_EQ(reported(), std::vector<std::string>{"01AB@127.0.0.1"});
    EXPECT_EQ(finder->getFoundDevicesCount(), 1);
}

// Fault: the search socket bound to port 7720 was open without close-on-exec,
// so a script's command (and any program a library started) held the port,
// across a kill and a restart of the station. Now no child gets it.
TEST_F(networkSearchTest, AChildHoldsNoneOfTheSearchSocket) {
    startFinder();
    // The port reads 0 until the socket is bound.
    ASSERT_TRUE(kvTest::waitUntil([&] { return finder->localPort() != 0; }, 30));
    const std::vector<std::string> sockets = kvTest::socketsOnPort("udp", finder->localPort());
    ASSERT_EQ(sockets.size(), 1u);
    for (const std::string& entry : kvTest::descriptorsAPlainChildInherits())
        EXPECT_FALSE(entry.ends_with(" -> " + sockets[0])) << entry;
}

TEST_F(networkSearchTest, AnotherPortWhenTheFirstIsTaken) {
    asio::io_context io;
    asio::ip::udp::socket blocker(io);
    asio::error_code ec;
    blocker.open(asio::ip::udp::v4(), ec);
    // The error code form does not throw. If something else already holds 7720, the test cannot
    // set up its own conflict and is skipped.
    blocker.bind(asio::ip::udp::endpoint(asio::ip::udp::v4(), 7720), ec);
    if (ec)
        GTEST_SKIP() << "port 7720 is in use";
    startFinder();
    // The next free port: 7721 unless another process holds that too.
    ASSERT_TRUE(kvTest::waitUntil([&] { return finder->localPort() != 0; }, 30));
    const uint16_t port = finder->localPort();
    EXPECT_GT(port, 7720);
    // Only this finder's search: tuners of tests running beside this one
    // search the same loopback broadcast, and the stand-in hears them too.
    const std::string ours = "search " + std::to_string(port) + " ";
    std::string search;
    ASSERT_TRUE(peer.waitLine([&](const std::string& l) { return l.rfind(ours, 0) == 0; }, search, 30));
    const auto request = kvTest::bytesOfHex(search.substr(search.rfind(' ') + 1));
    EXPECT_EQ(kvTest::hexOf({request.begin(), request.begin() + 4}), "0B1F3003");
    EXPECT_EQ(request[40] | request[41] << 8, port);
}

TEST_F(networkSearchTest, PairingStoresTheKey) {
    startFinder();
    ASSERT_TRUE(kvTest::waitUntil([&] { return finder->getFoundDevicesCount() == 1; }, 30));
    EXPECT_EQ(finder->getPairingState("01AB"), hardware::pairingUnpaired);
    // A uid that was never found starts nothing and returns 0.
    EXPECT_EQ(finder->startPairing("FFFF"), 0);

    ASSERT_EQ(finder->startPairing("01AB"), 1);
    EXPECT_EQ(finder->getPairingState("01AB"), hardware::pairingInProgress);
    ASSERT_TRUE(kvTest::waitUntil([&] { return finder->getPairingState("01AB") != hardware::pairingInProgress; }, 30));
    EXPECT_EQ(finder->getPairingState("01AB"), hardware::pairingPaired);
    std::string pair;
    ASSERT_TRUE(peer.waitLine([](const std::string& l) { return l.rfind("pair ", 0) == 0; }, pair, 5));
    const auto request = kvTest::bytesOfHex(pair.substr(5));
    ASSERT_EQ(request.size(), 58u);
    const auto challenge = finder->challengeOf("01AB");
    // The request carries the finder's challenge from offset 8.
    EXPECT_TRUE(std::equal(challenge.begin(), challenge.end(), request.begin() + 8));
    EXPECT_EQ(kvTest::hexOf({request.begin() + 54, request.end()}), "7F000001");
    const int64_t key = options->getLLong("osb.01AB.sak", int64_t(0));
    EXPECT_NE(key, 0);
    // Cancelling a finished pairing changes nothing.
    finder->cancelPairing("01AB");
    EXPECT_EQ(finder->getPairingState("01AB"), hardware::pairingPaired);

    // A finder made again (a restart) knows the board by its stored key.
    finder.reset();
    startFinder();
    ASSERT_TRUE(kvTest::waitUntil([&] { return finder->getFoundDevicesCount() == 1; }, 30));
    EXPECT_EQ(finder->getPairingState("01AB"), hardware::pairingPaired);

    // Unpairing forgets the key.
    EXPECT_TRUE(finder->unpair("01AB"));
    // Unpairing writes 0 and does not remove the option: a missing option would return the default
    // of -1.
    EXPECT_EQ(options->getLLong("osb.01AB.sak", int64_t(-1)), 0);
    EXPECT_EQ(finder->getPairingState("01AB"), hardware::pairingUnpaired);
}

TEST_F(networkSearchTest, AShortHashLeavesThePairingWaitingUntilItFails) {
    // Set before the finder starts, so that no answer with a full hash can slip in first.
    ASSERT_TRUE(peer.command("hashlen 31"));
    startFinder();
    ASSERT_TRUE(kvTest::waitUntil([&] { return finder->getFoundDevicesCount() == 1; }, 30));
    ASSERT_EQ(finder->startPairing("01AB"), 1);
    std::string pair;
    ASSERT_TRUE(peer.waitLine([](const std::string& l) { return l.rfind("pair ", 0) == 0; }, pair, 30));
    // Answers with the short hash keep coming; the state stays.
    const size_t mark = peer.count();
    ASSERT_TRUE(peer.waitLine([](const std::string& l) { return l.rfind("search ", 0) == 0; }, pair, 30, mark));
    EXPECT_EQ(finder->getPairingState("01AB"), hardware::pairingInProgress);
    // The clock jumps from 1000 to 9001 ms, which ends the wait for the board without eight real
    // seconds passing.
    clockMs.store(clockMs.load() + 8001);
    ASSERT_TRUE(kvTest::waitUntil([&] { return finder->getPairingState("01AB") == hardware::pairingFailed; }, 30));
    // The failed pairing leaves the option present with 0, so no key was kept.
    EXPECT_EQ(options->getLLong("osb.01AB.sak", int64_t(-1)), 0);
}

TEST_F(networkSearchTest, AKeyThatIsNoDigestFailsThePairing) {
    ASSERT_TRUE(peer.command("key 12345678"));
    startFinder();
    ASSERT_TRUE(kvTest::waitUntil([&] { return finder->getFoundDevicesCount() == 1; }, 30));
    ASSERT_EQ(finder->startPairing("01AB"), 1);
    // Waiting for any state but in progress lets a wrong success show at once in the next check.
    // The clock has not moved, so the failure comes from the key and not from a timeout.
    ASSERT_TRUE(kvTest::waitUntil([&] { return finder->getPairingState("01AB") != hardware::pairingInProgress; }, 30));
    EXPECT_EQ(finder->getPairingState("01AB"), hardware::pairingFailed);
}

// The tuner with the uid "any" binds the first board and points its connector there.
TEST_F(networkSearchTest, TunerBindsTheFirstBoard) {
    storeOption("hw0.tunertype", std::string(bsOstraEth::tunerTypeName));
    storeOption("hw0.tuneruid", std::string("any"));
    storeOption("hw0.tunersearchsubnet", std::string(loopbackBroadcast));
    peer.stop();
    kvTest::osvcBoardPeer board;
    ASSERT_TRUE(board.start(bsOstraEth::boardPort));
    kvApp::kvApplication::startOptions_t start;
    start.hardwareFactory = hardware::makeHardwareSetFactory();
    auto& a = startApp(std::move(start));
    a.run();
    auto tuner = std::dynamic_pointer_cast<bsOstraEth::hwTunerClassOstraEthSb>(set("hw0")->getTuner());
    ASSERT_TRUE(tuner);
    // The configured uid any is replaced by the uid of the board that was found, and the link
    // follows after that.
    ASSERT_TRUE(kvTest::waitUntil([&] { return tuner->getUid() == "01AB"; }, 30));
    ASSERT_TRUE(kvTest::waitUntil([&] { return tuner->isLinkConnected(); }, 30));
    EXPECT_EQ(tuner->getFoundDevicesCount(), 1);
    EXPECT_EQ(tuner->getChannelsCount(), 1);
    // The single channel has index 0, so 1 is past the end and gives null.
    EXPECT_EQ(tuner->getChannel(1), nullptr);
    // The test's reference is released before the application goes, so that it does not outlive
    // its owner. The local board is still running at that point.
    tuner.reset();
    app_.reset();
}

} // namespace
