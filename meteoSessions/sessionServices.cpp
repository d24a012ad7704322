// The operations that the state machine, the GUI and the formats call on a
// meteo session: ascent numbering, the launch snapshot of the options, the
// pre-launch check, surface and local weather data, clearing, recalculation,
// titles and value pickers.
#include "application/appEvents.h"
#include "appCore/decodersRegistryInterface.h"
#include "appCore/formatServices.h"
#include "appCore/kvAppConfiguration.h"
#include "appCore/kvApplication.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/hwTunerBase.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/indexBasedExtendedData.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "platform/platformInfo.h"
#include "utilities/degMinSecText.h"
#include "utilities/sessionStateFlags.h"
#include "utilities/stringUtils.h"
#include "utilities/timeUtils.h"
#include "utilities/translationMarks.h"

#include <cmath>
#include <map>

namespace meteoSession {

using namespace sessionStates;

namespace {

constexpr double newAscentAfter = 5400.0; // s

using record_t = kvBaseTypes::zmTelemetryRecordStruct;
using valueD_t = MeteoSessionController::valueD_t;

valueD_t pick(double value, bool valid) {
    return valueD_t(value, valid);
}

} // namespace

void MeteoSessionController::updateAscentNumberPreview() {
    const double last = options_->getDouble("ascention.lasttime", 1.0);
    if (flightTimeNow() > last + newAscentAfter) {
        options_->setLLong("ascention.number", options_->getLLong("ascention.number.fix", int64_t(0)) + 1);
        options_->setLLong("ascention.try", 1);
    } else {
        options_->setLLong("ascention.try", options_->getLLong("ascention.try.fix", int64_t(0)) + 1);
        options_->setLLong("ascention.number", options_->getLLong("ascention.number.fix", int64_t(1)));
    }
}

void MeteoSessionController::fixAscentAtLaunch(const tableLock* held) {
    options_->setOverlayHolder({});
    const double now = flightTimeNow();
    options_->setLLong("exportUpdateNumber", 0);
    options_->setDouble("ascention.lasttime", now, false);
    options_->setLLong("ascention.number.fix", options_->getLLong("ascention.number", int64_t(1)));
    options_->setLLong("ascention.try.fix", options_->getLLong("ascention.try", int64_t(1)));
    auto snapshot = makeOptionsSnapshot();
    attachOptionsSnapshot(snapshot, held);
    std::shared_ptr<telemetryDataClass> table = telemetry_;
    if (table)
        copyDecoderTypeData(*table);
    if (snapshot && app_)
        snapshot->setString("app.runId", app_->getRunId(), false);
    if (table)
        sessionAttributes(*table).flyOutDate(kvUtils::dayStart(now), true);
    if (snapshot)
        snapshot->setString("operator.id",
                            appOptions_->getString(appOptions_->name() + ".operator.id", std::string()),
                            false);
    // The hardware log of this flight is kept.
    if (auto hardware = getHardware())
        hardware->setSondeLaunched(true);
    if (table) {
        sessionAttributes(*table).calcFlyStatistics(held, false);
        sessionAttributes(*table).setFlyUid(kvUtils::randomString(8) + "_" +
                                            std::to_string(platform::tickCountMs()));
    }
}

void MeteoSessionController::copyDecoderTypeData(telemetryDataClass& table) {
    kvApp::decodersRegistryInterface* registry = app_ ? app_->getDecodersRegistry() : nullptr;
    if (!registry)
        return;
    const std::string typeId = options_->getString("decoder", std::string());
    std::map<std::string, int64_t> codes;
    registry->fillCodes(typeId, codes);
    for (const auto& [key, code] : codes)
        sessionAttributes(table).sondeCode(key, code);
    if (auto target = table.options())
        registry->storeOptionsCopy(typeId, *target);
}

std::shared_ptr<kvOptions::kvOptionsHolder> MeteoSessionController::makeOptionsSnapshot() {
    std::vector<kvOptions::optionKeyPair_t> keys;
    if (app_ && app_->getConfiguration()) {
        auto descriptors = app_->getConfiguration()->getDescriptorsByUid(uid_, 1);
        if (descriptors) {
            auto flagged = descriptors->filterByFlags(4);
            if (flagged)
                keys = flagged->optionKeys();
        }
    }
    auto holder = options_->extractHolder(keys);
    if (!holder)
        holder = std::make_shared<kvOptions::kvOptionsHolder>(appOptions_->name(), app_);
    return holder;
}

void MeteoSessionController::attachOptionsSnapshot(
    const std::shared_ptr<kvOptions::kvOptionsHolder>& snapshot, const tableLock* held) {
    options_->setOverlayHolder(snapshot);
    if (telemetry_)
        telemetry_->setOptions(snapshot, held);
}

void MeteoSessionController::reattachDataOptions(const tableLock* held) {
    std::shared_ptr<telemetryDataClass> table = telemetry_;
    if (!table)
        return;
    options_->setOverlayHolder(table->options());
    table->refreshExtendedData(held);
    table->notifyDataChanged();
}

void MeteoSessionController::resetForNewSounding(const tableLock* held) {
    options_->setOverlayHolder({});
    if (telemetry_)
        telemetry_->clear(held);
    updateAscentNumberPreview();
    if (auto hardware = getHardware())
        hardware->setSondeLaunched(false);
}

bool MeteoSessionController::captureCheckValues() {
    std::shared_ptr<telemetryDataClass> table = telemetry_;
    return table && sessionAttributes(*table).captureCheckValues();
}

void MeteoSessionController::notifyStateChanged() {
    postStateEvent(false);
    completion_.updatePrompt();
    // In flight the station must not be powered off.
    auto controller = getStateController();
    if (auto tuner = getTuner(); controller && tuner)
        tuner->setPowerOffLock((controller->stateFlags() & sessionStates::stMayStopTask) ? 0 : 1);
}

void MeteoSessionController::checkBeforeStateSwitch(int32_t kind,
                                                    std::vector<sessionStates::stateCheckMessage_t>& out,
                                                    const std::string& target) {
    (void)kind;
    (void)target;
    record_t last;
    last.clear();
    if (!telemetry_ || !telemetry_->getRecord(last, -1, noLockHeld)) {
        out.push_back({1, KV_TR("meteoSession::MeteoSessionController", "No telemetry data")});
        return;
    }
    if (options_->getBool("prepare.errlim.use", true)) {
        const double limitT = options_->getDouble("prepare.errlim.temp", 1.2);
        const double limitH = options_->getDouble("prepare.errlim.humi", 15.0);
        const double surfaceT = options_->getDouble("surface.temp", 0.0);
        const double surfaceH = options_->getDouble("surface.humidity", 0.0);
        const auto& ht = last.humiTemp;
        if (!ht.temperatureNoRadCorrValid || !ht.humidityValid ||
            std::fabs(surfaceT - ht.temperatureNoRadCorr) >= limitT ||
            std::fabs(surfaceH - ht.humidity) >= limitH)
            out.push_back(
                {1, KV_TR("meteoSession::MeteoSessionController", "Bad sonde telemetry accuracy!")});
    }
    if (!last.raeValid && !last.coord.ecefValid)
        out.push_back(
            {4, KV_TR("meteoSession::MeteoSessionController", "No valid locations/position in telemetry")});
}

void MeteoSessionController::storeSondeInfo(const record_t& record) {
    using ext = kvBaseTypes::extendedTelemetryRecord;
    switch (record.extended.type) {
    case ext::typeCoeffA:
        options_->setDouble("probe.decoder.coef.A", record.extended.number(), false);
        break;
    case ext::typeCoeffB:
        options_->setDouble("probe.decoder.coef.B", record.extended.number(), false);
        break;
    case ext::typeCoeffC:
        options_->setDouble("probe.decoder.coef.C", record.extended.number(), false);
        break;
    case ext::typeManufDate:
        options_->setString("sonde.mfgdate", record.extended.toText(), false);
        break;
    case ext::typeSerial:
        options_->setString("sonde.serial", record.extended.toText(), false);
        break;
    case ext::typeSensorSerial:
        options_->setString("sonde.sensors.serial", record.extended.toText(), false);
        break;
    default:
        break;
    }
}

bool MeteoSessionController::applySurfaceData(bool checkOnly) {
    auto controller = getStateController();
    if (!controller || !(controller->stateFlags() & stPreparing))
        return false;
    if (checkOnly)
        return true;
    std::shared_ptr<telemetryDataClass> table = telemetry_;
    if (!table)
        return false;
    kvBaseTypes::zmLocalWeatherStationData_t reading;
    {
        const auto lock = table->lockRead();
        if (table->localWeather().records().empty())
            return false;
        reading = table->localWeather().records().back();
    }
    std::shared_ptr<kvOptions::optionsInterface> target = table->options();
    if (!target)
        target = options_;
    if (reading.pressureMeasuredValid)
        target->setDouble("surface.pressure", reading.pressureMeasured, false);
    if (reading.temperatureValid)
        target->setDouble("surface.temp", reading.temperature, false);
    if (reading.humidityValid)
        target->setDouble("surface.humidity", reading.humidity, false);
    if (reading.wind.speedValid)
        target->setDouble("surface.wind.speed", reading.wind.speed, false);
    if (reading.wind.dirGradValid)
        target->setDouble("surface.wind.dir", reading.wind.dirGrad, false);
    return true;
}

void MeteoSessionController::putLocalWeather(kvBaseTypes::zmLocalWeatherStationData_t& reading,
                                             const std::string& sourceName) {
    if (!reading.systemTimeValid) {
        reading.systemTime = wallClockNow();
        reading.systemTimeValid = true;
    }
    if (reading.pressureMeasuredValid != reading.pressureCalcValid) {
        if (reading.pressureMeasuredValid) {
            reading.pressureCalc = reading.pressureMeasured;
            reading.pressureCalcValid = true;
        } else {
            reading.pressureMeasured = reading.pressureCalc;
            reading.pressureMeasuredValid = true;
        }
    }
    auto& wind = reading.wind;
    if (wind.speedValid && (wind.dirGradValid || wind.dirRadValid)) {
        if (!wind.dirRadValid) {
            wind.dirRad = wind.dirGrad * 0.017453292519943295;
            wind.dirRadValid = true;
        }
        if (!wind.speedNorthValid || !wind.speedEastValid) {
            wind.speedNorth = wind.speed * std::cos(wind.dirRad);
            wind.speedEast = wind.speed * std::sin(wind.dirRad);
            wind.speedNorthValid = wind.speedEastValid = true;
        }
    }
    reading.setSourceName(sourceName);
    std::shared_ptr<telemetryDataClass> table = telemetry_;
    auto controller = getStateController();
    if (table && controller && (controller->stateFlags() & stStoresLocalWeather))
        table->appendLocalWeather(reading, sourceName);
}

int64_t MeteoSessionController::getStableEndIndex() {
    std::shared_ptr<telemetryDataClass> table = telemetry_;
    if (!table)
        return -1;
    return getStableEndIndex(table->lockRead());
}

int64_t MeteoSessionController::getStableEndIndex(const tableLock& held) {
    std::shared_ptr<telemetryDataClass> table = telemetry_;
    if (!table)
        return -1;
    const tableSection section(*table, &held);
    const int64_t end = table->endIndex();
    const int64_t begin = table->beginIndex();
    if (currentStateFlags() & stCompleted)
        return end;
    return end - stableEndMargin() >= begin ? end - stableEndMargin() : begin;
}

bool MeteoSessionController::clearSessionData(bool force, bool checkOnly) {
    if (!force && !(currentStateFlags() & stMayClearData))
        return false;
    if (checkOnly)
        return true;
    std::shared_ptr<telemetryDataClass> table = telemetry_;
    if (!table)
        return false;
    return table->doClear(table->lockWrite());
}

bool MeteoSessionController::recalcProcessedData(bool force, bool checkOnly, uint32_t handlerMask) {
    if (!force && !(currentStateFlags() & stMayClearData))
        return false;
    if (checkOnly)
        return true;
    std::shared_ptr<telemetryDataClass> table = telemetry_;
    return table && processing_.reprocessFlightRange(*table, handlerMask, noLockHeld);
}

void MeteoSessionController::resetSpecPoints(const std::string& name) {
    std::shared_ptr<telemetryDataClass> table = telemetry_;
    if (!table)
        return;
    const auto lock = table->lockWrite();
    if (auto* container = table->findExtendedData(name)) {
        container->keepLockedOnly();
        table->notifyDataChanged();
    }
}

void MeteoSessionController::recalcSpecPoints(const std::string& name) {
    std::shared_ptr<telemetryDataClass> table = telemetry_;
    if (!table)
        return;
    const bool isFinal = currentStateFlags() & stCompleted;
    const auto lock = table->lockWrite();
    if (auto* container = table->findExtendedData(name)) {
        const int64_t to = isFinal ? table->endIndex() : getStableEndIndex(lock);
        if (to >= 0)
            container->processDataToIdx(static_cast<size_t>(to), isFinal);
        table->notifyDataChanged();
    }
}

bool MeteoSessionController::loadDataFile(const std::string& fileName) {
    if (!(currentStateFlags() & stMayLoadFile))
        return false;
    kvApp::formatServices* formats = app_ ? app_->getFormatServices() : nullptr;
    const auto self = sharedSelf();
    return formats && self && formats->loadDataFile(self, fileName);
}

std::string MeteoSessionController::getTitle() const {
    const std::string name = options_->getString("msname", std::string());
    if (!name.empty())
        return name;
    std::string text =
        app_ ? app_->translate(KV_TR("meteoSession::MeteoSessionController", "Meteo session %1"))
             : "Meteo session %1";
    const std::string number = std::to_string(index_ + 1);
    for (size_t at = text.find("%1"); at != std::string::npos; at = text.find("%1", at + number.size()))
        text.replace(at, 2, number);
    return text;
}

std::string MeteoSessionController::formatDegMinSec(double value, const std::string& negativePrefix,
                                                    const std::string& positivePrefix) {
    return kvUtils::degMinSecText(value, negativePrefix, positivePrefix);
}

valueD_t MeteoSessionController::pickHeight(const record_t& r) {
    if (r.coordFilt.geopotentialHeightValid)
        return pick(r.coordFilt.geopotentialHeight, true);
    if (r.coordFilt.heightCorrectedValid)
        return pick(r.coordFilt.heightCorrected, true);
    return pick(r.coord.heightCorrected, r.coord.heightCorrectedValid);
}

valueD_t MeteoSessionController::pickTemperature(const record_t& r) {
    if (r.humiTempFilt.temperatureValid)
        return pick(r.humiTempFilt.temperature, true);
    return pick(r.humiTemp.temperature, r.humiTemp.temperatureValid);
}

valueD_t MeteoSessionController::pickHumidity(const record_t& r) {
    if (r.humiTempFilt.humidityValid)
        return pick(r.humiTempFilt.humidity, true);
    return pick(r.humiTemp.humidity, r.humiTemp.humidityValid);
}

valueD_t MeteoSessionController::pressureOf(const record_t& r) {
    return pick(r.pressureCalc, r.pressureCalcValid);
}

valueD_t MeteoSessionController::pickWindSpeed(const record_t& r) {
    if (r.windFilt.speedValid)
        return pick(r.windFilt.speed, true);
    return pick(r.wind.speed, r.wind.speedValid);
}

valueD_t MeteoSessionController::pickWindDirection(const record_t& r) {
    if (r.windFilt.dirGradValid)
        return pick(r.windFilt.dirGrad, true);
    return pick(r.wind.dirGrad, r.wind.dirGradValid);
}

valueD_t MeteoSessionController::pickVerticalVelocity(const record_t& r) {
    if (r.verticalVelocityFiltValid)
        return pick(r.verticalVelocityFilt, true);
    return pick(r.verticalVelocity, r.verticalVelocityValid);
}

valueD_t MeteoSessionController::pickLatitude(const record_t& r) {
    if (r.coordFilt.wgs84Valid)
        return pick(r.coordFilt.wgs84.lat, true);
    return pick(r.coord.wgs84.lat, r.coord.wgs84Valid);
}

valueD_t MeteoSessionController::pickLongitude(const record_t& r) {
    if (r.coordFilt.wgs84Valid)
        return pick(r.coordFilt.wgs84.lon, true);
    return pick(r.coord.wgs84.lon, r.coord.wgs84Valid);
}

} // namespace meteoSession
