#include "formats/fmtIOContext.h"

#include "formats/formatBase.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/optionsApplication.h"
#include "utilities/textMacros.h"

namespace formats {

namespace {

constexpr const char* exclusionPrefix = "exclude_from_prep";

} // namespace

void fmtPrepareSaveContext::loadExclusions(const kvOptions::optionsApplication& application) {
    const auto options = application.getOptions();
    for (auto& item : items)
        item.include = !(options && options->getBool(exclusionPrefix + item.name, false));
}

void fmtPrepareSaveContext::saveExclusions(const kvOptions::optionsApplication& application) const {
    const auto options = application.getOptions();
    if (!options)
        return;
    for (const auto& item : items) {
        if (item.include)
            options->remove(exclusionPrefix + item.name);
        else
            options->setBool(exclusionPrefix + item.name, true, false);
    }
}

std::shared_ptr<egm2008::correctorInterpolator> fmtIOContext_t::getGeoid() const {
    if (source_)
        if (auto geoid = source_->geoid())
            return geoid;
    return services_.geoid;
}

std::string fmtIOContext_t::translate(const dt::trString& text) const {
    return services_.textMacros ? services_.textMacros->translate(text) : text.text;
}

fmtIOContext_t::fmtIOContext_t(std::shared_ptr<meteoSession::soundingSource> source,
                               std::shared_ptr<meteoSession::telemetryDataClass> telemetry, int32_t ioMode,
                               formatBase* format, kvApp::formatIOServices services,
                               const std::string& configId)
    : source_(std::move(source)), telemetry_(std::move(telemetry)), ioMode_(ioMode), configId_(configId),
      services_(std::move(services)), format_(format) {
    const std::string prefix =
        format ? "fmtc." + format->getBasicInfo().id + "." + configId : "fmtc." + configId;
    if (services_.options)
        if (auto options = services_.options->getOptions())
            configOptions_ = std::make_shared<kvOptions::kvOptionsLinkedCollection>(prefix, std::move(options));
    checkConfigured(format);
}

void fmtIOContext_t::setTelemetryData(std::shared_ptr<meteoSession::telemetryDataClass> telemetry) {
    telemetry_ = std::move(telemetry);
}

void fmtIOContext_t::setConfigured(bool configured) {
    if (configOptions_)
        configOptions_->setBool("configured", configured, false);
}

bool fmtIOContext_t::checkConfigured(formatBase* format) {
    if (!configOptions_) {
        configured_ = false;
        return false;
    }
    configured_ = configOptions_->getBool("configured", false);
    if (!configured_) {
        if (!format)
            return false;
        // Declaring the options stores their defaults in the configuration.
        format->makeConfigDescriptors(configOptions_);
    }
    if (format && !format->checkConfiguration(configOptions_)) {
        configured_ = false;
        return false;
    }
    configured_ = configOptions_->getBool("configured", false);
    return configured_;
}

bool fmtIOContext_t::requireConfigured() {
    if (configured_)
        return true;
    setError("Configuration not set properly", "formats::fmtIOContext_t");
    return false;
}

void fmtIOContext_t::setError(const std::string& text, const std::string& context) {
    error_ = dt::trString(text, context);
}

std::string fmtIOContext_t::expandTemplate(const std::string& text) const {
    kvApp::formatContext_t macros;
    macros.setSessionData(source_ ? source_->macroSession() : nullptr, telemetry_.get());
    macros.setApp(services_.textMacros);
    if (format_)
        macros.formatId = format_->getBasicInfo().id;
    macros.openChar = '%';
    macros.closeChar = '%';
    return kvApp::textFormatter(macros).format(text);
}

} // namespace formats
