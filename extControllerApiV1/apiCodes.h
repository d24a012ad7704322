#pragma once
// The words of the controller API v1 wire format: the frame magic, the
// command codes, the frame limits, the parameter numbers, the telegram format
// codes and the value source codes. The one place they are written.
#include <cstdint>

namespace extCtl {

// On the wire the bytes FF 55 55 FA.
constexpr uint32_t frameMagic = 0xFA5555FF;
constexpr uint16_t crcStart = 0xFFFF;

constexpr uint32_t headerSize = 10;
// A received frame is taken only within these lengths, header included.
constexpr uint32_t minFrameLength = headerSize;
constexpr uint32_t maxIncomingFrameLength = 1024;
// A frame built here never grows past this.
constexpr uint32_t maxFrameLength = 65000;
constexpr uint32_t maxStr8Length = 255;
constexpr uint32_t maxStr16Length = 65515;

// An answer's code is its request's code less this.
constexpr uint16_t answerOffset = 0x3000;

// Requests.
constexpr uint16_t codeGetSoftwareInfo = 0xF001;
constexpr uint16_t codeGetStationConfig = 0xF002;
constexpr uint16_t codeGetSessionState = 0xF004;
constexpr uint16_t codeSetSessionParameter = 0xF007;
constexpr uint16_t codeGetSessionParameter = 0xF008;
constexpr uint16_t codeSetSystemParameter = 0xF00B;
constexpr uint16_t codeGetSystemParameter = 0xF00D;
constexpr uint16_t codeMakeTelegram = 0xF00E;
constexpr uint16_t codeGetParamDescription = 0xF010;

constexpr uint16_t answerCode(uint16_t request) {
    return static_cast<uint16_t>(request - answerOffset);
}

// Parameter numbers.
using typeParamId_t = uint8_t;
constexpr typeParamId_t paramSystemTime = 0xA0;
constexpr typeParamId_t paramOperativeTime = 0xA1;
constexpr typeParamId_t paramStationLatLon = 0xA2;
constexpr typeParamId_t paramStationHeight = 0xA3;
constexpr typeParamId_t paramStationGaussKrueger = 0xA4;
constexpr typeParamId_t paramSynopticIndex = 0xA5;
constexpr typeParamId_t paramSurfaceWeather = 0xA6;

// Telegram format codes of 0xF00E.
constexpr uint8_t fmtCodeMet11 = 0xB0;
constexpr uint8_t fmtCodeMetAc = 0xB1;
constexpr uint8_t fmtCodeMet44 = 0xB2;
constexpr uint8_t fmtCodeMetSn = 0xB3;
constexpr uint8_t fmtCodeLayer = 0xB4;
constexpr uint8_t fmtCodeFm35 = 0xB5;
constexpr uint8_t fmtCodeLayerAgain = 0xB6;
constexpr uint8_t fmtCodeGLayer = 0xB7;
constexpr uint8_t fmtCodeStorm = 0xB8;
constexpr uint8_t fmtCodeBufr = 0xB9;

// The value source byte of the parameter answers.
constexpr uint8_t wireSourceNone = 0;
constexpr uint8_t wireSourceKind2 = 1;
constexpr uint8_t wireSourceKind1 = 2;
constexpr uint8_t wireSourceController = 3;

// Hardware status bits of 0xC002: bit i online, bit firstPresentBit + i present.
constexpr uint32_t reportedHardwareSets = 4;
constexpr uint32_t firstPresentBit = 4;

} // namespace extCtl
