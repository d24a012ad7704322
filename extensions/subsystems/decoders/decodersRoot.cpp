#include "extensions/subsystems/decoders/decodersRoot.h"

#include "logControl/processLogger.h"
#include "extensions/loadedExtension.h"
#include "extensions/subsystems/decoders/ifaceTypesCollection.h"
#include "utilities/jsonAccess.h"

#include <nlohmann/json.hpp>

KV_LOG_GROUP("exRtDecs", "Extensions: decoders root obj", 4);

namespace ext {

bool decoderAttrs_t::parse(const char* text) {
    codes.clear();
    const nlohmann::json root = text ? nlohmann::json::parse(text, nullptr, false) : nlohmann::json();
    if (!root.is_object()) {
        KVLOG_E << "Attributes failure: invalid JSON Obj";
        return false;
    }
    const nlohmann::json* attributes = kvUtils::jsonFindKey(root, "attributes");
    if (!attributes || !attributes->is_object()) {
        KVLOG_E << "Attributes failure: invalid 'attributes' field";
        return false;
    }
    const nlohmann::json* dataType = kvUtils::jsonFindKey(*attributes, "data_type");
    const nlohmann::json* defaultCodes = kvUtils::jsonFindKey(*attributes, "default_codes");
    const nlohmann::json* coefficients = kvUtils::jsonFindKey(*attributes, "default_rad_corr_coeffs");
    if (!dataType || !dataType->is_object() || !defaultCodes || !defaultCodes->is_object() || !coefficients ||
        !coefficients->is_object()) {
        KVLOG_E << "Attributes failure: invalid child(ren)";
        return false;
    }
    for (const char* name : codeNames)
        codes[name] = kvUtils::jsonGetInt(*defaultCodes, name, codeMissing);
    k1 = kvUtils::jsonGetDouble(*coefficients, "k1", 0.0);
    k2 = kvUtils::jsonGetDouble(*coefficients, "k2", 0.0);
    k3 = kvUtils::jsonGetDouble(*coefficients, "k3", 0.0);
    atmo = kvUtils::jsonGetBool(*dataType, "atmo", false);
    coords = kvUtils::jsonGetBool(*dataType, "coords", false);
    return true;
}

decodersRoot::decodersRoot(loadedExtension* extension) : extension_(extension) {}

decodersRoot::~decodersRoot() = default;

bool decodersRoot::init() {
    if (!extension_ || !extension_->objectGetter())
        return false;
    const objectGetter_t getter = extension_->objectGetter();
    zmsdk::sdkHandle_t handle = nullptr;
    if (!extension_->callIn("its getObj for decoders", [&] { handle = getter(nullptr, "decoders"); }) || !handle)
        return false;
    if (!collection_)
        collection_ = std::make_unique<ifaceTypesCollection>(extension_, handle);
    return collection_->isLoaded();
}

bool decodersRoot::parseAttrs(const std::string& uid, decoderAttrs_t& attributes) const {
    const ifaceTypesCollection::collRecord_t* record = collection_ ? collection_->findRecord(uid) : nullptr;
    return record && attributes.parse(record->attributes.c_str());
}

} // namespace ext
