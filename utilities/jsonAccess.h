#pragma once
// Member access on parsed JSON documents (replies of internet weather services,
// description texts of extension libraries). Each getter looks a member up by
// key (exact, case-sensitive) in an object and converts it by fixed rules:
//
//   member     text          int               double         bool
//   string     itself        strtoll base 10   atof           as int > 0
//   boolean    "1" / "0"     1 / 0             1.0 / 0.0      itself
//   integer    "%lld"/"%llu" itself            itself         > 0
//   float      "%f"          truncated         itself         > 0.5
//   other      def           def               def            def
//
// A missing member, a value that is not an object and a member of an
// unsuitable type give the default; nothing here throws for such input.
// Numbers in strings are read leniently: "42 km" is 42 and "abc" is 0. Every
// number text is C-locale, whatever the process locale (numberText.h).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace kvUtils {

// The member, or null when value is not an object or has no such key.
const nlohmann::json* jsonFindKey(const nlohmann::json& value, std::string_view key);

// True when value is an object whose member key is an array.
bool jsonHasArray(const nlohmann::json& value, std::string_view key);

// Calls element for each element of the array member key, in order, until it
// returns false. False when there is no such array or a call returned false;
// true after the last element (also for an empty array).
bool jsonForEachArrayElement(const nlohmann::json& value, std::string_view key,
                             const std::function<bool(const nlohmann::json&)>& element);

// The member as text; an empty key converts value itself.
std::string jsonValueText(const nlohmann::json& value, std::string_view key, const std::string& def = {});

int64_t jsonGetInt(const nlohmann::json& value, std::string_view key, int64_t def = 0);
double jsonGetDouble(const nlohmann::json& value, std::string_view key, double def = 0.0);
bool jsonGetBool(const nlohmann::json& value, std::string_view key, bool def = false);

} // namespace kvUtils
