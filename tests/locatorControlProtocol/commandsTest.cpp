// Command messages: what each writer puts on the wire, byte for byte, and
// what each reader makes of whole, cut and padded payloads.
#include "lcpTestSupport.h"

#include "locatorControlProtocol/lcp/proto/authCommands.h"
#include "locatorControlProtocol/lcp/proto/configCommands.h"
#include "locatorControlProtocol/lcp/proto/telemetryCommands.h"

#include <functional>
#include <gtest/gtest.h>

using namespace lcpTest;
using namespace lcp;

namespace {

// The packet is built by a function, so it comes into being only when checkWriters reaches the
// case. The expected payload is text in the form hexText prints.
struct writerCase {
    const char* name;
    std::function<packet()> write;
    uint16_t code;
    const char* payload;
};

// Says only whether the payload is accepted; the values read are checked separately after each
// table.
struct readerCase {
    const char* name;
    uint16_t code;
    bytes_t payload;
    bool valid;
};

// Compares code and payload only, so ids and sealing need checks of their own.
void checkWriters(const std::vector<writerCase>& cases) {
    for (const auto& c : cases) {
        const packet p = c.write();
        EXPECT_EQ(p.getCommand(), c.code) << c.name;
        EXPECT_EQ(hexText(payloadOf(p)), c.payload) << c.name;
    }
}

// Runs the registered reader of the code over the payload.
bool readsValid(uint16_t code, const bytes_t& payload);

} // namespace

#include "locatorControlProtocol/lcp/proto/commandRegistry.h"

namespace {

bool readsValid(uint16_t code, const bytes_t& payload) {
    const packet p = received(code, payload);
    if (code == cmdConfigSubscribeAckCode) // read by the station only, not registered
        return cmdConfigSubscribeAck(p).isValid();
    const auto* registration = findCommandRegistration(code);
    // A code without a registration counts as not valid, which also keeps the null pointer from
    // being followed.
    return registration && registration->factory(p)->isValid();
}

void checkReaders(const std::vector<readerCase>& cases) {
    for (const auto& c : cases)
        EXPECT_EQ(readsValid(c.code, c.payload), c.valid) << c.name;
}

// Stands in for the eight-byte minimum and maximum blocks where their content does not matter.
const uint8_t zeros[8] = {};

} // namespace

// ---- Login ----------------------------------------------------------------------

TEST(LcpAuthCommands, Writers) {
    // Texts go out with a length byte in front: "_1_2" becomes 04 5F 31 5F 32, and the response
    // length 06 follows. Numbers go low byte first, so the mask 0x0130 becomes 30 01. The response
    // is built with an explicit length of 3 because it contains a zero byte, at which a plain C
    // string would end.
    checkWriters({
        {"initiate", [] { return cmdAuthInitiate(1, 7); }, 0x1001, "01"},
        {"begin", [] { return cmdAuthBegin("_1_2", 6, 7); }, 0x1002, "04 5F 31 5F 32 06"},
        {"empty challenge", [] { return cmdAuthBegin("", 6, 7); }, 0x1002, "00 06"},
        {"authenticate", [] { return cmdAuthenticate(std::string("\x01\x00\x02", 3), 7); }, 0x1003,
         "03 01 00 02"},
        {"level", [] { return cmdAuthLevelAck(0x0130, 7); }, 0x1004, "30 01"},
    });
    // One payload byte makes 13 in all, so the packet adds 12 bytes around its payload.
    EXPECT_EQ(cmdAuthInitiate(1, 7).getBytes().size(), 13u);
    EXPECT_TRUE(cmdAuthInitiate(1, 7).isSealed());
    EXPECT_FALSE(cmdAuthInitiate(1, 0).isSealed()) << "id 0: sealed when written out";
}

TEST(LcpAuthCommands, Readers) {
    // A payload may be longer than needed but not shorter. {10, 'a', 'b', 'c', 'd'} announces ten
    // characters and has four; {0x02, 'a', 'b'} has its whole text but lacks the response length
    // after it.
    checkReaders({
        {"initiate", 0x1001, {0x01}, true},
        {"initiate empty", 0x1001, {}, false},
        {"begin empty challenge", 0x1002, {0x00, 0x06}, true},
        {"begin without length byte", 0x1002, {0x02, 'a', 'b'}, false},
        {"begin cut challenge", 0x1002, {10, 'a', 'b', 'c', 'd'}, false},
        {"authenticate", 0x1003, {0x02, 0x00, 0x00}, true},
        {"level one byte", 0x1004, {0x30}, false},
        {"level with extra bytes", 0x1004, {0x30, 0x00, 0x99, 0x98}, true},
    });
    const cmdAuthBegin begin(received(0x1002, {0x02, 'a', 'b'}));
    EXPECT_EQ(begin.getResponseLength(), 2) << "keeps its initial value";
    // The response is taken by its length byte, so zero bytes at its start and end survive.
    const cmdAuthenticate response(received(0x1003, {0x03, 0x00, 0xFF, 0x00}));
    EXPECT_EQ(response.getResponse(), std::string("\x00\xFF\x00", 3));
    // A mask of zero is a valid answer; only isValid() tells it from a mask that could not be
    // read.
    const cmdAuthLevelAck none(received(0x1004, {0x00, 0x00}));
    EXPECT_TRUE(none.isValid());
    EXPECT_EQ(none.getAccessMask(), 0);
}

// ---- Configuration -------------------------------------------------------------

TEST(LcpConfigCommands, Writers) {
    const uint8_t text[] = {'a', 'b', 'c'};
    // Eight different bytes, so a change in their order would show in the payload.
    const uint8_t minimum[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // The first byte is the kind, 00 operational or 01 configuration, and numbers follow low byte
    // first: 37 becomes 25 00. A set value acknowledgement ends with a four-byte result; its text
    // follows only when the result is not zero, so "ignored" never appears, while result 2 with an
    // empty text ends in 02 00 00 00 00. The subscription holds the count 01 00, the flags 01 00
    // 00 00, then 12 and 50 from the low and high half of the record.
    checkWriters({
        {"description", [] { return cmdConfigGetDescription(configuration, 0); }, 0x5001, "01"},
        {"description ack", [] { return cmdConfigGetDescriptionAck(configuration, 37, 2, 5); }, 0x5002,
         "01 25 00 02 00"},
        {"param", [] { return cmdConfigGetParam(operational, 0x0102, 0); }, 0x5010, "00 02 01"},
        {"param ack one-letter name",
         [] { return cmdConfigGetParamAck(operational, 0, "n", "", 0, 0, 0, 0, zeros, zeros, 0x01, 5); },
         0x5011, "00 00 00 01 6E 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01"},
        {"param ack fields",
         [&] {
             // In order: kind 01, id 03 00, the two texts each with its length, parent FF FF,
             // value type 04, value size 08, a two-byte 02 00, minimum, maximum and the flags
             // byte.
             return cmdConfigGetParamAck(configuration, 3, "ab", "C", 0xFFFF, 4, 8, 2, minimum, zeros, 0, 5);
         },
         0x5011,
         "01 03 00 02 61 62 01 43 FF FF 04 08 02 00 01 02 03 04 05 06 07 08 00 00 00 00 00 00 00 00 00"},
        {"value", [] { return cmdConfigGetValue(configuration, 7, 0); }, 0x5021, "01 07 00"},
        {"value ack text", [&] { return cmdConfigGetValueAck(operational, 7, text, 3, 5); }, 0x5022,
         "00 07 00 03 00 61 62 63"},
        {"set value", [&] { return cmdConfigSetValue(operational, 7, text, 2, 0); }, 0x5031,
         "00 07 00 02 00 61 62"},
        {"set value ack written",
         [&] { return cmdConfigSetValueAck(operational, 7, text, 1, 0, "ignored", 5); }, 0x5032,
         "00 07 00 01 00 61 00 00 00 00"},
        {"set value ack failed", [] { return cmdConfigSetValueAck(operational, 7, nullptr, 0, 2, "", 5); },
         0x5032, "00 07 00 00 00 02 00 00 00 00"},
        {"list", [] { return cmdConfigGetList(configuration, 2, 3, 0); }, 0x5041, "01 02 00 03 00"},
        {"list ack", [] { return cmdConfigGetListAck(configuration, 2, 3, 9, "x", "Y", 5); }, 0x5042,
         "01 02 00 03 00 09 00 01 78 01 59"},
        {"subscribe", [] { return cmdConfigSubscribe(operational, {12u | (50u << 16)}, 1, 0); }, 0x5051,
         "00 01 00 01 00 00 00 0C 00 32 00"},
        {"subscribe ack", [] { return cmdConfigSubscribeAck(0, "", 5); }, 0x5052, "00 00 00 00 00"},
    });
}

TEST(LcpConfigCommands, Readers) {
    // The common start of the payloads below, up to the minimum: kind, id, the name "n", an empty
    // second text, parent 0xFFFF, value type 2, value size 4 and one more two-byte number.
    bytes_t paramAck = {0x00, 0x00, 0x00, 0x01, 'n', 0x00, 0xFF, 0xFF, 0x02, 0x04, 0x00, 0x00};
    bytes_t paramAckCutMax = paramAck;
    paramAckCutMax.insert(paramAckCutMax.end(), 8, 0x11); // minimum
    paramAckCutMax.insert(paramAckCutMax.end(), 5, 0x22); // maximum, 5 of 8 bytes
    bytes_t paramAckWhole = paramAckCutMax;
    // Three bytes bring the maximum from 5 to its full 8, and 0x01 is the flags byte.
    paramAckWhole.insert(paramAckWhole.end(), {0x22, 0x22, 0x22, 0x01});
    // How much may be missing depends on the command. A value request is accepted even when empty,
    // and a subscription needs only its head up to the flags, while a value acknowledgement
    // announcing 10 bytes and holding 4 is refused. A set value acknowledgement with result 2 must
    // have a text length after it; with result 0 whatever follows is skipped.
    checkReaders({
        {"description", 0x5001, {0x01}, true},
        {"description ack", 0x5002, {0x01, 0x25, 0x00, 0x02, 0x00}, true},
        {"description ack cut", 0x5002, {0x01, 0x25, 0x00, 0x02}, false},
        {"param ack whole", 0x5011, paramAckWhole, true},
        {"param ack maximum cut", 0x5011, paramAckCutMax, false},
        {"value one byte", 0x5021, {0x01}, true},
        {"value empty", 0x5021, {}, true},
        {"value ack block cut", 0x5022, {0x00, 0x07, 0x00, 0x0A, 0x00, 1, 2, 3, 4}, false},
        {"set value", 0x5031, {0x00, 0x07, 0x00, 0x01, 0x00, 0x05}, true},
        {"set value ack written, text after", 0x5032, {0, 7, 0, 0, 0, 0, 0, 0, 0, 0x05, 'e'}, true},
        {"set value ack failed without text", 0x5032, {0, 7, 0, 0, 0, 2, 0, 0, 0}, false},
        {"list ack end of list", 0x5042, {0x01, 0x02, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x00}, true},
        {"list ack label cut",
         0x5042,
         {0x01, 0x02, 0x00, 0x03, 0x00, 0x09, 0x00, 0x01, 'x', 0x02, 'y'},
         false},
        {"subscribe 3 records, 2 present", 0x5051, {0, 3, 0, 1, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0}, true},
        {"subscribe without flags", 0x5051, {0, 3, 0, 1, 0}, false},
        {"subscribe ack", 0x5052, {0, 0, 0, 0, 0}, true},
        {"subscribe ack cut", 0x5052, {0, 0, 0, 0}, false},
    });

    // Invalid does not mean empty: fields read before the cut stay available.
    const cmdConfigGetParamAck cut(received(0x5011, paramAckCutMax));
    EXPECT_EQ(cut.getMinimum()[7], 0x11) << "the complete minimum is kept";
    const cmdConfigGetParamAck whole(received(0x5011, paramAckWhole));
    EXPECT_EQ(whole.getName(), "n");
    EXPECT_EQ(whole.getParentId(), 0xFFFF);
    EXPECT_EQ(whole.getValueType(), 2u);
    EXPECT_EQ(whole.getValueSize(), 4);
    EXPECT_EQ(whole.getFlags(), 1);

    // With one byte only the kind is known and the id stays 0. With {0x00, 0x05} the missing high
    // byte of the id counts as zero, which gives 5.
    const cmdConfigGetValue single(received(0x5021, {0x01}));
    EXPECT_EQ(single.getCfgType(), configuration);
    EXPECT_EQ(single.getParameterId(), 0);
    const cmdConfigGetValue lowByte(received(0x5021, {0x00, 0x05}));
    EXPECT_EQ(lowByte.getParameterId(), 5);

    const cmdConfigSetValueAck written(received(0x5032, {0, 7, 0, 0, 0, 0, 0, 0, 0, 0x05, 'e'}));
    // Five and 'e' look like the start of a text, but after result 0 the reader does not take one.
    EXPECT_EQ(written.getResult(), 0u);
    EXPECT_EQ(written.getText(), "");

    // The count of 3 decides the number of records, not the bytes present. Two are filled, as low
    // half and high half, and the third stays 0.
    const cmdConfigSubscribe three(received(0x5051, {0, 3, 0, 1, 0, 0, 0, 1, 0, 2, 0, 3, 0, 4, 0}));
    ASSERT_EQ(three.getRecords().size(), 3u);
    EXPECT_EQ(three.getRecords()[0], 1u | (2u << 16));
    EXPECT_EQ(three.getRecords()[1], 3u | (4u << 16));
    EXPECT_EQ(three.getRecords()[2], 0u);
    EXPECT_EQ(three.getFlags(), 1u);
    // The second record has only its low half, 7, so its upper 16 bits stay zero.
    const cmdConfigSubscribe half(received(0x5051, {0, 2, 0, 0, 0, 0, 0, 9, 0, 8, 0, 7, 0}));
    ASSERT_EQ(half.getRecords().size(), 2u);
    EXPECT_EQ(half.getRecords()[1], 7u) << "a record cut after its first half keeps that half";
}

// ---- Telemetry, data and debug -------------------------------------------------

TEST(LcpTelemetryCommands, Writers) {
    // The negative sample shows the two's complement form, FE FF for -2, and 0x0304 shows the byte
    // order, 04 03.
    const int16_t samples16[] = {1, -2, 0x0304};
    const uint8_t samples8[] = {0x80, 0x7F, 0x00};
    const uint8_t first[] = {1, 2};
    const uint8_t second[] = {3, 4};
    const debugRecord_t records[] = {{"", 3}, {"ok", 1}};
    // Rates take four bytes, low byte first: 48000 is 0xBB80 and becomes 80 BB 00 00, 24000
    // becomes C0 5D 00 00. The sample count counts samples, not bytes, so both sample cases carry
    // 03 00, followed by six bytes in format 1 and three in format 2. Debug records put the level
    // before the length and text, the reverse of the order in debugRecord_t.
    checkWriters({
        {"configure", [] { return cmdConfigureTelemetry(2, 2, 48000, 2, 0); }, 0x2001,
         "02 00 02 80 BB 00 00 02"},
        {"configured", [] { return cmdConfiguredTelemetry(4, 2, 48000, 2, 5); }, 0x2002,
         "04 00 02 80 BB 00 00 02"},
        {"samples 16", [&] { return cmdDataTelemetry(1, 48000, samples16, 3, 0); }, 0x3001,
         "01 80 BB 00 00 03 00 01 00 FE FF 04 03"},
        {"samples 8", [&] { return cmdDataTelemetry(2, 24000, samples8, 3, 0); }, 0x3001,
         "02 C0 5D 00 00 03 00 80 7F 00"},
        {"window",
         [&] {
             // Each field has a value of its own where possible, so swapped fields would show. The
             // six header numbers take 12 bytes; after them come the first block and then the
             // second, one byte per point in each.
             dataWindowHeader_t h;
             h.points = 2;
             h.marker = 1;
             h.start = 0xFF9C;
             h.stop = 100;
             h.highlightBegin = 0;
             h.highlightEnd = 1;
             return cmdDataWindow(h, first, second, 0);
         },
         0x3002, "02 00 01 00 9C FF 64 00 00 00 01 00 01 02 03 04"},
        {"window without points",
         [] {
             // Only the points are set, so the other fields show their defaults; the closing 01 00
             // is highlightEnd, which starts at 1. With no points there is nothing to take from
             // the blocks, and null pointers will do.
             dataWindowHeader_t h;
             h.points = 0;
             return cmdDataWindow(h, nullptr, nullptr, 0);
         },
         0x3002, "00 00 00 00 00 00 00 00 00 00 01 00"},
        {"debug", [] { return cmdConfigureDebug(255, 0); }, 0x4001, "FF"},
        {"debug ack", [] { return cmdConfigureDebugAck(3, 5); }, 0x4002, "03"},
        {"debug message", [&] { return cmdDebugMessage(records, 2, 0); }, 0x4003, "03 00 01 02 6F 6B"},
    });
    const uint8_t levels[] = {0, 255};
    const packet spectrum = cmdSpectrumData(400e6, 406e6, -120, -20, levels, 2, 0);
    // 34 fixed bytes and one byte for each level. The readers below agree: 34 zero bytes are valid
    // and 33 are not.
    EXPECT_EQ(payloadOf(spectrum).size(), 34u + 2u);
}

TEST(LcpTelemetryCommands, Readers) {
    // Two points need two bytes in each block, four in all; only three follow the header, so the
    // second block is one short.
    bytes_t window = {0x02, 0x00, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 2, 3};
    // Validity is about lengths, not meaning: all zeros will do for a configuration. Three 16-bit
    // samples need 6 bytes, so 5 are refused. A debug message runs to the end of its payload and
    // needs at least one record; a level with length 0 is whole, but a level without a length byte
    // is not.
    checkReaders({
        {"configure all zero", 0x2001, bytes_t(8, 0), true},
        {"configured cut", 0x2002, bytes_t(7, 0), false},
        {"samples 16 cut", 0x3001, {0x01, 0, 0, 0, 0, 0x03, 0x00, 1, 2, 3, 4, 5}, false},
        {"samples of an unknown format", 0x3001, {0x07, 0, 0, 0, 0, 0x02, 0x00, 9, 8}, true},
        {"window without points", 0x3002, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0}, true},
        {"window second block short", 0x3002, window, false},
        {"spectrum", 0x3003, bytes_t(34, 0), true},
        {"spectrum cut", 0x3003, bytes_t(33, 0), false},
        {"debug", 0x4001, {0xFF}, true},
        {"debug ack empty", 0x4002, {}, false},
        {"debug message empty", 0x4003, {}, false},
        {"debug message empty text", 0x4003, {0x03, 0x00}, true},
        {"debug message second text cut", 0x4003, {0x01, 0x01, 'a', 0x02, 0x05, 'b'}, false},
        {"debug message final level byte alone", 0x4003, {0x01, 0x01, 'a', 0x02}, false},
    });
    // Format 7 is not refused: its samples are read as single bytes, so a count of 2 takes {9, 8}
    // and the 16-bit list stays empty.
    const cmdDataTelemetry unknown(received(0x3001, {0x07, 0, 0, 0, 0, 0x02, 0x00, 9, 8}));
    EXPECT_EQ(unknown.getSamples8(), (bytes_t{9, 8}));
    EXPECT_TRUE(unknown.getSamples16().empty());
    const cmdDataTelemetry linear(
        received(0x3001, {0x01, 0x80, 0xBB, 0, 0, 0x02, 0x00, 0xFE, 0xFF, 0x04, 0x03}));
    EXPECT_EQ(linear.getSamples16(), (std::vector<int16_t>{-2, 0x0304}));
    EXPECT_EQ(linear.getSampleRate(), 48000u);
    EXPECT_EQ(linear.getCount(), 2);

    // The header says 2 points, so the first block takes {1, 2} and the second {3, 4}. The start
    // comes back unsigned, as 0xFF9C.
    const cmdDataWindow points(
        received(0x3002, {0x02, 0x00, 1, 0, 0x9C, 0xFF, 0x64, 0, 0, 0, 1, 0, 1, 2, 3, 4}));
    EXPECT_TRUE(points.isValid());
    EXPECT_EQ(points.getHeader().points, 2);
    EXPECT_EQ(points.getStart(), 0xFF9C);
    EXPECT_EQ(points.getSecondBlock(), (bytes_t{3, 4}));

    // The second text announces five bytes and has one, which makes the message invalid. Its
    // record is kept all the same, with the level that was read before the cut.
    const cmdDebugMessage cut(received(0x4003, {0x01, 0x01, 'a', 0x02, 0x05, 'b'}));
    ASSERT_EQ(cut.getRecords().size(), 2u);
    EXPECT_EQ(cut.getRecords()[0].text, "a");
    EXPECT_EQ(cut.getRecords()[1].level, 2);

    const uint8_t levels[] = {0, 51, 255};
    // Goes from the writer through a packet to the reader. Frequencies and limits are compared
    // without a tolerance, so the wire format must return them unchanged.
    const cmdSpectrumData spectrum(roundTrip(cmdSpectrumData(400.5e6, 406.25e6, -120, -20, levels, 3, 9)));
    ASSERT_TRUE(spectrum.isValid());
    EXPECT_EQ(spectrum.getStartFrequency(), 400.5e6);
    EXPECT_EQ(spectrum.getStopFrequency(), 406.25e6);
    EXPECT_EQ(spectrum.getMinLevel(), -120.0);
    EXPECT_EQ(spectrum.getMaxLevel(), -20.0);
    EXPECT_EQ(spectrum.getLevelCount(), 3);
    EXPECT_EQ(spectrum.getLevels()[1], 51);
}
