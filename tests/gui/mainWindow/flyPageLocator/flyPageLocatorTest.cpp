// The Fly page of a session with the tracking locator, driven like the
// operator drives it against the loopback locator peer: the pointing buttons
// move the peer's targets by the steps and the stops send their drive, the
// transmitter shift shows the nearest whole megahertz without writing back,
// the step edits keep what is being typed and store what is entered, and
// the tick shows the locator's angles and range.
#include "flyPageLocatorSupport.h"

#include "gui/guiUtils/orientablePushButton.h"
#include "gui/widgets/hwPanels/locator/locatorPauseFindCtlFragment.h"
#include "gui/widgets/hwPanels/locator/locatorWindowFollowCtlFragment.h"
#include "gui/widgets/hwPanels/locator/sondeAutoSearchConfigFragment.h"
#include "meteoSessions/MeteoSessionController.h"
#include "support/guiCommaLocales.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

namespace {

using fly_t = flyPageWidgets;

class flyPageLocator : public kvTest::flyPageLocatorTest {
protected:
    int writesOf(const std::string& name) {
        const auto writes = peer.writes();
        return int(std::count_if(writes.begin(), writes.end(), [&](const auto& w) { return w.name == name; }));
    }
};

} // namespace

TEST_F(flyPageLocator, PointingButtonsMoveThePeersTargetsByTheSteps) {
    openWithLocator([](kvOptions::kvOptionsHolder& holder) { holder.setDouble("loc.flyWin.step.h", 5.0, false); });
    ASSERT_TRUE(fly().hasLocatorVariant());
    EXPECT_EQ(fly().bigStep(), 5.0) << "the stored big step";
    EXPECT_EQ(fly().smallStep(), 1.0) << "the small step's default";
    ASSERT_TRUE(online());
    ASSERT_TRUE(seen([&] { return device->getTargetAzimuth().valid && device->getTargetElevation().valid; }));

    struct pressCase {
        const char* name;
        QPushButton* button;
        const char* parameter;
        double expected;
    };
    // From the peer's targets, azimuth 121 and elevation 16.
    const pressCase presses[] = {
        {"azimuth >>", fly().azimuthButton(fly_t::azBigRight), "loc.az.t", 126.0},
        {"azimuth >", fly().azimuthButton(fly_t::azSmallRight), "loc.az.t", 127.0},
        {"azimuth <", fly().azimuthButton(fly_t::azSmallLeft), "loc.az.t", 126.0},
        {"azimuth <<", fly().azimuthButton(fly_t::azBigLeft), "loc.az.t", 121.0},
        {"elevation >> (top)", fly().elevationButton(fly_t::elBigUp), "loc.he.t", 11.0},
        {"elevation >", fly().elevationButton(fly_t::elSmallUp), "loc.he.t", 10.0},
        {"elevation <", fly().elevationButton(fly_t::elSmallDown), "loc.he.t", 11.0},
        {"elevation << (bottom)", fly().elevationButton(fly_t::elBigDown), "loc.he.t", 16.0},
    };
    for (const pressCase& p : presses) {
        SCOPED_TRACE(p.name);
        QTest::mouseClick(p.button, Qt::LeftButton);
        EXPECT_TRUE(seen([&] { return peer.get(p.parameter) == p.expected; })) << peer.get(p.parameter);
        // The next press starts from what the device reads back.
        const bool azimuth = std::string(p.parameter) == "loc.az.t";
        EXPECT_TRUE(seen([&] {
            return (azimuth ? device->getTargetAzimuth() : device->getTargetElevation()).value == p.expected;
        }));
    }
}

TEST_F(flyPageLocator, StopButtonsSendTheirDrivesStop) {
    openWithLocator();
    ASSERT_TRUE(online());
    EXPECT_EQ(fly().azimuthButton(fly_t::azStop)->text(), "Stop");
    EXPECT_EQ(fly().elevationButton(fly_t::elStop)->text(), "Stop");
    QTest::mouseClick(fly().elevationButton(fly_t::elStop), Qt::LeftButton);
    EXPECT_TRUE(seen([&] { return peer.get("Stop_drv") == 2; }));
    QTest::mouseClick(fly().azimuthButton(fly_t::azStop), Qt::LeftButton);
    EXPECT_TRUE(seen([&] { return peer.get("Stop_drv") == 1; }));
    EXPECT_EQ(writesOf("Stop_drv"), 2);
}

TEST_F(flyPageLocator, ShiftShowsTheNearestMegahertzAndARefreshNeverWritesBack) {
    openWithLocator();
    QComboBox* combo = fly().shiftCombo();
    ASSERT_EQ(combo->count(), 19);
    EXPECT_EQ(combo->itemText(0), "-9");
    EXPECT_EQ(combo->itemText(9), "0");
    EXPECT_EQ(combo->itemText(10), "+1");
    EXPECT_EQ(combo->itemText(18), "+9");
    EXPECT_EQ(combo->itemData(0).toDouble(), -9e6);
    ASSERT_TRUE(online());

    struct shiftCase {
        double hertz;
        const char* shown;
    };
    // 20 MHz is farther than 10 MHz from every choice: the shown one stays.
    for (const shiftCase& c : {shiftCase{1499999, "+1"}, shiftCase{1500000, "+1"}, shiftCase{-2400000, "-2"},
                               shiftCase{2600000, "+3"}, shiftCase{12000000, "+9"}, shiftCase{5, "0"},
                               shiftCase{20000000, "0"}}) {
        SCOPED_TRACE(c.hertz);
        peer.set("Freq_offset", c.hertz);
        ASSERT_TRUE(seen([&] {
            const auto offset = device->getSwitch(hardware::swFreqOffset);
            return offset.valid && int32_t(uint32_t(offset.value)) == int32_t(c.hertz);
        }));
        set().updateWidgets();
        EXPECT_TRUE(combo->isEnabled());
        EXPECT_EQ(combo->currentText(), c.shown);
    }
    EXPECT_EQ(writesOf("Freq_offset"), 0);

    // The operator's choice goes to the locator as hertz.
    combo->setCurrentIndex(combo->findText("-4"));
    EXPECT_TRUE(seen([&] { return peer.get("Freq_offset") == -4e6; }));
    EXPECT_EQ(writesOf("Freq_offset"), 1);
}

TEST_F(flyPageLocator, StepEditsKeepWhatIsTypedAndStoreWhatIsEntered) {
    auto& window = openWithLocator();
    QLineEdit* big = fly().bigStepEdit();
    QLineEdit* small = fly().smallStepEdit();
    EXPECT_EQ(big->text(), "10.0");
    EXPECT_EQ(small->text(), "1.0");
    QApplication::setActiveWindow(&window);
    big->setFocus();
    ASSERT_TRUE(kvTest::processUntil([&] { return big->hasFocus(); }));
    big->setText("7.25");
    small->setText("3");
    set().updateWidgets();
    EXPECT_EQ(big->text(), "7.25") << "the focused edit is left alone";
    EXPECT_EQ(small->text(), "1.0") << "the other one is rewritten";

    QTest::keyClick(big, Qt::Key_Return);
    EXPECT_EQ(fly().bigStep(), 7.25);
    EXPECT_EQ(big->text(), "7.3");
    auto options = app_->getOptionsHolder(0, std::string());
    EXPECT_EQ(options->getDouble(fly_t::bigStepKey, -1.0), 7.25);
    EXPECT_EQ(options->getDouble(fly_t::smallStepKey, -1.0), 1.0);

}

// A step is the whole text as one finite number written with '.'; anything
// else ("12,5" read as a prefix would be 12, "abc" would be 0) stores nothing
// and the edit shows the step again. Under a comma locale too.
TEST_F(flyPageLocator, StepEditsTakeOnlyAWholeFiniteNumber) {
    auto& window = openWithLocator();
    QApplication::setActiveWindow(&window);
    auto options = app_->getOptionsHolder(0, std::string());
    struct editCase {
        const char* name;
        QLineEdit* edit;
        const char* key;
        std::function<double()> step;
    };
    const editCase cases[] = {
        {"big step", fly().bigStepEdit(), fly_t::bigStepKey, [&] { return fly().bigStep(); }},
        {"small step", fly().smallStepEdit(), fly_t::smallStepKey, [&] { return fly().smallStep(); }},
    };
    const std::pair<const char*, double> accepted[] = {{"200.5", 200.5}, {"1e2", 100.0}, {" 7 ", 7.0}};
    const char* const refused[] = {"abc", "", "12,5", "5 deg", "nan", "inf"};
    const auto enter = [&](QLineEdit* edit, const char* text) {
        edit->setFocus();
        ASSERT_TRUE(kvTest::processUntil([&] { return edit->hasFocus(); }));
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    };
    const auto check = [&] {
        for (const editCase& c : cases) {
            SCOPED_TRACE(c.name);
            for (const auto& [typed, number] : accepted) {
                SCOPED_TRACE(std::string("\"") + typed + "\"");
                enter(c.edit, typed);
                EXPECT_EQ(c.step(), number);
                EXPECT_EQ(options->getDouble(c.key, -1.0), number);
            }
            for (const char* typed : refused) {
                SCOPED_TRACE(std::string("\"") + typed + "\"");
                enter(c.edit, typed);
                EXPECT_EQ(c.step(), 7.0);
                EXPECT_EQ(options->getDouble(c.key, -1.0), 7.0);
                EXPECT_EQ(c.edit->text(), "7.0");
            }
        }
    };
    check();
    kvTest::underGuiCommaLocales(check);
}

TEST_F(flyPageLocator, FocusedShiftIsNotChangedByTheTick) {
    auto& window = openWithLocator();
    ASSERT_TRUE(online());
    QComboBox* combo = fly().shiftCombo();
    peer.set("Freq_offset", 3e6);
    ASSERT_TRUE(seen([&] { return int32_t(uint32_t(device->getSwitch(hardware::swFreqOffset).value)) == 3000000; }));
    set().updateWidgets();
    ASSERT_EQ(combo->currentText(), "+3");
    QApplication::setActiveWindow(&window);
    combo->setFocus();
    ASSERT_TRUE(kvTest::processUntil([&] { return combo->hasFocus(); }));
    peer.set("Freq_offset", -1e6);
    ASSERT_TRUE(seen([&] { return int32_t(uint32_t(device->getSwitch(hardware::swFreqOffset).value)) == -1000000; }));
    set().updateWidgets();
    EXPECT_EQ(combo->currentText(), "+3");
    fly().refreshTransmitterShift(true);
    EXPECT_EQ(combo->currentText(), "-1");
    EXPECT_EQ(writesOf("Freq_offset"), 0);
}

TEST_F(flyPageLocator, TickShowsTheLocatorsAnglesAndRange) {
    openWithLocator();
    const QString initial[] = {"--,-", "--,-", "----,-", "----,-", "---,-", "---,-", "------"};
    for (size_t i = 0; i < fly_t::flyValueCount; ++i) {
        EXPECT_EQ(fly().flyValue(fly_t::flyValue_t(i))->text(), initial[i]) << i;
        EXPECT_EQ(fly().flyValue(fly_t::flyValue_t(i))->styleSheet(), "font-size: 16px;") << i;
    }
    ASSERT_TRUE(online());
    ASSERT_TRUE(seen([&] { return device->range().valid && device->getTargetAzimuth().valid; }));
    set().updateWidgets();
    // The target azimuth (the peer's 121) and the current elevation (15), as geographic angles.
    const auto azimuth = device->deviceToGeoAzimuth(121.0, NAN);
    const auto elevation = device->deviceToGeoElevation(15.0);
    ASSERT_TRUE(azimuth.valid && elevation.valid);
    EXPECT_EQ(fly().flyValue(fly_t::flyAzimuth)->text(), QString::number(azimuth.value, 'f', 1));
    EXPECT_EQ(fly().flyValue(fly_t::flyElevation)->text(), QString::number(elevation.value, 'f', 1));
    EXPECT_NE(device->deviceToGeoAzimuth(120.0, NAN).value, azimuth.value) << "target and current must differ";
    EXPECT_NE(device->deviceToGeoElevation(16.0).value, elevation.value);
    EXPECT_EQ(fly().flyValue(fly_t::flyRange)->text(),
              QString::number(device->range().value, 'f', 1));
    EXPECT_EQ(fly().flyValue(fly_t::flyTemperature)->text(), "--,-") << "no record yet";

    peer.set("CurRangeInd", 0);
    ASSERT_TRUE(seen([&] { return !device->range().valid; }));
    set().updateWidgets();
    EXPECT_EQ(fly().flyValue(fly_t::flyRange)->text(), "------");

    // A new record brings the sonde's values; the missing humidity shows dashes.
    kvBaseTypes::zmTelemetryRecordStruct r;
    r.clear();
    r.referenceTime = 1000;
    r.referenceTimeValid = true;
    r.humiTemp.temperature = 21.46;
    r.humiTemp.temperatureValid = true;
    r.pressureCalc = 995.55;
    r.pressureCalcValid = true;
    const auto session = app_->getSession(0);
    kvTest::forceState(*session, "done");
    session->collectDecodedData(r, nullptr);
    set().updateWidgets();
    EXPECT_EQ(fly().flyValue(fly_t::flyTemperature)->text(), "21.5");
    EXPECT_EQ(fly().flyValue(fly_t::flyHumidity)->text(), "--.-");
    EXPECT_EQ(fly().flyValue(fly_t::flyHeight)->text(), "----.-");
    EXPECT_EQ(fly().flyValue(fly_t::flyPressure)->text(), "995.5");
}

TEST_F(flyPageLocator, ThirdRowFollowsThePauseSearchOption) {
    struct optionCase {
        bool pauseSearch;
        bool expected;
    };
    for (const optionCase c : {optionCase{true, true}, optionCase{false, false}}) {
        SCOPED_TRACE(c.pauseSearch);
        controller_.reset();
        device.reset();
        app_.reset();
        openWithLocator([&](kvOptions::kvOptionsHolder& holder) {
            holder.setBool("app.gui.addPauseSearchBox", c.pauseSearch, false);
        });
        EXPECT_EQ(fly().pauseSearchFragment() != nullptr, c.expected);
        ASSERT_NE(fly().windowFollowFragment(), nullptr);
        ASSERT_NE(fly().autoSearchFragment(), nullptr);
        EXPECT_TRUE(set().flyPage()->isAncestorOf(fly().windowFollowFragment()));
        EXPECT_TRUE(set().flyPage()->isAncestorOf(fly().autoSearchFragment()));
    }
}
