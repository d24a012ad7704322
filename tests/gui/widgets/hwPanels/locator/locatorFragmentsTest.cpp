// The locator fragments against a locator that keeps its control values: the
// range-scan word the pause-search fragment writes and shows (and that a
// refresh never writes back), the window-following fragment's mode and window
// offset in both units with the typing operator's edit left alone, and the
// automatic search's values from the locator's status texts and the session's
// records.
#include "switchLocator.h"

#include "gui/widgets/hwPanels/locator/locatorPauseFindCtlFragment.h"
#include "gui/widgets/hwPanels/locator/locatorWindowFollowCtlFragment.h"
#include "gui/widgets/hwPanels/locator/sondeAutoSearchConfigFragment.h"
#include "meteoSessions/sessionTestSupport.h"
#include "support/guiCommaLocales.h"
#include "support/waitUntil.h"
#include "utilities/extendedTelemetry.h"
#include "utilities/keyedTextTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>

namespace {

using kvTest::switchLocator;
using pauseFragment = LocatorPauseFindCtlFragment;
using followFragment = LocatorWindowFollowCtlFragment;

constexpr unsigned scanKind = hardware::swStartRangeScan;
constexpr unsigned followKind = hardware::swRangeAutoTrack;
constexpr unsigned windowKind = hardware::swWindowStart;

template <typename Fragment> struct fragmentWith {
    explicit fragmentWith(std::shared_ptr<meteoSession::MeteoSessionController> session = {}, bool withLocator = true)
        : locator(withLocator ? std::make_shared<switchLocator>() : nullptr),
          fragment(nullptr, std::move(session), nullptr, locator, nullptr) {}
    std::shared_ptr<switchLocator> locator;
    Fragment fragment;
};

// Shown and active, so that an edit can take the keyboard focus.
void showActive(QWidget& widget) {
    widget.show();
    QApplication::setActiveWindow(&widget);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
}

bool focus(QWidget* widget) {
    widget->setFocus();
    return kvTest::waitUntil([&] {
        QCoreApplication::processEvents();
        return widget->hasFocus();
    });
}

} // namespace

TEST(LocatorPauseFindCtlFragment, RefreshShowsTheLocatorsWordAndWritesNothingBack) {
    struct wordCase {
        uint64_t word;
        bool fromZero, from300, fromCurrent, forward, autoFollow;
    };
    const wordCase cases[] = {
        {0x00, true, false, false, false, false},
        {0x02, true, false, false, true, false},
        {0x08, false, true, false, false, false},
        {0x0C, false, false, true, false, false}, // bits 2 and 3: the current position wins
        {0x04 | 0x02 | 0x10, false, false, true, true, true},
        {0x1A, false, true, false, true, true},
    };
    fragmentWith<pauseFragment> f;
    pauseFragment& p = f.fragment;
    f.locator->values[scanKind] = 0x1F; // something other than every case's word first
    p.show();
    for (const wordCase& c : cases) {
        SCOPED_TRACE(c.word);
        f.locator->values[scanKind] = c.word;
        p.refresh();
        EXPECT_TRUE(p.isEnabled());
        EXPECT_EQ(p.fromZeroButton()->isChecked(), c.fromZero);
        EXPECT_EQ(p.from300kmButton()->isChecked(), c.from300);
        EXPECT_EQ(p.fromCurrentButton()->isChecked(), c.fromCurrent);
        EXPECT_EQ(p.forwardButton()->isChecked(), c.forward);
        EXPECT_EQ(p.rewardButton()->isChecked(), !c.forward);
        EXPECT_EQ(p.autoFollowBox()->isChecked(), c.autoFollow);
    }
    EXPECT_TRUE(f.locator->writes.empty());
}

TEST(LocatorPauseFindCtlFragment, OperatorChangesWriteTheWordOnlyWhenItDiffersAndStartAlwaysWrites) {
    fragmentWith<pauseFragment> f;
    pauseFragment& p = f.fragment;
    f.locator->values[scanKind] = 0x08 | 0x02; // from 300 km, forward
    p.show();
    ASSERT_TRUE(p.from300kmButton()->isChecked());

    // From the current position: bit 2 set and bit 3 cleared in one word.
    QTest::mouseClick(p.fromCurrentButton(), Qt::LeftButton);
    ASSERT_FALSE(f.locator->writes.empty());
    EXPECT_EQ(f.locator->writes.back(), std::make_pair(scanKind, uint64_t(0x04 | 0x02)));

    // "Start" writes even an unchanged word, with the start bit.
    f.locator->writes.clear();
    QTest::mouseClick(p.startButton(), Qt::LeftButton);
    ASSERT_EQ(f.locator->writes.size(), 1u);
    EXPECT_EQ(f.locator->writes.back(), std::make_pair(scanKind, uint64_t(0x04 | 0x02 | 0x01)));

    // The next change goes without the start bit, as it differs from the locator's word.
    f.locator->writes.clear();
    QTest::mouseClick(p.autoFollowBox(), Qt::LeftButton);
    ASSERT_EQ(f.locator->writes.size(), 1u);
    EXPECT_EQ(f.locator->writes.back(), std::make_pair(scanKind, uint64_t(0x10 | 0x04 | 0x02)));

    // A word the locator already holds is not sent again.
    f.locator->writes.clear();
    f.locator->values[scanKind] = 0x10 | 0x04;
    QTest::mouseClick(p.rewardButton(), Qt::LeftButton);
    EXPECT_TRUE(f.locator->writes.empty());
}

TEST(LocatorPauseFindCtlFragment, EnabledExactlyWhileTheLocatorHasTheWord) {
    fragmentWith<pauseFragment> f;
    pauseFragment& p = f.fragment;
    f.locator->values[scanKind] = 0x08;
    p.show();
    ASSERT_TRUE(p.isEnabled());
    f.locator->values.clear();
    p.refresh();
    EXPECT_FALSE(p.isEnabled());
    EXPECT_TRUE(p.from300kmButton()->isChecked()) << "an invalid word leaves the controls";
    f.locator->values[scanKind] = 0x00;
    p.refresh();
    EXPECT_TRUE(p.isEnabled());
    EXPECT_TRUE(p.fromZeroButton()->isChecked());

    // Hidden, it does not follow the locator.
    p.hide();
    f.locator->values.clear();
    p.refresh();
    EXPECT_TRUE(p.isEnabled());

    fragmentWith<pauseFragment> none({}, false);
    none.fragment.show();
    none.fragment.refresh();
    QTest::mouseClick(none.fragment.startButton(), Qt::LeftButton);
    EXPECT_TRUE(none.fragment.isEnabled());
}

TEST(LocatorWindowFollowCtlFragment, ModeFollowsTheLocatorAndClicksWriteIt) {
    fragmentWith<followFragment> f;
    followFragment& w = f.fragment;
    auto* selector = w.modeSelector();
    EXPECT_EQ(selector->size(), QSize(96, 24));
    const auto buttons = selector->findChildren<QPushButton*>();
    ASSERT_EQ(buttons.size(), 2);
    QPushButton* automatic = buttons[0];
    QPushButton* manual = buttons[1];
    EXPECT_EQ(automatic->text(), "Auto");
    EXPECT_TRUE(automatic->isChecked());

    w.show();
    EXPECT_FALSE(selector->isEnabled()) << "no following flag yet";
    f.locator->values[followKind] = 0;
    w.refreshValues(false);
    EXPECT_TRUE(selector->isEnabled());
    EXPECT_TRUE(manual->isChecked());
    f.locator->values[followKind] = 1;
    w.refreshValues(false);
    EXPECT_TRUE(automatic->isChecked());
    EXPECT_TRUE(f.locator->writes.empty()) << "showing the mode is no click";

    QTest::mouseClick(manual, Qt::LeftButton);
    QTest::mouseClick(automatic, Qt::LeftButton);
    ASSERT_EQ(f.locator->writes.size(), 2u);
    EXPECT_EQ(f.locator->writes[0], std::make_pair(followKind, uint64_t(0)));
    EXPECT_EQ(f.locator->writes[1], std::make_pair(followKind, uint64_t(1)));
}

TEST(LocatorWindowFollowCtlFragment, OffsetEditsWriteTheWindowStartInBothUnits) {
    struct editCase {
        const char* name;
        bool kilometres;
        const char* typed;
        double written; // microseconds
        const char* shownUs;
        const char* shownKm;
    };
    const editCase cases[] = {
        {"150 km", true, "150", 150.0 / followFragment::kmPerMicrosecond, "1001.0", "150.00"},
        {"microseconds", false, "200.7", 200.7, "200.0", "29.97"},
        {"exponent", false, "1e2", 100.0, "100.0", "14.98"},
        {"spaces around", true, " 7 ", 7.0 / followFragment::kmPerMicrosecond, "46.0", "6.89"},
    };
    EXPECT_DOUBLE_EQ(followFragment::kmPerMicrosecond, 0.14984528160425456);
    for (const editCase& c : cases) {
        SCOPED_TRACE(c.name);
        fragmentWith<followFragment> f;
        followFragment& w = f.fragment;
        showActive(w);
        QLineEdit* edit = c.kilometres ? w.offsetKilometresEdit() : w.offsetMicrosecondsEdit();
        ASSERT_TRUE(focus(edit));
        edit->setText(c.typed);
        QTest::keyClick(edit, Qt::Key_Return);
        ASSERT_EQ(f.locator->writes.size(), 1u);
        EXPECT_EQ(f.locator->writes[0].first, windowKind);
        EXPECT_DOUBLE_EQ(switchLocator::number(f.locator->writes[0].second), c.written);
        // Return rewrites both edits at once, the focused one too.
        EXPECT_EQ(w.offsetMicrosecondsEdit()->text(), c.shownUs);
        EXPECT_EQ(w.offsetKilometresEdit()->text(), c.shownKm);
    }
}

// "12,5" would be 12 and "nan" a window at NaN; none of these may move the
// range window, and the edit shows where the window is again.
TEST(LocatorWindowFollowCtlFragment, TextThatIsNoNumberWritesNothingAndShowsTheWindowAgain) {
    const char* const refused[] = {"abc", "", "12,5", "5 deg", "nan", "inf"};
    const auto check = [&] {
        for (const bool kilometres : {false, true})
            for (const char* typed : refused) {
                SCOPED_TRACE(std::string(kilometres ? "km: " : "us: ") + "\"" + typed + "\"");
                fragmentWith<followFragment> f;
                followFragment& w = f.fragment;
                f.locator->values[windowKind] = switchLocator::bits(500.0);
                showActive(w);
                QLineEdit* edit = kilometres ? w.offsetKilometresEdit() : w.offsetMicrosecondsEdit();
                ASSERT_TRUE(focus(edit));
                edit->setText(typed);
                QTest::keyClick(edit, Qt::Key_Return);
                EXPECT_TRUE(f.locator->writes.empty());
                // 500 us at 0.1498 km/us is 74.92 km.
                EXPECT_EQ(w.offsetMicrosecondsEdit()->text(), "500.0");
                EXPECT_EQ(w.offsetKilometresEdit()->text(), "74.92");
            }
    };
    check();
    kvTest::underGuiCommaLocales(check);
}

TEST(LocatorWindowFollowCtlFragment, TheEditBeingTypedInIsLeftAloneByTheRefresh) {
    fragmentWith<followFragment> f;
    followFragment& w = f.fragment;
    f.locator->values[windowKind] = switchLocator::bits(500.0);
    showActive(w);
    EXPECT_EQ(w.offsetMicrosecondsEdit()->text(), "500.0") << "shown at once";
    ASSERT_TRUE(focus(w.offsetMicrosecondsEdit()));
    w.offsetMicrosecondsEdit()->setText("12");
    f.locator->values[windowKind] = switchLocator::bits(600.0);
    w.refresh();
    EXPECT_EQ(w.offsetMicrosecondsEdit()->text(), "12");
    EXPECT_EQ(w.offsetKilometresEdit()->text(), QString::number(600.0 * followFragment::kmPerMicrosecond, 'f', 2));

    // Without the value both edits show a dash; the pause edits stay empty.
    ASSERT_TRUE(focus(w.pauseMicrosecondsEdit()));
    f.locator->values.clear();
    w.refresh();
    EXPECT_EQ(w.offsetMicrosecondsEdit()->text(), "-");
    EXPECT_EQ(w.offsetKilometresEdit()->text(), "-");
    EXPECT_TRUE(w.pauseMicrosecondsEdit()->text().isEmpty());
    EXPECT_TRUE(w.pauseKilometresEdit()->text().isEmpty());
    EXPECT_FALSE(w.modeSelector()->isEnabled());
}

TEST(SondeAutoSearchConfigFragment, IntervalsFromStatusTextsAndVoltageFromTypeOneRecords) {
    auto session = kvTest::makeDetachedSession();
    kvTest::forceState(*session, "done");
    fragmentWith<SondeAutoSearchConfigFragment> f(session);
    SondeAutoSearchConfigFragment& a = f.fragment;
    for (QLabel* label : {a.baseIntervalLabel(), a.temperatureIntervalLabel(), a.humidityIntervalLabel()})
        EXPECT_EQ(label->text(), "0.00");
    EXPECT_EQ(a.batteryVoltageLabel()->text(), "-");

    zmDecoders::keyedTextTable texts;
    texts.setText(SondeAutoSearchConfigFragment::keyBaseInterval, "1234.50");
    texts.setText(SondeAutoSearchConfigFragment::keyTemperatureInterval, "456.25");
    f.locator->setStatusTexts(texts);
    a.refresh();
    EXPECT_EQ(a.baseIntervalLabel()->text(), "1234.50");
    EXPECT_EQ(a.temperatureIntervalLabel()->text(), "456.25");
    EXPECT_EQ(a.humidityIntervalLabel()->text(), "0.00") << "a missing key";

    struct recordCase {
        uint16_t type;
        double value;
        const char* shown;
    };
    const recordCase records[] = {
        {kvBaseTypes::extendedTelemetryRecord::typeBatVoltage, 3.27, "3.3"},
        {kvBaseTypes::extendedTelemetryRecord::typeMcuTemp, 41.0, "3.3"}, // other types keep the value
        {kvBaseTypes::extendedTelemetryRecord::typeBatVoltage, 2.94, "2.9"},
    };
    for (const recordCase& c : records) {
        auto r = kvTest::makeRecord(100.0);
        r.extended.setNumber(c.type, c.value);
        session->collectDecodedData(r, nullptr);
        a.refresh();
        EXPECT_EQ(a.batteryVoltageLabel()->text(), c.shown) << c.type;
    }

    // Without a locator nothing is read, the voltage neither.
    fragmentWith<SondeAutoSearchConfigFragment> none(session, false);
    auto r = kvTest::makeRecord(101.0);
    r.extended.setNumber(kvBaseTypes::extendedTelemetryRecord::typeBatVoltage, 3.9);
    session->collectDecodedData(r, nullptr);
    none.fragment.refresh();
    EXPECT_EQ(none.fragment.batteryVoltageLabel()->text(), "-");
}
