#include "geoMath/egmCorrectorInterpolator.h"

#include "geoTestSupport.h"
#include "support/inheritedDescriptors.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using egm2008::correctorInterpolator;

// Unique exact value per node of a 1-degree grid: the latitude in the
// thousands, the longitude below.
float nodeValue(double lat, double lon) {
    return static_cast<float>(std::lround(lat) * 1000 + std::lround(lon));
}

class syntheticGrid : public testing::Test {
protected:
    static constexpr float stepMinutes = 60.0f;

    geoTest::scratchDir dir{"egm"};
    std::string path = dir.file("grid.dat");

    void SetUp() override {
        std::string error;
        ASSERT_TRUE(egm2008::writeGridFile(path, stepMinutes, nodeValue, error)) << error;
    }

    // Keeps only the first rows of the grid file.
    void truncateToRows(int rows) {
        const auto g = egm2008::gridGeometry(stepMinutes);
        fs::resize_file(path, static_cast<uintmax_t>(rows) * g.rowLength * 4);
    }

    static float calc(const correctorInterpolator& egm, float lat, float lon, bool expectOk = true) {
        float v = -1;
        EXPECT_EQ(egm.calcValue(lat, lon, v), expectOk) << "lat " << lat << " lon " << lon;
        return v;
    }
};

TEST_F(syntheticGrid, WriterProducesTheReaderLayout) {
    const auto g = egm2008::gridGeometry(stepMinutes);
    EXPECT_EQ(g.columns, 360);
    EXPECT_EQ(g.rowLength, 362);
    EXPECT_EQ(g.lastRowIndex, 180);
    EXPECT_EQ(fs::file_size(path), 181u * 362u * 4u);
    EXPECT_FALSE(fs::exists(path + ".tmp"));

    // Row 1 (latitude 89), position 11 holds longitude 10, little-endian.
    std::ifstream in(path, std::ios::binary);
    in.seekg((1 * 362 + 11) * 4);
    unsigned char b[4];
    ASSERT_TRUE(in.read(reinterpret_cast<char*>(b), 4));
    const uint32_t raw = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<uint32_t>(b[3]) << 24);
    float v;
    std::memcpy(&v, &raw, 4);
    EXPECT_EQ(v, nodeValue(89, 10));
}

// Fault: the geoid grid, open for the whole run, was open without
// close-on-exec: every program the station or a library started held it. Now
// no child gets it.
TEST_F(syntheticGrid, AChildHoldsNoneOfTheGrid) {
    correctorInterpolator egm(path, stepMinutes);
    calc(egm, 10.0f, 20.0f);
    for (const std::string& entry : kvTest::descriptorsAPlainChildInherits())
        EXPECT_EQ(entry.find("grid.dat"), std::string::npos) << entry;
}

TEST_F(syntheticGrid, GeometryOfTheStandardStep) {
    const auto g = egm2008::gridGeometry(2.5f);
    EXPECT_EQ(g.columns, 8640);
    EXPECT_EQ(g.rowLength, 8642);
    EXPECT_EQ(g.lastRowIndex, 4320);
    EXPECT_FLOAT_EQ(g.gridStep, 2.5f / 60.0f);
}

TEST_F(syntheticGrid, NodesAreExactAndPolesAndFoldsUseTheRightRow) {
    correctorInterpolator egm(path, stepMinutes);
    ASSERT_EQ(egm.rowsLoaded(), 181);
    struct Case {
        const char* name;
        float lat, lon;
        float expected;
    } cases[] = {
        {"interior node", 45, 10, nodeValue(45, 10)},
        {"southern node", -33, 151, nodeValue(-33, 151)},
        {"longitude 0", 12, 0, nodeValue(12, 0)},
        {"last column", 12, 359, nodeValue(12, 359)},
        {"north pole", 90, 123, nodeValue(90, 123)},
        {"south pole, no row below", -90, 200, nodeValue(-90, 200)},
        {"latitude 91 folds to -89", 91, 20, nodeValue(-89, 20)},
        {"negative longitude folds east", 10, -170, nodeValue(10, 190)},
        {"longitude beyond 360 folds", 10, 725, nodeValue(10, 5)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(calc(egm, c.lat, c.lon), c.expected);
    }
}

TEST_F(syntheticGrid, InterpolatesBilinearly) {
    correctorInterpolator egm(path, stepMinutes);
    // Between nodes the field (1000 lat + lon) is linear, so bilinear
    // interpolation reproduces it.
    struct Case {
        float lat, lon;
    } cases[] = {{45.5f, 10.5f}, {45.25f, 10.75f}, {-10.9f, 100.1f}, {89.5f, 3.3f}, {-89.5f, 250.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(calc(egm, c.lat, c.lon), 1000.0 * c.lat + c.lon, 0.02) << c.lat << " " << c.lon;
}

TEST_F(syntheticGrid, LongitudeWrapsAroundGreenwich) {
    correctorInterpolator egm(path, stepMinutes);
    const float lat = 20;
    // -0.001 lies between column 359 and column 0.
    const float expected = nodeValue(lat, 359) * 0.001f + nodeValue(lat, 0) * 0.999f;
    EXPECT_NEAR(calc(egm, lat, -0.001f), expected, 0.01);
    // 360 and -360 are longitude 0 (up to single-precision rounding of the step).
    EXPECT_NEAR(calc(egm, lat, 360.0f), nodeValue(lat, 0), 0.01);
    EXPECT_NEAR(calc(egm, lat, -360.0f), nodeValue(lat, 0), 0.01);
    EXPECT_NEAR(calc(egm, lat, 359.5f), (nodeValue(lat, 359) + nodeValue(lat, 0)) / 2, 0.01);
}

TEST_F(syntheticGrid, RejectsNonFiniteCoordinates) {
    correctorInterpolator egm(path, stepMinutes);
    float v = 5;
    EXPECT_FALSE(egm.calcValue(NAN, 10, v));
    EXPECT_EQ(v, 0);
    v = 5;
    EXPECT_FALSE(egm.calcValue(10, INFINITY, v));
    EXPECT_EQ(v, 0);
}

TEST_F(syntheticGrid, MissingFileGivesNoValue) {
    correctorInterpolator egm(dir.file("absent.dat"), stepMinutes);
    EXPECT_EQ(egm.rowsLoaded(), 0);
    const float places[][2] = {{0, 0}, {45, 10}, {-90, 0}, {90, 0}};
    for (const auto& p : places)
        EXPECT_EQ(calc(egm, p[0], p[1], false), 0.0f);
}

TEST_F(syntheticGrid, ShortFileServesOnlyItsCompleteRows) {
    truncateToRows(100); // rows of latitudes 90 .. -9
    correctorInterpolator egm(path, stepMinutes);
    EXPECT_EQ(egm.rowsLoaded(), 100);
    EXPECT_EQ(calc(egm, 50, 10), nodeValue(50, 10));
    // Row 99 (latitude -9) has no row below: the value comes from it alone.
    EXPECT_EQ(calc(egm, -9.5f, 10), nodeValue(-9, 10));
    EXPECT_EQ(calc(egm, -10, 10, false), 0.0f);
    EXPECT_EQ(calc(egm, -60, 10, false), 0.0f);
    // A partial row at the end is not used.
    fs::resize_file(path, fs::file_size(path) + 100);
    correctorInterpolator partial(path, stepMinutes);
    EXPECT_EQ(partial.rowsLoaded(), 100);
}

// Both framing fields of a row hold its byte count: a row whose framing says
// otherwise, or a grid of another step, gives no value instead of a wrong one.
TEST_F(syntheticGrid, RowsFramedForAnotherLayoutGiveNoValue) {
    {
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(45 * 362 * 4); // the opening field of row 45 (latitude 45)
        f.write("\0\0\0\0", 4);
    }
    correctorInterpolator egm(path, stepMinutes);
    EXPECT_EQ(egm.rowsLoaded(), 181);
    EXPECT_EQ(calc(egm, 45, 10, false), 0.0f);
    EXPECT_EQ(calc(egm, 44, 10), nodeValue(44, 10));

    const std::string finer = dir.file("grid30.dat");
    std::string error;
    ASSERT_TRUE(egm2008::writeGridFile(finer, 30.0f, nodeValue, error)) << error;
    correctorInterpolator misread(finer, stepMinutes);
    EXPECT_EQ(misread.rowsLoaded(), 0);
    EXPECT_EQ(calc(misread, 10, 10, false), 0.0f);
}

TEST_F(syntheticGrid, FileChangedUnderTheRunningProgramNeverCrashesALookup) {
    correctorInterpolator egm(path, stepMinutes);
    EXPECT_FLOAT_EQ(calc(egm, 10.0f, 20.0f), 10020.0f); // rows near latitude 10 are read now

    // The file is cut short while the program runs, as a copy over it in progress would do.
    truncateToRows(50);
    EXPECT_FLOAT_EQ(calc(egm, 10.0f, 20.0f), 10020.0f) << "rows already read are kept";
    calc(egm, -60.0f, 20.0f, false); // its rows are gone: no value, no crash

    // Once a whole file is in place (written anew and renamed over the old one) the missing rows
    // are read on the next lookup.
    std::string error;
    ASSERT_TRUE(egm2008::writeGridFile(path, stepMinutes, nodeValue, error)) << error;
    EXPECT_FLOAT_EQ(calc(egm, -60.0f, 20.0f), -59980.0f);
}

TEST_F(syntheticGrid, SessionsShareOneInterpolatorAcrossThreads) {
    correctorInterpolator egm(path, stepMinutes);
    std::vector<std::thread> sessions;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; ++t)
        sessions.emplace_back([&, t] {
            for (int i = 0; i < 2000; ++i) {
                const int lat = (i * 7 + t * 13) % 179 - 89;
                const int lon = (i * 11 + t) % 360;
                float v = 0;
                if (!egm.calcValue(static_cast<float>(lat), static_cast<float>(lon), v) ||
                    v != nodeValue(lat, lon))
                    ++wrong;
            }
        });
    for (auto& s : sessions)
        s.join();
    EXPECT_EQ(wrong.load(), 0) << "every first read of a row races with lookups of others";
}

TEST_F(syntheticGrid, WriterReportsUnwritableTarget) {
    std::string error;
    EXPECT_FALSE(egm2008::writeGridFile(dir.file("no/such/folder/grid.dat"), stepMinutes, nodeValue, error));
    EXPECT_FALSE(error.empty());
}

// ---- the grid tool and the EGM96 reference ----

const std::string gtxPath = "/usr/share/proj/egm96_15.gtx";

std::string toolPath() {
    return std::string(KV_TEST_BIN_DIR) + "/egmGridBuilder";
}

int runTool(const std::string& args) {
    const int rc = std::system((geoTest::quoted(toolPath()) + " " + args + " >/dev/null 2>&1").c_str());
    return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
}

void putBE(std::string& out, const void* value, int bytes) {
    const auto* p = static_cast<const unsigned char*>(value);
    for (int i = bytes - 1; i >= 0; --i)
        out += static_cast<char>(p[i]);
}

// A GTX file: header for rows x columns (1-degree steps from -90, -180) and
// the given number of values.
std::string gtxImage(int32_t rows, int32_t columns, size_t values) {
    std::string s;
    const double header[] = {-90.0, -180.0, 1.0, 1.0};
    for (double d : header)
        putBE(s, &d, 8);
    putBE(s, &rows, 4);
    putBE(s, &columns, 4);
    const float v = 1.5f;
    for (size_t i = 0; i < values; ++i)
        putBE(s, &v, 4);
    return s;
}

TEST(EgmGridTool, RejectsBadInputWithoutLeavingAFile) {
    geoTest::scratchDir dir("tool");
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"empty file", ""},
        {"truncated header", gtxImage(181, 361, 0).substr(0, 30)},
        {"fewer values than declared", gtxImage(181, 361, 181 * 361 - 1)},
        {"more values than declared", gtxImage(181, 361, 181 * 361 + 1)},
        {"negative size", gtxImage(-181, 361, 0)},
        {"does not cover the globe", gtxImage(90, 361, 90 * 361)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string in = dir.file("in.gtx");
        const std::string out = dir.file("out.dat");
        {
            std::ofstream f(in, std::ios::binary | std::ios::trunc);
            f << c.content;
        }
        EXPECT_NE(runTool(geoTest::quoted(in) + " " + geoTest::quoted(out)), 0);
        EXPECT_FALSE(fs::exists(out));
        EXPECT_FALSE(fs::exists(out + ".tmp"));
    }
    EXPECT_NE(runTool(geoTest::quoted(dir.file("absent.gtx")) + " " + geoTest::quoted(dir.file("o.dat"))), 0);
    EXPECT_NE(runTool(""), 0) << "usage error";
}

class egm96Grid : public testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!fs::exists(gtxPath))
            return;
        dir_ = std::make_unique<geoTest::scratchDir>("egm96");
        path_ = dir_->file("egm2.5.dat");
        rc_ = runTool(geoTest::quoted(gtxPath) + " " + geoTest::quoted(path_));
    }
    static void TearDownTestSuite() { dir_.reset(); }

    void SetUp() override {
        if (!fs::exists(gtxPath))
            GTEST_SKIP() << gtxPath
                         << " is missing (package proj-data); the EGM96 reference grid is unavailable";
        ASSERT_EQ(rc_, 0) << "egmGridBuilder failed";
    }

    static inline std::unique_ptr<geoTest::scratchDir> dir_;
    static inline std::string path_;
    static inline int rc_ = -1;
};

TEST_F(egm96Grid, ToolWritesACompleteGridAndRefusesAnUnwritableTarget) {
    EXPECT_EQ(fs::file_size(path_), 149368328u);
    EXPECT_FALSE(fs::exists(path_ + ".tmp"));
    EXPECT_NE(runTool(geoTest::quoted(gtxPath) + " " + geoTest::quoted(dir_->file("missing/dir/egm.dat"))),
              0);
}

TEST_F(egm96Grid, MatchesProjGeoidHeights) {
    if (!geoTest::haveProgram("cs2cs"))
        GTEST_SKIP()
            << "PROJ's cs2cs is not installed (package proj-bin); reference geoid heights unavailable";
    correctorInterpolator egm(path_, 2.5f);
    ASSERT_EQ(egm.rowsLoaded(), 4321);

    std::mt19937 rng(96);
    std::uniform_real_distribution<double> latDist(-89.0, 89.0);
    std::uniform_real_distribution<double> lonDist(-180.0, 180.0);
    constexpr int count = 200;
    std::vector<std::pair<double, double>> points;
    // Grid nodes and the wrap line first, then random places.
    points.push_back({45.0, 10.0});
    points.push_back({-20.0, 180.0});
    points.push_back({10.0, -0.001});
    while (static_cast<int>(points.size()) < count)
        points.push_back({latDist(rng), lonDist(rng)});
    std::ostringstream input;
    input.precision(12);
    for (const auto& p : points)
        input << p.first << ' ' << p.second << " 0\n";
    std::vector<std::string> lines;
    ASSERT_TRUE(geoTest::runFilter("cs2cs -f %.6f EPSG:4979 EPSG:4326+5773", input.str(), lines));
    ASSERT_EQ(lines.size(), points.size());
    for (size_t i = 0; i < points.size(); ++i) {
        const auto v = geoTest::numbers(lines[i]);
        ASSERT_GE(v.size(), 3u) << lines[i];
        ASSERT_TRUE(std::isfinite(v[2])) << "PROJ found no geoid grid: " << lines[i];
        const double undulation = -v[2]; // ellipsoidal height 0 is -N above the geoid
        float value = 0;
        ASSERT_TRUE(
            egm.calcValue(static_cast<float>(points[i].first), static_cast<float>(points[i].second), value));
        EXPECT_NEAR(value, undulation, 0.05) << "lat " << points[i].first << " lon " << points[i].second;
    }
}

} // namespace
