#pragma once
// The exact point list a special-point rule must give, each point with the reason it is there.
#include "dataContainers/indexBasedExtendedData.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace specialPointsTest {

struct expectedPoint {
    size_t record;
    int32_t type;
    int32_t attr;
    double criterion;
    const char* reason;
};

// Fails on a missing point, an extra one, or one of another kind, rule or criterion.
inline void expectPoints(const meteoSession::idxSpecPoints& sp, const std::vector<expectedPoint>& expected) {
    std::string found;
    for (size_t p = 0; p < sp.size(); ++p)
        found += " " + std::to_string(sp.indexAt(p)) + "/" + std::to_string(sp.attrAt(p));
    ASSERT_EQ(sp.size(), expected.size()) << "points (record/attr):" << found;
    for (size_t p = 0; p < expected.size(); ++p) {
        const auto& e = expected[p];
        SCOPED_TRACE(std::string("record ") + std::to_string(e.record) + ": " + e.reason);
        EXPECT_EQ(sp.indexAt(p), e.record) << "points (record/attr):" << found;
        EXPECT_EQ(sp.typeAt(p), e.type);
        EXPECT_EQ(sp.attrAt(p), e.attr);
        EXPECT_EQ(sp.findCriteriaAt(p), e.criterion);
    }
}

} // namespace specialPointsTest
