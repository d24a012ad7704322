#include "gui/guiUtils/calcGridStep.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

const std::vector<double> roundMantissas{1, 2.5, 5};
const std::vector<double> thirdMantissas{1, 1.5, 3};
const std::vector<double> exponentsTo7{0, 1, 2, 3, 4, 5, 6, 7};

struct gridCase_t {
    const char* name;
    double minSpacing;
    const std::vector<double>* mantissas;
    double step;
    int decimals;
};

const gridCase_t gridCases[] = {
    {"RoundsUpToTheNextMantissa", 3.2, &roundMantissas, 5, 0},
    {"BelowEveryCandidateTakesTheSmallest", 0.3, &roundMantissas, 1, 0},
    {"FractionalStepNeedsOneDecimal", 1.2, &roundMantissas, 2.5, 1},
    {"OtherMantissasGiveOtherSteps", 1.2, &thirdMantissas, 1.5, 1},
    {"ZeroSpacingGivesZero", 0.0, &roundMantissas, 0, 0},
    {"BeyondEveryCandidateGivesTheFallback", 2e8, &roundMantissas, 2e9, 0},
    {"EqualCandidateIsNotTaken", 5.0, &roundMantissas, 10, 0},
};

class CalcGridStep : public ::testing::TestWithParam<gridCase_t> {};

} // namespace

TEST_P(CalcGridStep, PicksTheRoundStepAndItsDecimals) {
    const gridCase_t& c = GetParam();
    int decimals = -1;
    EXPECT_DOUBLE_EQ(calcGridStep(c.minSpacing, *c.mantissas, exponentsTo7, &decimals), c.step);
    EXPECT_EQ(decimals, c.decimals);
    // The step does not depend on whether the decimals are asked for.
    EXPECT_DOUBLE_EQ(calcGridStep(c.minSpacing, *c.mantissas, exponentsTo7), c.step);
}

INSTANTIATE_TEST_SUITE_P(Vectors, CalcGridStep, ::testing::ValuesIn(gridCases),
                         [](const ::testing::TestParamInfo<gridCase_t>& info) { return info.param.name; });

TEST(CalcGridStepExponents, ExponentsAreTakenInTheOrderGiven) {
    // With exponents 0 to 2 the largest candidate is 500: a spacing of 700 gets the fallback.
    EXPECT_DOUBLE_EQ(calcGridStep(700, roundMantissas, {0, 1, 2}), 7000);
    // Negative exponents give fractional steps with their decimals.
    int decimals = -1;
    EXPECT_DOUBLE_EQ(calcGridStep(0.03, roundMantissas, {-3, -2, -1, 0}, &decimals), 0.05);
    EXPECT_EQ(decimals, 2);
}
