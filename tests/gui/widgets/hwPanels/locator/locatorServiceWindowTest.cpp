// The locator service window driven as a technician drives it against the
// loopback locator peer: its pages, the step and stop buttons and typed
// targets reaching the peer, the coordinate display, the receiver gain
// controls, pointing at the sun, the sun file recorded tick by tick with its
// columns, the sun chart, the locator's own parameters, the failures the operator is told of, and the
// question when the window is closed during a recording.
#include "serviceWindowSupport.h"

#include "gui/guiUtils/orientablePushButton.h"
#include "gui/guiUtils/widgetAnalogGauge.h"
#include "gui/guiUtils/widgetSwitch.h"
#include "gui/widgets/config/widgetConfigTreeWidget.h"
#include "gui/widgets/config/widgetConfiguratorPage.h"
#include "gui/widgets/guiWidgets/drawnings/simpleDrawingWidget.h"
#include "gui/widgets/hwPanels/locator/widgetLocatorEsaAndPosCtl.h"
#include "options/kvOptionsLinkedCollection.h"
#include "support/dialogButtons.h"
#include "support/guiCommaLocales.h"
#include "support/modalWatcher.h"
#include "support/russianTranslation.h"
#include "support/tempDir.h"
#include "utilities/numberText.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTreeWidgetItemIterator>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

namespace {

using window_t = locatorServiceWindow;

// The worked example of the solar position report (Reda and Andreas, 2004):
// at 2003-10-17 19:30:30 UTC the sun stands at azimuth 194.340 and, without
// refraction, elevation 39.872 above latitude 39.742476, longitude -105.1786.
constexpr double stationLatitude = 39.742476;
constexpr double stationLongitude = -105.1786;
constexpr double publishedAzimuth = 194.340;
constexpr double publishedElevation = 39.872;

double numberIn(const QLineEdit* edit) {
    return kvUtils::parseDouble(edit->text().toStdString()).value_or(NAN);
}

std::vector<std::string> split(const std::string& text, const std::string& separator) {
    std::vector<std::string> parts;
    size_t from = 0;
    for (size_t at; (at = text.find(separator, from)) != std::string::npos; from = at + separator.size())
        parts.push_back(text.substr(from, at - from));
    parts.push_back(text.substr(from));
    return parts;
}

std::string fileText(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text of a message box the window opens, and the button that ends it.
struct boxAnswer {
    QString text;
    QString title;
    bool answered = false;
};
kvTest::modalWatcher::handler_t answer(boxAnswer& seen, const QString& button) {
    return [&seen, button](QWidget& box) {
        for (auto* label : box.findChildren<QLabel*>())
            if (!label->text().isEmpty())
                seen.text += label->text();
        seen.title = box.windowTitle();
        if (QPushButton* b = kvTest::buttonNamed(box, button)) {
            seen.answered = true;
            b->click();
        } else {
            box.close();
        }
    };
}

class serviceWindow : public serviceTest::serviceWindowTest {
protected:
    void placeStation() {
        session->getOptions()->setDouble(window_t::latitudeKey, stationLatitude, false);
        session->getOptions()->setDouble(window_t::longitudeKey, stationLongitude, false);
    }
    bool focusOn(QLineEdit* edit) {
        QApplication::setActiveWindow(window);
        edit->setFocus();
        return served([&] { return edit->hasFocus(); });
    }
};

} // namespace

TEST_F(serviceWindow, IsAToolWindowWithItsPagesInOrder) {
    startWindow();
    EXPECT_TRUE(window->windowFlags() & Qt::Tool);
    EXPECT_TRUE(window->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(window->windowFlags() & Qt::WindowContextHelpButtonHint);
    EXPECT_TRUE(window->testAttribute(Qt::WA_DeleteOnClose));
    EXPECT_EQ(window->minimumSize(), QSize(640, 400));
    QStringList titles;
    for (int i = 0; i < window->tabs()->count(); ++i)
        titles << window->tabs()->tabText(i);
    EXPECT_EQ(titles.join(","), "Control,Search,Parameters,Sun tracking,Options");
    EXPECT_EQ(window->tabs()->currentWidget(), window->controlPage());
    EXPECT_EQ(window->esaControl()->currentLocator(), device);
    EXPECT_EQ(window->recordButton()->text(), "Record sun file");
    EXPECT_EQ(window->azimuthOffsetEdit()->text(), "0.0");
    EXPECT_EQ(window->elevationOffsetEdit()->text(), "0.0");
    EXPECT_TRUE(window->geoAzimuthEdit()->isReadOnly());
    EXPECT_TRUE(window->sunElevationEdit()->isReadOnly());
    EXPECT_FALSE(window->hardwareAzimuthEdit()->isReadOnly());
}

TEST_F(serviceWindow, StepButtonsMoveThePeersTargetsByTheSteps) {
    stored_->setDouble(window_t::largeStepKey, 5.0, false);
    startWindow();
    EXPECT_EQ(window->largeStep(), 5.0) << "the stored large step";
    EXPECT_EQ(window->smallStep(), 1.0) << "the small step's default";
    ASSERT_TRUE(seen([&] { return device->getTargetAzimuth().valid && device->getTargetElevation().valid; }));

    struct pressCase {
        const char* name;
        QAbstractButton* button;
        const char* parameter;
        double expected;
    };
    // From the peer's targets, azimuth 121 and elevation 16.
    const pressCase presses[] = {
        {"horizontal >>", window->horizontalButton(window_t::azLargeRight), "loc.az.t", 126.0},
        {"horizontal >", window->horizontalButton(window_t::azSmallRight), "loc.az.t", 127.0},
        {"horizontal <", window->horizontalButton(window_t::azSmallLeft), "loc.az.t", 126.0},
        {"horizontal <<", window->horizontalButton(window_t::azLargeLeft), "loc.az.t", 121.0},
        {"vertical >> (top)", window->verticalButton(window_t::elLargeUp), "loc.he.t", 11.0},
        {"vertical >", window->verticalButton(window_t::elSmallUp), "loc.he.t", 10.0},
        {"vertical <", window->verticalButton(window_t::elSmallDown), "loc.he.t", 11.0},
        {"vertical << (bottom)", window->verticalButton(window_t::elLargeDown), "loc.he.t", 16.0},
    };
    for (const pressCase& p : presses) {
        SCOPED_TRACE(p.name);
        ASSERT_TRUE(p.button);
        QTest::mouseClick(p.button, Qt::LeftButton);
        EXPECT_TRUE(seen([&] { return peer.get(p.parameter) == p.expected; })) << peer.get(p.parameter);
        const bool azimuth = std::string(p.parameter) == "loc.az.t";
        EXPECT_TRUE(seen([&] {
            return (azimuth ? device->getTargetAzimuth() : device->getTargetElevation()).value == p.expected;
        }));
    }
    EXPECT_EQ(window->horizontalButton(window_t::azLargeRight)->text(), ">>");
    EXPECT_EQ(window->verticalButton(window_t::elLargeUp)->text(), ">>");
    EXPECT_EQ(window->verticalButton(window_t::elLargeDown)->text(), "<<");
}

TEST_F(serviceWindow, StopButtonsSendTheirDrivesStop) {
    startWindow();
    EXPECT_EQ(window->horizontalStop()->text(), "Stop");
    EXPECT_EQ(window->verticalStop()->text(), "Stop");
    QTest::mouseClick(window->verticalStop(), Qt::LeftButton);
    EXPECT_TRUE(seen([&] { return peer.get("Stop_drv") == 2; }));
    QTest::mouseClick(window->horizontalStop(), Qt::LeftButton);
    EXPECT_TRUE(seen([&] { return peer.get("Stop_drv") == 1; }));
    EXPECT_EQ(writesOf("Stop_drv"), 2);
}

TEST_F(serviceWindow, ControlPageShowsHardwareGeodeticAndSunCoordinates) {
    startWindow();
    placeStation();
    window->refresh();
    // The peer's antenna: target azimuth 121, elevation 15, no offsets.
    EXPECT_EQ(window->hardwareAzimuthEdit()->text(), "121.00");
    EXPECT_EQ(window->hardwareElevationEdit()->text(), "15.00");
    EXPECT_EQ(window->geoAzimuthEdit()->text(), "121.00");
    EXPECT_EQ(window->geoElevationEdit()->text(), "75.00");
    EXPECT_NEAR(numberIn(window->sunAzimuthEdit()), publishedAzimuth, 0.05);
    EXPECT_NEAR(numberIn(window->sunElevationEdit()), publishedElevation, 0.05);
    EXPECT_EQ(window->smallStepEdit()->text(), "1.00");
    EXPECT_EQ(window->largeStepEdit()->text(), "10.00");

    // An unknown target shows "-" and makes the steps do nothing.
    peer.set("loc.az.t", -1000.0);
    ASSERT_TRUE(seen([&] { return !device->getTargetAzimuth().valid; }));
    window->refresh();
    EXPECT_EQ(window->hardwareAzimuthEdit()->text(), "-");
    const int writes = writesOf("loc.az.t");
    QTest::mouseClick(window->horizontalButton(window_t::azSmallRight), Qt::LeftButton);
    EXPECT_EQ(writesOf("loc.az.t"), writes);
}

// At the window's minimum size, in either language, the circle's grid values
// stand clear of one another: a value that would overlap another is left out.
TEST_F(serviceWindow, GridValuesOfTheControlPageStandApartAtTheMinimumSize) {
    startWindow();
    for (const auto& language : kvTest::bothLanguages) {
        SCOPED_TRACE(language.name);
        kvTest::russianTranslation translation(language.russian);
        delete window.data();
        openWindow();
        window->resize(window->minimumSize().expandedTo(window->minimumSizeHint()));
        widgetLocatorEsaAndPosCtl& control = *window->esaControl();
        // The antenna at elevation 75: a value right at the centre, where the
        // azimuth values stand.
        ASSERT_TRUE(served([&] {
            control.grab();
            return control.isDataValid() && control.displayedHalfRangeV() > 0 &&
                   control.gridLabelRects().size() > 4;
        }));
        const std::vector<QRect> labels = control.gridLabelRects();
        for (size_t a = 0; a < labels.size(); ++a)
            for (size_t b = a + 1; b < labels.size(); ++b)
                EXPECT_FALSE(labels[a].intersects(labels[b]))
                    << "value " << a << " at " << labels[a].x() << "," << labels[a].y() << " "
                    << labels[a].width() << "x" << labels[a].height() << " over value " << b << " at "
                    << labels[b].x() << "," << labels[b].y();
    }
}

TEST_F(serviceWindow, LocatorOffsetsTurnTheGeodeticCoordinates) {
    // The locator's offsets are read when it connects.
    peer.set("loc.az.of", 10.0);
    peer.set("loc.el.of", -20.0);
    startWindow();
    window->refresh();
    EXPECT_EQ(window->hardwareAzimuthEdit()->text(), "121.00");
    EXPECT_EQ(window->hardwareElevationEdit()->text(), "15.00");
    // 121 + 10, turned over since 15 - 20 lies past the zenith; 90 + (15 - 20).
    EXPECT_EQ(window->geoAzimuthEdit()->text(), "311.00");
    EXPECT_EQ(window->geoElevationEdit()->text(), "85.00");
}

TEST_F(serviceWindow, TypedTargetsAreSentAndTypedStepsStored) {
    startWindow();
    QLineEdit* azimuth = window->hardwareAzimuthEdit();
    ASSERT_TRUE(focusOn(azimuth));
    azimuth->setText("200.5");
    window->refresh();
    EXPECT_EQ(azimuth->text(), "200.5") << "the refresh leaves the operator's typing alone";
    QTest::keyClick(azimuth, Qt::Key_Return);
    EXPECT_TRUE(seen([&] { return peer.get("loc.az.t") == 200.5; }));

    QLineEdit* small = window->smallStepEdit();
    ASSERT_TRUE(focusOn(small));
    small->setText("2.5");
    QTest::keyClick(small, Qt::Key_Return);
    EXPECT_EQ(window->smallStep(), 2.5);
    auto options = app_->getOptionsHolder(0, std::string());
    EXPECT_EQ(options->getDouble(window_t::smallStepKey, -1.0), 2.5);
    EXPECT_EQ(options->getDouble(window_t::largeStepKey, -1.0), 10.0);
    ASSERT_TRUE(seen([&] { return device->getTargetAzimuth().value == 200.5; }));
    QTest::mouseClick(window->horizontalButton(window_t::azSmallRight), Qt::LeftButton);
    EXPECT_TRUE(seen([&] { return peer.get("loc.az.t") == 203.0; }));

    delete window.data();
    openWindow();
    EXPECT_EQ(window->smallStep(), 2.5);
    window->refresh();
    EXPECT_EQ(window->smallStepEdit()->text(), "2.50");
}

// Every numeric edit of the window takes the whole text as one finite number
// written with '.'; anything else ("12,5" read as a prefix would be 12, "abc"
// would be 0) sends and stores nothing, and the edit shows the current value
// again. Under a comma locale too.
TEST_F(serviceWindow, EveryNumberEditTakesOnlyAWholeFiniteNumber) {
    startWindow();
    auto options = app_->getOptionsHolder(0, std::string());
    const auto optionOr = [&](const char* key) { return key ? options->getDouble(key, -1.0) : 0.0; };
    const auto twoDecimals = [](double value) { return QString::number(value, 'f', 2); };
    struct editCase {
        const char* name;
        QLineEdit* edit;
        QWidget* page;
        const char* peerName; // sent to the locator, else kept by the window
        const char* optionKey;
        std::function<double()> value;
        std::function<QString()> shown; // what the edit shows of the current value
    };
    const editCase cases[] = {
        {"hardware azimuth", window->hardwareAzimuthEdit(), window->controlPage(), "loc.az.t", nullptr,
         [&] { return peer.get("loc.az.t"); }, [&] { return twoDecimals(device->getTargetAzimuth().value); }},
        {"hardware elevation", window->hardwareElevationEdit(), window->controlPage(), "loc.he.t", nullptr,
         [&] { return peer.get("loc.he.t"); }, [&] { return twoDecimals(device->getElevation().value); }},
        {"small step", window->smallStepEdit(), window->controlPage(), nullptr, window_t::smallStepKey,
         [&] { return window->smallStep(); }, [&] { return twoDecimals(window->smallStep()); }},
        {"large step", window->largeStepEdit(), window->controlPage(), nullptr, window_t::largeStepKey,
         [&] { return window->largeStep(); }, [&] { return twoDecimals(window->largeStep()); }},
        {"capture interval", window->intervalEdit(), window->optionsPage(), nullptr, window_t::sunIntervalKey,
         [&] { return window->samplingInterval(); },
         [&] { return QString::fromStdString(kvUtils::generalText(window->samplingInterval())); }},
        {"azimuth offset", window->azimuthOffsetEdit(), window->sunPage(), nullptr, nullptr,
         [&] { return window->sunTable().azimuthShift(); },
         [&] { return QString::number(window->sunTable().azimuthShift(), 'f', 1); }},
        {"elevation offset", window->elevationOffsetEdit(), window->sunPage(), nullptr, nullptr,
         [&] { return window->sunTable().elevationShift(); },
         [&] { return QString::number(window->sunTable().elevationShift(), 'f', 1); }},
    };
    const std::pair<const char*, double> accepted[] = {{"200.5", 200.5}, {"1e2", 100.0}, {" 7 ", 7.0}};
    const char* const refused[] = {"abc", "", "12,5", "5 deg", "nan", "inf"};
    const auto enter = [&](QLineEdit* edit, const char* text) {
        ASSERT_TRUE(focusOn(edit));
        edit->setText(text);
        QTest::keyClick(edit, Qt::Key_Return);
    };
    const auto check = [&] {
        for (const editCase& c : cases) {
            SCOPED_TRACE(c.name);
            showPage(c.page);
            for (const auto& [typed, number] : accepted) {
                SCOPED_TRACE(std::string("\"") + typed + "\"");
                enter(c.edit, typed);
                EXPECT_TRUE(served([&, &number = number] { return c.value() == number; }));
                if (c.optionKey) {
                    EXPECT_EQ(optionOr(c.optionKey), number);
                }
            }
            // The device knows the target before the edit shows it.
            if (c.edit == window->hardwareAzimuthEdit()) {
                ASSERT_TRUE(served([&] { return device->getTargetAzimuth().value == 7.0; }));
            } else if (c.peerName) {
                ASSERT_TRUE(served([&] { return device->getTargetElevation().value == 7.0; }));
            }
            const int writes = c.peerName ? writesOf(c.peerName) : 0;
            for (const char* typed : refused) {
                SCOPED_TRACE(std::string("\"") + typed + "\"");
                enter(c.edit, typed);
                EXPECT_EQ(c.value(), 7.0);
                EXPECT_EQ(optionOr(c.optionKey), c.optionKey ? 7.0 : 0.0);
                EXPECT_EQ(c.edit->text(), c.shown());
                EXPECT_NE(c.edit->text(), QString(typed));
            }
            if (c.peerName) {
                // The peer takes writes in order: once the next number has
                // arrived, none of the refused texts went before it.
                enter(c.edit, "8");
                ASSERT_TRUE(served([&] { return c.value() == 8.0; }));
                EXPECT_EQ(writesOf(c.peerName), writes + 1);
            }
        }
    };
    check();
    kvTest::underGuiCommaLocales(check);
}

TEST_F(serviceWindow, GainControlsFollowTheReceiverAndSendTheOperatorsChanges) {
    peer.set("tun.gc.auto", 1);
    peer.set("tun.gc.ml", 0.2);
    peer.set("tun.gc.lvl", 0.42);
    startWindow();
    ASSERT_TRUE(window->gainGauge());
    ASSERT_TRUE(window->agcSwitch());
    ASSERT_TRUE(window->manualGainSlider());
    showPage(window->searchPage());
    window->refresh();
    EXPECT_EQ(window->agcSwitch()->position(), 0) << "AGC on";
    EXPECT_FALSE(window->agcSwitch()->isInactive());
    EXPECT_EQ(window->manualGainSlider()->value(), 20);
    EXPECT_FALSE(window->manualGainSlider()->isEnabled()) << "no manual gain while AGC is on";
    EXPECT_DOUBLE_EQ(window->gainGauge()->currentValue(), 42.0);

    peer.set("tun.gc.auto", 0);
    peer.set("tun.gc.ml", 0.37);
    EXPECT_TRUE(served([&] {
        window->refresh();
        return window->manualGainSlider()->value() == 37 && window->manualGainSlider()->isEnabled();
    }));
    EXPECT_EQ(window->agcSwitch()->position(), 1) << "AGC off";
    EXPECT_EQ(writesOf("tun.gc.ml"), 0) << "what the refresh shows is not sent back";
    EXPECT_EQ(writesOf("tun.gc.auto"), 0);

    window->manualGainSlider()->setValue(55);
    EXPECT_TRUE(seen([&] { return std::abs(peer.get("tun.gc.ml") - 0.55) < 1e-9; }));
    window->agcSwitch()->setPosition(0, true);
    EXPECT_TRUE(seen([&] { return peer.get("tun.gc.auto") == 1; }));

}

TEST_F(serviceWindow, PointToTheSunWritesTheSunsHardwareCoordinates) {
    peer.set("loc.az.of", 10.0);
    startWindow();
    placeStation();
    ASSERT_EQ(device->deviceToGeoAzimuth(0.0, 15.0).value, 10.0);
    QTest::mouseClick(window->pointToSunButton(), Qt::LeftButton);
    double azimuth = 0, elevation = 0;
    // Elevation zero of this antenna looks up: hardware = 90 - geodetic. The two targets are
    // separate writes, so both are waited for.
    EXPECT_TRUE(seen([&] {
        azimuth = peer.get("loc.az.t");
        elevation = peer.get("loc.he.t");
        return std::abs(azimuth - (publishedAzimuth - 10.0)) < 0.1 &&
               std::abs(elevation - (90.0 - publishedElevation)) < 0.05;
    })) << azimuth << " " << elevation;
    EXPECT_NEAR(azimuth, publishedAzimuth - 10.0, 0.1);
    EXPECT_NEAR(elevation, 90.0 - publishedElevation, 0.05);
}

TEST_F(serviceWindow, SunFileHoldsOneLinePerTickWithItsColumns) {
    kvTest::tempDir folder("kvSunFile");
    const std::string prefix = folder.string() + "/";
    storeOption(window_t::sunFolderKey, prefix);
    stored_->setDouble(window_t::sunIntervalKey, 0.5, false);
    startWindow();
    placeStation();
    showPage(window->optionsPage());
    EXPECT_EQ(window->intervalEdit()->text(), "0.5");
    EXPECT_EQ(window->folderEdit()->text(), QString::fromStdString(prefix));

    const double localDay = clockUtc + kvUtils::utcOffsetSeconds();
    const std::string expectedName = prefix + "sun-" + kvUtils::timeFormat("%Y.%m.%d", localDay) + ".txt";
    for (int recording = 0; recording < 2; ++recording) {
        SCOPED_TRACE(recording ? "recorded again the same day" : "first recording");
        window->recordButton()->click();
        ASSERT_TRUE(window->isRecording());
        EXPECT_EQ(window->sunFileName(), expectedName);
        EXPECT_EQ(window->recordButton()->text(), "Stop recording");
        EXPECT_FALSE(window->folderEdit()->isEnabled());
        EXPECT_FALSE(window->intervalEdit()->isEnabled());
        EXPECT_EQ(window->samplingPeriodMs(), 500);
        EXPECT_EQ(window->sunTable().rows().records().size(), 0u) << "each recording starts a new table";

        const int ticks = recording ? 1 : 3;
        for (int tick = 0; tick < ticks; ++tick) {
            if (tick == 2) {
                peer.set("loc.az.t", -1000.0);
                ASSERT_TRUE(seen([&] { return !device->getTargetAzimuth().valid; }));
            }
            window->writeSunFileLine();
            clockUtc += 1.5;
        }
        window->recordButton()->click();
        EXPECT_FALSE(window->isRecording());
        EXPECT_EQ(window->recordButton()->text(), "Record sun file");
        EXPECT_TRUE(window->folderEdit()->isEnabled());
        ASSERT_EQ(opened.size(), size_t(recording + 1)) << "the written file opens";
        EXPECT_EQ(opened.back(), expectedName);

        // The day's second recording goes on after the first one's lines.
        const int earlier = recording ? 3 : 0;
        const std::vector<std::string> lines = split(fileText(expectedName), "\r\n");
        ASSERT_EQ(lines.size(), size_t(earlier + ticks + 2))
            << "one header, one line per tick of every recording, nothing after the last end";
        EXPECT_EQ(lines[0], "T\t\tАзС\tУмС\tАзЛ\tУмЛ\tАзС-Л\tУмС-Л");
        EXPECT_EQ(std::count(lines.begin(), lines.end(), lines[0]), 1) << "one header";
        EXPECT_EQ(lines.back(), "");
        EXPECT_EQ(window->sunTable().rows().records().size(), size_t(ticks));
        for (int tick = 0; tick < ticks; ++tick) {
            SCOPED_TRACE(tick);
            const std::vector<std::string> fields = split(lines[earlier + tick + 1], "\t");
            ASSERT_EQ(fields.size(), 7u) << lines[earlier + tick + 1];
            const double sunAzimuth = kvUtils::parseDouble(fields[1]).value_or(NAN);
            const double sunElevation = kvUtils::parseDouble(fields[2]).value_or(NAN);
            if (recording == 0 && tick == 0) {
                EXPECT_EQ(fields[0], kvUtils::timeFormat("%H:%M:%S", localDay) + ".25");
                EXPECT_NEAR(sunAzimuth, publishedAzimuth, 0.05);
                EXPECT_NEAR(sunElevation, publishedElevation, 0.05);
            }
            EXPECT_EQ(fields[1].size() - fields[1].find('.'), 3u) << "two decimals";
            const bool azimuthKnown = !(recording == 0 && tick == 2);
            EXPECT_EQ(fields[3], azimuthKnown ? "121.00" : "--.--");
            EXPECT_EQ(fields[4], "75.00");
            if (azimuthKnown)
                EXPECT_NEAR(kvUtils::parseDouble(fields[5]).value_or(NAN), sunAzimuth - 121.0, 0.0101);
            else
                EXPECT_EQ(fields[5], "--.--");
            EXPECT_NEAR(kvUtils::parseDouble(fields[6]).value_or(NAN), sunElevation - 75.0, 0.0101);

            const auto& row = window->sunTable().rows().records()[tick];
            EXPECT_TRUE(row.sunAzValid && row.sunElValid && row.locElValid);
            EXPECT_EQ(row.locAzValid, azimuthKnown);
            EXPECT_NEAR(row.sunAz, sunAzimuth, 0.005);
        }
        if (recording == 0) {
            const std::vector<std::string> second = split(lines[2], "\t");
            EXPECT_EQ(second[0], kvUtils::timeFormat("%H:%M:%S", localDay + 1.5) + ".75") << "1.5 s later";
        } else {
            // Three ticks of 1.5 s after the first line, the stop between costs nothing.
            EXPECT_EQ(split(lines[4], "\t")[0], kvUtils::timeFormat("%H:%M:%S", localDay + 4.5) + ".75");
        }
        peer.set("loc.az.t", 121.0);
        ASSERT_TRUE(seen([&] { return device->getTargetAzimuth().value == 121.0; }));
    }
}

TEST_F(serviceWindow, SunFileLeftByAnEarlierRunIsKeptAndEachLineIsOnDiskAtOnce) {
    kvTest::tempDir folder("kvSunAppend");
    const std::string prefix = folder.string() + "/";
    storeOption(window_t::sunFolderKey, prefix);
    startWindow();
    placeStation();
    const std::string name =
        prefix + "sun-" + kvUtils::timeFormat("%Y.%m.%d", clockUtc + kvUtils::utcOffsetSeconds()) + ".txt";
    const std::string earlier = "T\t\tearlier run\r\n08:00:00.00\t1.00\r\n";
    {
        std::ofstream out(name, std::ios::binary);
        out << earlier;
    }
    window->recordButton()->click();
    ASSERT_TRUE(window->isRecording());
    for (int tick = 1; tick <= 3; ++tick) {
        SCOPED_TRACE(tick);
        window->writeSunFileLine();
        clockUtc += 1.0;
        // Read while the recording runs: the tick's line is there already.
        const std::string text = fileText(name);
        ASSERT_EQ(text.substr(0, earlier.size()), earlier) << "the earlier bytes start the file";
        const std::vector<std::string> added = split(text.substr(earlier.size()), "\r\n");
        ASSERT_EQ(added.size(), size_t(tick + 1)) << "no second header, one line per tick, then the end";
        EXPECT_EQ(split(added[size_t(tick - 1)], "\t").size(), 7u) << added[size_t(tick - 1)];
    }
    window->recordButton()->click();
    EXPECT_FALSE(window->isRecording());
}

TEST_F(serviceWindow, SamplingTimerWritesUntilStopped) {
    kvTest::tempDir folder("kvSunTimer");
    storeOption(window_t::sunFolderKey, folder.string() + "/");
    stored_->setDouble(window_t::sunIntervalKey, 0.1, false);
    startWindow();
    window->recordButton()->click();
    ASSERT_TRUE(window->isRecording());
    EXPECT_EQ(window->samplingPeriodMs(), 100);
    EXPECT_TRUE(served([&] { return window->sunTable().rows().records().size() >= 3; }));
    window->recordButton()->click();
    const size_t rows = window->sunTable().rows().records().size();
    const std::vector<std::string> lines = split(fileText(window->sunFileName()), "\r\n");
    EXPECT_EQ(lines.size(), rows + 2);
    EXPECT_EQ(window->sunTable().rows().records().size(), rows) << "the table keeps the last recording";
}

TEST_F(serviceWindow, FolderAndIntervalEditsStoreWhatIsEntered) {
    startWindow();
    showPage(window->optionsPage());
    EXPECT_EQ(window->intervalEdit()->text(), "1") << "the default interval";
    EXPECT_EQ(window->folderEdit()->text(), "");
    auto options = app_->getOptionsHolder(0, std::string());
    struct intervalCase {
        const char* typed;
        double stored;
        const char* shown;
    };
    for (const intervalCase& c : {intervalCase{"1.25", 1.25, "1.25"}, intervalCase{"2", 2.0, "2"},
                                  intervalCase{"0.1254", 0.1254, "0.125"}}) {
        SCOPED_TRACE(c.typed);
        ASSERT_TRUE(focusOn(window->intervalEdit()));
        window->intervalEdit()->setText(c.typed);
        QTest::keyClick(window->intervalEdit(), Qt::Key_Return);
        EXPECT_EQ(window->samplingInterval(), c.stored);
        EXPECT_EQ(options->getDouble(window_t::sunIntervalKey, -1.0), c.stored);
        EXPECT_EQ(window->intervalEdit()->text(), c.shown);
    }
    ASSERT_TRUE(focusOn(window->folderEdit()));
    window->folderEdit()->setText("/data/sun/");
    window->refresh();
    EXPECT_EQ(window->folderEdit()->text(), "/data/sun/") << "the focused edit is left alone";
    QTest::keyClick(window->folderEdit(), Qt::Key_Return);
    EXPECT_EQ(window->sunFolder(), "/data/sun/");
    EXPECT_EQ(options->getString(window_t::sunFolderKey, std::string()), "/data/sun/");
}

TEST_F(serviceWindow, RecordingFailuresAreToldAndLeaveTheWindowIdle) {
    kvTest::tempDir folder("kvSunFail");
    struct failCase {
        const char* name;
        std::string folder;
        double interval;
        const char* told;
    };
    const failCase cases[] = {
        {"interval below 0.1 s", folder.string() + "/", 0.05, "Invalid capture interval: 0.1!"},
        {"folder that does not exist", folder.string() + "/missing/", 1.0, "Can not create file: "},
    };
    startWindow();
    showPage(window->optionsPage());
    for (const failCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each return reloads both fields from the options.
        window->folderEdit()->setText(QString::fromStdString(c.folder));
        QTest::keyClick(window->folderEdit(), Qt::Key_Return);
        window->intervalEdit()->setText(QString::fromStdString(kvUtils::fixedText(c.interval, 2)));
        QTest::keyClick(window->intervalEdit(), Qt::Key_Return);
        boxAnswer seenBox;
        kvTest::modalWatcher watcher(true);
        watcher.expect(answer(seenBox, "Ok"));
        window->recordButton()->click();
        EXPECT_TRUE(seenBox.answered);
        EXPECT_TRUE(seenBox.text.contains(c.told)) << seenBox.text.toStdString();
        EXPECT_FALSE(window->isRecording());
        EXPECT_EQ(window->recordButton()->text(), "Record sun file");
        EXPECT_TRUE(window->intervalEdit()->isEnabled());
        EXPECT_TRUE(std::filesystem::is_empty(folder.path())) << "no file made";
    }

    // A disk that fills up: the lines never reach the file, and the operator
    // is told when the recording stops.
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    showPage(window->optionsPage());
    window->folderEdit()->setText(QString::fromStdString(folder.string() + "/"));
    QTest::keyClick(window->folderEdit(), Qt::Key_Return);
    window->intervalEdit()->setText("1");
    QTest::keyClick(window->intervalEdit(), Qt::Key_Return);
    const std::string name =
        folder.string() + "/sun-" + kvUtils::timeFormat("%Y.%m.%d", clockUtc + kvUtils::utcOffsetSeconds()) + ".txt";
    std::filesystem::create_symlink("/dev/full", name);
    // Each line goes out at once, so the first tick fails, stops the
    // recording and tells the operator, once.
    window->recordButton()->click();
    ASSERT_TRUE(window->isRecording());
    boxAnswer tickBox;
    kvTest::modalWatcher tickWatcher(true);
    tickWatcher.expect(answer(tickBox, "Ok"));
    window->writeSunFileLine();
    EXPECT_FALSE(window->isRecording());
    EXPECT_EQ(window->recordButton()->text(), "Record sun file");
    EXPECT_TRUE(tickBox.answered);
    EXPECT_TRUE(tickBox.text.contains("Error while writing file: " + QString::fromStdString(name)))
        << tickBox.text.toStdString();
    EXPECT_EQ(tickWatcher.seen().size(), 1u) << "one message";
    EXPECT_EQ(opened.size(), 1u) << "the stop opens the file";
}

TEST_F(serviceWindow, SunChartPlotsTheShiftedLocatorTrackAgainstTheSun) {
    kvTest::tempDir folder("kvSunChart");
    storeOption(window_t::sunFolderKey, folder.string() + "/");
    startWindow();
    placeStation();
    simpleDrawingWidget* chart = window->sunChart();
    ASSERT_EQ(chart->sourceCount(), 2u);
    struct sourceCase {
        const char* across;
        const char* upwards;
        uint64_t colour;
    };
    const sourceCase sources[] = {{"locAzS", "locElS", 0}, {"sunAz", "sunEl", 1}};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(chart->sourceAt(i).xColumn.code, sources[i].across);
        EXPECT_EQ(chart->sourceAt(i).yColumn.code, sources[i].upwards);
        EXPECT_EQ(chart->sourceAt(i).colorIndex(), sources[i].colour);
        EXPECT_DOUBLE_EQ(chart->sourceAt(i).lineWidth(), 2.2);
    }

    window->recordButton()->click();
    for (int tick = 0; tick < 3; ++tick, clockUtc += 600.0)
        window->writeSunFileLine();
    window->recordButton()->click();
    showPage(window->sunPage());
    chart->updateGraph(true);
    // The locator at 121, 75; the sun near 194, 40.
    auto ranges = chart->dataRanges();
    EXPECT_DOUBLE_EQ(ranges.minX, 121.0);
    // 20 minutes of the sun's path from there.
    EXPECT_GT(ranges.maxX, publishedAzimuth - 0.1);
    EXPECT_LT(ranges.maxX, publishedAzimuth + 10.0);
    EXPECT_NEAR(ranges.minY, publishedElevation, 2.0);
    EXPECT_DOUBLE_EQ(ranges.maxY, 75.0);

    // Offsets typed after the recording shift every recorded locator point.
    window->azimuthOffsetEdit()->setText("1.5");
    window->elevationOffsetEdit()->setText("-0.5");
    window->applyOffsets();
    for (const auto& row : window->sunTable().rows().records()) {
        EXPECT_DOUBLE_EQ(row.locAzShifted, row.locAz + 1.5);
        EXPECT_DOUBLE_EQ(row.locElShifted, row.locEl - 0.5);
    }
    chart->updateGraph(true);
    ranges = chart->dataRanges();
    EXPECT_DOUBLE_EQ(ranges.minX, 122.5);
    EXPECT_DOUBLE_EQ(ranges.maxY, 74.5);
}

TEST_F(serviceWindow, ClosingDuringARecordingAsksFirst) {
    kvTest::tempDir folder("kvSunClose");
    storeOption(window_t::sunFolderKey, folder.string() + "/");
    startWindow();
    // Not recording: it closes at once.
    {
        kvTest::modalWatcher watcher(true);
        EXPECT_TRUE(window->close());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull());
    }
    openWindow();
    window->recordButton()->click();
    ASSERT_TRUE(window->isRecording());

    struct closeCase {
        const char* answer;
        bool closes;
    };
    for (const closeCase& c : {closeCase{"No", false}, closeCase{"Yes", true}}) {
        SCOPED_TRACE(c.answer);
        boxAnswer seenBox;
        kvTest::modalWatcher watcher(true);
        watcher.expect(answer(seenBox, c.answer));
        const std::string name = window->sunFileName();
        EXPECT_EQ(window->close(), c.closes);
        EXPECT_TRUE(seenBox.answered);
        EXPECT_EQ(seenBox.title, "Sun file recording");
        EXPECT_TRUE(seenBox.text.contains(QString::fromStdString("Sun file is recording now: " + name)))
            << seenBox.text.toStdString();
        EXPECT_TRUE(seenBox.text.contains("Close window and stop recording?"));
        if (!c.closes) {
            EXPECT_TRUE(window->isVisible());
            EXPECT_TRUE(window->isRecording());
            EXPECT_TRUE(opened.empty());
        } else {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            EXPECT_TRUE(window.isNull());
            EXPECT_EQ(opened, std::vector<std::string>{name}) << "the recording stopped and its file opens";
        }
    }
}

TEST_F(serviceWindow, ParametersPageEditsTheLocatorsOwnParameters) {
    startWindow();
    ASSERT_TRUE(window->parametersPage());
    widgetConfigTreeWidget* tree = window->parametersTree();
    ASSERT_GT(tree->topLevelItemCount(), 0) << "the locator's tree without its own root";
    // The folder that holds the window width parameter, wherever the tree puts it.
    QTreeWidgetItem* folder = nullptr;
    for (QTreeWidgetItemIterator it(tree); *it && !folder; ++it)
        if (tree->hasOptions(*it)) {
            tree->selectItem(*it);
            for (const auto& row : window->parametersEditor()->rows())
                if (row.descriptor->shortKey() == "win.width")
                    folder = *it;
        }
    ASSERT_TRUE(folder);
    const widgetControlInfo_t* width = nullptr;
    for (const auto& row : window->parametersEditor()->rows())
        if (row.descriptor->shortKey() == "win.width")
            width = &row;
    ASSERT_TRUE(width);
    EXPECT_EQ(width->captionText, "Caption win.width");
    auto* edit = qobject_cast<QLineEdit*>(width->editor);
    ASSERT_TRUE(edit);
    EXPECT_EQ(kvUtils::parseDouble(edit->text().toStdString()).value_or(NAN), 10.0);
    edit->setText("12.5");
    emit edit->editingFinished();
    EXPECT_TRUE(seen([&] { return peer.get("win.width") == 12.5; }));
}
