// The filters' own penalised spline against the library fit it replaces: the
// same smoothing at every point, over the shapes of window the filters meet.
#include "meteoSessions/msTelemetryProcessing/handlers/penalisedSpline.h"
#include "tools/sondesim/flightModel.h"

#include <libalglib/interpolation.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using meteoSession::telemetryProcessing::penalisedSpline;

namespace {

struct fitCase {
    std::string name;
    std::vector<double> x;
    std::vector<double> y;
    double rho;
};

void PrintTo(const fitCase& c, std::ostream* os) {
    *os << c.name << " (" << c.x.size() << " points, rho " << c.rho << ")";
}

std::vector<double> evenly(int n, double start, double step) {
    std::vector<double> x(n);
    for (int i = 0; i < n; ++i)
        x[i] = start + step * i;
    return x;
}

// Gaps and bunching as when records are missing or arrive late.
std::vector<double> unevenly(int n, double start) {
    std::mt19937 random(static_cast<unsigned>(n));
    std::uniform_real_distribution<double> gap(0.2, 3.0);
    std::vector<double> x(n);
    double t = start;
    for (int i = 0; i < n; ++i) {
        x[i] = t;
        t += gap(random);
    }
    return x;
}

std::vector<double> noisy(const std::vector<double>& x, double level, double slope, double sigma, unsigned seed) {
    std::mt19937 random(seed);
    std::normal_distribution<double> noise(0.0, sigma);
    std::vector<double> y(x.size());
    for (size_t i = 0; i < x.size(); ++i)
        y[i] = level + slope * (x[i] - x[0]) + std::sin(0.05 * (x[i] - x[0])) + noise(random);
    return y;
}

// A window of the model flight, with sensor-like noise on the truth.
fitCase flightCase(const std::string& name, int n, double from, bool temperature, double rho) {
    sondeSim::flightModel model(sondeSim::flightParameters_t{});
    std::mt19937 random(static_cast<unsigned>(from));
    std::normal_distribution<double> noise(0.0, temperature ? 0.05 : 3.0);
    fitCase c{name, {}, {}, rho};
    for (int i = 0; i < n; ++i) {
        const double t = from + i;
        const auto sample = model.sampleAt(t);
        c.x.push_back(39600.0 + t); // seconds of the day, as the records carry them
        c.y.push_back((temperature ? sample.air.temperatureC : sample.ecef.x) + noise(random));
    }
    return c;
}

std::vector<fitCase> cases() {
    std::vector<fitCase> all;
    for (const int n : {4, 5, 42, 120}) {
        const std::string size = std::to_string(n);
        all.push_back({"even" + size, evenly(n, 36000.0, 1.0), noisy(evenly(n, 36000.0, 1.0), 15.0, -0.03, 0.2, 1), 1.9});
        all.push_back({"uneven" + size, unevenly(n, 39600.0), noisy(unevenly(n, 39600.0), 80.0, 0.1, 2.0, 2), 2.1});
    }
    auto repeated = evenly(42, 0.0, 1.0);
    for (int i = 10; i < 20; i += 2)
        repeated[i + 1] = repeated[i];
    all.push_back({"repeatedX", repeated, noisy(repeated, 3.0, 0.5, 1.0, 3), 3.4});
    all.push_back({"constant", evenly(42, 100.0, 1.0), std::vector<double>(42, 271.15), 1.9});
    all.push_back({"constantZero", evenly(42, 100.0, 1.0), std::vector<double>(42, 0.0), 1.9});
    {
        const auto x = evenly(120, 500.0, 0.5);
        std::vector<double> y(x.size());
        for (size_t i = 0; i < x.size(); ++i)
            y[i] = 4.0e6 - 5.0 * x[i];
        all.push_back({"linear", x, y, 3.4});
    }
    for (const double rho : {penalisedSpline::lowestRho, penalisedSpline::highestRho}) {
        const std::string tag = rho < 0 ? "rhoLowest" : "rhoHighest";
        all.push_back({tag + "_42", evenly(42, 0.0, 1.0), noisy(evenly(42, 0.0, 1.0), 1.0, 0.2, 0.3, 4), rho});
        all.push_back({tag + "_120", unevenly(120, 0.0), noisy(unevenly(120, 0.0), 1.0, 0.2, 0.3, 5), rho});
    }
    all.push_back(flightCase("flightTemperatureAscent", 42, 1200.0, true, 2.1));
    all.push_back(flightCase("flightTemperatureLate", 120, 5000.0, true, 2.1));
    all.push_back(flightCase("flightEcefX", 120, 2400.0, false, 3.4));
    all.push_back(flightCase("flightEcefXShort", 42, 300.0, false, 3.4));
    return all;
}

class penalisedSplineOracle : public testing::TestWithParam<fitCase> {};

TEST_P(penalisedSplineOracle, equalsTheLibraryFitAtEveryPointAndBetween) {
    const fitCase& c = GetParam();
    const auto n = static_cast<alglib::ae_int_t>(c.x.size());
    alglib::real_1d_array x, y;
    x.setcontent(n, c.x.data());
    y.setcontent(n, c.y.data());
    alglib::ae_int_t info = 0;
    alglib::spline1dinterpolant reference;
    alglib::spline1dfitreport report;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    alglib::spline1dfitpenalized(x, y, n, c.rho, info, reference, report);
#pragma GCC diagnostic pop
    ASSERT_EQ(info, 1);

    penalisedSpline ours;
    ASSERT_TRUE(ours.fit(c.x.data(), c.y.data(), c.x.size(), c.rho));

    const auto [lo, hi] = std::minmax_element(c.y.begin(), c.y.end());
    const double range = *hi - *lo;
    std::vector<double> at = c.x;
    for (size_t i = 0; i + 1 < c.x.size(); ++i)
        at.push_back(0.5 * (c.x[i] + c.x[i + 1]));
    for (const double t : at) {
        const double expected = alglib::spline1dcalc(reference, t);
        const double tolerance = 1e-9 * std::max(std::fabs(expected), range);
        EXPECT_NEAR(ours.value(t), expected, tolerance) << "at x = " << t;
    }
}

INSTANTIATE_TEST_SUITE_P(windows, penalisedSplineOracle, testing::ValuesIn(cases()),
                         [](const testing::TestParamInfo<fitCase>& info) { return info.param.name; });

// Too few points, and penalties where the library's result is rounding
// noise amplified by its own conditioning: the caller keeps the library there.
TEST(penalisedSpline, refusesWhatItCannotReproduce) {
    const auto x = evenly(42, 0.0, 1.0);
    const auto y = noisy(x, 1.0, 0.2, 0.3, 6);
    penalisedSpline spline;
    EXPECT_FALSE(spline.fit(x.data(), y.data(), 3, 1.9));
    EXPECT_FALSE(spline.fit(x.data(), y.data(), x.size(), penalisedSpline::lowestRho - 0.1));
    EXPECT_FALSE(spline.fit(x.data(), y.data(), x.size(), penalisedSpline::highestRho + 0.1));
    EXPECT_TRUE(spline.fit(x.data(), y.data(), x.size(), 3.4));

    auto gap = y;
    gap[7] = NAN;
    EXPECT_FALSE(spline.fit(x.data(), gap.data(), gap.size(), 3.4));
    const auto epoch = evenly(42, 1718449200.0, 1.0);
    EXPECT_FALSE(spline.fit(epoch.data(), y.data(), epoch.size(), 3.4));
}

} // namespace
