#include "extensions/subsystems/decoders/ifaceTypesCollection.h"

#include "logControl/processLogger.h"
#include "extensions/common/configDescriptors.h"
#include "extensions/extManager.h"
#include "extensions/loadedExtension.h"
#include "utilities/jsonAccess.h"

#include <nlohmann/json.hpp>

KV_LOG_GROUP("exIfaceTC", "Extensions: collection iface", 4);

namespace ext {

namespace {
constexpr unsigned maxTypes = 65535;
}

bool ifaceTypesCollection::collRecord_t::setInfo(const char* text) {
    const nlohmann::json info = text ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json();
    if (!info.is_object()) {
        KVLOG_E << "Info failure: invalid JSON Obj";
        return false;
    }
    if (!name.read(kvUtils::jsonFindKey(info, "name"))) {
        KVLOG_E << "Info failure: invalid 'name' field";
        return false;
    }
    return true;
}

ifaceTypesCollection::ifaceTypesCollection(loadedExtension* extension, zmsdk::sdkHandle_t handle)
    : sdkObject(extension, handle), create_(*this, "collCreateObj"), delete_(*this, "collDeleteObj"),
      getUid_(*this, "collGetUid"), getAttrs_(*this, "collGetAttrs"), getConf_(*this, "collGetConf") {
    if (!handle || hasMissingMethod())
        return;
    const std::string extensionName = extension ? extension->getName() : std::string();
    for (unsigned i = 0; i < maxTypes; ++i) {
        const char* uid = nullptr;
        getUid_.call(uid, i);
        if (!uid) {
            // A null uid ends the list; none at all leaves the collection unloaded.
            if (i == 0)
                KVLOGO_V << "No type uid received in ext " << extensionName;
            break;
        }
        collRecord_t record;
        record.uid = uid;
        const char* text = nullptr;
        getAttrs_.call(text, uid);
        if (!text) {
            KVLOGO_E << "Info not received for index " << i << " in ext " << extensionName;
            break;
        }
        record.attributes = text;
        if (!record.setInfo(text))
            break;
        records_.push_back(std::move(record));
    }
    loaded_ = !records_.empty();
}

const ifaceTypesCollection::collRecord_t* ifaceTypesCollection::findRecord(const std::string& uid) const {
    for (const auto& record : records_)
        if (record.uid == uid)
            return &record;
    return nullptr;
}

std::string ifaceTypesCollection::getTypeTitle(const std::string& uid) const {
    const collRecord_t* record = findRecord(uid);
    if (!record)
        return {};
    const extManager* manager = getExtension() ? getExtension()->getManager() : nullptr;
    return record->name.text(manager ? manager->getLanguage() : languageRu);
}

std::shared_ptr<configDescriptors_t> ifaceTypesCollection::makeConfigDescriptors(const char* uid) const {
    if (!getConf_.function()) {
        KVLOGO_E << "Null method: collGetConf";
        return nullptr;
    }
    const char* text = nullptr;
    getConf_.call(text, uid);
    const extManager* manager = getExtension() ? getExtension()->getManager() : nullptr;
    auto description =
        std::make_shared<configDescriptors_t>(getExtension(), text, manager ? manager->getLanguage() : languageRu);
    if (description->isLoaded())
        return description;
    KVLOGO_E << "Collection not loaded: uid = " << (uid ? uid : "");
    return nullptr;
}

zmsdk::sdkHandle_t ifaceTypesCollection::createObject(const char* uid) {
    zmsdk::sdkHandle_t object = nullptr;
    create_.call(object, uid);
    return object;
}

void ifaceTypesCollection::deleteObject(const char* uid, zmsdk::sdkHandle_t object) {
    delete_.callVoid(uid, object);
}

} // namespace ext
