#include "formats/meteo/meteoAverage.h"

#include "application/cacheController.h"
#include "appCore/formatServices.h"
#include "logControl/processLogger.h"
#include "formats/exportFormatInfo.h"
#include "formats/fmtIOContext.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "utilities/timeUtils.h"

#include <algorithm>
#include <functional>

KV_LOG_GROUP("fmtMetAvg", "Meteo average file format", 4);

namespace formats {

using meteo::meteoCalculator;
using meteo::meteoLayerRecord_t;

meteoAverage::meteoAverage()
    : meteoMessageFormat({className, "Meteo 11 telegramm", "Header part",
                          "Telegramms/Configs/Meteo/Meteoaverage", "meteo11.hdrtext", "Метео 11", "Meteo 11",
                          meteo::averageHeights, std::size(meteo::averageHeights), meteo::calcAverage}) {}

const fmtBasicInfo_t& meteoAverage::staticBasicInfo() {
    static const fmtBasicInfo_t info =
        exportFormatInfo<meteoAverage>("met-11", "Meteo-average", "m11", "Meteo-average file format", true);
    return info;
}

void meteoAverage::declareOwnOptions(kvOptions::kvOptDescriptors& set) {
    using namespace kvOptions;
    set.newDescriptor()
        ->setPage("1. Saving")
        .setOwnerClass(className)
        .setOrder(40)
        .setKey("extrapolate")
        .setValueType(dvtBool)
        .setCaption("Use data extrapolation from previous launch")
        .setDefaultBool(true);
    auto& age = set.newDescriptor()
                    ->setPage("1. Saving")
                    .setOwnerClass(className)
                    .setOrder(50)
                    .setKey("extrapolate-agemax")
                    .setValueType(dvtInteger)
                    .setCaption("Maximum age extrapolation source flyes")
                    .setDefaultLLong(1);
    for (const char* days : {"1", "2", "3", "4", "5", "7", "10"})
        age.addChoice(days, std::string(days) + " Day", std::string());
}

void meteoAverage::registerDefaultConfigs(const kvApp::sessionOptionsTarget& target) {
    declareSessionOption(target, "Telegramms/Configs/Meteo", className,
                         [](kvOptions::kvOptionDescriptor& d) {
                             d.setKey("meteo.statnum")
                                 .setValueType(kvOptions::dvtInteger)
                                 .setGroup(std::string())
                                 .setOrder(10)
                                 .setCaption("Weather station number")
                                 .setDefaultLLong(99);
                         });
    meteoMessageFormat::registerDefaultConfigs(target);
}

uint64_t meteoAverage::cacheParameter(const std::string& sessionUid, const std::string& configId,
                                      int64_t referenceKind) {
    const uint64_t key =
        std::hash<std::string>{}(sessionUid + '\n' + configId + '\n' + std::to_string(referenceKind));
    constexpr uint64_t low48 = (uint64_t{1} << 48) - 1;
    return (cacheTagBase << 48) | (key & low48);
}

void meteoAverage::completeCalculator(meteoCalculator& calculator) {
    const auto& configuration = context_->getConfigOptions();
    const bool wanted = configuration && configuration->getBool("extrapolate", false);
    if (wanted && !calculator.records.empty() && calculator.records.back().height < 30000 &&
        context_->getTelemetryData())
        extrapolate(calculator);
    if (!calculator.records.empty() && calculator.records.back().height >= 14000)
        calculator.fillToTop(traits_.heights, traits_.heightCount);
}

void meteoAverage::extrapolate(meteoCalculator& calculator) {
    kvApp::archiveServices* archive = context_->getArchive();
    cache::controller* dataCache = context_->getDataCache();
    if (!archive || !dataCache)
        return;
    KVLOGO_V << "Extrapolation required, max height = " << calculator.records.back().height
             << " but required " << 30000;

    double upper = context_->getTelemetryData()->flyBeginTime();
    if (upper < 1)
        upper = kvUtils::timeNow();
    const auto& configuration = context_->getConfigOptions();
    const int64_t days = configuration ? configuration->getLLong("extrapolate-agemax", int64_t{1}) : 1;
    const double lower = upper - static_cast<double>(days) * 86400.0;
    const auto flights = archive->selectFlights([&](const kvApp::archivedFlight_t& f) {
        return !f.fileName.empty() && f.flyBeginTime >= 1 && f.flyBeginTime >= lower &&
               f.flyBeginTime < upper;
    });
    if (flights.empty())
        return;
    std::vector<std::string> names;
    names.reserve(flights.size());
    for (const auto& f : flights)
        names.push_back(f.fileName);

    // Each earlier flight gets its calculator on a loader thread, through a
    // context of its own over this save's source and configuration.
    const auto source = context_->getSource();
    const int32_t ioMode = context_->getIOMode();
    const std::string configId = context_->getConfigId();
    const auto format = std::make_shared<meteoAverage>();
    const cache::element_t::callback_t derive =
        [source, ioMode, configId, services = context_->getServices(),
         format](cache::elementPtr& element, std::shared_ptr<meteoSession::telemetryDataClass>& telemetry) {
            fmtIOContext_t context(source, telemetry, ioMode, format.get(), services, configId);
            auto derived = std::make_shared<meteoCalculator>(
                context, meteo::averageHeights, std::size(meteo::averageHeights), meteo::calcAverage);
            if (!derived->valid)
                return false;
            element->setData(std::move(derived));
            return true;
        };
    const int64_t referenceKind = configuration ? configuration->getLLong("ref.height", int64_t{0}) : 0;
    const uint64_t parameter =
        cacheParameter(source ? source->uid() : std::string(), configId, referenceKind);
    const auto elements = dataCache->requestFiles(names, cache::element_t::kindTelemetryCallback, parameter,
                                                  !context_->isNonInteractive(), derive);

    std::vector<std::shared_ptr<meteoCalculator>> sources;
    for (const std::string& name : names) {
        const auto found = elements.find(name);
        if (found == elements.end())
            continue;
        const cache::elementPtr& element = found->second;
        const int32_t state = element->getState();
        if (state == cache::element_t::stateLoaded) {
            if (auto source = std::static_pointer_cast<meteoCalculator>(element->getData()))
                sources.push_back(std::move(source));
        } else if (state != cache::element_t::stateFailed) {
            context_->setResultCode(retryDelayMs);
        }
    }
    if (sources.empty())
        return;
    std::stable_sort(sources.begin(), sources.end(),
                     [](const auto& a, const auto& b) { return a->launchTimeUTC > b->launchTimeUTC; });

    size_t first = 0;
    while (first < traits_.heightCount && calculator.findRecord(traits_.heights[first], nullptr))
        ++first;
    // The newest earlier flight is never a source: only the ones after it are.
    for (size_t l = first; l < traits_.heightCount && first > 0; ++l) {
        if (sources.size() < 2)
            return;
        const double height = traits_.heights[l];
        const meteoLayerRecord_t below = calculator.records.back();
        meteoLayerRecord_t sourceAt;
        const meteoCalculator* source = nullptr;
        for (size_t s = 1; s < sources.size() && !source; ++s)
            if (sources[s]->findRecord(height, &sourceAt))
                source = sources[s].get();
        meteoLayerRecord_t sourceBelow;
        if (!source || !source->findRecord(below.height, &sourceBelow))
            return;
        calculator.records.push_back(meteoCalculator::combineRecords(below, sourceBelow, sourceAt));
    }
}

void meteoAverage::writeBody(const meteoCalculator& c) {
    writeHeadGroups(c, meteoCalculator::formatCode3(c.groundPressureDelta),
                    meteoCalculator::formatCode2(c.groundTempDelta));
    for (const meteoLayerRecord_t& r : c.records) {
        writer_->writeDescription(1, "Standart point");
        writeGroup(
            meteoCalculator::formatHeightCode2(r.height >= 10000 ? r.height / 1000.0 : r.height / 100.0),
            "Height");
        if (r.height <= 10000)
            writeGroup(meteoCalculator::formatCode2(r.meanDensityDelta), "Density delta (%)");
        writer_->nextGroup();
        writer_->writeDescription(1, "Temp/dir/speed");
        writeGroup(meteoCalculator::formatCode(r.meanVirtTempDelta, 0, 2), "Temp delta (deg)");
        writeDirection(r.meanWindSpeed, meteoCalculator::formatCode(r.meanWindDir, 0, 2));
        writeGroup(meteoCalculator::formatCode(r.meanWindSpeed, 0, 2), "Wind speed");
        writer_->nextGroup();
    }
    writer_->writeDescription(1, "Top point of sounding");
    writeGroup(c.topHeightText, "Top point of sounding (km/km)");
    writer_->nextGroup();
}

} // namespace formats
