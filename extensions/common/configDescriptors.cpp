#include "extensions/common/configDescriptors.h"

#include "logControl/processLogger.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "utilities/jsonAccess.h"
#include "utilities/numberText.h"
#include "utilities/stringUtils.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <limits>

KV_LOG_GROUP("ExcfgDescs", "Extensions: config descriptors", 4);

namespace ext {

namespace {

constexpr int textDecimals = 6;

std::string sixDecimals(double x) {
    return kvUtils::trimTrailingZeros(kvUtils::doubleToText(x, textDecimals));
}

// As the C library's 64-bit atoi: leading blanks, a sign, digits; 0 for none.
int64_t textToInt64(const std::string& s) {
    return kvUtils::parseInteger(s, 10).value_or(0);
}

bool typeFromText(const std::string& text, zmsdk::confTypeEn_t& type) {
    static const std::pair<const char*, zmsdk::confTypeEn_t> names[] = {{"string", zmsdk::confString},
                                                                        {"int", zmsdk::confInt},
                                                                        {"bool", zmsdk::confBool},
                                                                        {"float", zmsdk::confFloat},
                                                                        {"none", zmsdk::confNone}};
    for (const auto& [name, value] : names)
        if (text == name) {
            type = value;
            return true;
        }
    return false;
}

// The double as a 64-bit integer, truncated; false when it does not fit
// (or is not a number).
bool doubleToInt64(double x, int64_t& out) {
    constexpr double bound = 9223372036854775808.0; // 2^63
    if (!(x >= -bound && x < bound))
        return false;
    out = static_cast<int64_t>(x);
    return true;
}

template <typename T> T readRaw(const std::vector<uint8_t>& bytes) {
    T value{};
    if (bytes.size() >= sizeof(T))
        std::memcpy(&value, bytes.data(), sizeof(T));
    return value;
}

template <typename T> std::vector<uint8_t> rawBytes(T value) {
    std::vector<uint8_t> bytes(sizeof(T));
    std::memcpy(bytes.data(), &value, sizeof(T));
    return bytes;
}

} // namespace

bool configElemVal::setFrom(const nlohmann::json& object, const char* valueKey, const char* typeKey, bool force,
                            bool typeOptional) {
    const nlohmann::json* value = kvUtils::jsonFindKey(object, valueKey);
    if (!value)
        return false;
    if (typeKey) {
        const std::string text = kvUtils::jsonValueText(object, typeKey);
        zmsdk::confTypeEn_t named = zmsdk::confNone;
        if (typeFromText(text, named)) {
            type = named;
            force = false;
        } else if (!text.empty()) {
            KVLOG_E << "Invalid type id = " << text;
        } else if (!typeOptional) {
            KVLOG_E << "Invalid type in field '" << typeKey << "'";
            return false;
        }
    }
    // A number out of the type's range is refused with the descriptor.
    if (value->is_number_float()) {
        if (!setDouble(value->get<double>(), force))
            return false;
    } else if (value->is_number_unsigned()) {
        const uint64_t unsignedValue = value->get<uint64_t>();
        if (unsignedValue > uint64_t(std::numeric_limits<int64_t>::max())) {
            if (force || type != zmsdk::confFloat)
                return false;
            setDouble(double(unsignedValue), false);
        } else {
            setInt(int64_t(unsignedValue), force);
        }
    } else if (value->is_number_integer())
        setInt(value->get<int64_t>(), force);
    else if (value->is_boolean())
        setBool(value->get<bool>(), force);
    else if (value->is_string())
        setString(value->get<std::string>(), force);
    else if (value->is_null()) {
        if (!force)
            type = zmsdk::confNone;
        bytes.clear();
    } else
        return false;
    return true;
}

void configElemVal::setString(const std::string& s, bool force) {
    if (force || type == zmsdk::confString) {
        type = zmsdk::confString;
        bytes.assign(s.begin(), s.end());
        return;
    }
    switch (type) {
    case zmsdk::confInt: setInt(textToInt64(s), true); break;
    case zmsdk::confFloat: setDouble(kvUtils::textToDoubleAtof(s), true); break;
    case zmsdk::confBool: setBool(!(s == "0" || s == "false"), true); break;
    default: break;
    }
}

void configElemVal::setInt(int64_t v, bool force) {
    if (force || type == zmsdk::confInt) {
        type = zmsdk::confInt;
        bytes = rawBytes(v);
        return;
    }
    switch (type) {
    case zmsdk::confString: setString(kvUtils::integerText(v), true); break;
    case zmsdk::confFloat: setDouble(double(v), true); break;
    case zmsdk::confBool: setBool(v != 0, true); break;
    default: break;
    }
}

bool configElemVal::setDouble(double x, bool force) {
    if (force || type == zmsdk::confFloat) {
        type = zmsdk::confFloat;
        bytes = rawBytes(x);
        return true;
    }
    switch (type) {
    case zmsdk::confString: setString(sixDecimals(x), true); break;
    case zmsdk::confInt: {
        int64_t whole = 0;
        if (!doubleToInt64(x, whole))
            return false;
        setInt(whole, true);
        break;
    }
    case zmsdk::confBool: setBool(x != 0, true); break;
    default: break;
    }
    return true;
}

void configElemVal::setBool(bool b, bool force) {
    if (force || type == zmsdk::confBool) {
        type = zmsdk::confBool;
        bytes = {uint8_t(b ? 1 : 0)};
        return;
    }
    switch (type) {
    case zmsdk::confString: setString(b ? "true" : "false", true); break;
    case zmsdk::confInt: setInt(b ? 1 : 0, true); break;
    case zmsdk::confFloat: setDouble(b ? 1.0 : 0.0, true); break;
    default: break;
    }
}

void configElemVal::clear(bool resetType) {
    bytes.clear();
    if (resetType)
        type = zmsdk::confNone;
}

std::string configElemVal::toString() const {
    if (bytes.empty())
        return {};
    switch (type) {
    case zmsdk::confString: return std::string(bytes.begin(), bytes.end());
    case zmsdk::confInt: return bytes.size() < 8 ? std::string() : kvUtils::integerText(readRaw<int64_t>(bytes));
    case zmsdk::confFloat: return bytes.size() < 8 ? std::string() : sixDecimals(readRaw<double>(bytes));
    case zmsdk::confBool: return bytes[0] ? "true" : "false";
    default: return {};
    }
}

int64_t configElemVal::toInt() const {
    if (bytes.empty())
        return 0;
    switch (type) {
    case zmsdk::confString: return textToInt64(toString());
    case zmsdk::confInt: return readRaw<int64_t>(bytes);
    case zmsdk::confFloat: {
        int64_t whole = 0;
        return bytes.size() < 8 || !doubleToInt64(readRaw<double>(bytes), whole) ? 0 : whole;
    }
    case zmsdk::confBool: return bytes[0] ? 1 : 0;
    default: return 0;
    }
}

double configElemVal::toDouble() const {
    if (bytes.empty())
        return 0.0;
    switch (type) {
    case zmsdk::confString: return kvUtils::textToDoubleAtof(toString());
    case zmsdk::confInt: return bytes.size() < 8 ? 0.0 : double(readRaw<int64_t>(bytes));
    case zmsdk::confFloat: return readRaw<double>(bytes);
    case zmsdk::confBool: return bytes[0] ? 1.0 : 0.0;
    default: return 0.0;
    }
}

bool configElemVal::toBool() const {
    if (bytes.empty())
        return false;
    switch (type) {
    case zmsdk::confString: {
        const std::string s = toString();
        return s == "true" || s == "1";
    }
    case zmsdk::confInt: return readRaw<int64_t>(bytes) != 0;
    case zmsdk::confFloat: return readRaw<double>(bytes) != 0.0;
    case zmsdk::confBool: return bytes[0] != 0;
    default: return false;
    }
}

configDescriptors_t::configDescriptors_t(loadedExtension* extension_, const char* text, int32_t language)
    : extension(extension_), language_(language) {
    const nlohmann::json root = text ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json();
    if (!root.is_object()) {
        KVLOGO_E << "Info failure: invalid JSON Obj";
        return;
    }
    const auto fail = [this] {
        configs.clear();
        lists.clear();
    };
    if (!kvUtils::jsonForEachArrayElement(root, "lists", [this](const nlohmann::json& o) { return readList(o); })) {
        fail();
        return;
    }
    if (!kvUtils::jsonForEachArrayElement(root, "configs",
                                          [this](const nlohmann::json& o) { return readElement(o, configs); })) {
        fail();
        return;
    }
    loaded = 1;
}

bool configDescriptors_t::readList(const nlohmann::json& object) {
    auto list = std::make_shared<configList>();
    list->uid = kvUtils::jsonValueText(object, "uid");
    if (list->uid.empty())
        return false;
    const bool items = kvUtils::jsonForEachArrayElement(object, "items", [&](const nlohmann::json& item) {
        configListItem_t entry;
        if (!entry.name.read(kvUtils::jsonFindKey(item, "name")))
            return false;
        if (!entry.value.setFrom(item, "value", "type", true, true))
            return false;
        list->items.push_back(std::move(entry));
        return true;
    });
    if (!items)
        return false;
    lists.push_back(std::move(list));
    return true;
}

bool configDescriptors_t::readElement(const nlohmann::json& object,
                                      std::vector<std::shared_ptr<configElement>>& target) {
    auto element = std::make_shared<configElement>();
    element->uid = kvUtils::jsonValueText(object, "uid");
    element->name.read(kvUtils::jsonFindKey(object, "name"));
    if (element->uid.size() < 2)
        KVLOGO_E << "Invalid uid: '" << element->uid << "'";
    const std::string listUid = kvUtils::jsonValueText(object, "list");
    if (!listUid.empty()) {
        for (const auto& list : lists)
            if (list->uid == listUid) {
                element->list = list;
                break;
            }
        if (!element->list) {
            KVLOGO_E << "List not found by uid = " << listUid << " in coonfig with id = " << element->uid;
            return false;
        }
    }
    if (const nlohmann::json* children = kvUtils::jsonFindKey(object, "configs"); children && children->is_array()) {
        const bool read = kvUtils::jsonForEachArrayElement(
            object, "configs", [&](const nlohmann::json& child) { return readElement(child, element->children); });
        if (!read) {
            KVLOGO_E << "Children enumerate error!";
            return false;
        }
    }
    if (!element->value.setFrom(object, "default", "type", true, false)) {
        KVLOGO_E << "Can't read default value";
        return false;
    }
    if (element->value.type == zmsdk::confNone && element->children.empty()) {
        KVLOGO_E << "NONE-type value with no children: uid = " << element->uid;
        return false;
    }
    target.push_back(std::move(element));
    return true;
}

void configDescriptors_t::addToOptDescriptors(const onChange_t& onChange, kvOptions::kvOptDescriptors* descriptors,
                                              const std::string& page, const std::string& keyPrefix) const {
    if (!descriptors)
        return;
    int32_t order = 0;
    std::function<void(const std::vector<std::shared_ptr<configElement>>&, const std::string&)> walk =
        [&](const std::vector<std::shared_ptr<configElement>>& elements, const std::string& path) {
            for (const auto& element : elements) {
                const std::string caption = element->name.text(language_);
                const zmsdk::confTypeEn_t type = element->value.type;
                if (type != zmsdk::confNone) {
                    auto d = descriptors->newDescriptor();
                    const std::string uid = element->uid;
                    d->setPage(path).setKey(keyPrefix + uid).setOwnerClass("-").setOrder(order++).setCaption(caption);
                    d->setChangeHandler([onChange, uid, type](kvOptions::kvOptionDescriptor&) {
                        if (onChange)
                            onChange(uid, type);
                        return 0;
                    });
                    switch (type) {
                    case zmsdk::confString:
                        d->setValueType(kvOptions::dvtString).setDefaultString(element->value.toString());
                        break;
                    case zmsdk::confInt:
                        d->setValueType(kvOptions::dvtInteger).setDefaultLLong(element->value.toInt());
                        break;
                    case zmsdk::confFloat:
                        d->setValueType(kvOptions::dvtDouble).setDefaultDouble(element->value.toDouble());
                        break;
                    case zmsdk::confBool:
                        d->setValueType(kvOptions::dvtBool).setDefaultBool(element->value.toBool());
                        break;
                    default: break;
                    }
                    if (element->list)
                        for (const auto& item : element->list->items)
                            d->addChoice(item.value.toString(), item.name.text(language_), "-");
                }
                if (!element->children.empty())
                    walk(element->children, path + "/" + caption);
            }
        };
    walk(configs, page);
}

std::vector<configTypeAndId_t> configDescriptors_t::getTypesAndIds(bool all) const {
    std::vector<configTypeAndId_t> out;
    std::function<void(const std::vector<std::shared_ptr<configElement>>&)> walk =
        [&](const std::vector<std::shared_ptr<configElement>>& elements) {
            for (const auto& element : elements) {
                if (all || element->value.type != zmsdk::confNone)
                    out.push_back({element->uid, element->value.type});
                walk(element->children);
            }
        };
    walk(configs);
    return out;
}

sdkConfigurable::sdkConfigurable(loadedExtension* extension, zmsdk::sdkHandle_t handle)
    : sdkObject(extension, handle), setVal_(*this, "confSetVal"), getVal_(*this, "confGetVal") {}

void sdkConfigurable::setValue(const std::string& uid, zmsdk::confTypeEn_t type, const void* data, size_t length) {
    int result = 0;
    setVal_.call(result, uid.c_str(), int(type), data, length);
}

} // namespace ext
