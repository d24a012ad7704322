#include "decoders/decodersRegistry.h"

#include "decoders/commonDecodersOptions/commonDecodersOptions.h"
#include "decoders/decQuilm5QB2/decDecoderTelemetry5QB2.h"
#include "decoders/decQuilm5QT/decDecoderTelemetry5QT.h"
#include "decoders/decQuilmS7-NMEA/decDecoderTelemetryS7Nmea.h"
#include "decoders/decQuilmS7/decDecoderTelemetryS7.h"
#include "decoders/decQuilmS8/decDecoderTelemetryS8.h"

#include <algorithm>

namespace zmDecoders {

namespace {

decoderInfo_t infoOf(const decoderRegistration_t& record) {
    return decoderInfo_t{record.title, record.typeId, record.needsLocator};
}

} // namespace

const std::vector<std::string>& decodersRegistry::sondeCodeKeys() {
    static const std::vector<std::string> keys{"0-02-011fm", "0-02-011b", "0-02-015", "0-02-095",
                                               "0-02-096",   "0-02-097",  "0-02-191"};
    return keys;
}

decodersRegistry::decodersRegistry() {
    builtIn_.push_back(TelemetryDecoderS7::registration());
    builtIn_.push_back(TelemetryDecoderS7Nmea::registration());
    builtIn_.push_back(TelemetryDecoderS8::registration());
    builtIn_.push_back(TelemetryDecoder5QT::registration());
    builtIn_.push_back(TelemetryDecoder5QB2::registration());
}

decodersRegistry::~decodersRegistry() {
    setApplication(nullptr);
}

void decodersRegistry::setApplication(kvApp::kvApplication* app) {
    if (app) {
        app_.store(app);
        return;
    }
    std::vector<std::shared_ptr<commonDecodersOptions>> sets;
    {
        std::lock_guard lock(optionsLock_);
        sets.swap(optionsSets_);
    }
    // Destroyed (the registry's shares dropped) while the application still exists.
    sets.clear();
    app_.store(nullptr);
}

void decodersRegistry::createDecodersOptions() {
    for (const auto& type : builtIn_)
        createOptions(type.typeId, type.title, type.k1, type.k2, type.k3);
}

std::optional<decoderRegistration_t> decodersRegistry::findType(const std::string& typeId) const {
    for (const auto& type : builtIn_)
        if (type.typeId == typeId)
            return type;
    std::lock_guard lock(typesLock_);
    for (const auto& type : added_)
        if (type->typeId == typeId)
            return *type;
    return std::nullopt;
}

std::unique_ptr<decoderBase> decodersRegistry::createDecoder(const std::string& typeId,
                                                             decoderSession* session, bool declareOptions) {
    const auto type = findType(typeId);
    return type ? type->factory(session, declareOptions) : nullptr;
}

size_t decodersRegistry::typesCount() const {
    std::lock_guard lock(typesLock_);
    return builtIn_.size() + added_.size();
}

decoderInfo_t decodersRegistry::typeInfoByIndex(size_t index) const {
    if (index < builtIn_.size())
        return infoOf(builtIn_[index]);
    index -= builtIn_.size();
    std::lock_guard lock(typesLock_);
    return index < added_.size() ? infoOf(*added_[index]) : decoderInfo_t{};
}

decoderInfo_t decodersRegistry::typeInfo(const std::string& typeId) const {
    const auto type = findType(typeId);
    return type ? infoOf(*type) : decoderInfo_t{};
}

int64_t decodersRegistry::getCode(const std::string& typeId, const std::string& key) const {
    const auto type = findType(typeId);
    return type ? type->codes(key) : 0;
}

bool decodersRegistry::fillCodes(const std::string& typeId, std::map<std::string, int64_t>& codes) const {
    codes.clear();
    const auto type = findType(typeId);
    if (!type)
        return false;
    for (const auto& key : sondeCodeKeys())
        codes[key] = type->codes(key);
    return true;
}

bool decodersRegistry::storeOptionsCopy(const std::string& typeId,
                                        kvOptions::optionsInterface& target) const {
    auto set = findOptions(typeId);
    if (!set)
        return false;
    set->storeOptionsCopyInInterface(target);
    return true;
}

bool decodersRegistry::addType(const decoderRegistration_t& record) {
    if (!record.factory || !record.codes)
        return false;
    {
        std::lock_guard lock(typesLock_);
        added_.push_back(std::make_unique<decoderRegistration_t>(record));
    }
    createOptions(record.typeId, record.title, record.k1, record.k2, record.k3);
    return true;
}

void decodersRegistry::removeType(const std::string& typeId) {
    removeOptions(typeId);
    std::vector<std::unique_ptr<decoderRegistration_t>> removed;
    {
        std::lock_guard lock(typesLock_);
        for (auto it = added_.begin(); it != added_.end();) {
            if ((*it)->typeId == typeId) {
                removed.push_back(std::move(*it));
                it = added_.erase(it);
            } else {
                ++it;
            }
        }
    }
}

void decodersRegistry::createOptions(const std::string& typeId, const dt::trString& title, double k1,
                                     double k2, double k3) {
    kvApp::kvApplication* app = app_.load();
    if (!app)
        return;
    auto set = std::make_shared<commonDecodersOptions>(*app, typeId, title, k1, k2, k3);
    std::lock_guard lock(optionsLock_);
    optionsSets_.push_back(std::move(set));
}

void decodersRegistry::removeOptions(const std::string& typeId) {
    std::vector<std::shared_ptr<commonDecodersOptions>> removed;
    {
        std::lock_guard lock(optionsLock_);
        for (auto it = optionsSets_.begin(); it != optionsSets_.end();) {
            if ((*it)->uid() == typeId) {
                removed.push_back(std::move(*it));
                it = optionsSets_.erase(it);
            } else {
                ++it;
            }
        }
    }
    // The sets leave the configuration outside the lock.
}

std::shared_ptr<commonDecodersOptions> decodersRegistry::findOptions(const std::string& typeId) const {
    std::lock_guard lock(optionsLock_);
    for (const auto& set : optionsSets_)
        if (set->uid() == typeId)
            return set;
    return nullptr;
}

} // namespace zmDecoders
