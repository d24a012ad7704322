// A controller that misbehaves on the line cannot hold the API: one that
// sends requests and never reads its answers costs dropped (and counted)
// answers, not the worker or the station's end; a stray frame header is given
// up after a short wait and the requests behind it are answered.
#include "extControllerApiV1/apiConnector.h"
#include "extControllerApiV1/apiPackets.h"
#include "extControllerApiV1/controllerApiV1Comp.h"

#include "components/appComponentBase.h"
#include "controllerPeer.h"
#include "controllerTestSupport.h"
#include "support/traceLog.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using bytes_t = std::vector<uint8_t>;
using ctlTest::frameSpec;

constexpr const char* stallEndpoint = "app:\\comp.sysCport\\Line";

// A header with the magic that announces a body of length bytes, and none of it.
bytes_t strayHeaderOf(uint16_t length) {
    return {0xFF, 0x55, 0x55, 0xFA, 0, 0, 0x02, 0xF0, static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)};
}

std::string hexOfBytes(const bytes_t& bytes) {
    return ctlTest::hexOf(std::string(bytes.begin(), bytes.end()));
}

// The command processor alone, on a clock the test moves.
class strayHeaderTest : public ctlTest::controllerAppTest {
protected:
    void SetUp() override {
        makeApp(1, 0);
        owner = std::make_unique<comps::appComponentBase>(*app_);
        connector = std::make_unique<extCtl::apiConnector>(*owner, extCtl::apiConnector::telegramServices_t{});
        connector->setClock([this] { return now; });
    }
    void TearDown() override {
        connector.reset();
        owner.reset();
        controllerAppTest::TearDown();
    }
    // Feeds one block (may be none); how many answers went out.
    size_t feed(const bytes_t& block) {
        size_t frames = 0;
        connector->process(block.data(), block.size(), [&](const uint8_t* bytes, size_t count) {
            for (size_t at = 0; at + 10 <= count; at += static_cast<size_t>(bytes[at + 8] | bytes[at + 9] << 8))
                ++frames;
            return count;
        });
        return frames;
    }

    std::chrono::steady_clock::time_point now{};
    std::unique_ptr<comps::appComponentBase> owner;
    std::unique_ptr<extCtl::apiConnector> connector;
};

TEST_F(strayHeaderTest, AHeaderWhoseBodyDoesNotComeIsDroppedAfterItsWait) {
    kvTest::traceLog log({"extapi1"});
    const bytes_t request = extCtl::pcktGetStationConfigReq().packet->frameBytes();
    const auto wait = std::chrono::milliseconds(extCtl::apiConnector::frameBodyWaitMs);
    bytes_t stray = strayHeaderOf(1024);
    stray.insert(stray.end(), 50, 0);
    stray.insert(stray.end(), request.begin(), request.end());
    EXPECT_EQ(feed(stray), 0u) << "the header waits for its body";
    now += wait - std::chrono::milliseconds(1);
    EXPECT_EQ(feed(request), 0u);
    EXPECT_FALSE(log.has("Frame header dropped"));
    now += std::chrono::milliseconds(1);
    // Given up: both requests behind it are answered, with nothing more on the line.
    EXPECT_EQ(feed({}), 2u);
    EXPECT_EQ(log.messagesAt(spdlog::level::warn, "Frame header dropped, its body did not come within 2000 ms: "
                                                  "1024 bytes announced, 80 came")
                  .size(),
              1u);
    EXPECT_EQ(connector->pendingInput(), 0u);

    // A body that comes within the wait, in two parts, makes a frame.
    const bytes_t slow = extCtl::pcktSetSystemParameterReq(0xA0, "01.02.2026 10:00:00 +00:00").packet->frameBytes();
    EXPECT_EQ(feed(bytes_t(slow.begin(), slow.begin() + 11)), 0u);
    now += wait - std::chrono::milliseconds(1);
    EXPECT_EQ(feed(bytes_t(slow.begin() + 11, slow.end())), 1u);
    EXPECT_EQ(log.messagesAt(spdlog::level::warn, "Frame header dropped").size(), 1u);
}

// The station with its controller on the Python client's line.
class controllerStallTest : public ctlTest::controllerAppTest {
protected:
    void SetUp() override { ASSERT_TRUE(peer.start()); }
    void TearDown() override {
        component.reset();
        controllerAppTest::TearDown();
    }
    void startStation() {
        makeApp(1, 0, {{"compOpts.P1.path", peer.slavePath()}, {"compOpts.C1.connection", stallEndpoint}});
        setRows({{"comp.sysCport", "P1", "Line"}, {"comp.extCtlApi1", "C1", "Controller"}});
        controller().forEachComponent([&](const auto& loaded) {
            if (auto c = std::dynamic_pointer_cast<extCtl::controllerApiV1Comp>(loaded.component))
                component = c;
            return component != nullptr;
        });
        app_->run();
    }
    bool sendRaw(const bytes_t& bytes) {
        const ctlTest::json answer = peer.ask({{"raw", hexOfBytes(bytes)}});
        return answer.is_object() && answer.value("sent", false);
    }

    ctlTest::controllerPeer peer;
    std::shared_ptr<extCtl::controllerApiV1Comp> component;
};

TEST_F(controllerStallTest, AControllerThatNeverReadsCostsAnswersNotTheWorkerOrTheEnd) {
    kvTest::traceLog log({"extapi1", "taskctl"});
    startStation();
    ASSERT_TRUE(component);
    ASSERT_TRUE(peer.waitForSpeed(115200));
    ASSERT_TRUE(peer.exchange(frameSpec(0xF002), frameSpec(0xC002).u8(1).u8(0).u8(2)));

    // Requests with long answers, far more than the line holds unread; the
    // client reads nothing from here on. Each batch is bounded.
    bytes_t batch;
    for (int i = 0; i < 1500; ++i) {
        const bytes_t request = extCtl::pcktGetParamDescriptionReq(0, 4).packet->frameBytes();
        batch.insert(batch.end(), request.begin(), request.end());
    }
    ASSERT_TRUE(sendRaw(batch));
    ASSERT_TRUE(kvTest::waitUntil([&] { return component->droppedAnswers() > 0; }, 120))
        << "the answers the line does not take are dropped";
    EXPECT_TRUE(log.has("Cannot send the answers, dropped: "));
    // The worker still takes requests: a new batch is read and its answers dropped too.
    const uint64_t before = component->droppedAnswers();
    ASSERT_TRUE(sendRaw(batch));
    EXPECT_TRUE(kvTest::waitUntil([&] { return component->droppedAnswers() > before; }, 120));

    // The station ends with the controller still not reading: the worker
    // stops within the shut-down's limit.
    component.reset();
    app_.reset();
    EXPECT_FALSE(log.has("Shutdown waiting gave up"));
}

TEST_F(controllerStallTest, AfterAStrayHeaderGoodRequestsAreAnswered) {
    kvTest::traceLog log({"extapi1"});
    startStation();
    ASSERT_TRUE(peer.waitForSpeed(115200));
    bytes_t stray = strayHeaderOf(1024);
    stray.insert(stray.end(), 50, 0);
    ASSERT_TRUE(sendRaw(stray));
    for (int i = 0; i < 5; ++i)
        EXPECT_TRUE(peer.exchange(frameSpec(0xF002), frameSpec(0xC002).u8(1).u8(0).u8(2))) << "request " << i;
    EXPECT_TRUE(log.has("Frame header dropped, its body did not come within 2000 ms: 1024 bytes announced"));
}

} // namespace
