#pragma once
// The base of every application component: made by the component factory from
// a row of the component table, bound once to the row's uid, from then on
// owning a view on the application options under "compOpts.<uid>." and the
// descriptor set that the configuration page shows.
#include "appCore/runnableAppIface.h"
#include "utilities/trString.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>

namespace kvApp {
class kvApplication;
}
namespace kvOptions {
class kvOptionsLinkedCollection;
class kvOptDescriptors;
} // namespace kvOptions

namespace comps {

// The static description of one component type.
struct componentDescription {
    // Kinds.
    static constexpr int32_t creatable = 0;
    static constexpr int32_t noType = 2;

    dt::trString title;
    int32_t kind = noType;
    std::string typeId;
};

class appComponentBase : public runnableAppIface, public std::enable_shared_from_this<appComponentBase> {
public:
    explicit appComponentBase(kvApp::kvApplication& application);
    virtual ~appComponentBase();
    appComponentBase(const appComponentBase&) = delete;
    appComponentBase& operator=(const appComponentBase&) = delete;

    // Declares the component's options in a set made by makeDescriptorSet;
    // the base declares none.
    virtual bool buildConfigDescriptors() { return false; }
    // Takes up a changed configuration (after the name option changed).
    virtual void reconfigure() {}
    virtual componentDescription getComponentDescription() const;
    // Binds the component to its uid once: the options view, the derived
    // class's descriptors and the name option filled from the component table.
    // A second call answers false and changes nothing. Runs under the
    // controller's lock: overrides of buildConfigDescriptors must not call
    // the controller's locked operations.
    virtual bool setUidLoadConfig(const std::string& uid);

    // Null (empty) before setUidLoadConfig; the three never change afterwards.
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> getOptions() const;
    std::string getUid() const;
    std::shared_ptr<kvOptions::kvOptDescriptors> getConfigDescriptors() const;
    kvApp::kvApplication& getApplication() const { return application_; }

    // The base class's own description (kind 2, type id "<<base>>").
    static const componentDescription& baseDescription();

protected:
    // For buildConfigDescriptors: a set over the options view, owned by the
    // component, whose descriptors read and write by short keys.
    std::shared_ptr<kvOptions::kvOptDescriptors> makeDescriptorSet();
    // The description in the component table, as the source name of readings.
    std::string userDescription() const;

private:
    int onNameChanged();

    std::shared_mutex lock_; // held for writing through setUidLoadConfig
    kvApp::kvApplication& application_;
    // The component's own worker may read these while the controller binds
    // the component on another thread.
    mutable std::mutex fieldsLock_;
    std::string uid_;
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> options_;
    std::shared_ptr<kvOptions::kvOptDescriptors> descriptors_;
};

} // namespace comps
