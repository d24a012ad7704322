#pragma once
// The unnamed default format configuration is called by the program's word in
// the interface's language; a name the operator gave is shown as written, even
// that word. Each case runs with its language installed.
#include "options/kvOptionsHolder.h"
#include "support/russianTranslation.h"

#include <functional>
#include <string>

namespace kvTest {

struct defaultNameCase_t {
    const char* stored; // the configuration's stored name; none when null
    const char* shown;
};

inline void forEachDefaultConfigurationName(const std::function<void(const defaultNameCase_t&)>& check) {
    const struct {
        bool russian;
        defaultNameCase_t name;
    } cases[] = {
        {false, {nullptr, "default"}},
        {true, {nullptr, "по умолчанию"}},
        {false, {"default", "default"}},
        {true, {"default", "default"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.russian ? "ru " : "en ") + (c.name.stored ? c.name.stored : "<none>"));
        russianTranslation translation(c.russian);
        check(c.name);
    }
}

// The case's stored name written under key, or the key removed.
inline void storeName(kvOptions::kvOptionsHolder& options, const std::string& key, const char* stored) {
    if (stored)
        options.setString(key, stored, false);
    else
        options.removeKey(key);
}

} // namespace kvTest
