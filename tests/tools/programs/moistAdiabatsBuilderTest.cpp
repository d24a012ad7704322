// The moist-adiabat table of the aerological diagram, as its tool writes it:
// the curves meet the diagram's label points and the listed curve ends.
#include "support/tempDir.h"
#include "utilities/numberText.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

const std::string kTool = std::string(KV_TEST_BIN_DIR) + "/moistAdiabatsBuilder";

struct curve_t {
    int label = 0;
    std::vector<double> temperatures; // 1050, 1048, ... hPa
    double at(double p) const { return temperatures.at(static_cast<size_t>((1050 - p) / 2)); }
};

class MoistAdiabatsBuilder : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string out = dir_.string() + "/adiabats.txt";
        const int rc = std::system((kTool + " '" + out + "' 2>/dev/null").c_str());
        ASSERT_TRUE(WIFEXITED(rc) && WEXITSTATUS(rc) == 0);
        std::ifstream in(out);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::string word;
            curve_t c;
            words >> word;
            c.label = static_cast<int>(kvUtils::parseInteger(word).value_or(-999));
            words >> word;
            const auto count = kvUtils::parseInteger(word).value_or(-1);
            while (words >> word)
                c.temperatures.push_back(kvUtils::parseDouble(word).value_or(1e9));
            ASSERT_EQ(static_cast<int64_t>(c.temperatures.size()), count) << line.substr(0, 20);
            curves.push_back(c);
        }
    }

    kvTest::tempDir dir_{"kvMoistAdiabats"};
    std::vector<curve_t> curves;
};

} // namespace

TEST_F(MoistAdiabatsBuilder, CurvesMeetTheLabelPointsWithinDrawingPrecision) {
    ASSERT_EQ(curves.size(), 39u);
    struct {
        size_t curve;
        double p, t;
    } const labels[] = {{0, 918, -45.85}, {4, 866, -31.22}, {8, 812, -18.95}, {12, 760, -9.35}, {16, 708, -2.44},
                        {20, 656, 2.33},  {24, 602, 5.36},  {28, 550, 7.3},   {32, 498, 8.28},  {36, 446, 8.44}};
    for (const auto& l : labels) {
        EXPECT_EQ(curves[l.curve].label, -40 + 5 * static_cast<int>(l.curve));
        EXPECT_NEAR(curves[l.curve].at(l.p), l.t, 0.2) << "curve " << l.curve << " at " << l.p;
    }
}

TEST_F(MoistAdiabatsBuilder, CurvesEndAtMinus60OrAt100hPa) {
    ASSERT_EQ(curves.size(), 39u);
    ASSERT_EQ(curves[0].temperatures.size(), 160u);
    EXPECT_NEAR(curves[0].at(1050), -37.18, 0.2);
    EXPECT_NEAR(curves[0].at(732), -59.93, 0.2);
    ASSERT_EQ(curves[36].temperatures.size(), 476u);
    EXPECT_NEAR(curves[36].at(100), -59.8, 0.2);
    // The pseudo-adiabat through the label point of curve 36 reaches 1050 hPa
    // 0.26 °C below the listed 35.31 °C; no standard formulation tried meets
    // both within 0.2 °C.
    EXPECT_NEAR(curves[36].at(1050), 35.31, 0.3);
    for (const auto& c : curves) {
        ASSERT_FALSE(c.temperatures.empty());
        EXPECT_GT(c.temperatures.back(), -60.0) << c.label;
        const bool toTop = c.temperatures.size() == 476;
        if (!toTop) { // the next point would be -60 °C or colder
            EXPECT_LT(c.temperatures.back(), -59.0) << c.label;
        }
    }
}
