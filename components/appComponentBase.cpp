#include "components/appComponentBase.h"

#include "application/core/componentServices.h"
#include "application/core/kvApplication.h"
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
    return options_;
}

std::string appComponentBase::getUid() const {
    return uid_;
}

std::shared_ptr<kvOptions::kvOptDescriptors> appComponentBase::getConfigDescriptors() const {
    return descriptors_;
}

std::shared_ptr<kvOptions::kvOptDescriptors> appComponentBase::makeDescriptorSet() {
    descriptors_ = std::make_shared<kvOptions::kvOptDescriptors>(std::weak_ptr<kvOptions::optionsInterface>(options_));
    descriptors_->setOwner(kvOptions::ownerInterface, options_ ? options_->name() : std::string());
    return descriptors_;
}

std::string appComponentBase::userDescription() const {
    kvApp::componentServices* components = application_.getComponents();
    return components ? components->getUserDescription(uid_) : std::string();
}

bool appComponentBase::setUidLoadConfig(const std::string& uid) {
    std::unique_lock guard(lock_);
    if (options_)
        return false;
    uid_ = uid;
    options_ = std::make_shared<kvOptions::kvOptionsLinkedCollection>(componentsController::componentOptionsPrefix(uid),
                                                                      application_.getOptions());
    if (buildConfigDescriptors() && descriptors_) {
        auto name = descriptors_->newDescriptor();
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
        options_->setString(nameKey, userDescription(), false);
    }
    return true;
}

int appComponentBase::onNameChanged() {
    const std::string name = options_ ? options_->getString(nameKey, std::string()) : std::string();
    if (kvApp::componentServices* components = application_.getComponents())
        components->setUserDescription(uid_, name);
    reconfigure();
    return 0;
}

} // namespace comps
