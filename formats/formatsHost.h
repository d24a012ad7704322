#pragma once
// The format framework as the application owns it: the formats registry and
// the format configurations, offered to the application core and the
// sessions through kvApp::formatServices. The program entry passes
// makeFormatsHost to the application.
#include "application/cacheController.h"
#include "application/core/formatServices.h"
#include "formats/formatConfigurations.h"
#include "formats/formatsFactory.h"

#include <memory>

namespace kvApp {
class kvApplication;
}

namespace formats {

namespace tae3 {
class tae3Table;
}

class formatsHost : public kvApp::formatServices,
                    public cache::derivedTableSource,
                    public std::enable_shared_from_this<formatsHost> {
public:
    explicit formatsHost(kvApp::kvApplication& application);

    // The application's host; null when it has none or another implementation.
    static formatsHost* of(const kvApp::kvApplication& application);

    formatsFactory& registry() { return registry_; }
    const formatsFactory& registry() const { return registry_; }
    const std::shared_ptr<formatConfigurations>& configurations() const { return configurations_; }

    std::vector<kvApp::formatInfo_t> formatList() const override;
    std::string formatExtension(const std::string& formatId) const override;
    std::shared_ptr<kvOptions::tableDescriptorHandlerBase>
    makeConfigurationsTable(std::weak_ptr<kvOptions::kvOptionDescriptor> descriptor,
                            std::weak_ptr<kvOptions::kvOptDescriptors> descriptors,
                            const std::string& formatId) override;
    void registerDefaultConfigs(const std::shared_ptr<meteoSession::MeteoSessionController>& session) override;
    // Configuration "default" of the format, in the session's own flow.
    bool loadDataFile(const std::shared_ptr<meteoSession::MeteoSessionController>& session,
                      const std::string& path) override;
    std::shared_ptr<cache::derivedTableSource> derivedTables() override;

    // The prepared table of the type (preparedTableType), three pressure
    // decimals, the start point left out, built under the telemetry's reader lock.
    std::shared_ptr<void> buildDerivedTable(const std::shared_ptr<meteoSession::telemetryDataClass>& telemetry,
                                            uint64_t tableType) override;

private:
    kvApp::kvApplication& application_;
    formatsFactory registry_;
    const std::shared_ptr<formatConfigurations> configurations_;
};

std::shared_ptr<kvApp::formatServices> makeFormatsHost(kvApp::kvApplication& application);

// The prepared table of a loaded derived-table element of the data cache; empty otherwise.
std::shared_ptr<const tae3::tae3Table> derivedTableOf(const cache::element_t& element);

} // namespace formats
