// The locator-side session, driven through its adapter with frames built by
// hand: rights, login, answers from the parameter trees, subscriptions and
// debug messages.
#include "lcpTestSupport.h"

#include "locatorControlProtocol/lcp/conns/clientTools/storageTree.h"
#include "locatorControlProtocol/lcp/conns/connectedClient.h"
#include "locatorControlProtocol/lcp/conns/textLog.h"
#include "locatorControlProtocol/lcp/proto/cmdCodes.h"

#include <gtest/gtest.h>
#include <set>
#include <string>
#include <thread>
#include <vector>

using namespace lcpTest;
using namespace lcp;

namespace {

// Runs one connectedClient without a socket: requests are pushed into its adapter as frames, and
// the replies are read back from the same adapter. Each test gets fresh trees, a fresh session and
// its own log lines.
struct sessionFixture : ::testing::Test {
    rootTrees_t roots;
    // "secret" is listed twice with different masks, so the granted mask shows which entry was
    // used. "reader" has a single bit, enough for tree 1 but not for tree 0.
    std::vector<clientKey_t> keys = {{"secret", 0x7F}, {"reader", 0x10}, {"secret", 0x01}};
    // The environment is given the addresses of keys and roots, so both are declared before it and
    // outlive it.
    clientsEnvironment environment{&keys, &roots};
    std::unique_ptr<connectedClient> client;
    std::vector<std::string> logLines;
    int sink = 0;
    int threshold = 0;
    // Starts above 0 because 0 is the request id of frames the session sends on its own, such as
    // subscribed values.
    uint16_t nextId = 5;

    // Tree 0: a group with an integer "count" (a variable) and a list choice
    // "mode"; a text "label" at the top.
    int32_t count = 7;
    std::string label = "abc";
    uint16_t mode = 1;

    void SetUp() override {
        // Ids follow the order of adding: in tree 0 "grp" is 0, "count" 1, "mode" 2 and "label" 3;
        // in tree 1 "cfg" is 0. The tests use these numbers directly, so a parameter added in
        // between would shift them.
        initRootTrees(roots);
        auto group = roots[0]->addChild(std::make_shared<transParameter>("grp", "Group"));
        group->addChild(std::make_shared<transParameter>("count", "Count", valueType::signedInteger, 4))
            ->bindVariable(count);
        auto list = std::make_shared<valueList>();
        list->addItem({1, "one", "One"});
        list->addItem({2, "two", "Two"});
        group->addChild(std::make_shared<transParameter>("mode", "Mode", valueType::listChoice, 2))
            ->setList(std::move(list))
            .bindVariable(mode);
        roots[0]
            ->addChild(std::make_shared<transParameter>("label", "Label", valueType::text))
            ->bindVariable(label);
        roots[1]
            ->addChild(std::make_shared<transParameter>("cfg", "Cfg", valueType::signedInteger, 4))
            ->bindVariable(count);
        // The log is shared by the whole process, so the old threshold is kept here and put back
        // in TearDown.
        threshold = textLog::instance().threshold();
        textLog::instance().setThreshold(logInfo);
        // The sink is added before the client is made, because a test looks for the line logged at
        // its creation.
        sink = textLog::instance().addSink(
            [this](int, const std::ostringstream& line) { logLines.push_back(line.str()); });
        client = std::make_unique<connectedClient>("station1", environment);
    }
    void TearDown() override {
        client.reset();
        // The sink's lambda holds this, so it has to be gone before the fixture is destroyed.
        textLog::instance().removeSink(sink);
        textLog::instance().setThreshold(threshold);
    }

    // Sends one request and lets the session handle it; the frames it wrote.
    std::vector<rawFrame> request(uint16_t code, const bytes_t& payload, uint16_t id = 0) {
        // An id of 0 means take the next free one, so a test passes an id only when it needs a
        // particular number.
        const bytes_t f = frame(code, id ? id : nextId++, payload);
        client->getIoAdapter().pushInput(f.data(), f.size());
        // Each call handles one packet, so the frames read next belong to this request.
        EXPECT_TRUE(client->parseInputPacket());
        bool bad = false;
        auto frames = outputFrames(client->getIoAdapter(), &bad);
        EXPECT_FALSE(bad);
        return frames;
    }

    std::string challengeOf(const std::vector<rawFrame>& begin) {
        // An empty string stands for a refused or missing challenge.
        if (begin.size() != 1 || begin[0].command != cmdAuthBeginCode)
            return {};
        // The first byte is the length of the challenge and the text follows it; what comes after
        // the text is not part of it.
        const bytes_t& p = begin[0].payload;
        return std::string(p.begin() + 1, p.begin() + 1 + p[0]);
    }

    // Logs in with a key; the granted mask, or -1 without an answer.
    int login(const std::string& key, uint8_t hashType = 1) {
        // A login takes two exchanges: the session sends a challenge, then the response computed
        // from it and the key is sent back. The response has to answer this very challenge, so the
        // two cannot be prepared ahead.
        const std::string challenge = challengeOf(request(cmdAuthInitiateCode, {hashType}));
        bytes_t response;
        putStr(response, loginResponse(challenge, key));
        const auto level = request(cmdAuthenticateCode, response);
        // No answer gives -1, which keeps it apart from 0, the mask of a login that was answered
        // but refused.
        if (level.size() != 1 || level[0].command != cmdAuthLevelAckCode)
            return -1;
        return getU16(level[0].payload, 0);
    }

    bool logged(const std::string& text) const {
        for (const auto& line : logLines)
            if (line.find(text) != std::string::npos)
                return true;
        return false;
    }

    // 30 integers in tree 1 (ids 1 to 30), all subscribed with one period.
    std::vector<int32_t> numbers = std::vector<int32_t>(30, 0);
    // The parameters are bound to elements of numbers, so that vector must not be resized
    // afterwards. "cfg" already has id 0 in tree 1, which makes the new ids 1 to 30. The period
    // counts units of 10 ms, and flag 1 replaces what was subscribed for the tree.
    void subscribeNumbers(uint16_t period) {
        for (int i = 0; i < 30; ++i)
            roots[1]
                ->addChild(std::make_shared<transParameter>("n" + std::to_string(i), "N",
                                                            valueType::signedInteger, 4))
                ->bindVariable(numbers[size_t(i)]);
        bytes_t p = {1};
        putU16(p, 30);
        putU32(p, 1);
        for (uint16_t i = 1; i <= 30; ++i) {
            putU16(p, i);
            putU16(p, period);
        }
        request(cmdConfigSubscribeCode, p);
    }

    // The start shared by several request payloads: the tree number and a 16-bit id, low byte
    // first. Write requests append the length and the value to it.
    static bytes_t cfgAndId(uint8_t cfg, uint16_t id) {
        bytes_t p = {cfg};
        putU16(p, id);
        return p;
    }
};

} // namespace

TEST_F(sessionFixture, RightsBeforeAndAfterLogin) {
    // Before a login the request gets no reply at all, only a log line. After a login a refusal is
    // answered with the granted mask.
    EXPECT_TRUE(request(cmdConfigGetValueCode, cfgAndId(0, 1)).empty());
    EXPECT_TRUE(logged("station1: Access error, type A, for command 20513"));

    EXPECT_EQ(login("reader"), 0x10);
    // Clears the line of the refusal before login, which would otherwise make the later check for
    // "Access error" fail.
    logLines.clear();
    auto refused = request(cmdConfigGetValueCode, cfgAndId(0, 1));
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].command, cmdAuthLevelAckCode);
    EXPECT_EQ(getU16(refused[0].payload, 0), 0x10);
    EXPECT_FALSE(logged("Access error")) << "a missing tree right is answered without a line";

    auto answered = request(cmdConfigGetValueCode, cfgAndId(1, 0));
    ASSERT_EQ(answered.size(), 1u);
    EXPECT_EQ(answered[0].command, cmdConfigGetValueAckCode);
    // Tree 1, id 0, length 4, then the value 7 of count, low byte first.
    EXPECT_EQ(hexText(answered[0].payload), "01 00 00 04 00 07 00 00 00");

    // A command whose own right is missing gets the granted mask as its reply and a log line as
    // well, unlike the missing tree right above.
    auto typeB = request(cmdConfigureDebugCode, {3});
    ASSERT_EQ(typeB.size(), 1u);
    EXPECT_EQ(typeB[0].command, cmdAuthLevelAckCode);
    EXPECT_TRUE(logged("station1: Access error, type B, for command 16385"));
}

TEST_F(sessionFixture, FailedLoginGrantsNothingForTheWholeSession) {
    // The login is answered with mask 0. From then on requests get a level reply carrying 0 rather
    // than silence, and a new login cannot be started.
    EXPECT_EQ(login("wrong"), 0);
    auto refused = request(cmdConfigGetDescriptionCode, {0});
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_EQ(refused[0].command, cmdAuthLevelAckCode);
    EXPECT_EQ(getU16(refused[0].payload, 0), 0);
    EXPECT_TRUE(request(cmdAuthInitiateCode, {1}).empty()) << "no second login in a session";
    EXPECT_FALSE(client->isDataAllowed());
}

TEST_F(sessionFixture, FirstMatchingKeyDecides) {
    // Both "secret" entries match the response; the expected 0x7F belongs to the first, while 0x01
    // would show that a later entry had won.
    EXPECT_EQ(login("secret"), 0x7F);
    EXPECT_TRUE(client->isDataAllowed());
    EXPECT_TRUE(logged("station1: Required auth initiate with hash type 1"));
    EXPECT_TRUE(logged("station1: Authentication result mask = 127"));
}

TEST_F(sessionFixture, UnknownHashTypeNeverMatches) {
    const auto begin = request(cmdAuthInitiateCode, {2});
    ASSERT_EQ(begin.size(), 1u);
    const bytes_t& p = begin[0].payload;
    EXPECT_EQ(p.back(), 4) << "response length for another hash type";
    const std::string challenge(p.begin() + 1, p.begin() + 1 + p[0]);
    // Each of the five groups brings two underscores, hence 10.
    EXPECT_EQ(std::count(challenge.begin(), challenge.end(), '_'), 10) << "5 groups: " << challenge;
    bytes_t response;
    putStr(response, "Error: unknown hash type: 2"); // what a station of that type could compute
    // The session still replies with a level, but mask 0: a response equal to the error text must
    // not count as a match.
    const auto level = request(cmdAuthenticateCode, response);
    ASSERT_EQ(level.size(), 1u);
    EXPECT_EQ(getU16(level[0].payload, 0), 0);
}

TEST_F(sessionFixture, TelemetryAndDebugConfiguration) {
    ASSERT_EQ(login("secret"), 0x7F);
    // A request of zeros changes no field, so the reply shows the current configuration. Bytes 3
    // to 6 are the sample rate, 80 BB 00 00 = 48000.
    auto reported = request(cmdConfigureTelemetryCode, bytes_t(8, 0));
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_EQ(reported[0].command, cmdConfiguredTelemetryCode);
    EXPECT_EQ(hexText(reported[0].payload), "04 00 02 80 BB 00 00 02");
    // Sets the first field to 2 and the rate to 0x2EE0 = 12000. The zeros sent for byte 2 and the
    // last byte leave their 02 in place.
    auto changed = request(cmdConfigureTelemetryCode, {0x02, 0x00, 0x00, 0xE0, 0x2E, 0x00, 0x00, 0x00});
    EXPECT_EQ(hexText(changed[0].payload), "02 00 02 E0 2E 00 00 02") << "only the non-zero fields change";
    // The change is kept in the environment, not only in the session's reply.
    EXPECT_EQ(environment.getTelemetryConfig().tsamplr, 12000u);

    auto debug = request(cmdConfigureDebugCode, {0xFF});
    ASSERT_EQ(debug.size(), 1u);
    EXPECT_EQ(hexText(debug[0].payload), "00");
    EXPECT_TRUE(logged("station1: Debug set level = 255"));
}

TEST_F(sessionFixture, DescriptionsValuesAndLists) {
    ASSERT_EQ(login("secret"), 0x7F);
    auto description = request(cmdConfigGetDescriptionCode, {0});
    ASSERT_EQ(description.size(), 1u);
    // Tree 0 with four parameters and one list, the one set on "mode".
    EXPECT_EQ(hexText(description[0].payload), "00 04 00 01 00");

    auto param = request(cmdConfigGetParamCode, cfgAndId(0, 2));
    ASSERT_EQ(param.size(), 1u);
    const bytes_t& p = param[0].payload;
    // Tree type, id and the name's length byte take four bytes, so the name starts at offset 4.
    EXPECT_EQ(std::string(p.begin() + 4, p.begin() + 8), "mode");
    EXPECT_TRUE(request(cmdConfigGetParamCode, cfgAndId(0, 40)).empty()) << "unknown id: no reply";
    // Unlike the parameter request, a value request for an unknown id is answered: id 0x28 = 40
    // with length 0.
    auto emptyValue = request(cmdConfigGetValueCode, cfgAndId(0, 40));
    ASSERT_EQ(emptyValue.size(), 1u);
    EXPECT_EQ(hexText(emptyValue[0].payload), "00 28 00 00 00");
    // Asked again to show that looking up id 40 did not add a parameter; the count is still four.
    EXPECT_EQ(hexText(request(cmdConfigGetDescriptionCode, {0})[0].payload), "00 04 00 01 00");

    auto text = request(cmdConfigGetValueCode, cfgAndId(0, 3));
    // The text is sent as its three characters, without a terminator.
    EXPECT_EQ(hexText(text[0].payload), "00 03 00 03 00 61 62 63");

    // A list request is the tree number, the list number and the item index.
    bytes_t item = {0};
    putU16(item, 0);
    putU16(item, 1);
    auto two = request(cmdConfigGetListCode, item);
    // List 0, index 1, value 2, then the name "two" and the label "Two", each behind a length
    // byte.
    EXPECT_EQ(hexText(two[0].payload), "00 00 00 01 00 02 00 03 74 77 6F 03 54 77 6F");
    bytes_t pastEnd = {0};
    putU16(pastEnd, 0);
    putU16(pastEnd, 2);
    // Index 2 is one past the last item and gives value 0 with an empty name and label, which
    // tells a reader that the list has ended. A list that does not exist is answered the same way,
    // so it reads as an empty list.
    EXPECT_EQ(hexText(request(cmdConfigGetListCode, pastEnd)[0].payload), "00 00 00 02 00 00 00 00 00");
    bytes_t otherList = {0};
    putU16(otherList, 5);
    putU16(otherList, 0);
    EXPECT_EQ(hexText(request(cmdConfigGetListCode, otherList)[0].payload), "00 05 00 00 00 00 00 00 00");
    EXPECT_TRUE(logged("station1: Request list0 element 2 asked for config type = 0"));
}

TEST_F(sessionFixture, ValueWrites) {
    ASSERT_EQ(login("secret"), 0x7F);
    // A hook that keeps its own idea of the value: the reply carries what it
    // reads back, not what was written.
    int32_t limited = 0;
    // The second parameter of tree 1, so its id is 1. Both hooks refer to the local variable
    // limited, so they may run only while this test body does.
    roots[1]
        ->addChild(std::make_shared<transParameter>("lim", "Limited", valueType::signedInteger, 4))
        ->setWriteHook([&](transValue& v) {
            std::memcpy(&limited, v.data().data(), 4);
            limited = std::min(limited, 100);
            return true;
        })
        .setReadHook([&](transValue& v) {
            // The buffer is sized first, because the memcpy after it needs room for four bytes.
            v.data().assign(4, 0);
            std::memcpy(v.data().data(), &limited, 4);
            return true;
        });
    bytes_t write = cfgAndId(1, 1);
    putU16(write, 4);
    putU32(write, 500);
    auto ack = request(cmdConfigSetValueCode, write);
    ASSERT_EQ(ack.size(), 1u);
    // Tree 1, id 1, length 4 and the value 0x64 = 100 that the read hook returned for the written
    // 500. The last four bytes are the result code, 0 for success.
    EXPECT_EQ(hexText(ack[0].payload), "01 01 00 04 00 64 00 00 00 00 00 00 00");
    EXPECT_TRUE(logged("station1: Request write for param 1 (lim, type: 1) value = W: 500   R: 100"));

    struct failureCase {
        uint8_t cfg;
        uint16_t id;
        const char* reply;
    };
    // A failed write is still answered, with the tree and id that were sent, length 0 and a
    // non-zero result code: 2, 1 and 4 in these cases.
    const failureCase failures[] = {
        {1, 9, "01 09 00 00 00 02 00 00 00 00"}, // no such parameter
        {2, 0, "02 00 00 00 00 01 00 00 00 00"}, // no such tree
        {0, 0, "00 00 00 00 00 04 00 00 00 00"}, // a group node refuses
    };
    for (const auto& f : failures) {
        bytes_t p = cfgAndId(f.cfg, f.id);
        putU16(p, 4);
        putU32(p, 1);
        auto reply = request(cmdConfigSetValueCode, p);
        ASSERT_EQ(reply.size(), 1u);
        EXPECT_EQ(hexText(reply[0].payload), f.reply);
    }
}

TEST_F(sessionFixture, SubscriptionsAreServedPeriodically) {
    ASSERT_EQ(login("secret"), 0x7F);
    EXPECT_FALSE(client->process()) << "no subscriptions";

    // Flags 1 replaces the tree's subscriptions, and 0 adds to those that exist.
    auto subscribe = [&](uint8_t cfg, uint32_t flags, std::vector<std::pair<uint16_t, uint16_t>> records) {
        bytes_t p = {cfg};
        putU16(p, uint16_t(records.size()));
        putU32(p, flags);
        for (auto [id, period] : records) {
            putU16(p, id);
            putU16(p, period);
        }
        return request(cmdConfigSubscribeCode, p);
    };
    auto ack = subscribe(0, 1, {{1, 50}});
    ASSERT_EQ(ack.size(), 1u);
    EXPECT_EQ(ack[0].command, cmdConfigSubscribeAckCode);
    EXPECT_EQ(hexText(ack[0].payload), "00 00 00 00 00");
    subscribe(1, 0, {{1, 100}});
    // Id 1 is asked for in tree 1 while tree 0 already has it subscribed. The id alone decides, so
    // no second entry is made, and the value served below still comes from tree 0.
    EXPECT_EQ(client->subscriptionCount(), 1u) << "one subscription per parameter id";

    // Served on the first step after it was made, with request id 0.
    client->process();
    auto values = outputFrames(client->getIoAdapter());
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].command, cmdConfigGetValueAckCode);
    EXPECT_EQ(values[0].requestId, 0);
    EXPECT_EQ(hexText(values[0].payload), "00 01 00 04 00 07 00 00 00");

    // Replacing drops the tree's earlier subscriptions.
    std::vector<std::pair<uint16_t, uint16_t>> thirty;
    for (uint16_t i = 0; i < 30; ++i)
        thirty.push_back({uint16_t(100 + i), 1});
    subscribe(0, 1, thirty);
    EXPECT_EQ(client->subscriptionCount(), 30u);
    // Ids that no parameter has are served without a packet; the same for
    // the counts: 21 on a step, 9 on the next.
    roots[0]->addChild(std::make_shared<transParameter>("filler", "Filler"));
    client->process();
    // At most 21 subscriptions are served on a step, so the 30 need a second one.
    client->process();
    EXPECT_TRUE(outputFrames(client->getIoAdapter()).empty());

    // Replacing with an empty set removes all 30. Otherwise the count below would be 34.
    subscribe(0, 1, {});
    thirty.clear();
    // The ids repeat as 0, 1, 2, 3, so 30 added records end up as four subscriptions.
    for (uint16_t i = 0; i < 30; ++i)
        thirty.push_back({uint16_t(i % 4), 100});
    subscribe(0, 0, thirty);
    EXPECT_EQ(client->subscriptionCount(), 4u);
}

TEST_F(sessionFixture, AtMost21ValuesPerStep) {
    ASSERT_EQ(login("secret"), 0x7F);
    subscribeNumbers(6000); // one minute
    // All 30 are due at once after subscribing: this step sends 21, the next the other 9, and the
    // third finds none due.
    client->process();
    EXPECT_EQ(outputFrames(client->getIoAdapter()).size(), 21u);
    client->process();
    EXPECT_EQ(outputFrames(client->getIoAdapter()).size(), 9u);
    client->process();
    EXPECT_TRUE(outputFrames(client->getIoAdapter()).empty()) << "next due in a minute";
}

// Subscriptions that are always due (period 0): more than one step serves.
// Every one of them is served within two steps, not the first 21 again.
TEST_F(sessionFixture, OverdueSubscriptionsTakeTurns) {
    ASSERT_EQ(login("secret"), 0x7F);
    // With period 0 a subscription is due again as soon as it has been served, so only the order
    // of serving decides who comes next.
    subscribeNumbers(0);
    std::set<uint16_t> served;
    // Two steps send 42 values for 30 parameters: 21 new ones, then the 9 left over and 12
    // repeats. The set counts distinct ids, so serving the first 21 twice would give 21.
    for (int step = 0; step < 2; ++step) {
        client->process();
        const auto frames = outputFrames(client->getIoAdapter());
        EXPECT_EQ(frames.size(), 21u);
        for (const auto& f : frames)
            served.insert(getU16(f.payload, 1));
    }
    EXPECT_EQ(served.size(), 30u);
}

TEST_F(sessionFixture, SubscribingAgainKeepsTheShorterPeriod) {
    ASSERT_EQ(login("secret"), 0x7F);
    auto subscribe = [&](uint16_t period) {
        bytes_t p = {0};
        putU16(p, 1);
        // Flags 0 adds, so the second call meets the existing subscription instead of replacing
        // it.
        putU32(p, 0);
        putU16(p, 1);
        putU16(p, period);
        request(cmdConfigSubscribeCode, p);
    };
    subscribe(1); // 10 ms
    subscribe(100);
    // Over 200 ms of steps, a 10 ms subscription is served many times; at
    // 1000 ms it would be served once.
    size_t served = 0;
    for (int i = 0; i < 20; ++i) {
        client->process();
        served += outputFrames(client->getIoAdapter()).size();
        // A sleep of 11 ms is longer than the 10 ms period, so the value is due again on the next
        // step.
        std::this_thread::sleep_for(std::chrono::milliseconds(11));
    }
    // About 20 servings are expected; the low bound only has to be clearly above what the longer
    // period would give.
    EXPECT_GT(served, 5u);
}

TEST_F(sessionFixture, DebugMessagesByLevel) {
    ASSERT_EQ(login("secret"), 0x7F);
    // The level is still 0 here, so a message of level 3 is dropped when queued and is not brought
    // back by raising the level later. A message of level 0 passes and waits for the next step.
    client->queueDebugMessage({"dropped", 3});
    client->queueDebugMessage({"kept", 0});
    request(cmdConfigureDebugCode, {3});
    for (int i = 1; i <= 4; ++i)
        client->queueDebugMessage({"m" + std::to_string(i), 3});
    client->queueDebugMessage({"too high", 4});
    client->process();
    auto first = outputFrames(client->getIoAdapter());
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].command, cmdDebugMessageCode);
    // One frame takes four messages, each as level, length and text: "kept" with level 0, then m1
    // to m3 with level 3. That leaves m4 for the next step, and "too high" was never queued
    // because 4 is above the level.
    EXPECT_EQ(hexText(first[0].payload), "00 04 6B 65 70 74 03 02 6D 31 03 02 6D 32 03 02 6D 33");
    client->process();
    auto second = outputFrames(client->getIoAdapter());
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(hexText(second[0].payload), "03 02 6D 34");
    // The queue is empty by now, so there is nothing to flush.
    EXPECT_EQ(client->flushDebugMessages(4), 0);
}

TEST_F(sessionFixture, DataOnlyWithTheDataRight) {
    const uint8_t samples[] = {1, 2, 3};
    // Without the data right the call sends nothing and keeps nothing for later. Had it been
    // queued, four frames would come out after the login instead of three.
    client->sendTelemetry(48000, 2, samples, 3);
    EXPECT_TRUE(outputFrames(client->getIoAdapter()).empty());
    ASSERT_EQ(login("secret"), 0x7F);
    client->sendTelemetry(48000, 2, samples, 3);
    dataWindowHeader_t h;
    client->sendDataWindow(samples, samples, h);
    client->sendSpectrum(1, 2, 3, 4, samples, 3);
    const auto frames = outputFrames(client->getIoAdapter());
    // The frames leave in the order of the calls.
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].command, cmdDataTelemetryCode);
    EXPECT_EQ(frames[1].command, cmdDataWindowCode);
    EXPECT_EQ(frames[2].command, cmdSpectrumDataCode);
    for (const auto& f : frames)
        EXPECT_EQ(f.requestId, 0);
}

TEST_F(sessionFixture, BadBytesAndBadRequests) {
    ASSERT_EQ(login("secret"), 0x7F);
    // The payload has the tree number but lacks the id, so the request is logged as a parse error
    // and gets no reply.
    EXPECT_TRUE(request(cmdConfigGetParamCode, {0}).empty());
    EXPECT_TRUE(logged("station1: Parse error for command 20496"));
    EXPECT_TRUE(request(0x7777, {}).empty()) << "unregistered code";

    // Garbage in front of a request: the session reports it and goes on.
    bytes_t stream = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};
    const bytes_t next = frame(cmdConfigGetDescriptionCode, 77, {0});
    stream.insert(stream.end(), next.begin(), next.end());
    client->getIoAdapter().pushInput(stream.data(), stream.size());
    // Several calls may be needed to get past the garbage, so the loop runs until no packet is
    // left, with a bound against an endless loop.
    for (int i = 0; i < 100 && client->parseInputPacket(); ++i) {
    }
    EXPECT_TRUE(logged("stream error while packet parsing\r\n"));
    const auto replies = outputFrames(client->getIoAdapter());
    ASSERT_EQ(replies.size(), 1u);
    // Id 77 shows that the reply belongs to the request behind the garbage.
    EXPECT_EQ(replies[0].requestId, 77);
}

// A tree of 300 parameters is announced with its full count (not modulo 256,
// which would make the station load 44).
TEST_F(sessionFixture, LargeTreesAreAnnouncedWhole) {
    ASSERT_EQ(login("secret"), 0x7F);
    auto many = std::make_shared<valueList>();
    many->addItem({0, "x", "X"});
    for (int i = 0; i < 299; ++i)
        roots[1]->addChild(std::make_shared<transParameter>("p" + std::to_string(i), "P"));
    auto description = request(cmdConfigGetDescriptionCode, {1});
    ASSERT_EQ(description.size(), 1u);
    // "cfg" and the 299 new parameters make 300, which needs both bytes of the count: 2C 01.
    EXPECT_EQ(getU16(description[0].payload, 1), 300);
}

// With parsing on input, the transport's push itself handles the requests.
TEST_F(sessionFixture, ParsingOnInput) {
    // From here on nothing calls parseInputPacket; pushInput alone has to bring the replies.
    client->setParseOnInput(true);
    bytes_t two = frame(cmdAuthInitiateCode, 5, {1});
    const bytes_t second = frame(cmdConfigGetDescriptionCode, 6, {0});
    // Both requests arrive in one push, so the session has to go on after the first packet.
    two.insert(two.end(), second.begin(), second.end());
    client->getIoAdapter().pushInput(two.data(), two.size());
    const auto replies = outputFrames(client->getIoAdapter());
    ASSERT_EQ(replies.size(), 1u) << "the login started; the masked request waits for it";
    EXPECT_EQ(replies[0].command, cmdAuthBeginCode);
    EXPECT_EQ(client->getIoAdapter().read(nullptr, 0, false), 0u);
    EXPECT_FALSE(client->process()) << "no subscriptions";
}

TEST_F(sessionFixture, NamesAreCutTo255Characters) {
    connectedClient longName(std::string(300, 'n'), environment);
    // 255 is the longest text that a one-byte length can announce.
    EXPECT_EQ(longName.getName().size(), 255u);
    // This line comes from the client made in SetUp, not from longName.
    EXPECT_TRUE(logged("Created client: station1"));
}
