#include "discoveryTestSupport.h"

#include "hwLocatorTesseline/locatorDiscovery/localorService.h"
#include "hwLocatorTesseline/locatorDiscovery/locatorFinder.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace discoveryTest;
using lfinder::discoveryFrame;
using lfinder::locaterFinded_t;
using lfinder::locatorFinder;

namespace {

// A finder that keeps every record it reports.
struct finderProbe {
    explicit finderProbe(bool network) {
        lfinder::threadContextFactory_t none = [] { return std::shared_ptr<void>(); };
        finder = std::make_unique<locatorFinder>(lfinder::threadContextFactory_t{},
                                                 network ? lfinder::threadContextFactory_t{} : none,
                                                 lfinder::stopPredicate_t{});
        finder->setFoundCallback([this](const locaterFinded_t& r, std::string address, unsigned short) {
            std::lock_guard<std::mutex> lock(mutex);
            found.push_back(r);
            senders.push_back(address);
        });
    }
    std::vector<locaterFinded_t> records() {
        std::lock_guard<std::mutex> lock(mutex);
        return found;
    }
    void feed(const bytes_t& datagram, const std::string& sender = "127.0.0.1") {
        finder->handleDatagram(datagram.data(), datagram.size(), sender, 40000);
    }

    std::mutex mutex;
    std::vector<locaterFinded_t> found;
    std::vector<std::string> senders;
    std::unique_ptr<locatorFinder> finder;
};

} // namespace

TEST(LocatorFinder, RequestLayout) {
    const discoveryFrame request = locatorFinder::buildRequest(0, 33378);
    const bytes_t expected = {0x5F, 0xAF, 0x0F, 0x0F, 0x12, 0x00, 0x88, 0xFC, 0x01,
                              0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x62, 0x82};
    EXPECT_EQ(bytes_t(request.data(), request.data() + request.size()), expected);
}

TEST(LocatorFinder, ReplyAcceptance) {
    struct case_t {
        const char* name;
        bytes_t datagram;
        std::string sender;
        bool accepted;
    };
    auto withRecord = [](uint8_t type, bytes_t value, std::vector<record_t> base = completeRecords()) {
        for (auto& r : base)
            if (r.type == type)
                r.value = value;
        return base;
    };
    bytes_t badCrc = replyFrame(completeRecords());
    badCrc[6] ^= 1;
    bytes_t asRequest = replyFrame(completeRecords());
    {
        lfinder::discoveryFrame f(discoveryFrame::typeRequest, 0);
        for (const auto& r : completeRecords())
            f.appendRecord(r.type, r.value.data(), uint8_t(r.value.size()));
        f.finish();
        asRequest.assign(f.data(), f.data() + f.size());
    }
    bytes_t trailing = replyFrame(completeRecords());
    trailing.push_back(0xEE); // bytes behind the frame's length are ignored
    std::vector<record_t> overrun = completeRecords();
    bytes_t overrunFrame;
    {
        lfinder::discoveryFrame f(discoveryFrame::typeReply, 0);
        for (const auto& r : overrun)
            f.appendRecord(r.type, r.value.data(), uint8_t(r.value.size()));
        const uint8_t cut[3] = {7, 40, 'x'}; // announces 40 bytes, 1 follows
        f.append(cut, 3);
        f.finish();
        overrunFrame.assign(f.data(), f.data() + f.size());
    }
    const std::vector<case_t> cases = {
        {"complete", replyFrame(completeRecords()), "127.0.0.1", true},
        {"no uptime record", replyFrame(without(completeRecords(), {13})), "127.0.0.1", false},
        {"uptime zero", replyFrame(withRecord(13, {0, 0, 0, 0})), "127.0.0.1", false},
        {"no types 3, 4 and 11", replyFrame(without(completeRecords(), {3, 4, 11})), "127.0.0.1", true},
        {"address of length 5", replyFrame(withRecord(1, {127, 0, 0, 1, 0})), "127.0.0.1", false},
        {"address 0.0.0.0", replyFrame(withRecord(1, {0, 0, 0, 0})), "127.0.0.1", false},
        {"port of length 1", replyFrame(withRecord(12, {5})), "127.0.0.1", false},
        {"no family", replyFrame(without(completeRecords(), {8})), "127.0.0.1", false},
        {"bad checksum", badCrc, "127.0.0.1", false},
        {"request type", asRequest, "127.0.0.1", false},
        {"short", bytes_t(badCrc.begin(), badCrc.begin() + 11), "127.0.0.1", false},
        {"bytes behind the frame", trailing, "127.0.0.1", true},
        {"record overrunning the end", overrunFrame, "127.0.0.1", true},
        {"sender is the second address", replyFrame(completeRecords()), "10.0.0.2", true},
        {"sender among no announced address", replyFrame(completeRecords()), "127.0.0.9", false},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        finderProbe probe(false);
        probe.feed(c.datagram, c.sender);
        EXPECT_EQ(probe.records().size(), c.accepted ? 1u : 0u);
    }
}

TEST(LocatorFinder, RecordConversions) {
    finderProbe probe(false);
    std::vector<record_t> records = completeRecords();
    records.push_back({9, textValue("SN43")}); // a later record of a type wins
    records.push_back({77, {1, 2, 3}});        // unknown types are skipped
    probe.feed(replyFrame(records));
    const auto found = probe.records();
    ASSERT_EQ(found.size(), 1u);
    const locaterFinded_t& r = found[0];
    EXPECT_EQ(r.ip, "127.0.0.1");
    EXPECT_EQ(r.ip2, "10.0.0.2");
    EXPECT_EQ(r.ip4, "10.0.0.4");
    EXPECT_EQ(r.hex5, "00:1A:2B:3C:4D:5E");
    EXPECT_EQ(r.uid, "01:02:03:04:05");
    EXPECT_EQ(r.name, "TL-1");
    EXPECT_EQ(r.family, "tesseline");
    EXPECT_EQ(r.serial, "SN43");
    EXPECT_EQ(r.byte11, 7);
    EXPECT_EQ(r.tcpPort, 0x2260);
    EXPECT_EQ(r.uptime, 100u);
}

TEST(LocatorFinder, ReplyBeforeCallbackIsDropped) {
    locatorFinder finder({}, [] { return std::shared_ptr<void>(); }, {});
    const bytes_t reply = replyFrame(completeRecords());
    finder.handleDatagram(reply.data(), reply.size(), "127.0.0.1", 1); // must not throw
    SUCCEED();
}

TEST(LocatorFinder, FindsTheAnsweringSideOnLoopback) {
    locaterFinded_t announced;
    announced.ip = "127.0.0.1";
    announced.ip2 = "127.0.0.1";
    announced.hex5 = std::string("\x00\x1A\x2B\x3C\x4D\x5E", 6);
    announced.uid = "\x01\x02\x03\x04\x05";
    announced.name = "TL-1";
    announced.family = "tesseline";
    announced.serial = "SN42";
    announced.text10 = "rev B";
    announced.tcpPort = 8798;
    announced.uptime = 12;
    lfinder::localorService locator(announced);
    ASSERT_TRUE(kvTest::waitUntil([&] { return locator.isBound(); }, 10));
    ASSERT_EQ(locator.getPort(), 31219);

    finderProbe probe(true);
    probe.finder->setSubnet("127.255.255.255");
    ASSERT_TRUE(kvTest::waitUntil([&] { return !probe.records().empty(); }, 20));
    const locaterFinded_t r = probe.records()[0];
    EXPECT_EQ(r.ip, "127.0.0.1");
    EXPECT_EQ(r.uid, "01:02:03:04:05");
    EXPECT_EQ(r.hex5, "00:1A:2B:3C:4D:5E");
    EXPECT_EQ(r.tcpPort, 8798);
    EXPECT_EQ(r.uptime, 12u);
    std::lock_guard<std::mutex> lock(probe.mutex);
    EXPECT_EQ(probe.senders[0], "127.0.0.1");
}

TEST(LocatorFinder, RequestCarriesTheBoundPortWhenTheUsualOneIsTaken) {
    loopbackUdp holder(33378, "0.0.0.0");
    loopbackUdp locator(31219, "0.0.0.0");
    ASSERT_EQ(locator.port(), 31219);
    finderProbe probe(true);
    probe.finder->setSubnet("127.255.255.255");
    const bytes_t request = locator.receive(10000);
    EXPECT_EQ(probe.finder->getPort(), 33379);
    const discoveryFrame expected = locatorFinder::buildRequest(0, 33379);
    EXPECT_EQ(request, bytes_t(expected.data(), expected.data() + expected.size()));
}
