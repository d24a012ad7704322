#pragma once

#include "dataContainers/indexBasedExtendedData.h"

namespace meteoSession {

// Significant relative-humidity levels ("humf" against "hphef") and saturation points.
class idxSpecPointsHumi : public idxSpecPoints {
public:
    explicit idxSpecPointsHumi(telemetryDataClass* parent) : idxSpecPoints(parent, "spHumi") {}
    explicit idxSpecPointsHumi(specPointRecords* records) : idxSpecPoints(records, "spHumi") {}

    void clear() override;
    void removeExtra(size_t toIndex) override;
    void processDataToIdx(size_t idx, bool isFinal) override;
    double pointCriteria(size_t recordIndex) override;
    std::unique_ptr<indexBasedExtendedDataBase> createNew(telemetryDataClass* table) const override;

private:
    // Where a call starts: the last automatic point, past data-locked records.
    size_t walkStart();
    walkKey walkKeyHere(size_t start) const;
    double U(size_t r) { return records()->record(r).humiTempFilt.humidity; }
    double U0(size_t r) { return records()->record(r).humiTemp.humidity; }
    double H(size_t r) { return records()->record(r).coordFilt.geopotentialHeight; }
    bool valid(size_t r);
    double gradient(size_t i, size_t to);
    void rebuild(size_t a, size_t b, double x);
    void thinning();
    thinLayerRule thinLayerRuleHere();

    const thinLayerRule thinLayers_ = thinLayerRuleHere();
};

} // namespace meteoSession
