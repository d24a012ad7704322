#pragma once
// Every option declaration of the running program, grouped into trees: one
// for the application, one per meteo session and one per hardware set. A tree
// is one descriptor set; values never live here but in the owner's options.
//
// The object declares the core options of each tree itself (the application
// tree in its constructor, the others when their owner asks); every other
// module adds its options through makeDescriptor + commit. Lists that come
// from subsystems this object does not know (hardware sets, decoder types,
// formats, the archive, translation) are reached through the hooks below;
// an unset hook gives an empty list or does nothing.
//
// Lock order: this object's lock, then one descriptor set's lock.
#include "options/configurationOwner.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionSource.h"
#include "options/optionsApplication.h"
#include "utilities/decoderInterfaces.h"
#include "utilities/trString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace kvBaseTypes {
struct zmTelemetryRecordStruct;
}
namespace kvOptions {
class optionsInterface;
class tableDescriptorHandlerBase;
class tableDescriptorHandlerStd;
} // namespace kvOptions

namespace kvApp {

// One configuration of a session or a hardware set. The owner is held weakly:
// the entry of a gone owner keeps its tree, is counted and found by index,
// and skipped by uid lookups.
struct configurationEntry {
    std::weak_ptr<kvOptions::configurationOwner> session;  // session entries
    std::weak_ptr<kvOptions::configurationOwner> hardware; // hardware entries
    // The owner's uid, taken when the entry is built (the owner cannot be asked once gone).
    std::string uid;
    std::shared_ptr<kvOptions::kvOptDescriptors> descriptors;

    bool ownerAlive() const { return !session.expired() || !hardware.expired(); }
};

// What the application tree needs of one output format.
struct formatInfo_t {
    std::string id;
    std::string name;      // page "Formats/" + name
    std::string className; // owner class of the table's captions
};

// What the application tree reads of the application when it is built.
struct appTreeSources_t {
    // Empty: asked of the application.
    std::string appId;
    // Default of "app.recovery.store.path".
    std::string appDir;
    // Makes operator.id and tables-time-zone read-only; taken once.
    bool userLogonEnabled = false;
    // Formats known at start-up, in registry order.
    std::vector<formatInfo_t> formats;
};

// What a session's tree needs of the session. The session passes these when
// it initialises; every function must refer to the session weakly except
// reinitDecoder, which the tree may keep the session alive through.
struct sessionTreeSources_t {
    // Identity of the entry and owner of its table options; held weakly.
    std::shared_ptr<kvOptions::configurationOwner> session;
    std::string uid;
    // The tree's root title (the session's display title).
    std::function<dt::trString()> title;
    // The session's options (short keys); empty: the application options
    // under uid + ".".
    std::shared_ptr<kvOptions::optionsInterface> options;
    // Whether the session has a linked locator now (decoder choices).
    std::function<bool()> hasLocator;
    // Destroys and re-creates the session's decoder from its options.
    std::function<void()> reinitDecoder;
    // The session's last telemetry record; false when there is none.
    std::function<bool(kvBaseTypes::zmTelemetryRecordStruct&)> lastRecord;
    // Forgets the cached station position after it was set by sonde.
    std::function<void()> invalidateStationPosition;
    // A WGS-84 height (m) at a latitude and longitude (degrees) above sea
    // level, through the session's geoid; empty: no geoid.
    std::function<double(double wgs84, double lat, double lon)> seaLevelHeight;
    // Keeps the arch table handler in the session (replacing the previous one).
    std::function<void(std::shared_ptr<kvOptions::tableDescriptorHandlerStd>)> storeArchiveFormatsTable;
};

// What a hardware set's tree needs of the set.
struct hardwareTreeSources_t {
    // Identity of the entry; held weakly.
    std::shared_ptr<kvOptions::configurationOwner> hardware;
    std::string uid;
    // The tree's root title (the set's description); must refer to the set weakly.
    std::function<dt::trString()> title;
};

class kvAppConfiguration : public kvOptions::configurationTree {
public:
    using descriptorsPtr = std::shared_ptr<kvOptions::kvOptDescriptors>;
    using descriptorPtr = std::shared_ptr<kvOptions::kvOptionDescriptor>;
    using entryPtr = std::shared_ptr<configurationEntry>;
    using applyHandler_t =
        std::function<bool(const descriptorPtr& descriptor, const std::string& ownerUid, int ownerKind)>;
    using tableHandlerHook_t = std::function<void(std::weak_ptr<kvOptions::kvOptDescriptors>)>;

    // Hooks to later subsystems; each is empty until that subsystem sets it.
    // The uids of the application's hardware sets, in index order, up to the first gone.
    using hardwareUidsSource_t = std::function<std::vector<std::string>()>;
    // The decoder types of the decoders registry, in registry order.
    using decoderTypesSource_t = std::function<std::vector<zmDecoders::decoderInfo_t>()>;
    // Makes a format's configuration table handler (descriptor, application set, format id).
    using formatTableFactory_t = std::function<std::shared_ptr<kvOptions::tableDescriptorHandlerBase>(
        std::weak_ptr<kvOptions::kvOptionDescriptor>, std::weak_ptr<kvOptions::kvOptDescriptors>,
        const std::string& formatId)>;
    // Hands the archive folder to the archive controller and rescans it.
    using archivePathHook_t = std::function<void(const std::string& path)>;
    // The application's translation of a text in a context.
    using translator_t = std::function<std::string(const std::string& text, const std::string& context)>;

    static constexpr const char* trContext = "kvApp::kvAppConfiguration";

    // Builds the application tree. A null application gives descriptors that
    // store no defaults.
    explicit kvAppConfiguration(kvOptions::optionsApplication* application, appTreeSources_t sources = {},
                                formatTableFactory_t formatTableFactory = {});
    kvAppConfiguration(const kvAppConfiguration&) = delete;
    kvAppConfiguration& operator=(const kvAppConfiguration&) = delete;

    kvOptions::optionsApplication* application() const { return application_; }
    const std::string& appId() const { return appId_; }

    // Tree builders.
    void buildConfigurationSession(const sessionTreeSources_t& sources);
    // Always appends a new entry.
    void buildConfigurationHardware(const hardwareTreeSources_t& sources);
    // One format's configuration table in the application tree; userData marks
    // the tables that removeByUserData takes away again.
    void buildFormatConfigurationsTable(const formatInfo_t& format, void* userData = nullptr);

    // Lookups. Kind 0 ignores the index and uid.
    size_t getConfigurationsCount(int ownerKind) const;
    descriptorsPtr getDescriptorsByIndex(size_t index, int ownerKind) const;
    descriptorsPtr getDescriptorsByUid(const std::string& uid, int ownerKind) const;
    descriptorPtr findDescriptor(size_t index, int ownerKind, const std::string& shortKey) const;
    // Finds or creates the session's entry.
    entryPtr getSessionDescriptors(const std::shared_ptr<kvOptions::configurationOwner>& session,
                                   const std::string& uid);
    // The entry of the session with that uid, whether or not it is alive; empty when none.
    entryPtr findSessionEntry(const std::string& uid) const;

    // Declarations by other modules: a descriptor owned by (kind, uid) with
    // key prefix uid + ".", not yet in the tree (commit adds it); empty when
    // the owner has no tree.
    descriptorPtr makeDescriptor(const std::string& ownerUid, kvOptions::kvOptionSource ownerKind) override;
    void addDescriptor(const descriptorPtr& descriptor) override;
    void removeDescriptor(const descriptorPtr& descriptor);
    // Application tree only.
    void removeByUserData(const void* userData);
    // Erases the descriptors carrying `owner` as user data from every live set of the kind.
    void removeOwnerDescriptors(int ownerKind, const void* owner);
    // Calls the handler for every descriptor with that short key, under the
    // set's read lock (the handler must not change that set); false ends that
    // set's pass only.
    void applyToDescriptors(int ownerKind, const std::string& shortKey, const applyHandler_t& handler);

    // GUI table hook.
    void setTableHandlerHook(tableHandlerHook_t hook);
    bool registerTableHandler(const std::weak_ptr<kvOptions::kvOptDescriptors>& descriptors) override;

    // Every descriptor of every tree (shared): application, hardware, sessions.
    descriptorsPtr getAllDescriptors() const;

    // Hooks to later subsystems.
    void setHardwareUidsSource(hardwareUidsSource_t source);
    void setDecoderTypesSource(decoderTypesSource_t source);
    void setFormatTableFactory(formatTableFactory_t factory);
    void setArchivePathHook(archivePathHook_t hook);
    void setTranslator(translator_t translator);
    // The translator's text, or the text itself without one.
    std::string translate(const std::string& text, const std::string& context) const;

    // Picks the station position out of a telemetry record: the filtered
    // position when its coordinates and corrected height are valid, else the
    // unfiltered one under the same rule; false when neither is.
    static bool stationPositionFromRecord(const kvBaseTypes::zmTelemetryRecordStruct& record, double& lat,
                                          double& lon, double& alt);

private:
    // Builders; the caller holds the write lock.
    void buildConfigurationApp(const appTreeSources_t& sources);
    void declareSessionOptions(const sessionTreeSources_t& sources,
                               const std::shared_ptr<kvOptions::kvOptDescriptors>& set);
    // A descriptor appended to the set with the builder's key prefix.
    descriptorPtr declare(const std::shared_ptr<kvOptions::kvOptDescriptors>& set);
    // Copies the builder owner fields and the title into the set.
    void startTree(const std::shared_ptr<kvOptions::kvOptDescriptors>& set,
                   std::function<dt::trString()> title);
    descriptorsPtr findByUidLocked(const std::string& uid, int ownerKind) const;
    std::vector<descriptorsPtr> liveSets(int ownerKind) const;
    template <typename T> T copyHook(const T& hook) const {
        std::lock_guard guard(hooksMutex_);
        return hook;
    }

    mutable std::shared_mutex lock_;
    kvOptions::optionsApplication* const application_;
    std::string appId_;
    std::vector<entryPtr> sessionConfigurations_;
    std::vector<entryPtr> hardwareConfigurations_;
    descriptorsPtr applicationDescriptors_;
    std::string builderKeyPrefix_;
    kvOptions::kvOptionSource builderOwnerKind_ = kvOptions::ownerApplication;
    std::string builderOwnerId_;

    // Hooks live under their own mutex: they are called without any lock held.
    mutable std::mutex hooksMutex_;
    tableHandlerHook_t tableHandlerHook_;
    hardwareUidsSource_t hardwareUidsSource_;
    decoderTypesSource_t decoderTypesSource_;
    formatTableFactory_t formatTableFactory_;
    archivePathHook_t archivePathHook_;
    translator_t translator_;
};

} // namespace kvApp
