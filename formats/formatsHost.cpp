#include "formats/formatsHost.h"

#include "logControl/processLogger.h"
#include "formats/fmtIOContext.h"
#include "formats/preparedDataFlags.h"
#include "formats/tae3Table.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptionsHolder.h"

#include <exception>

KV_LOG_GROUP("fmtHost", "Formats registry", 4);

namespace formats {

formatsHost::formatsHost(const kvApp::formatHostServices& services)
    : io_(services.io), registry_(services.configuration),
      configurations_(std::make_shared<formatConfigurations>(services.options)) {}

std::vector<kvApp::formatInfo_t> formatsHost::formatList() const {
    std::vector<kvApp::formatInfo_t> list;
    const size_t count = registry_.count();
    for (size_t i = 0; i < count; ++i) {
        const fmtBasicInfo_t info = registry_.getInfoByIndex(i);
        if (!info.id.empty())
            list.push_back({info.id, info.name, info.className});
    }
    return list;
}

std::string formatsHost::formatExtension(const std::string& formatId) const {
    return registry_.getInfoById(formatId).extension;
}

std::shared_ptr<kvOptions::tableDescriptorHandlerBase>
formatsHost::makeConfigurationsTable(std::weak_ptr<kvOptions::kvOptionDescriptor> descriptor,
                                     std::weak_ptr<kvOptions::kvOptDescriptors> descriptors,
                                     const std::string& formatId) {
    return std::make_shared<formatConfigurationsOptionsTableCtl>(std::move(descriptor), std::move(descriptors),
                                                                 configurations_, formatId);
}

void formatsHost::registerDefaultConfigs(const kvApp::sessionOptionsTarget& target) {
    registry_.registerDefaultConfigs(target);
}

bool formatsHost::loadDataFile(const std::shared_ptr<meteoSession::MeteoSessionController>& session,
                               const std::string& path) {
    if (!session)
        return false;
    auto format = registry_.makeFormatForFile(path, true);
    if (!format)
        return false;
    fmtIOContext_t context(meteoSession::sourceOfSession(session), session->getTelemetryData(), 1,
                           format.get(), io_ ? io_() : kvApp::formatIOServices{}, "default");
    try {
        return format->loadFromFile(path, context);
    } catch (const std::exception& e) {
        KVLOGO_E << "Data file not loaded: " << path << ": " << e.what();
        return false;
    }
}

std::shared_ptr<cache::derivedTableSource> formatsHost::derivedTables() {
    return shared_from_this();
}

std::shared_ptr<void> formatsHost::buildDerivedTable(const std::shared_ptr<meteoSession::telemetryDataClass>& telemetry,
                                                     uint64_t tableType) {
    if (!telemetry)
        return {};
    fmtPreparedDataRequest_t request;
    request.kind = static_cast<uint32_t>(tableType);
    request.pressureDecimals = 3;
    request.excludeStartPoint = true;
    const meteoSession::tableLock lock = telemetry->lockRead();
    return std::make_shared<tae3::tae3Table>(io_ ? io_().options : nullptr, nullptr, telemetry, request);
}

std::shared_ptr<kvApp::formatServices> makeFormatsHost(const kvApp::formatHostServices& services) {
    return std::make_shared<formatsHost>(services);
}

formatsHostKeeper::factory_t formatsHostKeeper::factory() {
    return [keeper = shared_from_this()](
               const kvApp::formatHostServices& services) -> std::shared_ptr<kvApp::formatServices> {
        auto host = std::make_shared<formatsHost>(services);
        keeper->host_ = host;
        return host;
    };
}

std::shared_ptr<const tae3::tae3Table> derivedTableOf(const cache::element_t& element) {
    if (element.getKind() != cache::element_t::kindDerivedTable || element.getState() != cache::element_t::stateLoaded)
        return {};
    // Kind-0 elements hold only what buildDerivedTable made.
    return std::static_pointer_cast<const tae3::tae3Table>(element.getData());
}

} // namespace formats
