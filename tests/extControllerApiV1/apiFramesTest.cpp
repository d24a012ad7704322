#include "extControllerApiV1/apiConnector.h"
#include "extControllerApiV1/apiPackets.h"

#include "components/appComponentBase.h"
#include "controllerTestSupport.h"
#include "support/commandOutput.h"
#include "support/traceLog.h"
#include "utilities/numericUtils.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

using bytes_t = std::vector<uint8_t>;

// CRC-16/MODBUS of the bytes as python3-crcmod computes it.
uint16_t crcmodOf(const bytes_t& bytes) {
    std::string hex;
    for (uint8_t b : bytes)
        hex += ctlTest::hexOf(std::string(1, static_cast<char>(b)));
    const auto result = kvTest::runCommand(
        "/usr/bin/python3 -c \"import crcmod.predefined,sys; "
        "print(crcmod.predefined.mkCrcFun('modbus')(bytes.fromhex(sys.argv[1])))\" '" +
        hex + "'");
    EXPECT_EQ(result.status, 0) << result.output;
    return static_cast<uint16_t>(std::stoul(result.output));
}

uint16_t u16At(const bytes_t& frame, size_t offset) {
    return static_cast<uint16_t>(frame[offset] | frame[offset + 1] << 8);
}

TEST(apiFrames, ChecksumIsCrc16ModbusOverCommandLengthAndPayload) {
    const std::string check = "123456789";
    EXPECT_EQ(crcmodOf(bytes_t(check.begin(), check.end())), 0x4B37);
    EXPECT_EQ(kvUtils::crc16Modbus(check.data(), 9, extCtl::crcStart), 0x4B37);

    const std::vector<bytes_t> frames = {
        extCtl::pcktGetSoftwareInfoReq().packet->frameBytes(),
        extCtl::pcktMakeTelegramReq(1, 0xB5, "abc").packet->frameBytes(),
        extCtl::pcktSetSystemParameterReq(0xA0, std::string(300, 'x')).packet->frameBytes(),
        extCtl::pcktGetSessionStateAck(0, -2, 5, "flyup").packet->frameBytes(),
    };
    for (const bytes_t& frame : frames) {
        ASSERT_GE(frame.size(), 10u);
        EXPECT_EQ(bytes_t(frame.begin(), frame.begin() + 4), (bytes_t{0xFF, 0x55, 0x55, 0xFA}));
        EXPECT_EQ(u16At(frame, 8), frame.size());
        EXPECT_EQ(u16At(frame, 4), crcmodOf(bytes_t(frame.begin() + 6, frame.end())));
    }
    // The empty request: its whole frame.
    EXPECT_EQ(frames[0].size(), 10u);
    EXPECT_EQ(u16At(frames[0], 6), 0xF001);
}

TEST(apiFrames, FieldsTextsAndCodes) {
    // A str8 keeps 255 bytes of a longer text.
    extCtl::pcktSetSystemParameterReq longValue(0xA0, std::string(300, 'v'));
    EXPECT_EQ(longValue.packet->payloadSize(), 1u + 1u + 255u);
    extCtl::pcktSetSystemParameterReq back(*longValue.packet);
    ASSERT_TRUE(back.valid);
    EXPECT_EQ(back.value, std::string(255, 'v'));

    // A telegram text is cut so that the frame stays within 65000 bytes and
    // the answer still reads.
    extCtl::pcktMakeTelegramAck big(0, 0xB5, "cfg", std::string(70000, 't'));
    EXPECT_EQ(big.packet->header().length, 65000);
    extCtl::pcktMakeTelegramAck bigBack(*big.packet);
    ASSERT_TRUE(bigBack.valid);
    EXPECT_EQ(bigBack.text.size(), 65000u - 10u - 1u - 1u - 1u - 3u - 2u);

    // Too short: invalid; longer than the fields: the extra bytes are ignored.
    extCtl::apiPacket shortOne(0xF007);
    shortOne.appendU8(0);
    shortOne.appendU8(0xA5);
    shortOne.appendU8(5); // says 5 bytes, none follow
    shortOne.finalize();
    EXPECT_FALSE(extCtl::pcktSetSessionParameterReq(shortOne).valid);
    extCtl::apiPacket longer(0xF004);
    longer.appendU8(3);
    longer.appendU32(0xDEADBEEF);
    longer.finalize();
    extCtl::pcktGetSessionStateReq withExtra(longer);
    EXPECT_TRUE(withExtra.valid);
    EXPECT_EQ(withExtra.sessionIndex, 3);
    EXPECT_TRUE(extCtl::pcktGetStationConfigReq(extCtl::apiPacket(0xF002)).valid);

    // Each answer code is its request's code minus 0x3000.
    const std::vector<std::pair<uint16_t, uint16_t>> codes = {
        {extCtl::pcktGetSoftwareInfoReq::code, extCtl::pcktGetSoftwareInfoAck::code},
        {extCtl::pcktGetStationConfigReq::code, extCtl::pcktGetStationConfigAck::code},
        {extCtl::pcktGetSessionStateReq::code, extCtl::pcktGetSessionStateAck::code},
        {extCtl::pcktSetSessionParameterReq::code, extCtl::pcktSetSessionParameterAck::code},
        {extCtl::pcktGetSessionParameterReq::code, extCtl::pcktGetSessionParameterAck::code},
        {extCtl::pcktSetSystemParameterReq::code, extCtl::pcktSetSystemParameterAck::code},
        {extCtl::pcktGetSystemParameterReq::code, extCtl::pcktGetSystemParameterAck::code},
        {extCtl::pcktMakeTelegramReq::code, extCtl::pcktMakeTelegramAck::code},
        {extCtl::pcktGetParamDescriptionReq::code, extCtl::pcktGetParamDescriptionAck::code},
    };
    const std::vector<std::pair<uint16_t, uint16_t>> documented = {
        {0xF001, 0xC001}, {0xF002, 0xC002}, {0xF004, 0xC004}, {0xF007, 0xC007}, {0xF008, 0xC008},
        {0xF00B, 0xC00B}, {0xF00D, 0xC00D}, {0xF00E, 0xC00E}, {0xF010, 0xC010}};
    EXPECT_EQ(codes, documented);
}

// A command processor over a station with one session and no sets.
class apiParserTest : public ctlTest::controllerAppTest {
protected:
    void SetUp() override {
        makeApp(1, 0);
        owner = std::make_unique<comps::appComponentBase>(*app_);
        connector = std::make_unique<extCtl::apiConnector>(*owner, extCtl::apiConnector::telegramServices_t{});
    }
    void TearDown() override {
        connector.reset();
        owner.reset();
        controllerAppTest::TearDown();
    }

    // Feeds one block; the answer codes sent meanwhile.
    std::vector<uint16_t> feed(const bytes_t& block) {
        std::vector<uint16_t> codes;
        connector->process(block.data(), block.size(), [&](const uint8_t* bytes, size_t count) {
            const bytes_t sent(bytes, bytes + count);
            for (size_t at = 0; at + 10 <= sent.size(); at += u16At(sent, at + 8))
                codes.push_back(u16At(sent, at + 6));
            return count;
        });
        return codes;
    }

    std::unique_ptr<comps::appComponentBase> owner;
    std::unique_ptr<extCtl::apiConnector> connector;
};

bytes_t operator+(bytes_t a, const bytes_t& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(apiParserTest, FramesFoundInTheByteStream) {
    const bytes_t config = extCtl::pcktGetStationConfigReq().packet->frameBytes();
    const bytes_t system = extCtl::pcktGetSystemParameterReq(0xA0).packet->frameBytes();
    bytes_t corrupted = system;
    corrupted[4] ^= 0x01;
    // A magic with an impossible length in front of a frame.
    auto stray = [](uint16_t length) { return bytes_t{0xFF, 0x55, 0x55, 0xFA, 0, 0, 0x02, 0xF0,
                                                      static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8)}; };
    struct case_t {
        const char* name;
        std::vector<bytes_t> blocks;
        std::vector<std::vector<uint16_t>> answers; // per block
    };
    const std::vector<case_t> cases = {
        {"a 10-byte frame", {config}, {{0xC002}}},
        {"split over three blocks",
         {bytes_t(system.begin(), system.begin() + 3), bytes_t(system.begin() + 3, system.begin() + 8),
          bytes_t(system.begin() + 8, system.end())},
         {{}, {}, {0xC00D}}},
        {"two in one block", {system + config}, {{0xC00D, 0xC002}}},
        {"garbage, then a frame", {bytes_t{0x00, 0xFF, 0x55, 0x13} + config}, {{0xC002}}},
        {"stray magic with length 9", {stray(9) + system}, {{0xC00D}}},
        {"stray magic with length 1025", {stray(1025) + system}, {{0xC00D}}},
        // A bad checksum costs one byte; the frame behind it is answered from the same block.
        {"bad checksum, then a good frame", {corrupted + config}, {{0xC002}}},
    };
    for (const case_t& c : cases) {
        SCOPED_TRACE(c.name);
        for (size_t i = 0; i < c.blocks.size(); ++i)
            EXPECT_EQ(feed(c.blocks[i]), c.answers[i]) << "block " << i;
        // Nothing of the case is left waiting but the bytes no frame can begin with.
        EXPECT_LT(connector->pendingInput(), 10u);
        feed(bytes_t(10, 0));
    }
}

TEST_F(apiParserTest, FailingLineDropsTheAnswersInOrder) {
    const bytes_t system = extCtl::pcktGetSystemParameterReq(0xA0).packet->frameBytes();
    int offered = 0;
    connector->process(system.data(), system.size(), [&](const uint8_t*, size_t) {
        ++offered;
        return size_t(0);
    });
    EXPECT_EQ(offered, extCtl::apiConnector::sendAttempts);
    EXPECT_EQ(connector->pendingOutput(), 0u);
    // The next answer goes alone.
    const bytes_t config = extCtl::pcktGetStationConfigReq().packet->frameBytes();
    EXPECT_EQ(feed(config), std::vector<uint16_t>{0xC002});

    // A stop ends the retries at once.
    offered = 0;
    connector->process(
        system.data(), system.size(),
        [&](const uint8_t*, size_t) {
            ++offered;
            return size_t(0);
        },
        [] { return true; });
    EXPECT_EQ(offered, 1);
}

// Answers queued faster than the line takes them: the ring holds whole
// frames only; what does not fit whole is dropped and told.
TEST_F(apiParserTest, AFullOutputDropsWholeAnswersOnly) {
    kvTest::traceLog log({"extapi1"});
    const bytes_t request = extCtl::pcktGetSystemParameterReq(0xA0).packet->frameBytes();
    uint32_t before = 0;
    int queued = 0;
    // Far more answers than the ring holds; the loop is bounded by the ring's size.
    for (uint32_t i = 0; i < extCtl::apiConnector::ringSize / 8; ++i) {
        before = connector->pendingOutput();
        extCtl::pcktGetSystemParameterReq answered(0xA0);
        ASSERT_TRUE(connector->doProcess(*answered.packet));
        if (connector->pendingOutput() == before)
            break;
        ++queued;
    }
    ASSERT_GT(queued, 0);
    EXPECT_EQ(connector->droppedAnswers(), 1u);
    EXPECT_TRUE(log.has("Answer dropped, the output is full: ")) << "the drop is told";

    // What goes out is a row of whole answers.
    bytes_t sent;
    connector->process(nullptr, 0, [&](const uint8_t* bytes, size_t count) {
        sent.insert(sent.end(), bytes, bytes + count);
        return count;
    });
    size_t at = 0;
    int frames = 0;
    while (at + 10 <= sent.size() && u16At(sent, at + 6) == 0xC00D) {
        at += u16At(sent, at + 8);
        ++frames;
    }
    EXPECT_EQ(at, sent.size());
    EXPECT_EQ(frames, queued);
    // And the line goes on: the next request is answered whole.
    EXPECT_EQ(feed(request), std::vector<uint16_t>{0xC00D});
}

TEST_F(apiParserTest, UnservedRequestsAreLoggedAndUnanswered) {
    kvTest::traceLog log({"extapi1"});
    struct case_t {
        bytes_t frame;
        std::vector<std::string> lines;
    };
    const std::vector<case_t> cases = {
        {extCtl::apiPacket(0xF003).frameBytes(), {"Unknown packet cmd: (dec)=61443"}},
        {extCtl::pcktGetSessionParameterReq(0, 0xA0).packet->frameBytes(),
         {"Can not find param in source 0 by id 160", "Failed while processing packet: (dec)=61448"}},
        {extCtl::pcktGetParamDescriptionReq(0xFF, 5).packet->frameBytes(),
         {"invalid param index requested: idx=5", "Failed while processing packet: (dec)=61456"}},
        // A session beyond the last: the setter and the getter refuse.
        {extCtl::pcktSetSessionParameterReq(7, 0xA5, "26063").packet->frameBytes(),
         {"Can not set parameter value, param id = 165, value = 26063", "Can not get parameter value, param id = 165"}},
    };
    for (const case_t& c : cases) {
        EXPECT_TRUE(feed(c.frame).empty());
        for (const std::string& line : c.lines)
            EXPECT_TRUE(log.has(line)) << line;
    }
}

} // namespace
