#pragma once
// The host's view of a type collection an extension exports: the types are
// enumerated once, through "collGetUid" and "collGetAttrs", and objects of a
// type are made and given back through "collCreateObj" / "collDeleteObj".
#include "extensions/common/localizedName.h"
#include "extensions/common/sdkBinding.h"
#include "extensions/common/sdkObjects.h"

#include <memory>
#include <string>
#include <vector>

namespace ext {

class configDescriptors_t;

class ifaceTypesCollection : public sdkObject {
public:
    struct collRecord_t {
        std::string uid;
        std::string attributes;
        localizedName_t name;
        // The name from the info JSON; false (logged) when it cannot be read.
        bool setInfo(const char* text);
    };

    ifaceTypesCollection(loadedExtension* extension, zmsdk::sdkHandle_t handle);

    bool isLoaded() const { return loaded_; }
    const std::vector<collRecord_t>& getRecords() const { return records_; }
    const collRecord_t* findRecord(const std::string& uid) const;
    // Empty for an unknown uid.
    std::string getTypeTitle(const std::string& uid) const;
    // Empty when the type's description is missing or not loaded.
    std::shared_ptr<configDescriptors_t> makeConfigDescriptors(const char* uid) const;
    // 0 when "collCreateObj" is missing or made nothing.
    zmsdk::sdkHandle_t createObject(const char* uid);
    void deleteObject(const char* uid, zmsdk::sdkHandle_t object);

private:
    sdkMethod<zmsdk::sdkHandle_t(const char*)> create_;
    sdkMethod<void(const char*, zmsdk::sdkHandle_t)> delete_;
    std::vector<collRecord_t> records_;
    bool loaded_ = false;
    mutable sdkMethod<const char*(unsigned)> getUid_;
    mutable sdkMethod<const char*(const char*)> getAttrs_;
    mutable sdkMethod<const char*(const char*)> getConf_;
};

} // namespace ext
