#include "archive/archiveHost.h"

#include "application/core/kvApplication.h"
#include "formats/formatsHost.h"

namespace archive {

namespace {

const formats::formatsFactory* registryOf(const kvApp::kvApplication& application) {
    const formats::formatsHost* formats = formats::formatsHost::of(application);
    return formats ? &formats->registry() : nullptr;
}

} // namespace

archiveHost::archiveHost(kvApp::kvApplication& application, const std::string& folder)
    : controller_(std::make_unique<archiveController>(application, registryOf(application), folder)),
      archiver_(std::make_unique<archiver>(application, registryOf(application), controller_.get())) {}

archiveHost::~archiveHost() {
    archiver_.reset();
    controller_.reset();
}

archiveHost* archiveHost::of(const kvApp::kvApplication& application) {
    return dynamic_cast<archiveHost*>(application.getArchiveServices());
}

void archiveHost::setArchivePath(const std::string& path) {
    controller_->setArchivePath(path);
    controller_->requestRescan();
}

bool archiveHost::archivate(const std::weak_ptr<meteoSession::MeteoSessionController>& session, int32_t mode,
                            const meteoSession::tableLock* held) {
    return archiver_->archivate(session, mode, held);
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

std::shared_ptr<kvApp::archiveServices> makeArchiveHost(kvApp::kvApplication& application,
                                                        const std::string& folder) {
    return std::make_shared<archiveHost>(application, folder);
}

} // namespace archive
