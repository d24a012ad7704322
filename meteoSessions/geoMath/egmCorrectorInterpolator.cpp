#include "meteoSessions/geoMath/egmCorrectorInterpolator.h"

#include "debugging/logControl/processLogger.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>

KV_LOG_GROUP("egmin", "EGM interpolator", 4);

namespace egm2008 {

namespace {

uint32_t swapBytes(uint32_t v) {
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
    try {
        load(path);
    } catch (const std::exception& e) {
        // Out of memory for the grid: serve no rows rather than fail start-up.
        KVLOG_E << "EGM grid not loaded: " << e.what();
        grid_.clear();
        grid_.shrink_to_fit();
        rows_ = nullptr;
        rowsLoaded_ = 0;
    }
}

void correctorInterpolator::load(const std::string& path) {
    if (!(gridStep_ > 0) || columns_ < 1 || lastRowIndex_ < 0) {
        KVLOG_E << "Invalid EGM grid step " << gridStep_ * 60.0f << " arc minutes";
        KVLOG_I << "Opening egm file result "
                << "FAIL";
        return;
    }
    const size_t rowBytes = static_cast<size_t>(rowLength_) * 4;
    const size_t maxRows = static_cast<size_t>(lastRowIndex_) + 1;
    if constexpr (std::endian::native == std::endian::little) {
        if (mapping_.open(path)) {
            KVLOG_I << "Opening egm file result OK";
            const size_t rows = std::min(mapping_.size() / rowBytes, maxRows);
            warnShortFile(rows, maxRows);
            rows_ = reinterpret_cast<const float*>(mapping_.data());
            rowsLoaded_ = static_cast<int>(rows);
            return;
        }
    }

    std::ifstream in(path, std::ios::binary);
    KVLOG_I << "Opening egm file result " << (in.is_open() ? "OK" : "FAIL");
    if (!in.is_open())
        return;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    in.seekg(0, std::ios::beg);
    if (size < 0)
        return;
    const size_t rows = std::min(static_cast<size_t>(size) / rowBytes, maxRows);
    warnShortFile(rows, maxRows);
    grid_.resize(rows * static_cast<size_t>(rowLength_));
    if (rows > 0 &&
        !in.read(reinterpret_cast<char*>(grid_.data()), static_cast<std::streamsize>(rows * rowBytes))) {
        KVLOG_E << "EGM file read failed";
        grid_.clear();
        grid_.shrink_to_fit();
        return;
    }
    fromLittleEndian(grid_.data(), grid_.size());
    rows_ = grid_.data();
    rowsLoaded_ = static_cast<int>(rows);
}

void correctorInterpolator::warnShortFile(size_t rows, size_t maxRows) const {
    if (rows < maxRows)
        KVLOG_W << "EGM file holds " << rows << " complete rows of " << maxRows
                << "; the missing rows give no correction";
}

const float* correctorInterpolator::getRow(int row) const {
    if (row < 0 || row >= rowsLoaded_)
        return nullptr;
    return rows_ + static_cast<size_t>(row) * static_cast<size_t>(rowLength_);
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

} // namespace egm2008
