#pragma once
// A locale of the calling thread's own for the length of a scope, so that
// what code on the thread sets (a script's os.setlocale) stays with it: the
// process's locale and every other thread's are never touched, and the
// thread has its previous locale back when the scope ends. Numbers stay in
// the C locale whatever is set.
//
// Within a scope that asks for it, the C library's string collation
// (strcoll, with which Lua compares strings) is bounded: glibc's collation
// of a long run of characters its first levels ignore (hyphens, spaces) is
// quadratic in the run's length, so a comparison collates at most
// collatedBytes of each string and orders what remains by bytes. Equal
// strings are equal at once, unequal ones collate once, so one comparison
// costs a pass over its operands and at most one bounded collation.
#include <cstddef>
#include <string>

#include <locale.h>

namespace platform {

class threadLocale {
public:
    // How much of each string a bounded comparison collates: the collation
    // is quadratic in the worst case (a run of hyphens against bytes that are
    // no UTF-8), about 10 ms at 256 bytes but a second at 4 KB.
    static constexpr size_t collatedBytes = 256;

    // A copy of the locale the thread had before any scope of this kind (the
    // process's, unless the thread set one of its own), numbers in C.
    explicit threadLocale(bool boundedCollation);
    ~threadLocale();
    threadLocale(const threadLocale&) = delete;
    threadLocale& operator=(const threadLocale&) = delete;

    // setlocale on the scope's locale: category is LC_ALL, LC_COLLATE,
    // LC_CTYPE, LC_MONETARY, LC_NUMERIC or LC_TIME; name as setlocale takes it
    // ("" from the environment). LC_NUMERIC is left in C (LC_ALL sets the
    // others). False, and nothing changed, when the locale is not there.
    bool set(int category, const char* name);
    // What setlocale(category, nullptr) would answer of the scope's locale
    // (LC_ALL: one name, or glibc's "LC_CTYPE=...;LC_NUMERIC=...;..." list).
    std::string name(int category) const;

private:
    locale_t locale_ = static_cast<locale_t>(nullptr);
    locale_t previous_ = static_cast<locale_t>(nullptr);
    // The locale the outermost scope found, which nested scopes copy.
    locale_t base_ = static_cast<locale_t>(nullptr);
    threadLocale* outer_ = nullptr;
    // Whether the thread's comparisons were bounded before the scope.
    bool wasBounded_ = false;
};

} // namespace platform
