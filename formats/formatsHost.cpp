#include "formats/formatsHost.h"

#include "application/core/kvApplication.h"
#include "debugging/logControl/processLogger.h"
#include "formats/fmtIOContext.h"
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptionsHolder.h"

#include <exception>

KV_LOG_GROUP("fmtHost", "Formats registry", 4);

namespace formats {

formatsHost::formatsHost(kvApp::kvApplication& application)
    : application_(application), registry_(&application),
      configurations_(std::make_shared<formatConfigurations>(application.getOptions())) {}

formatsHost* formatsHost::of(const kvApp::kvApplication& application) {
    return dynamic_cast<formatsHost*>(application.getFormatServices());
}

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

void formatsHost::registerDefaultConfigs(const std::shared_ptr<meteoSession::MeteoSessionController>& session) {
    registry_.registerDefaultConfigs(session);
}

bool formatsHost::loadDataFile(const std::shared_ptr<meteoSession::MeteoSessionController>& session,
                               const std::string& path) {
    if (!session)
        return false;
    auto format = registry_.makeFormatForFile(path, true);
    if (!format)
        return false;
    fmtIOContext_t context(session, session->getTelemetryData(), 1, format.get(), &application_, "default");
    try {
        return format->loadFromFile(path, context);
    } catch (const std::exception& e) {
        KVLOGO_E << "Data file not loaded: " << path << ": " << e.what();
        return false;
    }
}

std::shared_ptr<kvApp::formatServices> makeFormatsHost(kvApp::kvApplication& application) {
    return std::make_shared<formatsHost>(application);
}

} // namespace formats
