#pragma once
// The live graph of the session views: any number of curves (drawSource_t)
// in one X/Y system whose ranges follow the data, with a grid, axis labels, a
// rubber-band zoom (Ctrl + left drag: rightwards zooms in, leftwards back out)
// and an animated pointer on the point of a chosen record.
//
// It polls its sources every 100 ms while visible and renders into an
// off-screen pixmap of device resolution only when something changed; a paint
// without a change only scales that pixmap onto the widget. The values of a
// source are read once per change of its revision, chunk by chunk under the
// table's read lock, and kept for the ranges, the curves and later renders;
// after appends only the newest records are read again (refreshSourceValues).
//
// The curves are stroked a chunk of curveChunkEntries records at a time. The
// chunks whose records a pass after appends no longer reads again are drawn
// once, chunk by chunk across the curves, into a base image over the
// background and the grid; a render copies the base image and strokes only
// the newer chunks, the extra drawing and the labels on top. New records whose
// values keep the ranges therefore cost the same at any length of the curves,
// and give the very pixels a render from scratch gives. Ranges, size, style
// or sources that change, or values that change inside the base image, draw
// it again. The view of an unzoomed graph is the data ranges widened outwards
// to whole tenths of their decade (1,234 m of heights show as 0 ... 1,300 m
// from 0), so that the new tops of a rising sonde move the scale only now and
// then and most records cost what one inside the ranges costs. The data
// ranges themselves are kept per source for the older records and taken
// again only over the newest ones. Derived drawings hook in through the
// virtual operations below.
// Coordinates called "pixel" are pixmap pixels; "widget" coordinates are
// those divided by the device pixel ratio.
#include "gui/widgets/guiWidgets/drawnings/drawSource.h"

#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class QPainter;

class simpleDrawingWidget : public QWidget {
    Q_OBJECT
public:
    using labelCallback_t = std::function<QString(double)>;

    // One X label before thinning: its text, pixel x, grid value, half width
    // in the widget's font plus the gap, and top y; once drawn, the left and
    // right end of its text (moved inwards at the pixmap's edges).
    struct axisLabel_t {
        QString text;
        double x = 0.0;
        double value = 0.0;
        int halfWidth = 0;
        int top = 0;
        double textLeft = 0.0;
        double textRight = 0.0;
    };

    struct ranges_t {
        double minX = 0.0;
        double maxX = 0.0;
        double minY = 0.0;
        double maxY = 0.0;
    };

    // Records per stroke of a curve (the first record of the next chunk ends it).
    static constexpr size_t curveChunkEntries = 64;

    explicit simpleDrawingWidget(QWidget* parent = nullptr);
    ~simpleDrawingWidget() override;

    // Every source added must carry a data getter; one without is ignored.
    void addSource(const drawSource_t& source);
    virtual void clearSources();
    void forceRedraw();
    void suspendUpdates();
    void resumeUpdates();
    // Label texts of the X and of the Y grid values; take effect at the next render.
    void setCallback(labelCallback_t callback);
    void setYCallback(labelCallback_t callback);
    // The label text of an X grid value.
    QString xLabelText(double value) const;
    // The update cycle: revision check, ranges, render; with repaint, shows a
    // render at once.
    void updateGraph(bool repaint);
    void repaintNow();
    void refreshBackground();
    void ensureBackground();
    // Shows an animated pointer on the point of the record on every curve that
    // has it inside the widget; the widget y of the last one, or -1 for none.
    double animatedShowPointByDataIndex(int index);

    double valueToPixelX(double x) const { return plotLeft + (x - viewMinX) / scaleX; }
    double valueToPixelY(double y) const { return plotBottom - (y - viewMinY) / scaleY; }
    double pixelToValueX(double px) const { return scaleX * (px - plotLeft) + viewMinX; }
    double pixelToValueY(double py) const { return viewMinY - (py - plotBottom) * scaleY; }
    double valueToWidgetX(double x) const { return valueToPixelX(x) / dpr; }
    double valueToWidgetY(double y) const { return valueToPixelY(y) / dpr; }
    double widgetToValueX(double wx) const { return (wx * dpr - plotLeft) * scaleX + viewMinX; }
    double widgetToValueY(double wy) const { return viewMinY - (wy * dpr - plotBottom) * scaleY; }

    // Text anchored at a point by Qt alignment flags (left of, right of or
    // centred on x; above, below or centred on y).
    static void drawTextAt(QPainter& painter, double x, double y, int flags, const QString& text);
    // Removes every second label while neighbours overlap (see the .cpp).
    static void thinLabels(std::vector<axisLabel_t>& labels);
    // The ranges of a render: a zero-width range widened to one unit either
    // side of its value, so that no scale is zero.
    static void widenFlatRange(double& min, double& max);
    // The view of data ranges: min down and max up to whole multiples of a
    // tenth of the range's decade; left as they are when that is not finite.
    static void roundOutwards(double& min, double& max);

    // ---- state, for owners and tests
    ranges_t dataRanges() const { return {minX, maxX, minY, maxY}; }
    ranges_t viewRanges() const { return {viewMinX, viewMaxX, viewMinY, viewMaxY}; }
    bool isZoomed() const { return zoomed; }
    bool isReady() const { return ready; }
    bool rubberBandActive() const { return rubberBand; }
    // The plot of the last render, pixmap pixels, inclusive edges.
    QRect plotRectangle() const { return QRect(QPoint(plotLeft, plotTop), QPoint(plotRight, plotBottom)); }
    double gridSpacing() const { return minGridSpacing; }
    double gridStepXValue() const { return gridStepX; }
    double gridStepYValue() const { return gridStepY; }
    double devicePixelRatioAtStart() const { return dpr; }
    const QPixmap& renderedPixmap() const { return pixmap; }
    size_t sourceCount() const { return sources.size(); }
    // No range check: callers stay below sourceCount().
    const drawSource_t& sourceAt(size_t i) const { return sources[i]; }
    int sourceListRevision() const { return sourcesRevision; }
    // The X labels the last render drew, after thinning.
    const std::vector<axisLabel_t>& drawnXLabels() const { return xLabels_; }
    // Renders done since construction, and those of them that drew the base
    // image again (the others stroked only the newest records over it).
    int renderCount() const { return renderCount_; }
    int fullRenderCount() const { return fullRenderCount_; }

public slots:
    void updTmrShoot();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

    virtual void checkExtraChanges() {}
    virtual void drawExtra(QPainter& painter) { (void)painter; }
    virtual void paintOverlay(QPainter& painter) { (void)painter; }
    // Null event: the mouse left the widget.
    virtual void mouseMoveHook(QMouseEvent* event) { (void)event; }
    virtual void mousePressHook(QMouseEvent* event) { (void)event; }
    virtual void mouseReleaseHook(QMouseEvent* event) { (void)event; }
    virtual void adjustRanges(double& rMinX, double& rMaxX, double& rMinY, double& rMaxY) {
        (void)rMinX, (void)rMaxX, (void)rMinY, (void)rMaxY;
    }

    void computeRanges();
    void renderPixmap();
    // The values of source i as the last pass read them; read again first
    // when the source's revision moved (each cycle for a source without a
    // revision getter). Reading takes the revision up.
    const sourceValues_t& sourceValues(size_t i);
    // What the picture shows of source i, without reading; empty before the
    // first pass. The generation changes whenever the values were read again.
    const sourceValues_t& shownValues(size_t i) const { return caches_[i].values; }
    uint64_t shownGeneration(size_t i) const { return caches_[i].generation; }

    bool rangesDirty = true;
    bool redrawNeeded = false;
    bool repaintPending = false;
    bool ready = false;
    int plotLeft = 0;
    int plotTop = 0;
    int plotRight = -1;
    int plotBottom = -1;
    double minX = 0.0;
    double maxX = 0.0;
    double minY = 0.0;
    double maxY = 0.0;
    bool zoomed = false;
    double zoomMinX = 0.0;
    double zoomMaxX = 0.0;
    double zoomMinY = 0.0;
    double zoomMaxY = 0.0;
    int mouseX = 0;
    int mouseY = 0;
    bool updatesSuspended = false;
    QColor background;
    double dpr = 1.0;
    int sourcesRevision = 0;
    std::vector<drawSource_t> sources;
    QTimer updTmr;
    QPixmap pixmap;
    bool backgroundValid = false;
    double viewMinX = 1.0;
    double viewMaxX = 1.0;
    double viewMinY = 1.0;
    double viewMaxY = 1.0;
    double rangeX = 1.0;
    double rangeY = 1.0;
    double gridStepX = 1.0;
    double gridStepY = 1.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    labelCallback_t xLabelCallback;
    labelCallback_t yLabelCallback;
    bool rubberBand = false;
    int rubberStartX = 0;
    int rubberStartY = 0;
    bool leftBand = true;
    bool rightBand = false;
    bool bottomBand = true;
    bool topBand = true;
    double minGridSpacing = -1.0;
    double sideBandWidth = 60.0;
    double bandHeight = 30.0;
    int margin = 3;

private:
    struct valuesCache_t {
        sourceValues_t values;
        bool read = false;
        int revision = 0;
        uint64_t cycle = 0;
        uint64_t generation = 0;
        // Where the next pass after appends checks older records.
        size_t sweep = 0;
        // The first entry new or changed since the base image was drawn.
        size_t changedFrom = 0;
        // Chunks of the curve in the base image, and whether one of them drew a line.
        size_t baseChunks = 0;
        bool baseStroked = false;
        // The ranges of the entries before rangedUpTo (no values: min above max).
        size_t rangedUpTo = 0;
        ranges_t settledRanges = emptyRanges();
    };

    static ranges_t emptyRanges();
    // Takes entries [from, to) of the values into the ranges.
    static void widenBy(ranges_t& ranges, const sourceValues_t& values, size_t from, size_t to);

    // Renders the data that arrived since the last render over the base
    // image, or everything when the base image no longer fits.
    void renderNewData();
    // The base image: background, grid and the settled chunks of the curves.
    void drawBase();
    // The chunks the base image may hold of a curve of that many entries.
    static size_t settledChunks(size_t entries);
    // Strokes chunks [from, to) of curve i; true when one drew a line.
    bool drawChunks(QPainter& painter, size_t i, size_t from, size_t to);
    // The picture from the base image: the newer chunks, the extra drawing, the bands and labels.
    void composePixmap();
    void computeGridSteps();
    void drawGrid(QPainter& painter);
    void drawLabels(QPainter& painter);
    void scheduleFullUpdate();

    // One per source, in the order of sources.
    std::vector<valuesCache_t> caches_;
    uint64_t cycle_ = 0;
    uint64_t generation_ = 0;
    std::vector<axisLabel_t> xLabels_;
    int renderCount_ = 0;
    int fullRenderCount_ = 0;
    // New values since the last render (their ranges may hold).
    bool dataArrived_ = false;
    QPixmap base_;
    bool baseValid_ = false;
    // The unzoomed view: the data ranges rounded outwards.
    ranges_t scaleRanges_{};
};
