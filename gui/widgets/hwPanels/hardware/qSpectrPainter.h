#pragma once
// The radio spectrum around the receive frequency of a session's tuner
// channel: the newest spectrum as a curve over a frequency grid with its peak
// marked, and under it a waterfall of the last spectra. Pointing reads the
// frequency, a left click tunes to the strongest signal near the pointer, a
// right click hides or shows the waterfall (kept as an application option).
//
// The view owns no hardware: every 50 ms tick it locks the session and its
// channel, reads the station state, the channel's range and a newer spectrum
// if there is one. Grid, waterfall and curve live in a widget-sized picture
// redrawn only when something it shows changed; the pointer's band and the
// texts are painted over it.
#include "hardware/hwTunerBase.h"

#include <QColor>
#include <QPixmap>
#include <QString>
#include <QWidget>

#include <array>
#include <memory>
#include <string>
#include <vector>

class QTimer;

namespace kvApp {
class kvApplication;
}
namespace meteoSession {
class MeteoSessionController;
}

class QSpectrPainter : public QWidget {
    Q_OBJECT
public:
    static constexpr int historyDepth = 50;
    static constexpr int selectionHalfWidth = 8;
    static constexpr int leftMargin = 2;
    static constexpr int rightMargin = 2;
    static constexpr int topMargin = 6;
    static constexpr int bottomMargin = 6;
    static constexpr int labelGap = 4;
    static constexpr int tickMs = 50;
    // The waterfall colour of the top of a spectrum's range.
    static constexpr int colorTableSize = 256;

    // One stored spectrum with its columns: one value per plot column, 0 to 1.
    struct spectrumRow_t {
        hardware::tunerChannelInfo_t spectrum;
        std::vector<float> columns;
        double maximum = 0.0;
        double minimum = 0.0;
        int peakIndex = 0;  // the first sample holding the maximum
        int peakColumn = 0; // the plot column holding the peak sample
    };

    // name makes the option key "gui.spectrum." + name + ".wfen" unique.
    QSpectrPainter(kvApp::kvApplication* app, const std::string& name, QWidget* parent = nullptr);
    ~QSpectrPainter() override;

    void setMeteoSession(std::weak_ptr<meteoSession::MeteoSessionController> session);
    // True: a new spectrum repaints at once; false: shown at the next paint.
    void setAutoRepaint(bool on) { autoRepaint_ = on; }

    // Radio frequency of a sample: the offset plus its place in the range.
    static double sampleFrequency(const hardware::tunerChannelInfo_t& spectrum, size_t index);
    // The waterfall colour of a value 0 to 1 (table built on first paint).
    QColor colorFor(float value) const;

    // What the view holds, for its owner's checks.
    int rowCount() const { return int(rows_.size()); }
    int currentRow() const { return currentRow_; }
    const spectrumRow_t& row(int index) const { return rows_.at(size_t(index)); }
    bool waterfallHidden() const { return waterfallHidden_; }
    bool stationPowerOn() const { return powerOn_; }
    // Hz; -1 while nothing is selected.
    double selectedFrequency() const { return selectedFrequency_; }
    // The texts over the picture: the peak of the newest spectrum and the
    // frequency under the pointer (empty without one).
    QString peakText() const;
    QString selectionText() const;
    int plotLeft() const { return plotLeft_; }
    int plotRight() const { return plotRight_; }
    int labelFontHeight() const { return labelFontHeight_; }

public slots:
    void timerEventS2();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void storeIncoming();
    void relayout();
    void resampleRow(int index);
    void buildColorTable();
    void redrawPicture();
    void drawGrid(QPainter& painter, const spectrumRow_t& current, int labelTop);
    void drawWaterfall(QPainter& painter, int top);
    void drawOverlay(QPainter& painter);
    // Rows of the picture for the rows held now: the label strip's top (yL),
    // the curve's height (S) and the strip's bottom (P = label height + S).
    struct geometry_t {
        int labelTop = 0;
        int plotHeight = 0;
        int stripBottom = 0;
    };
    geometry_t geometry() const;
    void updateSelection();
    void tuneNearPointer();
    // Relative frequency of plot column c by the linear rule of the row.
    double columnFrequency(const hardware::tunerChannelInfo_t& spectrum, int column) const;
    const spectrumRow_t* currentRowPtr() const;
    QColor backgroundColor() const;

    QString noDataText_;
    QString selectedKhzText_;
    QString selectedMhzText_;
    QString peakKhzText_;
    QString peakMhzText_;
    int designRevision_ = -1;
    bool onlineLook_ = true;
    double minFrequency_ = -1.0;
    double maxFrequency_ = -1.0;
    int labelFontHeight_ = 0;
    bool waterfallHidden_ = false;
    std::string name_;
    kvApp::kvApplication* app_ = nullptr;
    double selectedFrequency_ = -1.0;
    QPixmap picture_;
    QSize pictureSize_; // in widget pixels
    int plotLeft_ = leftMargin;
    int plotRight_ = leftMargin;
    int bottomRow_ = 0;
    bool pictureStale_ = true;
    bool relayoutPending_ = false;
    int currentRow_ = 0;
    std::vector<spectrumRow_t> rows_;
    spectrumRow_t incoming_;
    QTimer* timer_ = nullptr;
    bool autoRepaint_ = false;
    int pointerX_ = -1;
    int pointerY_ = -1;
    std::array<QColor, colorTableSize> colorTable_{};
    bool colorTableBuilt_ = false;
    bool powerOn_ = false;
    std::weak_ptr<meteoSession::MeteoSessionController> session_;
};
