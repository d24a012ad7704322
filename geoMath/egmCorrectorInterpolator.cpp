#include "geoMath/egmCorrectorInterpolator.h"

#include "logControl/processLogger.h"
#include "platform/ownFiles.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <system_error>
#include <vector>

KV_LOG_GROUP("egmin", "EGM interpolator", 4);

namespace egm2008 {

namespace {

// Only a big-endian machine calls it.
[[maybe_unused]] uint32_t swapBytes(uint32_t v) {
    return (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
}

// The file stores little-endian floats.
void fromLittleEndian(float* values, size_t count) {
    if constexpr (std::endian::native == std::endian::big) {
        for (size_t i = 0; i < count; ++i) {
            uint32_t raw;
            std::memcpy(&raw, &values[i], 4);
            raw = swapBytes(raw);
            std::memcpy(&values[i], &raw, 4);
        }
    }
}

void toLittleEndian(float* values, size_t count) {
    fromLittleEndian(values, count);
}

uint32_t littleEndianU32(const unsigned char* b) {
    return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) |
           (static_cast<uint32_t>(b[2]) << 16) | (static_cast<uint32_t>(b[3]) << 24);
}

// Both framing fields of a row as read from the file hold the byte count of
// its values; anything else is a grid of another step or layout, which would
// be misread.
bool framingFits(const unsigned char* row, int columns) {
    const uint32_t expected = static_cast<uint32_t>(columns) * 4u;
    const size_t closing = (static_cast<size_t>(columns) + 1) * 4;
    return littleEndianU32(row) == expected && littleEndianU32(row + closing) == expected;
}

} // namespace

gridGeometry_t gridGeometry(float stepMinutes) {
    gridGeometry_t g;
    g.gridStep = stepMinutes / 60.0f;
    g.columns = static_cast<int>(21600.0f / stepMinutes);
    g.rowLength = g.columns + 2;
    g.lastRowIndex = static_cast<int>(10800.0f / stepMinutes);
    return g;
}

correctorInterpolator::correctorInterpolator(const std::string& path, float stepMinutes) {
    const gridGeometry_t g = gridGeometry(stepMinutes);
    gridStep_ = g.gridStep;
    columns_ = g.columns;
    rowLength_ = g.rowLength;
    lastRowIndex_ = g.lastRowIndex;
    KVLOG_I << "Opening egm file:" << path;
    open(path);
}

correctorInterpolator::~correctorInterpolator() = default;

void correctorInterpolator::open(const std::string& path) {
    if (!(gridStep_ > 0) || columns_ < 1 || lastRowIndex_ < 0) {
        KVLOG_E << "Invalid EGM grid step " << gridStep_ * 60.0f << " arc minutes";
        KVLOG_I << "Opening egm file result "
                << "FAIL";
        return;
    }
    path_ = path;
    file_.open(path, std::ios::binary);
    platform::keepFromChildren(*file_.rdbuf());
    KVLOG_I << "Opening egm file result " << (file_.is_open() ? "OK" : "FAIL");
    if (!file_.is_open())
        return;
    file_.seekg(0, std::ios::end);
    const std::streamoff size = file_.tellg();
    if (size < 0)
        return;
    const size_t rowBytes = static_cast<size_t>(rowLength_) * 4;
    const size_t maxRows = static_cast<size_t>(lastRowIndex_) + 1;
    size_t rows = std::min(static_cast<size_t>(size) / rowBytes, maxRows);
    if (rows > 0) {
        std::vector<unsigned char> first(rowBytes);
        file_.seekg(0);
        if (!file_.read(reinterpret_cast<char*>(first.data()), static_cast<std::streamsize>(rowBytes)) ||
            !framingFits(first.data(), columns_)) {
            KVLOG_E << "EGM file " << path << " is not a grid of " << gridStep_ * 60.0f
                    << " arc minutes (row framing differs); no correction from it";
            rows = 0;
        }
    }
    if (rows < maxRows)
        KVLOG_W << "EGM file holds " << rows << " complete rows of " << maxRows
                << "; the missing rows give no correction";
    rowPtrs_ = std::make_unique<std::atomic<const float*>[]>(rows);
    rowStore_.resize(rows);
    rowsLoaded_ = static_cast<int>(rows);
}

// A station looks up a few rows near its position again and again: each row
// is read once, on first use, and kept. Once read, a row is reached without a
// lock.
const float* correctorInterpolator::getRow(int row) const {
    if (row < 0 || row >= rowsLoaded_)
        return nullptr;
    if (const float* ready = rowPtrs_[row].load(std::memory_order_acquire))
        return ready;
    std::lock_guard lock(loadMutex_);
    if (const float* ready = rowPtrs_[row].load(std::memory_order_relaxed))
        return ready;
    const size_t count = static_cast<size_t>(rowLength_);
    std::unique_ptr<float[]> values(new (std::nothrow) float[count]);
    if (!values)
        return nullptr;
    const auto readRow = [&] {
        file_.clear();
        file_.seekg(static_cast<std::streamoff>(row) * static_cast<std::streamoff>(count * 4));
        return static_cast<bool>(
            file_.read(reinterpret_cast<char*>(values.get()), static_cast<std::streamsize>(count * 4)));
    };
    // A file changed under the running program reads short; one replaced by a
    // new file is found by opening the path again. Either way the row is not
    // served now and is tried again on the next lookup.
    if (!readRow()) {
        file_.close();
        file_.open(path_, std::ios::binary);
        if (!readRow()) {
            KVLOG_E << "EGM file read failed at row " << row;
            return nullptr;
        }
    }
    if (!framingFits(reinterpret_cast<const unsigned char*>(values.get()), columns_)) {
        KVLOG_E << "EGM file row " << row << " has a wrong framing";
        return nullptr;
    }
    fromLittleEndian(values.get(), count);
    const float* ready = values.get();
    rowStore_[static_cast<size_t>(row)] = std::move(values);
    rowPtrs_[row].store(ready, std::memory_order_release);
    return ready;
}

bool correctorInterpolator::calcValue(float lat, float lon, float& value) const {
    value = 0;
    if (!std::isfinite(lat) || !std::isfinite(lon)) {
        KVLOG_W << "Invalid lat idx, correction value not calculated";
        return false;
    }
    const float step = gridStep_;
    float colat = 90.0f - lat;
    if (colat < 0)
        colat = 180.0f - std::fmod(180.0f - colat, 180.0f);
    else if (colat > 180.0f)
        colat = std::fmod(colat, 180.0f);
    float lambda = lon;
    if (lambda < 0)
        lambda = 360.0f - std::fmod(360.0f - lambda, 360.0f);
    else if (lambda > 360.0f)
        lambda = std::fmod(lambda, 360.0f);

    const int r = static_cast<int>(colat / step);
    if (r < 0 || r > lastRowIndex_) {
        KVLOG_W << "Invalid lat idx, correction value not calculated";
        return false;
    }
    const float* north = getRow(r);
    if (!north) {
        KVLOG_W << "null row, correction value not calculated";
        return false;
    }
    const float* south = r + 1 <= lastRowIndex_ ? getRow(r + 1) : nullptr;

    // Row position p holds column p - 1; column == columns_ wraps to column 0.
    int k = static_cast<int>((step + lambda) / step);
    if (k < 1)
        k = 1;
    else if (k > columns_)
        k = columns_;
    const int westPos = k;
    const int eastPos = k + 1 > columns_ ? 1 : k + 1;
    float dx = (step + lambda) - static_cast<float>(k) * step;
    if (dx < 0)
        dx = 0;
    else if (dx > step)
        dx = step;

    const float vN = (north[eastPos] * dx + (step - dx) * north[westPos]) / step;
    value = vN;
    if (south) {
        const float vS = (south[eastPos] * dx + (step - dx) * south[westPos]) / step;
        float dy = colat - static_cast<float>(r) * step;
        if (dy < 0)
            dy = 0;
        else if (dy > step)
            dy = step;
        value = (vS * dy + vN * (step - dy)) / step;
    }
    KVLOG_V << "Correction value calculated: "
            << "  lat = " << colat << "  lon = " << lambda << "  corr_val = " << value;
    return true;
}

bool writeGridFile(const std::string& path, float stepMinutes, const undulationSampler& sampler,
                   std::string& error) {
    const gridGeometry_t g = gridGeometry(stepMinutes);
    if (!(g.gridStep > 0) || g.columns < 1 || g.lastRowIndex < 0) {
        error = "invalid grid step";
        return false;
    }
    const std::string tmpPath = path + ".tmp";
    std::FILE* out = std::fopen(tmpPath.c_str(), "wb");
    if (!out) {
        error = "cannot create " + tmpPath + ": " + std::strerror(errno);
        return false;
    }
    // Framing fields carry the byte count of the row's data, as the
    // record markers of the published grid do.
    const uint32_t marker = static_cast<uint32_t>(g.columns) * 4u;
    std::vector<float> row(static_cast<size_t>(g.rowLength));
    std::memcpy(&row[0], &marker, 4);
    std::memcpy(&row[static_cast<size_t>(g.columns) + 1], &marker, 4);
    toLittleEndian(&row[0], 1);
    toLittleEndian(&row[static_cast<size_t>(g.columns) + 1], 1);
    bool ok = true;
    for (int r = 0; r <= g.lastRowIndex && ok; ++r) {
        const double lat = 90.0 - static_cast<double>(r) * stepMinutes / 60.0;
        for (int c = 0; c < g.columns; ++c)
            row[static_cast<size_t>(c) + 1] = sampler(lat, static_cast<double>(c) * stepMinutes / 60.0);
        toLittleEndian(&row[1], static_cast<size_t>(g.columns));
        ok = std::fwrite(row.data(), 4, row.size(), out) == row.size();
    }
    if (std::fflush(out) != 0)
        ok = false;
    if (std::fclose(out) != 0)
        ok = false;
    if (!ok) {
        error = "cannot write " + tmpPath + ": " + std::strerror(errno);
        std::remove(tmpPath.c_str());
        return false;
    }
    std::error_code ec;
    std::filesystem::rename(tmpPath, path, ec);
    if (ec) {
        error = "cannot rename " + tmpPath + " to " + path + ": " + ec.message();
        std::remove(tmpPath.c_str());
        return false;
    }
    return true;
}

double correctorInterpolator::seaLevelHeight(double wgs84, double lat, double lon) const {
    float undulation = 0;
    if (!calcValue(static_cast<float>(lat), static_cast<float>(lon), undulation))
        return wgs84;
    return wgs84 - undulation;
}

} // namespace egm2008
