#include "archive/archiveHost.h"

#include "appCore/kvApplication.h"
#include "debugging/logFilesSearcher.h"
#include "formats/formatsHost.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"

namespace archive {

archiveHost::archiveHost(kvApp::kvApplication& application, const formats::formatsFactory* registry,
                         const std::string& folder)
    : controller_(std::make_unique<archiveController>(application, registry, folder)),
      archiver_(std::make_unique<archiver>(application, registry, controller_.get())) {}

archiveHost::~archiveHost() {
    archiver_.reset();
    controller_.reset();
}

void archiveHost::setArchivePath(const std::string& path) {
    controller_->setArchivePath(path);
    controller_->requestRescan();
}

void archiveHost::rescan() {
    controller_->requestRescan();
}

bool archiveHost::archivate(const std::weak_ptr<meteoSession::MeteoSessionController>& session, int32_t mode,
                            const meteoSession::tableLock* held) {
    return archiver_->archivate(session, mode, held);
}

bool archiveHost::archivateFlight(const std::weak_ptr<meteoSession::MeteoSessionController>& session,
                                  int32_t mode, const meteoSession::tableLock* held,
                                  std::function<void()> completed) {
    return archiver_->archivate(session, mode, held, std::move(completed));
}

std::shared_ptr<cache::archivedTelemetrySource> archiveHost::telemetrySource() {
    return shared_from_this();
}

std::vector<kvApp::archivedFlight_t>
archiveHost::selectFlights(const std::function<bool(const kvApp::archivedFlight_t&)>& predicate) const {
    std::vector<archEntry_t> entries;
    controller_->selectEntries(entries, [&](const archEntry_t& e) {
        return !e.fileName.empty() && predicate(kvApp::archivedFlight_t{e.fileName, e.flyBeginTime});
    });
    std::vector<kvApp::archivedFlight_t> flights;
    flights.reserve(entries.size());
    for (const archEntry_t& e : entries)
        flights.push_back({e.fileName, e.flyBeginTime});
    return flights;
}

std::string archiveHost::archiveFolder() const {
    return controller_->getArchivePath();
}

bool archiveHost::findArchivedRun(const std::string& runId, archivedRun_t& out) const {
    // An empty id would match every sounding that has one.
    if (runId.empty())
        return false;
    const archEntry_t entry = controller_->getEntryByRunId(runId);
    if (entry.fileName.empty())
        return false;
    out = archivedRun_t{};
    if (entry.data) {
        const meteoSession::sessionAttributes attributes(*entry.data);
        out.hasData = true;
        out.fromHeight = attributes.fo_fromHeight();
        out.toHeight = attributes.fo_toHeight();
        out.launchTime = attributes.flyBeginTime();
    }
    return true;
}

std::shared_ptr<meteoSession::telemetryDataClass> archiveHost::loadedTelemetry(const std::string& name) {
    const archEntry_t entry = controller_->getEntryByFileName(name);
    return !entry.fileName.empty() && entry.loadStatus == full ? entry.data : nullptr;
}

int32_t archiveHost::loadFull(const std::string& name, std::shared_ptr<meteoSession::telemetryDataClass>& out) {
    controller_->getFullEntry(name);
    archEntry_t entry;
    const int32_t result = controller_->syncWaitLoadResult(name, entry);
    if (result == full)
        out = entry.data;
    return result;
}

archiveHostKeeper::factory_t archiveHostKeeper::factory(std::shared_ptr<formats::formatsHostKeeper> formats) {
    return [keeper = shared_from_this(), formats = std::move(formats)](
               kvApp::kvApplication& application, const std::string& folder) -> std::shared_ptr<kvApp::archiveServices> {
        const std::shared_ptr<formats::formatsHost> formatsHost = formats ? formats->host() : nullptr;
        auto host = std::make_shared<archiveHost>(application, formatsHost ? &formatsHost->registry() : nullptr, folder);
        keeper->host_ = host;
        return host;
    };
}

std::shared_ptr<formats::formatsHost> stationHosts_t::formats() const {
    return formatsKeeper ? formatsKeeper->host() : nullptr;
}

std::shared_ptr<archiveHost> stationHosts_t::archive() const {
    return archiveKeeper ? archiveKeeper->host() : nullptr;
}

} // namespace archive
