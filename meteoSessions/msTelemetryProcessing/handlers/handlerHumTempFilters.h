#pragma once
// Smoothing of the sonde's relative humidity and temperature: a penalized
// regression spline against the reference time over a sliding window of
// usable records, written into the filtered columns.
#include "meteoSessions/msTelemetryProcessing/handlers/penalisedSpline.h"
#include "meteoSessions/msTelemetryProcessing/processingRequests.h"
#include "meteoSessions/msTelemetryProcessing/telemetryHandlerBase.h"

#include <cstdint>
#include <string>
#include <vector>

namespace kvBaseTypes {
struct zmTelemetryRecordStruct;
}

namespace meteoSession::telemetryProcessing {

// The sliding-window engine shared by the humidity and temperature filters;
// the derived class names its input and output fields.
class handlerScalarFilterBase : public telemetryHandlerBase {
public:
    bool telemetryProcessing(telemetryDataClass& data, int32_t& from, int32_t& to) override;
    const std::string& handlerName() const override { return name_; }

    // Range preparation and the filtering steps; from may move down, to is
    // clamped to the last record.
    void filterWindow(telemetryDataClass& data, int32_t& from, int32_t& to);

    double penalty() const { return penalty_; }
    int32_t windowSize() const { return windowSize_; }
    int32_t margin() const { return margin_; }

protected:
    handlerScalarFilterBase(std::string name, double penalty, uint32_t ownBit, uint32_t outputBits);

    // Input value of a record and its validity.
    virtual bool inputValid(const kvBaseTypes::zmTelemetryRecordStruct& record) const = 0;
    virtual double inputValue(const kvBaseTypes::zmTelemetryRecordStruct& record) const = 0;
    // Stores the smoothed value and marks it valid.
    virtual void writeOutput(kvBaseTypes::zmTelemetryRecordStruct& record, double value) const = 0;
    virtual void logStart(int32_t from, int32_t to) const = 0;
    virtual void logStep(int32_t step, int32_t windowFrom, int32_t leftMargin, int32_t rightMargin,
                         int32_t windowTo) const = 0;

private:
    bool hasInput(const kvBaseTypes::zmTelemetryRecordStruct& record) const;
    bool usable(const kvBaseTypes::zmTelemetryRecordStruct& record) const;

    const std::string name_;
    const double penalty_;
    const int32_t windowSize_ = 120;
    const int32_t margin_ = 20;
    const uint32_t ownBit_;
    const uint32_t outputBits_;
    // Kept between windows so that a window allocates nothing.
    penalisedSpline spline_;
    std::vector<int32_t> indexes_;
    std::vector<double> xs_;
    std::vector<double> ys_;
};

// "hum" -> "humf".
class handlerHumiFiltering : public handlerScalarFilterBase {
public:
    handlerHumiFiltering();
    static uint32_t flagMask() { return stageHumidityFilter; }

protected:
    bool inputValid(const kvBaseTypes::zmTelemetryRecordStruct& record) const override;
    double inputValue(const kvBaseTypes::zmTelemetryRecordStruct& record) const override;
    void writeOutput(kvBaseTypes::zmTelemetryRecordStruct& record, double value) const override;
    void logStart(int32_t from, int32_t to) const override;
    void logStep(int32_t step, int32_t windowFrom, int32_t leftMargin, int32_t rightMargin,
                 int32_t windowTo) const override;
};

// "tmp" -> "tmpf".
class handlerTempFiltering : public handlerScalarFilterBase {
public:
    handlerTempFiltering();
    static uint32_t flagMask() { return stageTemperatureFilter; }

protected:
    bool inputValid(const kvBaseTypes::zmTelemetryRecordStruct& record) const override;
    double inputValue(const kvBaseTypes::zmTelemetryRecordStruct& record) const override;
    void writeOutput(kvBaseTypes::zmTelemetryRecordStruct& record, double value) const override;
    void logStart(int32_t from, int32_t to) const override;
    void logStep(int32_t step, int32_t windowFrom, int32_t leftMargin, int32_t rightMargin,
                 int32_t windowTo) const override;
};

} // namespace meteoSession::telemetryProcessing
