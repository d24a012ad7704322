#include "extensions/externalTelemetryDecoder/externalTelemetryDecoder.h"

#include "logControl/processLogger.h"
#include "decoders/decodersRegistry.h"
#include "extensions/common/configDescriptors.h"
#include "extensions/extManager.h"
#include "extensions/externalTelemetryDecoder/extensionDecoder.h"
#include "extensions/loadedExtension.h"
#include "extensions/subsystems/decoders/ifaceTypesCollection.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionsLinkedCollection.h"

#include <algorithm>

KV_LOG_GROUP("exttmdec", "External telemetry decoder app component", 6);

namespace comps {

namespace {

constexpr int64_t missingCode = 65535;

ext::ifaceTypesCollection* collectionOf(const ext::loadedExtension* extension) {
    ext::decodersRoot* root = extension ? extension->getDecoders() : nullptr;
    return root ? root->getCollection() : nullptr;
}

} // namespace

externalTelemetryDecoder::externalTelemetryDecoder(kvApp::kvApplication& app,
                                                   std::shared_ptr<ext::loadedExtension> extension,
                                                   const std::string& typeUid,
                                                   const ext::decoderAttrs_t& attributes,
                                                   zmDecoders::decodersRegistry* decoders)
    : appComponentBase(app), typeUid_(typeUid), extension_(std::move(extension)), attributes_(attributes),
      registry_(decoders) {
    if (ext::ifaceTypesCollection* collection = collectionOf(extension_.get()))
        config_ = collection->makeConfigDescriptors(typeUid_.c_str());
}

externalTelemetryDecoder::~externalTelemetryDecoder() {
    reRegistrate(true);
}

componentTypeEntry_t externalTelemetryDecoder::factoryEntry(std::shared_ptr<ext::loadedExtension> extension,
                                                            const std::string& typeUid,
                                                            zmDecoders::decodersRegistry* decoders) {
    componentTypeEntry_t entry;
    entry.create = [extension, typeUid,
                    decoders](kvApp::kvApplication& app) -> std::shared_ptr<appComponentBase> {
        ext::decoderAttrs_t attributes;
        ext::decodersRoot* root = extension->getDecoders();
        if (!root || !root->parseAttrs(typeUid, attributes)) {
            KVLOG_E << "External decoder ctor err: " << typeUid << ": attributes not parsed";
            return nullptr;
        }
        return std::make_shared<externalTelemetryDecoder>(app, extension, typeUid, attributes, decoders);
    };
    entry.describe = [extension, typeUid] { return describe(*extension, typeUid); };
    return entry;
}

componentDescription externalTelemetryDecoder::describe(const ext::loadedExtension& extension,
                                                        const std::string& typeUid) {
    const ext::ifaceTypesCollection* collection = collectionOf(&extension);
    const std::string typeTitle = collection ? collection->getTypeTitle(typeUid) : std::string();
    ext::extManager* manager = extension.getManager();
    const std::string library = manager ? manager->findByGuid(extension.getGuid()).name : std::string();
    componentDescription description;
    description.title = dt::trString(extension.getName() + ":" + typeTitle + " [" + library + "]", "");
    description.kind = componentDescription::creatable;
    description.typeId = typeIdPrefix + extension.getGuid() + "." + typeUid;
    return description;
}

componentDescription externalTelemetryDecoder::getComponentDescription() const {
    return describe(*extension_, typeUid_);
}

bool externalTelemetryDecoder::buildConfigDescriptors() {
    auto set = makeDescriptorSet();
    if (config_) {
        const ext::ifaceTypesCollection* collection = collectionOf(extension_.get());
        std::weak_ptr<appComponentBase> weak = weak_from_this();
        const auto onChange = [weak](const std::string& uid, zmsdk::confTypeEn_t type) {
            auto self = std::dynamic_pointer_cast<externalTelemetryDecoder>(weak.lock());
            if (!self)
                return;
            std::lock_guard guard(self->lock_);
            for (zmDecoders::extensionDecoder* decoder : self->decoders_)
                self->pushConfig(decoder, type, uid);
        };
        config_->addToOptDescriptors(onChange, set.get(), collection ? collection->getTypeTitle(typeUid_) : "",
                                     optionPrefix);
    }
    return false;
}

bool externalTelemetryDecoder::setUidLoadConfig(const std::string& uid) {
    const bool bound = appComponentBase::setUidLoadConfig(uid);
    reRegistrate(false);
    return bound;
}

void externalTelemetryDecoder::reconfigure() {
    reRegistrate(false);
}

std::string externalTelemetryDecoder::decoderTypeId() const {
    return getUid() + ".ed." + typeUid_ + ".dec";
}

void externalTelemetryDecoder::reRegistrate(bool destroying) {
    zmDecoders::decodersRegistry* registry = registry_;
    if (!registry)
        return;
    const std::string id = decoderTypeId();
    registry->removeType(id);
    if (destroying || getUid().empty())
        return;
    zmDecoders::decoderRegistration_t record;
    // Empty when the component is not held by a shared pointer: its decoders are then not listed.
    std::weak_ptr<externalTelemetryDecoder> weak =
        std::dynamic_pointer_cast<externalTelemetryDecoder>(weak_from_this().lock());
    std::shared_ptr<ext::loadedExtension> extension = extension_;
    const std::string typeUid = typeUid_;
    record.factory = [weak, extension, typeUid](zmDecoders::decoderSession* session,
                                                bool) -> std::unique_ptr<zmDecoders::decoderBase> {
        ext::ifaceTypesCollection* collection = collectionOf(extension.get());
        const zmsdk::sdkHandle_t object = collection ? collection->createObject(typeUid.c_str()) : nullptr;
        if (!object)
            return nullptr;
        // The session owns its decoder, so it outlives the decoder's table.
        auto decoder = std::make_unique<zmDecoders::extensionDecoder>(ext::decoderSessionTable(session),
                                                                      object, extension.get(), typeUid, weak);
        if (auto self = weak.lock())
            self->pushConfig(decoder.get(), zmsdk::confNone, std::string());
        return decoder;
    };
    const std::unordered_map<std::string, int64_t> codes = attributes_.codes;
    record.codes = [codes](const std::string& key) -> int64_t {
        const auto it = codes.find(key);
        if (it != codes.end())
            return it->second;
        KVLOG_W << "Code " << key << " doesn't found in sonde attrs, returned 0xffff";
        return missingCode;
    };
    record.title = dt::trString(userDescription(), "");
    record.typeId = id;
    record.needsLocator = attributes_.coords ? 0 : 1;
    record.k1 = attributes_.k1;
    record.k2 = attributes_.k2;
    record.k3 = attributes_.k3;
    registry->addType(record);
}

void externalTelemetryDecoder::addDecoder(zmDecoders::extensionDecoder* decoder) {
    std::lock_guard guard(lock_);
    decoders_.push_back(decoder);
}

void externalTelemetryDecoder::removeDecoder(zmDecoders::extensionDecoder* decoder) {
    std::lock_guard guard(lock_);
    decoders_.erase(std::remove(decoders_.begin(), decoders_.end(), decoder), decoders_.end());
}

void externalTelemetryDecoder::pushConfig(zmDecoders::extensionDecoder* decoder, zmsdk::confTypeEn_t type,
                                          const std::string& uid) {
    if (!config_ || !decoder)
        return;
    if (uid.empty()) {
        for (const auto& entry : config_->getTypesAndIds(false))
            if (!entry.uid.empty() && entry.type != zmsdk::confNone)
                pushConfig(decoder, entry.type, entry.uid);
        return;
    }
    const auto options = getOptions();
    if (!options)
        return;
    const std::string key = optionPrefix + uid;
    switch (type) {
    case zmsdk::confString: {
        const std::string text = options->getString(key, std::string());
        decoder->setConfigValue(uid, type, text.data(), text.size());
        break;
    }
    case zmsdk::confInt: {
        const int64_t value = options->getLLong(key, int64_t(0));
        decoder->setConfigValue(uid, type, &value, sizeof(value));
        break;
    }
    case zmsdk::confFloat: {
        const double value = options->getDouble(key, 0.0);
        decoder->setConfigValue(uid, type, &value, sizeof(value));
        break;
    }
    case zmsdk::confBool: {
        const uint8_t value = options->getBool(key, false) ? 1 : 0;
        decoder->setConfigValue(uid, type, &value, sizeof(value));
        break;
    }
    default: break;
    }
}

} // namespace comps
