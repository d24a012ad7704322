#include "dataContainers/groundInversions.h"

#include "logControl/processLogger.h"
#include "dataContainers/littleEndianStream.h"
#include "dataContainers/telemetryDataStream.h"

#include <algorithm>
#include <bit>
#include <cstring>

KV_LOG_GROUP("idsINV", "Indexed ground inversions", 6);

namespace meteoSession {

namespace {
constexpr double bottomHeightLimit = 6000.0;
constexpr double minThickness = 50.0;
constexpr double minRise = 0.1;

} // namespace

void idxOngroundInversions::clear() {
    list().clear();
    scanPosition_ = 0;
}

std::unique_ptr<indexBasedExtendedDataBase>
idxOngroundInversions::createNew(telemetryDataClass* table) const {
    return std::make_unique<idxOngroundInversions>(table);
}

void idxOngroundInversions::saveWalkState(std::vector<char>& out) const {
    tableStream::putInt32(out, static_cast<int32_t>(scanPosition_));
}

bool idxOngroundInversions::loadWalkState(std::istream& in, uint32_t size) {
    // A file without it: the scan goes on above the loaded layers.
    if (size == 0)
        return true;
    int32_t position = 0;
    if (size != 4 || !tableStream::readInt32(in, position))
        return false;
    if (position < 0 || static_cast<size_t>(position) > tableRecordCount())
        return false;
    scanPosition_ = static_cast<size_t>(position);
    return true;
}

void idxOngroundInversions::reprocessRange(size_t from, size_t to) {
    const bool touched = std::any_of(list().begin(), list().end(),
                                     [&](const entry_t& e) { return e.first >= from && e.first <= to; });
    if (!touched)
        return;
    clear();
    processDataToIdx(to, true);
}

void idxOngroundInversions::processDataToIdx(size_t end, bool) {
    specPointRecords* recs = records();
    if (!recs)
        return;
    const size_t count = recs->recordCount();
    auto tValid = [&](size_t r) { return recs->record(r).humiTempFilt.temperatureValid; };
    auto hValid = [&](size_t r) { return recs->record(r).coordFilt.geopotentialHeightValid; };
    auto T = [&](size_t r) { return recs->record(r).humiTempFilt.temperature; };
    auto H = [&](size_t r) { return recs->record(r).coordFilt.geopotentialHeight; };

    size_t pos = std::max(scanPosition_, count ? recs->beginIndex() : 0);
    while (pos <= end && pos < count) {
        if (!tValid(pos) || !hValid(pos)) {
            ++pos;
            continue;
        }
        if (H(pos) > bottomHeightLimit) {
            scanPosition_ = pos;
            return;
        }
        if (pos + 1 >= count || !tValid(pos + 1)) {
            ++pos;
            continue;
        }
        if (T(pos + 1) > T(pos)) {
            size_t top = 0;
            bool found = false;
            for (size_t j = pos + 1; j + 1 <= end && j + 1 < count; ++j)
                if (hValid(j) && tValid(j) && tValid(j + 1) && T(j) > T(j + 1)) {
                    top = j;
                    found = true;
                    break;
                }
            if (!found)
                return; // the bottom is examined again once its top is in the data
            // A scan over a range already listed (e.g. after a recovery load) must not list it twice.
            const bool known = !list().empty() && list().back().first >= pos;
            if (!known && H(top) - H(pos) > minThickness && T(top) - T(pos) > minRise)
                list().emplace_back(pos, onGroundInversion_t{top});
            scanPosition_ = top + 1;
            pos = top + 1;
            continue;
        }
        scanPosition_ = pos + 1;
        ++pos;
    }
}

bool idxOngroundInversions::save(std::ostream& out, int32_t& bytes, int32_t& count) {
    writeLE<int16_t>(out, streamVersion);
    int32_t written = 0;
    for (const auto& e : list()) {
        if (!out)
            break;
        writeLE<uint32_t>(out, static_cast<uint32_t>(e.first));
        writeLE<uint32_t>(out, static_cast<uint32_t>(e.second.topIndex));
        if (out)
            ++written;
    }
    count = written;
    bytes = 2 + 8 * written;
    return static_cast<bool>(out);
}

bool idxOngroundInversions::load(std::istream& in, uint32_t size, uint32_t count) {
    clear();
    if (size < 2)
        return false;
    int16_t version = 0;
    if (!readLE(in, version))
        return false;
    if (version != streamVersion) {
        clear();
        return false;
    }
    const uint32_t complete = (size - 2) / 8;
    const specPointRecords* recs = records();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t bottom = 0, top = 0;
        bool ok = i < complete && readLE(in, bottom) && readLE(in, top);
        // Layers come bottom up, each above the one before, within the records.
        ok = ok && bottom < top && (list().empty() || bottom > list().back().second.topIndex) &&
             (!recs || top < recs->recordCount());
        if (!ok) {
            clear();
            return false;
        }
        list().emplace_back(bottom, onGroundInversion_t{top});
    }
    // Go on scanning above what was loaded, so the loaded layers are not listed again.
    if (!list().empty())
        scanPosition_ = std::max(list().back().first, list().back().second.topIndex) + 1;
    return true;
}

} // namespace meteoSession
