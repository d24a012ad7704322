#include "luascript/adapters/luaUBuffer.h"

#include "LuaIntf/LuaIntf.h"
#include "utilities/uBuffer.h"

#include <functional>
#include <stdexcept>

namespace lua_ubuffer {

using kvUtils::uBuffer;

void regAdapter(lua_State* L, luascript::luaEnvironment*) {
    LuaIntf::CppBindModule::globals(L)
        .beginClass<uBuffer>("uBuf")
        .addFunction("asstring", &uBuffer::asString)
        .addFunction("fromstring", &uBuffer::fromString)
        .addProperty("size", std::function<int64_t(const uBuffer*)>([](const uBuffer* b) {
                         return static_cast<int64_t>(b->size());
                     }),
                     std::function<void(uBuffer*, int32_t)>([](uBuffer* b, int32_t size) {
                         if (size < 0 && !b->isView())
                             throw std::length_error("cannot create a buffer of negative size");
                         b->resize(static_cast<size_t>(size));
                     }))
        .addIndexer(std::function<int32_t(const uBuffer*, int32_t)>([](const uBuffer* b, int32_t i) {
                        return i < 0 ? 0 : int32_t{b->at(static_cast<size_t>(i))};
                    }),
                    std::function<void(uBuffer*, int32_t, int32_t)>([](uBuffer* b, int32_t i, int32_t v) {
                        if (i >= 0)
                            b->set(static_cast<size_t>(i), static_cast<uint8_t>(v & 0xFF));
                    }))
        .addProperty("pos", std::function<int64_t(const uBuffer*)>([](const uBuffer* b) {
                         return static_cast<int64_t>(b->pos());
                     }),
                     std::function<void(uBuffer*, int32_t)>([](uBuffer* b, int32_t v) {
                         b->setPos(static_cast<size_t>(static_cast<uint32_t>(v)));
                     }))
        .addFunction("wf8", &uBuffer::writeDouble);
}

} // namespace lua_ubuffer
