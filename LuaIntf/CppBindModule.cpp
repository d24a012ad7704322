#include "LuaIntf/CppBindModule.h"

namespace LuaIntf {

namespace impl {

std::string fullName(const LuaRef& parent, const char* name) {
    lua_State* L = parent.state();
    parent.push();
    // Not raw: a module's meta-method may answer it.
    lua_getfield(L, -1, "___type");
    std::string type = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "";
    lua_pop(L, 2);
    if (type.empty())
        return name;
    const size_t open = type.find('<');
    if (open != std::string::npos)
        type.erase(0, open + 1);
    const size_t close = type.rfind('>');
    if (close != std::string::npos)
        type.erase(close);
    return type + "." + name;
}

std::string memberPath(lua_State* L, int tableIndex, const char* name) {
    tableIndex = lua_absindex(L, tableIndex);
    std::string path = "<unknown>";
    if (lua_istable(L, tableIndex)) {
        lua_pushliteral(L, "___type");
        lua_rawget(L, tableIndex);
        if (lua_type(L, -1) == LUA_TSTRING)
            path = lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    return path + "." + name;
}

namespace {
int readOnlyStub(lua_State* L) {
    return luaL_error(L, "property '%s' is read-only", lua_tostring(L, lua_upvalueindex(1)));
}
int constAccessStub(lua_State* L) {
    return luaL_error(L, "member function '%s' can not be access by const object",
                      lua_tostring(L, lua_upvalueindex(1)));
}
} // namespace

void pushReadOnlyStub(lua_State* L, const std::string& path) {
    lua_pushlstring(L, path.data(), path.size());
    lua_pushcclosure(L, &readOnlyStub, 1);
}

void pushConstAccessStub(lua_State* L, const std::string& path) {
    lua_pushlstring(L, path.data(), path.size());
    lua_pushcclosure(L, &constAccessStub, 1);
}

} // namespace impl

namespace {

// Raises a Lua error unless the raw field of the table at the index is a table;
// leaves the field on the stack. Scripts can reach and replace these tables.
void pushModuleTable(lua_State* L, int tableIndex, const char* field) {
    lua_pushstring(L, field);
    lua_rawget(L, tableIndex);
    if (!lua_istable(L, -1))
        luaL_error(L, "internal table '%s' of a module was replaced", field);
}

int moduleIndex(lua_State* L) {
    lua_getmetatable(L, 1);
    const int mt = lua_gettop(L);
    lua_pushvalue(L, 2);
    lua_rawget(L, mt);
    if (!lua_isnil(L, -1))
        return 1;
    lua_pop(L, 1);
    pushModuleTable(L, mt, "___getters");
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    if (lua_iscfunction(L, -1))
        lua_call(L, 0, 1);
    return 1;
}

int moduleNewIndex(lua_State* L) {
    lua_getmetatable(L, 1);
    const int mt = lua_gettop(L);
    pushModuleTable(L, mt, "___setters");
    lua_pushvalue(L, 2);
    lua_rawget(L, -2);
    if (lua_iscfunction(L, -1)) {
        lua_pushvalue(L, 3);
        lua_call(L, 1, 0);
        return 0;
    }
    if (!lua_isnil(L, -1))
        return luaL_error(L, "internal table '___setters' of a module was replaced");
    lua_settop(L, 3);
    lua_rawset(L, 1);
    return 0;
}

} // namespace

CppBindModule CppBindModule::bindModule(const LuaRef& parent, const char* name) {
    lua_State* L = parent.state();
    LUAINTF_ASSERT(L);
    LuaRef existing = parent.rawget(name);
    if (existing.type() != LUA_TNIL)
        return CppBindModule(existing);

    const std::string type = "module<" + impl::fullName(parent, name) + ">";
    LuaRef module = LuaRef::createTable(L);
    module.setMetaTable(module);
    module.rawset("__index", &moduleIndex);
    module.rawset("__newindex", &moduleNewIndex);
    module.rawset("___getters", LuaRef::createTable(L));
    module.rawset("___setters", LuaRef::createTable(L));
    lua_pushlstring(L, type.data(), type.size());
    module.rawset("___type", LuaRef::takeTop(L));
    module.rawset("___parent", parent);
    parent.rawset(name, module);
    return CppBindModule(module);
}

CppBindModule CppBindModule::close() const {
    return CppBindModule(meta_.rawget("___parent"));
}

void CppBindModule::installGetter(const char* name, const LuaRef& getter) const {
    LuaRef getters = meta_.rawget("___getters");
    LUAINTF_ASSERT(getters.type() == LUA_TTABLE); // properties live in modules, not in the globals table
    getters.rawset(name, getter);
}

void CppBindModule::installSetter(const char* name, const LuaRef& setter) const {
    LuaRef setters = meta_.rawget("___setters");
    LUAINTF_ASSERT(setters.type() == LUA_TTABLE);
    setters.rawset(name, setter);
}

void CppBindModule::installReadOnly(const char* name) const {
    lua_State* L = state();
    meta_.push();
    const std::string path = impl::memberPath(L, -1, name);
    lua_pop(L, 1);
    impl::pushReadOnlyStub(L, path);
    installSetter(name, LuaRef::takeTop(L));
}

CppBindModule& CppBindModule::defineConstant(const char* name, uint32_t value) {
    return addConstant(name, value);
}

} // namespace LuaIntf
