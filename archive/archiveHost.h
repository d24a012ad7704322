#pragma once
// The archive as the application owns it: the archive controller and the
// archiver, offered to the application core, the sessions and the data cache
// through kvApp::archiveServices and cache::archivedTelemetrySource. The
// program entry passes makeArchiveHost to the application.
#include "application/cacheController.h"
#include "application/core/formatServices.h"
#include "archive/archiveController.h"
#include "archive/archiver.h"

#include <memory>
#include <string>

namespace kvApp {
class kvApplication;
}

namespace archive {

class archiveHost : public kvApp::archiveServices,
                    public cache::archivedTelemetrySource,
                    public std::enable_shared_from_this<archiveHost> {
public:
    // Takes the formats registry of the application's formats host, when it has one.
    archiveHost(kvApp::kvApplication& application, const std::string& folder);
    ~archiveHost() override;

    // The application's host; null when it has none or another implementation.
    static archiveHost* of(const kvApp::kvApplication& application);

    archiveController& controller() { return *controller_; }
    archiver& getArchiver() { return *archiver_; }

    void setArchivePath(const std::string& path) override;
    bool archivate(const std::weak_ptr<meteoSession::MeteoSessionController>& session, int32_t mode,
                   const meteoSession::tableLock* held) override;
    std::shared_ptr<cache::archivedTelemetrySource> telemetrySource() override;
    std::vector<kvApp::archivedFlight_t> listFlights() const override;

    std::shared_ptr<meteoSession::telemetryDataClass> loadedTelemetry(const std::string& name) override;
    int32_t loadFull(const std::string& name, std::shared_ptr<meteoSession::telemetryDataClass>& out) override;

private:
    // The archiver's runs use the controller: it goes first.
    std::unique_ptr<archiveController> controller_;
    std::unique_ptr<archiver> archiver_;
};

std::shared_ptr<kvApp::archiveServices> makeArchiveHost(kvApp::kvApplication& application,
                                                        const std::string& folder);

} // namespace archive
