// The station connection over TCP on 127.0.0.1: against a locator written in
// the test from the wire layout (so a fault shared by the library's writers
// and readers shows), and against the library's locator-side session with
// parameter trees of 300 parameters.
#include "lcpTestSupport.h"
#include "support/waitUntil.h"
#include "tcpTestPeers.h"

#include "locatorControlProtocol/lcp/conns/clientTools/connParameters.h"
#include "locatorControlProtocol/lcp/conns/clientTools/paramBinding.h"
#include "locatorControlProtocol/lcp/conns/clientTools/storageTree.h"
#include "locatorControlProtocol/lcp/conns/locatorConnection.h"
#include "locatorControlProtocol/lcp/proto/cmdCodes.h"
#include "locatorControlProtocol/lcp/proto/telemetryReceiver.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using namespace lcpTest;
using namespace lcp;
using kvTest::waitUntil;

namespace {

using steadyClock = std::chrono::steady_clock;

// The text goes out behind a length byte, and loginResponse() hashes this same text, so the answer
// expected from the station is computable in advance. Changing it needs no other change, as both
// sides of the check read this constant.
constexpr const char* challengeText = "_123_45";

// The login side of the test's locator: a fixed challenge, one key.
struct loginScript {
    std::string key = "right";
    // Sent back for a correct response. The default has neither 0x20 (operational tree) nor 0x10
    // (configuration tree) set, so a plain login starts no tree loading; tests that need a tree
    // override it before connecting.
    uint16_t mask = 0x01;

    // True when the frame was a login request (and was answered).
    bool answer(const rawFrame& f, const rawLocator::send_t& send) const {
        // Both answers repeat the request's id, because that is what the station uses to find the
        // waiting login step.
        if (f.command == cmdAuthInitiateCode) {
            bytes_t p;
            putStr(p, challengeText);
            putU8(p, 6);
            send(cmdAuthBeginCode, f.requestId, p);
            return true;
        }
        if (f.command == cmdAuthenticateCode) {
            // Skips the length byte in front of the response, so the payload must hold at least
            // that one byte.
            const std::string response(f.payload.begin() + 1, f.payload.end());
            bytes_t p;
            // A mask of 0 is how a refusal is told: the station then ends in authFailed instead of
            // ready.
            putU16(p, response == loginResponse(challengeText, key) ? mask : 0);
            send(cmdAuthLevelAckCode, f.requestId, p);
            return true;
        }
        // False leaves the frame to the caller's own handling, which lets handlers chain this with
        // answerEcho() and their own codes.
        return false;
    }
};

// A parameter answer of the test's locator: a top-level value parameter, laid
// out byte by byte as the locator sends it.
bytes_t paramAnswer(uint16_t id, const std::string& name, const std::string& title) {
    // The first byte is the tree, fixed at 0, so this answer suits tests of the operational tree
    // only. With id 3, name "v3" and title "V" the payload is 1 + 2 + 3 + 2 + 2 + 1 + 1 + 2 + 17 =
    // 31 bytes.
    bytes_t p = {0};
    putU16(p, id);
    putStr(p, name);
    putStr(p, title);
    putU16(p, 0xFFFF);
    putU8(p, 2);
    putU8(p, 2);
    putU16(p, 0);
    p.insert(p.end(), 17, 0);
    return p;
}

// Compares just the current state at each look, so a state the connection passes through quickly
// can be missed. Wait for states where it stays, or keep the locator from answering, as the
// authInitiating test does.
bool reaches(locatorConnection& c, connectionState_t state, int seconds = 30) {
    return waitUntil([&] { return c.getConnState() == state; }, seconds);
}

// A station logged in to a test locator that answers nothing but the login.
struct loggedInPair {
    // The order of the members matters: they are destroyed from last to first, so the station goes
    // before the locator, and the login script outlives the handler that uses it. The handler
    // captures this, so a pair must stay where it was built.
    loginScript login;
    rawLocator locator{[this](const rawFrame& f, const rawLocator::send_t& send) { login.answer(f, send); }};
    stationEnd station{"right"};
    // The state needs its lcp:: prefix here, since the plain name would mean this method. A failed
    // connect returns at once without waiting for the state.
    bool ready() { return station.connect(locator.port()) && reaches(*station.connection, lcp::ready); }
};

// Gathers replies that arrive on the station's worker. Both vectors grow under one lock, so equal
// indexes belong to the same reply. Tests index them without the lock only after size() has
// reported the last reply they expect, when nothing more is going to be appended.
struct replyRecord {
    std::mutex mutex;
    std::vector<requestResult_t> results;
    std::vector<steadyClock::time_point> times;

    // The returned function captures this, so the record has to outlive the connection holding it.
    // It may be handed to several requests at once; entries then stand in the order of the
    // replies, not of the requests.
    replyFunction_t function() {
        return [this](packet&, requestResult_t result) {
            std::lock_guard<std::mutex> lock(mutex);
            results.push_back(result);
            times.push_back(steadyClock::now());
        };
    }
    size_t size() {
        std::lock_guard<std::mutex> lock(mutex);
        return results.size();
    }
};

// The test locator's echo, a code of its own so that it meets no other reply.
constexpr uint16_t echoRequestCode = 0x7F01;
constexpr uint16_t echoReplyCode = 0x7F02;

// Returns true for a consumed frame, like loginScript::answer(), so that handlers can join the two
// with || and stop there.
bool answerEcho(const rawFrame& f, const rawLocator::send_t& send) {
    if (f.command != echoRequestCode)
        return false;
    send(echoReplyCode, f.requestId, {});
    return true;
}

// Two echo round trips (the locator must answer them with answerEcho). The
// station's worker takes what the locator sent before the first reply, and
// writes what that makes it send, before the reply; the second request goes
// out behind all of that. Once its reply is in, the locator has received
// everything the station sent on the packets before, and the station has
// handled those packets: an absence checked now has had its chance to show.
bool drained(locatorConnection& station) {
    for (int trip = 0; trip < 2; ++trip) {
        // Shared with the reply function, because a wait that gives up leaves this scope while the
        // request may still be pending; its late reply then writes to memory that still exists.
        // The -1 means that no reply has come.
        auto result = std::make_shared<std::atomic<int>>(-1);
        // Id 0 lets the connection assign the next id of its own; an id set by the caller, such as
        // 4000 in a later test, is used as given.
        packet echo(echoRequestCode, 0);
        station.sendRequest(
            echo, [result](packet&, requestResult_t r) { result->store(int(r)); }, 30000);
        // A time-out or a cancellation also ends the wait, as both store a result of 0 or more,
        // but they count as failure: only a real reply proves that the packets before it were
        // handled. The lcp:: prefix is required, since lcpTest has a function of the same name.
        if (!waitUntil([&] { return result->load() >= 0; }) || result->load() != int(lcp::received))
            return false;
    }
    return true;
}

} // namespace

TEST(LcpStationLogin, WrongKeyFailsRightKeyIsReady) {
    struct loginCase {
        const char* key;
        connectionState_t end;
    };
    // The locator's key is "right" in both rounds; only the station's key changes. Each round has
    // its own locator and connection, so the id checks below start from 5 again.
    for (const loginCase c : {loginCase{"wrong", authFailed}, loginCase{"right", ready}}) {
        loginScript login;
        rawLocator locator([&](const rawFrame& f, const rawLocator::send_t& send) { login.answer(f, send); });
        stationEnd station(c.key);
        ASSERT_TRUE(station.connect(locator.port()));
        ASSERT_TRUE(reaches(*station.connection, c.end)) << c.key;
        const auto frames = locator.received();
        // Both end states need the answer to the second login request, so the two frames have
        // arrived by now. The assertion stops the test before the indexing below could run past
        // the end.
        ASSERT_GE(frames.size(), 2u);
        EXPECT_EQ(frames[0].command, cmdAuthInitiateCode);
        EXPECT_EQ(hexText(frames[0].payload), "01") << "hash type 1";
        EXPECT_EQ(frames[0].requestId, 5) << "the first request id";
        EXPECT_EQ(frames[1].command, cmdAuthenticateCode);
        EXPECT_EQ(frames[1].requestId, 6);
        EXPECT_EQ(frames[1].payload.size(), 7u) << "6 response bytes behind their length byte";
        EXPECT_FALSE(locator.badFrames());
        // The refusal carries mask 0, and the station must report that value, not rights left over
        // from anywhere else.
        EXPECT_EQ(station.connection->getAccessMask(), c.end == ready ? 0x01 : 0);
    }
}

TEST(LcpStationRequests, IdsRunFrom5To65535ThenStartAgainAt5) {
    locatorConnection connection;
    EXPECT_EQ(connection.allocateRequestId(), 5);
    uint16_t last = 5;
    // The first call gave 5, so 65530 more calls end at 5 + 65530 = 65535, the largest 16-bit id.
    // The next one must skip 0 to 4, because the station takes packets with those ids as unasked
    // and not as replies.
    for (int i = 0; i < 65530; ++i)
        last = connection.allocateRequestId();
    EXPECT_EQ(last, 65535);
    EXPECT_EQ(connection.allocateRequestId(), 5);
}

TEST(LcpStationRequests, UnansweredRequestTimesOutAfter2000Ms) {
    replyRecord record; // outlives the station's worker
    loggedInPair pair;
    stationEnd& station = pair.station;
    ASSERT_TRUE(pair.ready());

    // The login script ignores this code, so no reply can come and the time-out is the only way
    // for the request to end.
    packet request(0x7001, 0);
    // Taken before the request is handed over, so the measured span can only be longer than the
    // real wait and the lower bound below cannot fail by measuring late. There is no upper bound,
    // which a loaded machine could break.
    const auto sentAt = steadyClock::now();
    ASSERT_TRUE(station.connection->sendRequest(request, record.function(), 2000));
    EXPECT_GT(request.getRequestId(), 4);
    ASSERT_TRUE(waitUntil([&] { return record.size() == 1; }));
    EXPECT_EQ(record.results[0], timeout);
    EXPECT_GE(record.times[0] - sentAt, std::chrono::milliseconds(2000)) << "never before its time";
}

TEST(LcpStationRequests, ADisconnectCancelsEveryWaitingRequest) {
    replyRecord record; // outlives the station's worker
    loggedInPair pair;
    stationEnd& station = pair.station;
    rawLocator& locator = pair.locator;
    ASSERT_TRUE(pair.ready());

    // A time-out of 60 seconds is far beyond the expected run of this test, so the results must
    // come from the cancellation.
    for (int i = 0; i < 3; ++i) {
        packet request(0x7001, 0);
        station.connection->sendRequest(request, record.function(), 60000);
    }
    // Hanging up earlier could catch requests that are still unsent; here all three are known to
    // have reached the locator and to be waiting for an answer.
    ASSERT_TRUE(waitUntil([&] { return locator.count(0x7001) == 3; }));
    locator.hangUp();
    ASSERT_TRUE(reaches(*station.connection, disconnected));
    // The new state may be visible before the reply functions have run, so the three results need
    // a wait of their own.
    ASSERT_TRUE(waitUntil([&] { return record.size() == 3; }));
    for (requestResult_t r : record.results)
        EXPECT_EQ(r, cancelled);
}

TEST(LcpStationRequests, DisconnectDuringTheLoginEndsDisconnected) {
    replyRecord probe; // outlives the station's worker
    // This locator never answers the login.
    rawLocator locator([](const rawFrame&, const rawLocator::send_t&) {});
    stationEnd station("right");
    ASSERT_TRUE(station.connect(locator.port()));
    ASSERT_TRUE(reaches(*station.connection, authInitiating));
    // The state alone does not show that the request has left. With the frame counted at the
    // locator, the hang-up surely falls between the login request and its answer.
    ASSERT_TRUE(waitUntil([&] { return locator.count(cmdAuthInitiateCode) == 1; }));
    locator.hangUp();
    ASSERT_TRUE(reaches(*station.connection, disconnected));
    // A request registered now expires after the login's would have: once it
    // has timed out, the login has had its chance to fail.
    packet late(echoRequestCode, 0);
    // The connection is already down, yet the request is still registered and later timed out.
    // Being registered after the login request, with 100 ms more to run, it ends after the login's
    // own time-out would have fired.
    station.connection->sendRequest(late, probe.function(), locatorConnection::requestTimeoutMs + 100);
    ASSERT_TRUE(waitUntil([&] { return probe.size() == 1; }));
    EXPECT_EQ(probe.results[0], timeout);
    // The login's time-out must not turn the state into authFailed once the link is gone.
    EXPECT_EQ(station.connection->getConnState(), disconnected);
}

TEST(LcpStationConfiguration, ConfigurationAnswersAndRetries) {
    struct answerCase {
        const char* name;
        uint16_t telemetryCode;   // code of the locator's telemetry answer
        bytes_t telemetryPayload; // what it reports
        uint8_t debugLevel;       // level the locator reports
        size_t telemetrySends;
        size_t debugSends;
    };
    // These bytes are what setTelemetryConfiguration(2, 2, 24000, 2, true) below has to produce:
    // 24000 is 0x5DC0, sent as C0 5D 00 00 from the fourth byte on. In the other answer the rate
    // is 80 BB 00 00, or 48000, and the first byte differs too.
    const bytes_t asked = {0x02, 0x00, 0x02, 0xC0, 0x5D, 0x00, 0x00, 0x02};
    const bytes_t other = {0x04, 0x00, 0x02, 0x80, 0xBB, 0x00, 0x00, 0x02};
    // The station compares each answer with what it asked for and sends again on a difference, up
    // to three sends in all. The debug level asked for is 6 after limiting, so a reported 6
    // settles it and a reported 0 does not. A telemetry request answered with a different code
    // ends without another try.
    const answerCase cases[] = {
        {"other settings, other level: three sends each", cmdConfiguredTelemetryCode, other, 0, 3, 3},
        {"as asked: one send each", cmdConfiguredTelemetryCode, asked, 6, 1, 1},
        {"another reply code: not retried", cmdConfigureDebugAckCode, {0x06}, 6, 1, 1},
        {"unreadable answers: three sends each", cmdConfiguredTelemetryCode, {0x02}, 0, 3, 3},
    };
    for (const auto& c : cases) {
        loginScript login;
        rawLocator locator([&](const rawFrame& f, const rawLocator::send_t& send) {
            if (login.answer(f, send) || answerEcho(f, send))
                return;
            if (f.command == cmdConfigureTelemetryCode)
                send(c.telemetryCode, f.requestId, c.telemetryPayload);
            // The empty debug answer is chosen by the start of the case's name, so renaming the
            // "unreadable" case changes what it tests. Its debugLevel of 0 is not sent.
            if (f.command == cmdConfigureDebugCode)
                send(cmdConfigureDebugAckCode, f.requestId,
                     std::string(c.name).starts_with("unreadable") ? bytes_t{} : bytes_t{c.debugLevel});
        });
        stationEnd station("right");
        // Both settings are given before connecting; the station keeps them and sends them once it
        // is logged in.
        station.connection->setTelemetryConfiguration(2, 2, 24000, 2, true);
        station.connection->setDebugLevel(200);
        ASSERT_TRUE(station.connect(locator.port()));
        ASSERT_TRUE(reaches(*station.connection, ready));
        // Waits for at least the expected sends. The exact counts are compared only after
        // drained(), so that one send too many would be seen.
        ASSERT_TRUE(waitUntil([&] {
            return locator.count(cmdConfigureTelemetryCode) >= c.telemetrySends &&
                   locator.count(cmdConfigureDebugCode) >= c.debugSends;
        })) << c.name;
        ASSERT_TRUE(drained(*station.connection)) << c.name; // another would have followed at once
        EXPECT_EQ(locator.count(cmdConfigureTelemetryCode), c.telemetrySends) << c.name;
        EXPECT_EQ(locator.count(cmdConfigureDebugCode), c.debugSends) << c.name;
        // Repeated sends are checked as well: a retry must carry the original request, not the
        // values the locator reported.
        for (const auto& f : locator.received()) {
            if (f.command == cmdConfigureTelemetryCode) {
                EXPECT_EQ(f.payload, asked);
            }
            if (f.command == cmdConfigureDebugCode) {
                EXPECT_EQ(hexText(f.payload), "06") << "a level above 6 is sent as 6";
            }
        }
    }
}

TEST(LcpStationConfiguration, NothingIsConfiguredThatWasNotGiven) {
    loginScript login;
    // Grants both trees along with the other rights, so a missing configuration request below
    // cannot be explained by a missing right.
    login.mask = 0x7F;
    rawLocator locator([&](const rawFrame& f, const rawLocator::send_t& send) {
        if (login.answer(f, send) || answerEcho(f, send))
            return;
        if (f.command == cmdConfigGetDescriptionCode)
            send(cmdConfigGetDescriptionAckCode, f.requestId, {f.payload[0], 0, 0, 0, 0});
    });
    stationEnd station("right");
    ASSERT_TRUE(station.connect(locator.port()));
    ASSERT_TRUE(reaches(*station.connection, ready));
    // The first empty tree loaded marks the parameters loaded; the other
    // tree's request may still be on its way to the locator.
    ASSERT_TRUE(waitUntil([&] { return station.connection->getConnParameters()->isLoaded(); }));
    // Makes sure that the second tree's request has been counted, and that any configuration
    // request would have arrived too.
    ASSERT_TRUE(drained(*station.connection));
    EXPECT_EQ(locator.count(cmdConfigureTelemetryCode), 0u);
    EXPECT_EQ(locator.count(cmdConfigureDebugCode), 0u);
    EXPECT_EQ(locator.count(cmdConfigGetDescriptionCode), 2u) << "both trees with 0x30";
}

// The locator holds its value answers back: the station must have exactly
// four value requests out, no fifth, until answers come.
TEST(LcpStationTrees, FourValueRequestsInFlight) {
    loginScript login;
    // 0x20 grants the operational tree and 0x10 is left out, so the value requests counted here
    // come from one tree only.
    login.mask = 0x21;
    // Guards the held frames, which the locator's handler fills while the test's own thread counts
    // and answers them.
    std::mutex mutex;
    std::vector<rawFrame> held;
    rawLocator locator([&](const rawFrame& f, const rawLocator::send_t& send) {
        if (login.answer(f, send) || answerEcho(f, send))
            return;
        // Parameter and value requests carry the tree byte and then the id. A shorter payload
        // gives 0, and the description branch does not use the id.
        const uint16_t id = f.payload.size() >= 3 ? getU16(f.payload, 1) : 0;
        if (f.command == cmdConfigGetDescriptionCode) {
            send(cmdConfigGetDescriptionAckCode, f.requestId, {0, 10, 0, 0, 0});
        } else if (f.command == cmdConfigGetParamCode) {
            send(cmdConfigGetParamAckCode, f.requestId, paramAnswer(id, "v" + std::to_string(id), "V"));
        } else if (f.command == cmdConfigGetValueCode) {
            std::lock_guard<std::mutex> lock(mutex);
            // The whole frame is kept, because its request id is needed to answer it later.
            held.push_back(f);
        }
    });
    stationEnd station("right");
    ASSERT_TRUE(station.connect(locator.port()));
    auto heldCount = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        return held.size();
    };
    // Each answer gives the parameter its own id as a two-byte value; for id 9 the payload is 00
    // 09 00 02 00 09 00. The lock is held until the list is cleared: an answer frees a slot for a
    // new request, and a frame added during the loop would otherwise be wiped by clear()
    // unanswered.
    auto answerHeld = [&] {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& f : held) {
            bytes_t p = {0};
            putU16(p, getU16(f.payload, 1));
            putU16(p, 2);
            putU16(p, getU16(f.payload, 1));
            locator.send(cmdConfigGetValueAckCode, f.requestId, p);
        }
        held.clear();
    };
    size_t answered = 0;
    // Ten parameters make three rounds, with windows of 4, 4 and 2. The loop ends when all ten are
    // answered; the limit of 10 rounds is only a stop against running on.
    for (int round = 0; round < 10 && answered < 10; ++round) {
        const size_t window = std::min<size_t>(4, 10 - answered);
        ASSERT_TRUE(waitUntil([&] { return heldCount() >= window; })) << round;
        // Reaching the window size is not enough, since a fifth request could still be on its way.
        // After the two echoes it would be among the held frames and fail the exact comparison.
        ASSERT_TRUE(drained(*station.connection)) << round;
        ASSERT_EQ(heldCount(), window) << "round " << round;
        answered += window;
        answerHeld();
    }
    ASSERT_TRUE(waitUntil([&] { return station.connection->isCompleted(); }));
    // Id 9 is in the last window, so its value shows that loading went on to the end. The -1
    // differs from all values this locator sends.
    paramBinding last(operational, "v9");
    EXPECT_EQ(station.connection->getConnParameters()->getBoundValue(last, -1), 9);
}

// ---- Against the library's locator-side session --------------------------------

namespace {

struct treeLocator {
    static constexpr int parameterCount = 300;
    rootTrees_t roots;
    // Has its full size of 600 from the start, because parameters are bound to its elements and
    // growing the vector would move them. Slots that belong to groups and choices stay 0.
    std::vector<int32_t> values = std::vector<int32_t>(2 * parameterCount);
    std::vector<std::shared_ptr<valueList>> lists;

    // Each tree: 10 groups, each followed by 28 integers and a list choice,
    // 300 parameters in all; the integers are named after their id.
    treeLocator() {
        initRootTrees(roots);
        for (uint32_t tree = 0; tree < 2; ++tree) {
            int made = 0;
            for (int g = 0; g < 10; ++g) {
                auto group = roots[tree]->addChild(
                    std::make_shared<transParameter>("g" + std::to_string(g), "Group " + std::to_string(g)));
                ++made;
                // Both counters advance together. Group g has id 30g, its integers 30g + 1 to 30g
                // + 28 and its choice 30g + 29, so ten groups fill ids 0 to 299. The value is the
                // id in tree 0 and 300 more in tree 1.
                for (int i = 0; i < 28; ++i, ++made) {
                    const int index = int(tree) * parameterCount + made;
                    values[size_t(index)] = index;
                    group
                        ->addChild(std::make_shared<transParameter>("t" + std::to_string(tree) + "p" +
                                                                        std::to_string(made),
                                                                    "P", valueType::signedInteger, 4))
                        ->bindVariable(values[size_t(index)]);
                }
                auto list = std::make_shared<valueList>();
                list->addItem({1, "slow", "Slow"});
                list->addItem({2, "fast", "Fast"});
                // Stored before the pointer is moved into the parameter, which leaves the local
                // one empty.
                lists.push_back(list);
                group
                    ->addChild(std::make_shared<transParameter>(
                        "t" + std::to_string(tree) + "choice" + std::to_string(g), "Choice"))
                    ->setList(std::move(list));
                ++made;
            }
        }
    }
};

// Counts samples, not packets. The counter is atomic because the station's worker adds to it while
// the test reads it.
struct countingReceiver : telemetryReceiver {
    void telemetrySamples(const std::vector<int16_t>& samples, int32_t) override { count += samples.size(); }
    std::atomic<size_t> count{0};
};

} // namespace

TEST(LcpStationTrees, LoadsBothTreesOf300FromTheSession) {
    treeLocator trees;
    sessionLocator locator({{"right", 0x7F}}, trees.roots);
    // What the station's worker reports into; it outlives the station.
    std::mutex trapMutex;
    // Both maps are filled by the trap on the station's worker and are read under trapMutex.
    std::map<std::string, int> updates;
    std::map<std::string, int32_t> reported;
    countingReceiver receiver;
    stationEnd station("right");

    // Subscriptions for all of tree 0's named integers, every 100 ms.
    dataRow_t row;
    row.row = 0;
    // Asks for all 300 names although only 280 exist: ids of groups and choices, such as 0 and 29,
    // have no "t0p" name. The station has to leave out the unknown ones without giving up the
    // chunk.
    for (int i = 0; i < treeLocator::parameterCount; ++i)
        row.items.push_back({"t0p" + std::to_string(i), 10});
    // Stored before connecting, so the row is there when the loaded tree lets the station look up
    // the names.
    station.connection->storeDataRow(std::move(row));
    station.connection->setParametersTrap([&](const transValue& v, const parameterDescription& d, cfgType_t) {
        std::lock_guard<std::mutex> lock(trapMutex);
        ++updates[d.getName()];
        // Copies only values with exactly the size of the target, so an update of another size is
        // counted but cannot write past the integer.
        if (v.data().size() == 4)
            std::memcpy(&reported[d.getName()], v.data().data(), 4);
    });
    station.connection->setTelemetryReceiver(&receiver);

    ASSERT_TRUE(station.connect(locator.port()));
    connParameters& params = *station.connection->getConnParameters();
    ASSERT_TRUE(waitUntil([&] { return params.isLoaded() && station.connection->isCompleted(); }, 120));

    for (cfgType_t tree : {operational, configuration}) {
        parametersDescriptions got(tree);
        ASSERT_TRUE(params.getDescriptions(got, tree));
        EXPECT_EQ(got.descriptions.size(), size_t(treeLocator::parameterCount)) << "tree " << tree;
    }
    paramBinding deep(configuration, "t1p298"); // the last integer of tree 1
    // Integer 298 of tree 1 was stored at index 300 + 298, and its value is its index.
    EXPECT_EQ(params.getBoundValue(deep, -1), 598);
    std::vector<listItem_t> items;
    ASSERT_TRUE(params.getListItems(configuration, 9, items));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].getLabel(), "Fast");

    // Subscriptions: chunks of 100, the replace flag on the first only.
    ASSERT_TRUE(waitUntil([&] { return locator.client() && locator.client()->subscriptionCount() == 280; }));
    // A subscribe payload is read as the tree byte, a 16-bit entry count at offset 1 and the
    // 32-bit replace flag at offset 3.
    std::vector<std::pair<uint16_t, uint32_t>> chunks;
    for (const auto& f : station.sentFrames())
        if (f.command == cmdConfigSubscribeCode)
            chunks.push_back({getU16(f.payload, 1), getU32(f.payload, 3)});
    // Of each 30 names, the group's and the choice's are not integers of the
    // row: 93, 94 and 93 of each hundred are known.
    const std::vector<std::pair<uint16_t, uint32_t>> expected = {{93, 1}, {94, 0}, {93, 0}};
    // Names 0 to 99 lack ids 0, 29, 30, 59, 60, 89 and 90, which leaves 93. The second hundred
    // lacks six, 119, 120, 149, 150, 179 and 180, and the third again seven. A flag of 1 on a
    // later chunk would drop the subscriptions made by the chunks before it.
    EXPECT_EQ(chunks, expected);

    // Subscribed values keep arriving.
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(trapMutex);
        // The two names come from the first and the last chunk, so updates for both show that the
        // later chunks added to the first and did not replace it.
        return updates["t0p1"] >= 5 && updates["t0p298"] >= 5;
    }));

    // Telemetry flows once the operational tree is in.
    std::vector<uint8_t> samples(480, 0x80);
    // In this format each byte is one sample, so 480 bytes must arrive as 480 samples. It is sent
    // once, which is why the completed state had to be awaited first: telemetry that arrives
    // earlier is dropped.
    locator.client()->sendTelemetry(48000, 2, samples.data(), uint16_t(samples.size()));
    ASSERT_TRUE(waitUntil([&] { return receiver.count == samples.size(); }));

    // A binding's write reaches the locator, whose next update reports it.
    paramBinding target(operational, "t0p5");
    // A true result does not yet mean that the locator has the value. The proof is the reported
    // update below, and since this parameter starts as 5, the 1234 can only stem from this write.
    EXPECT_TRUE(params.setBoundValue(target, 1234));
    ASSERT_TRUE(waitUntil([&] {
        std::lock_guard<std::mutex> lock(trapMutex);
        return reported["t0p5"] == 1234;
    }));
}

TEST(LcpStationTrees, ReadRightOfTheConfigurationTreeOnly) {
    treeLocator trees;
    sessionLocator locator({{"right", 0x10}}, trees.roots);
    stationEnd station("right");
    ASSERT_TRUE(station.connect(locator.port()));
    connParameters& params = *station.connection->getConnParameters();
    // One loaded tree is enough for isLoaded(), while isCompleted() depends on the operational
    // tree, which this key may not read.
    ASSERT_TRUE(waitUntil([&] { return params.isLoaded(); }, 120));
    parametersDescriptions got(configuration);
    ASSERT_TRUE(params.getDescriptions(got, configuration));
    EXPECT_EQ(got.descriptions.size(), size_t(treeLocator::parameterCount));
    parametersDescriptions none(operational);
    EXPECT_FALSE(params.getDescriptions(none, operational));
    EXPECT_FALSE(station.connection->isCompleted()) << "the operational tree never loads";
    // Takes the tree-reading codes as one unbroken range and expects the tree number as the first
    // payload byte of each.
    for (const auto& f : station.sentFrames())
        if (f.command >= cmdConfigGetDescriptionCode && f.command <= cmdConfigGetListCode) {
            EXPECT_EQ(f.payload[0], 1) << "requests for tree 1 only";
        }
}

// ---- Unasked packets ---------------------------------------------------------------

namespace {

struct recordingReceiver : telemetryReceiver {
    void telemetrySamples(const std::vector<int16_t>& samples, int32_t sampleRate) override {
        std::lock_guard<std::mutex> lock(mutex);
        telemetry.push_back(samples);
        rate = sampleRate;
    }
    // The points are stored together with the window under one lock, so equal indexes describe the
    // same packet. The second row of data is not kept.
    void dataWindow(const std::vector<uint8_t>& first, const std::vector<uint8_t>&,
                    const dataWindowHeader_t& header) override {
        std::lock_guard<std::mutex> lock(mutex);
        windows.push_back(first);
        points.push_back(header.points);
    }
    void spectrumData(double, double, double minLevel, double, const uint8_t*, uint16_t count) override {
        std::lock_guard<std::mutex> lock(mutex);
        spectra.push_back(count);
        spectrumMin = minLevel;
    }
    // Adds up the packets of all three kinds, so a test can wait for one number. It takes the lock
    // itself and must not be called by a thread that already holds it.
    size_t total() {
        std::lock_guard<std::mutex> lock(mutex);
        return telemetry.size() + windows.size() + spectra.size();
    }
    std::mutex mutex;
    std::vector<std::vector<int16_t>> telemetry;
    std::vector<std::vector<uint8_t>> windows;
    std::vector<uint16_t> spectra;
    int32_t rate = 0;
    std::vector<uint16_t> points;
    double spectrumMin = 0;
};

struct messageLog {
    std::mutex mutex;
    std::vector<std::pair<unsigned char, std::string>> lines;
    // Captures this, so the log must be declared before the connection that reports into it.
    messageHandler_t handler() {
        return [this](unsigned char severity, const std::string& text) {
            std::lock_guard<std::mutex> lock(mutex);
            lines.emplace_back(severity, text);
        };
    }
    // Severity and text must both match exactly, including line ends, which is how the trimming of
    // debug texts is checked.
    bool has(unsigned char severity, const std::string& text) {
        std::lock_guard<std::mutex> lock(mutex);
        for (const auto& l : lines)
            if (l.first == severity && l.second == text)
                return true;
        return false;
    }
};

// Records follow each other without a count: a level byte, a length byte and the text. For {3,
// "early"} that is 03 05 and five characters. The length is a single byte, so texts must stay
// within 255 characters.
bytes_t debugRecords(std::vector<std::pair<uint8_t, std::string>> records) {
    bytes_t p;
    for (const auto& [level, text] : records) {
        putU8(p, level);
        putStr(p, text);
    }
    return p;
}

} // namespace

TEST(LcpStationDispatch, UnaskedPacketsWaitForTheOperationalTree) {
    loginScript login;
    // Without 0x20 the operational tree is never requested, so the connection stays ready but
    // incomplete for the whole test.
    login.mask = 0x41; // data and debug, no tree
    rawLocator locator([&](const rawFrame& f, const rawLocator::send_t& send) {
        if (!login.answer(f, send))
            answerEcho(f, send);
    });
    messageLog messages;
    recordingReceiver receiver;
    stationEnd station("right"); // after what its worker reports into
    station.connection->setMessageHandler(messages.handler());
    station.connection->setTelemetryReceiver(&receiver);
    ASSERT_TRUE(station.connect(locator.port()));
    ASSERT_TRUE(reaches(*station.connection, ready));
    // One sample at 48000 (80 BB 00 00), sent with id 0: ids below 5 mark a packet as unasked.
    locator.send(cmdDataTelemetryCode, 0, {0x02, 0x80, 0xBB, 0, 0, 1, 0, 0x80});
    locator.send(cmdDebugMessageCode, 0, debugRecords({{3, "early"}}));
    ASSERT_TRUE(
        waitUntil([&] { return messages.has(2, "Telemetry not allowed on incompleted connection"); }));
    // The message awaited above concerns the telemetry packet, while the debug packet was sent
    // behind it. Only after the drain does the missing "early" prove that it was held off.
    ASSERT_TRUE(drained(*station.connection));
    EXPECT_EQ(receiver.total(), 0u);
    EXPECT_FALSE(messages.has(3, "early"));
}

TEST(LcpStationDispatch, UnaskedPacketsReachTheirTargets) {
    loginScript login;
    login.mask = 0x61; // data, debug, operational tree
    rawLocator locator([&](const rawFrame& f, const rawLocator::send_t& send) {
        if (login.answer(f, send) || answerEcho(f, send))
            return;
        if (f.command == cmdConfigGetDescriptionCode)
            send(cmdConfigGetDescriptionAckCode, f.requestId, {0, 1, 0, 0, 0});
        if (f.command == cmdConfigGetParamCode)
            send(cmdConfigGetParamAckCode, f.requestId, paramAnswer(0, "level", "Level"));
        if (f.command == cmdConfigGetValueCode)
            send(cmdConfigGetValueAckCode, f.requestId, {0, 0, 0, 2, 0, 1, 0});
    });
    messageLog messages;
    recordingReceiver receiver;
    std::atomic<int> traps{0};
    std::atomic<int> lastValue{0};
    stationEnd station("right"); // after what its worker reports into
    station.connection->setMessageHandler(messages.handler());
    station.connection->setTelemetryReceiver(&receiver);
    // Puts the two value bytes together with the low one first; any other size gives -1, which
    // cannot pass for an expected value.
    station.connection->setParametersTrap([&](const transValue& v, const parameterDescription&, cfgType_t) {
        ++traps;
        lastValue = v.data().size() == 2 ? v.data()[0] | (v.data()[1] << 8) : -1;
    });
    ASSERT_TRUE(station.connect(locator.port()));
    ASSERT_TRUE(waitUntil([&] { return station.connection->isCompleted(); }));

    // The 16-bit field before the data counts samples, not bytes: here two samples of one byte
    // each, in the next packet one sample of two bytes, 34 12, read as 0x1234. That packet comes
    // last, so the remembered rate is its 24000 (C0 5D 00 00).
    locator.send(cmdDataTelemetryCode, 0, {0x02, 0x80, 0xBB, 0, 0, 2, 0, 0x00, 0x80});
    locator.send(cmdDataTelemetryCode, 1, {0x01, 0xC0, 0x5D, 0, 0, 1, 0, 0x34, 0x12});
    // Two points with four data bytes behind the 12-byte header: the first row is 7, 8, and the
    // rest belongs to the second row.
    locator.send(cmdDataWindowCode, 2, {2, 0, 0, 0, 0, 0, 100, 0, 0, 0, 1, 0, 7, 8, 9, 10});
    bytes_t spectrum;
    // The third number is the lowest level, which the receiver keeps as spectrumMin. The bytes are
    // copied in the order of the machine running the test.
    for (double d : {400.0, 406.0, -120.0, -20.0}) {
        uint8_t b[8];
        std::memcpy(b, &d, 8);
        spectrum.insert(spectrum.end(), b, b + 8);
    }
    putU16(spectrum, 3);
    spectrum.insert(spectrum.end(), {0, 51, 255});
    locator.send(cmdSpectrumDataCode, 3, spectrum);
    // Two records in one packet: the line end is cut from "abc", but a text that is nothing but a
    // line end is delivered unchanged.
    locator.send(cmdDebugMessageCode, 4, debugRecords({{3, "abc\r\n"}, {1, "\n"}}));
    locator.send(cmdConfigGetValueAckCode, 0, {0, 0, 0, 2, 0, 0x2A, 0});
    // Not a frame at all. The station must report it and find the next frame again; the window
    // sent behind it is needed to reach the total of five.
    locator.sendRaw({0x01, 0x02, 0x03});
    locator.send(cmdDataWindowCode, 2, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0});
    // An id above 4 is a reply, even with nobody waiting: not a value update.
    locator.send(cmdConfigGetValueAckCode, 500, {0, 0, 0, 2, 0, 0x63, 0});

    // Five is two telemetry packets, two windows and one spectrum.
    ASSERT_TRUE(waitUntil([&] { return receiver.total() == 5 && messages.has(1, "\n"); }));
    EXPECT_TRUE(messages.has(5, "lconn msg: Bad data in buffers"));
    ASSERT_TRUE(waitUntil([&] { return lastValue == 42; }));
    // The value packet with id 500 was the last one sent. After the drain it has been handled, so
    // a value still at 42 and not 99 (0x63) shows that it was not taken as an update.
    ASSERT_TRUE(drained(*station.connection));
    EXPECT_EQ(lastValue, 42);
    // Held to the end of the test for reading the fields directly, so total() must not be called
    // below this line.
    std::lock_guard<std::mutex> lock(receiver.mutex);
    ASSERT_EQ(receiver.telemetry.size(), 2u);
    EXPECT_EQ(receiver.telemetry[0], (std::vector<int16_t>{-32124, 32124}));
    EXPECT_EQ(receiver.telemetry[1], (std::vector<int16_t>{0x1234}));
    EXPECT_EQ(receiver.rate, 24000);
    EXPECT_EQ(receiver.windows.at(0), (bytes_t{7, 8}));
    EXPECT_TRUE(receiver.windows.at(1).empty()) << "a window without points";
    EXPECT_EQ(receiver.points, (std::vector<uint16_t>{2, 0}));
    EXPECT_EQ(receiver.spectra.at(0), 3);
    EXPECT_EQ(receiver.spectrumMin, -120.0);
    EXPECT_TRUE(messages.has(3, "abc"));
}

TEST(LcpStationDispatch, RepliesReachEveryRequestOfTheirId) {
    loginScript login;
    rawLocator locator([&](const rawFrame& f, const rawLocator::send_t& send) {
        // Answered once the second of the two requests came: both wait.
        if (!login.answer(f, send) && !answerEcho(f, send) && f.command == 0x7003)
            send(0x7002, f.requestId, {});
    });
    replyRecord record;
    stationEnd station("right");
    ASSERT_TRUE(station.connect(locator.port()));
    ASSERT_TRUE(reaches(*station.connection, ready));
    // Both requests carry the same id on purpose. The locator sends a single reply, to the second
    // code, and its own code matches neither request, so both can only be served by their id.
    packet first(0x7001, 4000), second(0x7003, 4000);
    station.connection->sendRequest(first, record.function(), 60000);
    station.connection->sendRequest(second, record.function(), 60000);
    ASSERT_TRUE(waitUntil([&] { return record.size() == 2; }));
    EXPECT_EQ(record.results[0], lcp::received);
    EXPECT_EQ(record.results[1], lcp::received);

    // A second report of the same link changes nothing.
    const size_t before = locator.count(cmdAuthInitiateCode);
    // A repeated login would send another initiate request, which the drain would bring to the
    // locator before the count is compared.
    station.connection->onConnected();
    ASSERT_TRUE(drained(*station.connection));
    EXPECT_EQ(station.connection->getConnState(), ready);
    EXPECT_EQ(locator.count(cmdAuthInitiateCode), before);
}

TEST(LcpConnectionBase, APlainBaseAnswersWithItsDefaults) {
    locatorConnectionBase base;
    EXPECT_EQ(base.getConnState(), disconnected);
    EXPECT_FALSE(base.isReady());
    EXPECT_NE(base.getIoAdapter(), nullptr);
    EXPECT_EQ(base.getConnParameters(), nullptr);
    bool called = false;
    packet request(0x7001, 0);
    // The base has no transport and drops the request without calling the reply function, not even
    // for a time-out.
    base.sendRequest(
        request, [&](packet&, requestResult_t) { called = true; }, 10);
    EXPECT_FALSE(called);
    // Set first so that the check below means something: the flag must be cleared by the
    // disconnect and not merely be false from the start.
    base.setCompleted(true);
    base.onDisconnected();
    EXPECT_FALSE(base.isCompleted());
}

TEST(LcpStationDispatch, DataRows) {
    locatorConnection connection;
    // The 99 is a marker: a refused read must leave the output as it was.
    std::vector<uint32_t> out = {99};
    EXPECT_FALSE(connection.readDataRows(0, 0, 10, &out)) << "no row";
    // Only "known" gets a description, with id 12; the other name of the row stays without one.
    connection.getConnParameters()->storeDescription(
        std::make_shared<parameterDescription>("known", "K", 12, 0xFFFF, 2, 2, 0, nullptr, nullptr, false),
        operational);
    EXPECT_TRUE(connection.storeDataRow({{{"unknown", 5}, {"known", 50}}, 0}));
    EXPECT_FALSE(connection.readDataRows(0, 2, 10, &out)) << "first past the end";
    EXPECT_EQ(out, (std::vector<uint32_t>{99}));
    // A count of 0 at a valid position succeeds and still clears the output, unlike a position
    // past the end.
    EXPECT_TRUE(connection.readDataRows(0, 1, 0, &out));
    EXPECT_TRUE(out.empty());
    // The count of 10 is cut to the two entries, and the unknown name is skipped without failing
    // the read. The entry holds the id in the low half and the row's number in the high half: 12 +
    // 50 * 65536 = 3276812.
    EXPECT_TRUE(connection.readDataRows(0, 0, 10, &out));
    EXPECT_EQ(out, (std::vector<uint32_t>{12u | (50u << 16)}));
    // The stored row belongs to tree 0, so asking for tree 1 finds nothing.
    EXPECT_FALSE(connection.readDataRows(1, 0, 10, &out));
}
