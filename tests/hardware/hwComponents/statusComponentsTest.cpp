// The fan, the power line and the telemetry view as the hardware status page
// sees them: captions, values, marks, histories and the thinned sample window.
#include "hardware/hwComponents/hwComponentFan.h"
#include "hardware/hwComponents/hwComponentPowerLine.h"
#include "hardware/hwComponents/hwComponentTelemetryView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace {

using namespace hardware;

// As the status page prepares an item.
hwStatusItem preparedItem() {
    hwStatusItem item;
    item.caption = dt::trString("prepared");
    return item;
}

std::vector<int8_t> samples(size_t n, int first) {
    std::vector<int8_t> bytes(n);
    for (size_t i = 0; i < n; ++i)
        bytes[i] = static_cast<int8_t>(first + static_cast<int>(i % 100));
    return bytes;
}

} // namespace

TEST(statusComponentsTest, Identities) {
    hwComponentFan fan({}, "1");
    hwComponentPowerLine line({}, "2");
    hwComponentTelemetryView view({}, "teleView");
    EXPECT_EQ(fan.getClassName(), "fan");
    EXPECT_EQ(line.getClassName(), "pwrline");
    EXPECT_EQ(view.getClassName(), "telev");
    EXPECT_EQ(fan.getDescription(), dt::trString("Cooler Fan", "hardware::hwComponentFan"));
    EXPECT_EQ(line.getDescription(), dt::trString("Powersource line", "hardware::hwComponentPowerLine"));
    EXPECT_EQ(view.getDescription(), dt::trString("Telemetry view", "hardware::hwComponentTelemetryView"));
    for (const hwComponentBase* c :
         {static_cast<hwComponentBase*>(&fan), static_cast<hwComponentBase*>(&line),
          static_cast<hwComponentBase*>(&view)})
        EXPECT_EQ(c->getStatusValuesCount(), 1);
    EXPECT_EQ(view.getName(), "teleView");
}

TEST(statusComponentsTest, PowerLineNominalAndMarks) {
    struct lineCase {
        double nominal;
        int kind;
        double shownNominal, minimal, maximal;
        const char* caption;
    };
    const lineCase cases[] = {
        {24.0, 1, 25.0, 22.0, 25.0, "Main power line"}, // outside 0..20: shown 1 V higher, marks as given
        {12.0, 2, 12.0, 10.0, 13.0, "Backup power line"},
        {-1.0, 6, 0.0, -3.0, 0.0, "Main power line (AC)"},
        {5.0, 0, 5.0, 3.0, 6.0, "prepared"},
        {5.0, 7, 5.0, 3.0, 6.0, "prepared"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        hwComponentPowerLine line({}, "1");
        line.setState(c.nominal, 11.5, 0.0, 1.0, 2.0, 3.0, 4.0, c.kind);
        auto item = preparedItem();
        std::vector<hwStatusPoint> points;
        EXPECT_TRUE(line.getStatusValue(item, points, 100, 0));
        EXPECT_EQ(item.caption.text, c.caption);
        EXPECT_EQ(item.nominal, c.shownNominal);
        EXPECT_EQ(item.value, 11.5);
        EXPECT_EQ(item.decimals, 1);
        EXPECT_EQ(item.unit.text, "V");
        ASSERT_EQ(item.marks.size(), 2u);
        EXPECT_EQ(item.marks[0].caption.text, "Minimal value");
        EXPECT_EQ(item.marks[0].value, c.minimal);
        EXPECT_EQ(item.marks[1].caption.text, "Maximal value");
        EXPECT_EQ(item.marks[1].value, c.maximal);
        // Nothing sampled yet.
        EXPECT_TRUE(points.empty());
        EXPECT_EQ(item.minimum, 0.0);
        EXPECT_EQ(item.maximum, 0.0);
    }
    // Before its first state a line samples nothing and has no nominal.
    hwComponentPowerLine fresh({}, "3");
    fresh.pollStatus();
    auto item = preparedItem();
    std::vector<hwStatusPoint> points;
    EXPECT_TRUE(fresh.getStatusValue(item, points, 10, 0));
    EXPECT_TRUE(std::isnan(item.nominal));
    EXPECT_TRUE(points.empty());
}

TEST(statusComponentsTest, SampledHistories) {
    hwComponentFan fan({}, "1");
    fan.pollStatus(); // no state yet: nothing sampled
    for (int i = 0; i < 2001; ++i) {
        fan.setState(true, 7, 1000 + i);
        fan.pollStatus();
    }
    EXPECT_TRUE(fan.isRunning());
    auto item = preparedItem();
    std::vector<hwStatusPoint> points;
    EXPECT_TRUE(fan.getStatusValue(item, points, 5000, 0));
    ASSERT_EQ(points.size(), 2000u); // the first sample is gone
    EXPECT_EQ(points.front().value, 3000.0);
    EXPECT_EQ(points.back().value, 1001.0);
    EXPECT_EQ(item.caption, dt::trString("Fan speed", "hardware::hwComponentFan"));
    EXPECT_EQ(item.unit.text, "RPM");
    EXPECT_EQ(item.value, 3000.0);
    EXPECT_EQ(item.decimals, 0);

    hwComponentPowerLine line({}, "1");
    for (int i = 0; i < 50; ++i) {
        line.setState(12.0, 100.0 + i, 0, 1, 1, 1, 1, 1);
        line.pollStatus();
    }
    item = preparedItem();
    points.clear();
    EXPECT_TRUE(line.getStatusValue(item, points, 10, 0));
    ASSERT_EQ(points.size(), 10u);
    EXPECT_EQ(points.front().value, 149.0); // newest first
    EXPECT_EQ(points.back().value, 140.0);
    EXPECT_EQ(item.minimum, 100.0); // the oldest point kept widens the range
    EXPECT_EQ(item.maximum, 149.0);
    EXPECT_GE(points.front().time, points.back().time);
}

TEST(statusComponentsTest, TelemetryViewWindow) {
    hwComponentTelemetryView view({}, "teleView");
    auto item = preparedItem();
    std::vector<hwStatusPoint> points;
    EXPECT_FALSE(view.getStatusValue(item, points, 256, 0));
    EXPECT_EQ(view.windowLength(), 512u);
    EXPECT_EQ(item.caption.text, "Telemetry view");
    ASSERT_EQ(item.marks.size(), 2u);
    EXPECT_EQ(item.marks[0].value, -130.0);
    EXPECT_EQ(item.marks[1].value, 130.0);
    int changes = 0;
    EXPECT_FALSE(view.hasChanged(changes));
    view.putSamples(nullptr, 10);
    view.putSamples(samples(10, 0).data(), 0);

    // Blocks of 64 into 512 points: nine are taken after each read, the tenth is not.
    for (int call = 0; call < 10; ++call)
        view.putSamples(samples(64, -100).data(), 64);
    item = preparedItem();
    ASSERT_TRUE(view.getStatusValue(item, points, 512, 0));
    ASSERT_EQ(points.size(), 512u);
    EXPECT_EQ(points.back().time, 9u * 64 - 1);
    for (size_t i = 1; i < points.size(); ++i)
        EXPECT_EQ(points[i].time, points[i - 1].time + 1);
    // All samples negative: the maximum is the largest of them, not 0.
    EXPECT_EQ(item.maximum, -37.0);
    EXPECT_EQ(item.minimum, -100.0);
    view.putSamples(samples(64, 5).data(), 64);
    ASSERT_TRUE(view.getStatusValue(item, points, 512, 0));
    EXPECT_EQ(points.back().time, 10u * 64 - 1);
    EXPECT_EQ(points[512 - 64].value, 5.0);

    // Blocks longer than the window fill it from their start, once per read.
    hwComponentTelemetryView wide({}, "teleView");
    wide.putSamples(samples(600, 1).data(), 600);
    wide.putSamples(samples(600, 50).data(), 600);
    ASSERT_TRUE(wide.getStatusValue(item, points, 600, 0));
    ASSERT_EQ(points.size(), 512u); // the window keeps its length until the next block
    EXPECT_EQ(points[0].value, 1.0);
    EXPECT_EQ(points.back().time, 511u);

    // A reader asking for 257 to 3959 points sets the window's length.
    for (const auto& [asked, length] : {std::pair<size_t, uint64_t>{256, 600}, {1024, 1024}, {4000, 1024}}) {
        wide.getStatusValue(item, points, asked, 0);
        EXPECT_EQ(wide.windowLength(), length) << asked;
    }
}
