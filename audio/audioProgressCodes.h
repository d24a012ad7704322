#pragma once
// Progress codes of the audio worker in its diagnostic object, so a crash
// report tells where the worker stood: slot 0 the cycle, slot 1 the helpers.
#include <cstdint>

namespace audio::progress {

inline constexpr uint8_t cycleSlot = 0;
inline constexpr uint8_t helperSlot = 1;
inline constexpr uint64_t cycleTop = 0x410001;
inline constexpr uint64_t queueLooked = 0x410002;
inline constexpr uint64_t beforeGetSource = 0x410003;
inline constexpr uint64_t afterGetSource = 0x410004;
inline constexpr uint64_t sourceFound = 0x410005;
inline constexpr uint64_t afterMakePlayer = 0x410006;
inline constexpr uint64_t beforeSetSource = 0x410007;
inline constexpr uint64_t beforeRemoveFinished = 0x410008;
inline constexpr uint64_t beforeWait = 0x410009;
inline constexpr uint64_t afterWait = 0x41000A;
inline constexpr uint64_t sourceLoading = 0x210001;
inline constexpr uint64_t sourceMade = 0x210002;
inline constexpr uint64_t sourceLoadDone = 0x210003;
inline constexpr uint64_t sourceNotReady = 0x210004;
inline constexpr uint64_t cacheLocked = 0x210005;
inline constexpr uint64_t makingResult = 0x210006;
inline constexpr uint64_t removeEntered = 0x210007;
inline constexpr uint64_t removeLocking = 0x210008;
inline constexpr uint64_t removeScanned = 0x210009;

} // namespace audio::progress
