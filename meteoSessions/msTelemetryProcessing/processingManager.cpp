#include "meteoSessions/msTelemetryProcessing/processingManager.h"

#include "logControl/processLogger.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/indexBasedExtendedData.h"
#include "dataContainers/telemetryDataClass.h"
#include "geoMath/geoUtils.h"
#include "meteoSessions/msTelemetryProcessing/handlers/handlerCoordsFilter.h"
#include "meteoSessions/msTelemetryProcessing/handlers/handlerDewPointRadCorr.h"
#include "meteoSessions/msTelemetryProcessing/handlers/handlerFlyTime.h"
#include "meteoSessions/msTelemetryProcessing/handlers/handlerHumTempFilters.h"
#include "meteoSessions/msTelemetryProcessing/handlers/handlerPressure.h"
#include "meteoSessions/msTelemetryProcessing/handlers/handlerWgsHeights.h"
#include "meteoSessions/msTelemetryProcessing/handlers/handlerWindSpeed.h"
#include "meteoSessions/msTelemetryProcessing/processingRequests.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"

#include <algorithm>
#include <exception>

KV_LOG_GROUP("tmHndPMgr", "Telemetry preocessing manager", 4);

namespace meteoSession::telemetryProcessing {

namespace {

template <class Handler, class... Args>
void appendHandler(processingManager::chain_t& chain, Args&&... args) {
    chain.emplace_back(static_cast<int32_t>(Handler::flagMask()),
                       std::make_unique<Handler>(std::forward<Args>(args)...));
}

} // namespace

processingManager::processingManager(MeteoSessionController* session) {
    appendHandler<handlerFlyTime>(chain_);
    appendHandler<handlerCoordsFilter>(chain_, session);
    appendHandler<handlerWgsCalculator>(chain_);
    appendHandler<handlerEgmCorrector>(chain_, session);
    appendHandler<handlerWindSpeed>(chain_, session);
    appendHandler<handlerHumiFiltering>(chain_);
    appendHandler<handlerTempFiltering>(chain_);
    appendHandler<handlerDewPointRadCorr>(chain_, session);
    appendHandler<handlerPressure>(chain_, session);
}

processingManager::processingManager(chain_t chain) : chain_(std::move(chain)) {}

processingManager::~processingManager() = default;

void processingManager::doCascadeProcessing(telemetryDataClass& data, int32_t& from, int32_t& to,
                                            const tableLock& held) {
    const tableSection section(data, &held, tableLock::access_t::write);
    auto& records = data.telemetry().records();
    for (int pass = 0; pass < maxPasses; ++pass) {
        bool changed = false;
        for (auto& [signedMask, handler] : chain_) {
            const auto mask = static_cast<uint32_t>(signedMask);
            const int32_t n = static_cast<int32_t>(records.size());
            if (from < 0)
                from = 0;
            if (n == 0)
                return;
            if (from >= n)
                from = n - 1;
            if (to < from)
                to = from;
            if (to >= n)
                to = n - 1;

            int32_t start = from + 1;
            int32_t end = to - 1;
            auto asked = [&](int32_t i) { return hasRequest(records[i].recalcFlags, mask); };
            if (asked(from)) {
                start = from;
                while (start > 0 && asked(start - 1))
                    --start;
            }
            if (asked(to)) {
                end = to;
                while (end < n - 1 && asked(end + 1))
                    ++end;
            }

            auto due = [&](int32_t i) { return !data.isRecordLocked(i) && asked(i); };
            while (start <= end && !due(start))
                ++start;
            while (end >= start && !due(end))
                --end;
            if (start > end)
                continue;

            bool result = false;
            try {
                result = handler->telemetryProcessing(data, start, end);
            } catch (const std::exception& e) {
                KVLOGO_E << "Exception in telemetry processing handler \"" << handler->handlerName()
                         << "\", from = " << static_cast<uint32_t>(start)
                         << ", to = " << static_cast<uint32_t>(end);
                KVLOGO_D << "Handler \"" << handler->handlerName() << "\" failed: " << e.what();
                continue;
            } catch (...) {
                KVLOGO_E << "Exception in telemetry processing handler \"" << handler->handlerName()
                         << "\", from = " << static_cast<uint32_t>(start)
                         << ", to = " << static_cast<uint32_t>(end);
                continue;
            }
            if (result) {
                from = std::min(from, start);
                to = std::max(to, end);
                changed = true;
            }
        }
        // The handlers may not have shrunk the table, but stay inside it anyway.
        const int32_t n = static_cast<int32_t>(records.size());
        for (int32_t i = std::max(from, 0); i < to && i < n; ++i)
            dropRequests(records[i].recalcFlags, reqNewRecord);
        if (!changed)
            break;
    }
}

void processingManager::processNewRecords(telemetryDataClass& data, const tableLock* held) {
    const tableSection section(data, held, tableLock::access_t::write);
    const size_t n = data.recordCount();
    if (n == 0)
        return;
    int32_t from = static_cast<int32_t>(n - 1);
    int32_t to = from;
    doCascadeProcessing(data, from, to, section.lock());
}

void processingManager::recalculateAll(telemetryDataClass& data, const tableLock* held) {
    const tableSection section(data, held, tableLock::access_t::write);
    auto& records = data.telemetry().records();
    if (records.empty())
        return;
    for (auto& record : records)
        addRequests(record.recalcFlags, reqFlightTime);
    int32_t from = 0;
    int32_t to = static_cast<int32_t>(records.size() - 1);
    doCascadeProcessing(data, from, to, section.lock());
    data.resetExtendedProcessing(&section.lock());
}

bool processingManager::reprocessFlightRange(telemetryDataClass& data, uint32_t bits, const tableLock* held) {
    const tableSection section(data, held, tableLock::access_t::write);
    auto& records = data.telemetry().records();
    if (records.empty())
        return false;
    int32_t from = data.beginIndex();
    int32_t to = data.endIndex();
    for (int32_t i = from; i <= to && i < static_cast<int32_t>(records.size()); ++i)
        addRequests(records[i].recalcFlags, bits);
    doCascadeProcessing(data, from, to, section.lock());
    for (const auto& container : data.extendedData()) {
        if (container)
            container->reprocessRange(static_cast<size_t>(from), static_cast<size_t>(to));
    }
    data.notifyDataChanged();
    return true;
}

void processingManager::prepareNewRecord(kvBaseTypes::zmTelemetryRecordStruct& record) {
    auto& raw = record.humiTemp;
    auto& filt = record.humiTempFilt;
    filt.humidity = raw.humidity;
    filt.humidityValid = raw.humidityValid;
    // Both working temperatures come from the raw value without radiation
    // correction: the corrected raw value is only made by the chain.
    filt.temperature = raw.temperatureNoRadCorr;
    filt.temperatureValid = raw.temperatureNoRadCorrValid;
    filt.temperatureNoRadCorr = raw.temperatureNoRadCorr;
    filt.temperatureNoRadCorrValid = raw.temperatureNoRadCorrValid;
    filt.dewPoint = raw.dewPoint;
    filt.dewPointValid = raw.dewPointValid;

    auto& coord = record.coord;
    if (coord.ecefValid)
        coord.wgs84Valid = geoUtils::ecef_to_wgs84(coord.ecef, coord.wgs84);
    if (coord.wgs84Valid) {
        coord.heightCorrected = coord.wgs84.alt;
        coord.heightCorrectedValid = true;
        coord.geopotentialHeight = coord.wgs84.alt;
        coord.geopotentialHeightValid = true;
    }
    record.coordFilt = coord;
}

void processingManager::changeSurfacePressure(double pressure, telemetryDataClass* data,
                                              MeteoSessionController* session, processingManager* manager) {
    if (!data)
        return;
    if (!manager && session)
        manager = &session->getProcessingManager();
    const auto lock = data->lockWrite();
    if (auto holder = data->options())
        holder->setDouble("surface.pressure", pressure, false);
    if (session) {
        if (auto options = session->getOptions())
            options->setDouble("surface.pressure", pressure, false);
    }
    auto& records = data->telemetry().records();
    if (records.empty())
        return;
    if (manager) {
        manager->reprocessFlightRange(*data, reqPressure, &lock);
        return;
    }
    const int32_t from = data->beginIndex();
    const int32_t to = data->endIndex();
    for (int32_t i = from; i <= to && i < static_cast<int32_t>(records.size()); ++i)
        addRequests(records[i].recalcFlags, reqPressure);
}

} // namespace meteoSession::telemetryProcessing
