#include "components/appComponentBase.h"

#include "appCore/componentServices.h"
#include "appCore/kvApplication.h"
#include "components/appComponentsController.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionsLinkedCollection.h"

#include <mutex>

namespace comps {

namespace {
constexpr const char* nameKey = "comp.name";
}

appComponentBase::appComponentBase(kvApp::kvApplication& application)
    : runnableAppIface(&application), application_(application) {}

appComponentBase::~appComponentBase() = default;

const componentDescription& appComponentBase::baseDescription() {
    static const componentDescription description{dt::trString(), componentDescription::noType, "<<base>>"};
    return description;
}

componentDescription appComponentBase::getComponentDescription() const {
    return baseDescription();
}

std::shared_ptr<kvOptions::kvOptionsLinkedCollection> appComponentBase::getOptions() const {
    std::lock_guard guard(fieldsLock_);
    return options_;
}

std::string appComponentBase::getUid() const {
    std::lock_guard guard(fieldsLock_);
    return uid_;
}

std::shared_ptr<kvOptions::kvOptDescriptors> appComponentBase::getConfigDescriptors() const {
    std::lock_guard guard(fieldsLock_);
    return descriptors_;
}

std::shared_ptr<kvOptions::kvOptDescriptors> appComponentBase::makeDescriptorSet() {
    auto options = getOptions();
    auto set = std::make_shared<kvOptions::kvOptDescriptors>(std::weak_ptr<kvOptions::optionsInterface>(options));
    set->setOwner(kvOptions::ownerInterface, options ? options->name() : std::string());
    std::lock_guard guard(fieldsLock_);
    descriptors_ = set;
    return set;
}

std::string appComponentBase::userDescription() const {
    kvApp::componentServices* components = application_.getComponents();
    return components ? components->getUserDescription(getUid()) : std::string();
}

bool appComponentBase::setUidLoadConfig(const std::string& uid) {
    std::unique_lock guard(lock_);
    if (getOptions())
        return false;
    auto options = std::make_shared<kvOptions::kvOptionsLinkedCollection>(
        componentsController::componentOptionsPrefix(uid), application_.getOptions());
    {
        std::lock_guard fields(fieldsLock_);
        uid_ = uid;
        options_ = options;
    }
    auto descriptors = buildConfigDescriptors() ? getConfigDescriptors() : nullptr;
    if (descriptors) {
        auto name = descriptors->newDescriptor();
        std::weak_ptr<appComponentBase> weak = weak_from_this();
        name->setPage("Basic")
            .setKey(nameKey)
            .setValueType(kvOptions::dvtString)
            .setOwnerClass("comps::appComponentBase")
            .setDefaultString("-")
            .setOrder(-1)
            .setCaption("Component name")
            .setChangeHandler([weak](kvOptions::kvOptionDescriptor&) {
                auto self = weak.lock();
                return self ? self->onNameChanged() : 0;
            });
        options->setString(nameKey, userDescription(), false);
    }
    return true;
}

int appComponentBase::onNameChanged() {
    const auto options = getOptions();
    const std::string name = options ? options->getString(nameKey, std::string()) : std::string();
    if (kvApp::componentServices* components = application_.getComponents())
        components->setUserDescription(getUid(), name);
    reconfigure();
    return 0;
}

} // namespace comps
