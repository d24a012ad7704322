#pragma once
// The texts a widget paints, as it paints them: its paint event run on a
// device that draws nothing and keeps each run of text the painter hands
// it, with the characters written (an ellipsis a delegate put in too), the
// ink's box in the widget's coordinates and the clip it was written under.
// A check that reads these sees the lines a delegate laid out at paint time,
// not what a formula says it would lay out.
#include <QFont>
#include <QFontMetricsF>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QRectF>
#include <QString>
#include <QTextItem>
#include <QTransform>
#include <QWidget>

#include <vector>

namespace kvTest {

struct paintedRun_t {
    QString text;
    // Where its glyphs put ink, in the painted widget's coordinates.
    QRectF ink;
    // The clip it was written under; the whole device when none.
    QRectF clip;
    QFont font;
    // Where its line's baseline lies, in the painted widget's coordinates.
    qreal baseline = 0;
};

class textRecordingEngine : public QPaintEngine {
public:
    explicit textRecordingEngine(std::vector<paintedRun_t>& runs)
        : QPaintEngine(QPaintEngine::AllFeatures), runs_(runs) {}

    bool begin(QPaintDevice* device) override {
        whole_ = QRectF(0, 0, device->width(), device->height());
        return true;
    }
    bool end() override { return true; }
    void updateState(const QPaintEngineState&) override {}
    Type type() const override { return QPaintEngine::User; }

    void drawTextItem(const QPointF& at, const QTextItem& item) override {
        const QString text = item.text();
        const QRectF glyphs = QFontMetricsF(item.font()).tightBoundingRect(text);
        const QTransform& toDevice = painter()->transform();
        paintedRun_t run;
        run.text = text;
        run.ink = toDevice.mapRect(glyphs.translated(at));
        run.clip = painter()->hasClipping() ? toDevice.mapRect(painter()->clipBoundingRect()) : whole_;
        run.font = item.font();
        run.baseline = toDevice.map(at).y();
        runs_.push_back(run);
    }

    // Nothing else is kept: the texts are what the checks read.
    void drawPath(const QPainterPath&) override {}
    void drawPolygon(const QPointF*, int, PolygonDrawMode) override {}
    void drawRects(const QRectF*, int) override {}
    void drawLines(const QLineF*, int) override {}
    void drawEllipse(const QRectF&) override {}
    void drawPixmap(const QRectF&, const QPixmap&, const QRectF&) override {}
    void drawTiledPixmap(const QRectF&, const QPixmap&, const QPointF&) override {}
    void drawImage(const QRectF&, const QImage&, const QRectF&, Qt::ImageConversionFlags) override {}

private:
    std::vector<paintedRun_t>& runs_;
    QRectF whole_;
};

// A device of the widget's size and resolution, so that fonts are laid out
// in the pixels the screen shows.
class textRecordingDevice : public QPaintDevice {
public:
    explicit textRecordingDevice(const QWidget& widget) : widget_(widget), engine_(runs_) {}

    QPaintEngine* paintEngine() const override { return &engine_; }
    const std::vector<paintedRun_t>& runs() const { return runs_; }

protected:
    int metric(PaintDeviceMetric m) const override {
        switch (m) {
        case PdmWidth:
            return widget_.width();
        case PdmHeight:
            return widget_.height();
        case PdmWidthMM:
            return widget_.widthMM();
        case PdmHeightMM:
            return widget_.heightMM();
        case PdmNumColors:
            return widget_.colorCount();
        case PdmDepth:
            return widget_.depth();
        case PdmDpiX:
            return widget_.logicalDpiX();
        case PdmDpiY:
            return widget_.logicalDpiY();
        case PdmPhysicalDpiX:
            return widget_.physicalDpiX();
        case PdmPhysicalDpiY:
            return widget_.physicalDpiY();
        case PdmDevicePixelRatio:
            return widget_.devicePixelRatio();
        case PdmDevicePixelRatioScaled:
            return static_cast<int>(widget_.devicePixelRatioF() * QPaintDevice::devicePixelRatioFScale());
        }
        return 0;
    }

private:
    const QWidget& widget_;
    std::vector<paintedRun_t> runs_;
    mutable textRecordingEngine engine_;
};

// The runs of text the widget and its children paint now, in the widget's coordinates.
inline std::vector<paintedRun_t> paintedRuns(QWidget& widget) {
    textRecordingDevice device(widget);
    widget.render(&device, QPoint(), QRegion(), QWidget::DrawChildren);
    return device.runs();
}

} // namespace kvTest
