#pragma once
// What the options system asks of the application object and its
// configuration trees. Descriptors, descriptor sets, table handlers and the
// network settings only hold a plain kvApp::kvApplication pointer; the
// application core installs one implementation of this interface at start-up
// (each operation forwards to the application or configuration member of the
// same name). Without one, everything that needs the application answers as
// if no application were given.
#include "options/kvOptionSource.h"

#include <memory>
#include <string>

namespace kvApp {
class kvApplication;
class kvAppConfiguration;
} // namespace kvApp

namespace kvOptions {

class kvOptionsHolder;
class optionsInterface;
class kvOptionDescriptor;
class kvOptDescriptors;

class applicationServices {
public:
    virtual ~applicationServices() = default;

    // The application options holder ("app").
    virtual std::shared_ptr<kvOptionsHolder> getOptions(kvApp::kvApplication* app) = 0;
    // Kind 0: the application holder; 1: the options of the meteo session with
    // that uid; 2: those of the hardware set with that uid; otherwise empty.
    virtual std::shared_ptr<optionsInterface> getOptionsHolder(kvApp::kvApplication* app, int kind,
                                                               const std::string& uid) = 0;
    virtual std::string getAppId(kvApp::kvApplication* app) = 0;
    virtual std::shared_ptr<kvApp::kvAppConfiguration> getConfiguration(kvApp::kvApplication* app) = 0;

    // A new descriptor for the owner's tree, not yet added; empty when the
    // owner has no tree.
    virtual std::shared_ptr<kvOptionDescriptor> makeDescriptor(kvApp::kvAppConfiguration* configuration,
                                                               const std::string& ownerUid,
                                                               kvOptionSource ownerKind) = 0;
    // Appends the descriptor to the tree of its owner.
    virtual void addDescriptor(kvApp::kvAppConfiguration* configuration,
                               const std::shared_ptr<kvOptionDescriptor>& descriptor) = 0;
    // Hands a set holding table options to the GUI hook; false while no hook
    // is installed.
    virtual bool registerTableHandler(kvApp::kvAppConfiguration* configuration,
                                      const std::weak_ptr<kvOptDescriptors>& descriptors) = 0;
};

// The pointers handed in are never null.

// Installs (or, with an empty pointer, removes) the process-wide services.
// Thread-safe; callers that already hold the previous instance keep it alive.
void setApplicationServices(std::shared_ptr<applicationServices> services);
std::shared_ptr<applicationServices> getApplicationServices();

} // namespace kvOptions
