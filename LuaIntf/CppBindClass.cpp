#include "LuaIntf/CppBindClass.h"

#include <string>

namespace LuaIntf {

namespace {

// Registry tables of sealed static tables: static table -> class table, and
// static table -> const class table.
const char classStashKey = 0;
const char constStashKey = 0;

LuaRef makeBinderTable(lua_State* L, const std::string& type, const void* key) {
    LuaRef table = LuaRef::createTable(L);
    table.setMetaTable(table);
    table.rawset("__index", &CppBindClassBase::indexMetaMethod);
    table.rawset("__newindex", &CppBindClassBase::newIndexMetaMethod);
    table.rawset("___getters", LuaRef::createTable(L));
    table.rawset("___setters", LuaRef::createTable(L));
    lua_pushlstring(L, type.data(), type.size());
    table.rawset("___type", LuaRef::takeTop(L));
    table.push();
    lua_pushlightuserdata(L, const_cast<void*>(metaTableMarker()));
    lua_pushlightuserdata(L, const_cast<void*>(key));
    lua_rawset(L, -3);
    lua_pop(L, 1);
    table.push();
    lua_rawsetp(L, LUA_REGISTRYINDEX, key);
    return table;
}

// The raw ___type of the table at the index, "<unknown>" when not a string.
const char* tableType(lua_State* L, int index) {
    lua_pushliteral(L, "___type");
    lua_rawget(L, index);
    const char* type = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "<unknown>";
    lua_pop(L, 1);
    return type;
}

// Pushes the meta table of argument 1 when it is a genuine binder table;
// raises the message otherwise.
int checkedMetaTable(lua_State* L, const char* message) {
    if (!lua_getmetatable(L, 1))
        lua_pushnil(L);
    const int mt = lua_gettop(L);
    bool genuine = false;
    if (lua_istable(L, mt)) {
        lua_rawgetp(L, mt, metaTableMarker());
        if (lua_islightuserdata(L, -1)) {
            lua_rawget(L, LUA_REGISTRYINDEX);
            genuine = lua_rawequal(L, -1, mt);
        }
        lua_pop(L, 1);
    }
    if (!genuine) {
        const char* type = lua_istable(L, mt) ? tableType(L, mt) : "<unknown>";
        luaL_error(L, message, type, luaL_tolstring(L, 2, nullptr));
    }
    return mt;
}

// Pushes the raw field of the table at index that must be a table.
void pushInternalTable(lua_State* L, int index, const char* field) {
    lua_pushstring(L, field);
    lua_rawget(L, index);
    if (!lua_istable(L, -1))
        luaL_error(L, "internal table '%s' of %s was replaced", field, tableType(L, index));
}

bool isNumericKey(lua_State* L, int index) {
    return lua_isnumber(L, index) != 0;
}

// The static table's raw field, or once sealed its entry in the stash.
LuaRef linkOf(const LuaRef& statics, const char* field, const void* stashKey) {
    LuaRef link = statics.rawget(field);
    if (link.type() != LUA_TNIL)
        return link;
    lua_State* L = statics.state();
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, stashKey) != LUA_TTABLE) {
        lua_pop(L, 1);
        return link;
    }
    statics.push();
    lua_rawget(L, -2);
    lua_remove(L, -2);
    return LuaRef::takeTop(L);
}

// stash[key at keyIndex] = raw field of the table at tableIndex; the field goes.
void moveToStash(lua_State* L, const void* stashKey, int tableIndex, const char* field) {
    if (lua_rawgetp(L, LUA_REGISTRYINDEX, stashKey) != LUA_TTABLE) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_rawsetp(L, LUA_REGISTRYINDEX, stashKey);
    }
    lua_pushvalue(L, tableIndex);
    lua_pushstring(L, field);
    lua_rawget(L, tableIndex);
    lua_rawset(L, -3);
    lua_pop(L, 1);
    lua_pushstring(L, field);
    lua_pushnil(L);
    lua_rawset(L, tableIndex);
}

bool isBinderTable(lua_State* L, int index) {
    if (!lua_istable(L, index))
        return false;
    const bool marked = lua_rawgetp(L, index, metaTableMarker()) == LUA_TLIGHTUSERDATA;
    lua_pop(L, 1);
    return marked;
}

} // namespace

LuaRef CppBindClassBase::classTable() const {
    return linkOf(meta_, "___class", &classStashKey);
}

LuaRef CppBindClassBase::constTable() const {
    return linkOf(meta_, "___const", &constStashKey);
}

void CppBindClassBase::sealClassTables(lua_State* L) {
    // Collected first: the registry must not change while it is walked.
    lua_newtable(L);
    const int found = lua_gettop(L);
    lua_Integer count = 0;
    lua_pushnil(L);
    while (lua_next(L, LUA_REGISTRYINDEX)) {
        if (isBinderTable(L, -1))
            lua_rawseti(L, found, ++count);
        else
            lua_pop(L, 1);
    }
    for (lua_Integer i = 1; i <= count; ++i) {
        lua_rawgeti(L, found, i);
        const int table = lua_gettop(L);
        lua_pushliteral(L, "__metatable");
        lua_pushboolean(L, 0);
        lua_rawset(L, table);
        lua_pushliteral(L, "___class");
        const bool isStatic = lua_rawget(L, table) == LUA_TTABLE;
        lua_pop(L, 1);
        if (isStatic) {
            moveToStash(L, &classStashKey, table, "___class");
            moveToStash(L, &constStashKey, table, "___const");
        } else {
            lua_pushliteral(L, "___const");
            if (lua_rawget(L, table) == LUA_TTABLE) {
                lua_rawsetp(L, table, constLinkMarker());
                lua_pushliteral(L, "___const");
                lua_pushnil(L);
                lua_rawset(L, table);
            } else {
                lua_pop(L, 1);
            }
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
}

bool CppBindClassBase::bindClass(const LuaRef& parent, const char* name, const void* staticKey,
                                 const void* classKey, const void* constKey, LuaRef& staticTable) {
    lua_State* L = parent.state();
    LUAINTF_ASSERT(L);
    LuaRef existing = parent.rawget(name);
    if (existing.type() != LUA_TNIL) {
        staticTable = existing;
        return false;
    }
    const std::string type = "class<" + impl::fullName(parent, name) + ">";
    LuaRef constTable = makeBinderTable(L, "const_" + type, constKey);
    constTable.rawset("___const", constTable);
    LuaRef classTable = makeBinderTable(L, type, classKey);
    classTable.rawset("___const", constTable);
    LuaRef statics = makeBinderTable(L, "static_" + type, staticKey);
    statics.rawset("___class", classTable);
    statics.rawset("___const", constTable);
    statics.rawset("___parent", parent);
    constTable.rawset("class", statics);
    classTable.rawset("class", statics);
    parent.rawset(name, statics);
    staticTable = statics;
    return true;
}

CppBindModule CppBindClassBase::close() const {
    LuaRef parent = meta_.rawget("___parent");
    parent.push();
    luaL_checktype(state(), -1, LUA_TTABLE);
    lua_pop(state(), 1);
    return CppBindModule(parent);
}

void CppBindClassBase::installStaticGetter(const char* name, const LuaRef& getter) const {
    meta_.rawget("___getters").rawset(name, getter);
}

void CppBindClassBase::installStaticSetter(const char* name, const LuaRef& setter) const {
    meta_.rawget("___setters").rawset(name, setter);
}

void CppBindClassBase::installStaticReadOnly(const char* name) const {
    meta_.push();
    const std::string path = impl::memberPath(state(), -1, name);
    lua_pop(state(), 1);
    impl::pushReadOnlyStub(state(), path);
    installStaticSetter(name, LuaRef::takeTop(state()));
}

void CppBindClassBase::installMemberGetter(const char* name, const LuaRef& getter, const LuaRef& constGetter) const {
    classTable().rawget("___getters").rawset(name, getter);
    constTable().rawget("___getters").rawset(name, constGetter);
}

void CppBindClassBase::installMemberSetter(const char* name, const LuaRef& setter) const {
    LuaRef cls = classTable();
    cls.rawget("___setters").rawset(name, setter);
    cls.push();
    const std::string path = impl::memberPath(state(), -1, name);
    lua_pop(state(), 1);
    impl::pushConstAccessStub(state(), path);
    constTable().rawget("___setters").rawset(name, LuaRef::takeTop(state()));
}

void CppBindClassBase::installMemberReadOnly(const char* name) const {
    LuaRef cls = classTable();
    cls.push();
    const std::string path = impl::memberPath(state(), -1, name);
    lua_pop(state(), 1);
    impl::pushReadOnlyStub(state(), path);
    LuaRef stub = LuaRef::takeTop(state());
    cls.rawget("___setters").rawset(name, stub);
    constTable().rawget("___setters").rawset(name, stub);
}

void CppBindClassBase::installMemberFunction(const char* name, const LuaRef& function, bool isConst) const {
    LuaRef cls = classTable();
    cls.rawset(name, function);
    if (isConst) {
        constTable().rawset(name, function);
        return;
    }
    cls.push();
    const std::string path = impl::memberPath(state(), -1, name);
    lua_pop(state(), 1);
    impl::pushConstAccessStub(state(), path);
    constTable().rawset(name, LuaRef::takeTop(state()));
}

int CppBindClassBase::indexMetaMethod(lua_State* L) {
    lua_settop(L, 2);
    int mt = checkedMetaTable(L, "invalid meta table found when try to get property '%s.%s'");
    for (;;) {
        lua_pushvalue(L, 2);
        lua_rawget(L, mt);
        if (!lua_isnil(L, -1))
            return 1;
        lua_pop(L, 1);
        if (isNumericKey(L, 2)) {
            lua_pushliteral(L, "___get_indexed");
            lua_rawget(L, mt);
            if (!lua_isnil(L, -1)) {
                lua_pushvalue(L, 1);
                lua_pushvalue(L, 2);
                lua_call(L, 2, 1);
                return 1;
            }
            lua_pop(L, 1);
        }
        pushInternalTable(L, mt, "___getters");
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        lua_remove(L, -2);
        if (!lua_isnil(L, -1))
            break;
        lua_pop(L, 1);
        lua_pushliteral(L, "___super");
        lua_rawget(L, mt);
        if (lua_isnil(L, -1))
            return 1;
        lua_replace(L, mt);
    }
    if (!lua_iscfunction(L, -1))
        return 1;
    if (lua_isuserdata(L, 1)) {
        lua_pushvalue(L, 1);
        lua_call(L, 1, 1);
    } else {
        lua_call(L, 0, 1);
    }
    return 1;
}

int CppBindClassBase::newIndexMetaMethod(lua_State* L) {
    lua_settop(L, 3);
    int mt = checkedMetaTable(L, "invalid meta table found when try to set property '%s.%s'");
    for (;;) {
        if (isNumericKey(L, 2)) {
            lua_pushliteral(L, "___set_indexed");
            lua_rawget(L, mt);
            if (!lua_isnil(L, -1)) {
                lua_pushvalue(L, 1);
                lua_pushvalue(L, 2);
                lua_pushvalue(L, 3);
                lua_call(L, 3, 0);
                return 0;
            }
            lua_pop(L, 1);
        }
        pushInternalTable(L, mt, "___setters");
        lua_pushvalue(L, 2);
        lua_rawget(L, -2);
        lua_remove(L, -2);
        if (lua_iscfunction(L, -1)) {
            if (lua_isuserdata(L, 1)) {
                lua_pushvalue(L, 1);
                lua_pushvalue(L, 3);
                lua_call(L, 2, 0);
            } else {
                lua_pushvalue(L, 3);
                lua_call(L, 1, 0);
            }
            return 0;
        }
        if (!lua_isnil(L, -1))
            return luaL_error(L, "internal table '___setters' of %s was replaced", tableType(L, mt));
        lua_pop(L, 1);
        lua_pushliteral(L, "___super");
        lua_rawget(L, mt);
        if (lua_isnil(L, -1)) {
            lua_pop(L, 1);
            return luaL_error(L, "property '%s.%s' is not found or not writable", tableType(L, mt),
                              luaL_tolstring(L, 2, nullptr));
        }
        lua_replace(L, mt);
    }
}

} // namespace LuaIntf
