// Fuzz target for the controller API's frames: the byte stream is searched
// for frames as the connector does (magic, length within bounds, checksum;
// a rejected frame costs one byte), and each frame found is read by every
// request and answer reader.
//
// A reader that accepts a frame must write its fields back into a frame that
// reads again. Built by scripts/fuzz.sh, not by CI.
#include "extControllerApiV1/apiCodes.h"
#include "extControllerApiV1/apiPacket.h"
#include "extControllerApiV1/apiPackets.h"

#include <cstdint>
#include <cstring>

namespace {

void check(bool ok) {
    if (!ok)
        __builtin_trap();
}

template <typename packet_t> void readAndRewrite(const extCtl::apiPacket& frame) {
    packet_t read(frame);
    if (!read.valid)
        return;
    extCtl::apiPacket rewritten(frame.command());
    extCtl::detail::fieldWriter writer{rewritten};
    read.fields(writer);
    rewritten.finalize();
    check(extCtl::apiPacket::checksumOf(rewritten.header(), rewritten.payload(), rewritten.payloadSize()) ==
          rewritten.header().checksum);
    packet_t again(rewritten);
    check(again.valid);
}

void readEvery(const extCtl::apiPacket& frame) {
    using namespace extCtl;
    readAndRewrite<pcktGetSoftwareInfoReq>(frame);
    readAndRewrite<pcktGetStationConfigReq>(frame);
    readAndRewrite<pcktGetSessionStateReq>(frame);
    readAndRewrite<pcktSetSessionParameterReq>(frame);
    readAndRewrite<pcktGetSessionParameterReq>(frame);
    readAndRewrite<pcktSetSystemParameterReq>(frame);
    readAndRewrite<pcktGetSystemParameterReq>(frame);
    readAndRewrite<pcktMakeTelegramReq>(frame);
    readAndRewrite<pcktGetParamDescriptionReq>(frame);
    readAndRewrite<pcktGetSoftwareInfoAck>(frame);
    readAndRewrite<pcktGetStationConfigAck>(frame);
    readAndRewrite<pcktGetSessionStateAck>(frame);
    readAndRewrite<pcktMakeTelegramAck>(frame);
    readAndRewrite<pcktGetParamDescriptionAck>(frame);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    size_t at = 0;
    while (at + extCtl::headerSize <= size) {
        extCtl::packetHeader_t header;
        std::memcpy(&header, data + at, extCtl::headerSize);
        if (header.magic != extCtl::frameMagic || header.length < extCtl::minFrameLength ||
            header.length > extCtl::maxIncomingFrameLength || at + header.length > size) {
            ++at;
            continue;
        }
        const uint8_t* payload = data + at + extCtl::headerSize;
        const size_t payloadSize = header.length - extCtl::headerSize;
        if (extCtl::apiPacket::checksumOf(header, payload, payloadSize) != header.checksum) {
            ++at;
            continue;
        }
        readEvery(extCtl::apiPacket(header, payload, payloadSize));
        at += header.length;
    }
    return 0;
}
