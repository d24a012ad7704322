#pragma once
// The settings an exported object type describes in its configuration JSON:
// parsed into a tree of typed elements and choice lists, turned into option
// descriptors (so that the settings show in the configuration pages and are
// stored with the other options) and enumerated to hand the stored values to
// an extension object through its "confSetVal".
#include "extensions/common/localizedName.h"
#include "extensions/common/sdkBinding.h"
#include "extensions/common/sdkObjects.h"

#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kvOptions {
class kvOptDescriptors;
}

namespace ext {

class loadedExtension;

// One typed value: the text without NUL, 8 bytes of an int64 or a double, one
// byte of a bool, or nothing.
class configElemVal {
public:
    std::vector<uint8_t> bytes;
    zmsdk::confTypeEn_t type = zmsdk::confNone;

    // From the member valueKey of a JSON object, typed by the member typeKey
    // (null: no type member). False when the member is missing or an object
    // or array, or when a required type is missing.
    bool setFrom(const nlohmann::json& object, const char* valueKey, const char* typeKey, bool force,
                 bool typeOptional);

    // With force, or when the value already has the setter's type, the value
    // takes the setter's type; otherwise it is converted into its current type.
    void setString(const std::string& s, bool force);
    void setInt(int64_t v, bool force);
    // False when an integer type cannot hold the number.
    bool setDouble(double x, bool force);
    void setBool(bool b, bool force);
    void clear(bool resetType);

    std::string toString() const;
    int64_t toInt() const;
    double toDouble() const;
    bool toBool() const;
};

struct configListItem_t {
    configElemVal value;
    localizedName_t name;
};

struct configList {
    std::vector<configListItem_t> items;
    std::string uid;
};

struct configElement {
    std::string uid;
    localizedName_t name;
    configElemVal value;
    std::vector<std::shared_ptr<configElement>> children;
    std::shared_ptr<configList> list;
};

struct configTypeAndId_t {
    std::string uid;
    zmsdk::confTypeEn_t type;
};

class configDescriptors_t {
public:
    using onChange_t = std::function<void(const std::string& uid, zmsdk::confTypeEn_t type)>;

    // language: which entry of the names is shown.
    configDescriptors_t(loadedExtension* extension, const char* text, int32_t language = languageRu);

    bool isLoaded() const { return loaded != 0; }
    void addToOptDescriptors(const onChange_t& onChange, kvOptions::kvOptDescriptors* descriptors,
                             const std::string& page, const std::string& keyPrefix) const;
    std::vector<configTypeAndId_t> getTypesAndIds(bool all) const;

    uint32_t loaded = 0;
    loadedExtension* extension;
    std::vector<std::shared_ptr<configElement>> configs;
    std::vector<std::shared_ptr<configList>> lists;

private:
    bool readList(const nlohmann::json& object);
    bool readElement(const nlohmann::json& object, std::vector<std::shared_ptr<configElement>>& target);

    int32_t language_;
};

// The host's handle on a configurable extension object.
class sdkConfigurable : public sdkObject {
public:
    sdkConfigurable(loadedExtension* extension, zmsdk::sdkHandle_t handle);
    // "confSetVal"; nothing when it cannot be resolved.
    void setValue(const std::string& uid, zmsdk::confTypeEn_t type, const void* data, size_t length);

private:
    sdkMethod<int(const char*, int, const void*, size_t)> setVal_;
    sdkMethod<int(const char*, int, void*, size_t)> getVal_;
};

} // namespace ext
