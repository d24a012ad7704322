#pragma once

#include "dataContainers/indexBasedExtendedData.h"

#include <limits>
#include <vector>

namespace meteoSession {

// Significant temperature levels ("tmprf" against "hphef") and tropopauses ("tmpf", "prc").
class idxSpecPointsTemp : public idxSpecPoints {
public:
    explicit idxSpecPointsTemp(telemetryDataClass* parent) : idxSpecPoints(parent, "spTemp") {}
    explicit idxSpecPointsTemp(specPointRecords* records) : idxSpecPoints(records, "spTemp") {}

    void clear() override;
    void refresh() override { findTropopausePos(); }
    void onPointsChanged() override { findTropopausePos(); }
    void onPointsRemoved() override { findTropopausePos(); }
    void removeExtra(size_t toIndex) override;
    void processDataToIdx(size_t idx, bool isFinal) override;
    void addPoint(uint32_t recordIndex, int32_t type) override;
    double pointCriteria(size_t recordIndex) override;
    std::unique_ptr<indexBasedExtendedDataBase> createNew(telemetryDataClass* table) const override;
    // Whether a tropopause is searched for and the next record the search looks at.
    void saveWalkState(std::vector<char>& out) const override;
    bool loadWalkState(std::istream& in, uint32_t size) override;

    void findTropopausePos();
    void tropopausePoints(std::vector<entry_t>& out) const;

    void processDataClassic(size_t to, bool isFinal);
    bool workWithTropopauseFinding(size_t i, size_t to, double maxHeight);
    bool checkTropopauseIsHere(size_t i, size_t to, size_t& top);

    int32_t tropopausePos() const { return tropopausePos_; }
    bool searchTropopause() const { return searchTropopause_; }

private:
    // Where a call starts: after the last automatic point, past data-locked records.
    size_t walkStart(size_t to);
    // Whether a record in [from, to) with a valid height lies below `height` (or has no number
    // for it); a sliding minimum, kept while `from` does not go back and the records stay.
    bool lowerThan(size_t from, size_t to, double height);
    // workWithTropopauseFinding, noting how far the run of candidates since the check index was
    // last set back can be passed over next time.
    bool tropopauseStep(size_t i, size_t to, double maxHeight);
    walkKey walkKeyHere(size_t start) const;
    double T(size_t r) { return records()->record(r).humiTempFilt.temperature; }
    double T0(size_t r) { return records()->record(r).humiTempFilt.temperatureNoRadCorr; }
    double H(size_t r) { return records()->record(r).coordFilt.geopotentialHeight; }
    // A record takes part in the selection only with a valid working temperature and height.
    bool valid(size_t r);
    bool validT0(size_t r);
    double gradient(size_t i, size_t to);
    bool nextTropopauseTrigger(size_t i, size_t to);
    void rebuild(size_t a, size_t b, double x);
    void thinning(size_t a, size_t b);

    thinLayerRule thinLayerRuleHere();

    double lowCriteria_ = spCriterionTemperatureLow;
    double highCriteria_ = spCriterionTemperatureHigh;
    bool searchTropopause_ = true;
    int32_t tropopausePos_ = -1;
    int32_t nextTropopauseCheck_ = 0;
    struct lowestHeights {
        uint64_t generation = 0;
        size_t from = 0;
        size_t to = 0;
        size_t nanAt = noIndex;
        std::vector<size_t> rising; // records of rising height, each the lowest from it on
        size_t hint = 0;            // where the last search for `from` ended in rising
    } lowWindow_;
    struct tropopauseReplay {
        uint64_t generation = 0;
        size_t start = noIndex;
        int32_t checkFrom = -1;
        int32_t checkAfter = -1;
        bool search = false;
        bool open = false;
        double highestTested = -std::numeric_limits<double>::infinity();
    } replay_;
    bool scanRanOut_ = false;
    const thinLayerRule thinLayers_ = thinLayerRuleHere();
};

} // namespace meteoSession
