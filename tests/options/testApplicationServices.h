/*
 * Stands in for the application services by serving them from members a test can set and inspect.
 * The application and its configuration exist only as addresses: most calls compare the pointer
 * they receive with the expected address and give an empty answer, or do nothing, when it differs.
 * The options system reaches the object once it is installed, which the scope class does on
 * construction and undoes on destruction, so a test creates the scope before the code it
 * exercises.
 */
#pragma once
// Test double of the application seam of the options system: one options
// holder, owner interfaces by (kind, uid) and one descriptor set standing in
// for the configuration trees. The application and configuration pointers are
// opaque tokens; nothing dereferences them.
#include "options/applicationServices.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionsHolder.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

namespace kvTest {

class testApplicationServices : public kvOptions::applicationServices {
public:
    // app() is called here before the token it points to is initialised. That works because only
    // the address is taken, and it is fixed from the start of construction.
    testApplicationServices()
        : holder(std::make_shared<kvOptions::kvOptionsHolder>("app", app())),
          tree(std::make_shared<kvOptions::kvOptDescriptors>(app())) {
        tree->setOwner(kvOptions::ownerApplication, appId);
    }

    // The address differs between live instances, so a pointer from another instance fails the
    // comparisons below.
    kvApp::kvApplication* app() { return reinterpret_cast<kvApp::kvApplication*>(&appToken_); }
    kvApp::kvAppConfiguration* configurationPtr() {
        return reinterpret_cast<kvApp::kvAppConfiguration*>(&configurationToken_);
    }

    std::shared_ptr<kvOptions::kvOptionsHolder> getOptions(kvApp::kvApplication* a) override {
        return a == app() ? holder : nullptr;
    }
    std::shared_ptr<kvOptions::optionsInterface> getOptionsHolder(kvApp::kvApplication* a, int kind,
                                                                  const std::string& uid) override {
        if (a != app())
            return {};
        if (kind == kvOptions::ownerApplication)
            return holder;
        // Kind and uid must both match; the same uid under another kind is a different owner.
        auto it = owners.find({kind, uid});
        return it == owners.end() ? nullptr : it->second;
    }
    // Unlike the lookups above, this answers for every pointer, null included.
    std::string getAppId(kvApp::kvApplication*) override { return appId; }
    std::shared_ptr<kvApp::kvAppConfiguration> getConfiguration(kvApp::kvApplication* a) override {
        // The pointer returned below tests as true but has no owner behind it, so its use count is
        // 0 and a weak_ptr made from it is expired at once. Callers have to keep the shared_ptr
        // itself.
        if (a != app() || !hasConfiguration)
            return {};
        // Aliasing constructor: a non-owning pointer to the token.
        return std::shared_ptr<kvApp::kvAppConfiguration>(std::shared_ptr<void>(), configurationPtr());
    }
    std::shared_ptr<kvOptions::kvOptionDescriptor> makeDescriptor(kvApp::kvAppConfiguration* c,
                                                                  const std::string& uid,
                                                                  kvOptions::kvOptionSource kind) override {
        if (c != configurationPtr())
            return {};
        auto d = tree->createDescriptor(app(), true, true);
        // With uid "c1" the key prefix becomes "c1.", ready for the option key to follow.
        d->setOwner(kind, uid).setKeyPrefix(uid + ".");
        return d;
    }
    void addDescriptor(kvApp::kvAppConfiguration* c,
                       const std::shared_ptr<kvOptions::kvOptionDescriptor>& descriptor) override {
        // A descriptor for another configuration is dropped without a sign, so a test notices it
        // only by its absence from the tree.
        if (c == configurationPtr())
            tree->add(descriptor);
    }
    bool registerTableHandler(kvApp::kvAppConfiguration*,
                              const std::weak_ptr<kvOptions::kvOptDescriptors>& set) override {
        // Counted before the answer and without looking at the configuration pointer, so refused
        // attempts are seen as well.
        ++registerCalls;
        lastRegistered = set;
        return hookInstalled;
    }

    std::string appId = "kvtest";
    std::shared_ptr<kvOptions::kvOptionsHolder> holder;
    std::shared_ptr<kvOptions::kvOptDescriptors> tree;
    std::map<std::pair<int, std::string>, std::shared_ptr<kvOptions::optionsInterface>> owners;
    bool hasConfiguration = true;
    bool hookInstalled = false;
    int registerCalls = 0;
    std::weak_ptr<kvOptions::kvOptDescriptors> lastRegistered;

private:
    // The values are not read; two separate members give the application and the configuration
    // different addresses.
    int appToken_ = 0;
    int configurationToken_ = 0;
};

// Installs the services for the lifetime of a test.
class servicesScope {
public:
    servicesScope() : services(std::make_shared<testApplicationServices>()) {
        // The member keeps its own reference, so a test can still inspect the services after
        // others have been installed.
        kvOptions::setApplicationServices(services);
    }
    // Clears the installed services and does not bring back earlier ones. Scopes must therefore
    // not be nested, or the end of the inner one leaves the outer without services.
    ~servicesScope() { kvOptions::setApplicationServices(nullptr); }
    // A copy would uninstall the services when it ended, while the first scope was still in use.
    servicesScope(const servicesScope&) = delete;
    servicesScope& operator=(const servicesScope&) = delete;

    std::shared_ptr<testApplicationServices> services;
};

} // namespace kvTest
