#pragma once
// A session's page in the main window's Fly pane. With a locator in the
// session's hardware set it points the antenna (step buttons, drive stops),
// sets the transmitter shift and the pointing steps, and shows the live values
// beside the locator's panels; without one it shows the coordinates circle
// and a grid of prefly and current data.
//
// The widget set builds it once and feeds it from its 250 ms tick while the
// page is shown. The pointing steps live here and in two application options
// that every session's page shares.
#include "utilities/telemetryRecord.h"

#include <QObject>
#include <QString>

#include <array>
#include <memory>

class LocatorPauseFindCtlFragment;
class LocatorWindowFollowCtlFragment;
class OrientablePushButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpectrPainter;
class QWidget;
class QWindowOscPainter;
class QWinFragment;
class SondeAutoSearchConfigFragment;
class ostraCoordsCircle;
class widgetLocatorEsaAndPosCtl;
class widgetTunerControl;

namespace hardware {
class hwLocatorBase;
}
namespace meteoSession {
class MeteoSessionController;
}

class flyPageWidgets : public QObject {
    Q_OBJECT
public:
    static constexpr const char* bigStepKey = "loc.flyWin.step.h";
    static constexpr const char* smallStepKey = "loc.flyWin.step.l";
    static constexpr double defaultBigStep = 10.0;
    static constexpr double defaultSmallStep = 1.0;
    // The transmitter shift's choices: whole megahertz from -9 to +9.
    static constexpr int shiftMinMHz = -9;
    static constexpr int shiftMaxMHz = 9;

    // The live values beside the locator's panels.
    enum flyValue_t : size_t {
        flyTemperature,
        flyHumidity,
        flyPressure,
        flyHeight,
        flyAzimuth,
        flyElevation,
        flyRange,
        flyValueCount
    };
    // The values of the coordinates grid.
    enum coordValue_t : size_t {
        coefA,
        coefB,
        coefC,
        serialNumber,
        manufactured,
        sensorsSerial,
        surfaceWindSpeed,
        surfaceWindDirection,
        surfacePressure,
        surfaceTemperature,
        surfaceHumidity,
        forecast,
        latitude,
        longitude,
        azimuth,
        elevation,
        height,
        distance,
        temperature,
        humidity,
        pressure,
        windSpeed,
        windDirection,
        batteryVoltage,
        coordValueCount
    };
    // The pointing buttons, left to right and top to bottom.
    enum azimuthButton_t : size_t { azBigLeft, azSmallLeft, azStop, azSmallRight, azBigRight, azButtonCount };
    enum elevationButton_t : size_t { elBigUp, elSmallUp, elStop, elSmallDown, elBigDown, elButtonCount };

    // Fills the page; the session must be alive.
    flyPageWidgets(QWidget* page, const std::shared_ptr<meteoSession::MeteoSessionController>& session);
    ~flyPageWidgets() override;
    flyPageWidgets(const flyPageWidgets&) = delete;
    flyPageWidgets& operator=(const flyPageWidgets&) = delete;

    // One tick while the page is shown: the steps and the shift from the
    // locator, the locator's angles, and the record's values (those of the
    // locator variant only when the record is new).
    void update(const std::shared_ptr<meteoSession::MeteoSessionController>& session,
                const kvBaseTypes::zmTelemetryRecordStruct& last, bool fresh);

    // An edit or the combo with the keyboard focus is left alone unless forced.
    void refreshStepEdits(bool force);
    void refreshTransmitterShift(bool force);
    void saveSteps(const std::shared_ptr<hardware::hwLocatorBase>& locator);

    QWidget* page() const { return page_; }
    bool hasLocatorVariant() const { return locatorVariant_; }
    double bigStep() const { return bigStep_; }
    double smallStep() const { return smallStep_; }
    QLineEdit* bigStepEdit() const { return bigStepEdit_; }
    QLineEdit* smallStepEdit() const { return smallStepEdit_; }
    QComboBox* shiftCombo() const { return shiftCombo_; }
    QLabel* flyValue(flyValue_t value) const { return flyValues_[value]; }
    QLabel* coordValue(coordValue_t value) const { return coordValues_[value]; }
    QPushButton* azimuthButton(azimuthButton_t button) const { return azimuthButtons_[button]; }
    OrientablePushButton* elevationButton(elevationButton_t button) const { return elevationButtons_[button]; }
    widgetLocatorEsaAndPosCtl* esaControl() const { return esaControl_; }
    LocatorPauseFindCtlFragment* pauseSearchFragment() const { return pauseSearch_; }
    LocatorWindowFollowCtlFragment* windowFollowFragment() const { return windowFollow_; }
    SondeAutoSearchConfigFragment* autoSearchFragment() const { return autoSearch_; }

private:
    void buildLocatorVariant(const std::shared_ptr<meteoSession::MeteoSessionController>& session,
                             const std::shared_ptr<hardware::hwLocatorBase>& locator);
    void buildCoordinatesVariant(const std::shared_ptr<meteoSession::MeteoSessionController>& session);
    QWidget* buildAzimuthButtons(const std::shared_ptr<hardware::hwLocatorBase>& locator);
    QWidget* buildElevationButtons(const std::shared_ptr<hardware::hwLocatorBase>& locator);
    QWinFragment* buildValuesFragment();
    QWinFragment* buildSettingsFragment(const std::shared_ptr<meteoSession::MeteoSessionController>& session,
                                        const std::shared_ptr<hardware::hwLocatorBase>& locator);
    void loadSteps(const std::shared_ptr<hardware::hwLocatorBase>& locator);
    void shiftChosen(const std::shared_ptr<hardware::hwLocatorBase>& locator);
    void showLocatorValues(const hardware::hwLocatorBase& locator, const kvBaseTypes::zmTelemetryRecordStruct& last,
                           bool fresh);
    void showCoordinates(const std::shared_ptr<meteoSession::MeteoSessionController>& session,
                         const kvBaseTypes::zmTelemetryRecordStruct& last);

    QWidget* page_ = nullptr;
    std::weak_ptr<meteoSession::MeteoSessionController> session_;
    bool locatorVariant_ = false;
    double bigStep_ = defaultBigStep;
    double smallStep_ = defaultSmallStep;
    bool shiftUpdating_ = false;
    std::array<QLabel*, flyValueCount> flyValues_{};
    std::array<QLabel*, coordValueCount> coordValues_{};
    std::array<QPushButton*, azButtonCount> azimuthButtons_{};
    std::array<OrientablePushButton*, elButtonCount> elevationButtons_{};
    QLineEdit* bigStepEdit_ = nullptr;
    QLineEdit* smallStepEdit_ = nullptr;
    QComboBox* shiftCombo_ = nullptr;
    LocatorPauseFindCtlFragment* pauseSearch_ = nullptr;
    LocatorWindowFollowCtlFragment* windowFollow_ = nullptr;
    SondeAutoSearchConfigFragment* autoSearch_ = nullptr;
    // The hardware panels of the page (tuner, locator position, views, circle).
    widgetTunerControl* tunerControl_ = nullptr;
    widgetLocatorEsaAndPosCtl* esaControl_ = nullptr;
    QSpectrPainter* spectrum_ = nullptr;
    QWindowOscPainter* oscilloscope_ = nullptr;
    ostraCoordsCircle* coordsCircle_ = nullptr;
};
