#include "luascript/exec/luaBoundedPatterns.h"

#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace luascript {

namespace {

constexpr int maxCaptures = 32;    // as the stock library
constexpr int maxMatchDepth = 200; // the stock matcher's recursion bound
constexpr ptrdiff_t capUnfinished = -1;
constexpr ptrdiff_t capPosition = -2;
constexpr char escape = '%';
constexpr const char* specials = "^$*+?.([%-";
// Steps between two checks: a check reads the clock, a step is a few
// machine instructions (one position tried, one byte of a class walked,
// scanned, compared or copied).
constexpr uint64_t stepsPerCheck = 4096;
// A walk over a class or a text charges as it goes, by so many bytes: one
// walk over a class of megabytes is itself long work.
constexpr ptrdiff_t walkChunk = 1 << 16;

struct matchState_t {
    const char* srcInit;
    const char* srcEnd;
    const char* pEnd;
    lua_State* L;
    patternStepCheck_t check;
    uint64_t steps;
    int matchDepth;
    unsigned char level;
    struct {
        const char* init;
        ptrdiff_t len;
    } capture[maxCaptures];
};

unsigned char uc(char c) {
    return static_cast<unsigned char>(c);
}

void addSteps(matchState_t* ms, uint64_t count) {
    const uint64_t before = ms->steps;
    ms->steps += count;
    if (before / stepsPerCheck != ms->steps / stepsPerCheck)
        ms->check(ms->L);
}

patternStepCheck_t upvalueCheck(lua_State* L) {
    patternStepCheck_t check = nullptr;
    std::memcpy(&check, lua_touserdata(L, lua_upvalueindex(1)), sizeof check);
    return check;
}

const char* match(matchState_t* ms, const char* s, const char* p);

int checkCapture(matchState_t* ms, int l) {
    l -= '1';
    if (l < 0 || l >= ms->level || ms->capture[l].len == capUnfinished)
        return luaL_error(ms->L, "invalid capture index %%%d", l + 1);
    return l;
}

int captureToClose(matchState_t* ms) {
    int level = ms->level;
    for (level--; level >= 0; level--)
        if (ms->capture[level].len == capUnfinished)
            return level;
    return luaL_error(ms->L, "invalid pattern capture");
}

// Charges the bytes from charged to at once they make a chunk.
void chargeWalk(matchState_t* ms, const char*& charged, const char* at) {
    if (at - charged >= walkChunk) {
        addSteps(ms, static_cast<uint64_t>(at - charged));
        charged = at;
    }
}

// The stock matcher finds a class's end at every item it tries: each walk is
// charged by the bytes it passes.
const char* classEnd(matchState_t* ms, const char* p) {
    switch (*p++) {
    case escape:
        if (p == ms->pEnd)
            luaL_error(ms->L, "malformed pattern (ends with '%%')");
        return p + 1;
    case '[': {
        const char* charged = p;
        if (*p == '^')
            p++;
        do {
            if (p == ms->pEnd)
                luaL_error(ms->L, "malformed pattern (missing ']')");
            if (*(p++) == escape && p < ms->pEnd)
                p++;
            chargeWalk(ms, charged, p);
        } while (*p != ']');
        addSteps(ms, static_cast<uint64_t>(p - charged));
        return p + 1;
    }
    default:
        return p;
    }
}

bool matchClass(int c, int cl) {
    bool res = false;
    switch (std::tolower(cl)) {
    case 'a':
        res = std::isalpha(c);
        break;
    case 'c':
        res = std::iscntrl(c);
        break;
    case 'd':
        res = std::isdigit(c);
        break;
    case 'g':
        res = std::isgraph(c);
        break;
    case 'l':
        res = std::islower(c);
        break;
    case 'p':
        res = std::ispunct(c);
        break;
    case 's':
        res = std::isspace(c);
        break;
    case 'u':
        res = std::isupper(c);
        break;
    case 'w':
        res = std::isalnum(c);
        break;
    case 'x':
        res = std::isxdigit(c);
        break;
    case 'z': // deprecated, still the stock library's
        res = c == 0;
        break;
    default:
        return cl == c;
    }
    return std::isupper(cl) ? !res : res;
}

// Every character tried walks the class up to its first fit: charged by the
// bytes walked.
bool matchBracketClass(matchState_t* ms, int c, const char* p, const char* ec) {
    const char* charged = p;
    bool sig = true;
    if (*(p + 1) == '^') {
        sig = false;
        p++;
    }
    bool fits = false;
    while (++p < ec) {
        if (*p == escape) {
            p++;
            if (matchClass(c, uc(*p))) {
                fits = true;
                break;
            }
        } else if (*(p + 1) == '-' && p + 2 < ec) {
            p += 2;
            if (uc(*(p - 2)) <= c && c <= uc(*p)) {
                fits = true;
                break;
            }
        } else if (uc(*p) == c) {
            fits = true;
            break;
        }
        chargeWalk(ms, charged, p);
    }
    addSteps(ms, static_cast<uint64_t>(p - charged));
    return fits ? sig : !sig;
}

bool singleMatch(matchState_t* ms, const char* s, const char* p, const char* ep) {
    if (s >= ms->srcEnd)
        return false;
    const int c = uc(*s);
    switch (*p) {
    case '.':
        return true;
    case escape:
        return matchClass(c, uc(*(p + 1)));
    case '[':
        return matchBracketClass(ms, c, p, ep - 1);
    default:
        return uc(*p) == c;
    }
}

const char* matchBalance(matchState_t* ms, const char* s, const char* p) {
    if (p >= ms->pEnd - 1)
        luaL_error(ms->L, "malformed pattern (missing arguments to '%%b')");
    if (s >= ms->srcEnd || *s != *p)
        return nullptr;
    const char b = *p;
    const char e = *(p + 1);
    int open = 1;
    const char* charged = s;
    while (++s < ms->srcEnd) {
        if (*s == e) {
            if (--open == 0) {
                addSteps(ms, static_cast<uint64_t>(s - charged));
                return s + 1;
            }
        } else if (*s == b) {
            open++;
        }
        chargeWalk(ms, charged, s);
    }
    addSteps(ms, static_cast<uint64_t>(s - charged));
    return nullptr;
}

const char* maxExpand(matchState_t* ms, const char* s, const char* p, const char* ep) {
    ptrdiff_t i = 0;
    while (singleMatch(ms, s + i, p, ep)) {
        i++;
        addSteps(ms, 1);
    }
    while (i >= 0) {
        if (const char* res = match(ms, s + i, ep + 1))
            return res;
        i--;
    }
    return nullptr;
}

const char* minExpand(matchState_t* ms, const char* s, const char* p, const char* ep) {
    for (;;) {
        if (const char* res = match(ms, s, ep + 1))
            return res;
        if (!singleMatch(ms, s, p, ep))
            return nullptr;
        s++;
    }
}

const char* startCapture(matchState_t* ms, const char* s, const char* p, ptrdiff_t what) {
    const int level = ms->level;
    if (level >= maxCaptures)
        luaL_error(ms->L, "too many captures");
    ms->capture[level].init = s;
    ms->capture[level].len = what;
    ms->level = static_cast<unsigned char>(level + 1);
    const char* res = match(ms, s, p);
    if (!res)
        ms->level--;
    return res;
}

const char* endCapture(matchState_t* ms, const char* s, const char* p) {
    const int l = captureToClose(ms);
    ms->capture[l].len = s - ms->capture[l].init;
    const char* res = match(ms, s, p);
    if (!res)
        ms->capture[l].len = capUnfinished;
    return res;
}

const char* matchCapture(matchState_t* ms, const char* s, int l) {
    l = checkCapture(ms, l);
    const size_t len = static_cast<size_t>(ms->capture[l].len);
    addSteps(ms, len);
    if (static_cast<size_t>(ms->srcEnd - s) >= len && std::memcmp(ms->capture[l].init, s, len) == 0)
        return s + len;
    return nullptr;
}

const char* match(matchState_t* ms, const char* s, const char* p) {
    if (ms->matchDepth-- == 0)
        luaL_error(ms->L, "pattern too complex");
init:
    addSteps(ms, 1);
    if (p != ms->pEnd) {
        switch (*p) {
        case '(':
            if (*(p + 1) == ')')
                s = startCapture(ms, s, p + 2, capPosition);
            else
                s = startCapture(ms, s, p + 1, capUnfinished);
            break;
        case ')':
            s = endCapture(ms, s, p + 1);
            break;
        case '$':
            if (p + 1 != ms->pEnd)
                goto dflt;
            s = (s == ms->srcEnd) ? s : nullptr;
            break;
        case escape:
            switch (*(p + 1)) {
            case 'b':
                s = matchBalance(ms, s, p + 2);
                if (s) {
                    p += 4;
                    goto init;
                }
                break;
            case 'f': {
                p += 2;
                if (*p != '[')
                    luaL_error(ms->L, "missing '[' after '%%f' in pattern");
                const char* ep = classEnd(ms, p);
                const char previous = (s == ms->srcInit) ? '\0' : *(s - 1);
                const char current = (s < ms->srcEnd) ? *s : '\0';
                if (!matchBracketClass(ms, uc(previous), p, ep - 1) &&
                    matchBracketClass(ms, uc(current), p, ep - 1)) {
                    p = ep;
                    goto init;
                }
                s = nullptr;
                break;
            }
            case '0':
            case '1':
            case '2':
            case '3':
            case '4':
            case '5':
            case '6':
            case '7':
            case '8':
            case '9':
                s = matchCapture(ms, s, uc(*(p + 1)));
                if (s) {
                    p += 2;
                    goto init;
                }
                break;
            default:
                goto dflt;
            }
            break;
        default:
        dflt : {
            const char* ep = classEnd(ms, p);
            if (!singleMatch(ms, s, p, ep)) {
                if (*ep == '*' || *ep == '?' || *ep == '-') {
                    p = ep + 1;
                    goto init;
                }
                s = nullptr;
            } else {
                switch (*ep) {
                case '?': {
                    if (const char* res = match(ms, s + 1, ep + 1)) {
                        s = res;
                    } else {
                        p = ep + 1;
                        goto init;
                    }
                    break;
                }
                case '+':
                    s = maxExpand(ms, s + 1, p, ep);
                    break;
                case '*':
                    s = maxExpand(ms, s, p, ep);
                    break;
                case '-':
                    s = minExpand(ms, s, p, ep);
                    break;
                default:
                    s++;
                    p = ep;
                    goto init;
                }
            }
            break;
        }
        }
    }
    ms->matchDepth++;
    return s;
}

const char* memFind(matchState_t* ms, const char* s1, size_t l1, const char* s2, size_t l2) {
    if (l2 == 0)
        return s1;
    if (l2 > l1)
        return nullptr;
    l2--;
    l1 = l1 - l2;
    const char* init = nullptr;
    while (l1 > 0 && (init = static_cast<const char*>(std::memchr(s1, *s2, l1))) != nullptr) {
        init++;
        addSteps(ms, l2 + static_cast<uint64_t>(init - s1));
        if (std::memcmp(init, s2 + 1, l2) == 0)
            return init - 1;
        l1 -= static_cast<size_t>(init - s1);
        s1 = init;
    }
    addSteps(ms, l1);
    return nullptr;
}

size_t getOneCapture(matchState_t* ms, int i, const char* s, const char* e, const char** cap,
                     bool& position) {
    position = false;
    if (i >= ms->level) {
        if (i != 0)
            luaL_error(ms->L, "invalid capture index %%%d", i + 1);
        *cap = s;
        return static_cast<size_t>(e - s);
    }
    const ptrdiff_t capl = ms->capture[i].len;
    *cap = ms->capture[i].init;
    if (capl == capUnfinished)
        luaL_error(ms->L, "unfinished capture");
    if (capl == capPosition) {
        lua_pushinteger(ms->L, (ms->capture[i].init - ms->srcInit) + 1);
        position = true;
        return 0;
    }
    return static_cast<size_t>(capl);
}

void pushOneCapture(matchState_t* ms, int i, const char* s, const char* e) {
    const char* cap = nullptr;
    bool position = false;
    const size_t l = getOneCapture(ms, i, s, e, &cap, position);
    if (!position) {
        addSteps(ms, l);
        lua_pushlstring(ms->L, cap, l);
    }
}

int pushCaptures(matchState_t* ms, const char* s, const char* e) {
    const int levels = (ms->level == 0 && s) ? 1 : ms->level;
    luaL_checkstack(ms->L, levels, "too many captures");
    for (int i = 0; i < levels; i++)
        pushOneCapture(ms, i, s, e);
    return levels;
}

bool noSpecials(const char* p, size_t l) {
    size_t upto = 0;
    do {
        if (std::strpbrk(p + upto, specials))
            return false;
        upto += std::strlen(p + upto) + 1;
    } while (upto <= l);
    return true;
}

void prepState(matchState_t* ms, lua_State* L, patternStepCheck_t check, const char* s, size_t ls,
               const char* p, size_t lp) {
    ms->L = L;
    ms->check = check;
    ms->steps = 0;
    ms->matchDepth = maxMatchDepth;
    ms->srcInit = s;
    ms->srcEnd = s + ls;
    ms->pEnd = p + lp;
    ms->level = 0;
}

void reprepState(matchState_t* ms) {
    ms->level = 0;
    ms->matchDepth = maxMatchDepth;
}

size_t startIndex(lua_Integer pos, size_t len) {
    if (pos > 0)
        return static_cast<size_t>(pos);
    if (pos == 0)
        return 1;
    if (pos < -static_cast<lua_Integer>(len))
        return 1;
    return len + static_cast<size_t>(pos) + 1;
}

int findAux(lua_State* L, bool find) {
    size_t ls = 0;
    size_t lp = 0;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    const size_t init = startIndex(luaL_optinteger(L, 3, 1), ls) - 1;
    if (init > ls) {
        lua_pushnil(L);
        return 1;
    }
    matchState_t ms;
    prepState(&ms, L, upvalueCheck(L), s, ls, p, lp);
    const bool plain = find && (lua_toboolean(L, 4) || noSpecials(p, lp));
    if (find && !lua_toboolean(L, 4))
        addSteps(&ms, lp); // the look for specials
    if (plain) {
        if (const char* s2 = memFind(&ms, s + init, ls - init, p, lp)) {
            lua_pushinteger(L, (s2 - s) + 1);
            lua_pushinteger(L, static_cast<lua_Integer>((s2 - s) + lp));
            return 2;
        }
    } else {
        const char* s1 = s + init;
        const bool anchor = (*p == '^');
        if (anchor) {
            p++;
            lp--;
            ms.pEnd = p + lp;
        }
        do {
            reprepState(&ms);
            if (const char* res = match(&ms, s1, p)) {
                if (find) {
                    lua_pushinteger(L, (s1 - s) + 1);
                    lua_pushinteger(L, res - s);
                    return pushCaptures(&ms, nullptr, nullptr) + 2;
                }
                return pushCaptures(&ms, s1, res);
            }
        } while (s1++ < ms.srcEnd && !anchor);
    }
    lua_pushnil(L);
    return 1;
}

int strFind(lua_State* L) {
    return findAux(L, true);
}

int strMatch(lua_State* L) {
    return findAux(L, false);
}

struct gmatchState_t {
    const char* src;
    const char* p;
    const char* lastMatch;
    matchState_t ms;
};

int gmatchAux(lua_State* L) {
    auto* gm = static_cast<gmatchState_t*>(lua_touserdata(L, lua_upvalueindex(3)));
    gm->ms.L = L; // the iterator may be called from another coroutine
    for (const char* src = gm->src; src <= gm->ms.srcEnd; src++) {
        reprepState(&gm->ms);
        const char* e = match(&gm->ms, src, gm->p);
        if (e && e != gm->lastMatch) {
            gm->src = gm->lastMatch = e;
            return pushCaptures(&gm->ms, src, e);
        }
    }
    return 0;
}

int strGmatch(lua_State* L) {
    size_t ls = 0;
    size_t lp = 0;
    const char* s = luaL_checklstring(L, 1, &ls);
    const char* p = luaL_checklstring(L, 2, &lp);
    size_t init = startIndex(luaL_optinteger(L, 3, 1), ls) - 1;
    const patternStepCheck_t check = upvalueCheck(L);
    lua_settop(L, 2); // the strings stay alive as the iterator's upvalues
    auto* gm = static_cast<gmatchState_t*>(lua_newuserdatauv(L, sizeof(gmatchState_t), 0));
    if (init > ls)
        init = ls + 1;
    prepState(&gm->ms, L, check, s, ls, p, lp);
    gm->src = s + init;
    gm->p = p;
    gm->lastMatch = nullptr;
    lua_pushcclosure(L, &gmatchAux, 3);
    return 1;
}

void addReplacementText(matchState_t* ms, luaL_Buffer* b, const char* s, const char* e) {
    size_t l = 0;
    lua_State* L = ms->L;
    const char* news = lua_tolstring(L, 3, &l);
    const char* p = nullptr;
    // The replacement is read again at every match: charged by its bytes
    // and by what it copies.
    while ((p = static_cast<const char*>(std::memchr(news, escape, l))) != nullptr) {
        addSteps(ms, static_cast<uint64_t>(p + 2 - news));
        luaL_addlstring(b, news, static_cast<size_t>(p - news));
        p++;
        if (*p == escape) {
            luaL_addchar(b, *p);
        } else if (*p == '0') {
            addSteps(ms, static_cast<uint64_t>(e - s));
            luaL_addlstring(b, s, static_cast<size_t>(e - s));
        } else if (std::isdigit(uc(*p))) {
            const char* cap = nullptr;
            bool position = false;
            const size_t resl = getOneCapture(ms, *p - '1', s, e, &cap, position);
            if (position) {
                luaL_addvalue(b);
            } else {
                addSteps(ms, resl);
                luaL_addlstring(b, cap, resl);
            }
        } else {
            luaL_error(L, "invalid use of '%c' in replacement string", escape);
        }
        l -= static_cast<size_t>(p + 1 - news);
        news = p + 1;
    }
    addSteps(ms, l);
    luaL_addlstring(b, news, l);
}

bool addValue(matchState_t* ms, luaL_Buffer* b, const char* s, const char* e, int tr) {
    lua_State* L = ms->L;
    switch (tr) {
    case LUA_TFUNCTION: {
        lua_pushvalue(L, 3);
        const int n = pushCaptures(ms, s, e);
        lua_call(L, n, 1);
        break;
    }
    case LUA_TTABLE:
        pushOneCapture(ms, 0, s, e);
        lua_gettable(L, 3);
        break;
    default:
        addReplacementText(ms, b, s, e);
        return true;
    }
    if (!lua_toboolean(L, -1)) {
        lua_pop(L, 1);
        addSteps(ms, static_cast<uint64_t>(e - s));
        luaL_addlstring(b, s, static_cast<size_t>(e - s));
        return false;
    }
    if (!lua_isstring(L, -1))
        return luaL_error(L, "invalid replacement value (a %s)", luaL_typename(L, -1)) != 0;
    size_t length = 0;
    lua_tolstring(L, -1, &length);
    addSteps(ms, length);
    luaL_addvalue(b);
    return true;
}

int strGsub(lua_State* L) {
    size_t srcl = 0;
    size_t lp = 0;
    const char* src = luaL_checklstring(L, 1, &srcl);
    const char* p = luaL_checklstring(L, 2, &lp);
    const char* lastMatch = nullptr;
    const int tr = lua_type(L, 3);
    const lua_Integer maxS = luaL_optinteger(L, 4, static_cast<lua_Integer>(srcl) + 1);
    const bool anchor = (*p == '^');
    lua_Integer n = 0;
    bool changed = false;
    luaL_argexpected(L, tr == LUA_TNUMBER || tr == LUA_TSTRING || tr == LUA_TFUNCTION || tr == LUA_TTABLE, 3,
                     "string/function/table");
    const patternStepCheck_t check = upvalueCheck(L);
    luaL_Buffer b;
    luaL_buffinit(L, &b);
    if (anchor) {
        p++;
        lp--;
    }
    matchState_t ms;
    prepState(&ms, L, check, src, srcl, p, lp);
    while (n < maxS) {
        reprepState(&ms);
        const char* e = match(&ms, src, p);
        if (e && e != lastMatch) {
            n++;
            changed = addValue(&ms, &b, src, e, tr) || changed;
            src = lastMatch = e;
        } else if (src < ms.srcEnd) {
            luaL_addchar(&b, *src++);
        } else {
            break;
        }
        if (anchor)
            break;
    }
    if (!changed) {
        lua_pushvalue(L, 1);
    } else {
        addSteps(&ms, static_cast<uint64_t>(ms.srcEnd - src));
        luaL_addlstring(&b, src, static_cast<size_t>(ms.srcEnd - src));
        luaL_pushresult(&b);
    }
    lua_pushinteger(L, n);
    return 2;
}

} // namespace

void installBoundedPatterns(lua_State* L, patternStepCheck_t check) {
    static const luaL_Reg functions[] = {{"find", &strFind},
                                         {"match", &strMatch},
                                         {"gmatch", &strGmatch},
                                         {"gsub", &strGsub},
                                         {nullptr, nullptr}};
    lua_getglobal(L, LUA_STRLIBNAME);
    // The check goes to each function as a typed copy in a userdata upvalue.
    auto* stored = static_cast<patternStepCheck_t*>(lua_newuserdatauv(L, sizeof(patternStepCheck_t), 0));
    *stored = check;
    luaL_setfuncs(L, functions, 1);
    lua_pop(L, 1);
}

} // namespace luascript
