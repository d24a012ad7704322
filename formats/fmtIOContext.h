#pragma once
// The context of one save or load of a format: which sounding (its source:
// a session or a snapshot) and telemetry table, which format configuration (its options view "fmtc.<format
// id>.<configuration id>."), what the caller wants, and what the format
// reports back (error text, result code). Built by the caller for one
// operation, used by one thread, then dropped.
#include "appCore/formatIOServices.h"
#include "utilities/trString.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace cache {
class controller;
}
namespace egm2008 {
class correctorInterpolator;
}
namespace kvApp {
class archiveServices;
class decodersRegistryInterface;
} // namespace kvApp
namespace kvOptions {
class optionsApplication;
class optionsInterface;
} // namespace kvOptions
namespace meteoSession {
class soundingSource;
class telemetryDataClass;
} // namespace meteoSession

namespace formats {

class formatBase;

// Who asked for a save or load when a tool did, not the program's own flow
// (the script editor's test runs hand their debug context).
class fmtIOParent {
public:
    virtual ~fmtIOParent() = default;
};

// What a save preparation hands the writer: the monthly outputs list here the
// archived files they will use, and the operator may leave some out.
struct fmtPrepareSaveContext {
    enum flags_t : int32_t { prepDaysAdded = 1, prepByFileName = 2, prepByTime = 4 };

    struct item_t {
        bool include = true;
        std::string name; // archive data file name
    };

    double flyTime = 0;        // a flight begin time in seconds (prepByTime)
    std::string entryFileName; // an archive entry whose flight time counts (prepByFileName)
    std::string auxText;       // carried unchanged
    std::vector<item_t> items; // prepDaysAdded
    int32_t flags = 0;

    // An item's exclusion lives in the application options under
    // "exclude_from_prep" followed directly by its name.
    void loadExclusions(const kvOptions::optionsApplication& options);
    void saveExclusions(const kvOptions::optionsApplication& options) const;
};

class fmtIOContext_t {
public:
    // ioMode 1: the session's own flow (a data file reader then tells the
    // source how the load ended); 0: detached. The source may be empty, the
    // telemetry another table than the source's (an archived flight). Binds
    // the options of the named configuration of the format (of "fmtc." +
    // configId without a format) and runs the configured check. The services
    // are the caller's; without options there is no configuration.
    fmtIOContext_t(std::shared_ptr<meteoSession::soundingSource> source,
                   std::shared_ptr<meteoSession::telemetryDataClass> telemetry, int32_t ioMode,
                   formatBase* format, kvApp::formatIOServices services, const std::string& configId);

    const std::shared_ptr<meteoSession::soundingSource>& getSource() const { return source_; }
    const std::shared_ptr<meteoSession::telemetryDataClass>& getTelemetryData() const { return telemetry_; }
    void setTelemetryData(std::shared_ptr<meteoSession::telemetryDataClass> telemetry);
    int32_t getIOMode() const { return ioMode_; }
    // Empty without options.
    const std::shared_ptr<kvOptions::optionsInterface>& getConfigOptions() const { return configOptions_; }
    const std::string& getConfigId() const { return configId_; }
    // The services handed in, for a context made for another format of the same run.
    const kvApp::formatIOServices& getServices() const { return services_; }
    // The services a format reads; null when the caller has none.
    kvOptions::optionsApplication* getAppOptions() const { return services_.options; }
    const kvApp::decodersRegistryInterface* getDecoders() const { return services_.decoders; }
    kvApp::archiveServices* getArchive() const { return services_.archive; }
    cache::controller* getDataCache() const { return services_.dataCache; }
    // The text in the language of the interface; unchanged without translation.
    std::string translate(const dt::trString& text) const;
    std::string translate(const std::string& text, const std::string& context) const {
        return translate(dt::trString(text, context));
    }
    // The geoid that turns the station's WGS-84 height into one above sea
    // level: the source's, else the one handed in (the one every session
    // takes); null without either.
    std::shared_ptr<egm2008::correctorInterpolator> getGeoid() const;
    formatBase* getFormat() const { return format_; }
    // Empty unless a tool set it.
    const std::shared_ptr<fmtIOParent>& getParentObject() const { return parent_; }
    void setParentObject(std::shared_ptr<fmtIOParent> parent) { parent_ = std::move(parent); }

    bool isConfigured() const { return configured_; }
    // Stores the configuration's "configured" option (the editor accepted it).
    void setConfigured(bool configured);
    // Reads "configured" again, letting the format declare its options and
    // check the configuration first.
    bool checkConfigured(formatBase* format);
    // False, with the error "Configuration not set properly", unless configured.
    bool requireConfigured();

    const dt::trString& getError() const { return error_; }
    void setError(const std::string& text, const std::string& context);
    void setError(const std::string& text) { setError(text, std::string()); }

    bool isPreliminary() const { return preliminary_; }
    void setPreliminary(bool on) { preliminary_ = on; }
    // A reader reads only the light parts of a data file (the archive's first load).
    bool isPartialData() const { return partialData_; }
    void setPartialData(bool on) { partialData_ = on; }
    bool withDescriptions() const { return withDescriptions_; }
    void setWithDescriptions(bool on) { withDescriptions_ = on; }
    // Nobody waits for the result (archiving runs, reports).
    bool isNonInteractive() const { return nonInteractive_; }
    void setNonInteractive(bool on) { nonInteractive_ = on; }
    // What the save or load is for, as the log names it (a report's step and
    // its file, an archive's file); empty when the caller does not say.
    const std::string& getPurpose() const { return purpose_; }
    void setPurpose(std::string purpose) { purpose_ = std::move(purpose); }
    bool isLoadWithoutFile() const { return loadWithoutFile_; }
    void setLoadWithoutFile(bool on) { loadWithoutFile_ = on; }
    // 0, or milliseconds after which the caller is asked to repeat the operation.
    int32_t getResultCode() const { return resultCode_; }
    void setResultCode(int32_t code) { resultCode_ = code; }
    // The format's script was stopped at its time limit: the failure is the
    // script's, and an unattended caller goes on with its next piece of work.
    bool isStoppedAtTimeLimit() const { return stoppedAtTimeLimit_; }
    void setStoppedAtTimeLimit(bool on) { stoppedAtTimeLimit_ = on; }

    fmtPrepareSaveContext& getPrepareContext() { return prepareContext_; }
    const fmtPrepareSaveContext& getPrepareContext() const { return prepareContext_; }
    void setPrepareContext(fmtPrepareSaveContext prepare) { prepareContext_ = std::move(prepare); }

    // The template with its %group.key% macros expanded for the session and
    // table; %fmt.ext% is the extension of this context's format.
    std::string expandTemplate(const std::string& text) const;

private:
    std::shared_ptr<meteoSession::soundingSource> source_;
    std::shared_ptr<meteoSession::telemetryDataClass> telemetry_;
    int32_t ioMode_ = 0;
    std::shared_ptr<kvOptions::optionsInterface> configOptions_;
    std::string configId_;
    std::string purpose_;
    bool configured_ = false;
    dt::trString error_;
    bool preliminary_ = false;
    bool partialData_ = false;
    bool withDescriptions_ = false;
    kvApp::formatIOServices services_;
    formatBase* format_ = nullptr;
    std::shared_ptr<fmtIOParent> parent_;
    fmtPrepareSaveContext prepareContext_;
    bool nonInteractive_ = false;
    int32_t resultCode_ = 0;
    bool stoppedAtTimeLimit_ = false;
    bool loadWithoutFile_ = false;
};

} // namespace formats
