#pragma once
// The forecast of one place, over the middle of the main window: the current
// conditions on the left over a picture of the weather class, the measured
// details on the right and up to six day panels below. Everything is drawn
// into an off-screen pixmap, rendered again only for new data or a new size.
// A click hides the window; when its owner set the removal callback the
// window also tells the owner (which forgets its pointer) and deletes itself.
#include "application/weatherRecords.h"
#include "gui/guiUtils/overlayWidget.h"

#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QString>
#include <QStringList>

#include <functional>
#include <string>
#include <vector>

class QPainter;

namespace kvApp {
class kvApplication;
}

class weatherForecastWindow : public OverlayWidget {
    Q_OBJECT
public:
    static constexpr int windowWidth = 770;
    static constexpr int windowHeight = 480;
    static constexpr int maxDays = 6;
    // Local hours whose record stands for its day.
    static constexpr int afternoonFirstHour = 13;
    static constexpr int afternoonLastHour = 17;
    // Sunrise and sunset at or below this are not known.
    static constexpr int64_t unknownSunTime = 9;
    // The receiver's time-zone offset until the service sent one.
    static constexpr double unknownTimezone = -100000;

    struct dayForecast_t : weather::weatherRec_t {
        int count = 0;
        int dayOfMonth = 0;
        int weekday = 0; // 1 Monday .. 7 Sunday
        QString dayName;
        bool afternoon = false;
    };

    // What the last rendering drew, for the tests: its texts in drawing order
    // and how many day icons it drew.
    struct rendered_t {
        QStringList texts;
        int icons = 0;
        int panels = 0;
    };

    weatherForecastWindow(kvApp::kvApplication* application, QWidget* parent);
    ~weatherForecastWindow() override;

    // Takes the place's forecast and shows the window; a uid without
    // forecast changes nothing.
    void showForecast(const std::string& uid);
    // Runs when a click removes the window, before it is deleted.
    void setRemovedCallback(std::function<void()> callback) { removed_ = std::move(callback); }

    static QString dayName(int weekday);

    const std::vector<dayForecast_t>& days() const { return days_; }
    const std::string& geoUid() const { return geoUid_; }
    bool isNight() const { return night_; }
    const QImage& backgroundImage() const { return background_; }
    QColor backgroundColor() const { return backgroundColor_; }
    QColor panelColor() const { return panelColor_; }
    QColor textColor() const { return textColor_; }
    const QPixmap& pixmap() const { return pixmap_; }
    const rendered_t& lastRendered() const { return rendered_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void rebuildDays();
    void chooseLook();
    void render();
    void drawHeader(QPainter& painter, double width, double height);
    void drawDetails(QPainter& painter, double width, double height);
    void drawDay(QPainter& painter, const dayForecast_t& day, double x, double top, double width,
                 double height);
    QPixmap dayIcon(const std::string& path) const;
    void drawText(QPainter& painter, const QRectF& box, int flags, const QString& text,
                  QRectF* bounds = nullptr);

    kvApp::kvApplication* const app_;
    const double scale_;
    QPixmap pixmap_;
    bool dirty_ = true;
    QImage background_;
    QColor backgroundColor_;
    QColor panelColor_;
    QColor textColor_;
    std::string geoUid_;
    weather::geoPointData_t point_;
    weather::weatherRec_t current_;
    std::vector<weather::weatherRec_t> forecast_;
    std::vector<dayForecast_t> days_;
    bool night_ = false;
    rendered_t rendered_;
    std::function<void()> removed_;
};
