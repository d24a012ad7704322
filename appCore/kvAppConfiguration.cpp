#include "appCore/kvAppConfiguration.h"

#include "logControl/processLogger.h"
#include "utilities/telemetryRecord.h"

#include <mutex>

KV_LOG_GROUP("appCfg", "Configuration trees", 4);

namespace kvApp {

using kvOptions::kvOptDescriptors;

kvAppConfiguration::kvAppConfiguration(kvOptions::optionsApplication* application, appTreeSources_t sources,
                                       formatTableFactory_t formatTableFactory)
    : application_(application), appId_(std::move(sources.appId)),
      formatTableFactory_(std::move(formatTableFactory)) {
    if (appId_.empty() && application_)
        appId_ = application_->getAppId();
    std::unique_lock guard(lock_);
    buildConfigurationApp(sources);
}

kvAppConfiguration::descriptorPtr kvAppConfiguration::declare(const std::shared_ptr<kvOptDescriptors>& set) {
    auto d = set->createDescriptor(application_);
    d->setKeyPrefix(builderKeyPrefix_);
    return d;
}

void kvAppConfiguration::startTree(const std::shared_ptr<kvOptDescriptors>& set,
                                   std::function<dt::trString()> title) {
    set->setOwner(builderOwnerKind_, builderOwnerId_);
    set->setTitleFunction(std::move(title));
}

size_t kvAppConfiguration::getConfigurationsCount(int ownerKind) const {
    // Only the GUI thread asks, after the owners were created; the shared
    // lock keeps the count honest should a builder still run.
    std::shared_lock guard(lock_);
    switch (ownerKind) {
    case kvOptions::ownerApplication:
        return 1;
    case kvOptions::ownerMeteoSession:
        return sessionConfigurations_.size();
    case kvOptions::ownerHardware:
        return hardwareConfigurations_.size();
    default:
        return 0;
    }
}

kvAppConfiguration::descriptorsPtr kvAppConfiguration::getDescriptorsByIndex(size_t index,
                                                                             int ownerKind) const {
    std::shared_lock guard(lock_);
    const std::vector<entryPtr>* list = nullptr;
    switch (ownerKind) {
    case kvOptions::ownerApplication:
        return applicationDescriptors_;
    case kvOptions::ownerMeteoSession:
        list = &sessionConfigurations_;
        break;
    case kvOptions::ownerHardware:
        list = &hardwareConfigurations_;
        break;
    default:
        return {};
    }
    if (index >= list->size())
        return {};
    return (*list)[index]->descriptors;
}

kvAppConfiguration::descriptorsPtr kvAppConfiguration::findByUidLocked(const std::string& uid,
                                                                       int ownerKind) const {
    const std::vector<entryPtr>* list = nullptr;
    switch (ownerKind) {
    case kvOptions::ownerApplication:
        return applicationDescriptors_;
    case kvOptions::ownerMeteoSession:
        list = &sessionConfigurations_;
        break;
    case kvOptions::ownerHardware:
        list = &hardwareConfigurations_;
        break;
    default:
        return {};
    }
    for (const auto& entry : *list)
        if (entry->ownerAlive() && entry->uid == uid)
            return entry->descriptors;
    return {};
}

kvAppConfiguration::descriptorsPtr kvAppConfiguration::getDescriptorsByUid(const std::string& uid,
                                                                           int ownerKind) const {
    std::shared_lock guard(lock_);
    return findByUidLocked(uid, ownerKind);
}

kvAppConfiguration::descriptorPtr kvAppConfiguration::findDescriptor(size_t index, int ownerKind,
                                                                     const std::string& shortKey) const {
    auto set = getDescriptorsByIndex(index, ownerKind);
    if (!set)
        return {};
    auto guard = set->lockRead();
    return set->findByShortKey(shortKey);
}

kvAppConfiguration::entryPtr
kvAppConfiguration::getSessionDescriptors(const std::shared_ptr<kvOptions::configurationOwner>& session,
                                          const std::string& uid) {
    std::unique_lock guard(lock_);
    for (const auto& entry : sessionConfigurations_) {
        auto owner = entry->session.lock();
        if (owner && owner == session)
            return entry;
    }
    auto entry = std::make_shared<configurationEntry>();
    entry->session = session;
    entry->uid = uid;
    entry->descriptors = std::make_shared<kvOptDescriptors>(application_);
    sessionConfigurations_.push_back(entry);
    return entry;
}

kvAppConfiguration::entryPtr kvAppConfiguration::findSessionEntry(const std::string& uid) const {
    std::shared_lock guard(lock_);
    for (const auto& entry : sessionConfigurations_)
        if (entry->uid == uid)
            return entry;
    return {};
}

kvAppConfiguration::descriptorPtr kvAppConfiguration::makeDescriptor(const std::string& ownerUid,
                                                                     kvOptions::kvOptionSource ownerKind) {
    auto set = getDescriptorsByUid(ownerUid, ownerKind);
    if (!set)
        return {};
    auto d = set->createDescriptor(application_, true, true);
    d->setOwner(ownerKind, ownerUid).setKeyPrefix(ownerUid + ".");
    return d;
}

void kvAppConfiguration::addDescriptor(const descriptorPtr& descriptor) {
    if (!descriptor)
        return;
    if (auto set = getDescriptorsByUid(descriptor->ownerId(), descriptor->ownerKind()))
        set->add(descriptor);
}

void kvAppConfiguration::removeDescriptor(const descriptorPtr& descriptor) {
    if (!descriptor)
        return;
    if (auto set = getDescriptorsByUid(descriptor->ownerId(), descriptor->ownerKind()))
        set->remove(descriptor);
}

void kvAppConfiguration::removeByUserData(const void* userData) {
    descriptorsPtr set;
    {
        std::shared_lock guard(lock_);
        set = applicationDescriptors_;
    }
    if (set)
        set->removeByUserData(userData);
}

std::vector<kvAppConfiguration::descriptorsPtr> kvAppConfiguration::liveSets(int ownerKind) const {
    std::vector<descriptorsPtr> sets;
    std::shared_lock guard(lock_);
    if (ownerKind == kvOptions::ownerApplication) {
        if (applicationDescriptors_)
            sets.push_back(applicationDescriptors_);
        return sets;
    }
    const std::vector<entryPtr>* list = ownerKind == kvOptions::ownerMeteoSession ? &sessionConfigurations_
                                        : ownerKind == kvOptions::ownerHardware   ? &hardwareConfigurations_
                                                                                  : nullptr;
    if (list)
        for (const auto& entry : *list)
            if (entry->ownerAlive())
                sets.push_back(entry->descriptors);
    return sets;
}

void kvAppConfiguration::removeOwnerDescriptors(int ownerKind, const void* owner) {
    // Each set is changed under its own lock only; the configuration lock is
    // not held meanwhile so that no two set locks nest under it.
    for (const auto& set : liveSets(ownerKind))
        set->removeByUserData(owner);
}

void kvAppConfiguration::applyToDescriptors(int ownerKind, const std::string& shortKey,
                                            const applyHandler_t& handler) {
    if (!handler)
        return;
    std::vector<std::pair<descriptorsPtr, std::string>> passes;
    {
        std::shared_lock guard(lock_);
        if (ownerKind == kvOptions::ownerApplication) {
            if (applicationDescriptors_)
                passes.emplace_back(applicationDescriptors_, appId_);
        } else if (ownerKind == kvOptions::ownerMeteoSession || ownerKind == kvOptions::ownerHardware) {
            const auto& list =
                ownerKind == kvOptions::ownerMeteoSession ? sessionConfigurations_ : hardwareConfigurations_;
            for (const auto& entry : list)
                if (entry->ownerAlive())
                    passes.emplace_back(entry->descriptors, entry->uid);
        }
    }
    for (const auto& [set, uid] : passes) {
        auto guard = set->lockRead();
        for (const auto& d : set->descriptors())
            if (d && d->shortKey() == shortKey && !handler(d, uid, ownerKind))
                break;
    }
}

void kvAppConfiguration::setTableHandlerHook(tableHandlerHook_t hook) {
    tableHandlerHook_t previous;
    {
        std::lock_guard guard(hooksMutex_);
        previous.swap(tableHandlerHook_);
        tableHandlerHook_ = std::move(hook);
    }
    // The previous hook dies here, outside the mutex.
}

bool kvAppConfiguration::registerTableHandler(const std::weak_ptr<kvOptDescriptors>& descriptors) {
    auto hook = copyHook(tableHandlerHook_);
    if (!hook)
        return false;
    hook(descriptors);
    return true;
}

kvAppConfiguration::descriptorsPtr kvAppConfiguration::getAllDescriptors() const {
    auto all = std::make_shared<kvOptDescriptors>(application_);
    all->setOwner(kvOptions::ownerApplication, appId_);
    std::vector<descriptorsPtr> sets;
    {
        std::shared_lock guard(lock_);
        sets.push_back(applicationDescriptors_);
        for (const auto& entry : hardwareConfigurations_)
            sets.push_back(entry->descriptors);
        for (const auto& entry : sessionConfigurations_)
            sets.push_back(entry->descriptors);
    }
    for (const auto& set : sets)
        if (set)
            for (const auto& d : set->snapshot())
                all->add(d, false);
    return all;
}

void kvAppConfiguration::setHardwareUidsSource(hardwareUidsSource_t source) {
    std::lock_guard guard(hooksMutex_);
    hardwareUidsSource_ = std::move(source);
}

void kvAppConfiguration::setDecoderTypesSource(decoderTypesSource_t source) {
    std::lock_guard guard(hooksMutex_);
    decoderTypesSource_ = std::move(source);
}

void kvAppConfiguration::setFormatTableFactory(formatTableFactory_t factory) {
    std::lock_guard guard(hooksMutex_);
    formatTableFactory_ = std::move(factory);
}

void kvAppConfiguration::setArchivePathHook(archivePathHook_t hook) {
    std::lock_guard guard(hooksMutex_);
    archivePathHook_ = std::move(hook);
}

void kvAppConfiguration::setTranslator(translator_t translator) {
    std::lock_guard guard(hooksMutex_);
    translator_ = std::move(translator);
}

std::string kvAppConfiguration::translate(const std::string& text, const std::string& context) const {
    auto translator = copyHook(translator_);
    return translator ? translator(text, context) : text;
}

bool kvAppConfiguration::stationPositionFromRecord(const kvBaseTypes::zmTelemetryRecordStruct& record,
                                                   double& lat, double& lon, double& alt) {
    for (const auto* part : {&record.coordFilt, &record.coord}) {
        if (part->wgs84Valid && part->heightCorrectedValid) {
            lat = part->wgs84.lat;
            lon = part->wgs84.lon;
            alt = part->wgs84.alt;
            return true;
        }
    }
    return false;
}

} // namespace kvApp
