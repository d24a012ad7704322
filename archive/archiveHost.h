#pragma once
// The archive as the application owns it: the archive controller and the
// archiver, offered to the application core, the sessions and the data cache
// through kvApp::archiveServices and cache::archivedTelemetrySource. The
// program entry hands the application an archiveHostKeeper's factory, which
// gives the host the formats registry of the formats host it keeps.
#include "application/cacheController.h"
#include "appCore/formatServices.h"
#include "archive/archiveController.h"
#include "archive/archiver.h"

#include <functional>
#include <memory>
#include <string>

namespace kvApp {
class kvApplication;
}
namespace formats {
class formatsFactory;
class formatsHost;
class formatsHostKeeper;
} // namespace formats

namespace archive {

class archiveHost : public kvApp::archiveServices,
                    public cache::archivedTelemetrySource,
                    public std::enable_shared_from_this<archiveHost> {
public:
    // registry: the formats the controller reads and the archiver writes
    // with; null leaves both without formats.
    archiveHost(kvApp::kvApplication& application, const formats::formatsFactory* registry,
                const std::string& folder);
    ~archiveHost() override;

    archiveController& controller() { return *controller_; }
    archiver& getArchiver() { return *archiver_; }

    void setArchivePath(const std::string& path) override;
    void rescan() override;
    bool archivate(const std::weak_ptr<meteoSession::MeteoSessionController>& session, int32_t mode,
                   const meteoSession::tableLock* held) override;
    bool archivateFlight(const std::weak_ptr<meteoSession::MeteoSessionController>& session, int32_t mode,
                         const meteoSession::tableLock* held, std::function<void()> completed) override;
    std::shared_ptr<cache::archivedTelemetrySource> telemetrySource() override;
    std::vector<kvApp::archivedFlight_t>
    selectFlights(const std::function<bool(const kvApp::archivedFlight_t&)>& predicate) const override;
    std::string archiveFolder() const override;
    bool findArchivedRun(const std::string& runId, archivedRun_t& out) const override;

    std::shared_ptr<meteoSession::telemetryDataClass> loadedTelemetry(const std::string& name) override;
    int32_t loadFull(const std::string& name, std::shared_ptr<meteoSession::telemetryDataClass>& out) override;

private:
    // The archiver's runs use the controller: it goes first.
    std::unique_ptr<archiveController> controller_;
    std::unique_ptr<archiver> archiver_;
};

// Where the program entry (or a tool or test) keeps the archive host it has
// the application make, to hand it on typed. The application owns the host.
class archiveHostKeeper : public std::enable_shared_from_this<archiveHostKeeper> {
public:
    using factory_t = std::function<std::shared_ptr<kvApp::archiveServices>(kvApp::kvApplication&, const std::string&)>;

    // The startOptions_t archive factory: makes the host with the registry
    // of the formats host formats keeps (the application makes that first)
    // and keeps the host here.
    factory_t factory(std::shared_ptr<formats::formatsHostKeeper> formats);
    // Null before the application made its host and after it dropped it.
    std::shared_ptr<archiveHost> host() const { return host_.lock(); }

private:
    std::weak_ptr<archiveHost> host_;
};

// The typed format and archive hosts as the program entry hands them on to
// the parts above the application core that use them (the GUI's views).
struct stationHosts_t {
    std::shared_ptr<formats::formatsHostKeeper> formatsKeeper;
    std::shared_ptr<archiveHostKeeper> archiveKeeper;

    // Null when not kept, not made yet or dropped by the application.
    std::shared_ptr<formats::formatsHost> formats() const;
    std::shared_ptr<archiveHost> archive() const;
};

} // namespace archive
