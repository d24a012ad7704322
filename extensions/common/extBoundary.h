#pragma once
// The blocks and function types of the handshake with an extension library.
// Their layout is the library's contract: packed, little-endian, 64-bit pointers.
#include "extensions/common/sdkObjects.h"

#include <cstdint>

namespace ext {

// A method getter: the named function of the object, or null.
using methodGetter_t = void* (*)(zmsdk::sdkHandle_t object, const char* name);
// An object getter: the named child of the object, or 0.
using objectGetter_t = zmsdk::sdkHandle_t (*)(zmsdk::sdkHandle_t object, const char* name);

#pragma pack(push, 1)
struct extInitIn_t {
    uint32_t size;
    uint32_t reserved;
    zmsdk::sdkHandle_t ctx;
    methodGetter_t getMethod;
};
struct extInitOut_t {
    uint32_t size;
    uint32_t reserved;
    const char* info;
    uint32_t abilities;
    methodGetter_t entry;
};
#pragma pack(pop)
static_assert(sizeof(extInitIn_t) == 24 && sizeof(extInitOut_t) == 28, "the handshake blocks are fixed");

using extInit_t = bool (*)(const extInitIn_t* in, extInitOut_t* out);

inline constexpr const char* extInitName = "extInit";

// The ability mask of the out block.
inline constexpr uint32_t abilityDecoders = 1u << 0;
// Bits 1 to 3 make a mask valid but enable nothing; the rest is ignored.
inline constexpr uint32_t abilitiesKnown = abilityDecoders | (1u << 1) | (1u << 2) | (1u << 3);

} // namespace ext
