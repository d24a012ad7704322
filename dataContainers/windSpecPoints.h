#pragma once

#include "dataContainers/indexBasedExtendedData.h"

#include <functional>

namespace meteoSession {

// Common walk of the wind rules: extrema and departures from the line through the last point.
class idxSpecPointsWind : public idxSpecPoints {
public:
    using idxSpecPoints::idxSpecPoints;

protected:
    virtual double V(size_t r) = 0;
    virtual bool valid(size_t r) = 0;
    double H(size_t r) { return records()->record(r).coordFilt.geopotentialHeight; }
    // First valid record after / before cur whose value differs from V(cur); false when none.
    bool nextDiff(size_t cur, size_t to, double& v);
    bool prevDiff(size_t cur, size_t L, double& v);
    // Start of a walk: clamps to to the end index (returned in end), sets the launch point of an
    // empty list and finds the line anchor L; false when there is nothing to walk.
    bool beginWalk(size_t& to, double criterion, size_t& end, size_t& L);
    // First record in (L, cur) that leaves the line from L to cur by more than crit; 0 when none.
    size_t lineCheck(size_t L, size_t cur, double crit, double guard);
    // Removes the middle of the last three points when it lies within tol of their line.
    bool lastTripleCheck(double tol, bool automaticOnly);
    // First record of the run of equal values that ends the range (L, to]: whether those records
    // are extrema depends on records not yet seen.
    size_t tailStart(size_t L, size_t to);
};

class idxSpecPointsDir : public idxSpecPointsWind {
public:
    explicit idxSpecPointsDir(telemetryDataClass* parent) : idxSpecPointsWind(parent, "spDir") {}
    explicit idxSpecPointsDir(specPointRecords* records) : idxSpecPointsWind(records, "spDir") {}

    void clear() override;
    void processDataToIdx(size_t idx, bool isFinal) override;
    double pointCriteria(size_t recordIndex) override;
    std::unique_ptr<indexBasedExtendedDataBase> createNew(telemetryDataClass* table) const override;

protected:
    double V(size_t r) override { return records()->record(r).windFilt.dirGradPlain; }
    bool valid(size_t r) override;
};

class idxSpecPointsSpd : public idxSpecPointsWind {
public:
    explicit idxSpecPointsSpd(telemetryDataClass* parent) : idxSpecPointsWind(parent, "spSpd") {}
    explicit idxSpecPointsSpd(specPointRecords* records) : idxSpecPointsWind(records, "spSpd") {}

    void clear() override;
    void processDataToIdx(size_t idx, bool isFinal) override;
    double pointCriteria(size_t recordIndex) override;
    std::unique_ptr<indexBasedExtendedDataBase> createNew(telemetryDataClass* table) const override;
    // The open maximum-wind region and the end of the last one closed.
    void saveWalkState(std::vector<char>& out) const override;
    bool loadWalkState(std::istream& in, uint32_t size) override;

protected:
    double V(size_t r) override { return records()->record(r).windFilt.speed; }
    bool valid(size_t r) override;

    // Steps of the walk on the current list; reachable by tools and tests.
    // Whether every valid record in (a, e] lies within the criterion of the line from a to e;
    // banded: helped by the band of slopes kept for a (for anchors that come back).
    bool fitsLine(size_t a, size_t e, bool banded = false);
    // Moves the middle of the last three points onto the true extremum between its neighbours.
    void adjustExtremum();
    // Drops automatic points from `from` on that lie on the line through their neighbours.
    void removeRedundant(size_t from);
    // Adds points between list positions a and b until every record fits the line.
    void split(size_t a, size_t b);

private:
    double P(size_t r) { return records()->record(r).pressureCalc; }
    void closeRegion(size_t cur, bool keep, size_t limit);
    void placeMaximumWind(size_t start, size_t end, bool keep, size_t limit);
    bool maximumWindTest(size_t m, size_t limit);

    int32_t maxStart_ = -1;
    int32_t lastMaxEnd_ = -1;
};

} // namespace meteoSession
