// What the test extension libraries share of the boundary, written against it
// alone (no program header): the handshake blocks, the host's global object
// and the decoder collection's method lookup.
#pragma once

#include <cstdint>
#include <string>

// A function the host looks up by name in the library.
#define KV_TEST_EXTENSION_EXPORT extern "C" __attribute__((visibility("default")))

namespace kvTest::extension {

#pragma pack(push, 1)
struct initIn_t {
    uint32_t size;
    uint32_t reserved;
    void* ctx;
    void* (*getMethod)(void* object, const char* name);
};
struct initOut_t {
    uint32_t size;
    uint32_t reserved;
    const char* info;
    uint32_t abilities;
    void* (*entry)(void* object, const char* name);
};
#pragma pack(pop)

using getObj_t = void* (*)(void*, const char*);
using taskCreate_t = void* (*)(void*, const char*, void*, void (*)(void*, void*), void*);

// The host's global object, asked of the root context extInit is handed; null
// when the root has no "getObj".
inline void* hostGlobalOf(const initIn_t* in) {
    auto hostGetObj = reinterpret_cast<getObj_t>(in->getMethod(in->ctx, "getObj"));
    return hostGetObj ? hostGetObj(in->ctx, "global") : nullptr;
}

// A decoder collection's functions; one left null is not offered.
struct collectionMethods_t {
    const char* (*getUid)(void*, unsigned);
    const char* (*getAttrs)(void*, const char*);
    void* (*createObj)(void*, const char*);
    void (*deleteObj)(void*, const char*, void*);
    const char* (*getConf)(void*, const char*);
};

// What the entry function gives for a collection method of that name.
inline void* collectionMethod(const collectionMethods_t& methods, const std::string& name) {
    if (name == "collGetUid")
        return reinterpret_cast<void*>(methods.getUid);
    if (name == "collGetAttrs")
        return reinterpret_cast<void*>(methods.getAttrs);
    if (name == "collCreateObj")
        return reinterpret_cast<void*>(methods.createObj);
    if (name == "collDeleteObj")
        return reinterpret_cast<void*>(methods.deleteObj);
    if (name == "collGetConf")
        return reinterpret_cast<void*>(methods.getConf);
    return nullptr;
}

} // namespace kvTest::extension
