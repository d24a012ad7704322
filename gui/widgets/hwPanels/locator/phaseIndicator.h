#pragma once
// The values of the locator's four phase channels as horizontal bars, each
// filled in proportion to the channel's maximum, in two titled groups
// ("Azimuth" and "Elevation"). It polls the locator itself every 200 ms while
// visible; a channel without a valid value or maximum shows no bar at all.
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <vector>

namespace hardware {
class hwLocatorBase;
}

class phaseIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int repaintMs = 200;

    struct phaseBar_t {
        int phaseIndex = 0; // the channel number given to the locator, 0 to 3
        QString label;
        int labelWidth = 0;
        int labelHeight = 0;
    };
    struct phaseGroup_t {
        QString title;
        std::vector<phaseBar_t> bars;
        int titleWidth = 0;
        int titleHeight = 0;
    };
    // A bar as the last paint drew it.
    struct drawnBar_t {
        int phaseIndex = 0;
        QRectF rect;
        int filledWidth = 0;
    };

    phaseIndicator(std::shared_ptr<hardware::hwLocatorBase> locator, QWidget* parent = nullptr);
    ~phaseIndicator() override;

    const std::vector<phaseGroup_t>& groups() const { return groups_; }
    bool metricsMeasured() const { return metricsMeasured_; }
    const std::vector<drawnBar_t>& drawnBars() const { return drawnBars_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private slots:
    void repaintCheck();

private:
    void measure(const QFontMetrics& metrics);

    std::vector<phaseGroup_t> groups_;
    bool metricsMeasured_ = false;
    QTimer timer_;
    std::shared_ptr<hardware::hwLocatorBase> locator_;
    std::vector<drawnBar_t> drawnBars_;
};
