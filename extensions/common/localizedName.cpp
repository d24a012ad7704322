#include "extensions/common/localizedName.h"

#include <nlohmann/json.hpp>

namespace ext {

bool localizedName_t::read(const nlohmann::json* value) {
    entries.clear();
    if (!value)
        return false;
    if (value->is_string()) {
        entries.emplace_back(languageAny, value->get<std::string>());
        return true;
    }
    if (!value->is_object())
        return false;
    for (auto it = value->begin(); it != value->end(); ++it) {
        if (!it.value().is_string())
            continue;
        if (it.key() == "en")
            entries.emplace_back(languageEn, it.value().get<std::string>());
        else if (it.key() == "ru")
            entries.emplace_back(languageRu, it.value().get<std::string>());
    }
    return true;
}

std::string localizedName_t::text(int32_t language) const {
    for (const auto& [code, text] : entries)
        if (code == language)
            return text;
    return firstText();
}

std::string localizedName_t::firstText() const {
    return entries.empty() ? defaultText : entries.front().second;
}

} // namespace ext
