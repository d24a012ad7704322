#include "luascript/exec/luaBoundedLibrary.h"

#include "platform/threadLocale.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>

namespace luascript {

namespace {

// Work between two checks: a check reads the clock. An element moved or
// compared weighs as many bytes scanned, compared or copied.
constexpr uint64_t bytesPerCheck = 1 << 16;
constexpr uint64_t bytesPerElement = 64;
constexpr uint32_t maxUnicode = 0x10FFFFu;
constexpr uint32_t maxUtf = 0x7FFFFFFFu;
constexpr uint32_t surrogateFirst = 0xD800u;
constexpr uint32_t surrogateLast = 0xDFFFu;
constexpr unsigned char continuationMask = 0xC0u;
constexpr unsigned char continuationTag = 0x80u;
constexpr unsigned char continuationBits = 0x3Fu;
constexpr unsigned char asciiLimit = 0x80u;
constexpr unsigned char leadNeedsMore = 0x40u;
constexpr unsigned char leadBits = 0x7Fu;
constexpr int maxContinuations = 5;

// What a table argument must answer besides being a table.
constexpr int needRead = 1;
constexpr int needWrite = 2;
constexpr int needLength = 4;

// Counts the work of one call, as it is spent, and asks the run every so much.
class stepCounter {
public:
    explicit stepCounter(lua_State* L) : L_(L) {
        std::memcpy(&check_, lua_touserdata(L, lua_upvalueindex(1)), sizeof check_);
    }
    void elements(uint64_t count = 1) { add(count * bytesPerElement); }
    void bytes(uint64_t count) { add(count); }

private:
    void add(uint64_t units) {
        const uint64_t before = units_;
        units_ += units;
        if (before / bytesPerCheck != units_ / bytesPerCheck)
            check_(L_);
    }

    lua_State* L_;
    uint64_t units_ = 0;
    patternStepCheck_t check_ = nullptr;
};

bool hasRawField(lua_State* L, const char* key) {
    lua_pushstring(L, key);
    return lua_rawget(L, -2) != LUA_TNIL;
}

// A table, or a value whose metatable has what the function needs; the
// stock type error otherwise.
void checkTable(lua_State* L, int arg, int what) {
    if (lua_type(L, arg) == LUA_TTABLE)
        return;
    bool fits = false;
    if (lua_getmetatable(L, arg)) {
        fits = true;
        if ((what & needRead) && fits) {
            fits = hasRawField(L, "__index");
            lua_pop(L, 1);
        }
        if ((what & needWrite) && fits) {
            fits = hasRawField(L, "__newindex");
            lua_pop(L, 1);
        }
        if ((what & needLength) && fits) {
            fits = hasRawField(L, "__len");
            lua_pop(L, 1);
        }
        lua_pop(L, 1);
    }
    if (!fits)
        luaL_checktype(L, arg, LUA_TTABLE);
}

lua_Integer lengthOf(lua_State* L, int arg, int what) {
    checkTable(L, arg, what | needLength);
    return luaL_len(L, arg);
}

// --- string.rep -------------------------------------------------------------

// The result is allocated at once, so the ceiling of the run's memory refuses
// a count too large before any work; an empty result needs no work at all.
int strRep(lua_State* L) {
    size_t length = 0;
    size_t sepLength = 0;
    const char* s = luaL_checklstring(L, 1, &length);
    const lua_Integer n = luaL_checkinteger(L, 2);
    const char* sep = luaL_optlstring(L, 3, "", &sepLength);
    if (n <= 0 || length + sepLength == 0) {
        lua_pushliteral(L, "");
        return 1;
    }
    constexpr size_t maxSize =
        static_cast<size_t>(INT64_MAX) < SIZE_MAX ? static_cast<size_t>(INT64_MAX) : SIZE_MAX;
    const size_t count = static_cast<size_t>(n);
    if (length + sepLength < length || length + sepLength > maxSize / count)
        return luaL_error(L, "resulting string too large");
    const size_t total = count * length + (count - 1) * sepLength;
    stepCounter counter(L);
    luaL_Buffer b;
    char* out = luaL_buffinitsize(L, &b, total);
    // One unit, then the filled part doubled until the result is full.
    std::memcpy(out, s, length);
    size_t filled = length;
    if (count > 1) {
        std::memcpy(out + filled, sep, sepLength);
        filled += sepLength;
    }
    while (filled < total) {
        // Whole units only, so the separator never ends the result.
        size_t piece = filled < total - filled ? filled : total - filled;
        std::memcpy(out + filled, out, piece);
        filled += piece;
        counter.bytes(piece);
    }
    luaL_pushresultsize(&b, total);
    return 1;
}

// --- table ------------------------------------------------------------------

int tabInsert(lua_State* L) {
    const lua_Integer size = lengthOf(L, 1, needRead | needWrite);
    const lua_Integer end = luaL_intop(+, size, 1); // first empty element
    lua_Integer pos = end;
    switch (lua_gettop(L)) {
    case 2:
        break;
    case 3: {
        pos = luaL_checkinteger(L, 2);
        luaL_argcheck(L, static_cast<lua_Unsigned>(pos) - 1u < static_cast<lua_Unsigned>(end), 2,
                      "position out of bounds");
        stepCounter counter(L);
        for (lua_Integer i = end; i > pos; i--) {
            lua_geti(L, 1, i - 1);
            lua_seti(L, 1, i);
            counter.elements();
        }
        break;
    }
    default:
        return luaL_error(L, "wrong number of arguments to 'insert'");
    }
    lua_seti(L, 1, pos);
    return 0;
}

int tabRemove(lua_State* L) {
    const lua_Integer size = lengthOf(L, 1, needRead | needWrite);
    lua_Integer pos = luaL_optinteger(L, 2, size);
    if (pos != size)
        luaL_argcheck(L, static_cast<lua_Unsigned>(pos) - 1u <= static_cast<lua_Unsigned>(size), 1,
                      "position out of bounds");
    lua_geti(L, 1, pos);
    stepCounter counter(L);
    for (; pos < size; pos++) {
        lua_geti(L, 1, pos + 1);
        lua_seti(L, 1, pos);
        counter.elements();
    }
    lua_pushnil(L);
    lua_seti(L, 1, pos);
    return 1;
}

int tabMove(lua_State* L) {
    const lua_Integer first = luaL_checkinteger(L, 2);
    const lua_Integer last = luaL_checkinteger(L, 3);
    const lua_Integer to = luaL_checkinteger(L, 4);
    const int target = lua_isnoneornil(L, 5) ? 1 : 5;
    checkTable(L, 1, needRead);
    checkTable(L, target, needWrite);
    if (last >= first) {
        luaL_argcheck(L, first > 0 || last < LUA_MAXINTEGER + first, 3, "too many elements to move");
        const lua_Integer n = last - first + 1;
        luaL_argcheck(L, to <= LUA_MAXINTEGER - n + 1, 4, "destination wrap around");
        stepCounter counter(L);
        // Upwards where no element is overwritten before it is read.
        if (to > last || to <= first || (target != 1 && !lua_compare(L, 1, target, LUA_OPEQ))) {
            for (lua_Integer i = 0; i < n; i++) {
                lua_geti(L, 1, first + i);
                lua_seti(L, target, to + i);
                counter.elements();
            }
        } else {
            for (lua_Integer i = n - 1; i >= 0; i--) {
                lua_geti(L, 1, first + i);
                lua_seti(L, target, to + i);
                counter.elements();
            }
        }
    }
    lua_pushvalue(L, target);
    return 1;
}

// Charged by the bytes it copies.
void addConcatField(lua_State* L, luaL_Buffer* b, lua_Integer i, stepCounter& counter) {
    lua_geti(L, 1, i);
    if (!lua_isstring(L, -1))
        luaL_error(L, "invalid value (%s) at index %I in table for 'concat'", luaL_typename(L, -1),
                   static_cast<LUAI_UACINT>(i));
    size_t length = 0;
    lua_tolstring(L, -1, &length);
    counter.bytes(length);
    luaL_addvalue(b);
}

int tabConcat(lua_State* L) {
    lua_Integer last = lengthOf(L, 1, needRead);
    size_t sepLength = 0;
    const char* sep = luaL_optlstring(L, 2, "", &sepLength);
    lua_Integer i = luaL_optinteger(L, 3, 1);
    last = luaL_optinteger(L, 4, last);
    stepCounter counter(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    for (; i < last; i++) {
        addConcatField(L, &b, i, counter);
        counter.bytes(sepLength);
        luaL_addlstring(&b, sep, sepLength);
        counter.elements();
    }
    if (i == last)
        addConcatField(L, &b, i, counter);
    luaL_pushresult(&b);
    return 1;
}

int tabUnpack(lua_State* L) {
    lua_Integer i = luaL_optinteger(L, 2, 1);
    const lua_Integer last = lua_isnoneornil(L, 3) ? luaL_len(L, 1) : luaL_checkinteger(L, 3);
    if (i > last)
        return 0;
    lua_Unsigned n = static_cast<lua_Unsigned>(last) - static_cast<lua_Unsigned>(i);
    if (n >= static_cast<unsigned int>(INT_MAX) || !lua_checkstack(L, static_cast<int>(++n)))
        return luaL_error(L, "too many results to unpack");
    stepCounter counter(L);
    for (; i < last; i++) {
        lua_geti(L, 1, i);
        counter.elements();
    }
    lua_geti(L, 1, last);
    return static_cast<int>(n);
}

// Sorting: a heap sort, with no worst case past n log n comparisons and no
// recursion; the comparison is the stock one (a < b, or the function at 2).
class tableSorter {
public:
    explicit tableSorter(lua_State* L) : L_(L), counter_(L) {}

    void sort(lua_Integer n) {
        for (lua_Integer start = n / 2; start >= 1; start--)
            siftDown(start, n);
        for (lua_Integer end = n; end > 1; end--) {
            swap(1, end);
            siftDown(1, end - 1);
        }
    }

private:
    bool less(lua_Integer a, lua_Integer b) {
        counter_.elements();
        lua_geti(L_, 1, a);
        lua_geti(L_, 1, b);
        bool result = false;
        if (lua_isnil(L_, 2)) {
            if (lua_type(L_, -2) == LUA_TSTRING && lua_type(L_, -1) == LUA_TSTRING) {
                result = lessString();
            } else {
                result = lua_compare(L_, -2, -1, LUA_OPLT) != 0;
            }
        } else {
            lua_pushvalue(L_, 2);
            lua_insert(L_, -3);
            lua_call(L_, 2, 1);
            result = lua_toboolean(L_, -1) != 0;
            lua_pop(L_, 1);
            return result;
        }
        lua_pop(L_, 2);
        return result;
    }

    // Two strings at the top of the stack. Equal ones are found by a
    // comparison of their bytes charged as it goes. Others are compared by
    // their bytes up to the first difference and collated once over at most
    // a few kilobytes of each (the run's comparison), whose cost grows with
    // the product of the two lengths collated: charged before that work.
    bool lessString() {
        size_t firstLength = 0;
        size_t secondLength = 0;
        const char* first = lua_tolstring(L_, -2, &firstLength);
        const char* second = lua_tolstring(L_, -1, &secondLength);
        if (firstLength == secondLength) {
            size_t at = 0;
            if (first != second) {
                for (; at < firstLength; at += bytesPerCheck) {
                    const size_t piece = std::min<size_t>(bytesPerCheck, firstLength - at);
                    counter_.bytes(piece);
                    if (std::memcmp(first + at, second + at, piece) != 0)
                        break;
                }
            }
            if (first == second || at >= firstLength)
                return false;
        }
        constexpr size_t collated = platform::threadLocale::collatedBytes;
        counter_.bytes(std::min(firstLength, secondLength) +
                       uint64_t(std::min(firstLength, collated)) * std::min(secondLength, collated));
        return lua_compare(L_, -2, -1, LUA_OPLT) != 0;
    }

    void swap(lua_Integer a, lua_Integer b) {
        lua_geti(L_, 1, a);
        lua_geti(L_, 1, b);
        lua_seti(L_, 1, a);
        lua_seti(L_, 1, b);
    }

    void siftDown(lua_Integer root, lua_Integer end) {
        for (;;) {
            lua_Integer child = 2 * root;
            if (child > end)
                return;
            if (child + 1 <= end && less(child, child + 1))
                child++;
            if (!less(root, child))
                return;
            swap(root, child);
            root = child;
        }
    }

    lua_State* L_;
    stepCounter counter_;
};

int tabSort(lua_State* L) {
    const lua_Integer n = lengthOf(L, 1, needRead | needWrite);
    if (n > 1) {
        luaL_argcheck(L, n < INT_MAX, 1, "array too big");
        if (!lua_isnoneornil(L, 2))
            luaL_checktype(L, 2, LUA_TFUNCTION);
        lua_settop(L, 2);
        tableSorter(L).sort(n);
    }
    return 0;
}

// --- utf8 -------------------------------------------------------------------

bool isContinuation(const char* p) {
    return (static_cast<unsigned char>(*p) & continuationMask) == continuationTag;
}

lua_Integer relativePosition(lua_Integer pos, size_t length) {
    if (pos >= 0)
        return pos;
    if (0u - static_cast<size_t>(pos) > length)
        return 0;
    return static_cast<lua_Integer>(length) + pos + 1;
}

// One UTF-8 sequence at s (a Lua string: a terminating zero follows it);
// null when it is not one. Strict refuses surrogates and code points past
// Unicode's last; no sequence may be longer than its value needs.
const char* decodeUtf8(const char* s, uint32_t* value, bool strict) {
    static const uint32_t smallest[] = {~uint32_t(0), 0x80u, 0x800u, 0x10000u, 0x200000u, 0x4000000u};
    unsigned int c = static_cast<unsigned char>(s[0]);
    uint32_t result = 0;
    if (c < asciiLimit) {
        result = c;
    } else {
        int count = 0;
        for (; c & leadNeedsMore; c <<= 1) {
            const unsigned int next = static_cast<unsigned char>(s[++count]);
            if ((next & continuationMask) != continuationTag)
                return nullptr;
            result = (result << 6) | (next & continuationBits);
        }
        result |= static_cast<uint32_t>(c & leadBits) << (count * 5);
        if (count > maxContinuations || result > maxUtf || result < smallest[count])
            return nullptr;
        s += count;
    }
    if (strict && (result > maxUnicode || (surrogateFirst <= result && result <= surrogateLast)))
        return nullptr;
    if (value)
        *value = result;
    return s + 1;
}

int utfLen(lua_State* L) {
    size_t length = 0;
    const char* s = luaL_checklstring(L, 1, &length);
    lua_Integer posi = relativePosition(luaL_optinteger(L, 2, 1), length);
    lua_Integer posj = relativePosition(luaL_optinteger(L, 3, -1), length);
    const bool lax = lua_toboolean(L, 4);
    luaL_argcheck(L, 1 <= posi && --posi <= static_cast<lua_Integer>(length), 2,
                  "initial position out of bounds");
    luaL_argcheck(L, --posj < static_cast<lua_Integer>(length), 3, "final position out of bounds");
    stepCounter counter(L);
    lua_Integer n = 0;
    while (posi <= posj) {
        const char* next = decodeUtf8(s + posi, nullptr, !lax);
        if (!next) {
            luaL_pushfail(L);
            lua_pushinteger(L, posi + 1);
            return 2;
        }
        const lua_Integer at = next - s;
        counter.bytes(static_cast<uint64_t>(at - posi));
        posi = at;
        n++;
    }
    lua_pushinteger(L, n);
    return 1;
}

int utfOffset(lua_State* L) {
    size_t length = 0;
    const char* s = luaL_checklstring(L, 1, &length);
    lua_Integer n = luaL_checkinteger(L, 2);
    lua_Integer posi = n >= 0 ? 1 : static_cast<lua_Integer>(length) + 1;
    posi = relativePosition(luaL_optinteger(L, 3, posi), length);
    luaL_argcheck(L, 1 <= posi && --posi <= static_cast<lua_Integer>(length), 3, "position out of bounds");
    stepCounter counter(L);
    if (n == 0) {
        while (posi > 0 && isContinuation(s + posi)) {
            posi--;
            counter.elements();
        }
    } else {
        if (isContinuation(s + posi))
            return luaL_error(L, "initial position is a continuation byte");
        if (n < 0) {
            while (n < 0 && posi > 0) {
                do {
                    posi--;
                    counter.elements();
                } while (posi > 0 && isContinuation(s + posi));
                n++;
            }
        } else {
            n--;
            while (n > 0 && posi < static_cast<lua_Integer>(length)) {
                do {
                    posi++;
                    counter.elements();
                } while (isContinuation(s + posi)); // the terminating zero ends it
                n--;
            }
        }
    }
    if (n == 0)
        lua_pushinteger(L, posi + 1);
    else
        luaL_pushfail(L);
    return 1;
}

int utfCodesStep(lua_State* L, bool strict) {
    size_t length = 0;
    const char* s = luaL_checklstring(L, 1, &length);
    lua_Unsigned n = static_cast<lua_Unsigned>(lua_tointeger(L, 2));
    if (n < length) {
        stepCounter counter(L);
        while (isContinuation(s + n)) {
            n++;
            counter.elements();
        }
    }
    if (n >= length)
        return 0;
    uint32_t code = 0;
    if (!decodeUtf8(s + n, &code, strict))
        return luaL_error(L, "invalid UTF-8 code");
    lua_pushinteger(L, static_cast<lua_Integer>(n + 1));
    lua_pushinteger(L, static_cast<lua_Integer>(code));
    return 2;
}

int utfCodesStrict(lua_State* L) {
    return utfCodesStep(L, true);
}

int utfCodesLax(lua_State* L) {
    return utfCodesStep(L, false);
}

int utfCodes(lua_State* L) {
    const bool lax = lua_toboolean(L, 2);
    luaL_checkstring(L, 1);
    lua_pushvalue(L, lua_upvalueindex(1));
    lua_pushcclosure(L, lax ? &utfCodesLax : &utfCodesStrict, 1);
    lua_pushvalue(L, 1);
    lua_pushinteger(L, 0);
    return 3;
}

void setFunctions(lua_State* L, const char* library, const luaL_Reg* functions, int checkIndex) {
    lua_getglobal(L, library);
    lua_pushvalue(L, checkIndex);
    luaL_setfuncs(L, functions, 1);
    lua_pop(L, 1);
}

} // namespace

void installBoundedLibrary(lua_State* L, patternStepCheck_t check) {
    static const luaL_Reg stringFunctions[] = {{"rep", &strRep}, {nullptr, nullptr}};
    static const luaL_Reg tableFunctions[] = {
        {"insert", &tabInsert}, {"remove", &tabRemove}, {"move", &tabMove}, {"concat", &tabConcat},
        {"unpack", &tabUnpack}, {"sort", &tabSort},     {nullptr, nullptr}};
    static const luaL_Reg utf8Functions[] = {
        {"len", &utfLen}, {"offset", &utfOffset}, {"codes", &utfCodes}, {nullptr, nullptr}};
    // The check goes to each function as a typed copy in a userdata upvalue.
    auto* stored = static_cast<patternStepCheck_t*>(lua_newuserdatauv(L, sizeof(patternStepCheck_t), 0));
    *stored = check;
    const int checkIndex = lua_gettop(L);
    setFunctions(L, LUA_STRLIBNAME, stringFunctions, checkIndex);
    setFunctions(L, LUA_TABLIBNAME, tableFunctions, checkIndex);
    setFunctions(L, LUA_UTF8LIBNAME, utf8Functions, checkIndex);
    lua_pop(L, 1);
}

} // namespace luascript
