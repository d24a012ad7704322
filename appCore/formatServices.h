#pragma once
// What the application core and the meteo sessions ask of the format framework
// and of the archive. Both libraries link above the application core and the
// sessions, so the program entry hands their implementations to the
// application (startOptions_t) and everything below reaches them only through
// these two interfaces.
#include "appCore/formatIOServices.h"
#include "appCore/kvAppConfiguration.h"
#include "appCore/sessionOptionsTarget.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kvOptions {
class kvOptionsHolder;
class kvOptionDescriptor;
class kvOptDescriptors;
class tableDescriptorHandlerBase;
} // namespace kvOptions
namespace meteoSession {
class MeteoSessionController;
class tableLock;
} // namespace meteoSession
namespace cache {
class archivedTelemetrySource;
class derivedTableSource;
} // namespace cache
struct archivedRun_t;

namespace kvApp {

// What the format framework reads of the application that makes it. The
// application makes the framework before its configuration tree (the tree
// lists the formats), so the tree and the services of a save or load are read
// when they are used.
struct formatHostServices {
    // The application options, where the format configurations live.
    std::shared_ptr<kvOptions::kvOptionsHolder> options;
    // The tree that gets a configurations table for each format registered
    // while the program runs; empty or null: none.
    std::function<std::shared_ptr<kvAppConfiguration>()> configuration;
    // The services of one load or derived table; empty: none.
    std::function<formatIOServices()> io;
};

// The formats registry with the named format configurations.
class formatServices {
public:
    virtual ~formatServices() = default;

    // Every format in registry order, as the configuration tree lists them.
    virtual std::vector<formatInfo_t> formatList() const = 0;
    // The file extension of the format with that id; empty for an unknown id.
    virtual std::string formatExtension(const std::string& formatId) const = 0;
    // The handler of one format's configurations table in the application tree.
    virtual std::shared_ptr<kvOptions::tableDescriptorHandlerBase>
    makeConfigurationsTable(std::weak_ptr<kvOptions::kvOptionDescriptor> descriptor,
                            std::weak_ptr<kvOptions::kvOptDescriptors> descriptors,
                            const std::string& formatId) = 0;
    // Every format declares its options of the session (end of the session's initialisation).
    virtual void registerDefaultConfigs(const kvApp::sessionOptionsTarget& target) = 0;
    // Reads the data file into the session's own table with the loadable format its
    // name gives; false when no format matches or the load fails.
    virtual bool loadDataFile(const std::shared_ptr<meteoSession::MeteoSessionController>& session,
                              const std::string& path) = 0;
    // What builds the data cache's derived station tables.
    virtual std::shared_ptr<cache::derivedTableSource> derivedTables() = 0;
};

// One archived data file as the formats select earlier flights.
struct archivedFlight_t {
    std::string fileName;
    double flyBeginTime = 0; // seconds; 0 until the file's data were loaded
};

// The archive controller with the archiver.
class archiveServices {
public:
    virtual ~archiveServices() = default;

    // The listed files the predicate accepts, in the archive's entry order;
    // the predicate runs under the archive's lock and must not call back.
    virtual std::vector<archivedFlight_t>
    selectFlights(const std::function<bool(const archivedFlight_t&)>& predicate) const = 0;

    // The operator chose another archive folder: the list is rebuilt from it.
    virtual void setArchivePath(const std::string& path) = 0;
    // Files of the folder changed behind the archive's back: the list is rebuilt.
    virtual void rescan() {}
    // Writes the session's flight as its archive formats table says; mode 1 queues
    // the run, mode 0 runs it on the calling thread. held: the caller's token of
    // the session's table, or noLockHeld. False when nothing was started.
    virtual bool archivate(const std::weak_ptr<meteoSession::MeteoSessionController>& session, int32_t mode,
                           const meteoSession::tableLock* held) = 0;
    // A finished flight's archive, as archivate; completed runs once the run has ended with every
    // export written, failed or refused, or at once when nothing was started. A run the end of the
    // program drops unfinished never calls it. Without an archive of its own: archivate, then
    // completed.
    virtual bool archivateFlight(const std::weak_ptr<meteoSession::MeteoSessionController>& session,
                                 int32_t mode, const meteoSession::tableLock* held,
                                 std::function<void()> completed) {
        const bool started = archivate(session, mode, held);
        if (completed)
            completed();
        return started;
    }
    // Where the data cache takes archived telemetry from.
    virtual std::shared_ptr<cache::archivedTelemetrySource> telemetrySource() = 0;

    // The archive folder with its trailing separator; empty when there is none.
    virtual std::string archiveFolder() const { return {}; }
    // The listed sounding whose loaded attributes carry the run id in
    // "app.runId", with its heights and launch time when its data are loaded;
    // false when there is none.
    virtual bool findArchivedRun(const std::string& /*runId*/, archivedRun_t& /*out*/) const { return false; }
};

} // namespace kvApp
