#pragma once
// Keeps the application's component instances in step with the component
// table, the application's table option "appComps": one component per row,
// made by the factory from the row's type id and bound to the row's uid.
//
// Components are made and bound under the controller's write lock, but always
// destroyed after it is released: a component's destructor may wait for a
// worker that itself waits for the read lock.
#include "appCore/componentServices.h"
#include "components/appComponentBase.h"
#include "components/componentFactory.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

namespace kvApp {
class kvApplication;
}
namespace kvOptions {
class tableDescriptorHandlerStd;
}

namespace comps {

struct loadedComponent_t {
    std::shared_ptr<appComponentBase> component;
    std::string uid;
};

class componentsController : public kvApp::componentServices,
                             public std::enable_shared_from_this<componentsController> {
public:
    static constexpr const char* trContext = "comps::componentsController";
    static constexpr const char* tableKey = "appComps";
    static constexpr const char* typeColumn = "compTypeId";
    static constexpr const char* uidColumn = "compUid";
    static constexpr const char* descriptionColumn = "compDescr";

    // decoders: where the operator-defined decoder types go; null: nowhere.
    explicit componentsController(kvApp::kvApplication& application, zmDecoders::decodersRegistry* decoders = nullptr);
    ~componentsController() override;
    componentsController(const componentsController&) = delete;
    componentsController& operator=(const componentsController&) = delete;

    void loadComponents() override;
    void resyncComponents();
    void unloadComponents() override;
    void eraseComponent(const std::string& uid);

    componentFactory* getFactory() const;
    std::shared_ptr<kvOptions::kvOptDescriptors> getComponentDescriptors(const std::string& uid) const;
    std::shared_ptr<appComponentBase> findComponent(const appComponentBase& component) const;
    // Copies of the listed components, in list order.
    std::vector<std::shared_ptr<appComponentBase>> components() const;
    // Walks the list under the read lock; the walk ends when visit answers true.
    void forEachComponent(const std::function<bool(const loadedComponent_t&)>& visit) const;
    std::shared_ptr<kvOptions::tableDescriptorHandlerStd> table() const;

    std::string getUserDescription(const std::string& uid) override;
    void setUserDescription(const std::string& uid, const std::string& text) override;
    void forEachComPort(const comPortVisitor_t& visit) override;
    std::shared_ptr<kvOptions::optionsInterface> getComponentOptions(const std::string& uid) override;

    // "compOpts." followed by the uid.
    static std::string componentOptionsPrefix(const std::string& uid);
    // Where a component's endpoint is found: app:\<type id>\<description>.
    static std::string comPortPath(const std::string& typeId, const std::string& description);

private:
    // The row of the table whose uid cell equals the uid; -1 when none.
    int findRow(const std::string& uid) const;
    void removeStoredOptions(const std::string& uid);

    kvApp::kvApplication& application_;
    std::unique_ptr<componentFactory> factory_;
    bool loaded_ = false;
    mutable std::shared_mutex lock_;
    std::vector<loadedComponent_t> components_;
    // Set once by loadComponents, before any other thread sees the controller's table.
    std::shared_ptr<kvOptions::tableDescriptorHandlerStd> table_;
};

// The components factory of the application's start options, without a decoders registry.
std::shared_ptr<kvApp::componentServices> makeComponentsController(kvApp::kvApplication& application);

} // namespace comps
