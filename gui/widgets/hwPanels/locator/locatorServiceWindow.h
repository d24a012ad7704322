#pragma once
// The tracking locator's service window: drives the antenna by hand in
// hardware coordinates, shows the hardware, geodetic and sun coordinates,
// points the antenna at the sun and records the sun file (the sun against the
// locator's pointing, one line per sampling tick), runs the search and
// window-following settings with the receiver gain, edits the locator's own
// parameters, and charts the recorded
// pointing against the sun. A tool window that deletes itself when closed;
// GUI thread only, refreshed by polling every 200 ms.
#include "utilities/sunFollowTable.h"
#include "utilities/validatableValue.h"

#include <QTimer>
#include <QWidget>

#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <utility>

class QAction;
class QCloseEvent;
class QLineEdit;
class QPushButton;
class QScrollBar;
class QTabWidget;
class OrientablePushButton;
class simpleDrawingWidget;
class widgetAnalogGauge;
class widgetConfigTreeWidget;
class widgetConfiguratorPage;
class widgetLocatorEsaAndPosCtl;
class widgetSwitch;
class QWinFragment;

namespace meteoSession {
class MeteoSessionController;
}
namespace hardware {
class hwLocatorBase;
class hwTunerChannelBase;
}
namespace kvOptions {
class optionsInterface;
}

class locatorServiceWindow : public QWidget {
    Q_OBJECT
public:
    // Application options.
    static constexpr const char* largeStepKey = "loc.svc.step.h";
    static constexpr const char* smallStepKey = "loc.svc.step.l";
    static constexpr const char* sunIntervalKey = "loc.sunfile.int";
    static constexpr const char* sunFolderKey = "loc.sunfile.path";
    // Session options.
    static constexpr const char* latitudeKey = "station.pos.lat";
    static constexpr const char* longitudeKey = "station.pos.lon";

    static constexpr int refreshMs = 200;
    static constexpr double minimumInterval = 0.1;

    // The eight step buttons: horizontal ones move the azimuth target, vertical
    // ones the elevation target (">>" at the top lowers it).
    enum stepButton_t : int {
        azLargeLeft = 0,
        azSmallLeft,
        azSmallRight,
        azLargeRight,
        elLargeUp,
        elSmallUp,
        elSmallDown,
        elLargeDown,
        stepButtonCount
    };

    locatorServiceWindow(std::shared_ptr<meteoSession::MeteoSessionController> session,
                         std::shared_ptr<hardware::hwLocatorBase> locator, QWidget* parent);
    ~locatorServiceWindow() override;

    // UTC seconds since 1970 with the fraction of the second; the system clock
    // unless a test sets another.
    using clock_t = std::function<double()>;
    void setClock(clock_t clock) { clock_ = std::move(clock); }
    // Opens a written sun file with the desktop's application for it unless a
    // test sets another.
    using fileOpener_t = std::function<void(const std::string& fileName)>;
    void setFileOpener(fileOpener_t opener) { fileOpener_ = std::move(opener); }

    // The sun now at the station of the session (latitude and longitude 0
    // when the session has no position): azimuth, elevation in degrees.
    std::pair<double, double> sunPosition() const;
    // The locator's geodetic pointing, as the "Geo coords" fields show it.
    kvBaseTypes::validatableValue<double> locatorGeoAzimuth() const;
    kvBaseTypes::validatableValue<double> locatorGeoElevation() const;

    void refresh();
    void saveSteps();
    void pointToSun();
    void applyOffsets();
    void toggleSunFileRecording();
    void writeSunFileLine();
    void saveSunFileOptions();
    void updateSunFileFields(bool reload);

    // ---- for the owner's tests
    QTabWidget* tabs() const { return tabs_; }
    QWidget* controlPage() const { return controlPage_; }
    QWidget* searchPage() const { return searchPage_; }
    // Null when the locator gave no parameter tree.
    QWidget* parametersPage() const { return parametersPage_; }
    widgetConfigTreeWidget* parametersTree() const { return configTree_; }
    widgetConfiguratorPage* parametersEditor() const { return configPage_; }
    QWidget* sunPage() const { return sunPage_; }
    QWidget* optionsPage() const { return optionsPage_; }
    QPushButton* horizontalButton(stepButton_t which) const;
    OrientablePushButton* verticalButton(stepButton_t which) const;
    QPushButton* horizontalStop() const { return hStop_; }
    OrientablePushButton* verticalStop() const { return vStop_; }
    QLineEdit* hardwareAzimuthEdit() const { return hwAzimuth_; }
    QLineEdit* hardwareElevationEdit() const { return hwElevation_; }
    QLineEdit* geoAzimuthEdit() const { return geoAzimuth_; }
    QLineEdit* geoElevationEdit() const { return geoElevation_; }
    QLineEdit* sunAzimuthEdit() const { return sunAzimuth_; }
    QLineEdit* sunElevationEdit() const { return sunElevation_; }
    QLineEdit* smallStepEdit() const { return smallStepEdit_; }
    QLineEdit* largeStepEdit() const { return largeStepEdit_; }
    QPushButton* pointToSunButton() const { return pointToSunButton_; }
    QPushButton* recordButton() const { return recordButton_; }
    QLineEdit* azimuthOffsetEdit() const { return azimuthOffsetEdit_; }
    QLineEdit* elevationOffsetEdit() const { return elevationOffsetEdit_; }
    QLineEdit* folderEdit() const { return folderEdit_; }
    QLineEdit* intervalEdit() const { return intervalEdit_; }
    QAction* folderAction() const { return folderAction_; }
    simpleDrawingWidget* sunChart() const { return chart_; }
    widgetAnalogGauge* gainGauge() const { return gainGauge_; }
    widgetSwitch* agcSwitch() const { return agcSwitch_; }
    QScrollBar* manualGainSlider() const { return manualGain_; }
    widgetLocatorEsaAndPosCtl* esaControl() const { return esaControl_; }
    double smallStep() const { return smallStep_; }
    double largeStep() const { return largeStep_; }
    double samplingInterval() const { return interval_; }
    const std::string& sunFolder() const { return folder_; }
    const std::string& sunFileName() const { return fileName_; }
    bool isRecording() const;
    int samplingPeriodMs() const { return samplingTimer_.interval(); }
    const tables::sunFollowTable& sunTable() const { return *sunTable_; }

public slots:
    void onAgcSwitch(int position);
    void onManualGlChange(int value);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QWidget* buildControlPage();
    QWidget* buildSearchPage();
    QWidget* buildParametersPage();
    QWidget* buildSunPage();
    QWidget* buildOptionsPage();
    void buildGainControls(QWidget* frameA, QWidget* frameB);
    void connectControls();
    void loadSteps();
    void stepTarget(stepButton_t which);
    void refreshControlPage(bool force = false);
    void refreshGainControls();
    void selectFolder();
    std::shared_ptr<kvOptions::optionsInterface> appOptions() const;
    std::shared_ptr<hardware::hwTunerChannelBase> tunerChannel() const;
    double localNow() const;

    std::shared_ptr<meteoSession::MeteoSessionController> session_;
    std::shared_ptr<hardware::hwLocatorBase> locator_;
    QTimer refreshTimer_;
    QTimer samplingTimer_;
    clock_t clock_;
    fileOpener_t fileOpener_;

    QTabWidget* tabs_ = nullptr;
    QWidget* controlPage_ = nullptr;
    QWidget* searchPage_ = nullptr;
    QWidget* parametersPage_ = nullptr;
    widgetConfigTreeWidget* configTree_ = nullptr;
    widgetConfiguratorPage* configPage_ = nullptr;
    QWidget* sunPage_ = nullptr;
    QWidget* optionsPage_ = nullptr;
    widgetLocatorEsaAndPosCtl* esaControl_ = nullptr;
    QPushButton* hButtons_[stepButtonCount] = {};
    OrientablePushButton* vButtons_[stepButtonCount] = {};
    QPushButton* hStop_ = nullptr;
    OrientablePushButton* vStop_ = nullptr;
    QLineEdit* hwAzimuth_ = nullptr;
    QLineEdit* hwElevation_ = nullptr;
    QLineEdit* geoAzimuth_ = nullptr;
    QLineEdit* geoElevation_ = nullptr;
    QLineEdit* sunAzimuth_ = nullptr;
    QLineEdit* sunElevation_ = nullptr;
    QLineEdit* smallStepEdit_ = nullptr;
    QLineEdit* largeStepEdit_ = nullptr;
    QPushButton* pointToSunButton_ = nullptr;
    QPushButton* recordButton_ = nullptr;

    widgetAnalogGauge* gainGauge_ = nullptr;
    widgetSwitch* agcSwitch_ = nullptr;
    QScrollBar* manualGain_ = nullptr;
    bool updating_ = false;

    double smallStep_ = 1.0;
    double largeStep_ = 10.0;

    // Shared with the chart's data holders, which may outlive a draw.
    std::shared_ptr<tables::sunFollowTable> sunTable_;
    std::shared_ptr<std::ofstream> sunFile_;
    bool sunFileNeedsHeader_ = false;
    std::string folder_;
    std::string fileName_;
    double interval_ = 1.0;
    QLineEdit* azimuthOffsetEdit_ = nullptr;
    QLineEdit* elevationOffsetEdit_ = nullptr;
    double azimuthOffset_ = 0.0;
    double elevationOffset_ = 0.0;
    QLineEdit* folderEdit_ = nullptr;
    QLineEdit* intervalEdit_ = nullptr;
    QAction* folderAction_ = nullptr;
    simpleDrawingWidget* chart_ = nullptr;
};
