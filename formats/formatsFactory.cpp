#include "formats/formatsFactory.h"

#include "appCore/kvAppConfiguration.h"
#include "formats/bufr/bufrFileFormat.h"
#include "formats/climat/climatTemp.h"
#include "formats/crossMeteoDataFile.h"
#include "formats/eol/eolFormats.h"
#include "formats/fm35/fm35FileFormat.h"
#include "formats/gLayer/gLayerFileFormat.h"
#include "formats/isoJournal/isoJournal.h"
#include "formats/layer/layerFileFormat.h"
#include "formats/meteo/meteoAverage.h"
#include "formats/meteo/meteoMessages.h"
#include "formats/rawText/rawText.h"
#include "formats/storm/stormFileFormat.h"
#include "formats/tae16/tae16FileFormat.h"
#include "formats/tae3/tae3FileFormat.h"
#include "formats/zmdf/zmdfLegacyFormat.h"
#include "utilities/stringUtils.h"

namespace formats {

namespace {

// The extension of the last path component with its point, upper-cased; empty when it has none.
std::string upperExtension(const std::string& path) {
    const size_t separator = path.find_last_of("/\\");
    const size_t point = path.find_last_of('.');
    if (point == std::string::npos || (separator != std::string::npos && point < separator))
        return {};
    return kvUtils::toUpperCopy(std::string_view(path).substr(point));
}

bool matchesFile(const fmtBasicInfo_t& info, const std::string& extension, bool loadableOnly) {
    return "." + kvUtils::toUpperCopy(info.extension) == extension && (!loadableOnly || info.canLoad);
}

std::unique_ptr<formatBase> make(const fmtBasicInfo_t::factory_t& factory) {
    return factory ? factory() : nullptr;
}

} // namespace

formatsFactory::formatsFactory(configurationSource_t configuration) : configuration_(std::move(configuration)) {
    // Registry order; the other formats take their places as they come.
    builtIns_ = {&crossMeteoDataFile::staticBasicInfo(),
                 &tae3FileFormat::staticBasicInfo(),
                 &tae16FileFormat::staticBasicInfo(),
                 &fm35FileFormat::staticBasicInfo(),
                 &layerFileFormat::staticBasicInfo(),
                 &gLayerFileFormat::staticBasicInfo(),
                 &bufrFileFormat::staticBasicInfo(),
                 &stormFileFormat::staticBasicInfo(),
                 &meteoActual::staticBasicInfo(),
                 &meteoAverage::staticBasicInfo(),
                 &meteo44::staticBasicInfo(),
                 &meteoSound::staticBasicInfo(),
                 &rawText::staticBasicInfo(),
                 &climatTemp::staticBasicInfo(),
                 &isoJournal::staticBasicInfo(),
                 &zmdfLegacyFormat::staticBasicInfo(),
                 &eolInfoFormat::staticBasicInfo(),
                 &eolTuFormat::staticBasicInfo(),
                 &eolCrdFormat::staticBasicInfo()};
}

fmtBasicInfo_t::factory_t
formatsFactory::findRegistered(const std::function<bool(const fmtBasicInfo_t&)>& test) const {
    std::lock_guard guard(mutex_);
    for (const auto& info : registered_)
        if (test(*info))
            return info->factory ? info->factory : [] { return std::unique_ptr<formatBase>(); };
    return {};
}

std::unique_ptr<formatBase> formatsFactory::makeFormat(const std::string& id) const {
    for (const fmtBasicInfo_t* info : builtIns_)
        if (info->id == id)
            return make(info->factory);
    // Called outside the lock: a factory may ask the registry again.
    return make(findRegistered([&](const fmtBasicInfo_t& info) { return info.id == id; }));
}

std::unique_ptr<formatBase> formatsFactory::makeFormatForFile(const std::string& path, bool loadableOnly) const {
    const std::string extension = upperExtension(path);
    if (extension.empty())
        return nullptr;
    for (const fmtBasicInfo_t* info : builtIns_)
        if (matchesFile(*info, extension, loadableOnly))
            return make(info->factory);
    return make(findRegistered(
        [&](const fmtBasicInfo_t& info) { return matchesFile(info, extension, loadableOnly); }));
}

size_t formatsFactory::count() const {
    return builtIns_.size() + registeredCount();
}

size_t formatsFactory::registeredCount() const {
    std::lock_guard guard(mutex_);
    return registered_.size();
}

fmtBasicInfo_t formatsFactory::getInfoByIndex(size_t index) const {
    if (index < builtIns_.size())
        return *builtIns_[index];
    std::lock_guard guard(mutex_);
    index -= builtIns_.size();
    return index < registered_.size() ? *registered_[index] : formatBase::staticBasicInfo();
}

fmtBasicInfo_t formatsFactory::getInfoById(const std::string& id) const {
    for (const fmtBasicInfo_t* info : builtIns_)
        if (info->id == id)
            return *info;
    std::lock_guard guard(mutex_);
    for (const auto& info : registered_)
        if (info->id == id)
            return *info;
    return formatBase::staticBasicInfo();
}

void formatsFactory::registerDefaultConfigs(const kvApp::sessionOptionsTarget& target) const {
    for (const fmtBasicInfo_t* info : builtIns_)
        if (auto format = make(info->factory))
            format->registerDefaultConfigs(target);
}

bool formatsFactory::registerFormat(std::shared_ptr<fmtBasicInfo_t> info) {
    if (!info || info->id.empty() || makeFormat(info->id))
        return false;
    {
        std::lock_guard guard(mutex_);
        registered_.push_back(info);
    }
    if (const auto configuration = configuration_ ? configuration_() : nullptr)
        configuration->buildFormatConfigurationsTable({info->id, info->name, info->className}, info.get());
    return true;
}

bool formatsFactory::unregisterFormat(const fmtBasicInfo_t* info) {
    if (const auto configuration = configuration_ ? configuration_() : nullptr)
        configuration->removeByUserData(info);
    std::lock_guard guard(mutex_);
    return std::erase_if(registered_, [info](const auto& entry) { return entry.get() == info; }) > 0;
}

} // namespace formats
