#pragma once
// The format framework as the application owns it: the formats registry and
// the format configurations, offered to the application core and the
// sessions through kvApp::formatServices. The program entry hands the
// application a formatsHostKeeper's factory and the typed host to the parts
// above the application core that need the formats themselves.
#include "application/cacheController.h"
#include "appCore/formatServices.h"
#include "formats/formatConfigurations.h"
#include "formats/formatsFactory.h"

#include <functional>
#include <memory>

namespace formats {

namespace tae3 {
class tae3Table;
}

class formatsHost : public kvApp::formatServices,
                    public cache::derivedTableSource,
                    public std::enable_shared_from_this<formatsHost> {
public:
    explicit formatsHost(const kvApp::formatHostServices& services);

    formatsFactory& registry() { return registry_; }
    const formatsFactory& registry() const { return registry_; }
    const std::shared_ptr<formatConfigurations>& configurations() const { return configurations_; }

    std::vector<kvApp::formatInfo_t> formatList() const override;
    std::string formatExtension(const std::string& formatId) const override;
    std::shared_ptr<kvOptions::tableDescriptorHandlerBase>
    makeConfigurationsTable(std::weak_ptr<kvOptions::kvOptionDescriptor> descriptor,
                            std::weak_ptr<kvOptions::kvOptDescriptors> descriptors,
                            const std::string& formatId) override;
    void registerDefaultConfigs(const kvApp::sessionOptionsTarget& target) override;
    // Configuration "default" of the format, in the session's own flow.
    bool loadDataFile(const std::shared_ptr<meteoSession::MeteoSessionController>& session,
                      const std::string& path) override;
    std::shared_ptr<cache::derivedTableSource> derivedTables() override;
    // What a format's save or load is handed now (nothing where none was given).
    kvApp::formatIOServices ioServices() const { return io_ ? io_() : kvApp::formatIOServices{}; }

    // The prepared table of the type (preparedTableType), three pressure
    // decimals, the start point left out, built under the telemetry's reader lock.
    std::shared_ptr<void> buildDerivedTable(const std::shared_ptr<meteoSession::telemetryDataClass>& telemetry,
                                            uint64_t tableType) override;

private:
    const std::function<kvApp::formatIOServices()> io_;
    formatsFactory registry_;
    const std::shared_ptr<formatConfigurations> configurations_;
};

std::shared_ptr<kvApp::formatServices> makeFormatsHost(const kvApp::formatHostServices& services);

// Where the program entry (and a tool or test in its place) keeps the host it
// has the application make, to hand it on typed: to the archive host, the
// GUI, the tools. The application owns the host; the keeper only refers to it.
class formatsHostKeeper : public std::enable_shared_from_this<formatsHostKeeper> {
public:
    using factory_t = std::function<std::shared_ptr<kvApp::formatServices>(const kvApp::formatHostServices&)>;

    // The startOptions_t formats factory: makes the host and keeps it here.
    factory_t factory();
    // Null before the application made its host and after it dropped it.
    std::shared_ptr<formatsHost> host() const { return host_.lock(); }

private:
    std::weak_ptr<formatsHost> host_;
};

// The prepared table of a loaded derived-table element of the data cache; empty otherwise.
std::shared_ptr<const tae3::tae3Table> derivedTableOf(const cache::element_t& element);

} // namespace formats
