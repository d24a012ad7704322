#pragma once
// A caption as extensions give it: one text, or texts by language.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace ext {

// Language codes of the entries.
inline constexpr int32_t languageAny = 0;
inline constexpr int32_t languageEn = 1;
inline constexpr int32_t languageRu = 2;

struct localizedName_t {
    std::string defaultText;
    std::vector<std::pair<int32_t, std::string>> entries;

    // A text gives one entry of language 0; an object one entry per "en" or
    // "ru" member that is a text, in key order. False when the value is
    // missing (null pointer) or neither a text nor an object.
    bool read(const nlohmann::json* value);
    // The entry of the language, else the first entry, else the default text.
    std::string text(int32_t language) const;
    // The first entry's text, else the default text.
    std::string firstText() const;
};

} // namespace ext
