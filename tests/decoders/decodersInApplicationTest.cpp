// Sessions of an application built with the decoders registry: each has its
// decoder from the start, decodes the samples it is given, shows the
// decoder's status, and copies its type's sonde codes and common options at
// the start of an ascent.
#include "appCore/kvAppConfiguration.h"
#include "decoderTestSupport.h"
#include "decoders/decodersRegistry.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/sessionTestSupport.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <vector>

namespace {

class decodersInApplicationTest : public kvTest::appFolderTest {
protected:
    kvApp::kvApplication& makeAppWithDecoders() {
        decodersRegistry = std::make_shared<zmDecoders::decodersRegistry>();
        return makeApp();
    }

    static size_t storedCount(meteoSession::MeteoSessionController& session) {
        auto table = session.getTelemetryData();
        const auto lock = table->lockRead();
        return table->recordCount();
    }

    // The samples in 0.1 s blocks, as a tuner channel delivers them.
    static void deliver(meteoSession::MeteoSessionController& session, const std::vector<int8_t>& samples) {
        zmDecoders::signalRecord_t signal;
        signal.frequency = 403.0;
        signal.frequencyValid = true;
        for (size_t at = 0; at < samples.size(); at += 4800) {
            kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
            const auto n = static_cast<uint32_t>(std::min<size_t>(4800, samples.size() - at));
            ASSERT_TRUE(session.decodeSamples(samples.data() + at, n, signal, &attributes));
        }
    }
};

} // namespace

TEST_F(decodersInApplicationTest, SessionHasItsDecoderAtStartAndDecodes) {
    auto& app = makeAppWithDecoders();
    auto session = app.getSession(0);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->getOptions()->getString("decoder", std::string()), "decTypeS7");
    EXPECT_TRUE(session->hasDecoder());
    EXPECT_EQ(session->getDecoderState(), zmDecoders::decoderNoSignal);
    app.run();
    // The common options exist from the run on, and the session read its type's coefficients.
    EXPECT_TRUE(
        app.getConfiguration()->findDescriptor(0, kvOptions::ownerApplication, "decTypeS7.decopts.rcorr.k1"));
    EXPECT_EQ(session->getRadCorrCoefficients(), (std::array<double, 3>{0.02, 0.0014, 0.038}));

    struct typeCase {
        const char* id;
        std::vector<int8_t> samples;
    };
    const typeCase cases[] = {
        {"decTypeS7", kvTest::framed({kvTest::sonde::buildS7({})})},
        {"decTypeS7NM", kvTest::framed({kvTest::sonde::buildS7Nmea({})})},
        {"decTypeS8", kvTest::framed({kvTest::sonde::scrambleS8(kvTest::sonde::buildS7({}),
                                                                kvTest::sonde::md5Of("123456"))})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // In preparation a decoded serial number replaces the option (the S7-NMEA packet sends one).
        session->getOptions()->setString("sonde.serial", "123456", false);
        session->getOptions()->setString("decoder", c.id, false);
        session->reinitDecoder(false);
        ASSERT_TRUE(session->hasDecoder());
        const size_t before = storedCount(*session);
        deliver(*session, c.samples);
        EXPECT_TRUE(kvTest::waitUntil([&] { return storedCount(*session) == before + 1; }));
        EXPECT_TRUE(
            kvTest::waitUntil([&] { return session->getDecoderState() == zmDecoders::decoderPackets; }));
    }
    // A type without a decoder of its own leaves the session without one.
    session->getOptions()->setString("decoder", "decTypeNone", false);
    session->reinitDecoder(false);
    EXPECT_FALSE(session->hasDecoder());
    EXPECT_EQ(session->getDecoderState(), zmDecoders::decoderNoSignal);
}

// Samples that find the decoder's buffer full are dropped; the session's
// records go on with the frames after them.
TEST_F(decodersInApplicationTest, RecordsGoOnAfterTheDecoderBufferOverflowed) {
    auto& app = makeAppWithDecoders();
    auto session = app.getSession(0);
    ASSERT_TRUE(session);
    app.run();
    const auto packets = kvTest::s7Seconds(6);
    const auto stream =
        kvTest::overflowStream(packets, zmDecoders::ovkFrameDecoder::inputCapacity, 700, 30000);
    const size_t before = storedCount(*session);
    zmDecoders::signalRecord_t signal;
    signal.frequency = 403.0;
    signal.frequencyValid = true;
    kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
    // In one delivery, so the buffer is full before the worker takes anything.
    ASSERT_TRUE(session->decodeSamples(
        stream.samples.data(), static_cast<uint32_t>(stream.fits + stream.dropped), signal, &attributes));
    ASSERT_TRUE(kvTest::waitUntil([&] { return storedCount(*session) == before + 1; }));
    deliver(*session, {stream.samples.begin() + static_cast<std::ptrdiff_t>(stream.fits + stream.dropped),
                       stream.samples.end()});
    EXPECT_TRUE(kvTest::waitUntil([&] { return storedCount(*session) == before + packets.size(); }));
}

TEST_F(decodersInApplicationTest, AscentStartCopiesCodesAndCommonOptions) {
    auto& app = makeAppWithDecoders();
    app.run();
    auto session = app.getSession(0);
    app.getOptions()->setString("sessTest.decTypeS8.decopts.regional.text", "12345", false);
    app.getOptions()->setDouble("sessTest.decTypeS8.decopts.rcorr.k2", 0.25, false);
    session->getOptions()->setString("decoder", "decTypeS8", false);
    session->reinitDecoder(false);
    kvTest::forceState(*session, "flyup");

    auto table = session->getTelemetryData();
    auto data = table->options();
    ASSERT_TRUE(data);
    const std::map<std::string, int64_t> codes{{"0-02-011fm", 19}, {"0-02-011b", 119}, {"0-02-015", 4},
                                               {"0-02-095", 1},    {"0-02-096", 1},    {"0-02-097", 4},
                                               {"0-02-191", 1}};
    for (const auto& [key, code] : codes)
        EXPECT_EQ(data->getLLong("sondeCode." + key, int64_t(-1)), code) << key;
    // The writers read them through the table; no lookup is needed.
    EXPECT_EQ(meteoSession::sessionAttributes(*table).readSondeCode(
                  "0-02-011b", [](const std::string&) { return int64_t(-7); }),
              119);
    EXPECT_FALSE(data->getBool("consts.regional.use", true));
    EXPECT_EQ(data->getString("consts.regional.data", std::string()), "12345");
    EXPECT_DOUBLE_EQ(data->getDouble("rcorr.k1", -1.0), 0.02);
    EXPECT_DOUBLE_EQ(data->getDouble("rcorr.k2", -1.0), 0.25);
    EXPECT_DOUBLE_EQ(data->getDouble("rcorr.k3", -1.0), 0.038);
}

TEST_F(decodersInApplicationTest, WithoutRegistryNoSessionHasADecoder) {
    auto& app = makeApp();
    auto session = app.getSession(0);
    EXPECT_FALSE(session->hasDecoder());
    EXPECT_FALSE(app.getDecodersRegistry());
    const int8_t samples[4] = {};
    EXPECT_FALSE(session->decodeSamples(samples, 4, {}, nullptr));
    kvTest::forceState(*session, "flyup"); // no codes to copy, nothing fails
    EXPECT_EQ(session->getTelemetryData()->options()->getLLong("sondeCode.0-02-011b", int64_t(-1)), -1);
}
