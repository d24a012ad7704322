// The live road: the board stand-in streams a minute of an S7 flight as
// telemetry frames in real time; the tuner finds it, connects, and the
// session linked to its channel decodes records equal to what was sent.
#include "decoders/decodersRegistry.h"
#include "hardware/ostra-eth-sb/osvcTestSupport.h"
#include "hardware/ostra-eth-sb/tunerChannelOstraEthSb.h"
#include "hardware/ostra-eth-sb/tunerOstraEthSb.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/sessionFactory.h"
#include "support/commandOutput.h"
#include "support/flightTruth.h"
#include "support/osvcBoardPeer.h"

namespace {

class liveRoadTest : public kvTest::hardwareAppTest {};

TEST_F(liveRoadTest, AStreamedFlightReachesTheSessionAsSent) {
    KV_REQUIRE_LOOPBACK_ONLY();
    const std::string raw = (folder_.path() / "flight.raw").string();
    const std::string truthPath = (folder_.path() / "flight.csv").string();
    // 80 s of signal from the start of the compact flight, streamed at 1.5 times
    // its pace: about a minute on the line.
    const auto made = kvTest::runCommand(std::string(KV_TEST_BIN_DIR) + "/sondesim --compact --duration 80 --raw " +
                                         raw + " --truth " + truthPath + " 2>&1");
    ASSERT_EQ(made.status, 0) << made.output;

    kvTest::osvcBoardPeer board;
    ASSERT_TRUE(board.start(bsOstraEth::boardPort));
    storeOption("hw0.tunertype", std::string(bsOstraEth::tunerTypeName));
    storeOption("hw0.tuneruid", std::string("any"));
    storeOption("hw0.tunersearchsubnet", std::string("127.255.255.255"));
    storeOption("app.meteosessions", int64_t(1));
    storeOption("msess0.hardware", std::string("hw0"));
    storeOption("msess0.tunerchannel", int64_t(0));
    storeOption("msess0.decoder", std::string("decTypeS7"));
    kvApp::kvApplication::startOptions_t start;
    start.hardwareFactory = hardware::makeHardwareSetFactory();
    start.sessionFactory = meteoSession::makeSessionFactory();
    start.decodersRegistry = std::make_shared<zmDecoders::decodersRegistry>();
    auto& app = startApp(std::move(start));
    app.run();
    auto tuner = std::dynamic_pointer_cast<bsOstraEth::hwTunerClassOstraEthSb>(set("hw0")->getTuner());
    ASSERT_TRUE(tuner);
    ASSERT_TRUE(kvTest::waitUntil([&] { return tuner->isLinkConnected(); }, 30));
    auto session = app.getSession(0);
    ASSERT_TRUE(session);

    ASSERT_TRUE(board.command("stream " + raw + " 960 1.5"));
    std::string done;
    ASSERT_TRUE(board.waitLine([](const std::string& l) { return l.rfind("streamed ", 0) == 0; }, done, 240));
    auto table = session->getTelemetryData();
    ASSERT_TRUE(table);
    const kvTest::flightTruth_t truth = kvTest::readFlightTruth(truthPath);
    // The last packets are decoded a moment after the stream ends.
    size_t sent = truth.sentTimes.size();
    ASSERT_GT(sent, 70u);
    ASSERT_TRUE(kvTest::waitUntil([&] { return table->recordCount() + 2 >= sent; }, 30));
    const kvTest::truthMatch_t m = kvTest::matchFlightTruth(*table, truth);
    EXPECT_GE(m.matched + 2, sent);
    EXPECT_LT(m.fifoMax, 0.9);
    // The channel took the board's status: tuned, with a signal level.
    auto channel = tuner->channel();
    EXPECT_DOUBLE_EQ(channel->getFrequency().value, 403000000.0);
    EXPECT_FLOAT_EQ(channel->getRssi().value, -80.0f);
    EXPECT_TRUE(tuner->getPowerState().value);
    channel.reset();
    tuner.reset();
    session.reset();
    table.reset();
    app_.reset();
}

} // namespace
