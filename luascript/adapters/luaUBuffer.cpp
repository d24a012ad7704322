#include "luascript/adapters/luaUBuffer.h"

#include "LuaIntf/LuaIntf.h"
#include "luascript/exec/scriptMemoryAccount.h"
#include "utilities/uBuffer.h"

#include <functional>
#include <stdexcept>
#include <string>

namespace lua_ubuffer {

using kvUtils::uBuffer;

namespace {

// Changes an owned buffer's length through change, charging the growth
// before it and giving back what it shrank by after it.
template <class Change> auto resized(uBuffer* b, size_t size, luascript::scriptMemoryAccount* account, Change change) {
    const size_t before = b->size();
    if (!b->isView() && size > before)
        account->charge(size - before);
    auto result = change();
    if (!b->isView() && b->size() < before)
        account->release(before - b->size());
    return result;
}

} // namespace

void regAdapter(lua_State* L, luascript::luaEnvironment*, luascript::scriptMemoryAccount& account) {
    luascript::scriptMemoryAccount* charged = &account;
    LuaIntf::CppBindModule::globals(L)
        .beginClass<uBuffer>("uBuf")
        .addFunction("asstring", &uBuffer::asString)
        .addFunction("fromstring", std::function<void(uBuffer*, const std::string&)>(
                                       [charged](uBuffer* b, const std::string& text) {
                                           resized(b, text.size(), charged, [&] {
                                               b->fromString(text);
                                               return true;
                                           });
                                       }))
        .addProperty("size", std::function<int64_t(const uBuffer*)>([](const uBuffer* b) {
                         return static_cast<int64_t>(b->size());
                     }),
                     std::function<void(uBuffer*, int32_t)>([charged](uBuffer* b, int32_t size) {
                         if (size < 0 && !b->isView())
                             throw std::length_error("cannot create a buffer of negative size");
                         resized(b, static_cast<size_t>(size), charged, [&] {
                             b->resize(static_cast<size_t>(size));
                             return true;
                         });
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
        .addFunction("wf8", std::function<bool(uBuffer*, double)>([charged](uBuffer* b, double value) {
                         return resized(b, b->pos() + 8, charged, [&] { return b->writeDouble(value); });
                     }));
}

} // namespace lua_ubuffer
