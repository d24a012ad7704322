#include "LuaIntf/NativeError.h"

#include <cstdlib>
#include <exception>
#include <new>

namespace LuaIntf {

void raiseNativeError(lua_State* L) {
    try {
        throw;
    } catch (const std::bad_alloc&) {
        luaL_error(L, "not enough memory");
    } catch (const std::exception& e) {
        lua_Debug call{};
        const char* name = nullptr;
        if (lua_getstack(L, 0, &call) && lua_getinfo(L, "n", &call))
            name = call.name;
        luaL_error(L, "internal error in %s: %s", name ? name : "a library call", e.what());
    }
    std::abort(); // each branch raises
}

} // namespace LuaIntf
