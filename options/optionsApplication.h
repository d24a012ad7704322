#pragma once
// What the options system asks of the application object and of its
// configuration trees. Both live in the application core, which implements
// these; descriptors, descriptor sets, holders, table handlers and the network
// settings keep a plain pointer to the application (null: no application,
// and whatever needs one does nothing).
#include "options/kvOptionSource.h"
#include "utilities/trString.h"

#include <memory>
#include <string>

namespace kvOptions {

class kvOptionsHolder;
class optionsInterface;
class kvOptionDescriptor;
class kvOptDescriptors;

// The configuration trees: one descriptor set per owner.
class configurationTree {
public:
    virtual ~configurationTree() = default;

    // A new descriptor for the owner's tree, not yet added; empty when the
    // owner has no tree.
    virtual std::shared_ptr<kvOptionDescriptor> makeDescriptor(const std::string& ownerUid,
                                                               kvOptionSource ownerKind) = 0;
    // Appends the descriptor to the tree of its owner.
    virtual void addDescriptor(const std::shared_ptr<kvOptionDescriptor>& descriptor) = 0;
    // Hands a set holding table options to the GUI hook; false while no hook
    // is installed.
    virtual bool registerTableHandler(const std::weak_ptr<kvOptDescriptors>& descriptors) = 0;
};

class optionsApplication {
public:
    virtual ~optionsApplication() = default;

    // The application options holder ("app").
    virtual std::shared_ptr<kvOptionsHolder> getOptions() const = 0;
    // Kind 0: the application holder; 1: the options of the meteo session with
    // that uid; 2: those of the hardware set with that uid; otherwise empty.
    virtual std::shared_ptr<optionsInterface> getOptionsHolder(int kind, const std::string& uid) const = 0;
    virtual std::string getAppId() const = 0;
    // Empty while the application has none.
    virtual std::shared_ptr<configurationTree> getConfigurationTree() const = 0;
    // A text the options show in the language of the interface; as written
    // where nothing translates.
    virtual std::string translate(const dt::trString& text) const { return text.text; }
};

} // namespace kvOptions
