// The core option tree of one hardware set: its type, which decides whether
// the set drives the base-station tuner or a tracking locator, and the uid of
// the device it binds to. The set adds its further options into the same tree
// itself.
#include "appCore/kvAppConfiguration.h"

namespace kvApp {

void kvAppConfiguration::buildConfigurationHardware(const hardwareTreeSources_t& sources) {
    std::unique_lock guard(lock_);
    auto entry = std::make_shared<configurationEntry>();
    entry->hardware = sources.hardware;
    entry->uid = sources.uid;
    entry->descriptors = std::make_shared<kvOptions::kvOptDescriptors>(application_);
    hardwareConfigurations_.push_back(entry);
    builderKeyPrefix_ = sources.uid + ".";
    builderOwnerId_ = sources.uid;
    builderOwnerKind_ = kvOptions::ownerHardware;
    startTree(entry->descriptors, sources.title);

    // The set reads its type only while it configures itself, hence the restart flag.
    declare(entry->descriptors)
        ->setPage("Hardware config")
        .setKey("tunertype")
        .setValueType(kvOptions::dvtString)
        .setOwnerClass(trContext)
        .setFlags(kvOptions::dfNeedsRestart)
        .setDefaultString("ostra-sb-eth")
        .addChoice("ostra-sb-eth", "OSB Ethernet")
        .addChoice("tesse-line", "Quilm locator")
        .setCaption("Hardware type");
    // Empty: a fresh set binds to no board until the operator picks one.
    declare(entry->descriptors)
        ->setPage("Hardware config")
        .setKey("tuneruid")
        .setValueType(kvOptions::dvtString)
        .setOwnerClass(trContext)
        .setFlags(kvOptions::dfNeedsRestart)
        .setDefaultString("")
        .setEditorParam("Select...")
        .setCaption("Device uid");
}

} // namespace kvApp
