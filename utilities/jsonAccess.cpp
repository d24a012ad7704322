#include "utilities/jsonAccess.h"

#include "utilities/numberText.h"

#include <cmath>
#include <limits>

namespace kvUtils {

namespace {

using json = nlohmann::json;

int64_t stringAsInt(const std::string& text) {
    return parseInteger(text).value_or(0);
}

// Truncation toward zero, saturated so that a huge or non-finite number cannot
// make the conversion undefined.
int64_t truncatedInt(double v, int64_t def) {
    if (std::isnan(v))
        return def;
    if (v >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (v <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(v);
}

int64_t unsignedAsInt(uint64_t v) {
    return v > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())
               ? std::numeric_limits<int64_t>::max()
               : static_cast<int64_t>(v);
}

std::string asText(const json& v, const std::string& def) {
    switch (v.type()) {
    case json::value_t::string:
        return v.get_ref<const json::string_t&>();
    case json::value_t::boolean:
        return v.get<bool>() ? "1" : "0";
    case json::value_t::number_integer:
        return integerText(v.get<int64_t>());
    case json::value_t::number_unsigned:
        return integerText(v.get<uint64_t>());
    case json::value_t::number_float:
        return fixedText(v.get<double>(), 6);
    default:
        return def;
    }
}

} // namespace

const json* jsonFindKey(const json& value, std::string_view key) {
    if (!value.is_object())
        return nullptr;
    const auto it = value.find(std::string(key));
    return it == value.end() ? nullptr : &*it;
}

bool jsonHasArray(const json& value, std::string_view key) {
    const json* member = jsonFindKey(value, key);
    return member && member->is_array();
}

bool jsonForEachArrayElement(const json& value, std::string_view key,
                             const std::function<bool(const json&)>& element) {
    const json* member = jsonFindKey(value, key);
    if (!member || !member->is_array())
        return false;
    for (const json& e : *member) {
        if (!element || !element(e))
            return false;
    }
    return true;
}

std::string jsonValueText(const json& value, std::string_view key, const std::string& def) {
    if (key.empty())
        return asText(value, def);
    const json* member = jsonFindKey(value, key);
    return member ? asText(*member, def) : def;
}

int64_t jsonGetInt(const json& value, std::string_view key, int64_t def) {
    const json* member = jsonFindKey(value, key);
    if (!member)
        return def;
    switch (member->type()) {
    case json::value_t::string:
        return stringAsInt(member->get_ref<const json::string_t&>());
    case json::value_t::boolean:
        return member->get<bool>() ? 1 : 0;
    case json::value_t::number_integer:
        return member->get<int64_t>();
    case json::value_t::number_unsigned:
        return unsignedAsInt(member->get<uint64_t>());
    case json::value_t::number_float:
        return truncatedInt(member->get<double>(), def);
    default:
        return def;
    }
}

double jsonGetDouble(const json& value, std::string_view key, double def) {
    const json* member = jsonFindKey(value, key);
    if (!member)
        return def;
    switch (member->type()) {
    case json::value_t::string:
        return parseDouble(member->get_ref<const json::string_t&>()).value_or(0.0);
    case json::value_t::boolean:
        return member->get<bool>() ? 1.0 : 0.0;
    case json::value_t::number_integer:
        return static_cast<double>(member->get<int64_t>());
    case json::value_t::number_unsigned:
        return static_cast<double>(member->get<uint64_t>());
    case json::value_t::number_float:
        return member->get<double>();
    default:
        return def;
    }
}

bool jsonGetBool(const json& value, std::string_view key, bool def) {
    const json* member = jsonFindKey(value, key);
    if (!member)
        return def;
    switch (member->type()) {
    case json::value_t::string:
        return stringAsInt(member->get_ref<const json::string_t&>()) > 0;
    case json::value_t::boolean:
        return member->get<bool>();
    case json::value_t::number_integer:
        return member->get<int64_t>() > 0;
    case json::value_t::number_unsigned:
        return member->get<uint64_t>() > 0;
    case json::value_t::number_float:
        return member->get<double>() > 0.5;
    default:
        return def;
    }
}

} // namespace kvUtils
