#pragma once
// A locator device for tests: angles, range and the device-to-geographic
// offset are set by the test; each stays invalid until it is set.
#include "hardware/hwLocatorBase.h"

#include <cmath>
#include <mutex>
#include <optional>
#include <string>

namespace kvTest {

class testLocator : public hardware::hwLocatorBase {
public:
    explicit testLocator(std::string name = "loc0",
                         std::weak_ptr<hardware::zmBaseStationHardware> hardware = {})
        : hwLocatorBase(std::move(name), std::move(hardware)) {}

    void setMeasured(std::optional<double> rangeM, std::optional<double> azimuth,
                     std::optional<double> elevation) {
        std::lock_guard lock(mutex_);
        range_ = rangeM;
        azimuth_ = azimuth;
        elevation_ = elevation;
    }
    // Geographic = device + offset.
    void setOffsets(double azimuthOffset, double elevationOffset) {
        std::lock_guard lock(mutex_);
        azimuthOffset_ = azimuthOffset;
        elevationOffset_ = elevationOffset;
        converts_ = true;
    }

    vDouble getAzimuth() const override { return get(azimuth_); }
    vDouble getElevation() const override { return get(elevation_); }
    vDouble range() const override { return get(range_); }
    vDouble deviceToGeoAzimuth(double azimuth, double) const override {
        std::lock_guard lock(mutex_);
        if (!converts_)
            return {};
        return {std::fmod(azimuth + azimuthOffset_ + 360.0, 360.0)};
    }
    vDouble deviceToGeoElevation(double elevation) const override {
        std::lock_guard lock(mutex_);
        if (!converts_)
            return {};
        return {elevation + elevationOffset_};
    }

private:
    vDouble get(const std::optional<double>& v) const {
        std::lock_guard lock(mutex_);
        return v ? vDouble(*v) : vDouble();
    }

    mutable std::mutex mutex_;
    std::optional<double> range_, azimuth_, elevation_;
    double azimuthOffset_ = 0, elevationOffset_ = 0;
    bool converts_ = false;
};

} // namespace kvTest
