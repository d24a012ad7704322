// The Fly page of a session whose hardware set has no locator: built only
// with its option and its pane, the coordinates variant with its grid of
// prefly and current data, and what the tick writes there (options with their
// decimals, hemisphere angles, locator values, dashes for what is missing).
#include "mainWindowTestSupport.h"
#include "hardware/hwTestSupport.h"

#include "gui/mainWindow/flyPageWidgets.h"
#include "gui/mainWindow/mainInterfaceMSessionLinkedWidgets.h"
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptionsLinkedCollection.h"
#include "utilities/extendedTelemetry.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <gtest/gtest.h>

namespace {

using fly_t = flyPageWidgets;
using record_t = kvBaseTypes::zmTelemetryRecordStruct;

class flyPage : public kvTest::mainWindowTest {
protected:
    // One session linked to a set with the test tuner (no locator).
    mainWindowWidget& openWithTuner(bool flyPage = true) {
        hardwareFactory = hardware::makeHardwareSetFactory(kvTest::makeTestDevices);
        configure([&](kvOptions::kvOptionsHolder& holder) {
            windowed(holder);
            holder.setBool("app.gui.addFlyPage", flyPage, false);
            holder.setLLong("app.hardwares", 1);
            holder.setString("hw0.tunertype", kvTest::testTunerType, false);
            holder.setString("msess0.hardware", "hw0", false);
            holder.setLLong("msess0.tunerchannel", 0);
        });
        return open();
    }
    mainInterfaceMSessionLinkedWidgets& set() { return *controller_->mainWindow()->sessionWidgets().front(); }
    // A record in the southern and eastern hemispheres with a locator fix.
    static record_t southernRecord() {
        record_t r;
        r.clear();
        r.coordFilt.wgs84 = {-55.5, 37.25, 1200.0};
        r.coordFilt.wgs84Valid = true;
        r.coordFilt.heightCorrected = 1234.56;
        r.coordFilt.heightCorrectedValid = true;
        r.rae.azimuth = 123.45;
        r.rae.elevation = 12.345;
        r.rae.range = 10500.0;
        r.raeValid = true;
        r.humiTemp.temperature = -12.34;
        r.humiTemp.temperatureValid = true;
        r.pressureCalc = 850.04;
        r.pressureCalcValid = true;
        r.extended.setNumber(kvBaseTypes::extendedTelemetryRecord::typeBatVoltage, 3.27);
        return r;
    }
};

} // namespace

TEST_F(flyPage, BuiltOnlyWithItsOptionAndAPane) {
    openWithTuner(false);
    EXPECT_EQ(controller_->mainWindow()->flyStack(), nullptr);
    EXPECT_EQ(set().flyPage(), nullptr);
    EXPECT_EQ(set().flyPanel(), nullptr);
    set().updateWidgets(); // no page: nothing to write

    controller_.reset();
    app_.reset();
    auto& window = openWithTuner(true);
    ASSERT_NE(set().flyPanel(), nullptr);
    EXPECT_FALSE(set().flyPanel()->hasLocatorVariant());
    EXPECT_EQ(window.flyStack()->indexOf(set().flyPage()), 0);
}

TEST_F(flyPage, CoordinatesGridHasItsCaptionsAndStartsWithPlaceholders) {
    openWithTuner();
    fly_t& fly = *set().flyPanel();
    const QStringList texts = kvTest::labelTexts(*set().flyPage());
    for (const char* caption :
         {"Prefly data", "Current data", "A coefficient", "B coefficient", "C coefficient", "Serial number",
          "Manufactured", "Sensors serial", "Wind speed, m/s", "Wind dir, °", "Surface pressure, hPa",
          "Surface temperature, °C", "Surface humidity, %", "Forecast", "Latitude", "Longitude", "Azimuth",
          "Elevation", "Height, m", "Distance, m", "Temperature, °C", "Humidity, %", "Pressure, hPa",
          "Battery voltage, V"})
        EXPECT_TRUE(texts.contains(QString::fromUtf8(caption))) << caption;
    for (size_t i = 0; i < fly_t::coordValueCount; ++i) {
        QLabel* value = fly.coordValue(fly_t::coordValue_t(i));
        ASSERT_NE(value, nullptr) << i;
        EXPECT_EQ(value->text(), "-.-") << i;
        EXPECT_EQ(value->styleSheet(), "font-size: 20px;") << i;
    }
    // No step edits and no shift here: their refreshes do nothing.
    EXPECT_EQ(fly.bigStepEdit(), nullptr);
    EXPECT_EQ(fly.shiftCombo(), nullptr);
    fly.refreshStepEdits(true);
    fly.refreshTransmitterShift(true);
}

TEST_F(flyPage, TickWritesTheGridWhileThePageIsShown) {
    auto& window = openWithTuner();
    fly_t& fly = *set().flyPanel();
    const auto session = app_->getSession(0);
    auto options = session->getOptions();
    options->setDouble("probe.decoder.coef.A", 1.2345678, false);
    options->setDouble("probe.decoder.coef.B", 2.0, false);
    options->setString("sonde.serial", "K1234567", false);

    // Hidden behind another pane, the page keeps its texts.
    set().updateWidgets();
    EXPECT_EQ(fly.coordValue(fly_t::coefA)->text(), "-.-");

    kvTest::selectPane(window, "Fly");
    ASSERT_TRUE(set().flyPage()->isVisible());
    set().updateWidgets();
    EXPECT_EQ(fly.coordValue(fly_t::coefA)->text(), "1.23457");
    EXPECT_EQ(fly.coordValue(fly_t::coefB)->text(), "2.00");
    EXPECT_EQ(fly.coordValue(fly_t::serialNumber)->text(), "K1234567");
    EXPECT_EQ(fly.coordValue(fly_t::latitude)->text(), "--.--") << "no position yet";
    EXPECT_EQ(fly.coordValue(fly_t::azimuth)->text(), "---");
    EXPECT_EQ(fly.coordValue(fly_t::distance)->text(), "----");
    EXPECT_EQ(fly.coordValue(fly_t::batteryVoltage)->text(), "-.-") << "kept without a voltage record";

    struct valueCase {
        fly_t::coordValue_t value;
        const char* text;
    };
    fly.update(session, southernRecord(), true);
    for (const valueCase& c : {valueCase{fly_t::latitude, "S 55'30\"0"}, valueCase{fly_t::longitude, "E 37'15\"0"},
                               valueCase{fly_t::azimuth, "123.5°"}, valueCase{fly_t::elevation, "12.35°"},
                               valueCase{fly_t::distance, "10.5 km"}, valueCase{fly_t::height, "1234.6"},
                               valueCase{fly_t::temperature, "-12.3"}, valueCase{fly_t::humidity, "---"},
                               valueCase{fly_t::windSpeed, "---"}, valueCase{fly_t::pressure, "850.0"},
                               valueCase{fly_t::batteryVoltage, "3.3"}})
        EXPECT_EQ(fly.coordValue(c.value)->text(), QString::fromUtf8(c.text)) << c.value;

    // A record of another kind keeps the voltage; without a fix the locator values go.
    record_t plain = southernRecord();
    plain.raeValid = false;
    plain.coordFilt.wgs84Valid = false;
    plain.extended.setNumber(kvBaseTypes::extendedTelemetryRecord::typeMcuTemp, 40.0);
    fly.update(session, plain, false);
    for (const valueCase& c : {valueCase{fly_t::latitude, "--.--"}, valueCase{fly_t::longitude, "--.--"},
                               valueCase{fly_t::azimuth, "---"}, valueCase{fly_t::elevation, "---"},
                               valueCase{fly_t::distance, "----"}, valueCase{fly_t::batteryVoltage, "3.3"}})
        EXPECT_EQ(fly.coordValue(c.value)->text(), QString::fromUtf8(c.text)) << c.value;
}
