#include "platform/threadLocale.h"

#include <cstring>

#include <dlfcn.h>
#include <langinfo.h>

namespace platform {

namespace {

// The innermost scope of the thread, and whether its comparisons are bounded.
thread_local threadLocale* innermost = nullptr;
thread_local bool boundedHere = false;

constexpr unsigned char continuationMask = 0xC0u;
constexpr unsigned char continuationTag = 0x80u;

// The categories setlocale(LC_ALL, nullptr) names, in glibc's order.
struct category_t {
    int category;
    const char* name;
};
constexpr category_t everyCategory[] = {
    {LC_CTYPE, "LC_CTYPE"},       {LC_NUMERIC, "LC_NUMERIC"},         {LC_TIME, "LC_TIME"},
    {LC_COLLATE, "LC_COLLATE"},   {LC_MONETARY, "LC_MONETARY"},       {LC_MESSAGES, "LC_MESSAGES"},
    {LC_PAPER, "LC_PAPER"},       {LC_NAME, "LC_NAME"},               {LC_ADDRESS, "LC_ADDRESS"},
    {LC_TELEPHONE, "LC_TELEPHONE"}, {LC_MEASUREMENT, "LC_MEASUREMENT"}, {LC_IDENTIFICATION, "LC_IDENTIFICATION"},
};

int maskOf(int category) {
    switch (category) {
    case LC_ALL:
        return LC_ALL_MASK & ~LC_NUMERIC_MASK;
    case LC_COLLATE:
        return LC_COLLATE_MASK;
    case LC_CTYPE:
        return LC_CTYPE_MASK;
    case LC_MONETARY:
        return LC_MONETARY_MASK;
    case LC_TIME:
        return LC_TIME_MASK;
    case LC_MESSAGES:
        return LC_MESSAGES_MASK;
    default:
        return 0;
    }
}

// The C library's own strcoll, which the definition below hides from every
// caller outside this file.
using collateFn_t = int (*)(const char*, const char*);

int libraryCollate(const char* first, const char* second) {
    static const collateFn_t next = reinterpret_cast<collateFn_t>(::dlsym(RTLD_NEXT, "strcoll"));
    return next ? next(first, second) : std::strcmp(first, second);
}

// The length of the part of s that is collated: all of it up to the bound,
// else the bound less a UTF-8 sequence it would cut.
size_t collatedLength(const char* s) {
    const size_t length = ::strnlen(s, threadLocale::collatedBytes + 1);
    if (length <= threadLocale::collatedBytes)
        return length;
    size_t at = threadLocale::collatedBytes;
    while (at > 0 && (static_cast<unsigned char>(s[at]) & continuationMask) == continuationTag)
        --at;
    return at;
}

// Collates the bounded parts; where they collate equal, the bytes decide, so
// the order stays total and the same for every pair.
int boundedCollate(const char* first, const char* second) {
    const int bytes = std::strcmp(first, second);
    if (bytes == 0)
        return 0;
    const size_t firstLength = collatedLength(first);
    const size_t secondLength = collatedLength(second);
    int collated = 0;
    if (first[firstLength] == '\0' && second[secondLength] == '\0') {
        collated = libraryCollate(first, second);
    } else {
        char firstPart[threadLocale::collatedBytes + 1];
        char secondPart[threadLocale::collatedBytes + 1];
        std::memcpy(firstPart, first, firstLength);
        firstPart[firstLength] = '\0';
        std::memcpy(secondPart, second, secondLength);
        secondPart[secondLength] = '\0';
        collated = libraryCollate(firstPart, secondPart);
    }
    return collated != 0 ? collated : bytes;
}

} // namespace

threadLocale::threadLocale(bool boundedCollation) : outer_(innermost), wasBounded_(boundedHere) {
    previous_ = ::uselocale(static_cast<locale_t>(nullptr));
    base_ = outer_ ? outer_->base_ : previous_;
    if (locale_t copy = ::duplocale(base_)) {
        locale_ = ::newlocale(LC_NUMERIC_MASK, "C", copy);
        if (!locale_)
            ::freelocale(copy);
    }
    if (!locale_)
        locale_ = ::newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    if (locale_)
        ::uselocale(locale_);
    innermost = this;
    boundedHere = boundedCollation;
}

threadLocale::~threadLocale() {
    innermost = outer_;
    boundedHere = wasBounded_;
    if (!locale_)
        return;
    ::uselocale(previous_);
    ::freelocale(locale_);
}

bool threadLocale::set(int category, const char* name) {
    if (category == LC_NUMERIC)
        return std::strcmp(name, "C") == 0 || std::strcmp(name, "POSIX") == 0;
    const int mask = maskOf(category);
    if (!locale_ || mask == 0)
        return false;
    locale_t copy = ::duplocale(locale_);
    if (!copy)
        return false;
    locale_t changed = ::newlocale(mask, name, copy);
    if (!changed) {
        ::freelocale(copy);
        return false;
    }
    if (innermost == this)
        ::uselocale(changed);
    ::freelocale(locale_);
    locale_ = changed;
    return true;
}

std::string threadLocale::name(int category) const {
    if (!locale_)
        return "C";
    if (category != LC_ALL)
        return ::nl_langinfo_l(_NL_LOCALE_NAME(category), locale_);
    const std::string first = name(everyCategory[0].category);
    bool same = true;
    for (const category_t& each : everyCategory)
        same = same && name(each.category) == first;
    if (same)
        return first;
    std::string names;
    for (const category_t& each : everyCategory) {
        if (!names.empty())
            names += ';';
        names += std::string(each.name) + '=' + name(each.category);
    }
    return names;
}

} // namespace platform

// Lua compares strings with strcoll (and the program nowhere else): within a
// bounded scope the comparison is bounded, elsewhere it is the library's.
extern "C" int strcoll(const char* first, const char* second) noexcept {
    return platform::boundedHere ? platform::boundedCollate(first, second) : platform::libraryCollate(first, second);
}
