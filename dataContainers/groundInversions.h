#pragma once

#include "dataContainers/indexBasedExtendedData.h"

namespace meteoSession {

// Temperature inversions whose bottom lies in the low troposphere, found by an incremental scan.
class idxOngroundInversions : public indexBasedExt<onGroundInversion_t> {
public:
    static constexpr int16_t streamVersion = 2;

    explicit idxOngroundInversions(telemetryDataClass* parent) : indexBasedExt(parent, "ogInverss") {}
    explicit idxOngroundInversions(specPointRecords* records) : indexBasedExt(records, "ogInverss") {}

    void clear() override;
    void resetProcessing() override { clear(); }
    void reprocessRange(size_t from, size_t to) override;
    void processDataToIdx(size_t end, bool isFinal) override;
    bool isStorable() const override { return true; }
    bool save(std::ostream& out, int32_t& bytes, int32_t& count) override;
    bool load(std::istream& in, uint32_t size, uint32_t count) override;
    std::unique_ptr<indexBasedExtendedDataBase> createNew(telemetryDataClass* table) const override;
    // The next record the scan looks at.
    void saveWalkState(std::vector<char>& out) const override;
    bool loadWalkState(std::istream& in, uint32_t size) override;

    size_t scanPosition() const { return scanPosition_; }

private:
    size_t scanPosition_ = 0;
};

} // namespace meteoSession
