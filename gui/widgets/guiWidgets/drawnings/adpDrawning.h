#pragma once
// The session's aerological diagram: a linear temperature axis against a
// pressure axis linear in p^0.286, with dry and moist adiabats, and over them
// the sounding's temperature and dew-point curves, wind barbs, tropopause and
// ground-inversion bands and the curve of a lifted parcel with its
// condensation level and its positive and negative areas.
//
// Like the graphs it renders into a pixmap of device resolution on a 100 ms
// timer, only while visible and only when the telemetry changed, the size or
// the style did. The grid and the adiabats do not depend on the data: they are
// drawn once per size and design into a layer that every render starts from.
// The profile layers are drawn only while the session's state flags say that
// it is in flight or done. The finished picture is kept too: a render that
// finds nothing it is drawn from moved takes it as it is, and one that would
// paint exactly the same calls (a record above the drawn profile, a change
// counter moved without a change) takes it after comparing them.
//
// Diagram coordinates: X(T) = (T + 80) * 80/3 + 1000 (-80 °C at 1000, +40 °C at
// 4200), Y(p) = (p^0.286 - 3.73250157796) / 3.57990178202 * 2400 + 1000
// (100 hPa at 1000, 1050 hPa at 3400), Y downwards.
#include "utilities/telemetryRecord.h"

#include <QBrush>
#include <QColor>
#include <QPixmap>
#include <QPointF>
#include <QTimer>
#include <QWidget>

#include <array>
#include <memory>
#include <vector>

class QPainter;

namespace meteoSession {
class MeteoSessionController;
class telemetryDataClass;
} // namespace meteoSession

class adpDrawning : public QWidget {
    Q_OBJECT
public:
    using record_t = kvBaseTypes::zmTelemetryRecordStruct;

    // The lifted parcel of one render: its start record, condensation level
    // and curve as (temperature °C, pressure hPa) points, the dry part first.
    struct parcel_t {
        bool drawn = false;
        int startRecord = -1;
        bool condensation = false;
        double condensationHeight = 0.0;   // m
        double condensationPressure = 0.0; // hPa
        double condensationTemperature = 0.0;
        size_t dryPoints = 0;
        std::vector<QPointF> points; // x temperature, y pressure
    };

    // Feathers of a wind barb.
    struct feathers_t {
        int pennants = 0;
        int full = 0;
        int half = 0;
    };

    // What the last render drew of the profile, for owners and tests.
    struct renderFacts_t {
        bool profileDrawn = false;
        std::vector<int> barbRecords;
        // (first, last) record of each band drawn.
        std::vector<std::pair<int, int>> tropopauseBands;
        std::vector<std::pair<int, int>> inversionBands;
        int parcelStartIndex = 0; // as the bands gave it
        parcel_t parcel;
        int positiveAreas = 0;
        int negativeAreas = 0;
    };

    static constexpr int heightScaleCount = 33;

    explicit adpDrawning(QWidget* parent = nullptr);
    ~adpDrawning() override;

    void setSession(std::weak_ptr<meteoSession::MeteoSessionController> session);
    void updateDiagram(bool repaint);

    // ---- the diagram's geometry and physics
    static double diagramX(double temperature);
    static double diagramY(double pressure);
    // The standard pressures (hPa) of the heights 0 to 16 km in steps of 0.5 km.
    static const std::array<int, heightScaleCount>& heightScalePressures();
    static double condensationHeight(double temperature, double dewPoint, double height);
    static feathers_t barbFeathers(double speed);
    // The parcel lifted from the start index (0: the first record from begin
    // with a valid temperature) over records [begin, end].
    static parcel_t liftParcel(const std::vector<record_t>& records, int begin, int end, int startIndex);
    // The stored moist adiabats: per curve its label and the temperatures at
    // 1050, 1048, ... hPa; empty when the resource is missing.
    struct moistAdiabat_t {
        int label = 0;
        std::vector<double> temperatures;
    };
    static const std::vector<moistAdiabat_t>& moistAdiabats();

    // ---- state, for owners and tests
    const QPixmap& renderedPixmap() const { return pixmap; }
    int renderCount() const { return renderCount_; }
    const renderFacts_t& lastRenderFacts() const { return facts_; }
    const std::vector<QPointF>& temperatureCurvePoints() const { return curvePoints; }
    // Whether renders use the cached grid layer and picture (on by default);
    // off, every render draws everything again.
    void setLayerCaching(bool on);
    // How many renders painted the profile layers rather than taking the
    // cached picture.
    int profilePaintCount() const { return profilePaints_; }
    double pixelX(double x) const { return (x - viewMinX) / scaleX + plotLeft; }
    double pixelY(double y) const { return (y - viewMinY) / scaleY; }

    // A ground inversion whose first record lies below this height (m) starts the parcel.
    double inversionBaseLimit = 500.0;

public slots:
    void updTmrShoot();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class drawList;

    void render();
    void drawGrid(drawList& painter);
    void drawDryAdiabats(drawList& painter);
    void drawMoistAdiabats(drawList& painter);
    void drawProfile(drawList& painter, const meteoSession::telemetryDataClass& table);
    void drawWindBarbs(drawList& painter, const std::vector<record_t>& records, int begin, int end);
    void drawCurves(drawList& painter, const std::vector<record_t>& records, int begin, int end);
    // Draws the bands; gives the parcel's start index.
    int drawBands(drawList& painter, const meteoSession::telemetryDataClass& table, int begin, int end);
    void drawBand(drawList& painter, int first, int last, const QColor& outline);
    void drawParcel(drawList& painter, const std::vector<record_t>& records, int begin, int end,
                    int startIndex);
    void drawAreas(drawList& painter, const std::vector<QPointF>& parcel, size_t firstCurvePoint);
    void moveTo(double x, double y);
    void lineTo(drawList& painter, double x, double y);
    QPointF toPixel(double x, double y) const { return {pixelX(x), pixelY(y)}; }
    QPointF toPixel(QPointF p) const { return toPixel(p.x(), p.y()); }
    void textAt(drawList& painter, double x, double y, int flags, const QString& text);
    QFont diagramFont() const;

    QTimer updTmr;
    double penX = 0.0;
    double penY = 0.0;
    std::weak_ptr<meteoSession::MeteoSessionController> session;
    std::array<QColor, 16> colors{};
    QColor background;
    int margin = 3;
    int lastRevision = 0;
    bool resetViewPending = true;
    bool redrawNeeded = false;
    bool repaintPending = false;
    QPixmap pixmap;
    std::vector<QPointF> curvePoints;
    double viewMinX = 700.0;
    double viewMaxX = 5000.0;
    double viewMinY = 800.0;
    double viewMaxY = 3600.0;
    int plotLeft = 0;
    int plotTop = 0;
    int plotRight = -1;
    int plotBottom = -1;
    double scaleX = 1.0;
    double scaleY = 1.0;

    double dpr_ = 1.0;
    int renderCount_ = 0;
    int profilePaints_ = 0;
    renderFacts_t facts_;
    QBrush bandBrush_;
    QBrush positiveBrush_;
    QBrush negativeBrush_;
    bool caching_ = true;
    // The grid and adiabats of the last size and colours.
    QPixmap gridLayer_;
    std::array<QColor, 16> gridColors_{};
    QColor gridBackground_;
    double gridRatio_ = 0.0;
    int gridGeneration_ = 0;
    // The picture of the last render that had a table, what it was drawn
    // from, and what the profile layers painted on the grid layer.
    struct profileKey_t {
        std::weak_ptr<const meteoSession::telemetryDataClass> table;
        int revision = 0;
        int tropopauses = 0;
        int inversions = 0;
        int begin = 0;
        int end = 0;
        size_t records = 0;
        bool flight = false;
        int grid = 0;
        std::array<double, 4> view{};
        bool operator==(const profileKey_t& o) const {
            return !table.owner_before(o.table) && !o.table.owner_before(table) && revision == o.revision &&
                   tropopauses == o.tropopauses && inversions == o.inversions && begin == o.begin &&
                   end == o.end && records == o.records && flight == o.flight && grid == o.grid &&
                   view == o.view;
        }
    };
    QPixmap profileLayer_;
    profileKey_t profileKey_;
    std::unique_ptr<drawList> profileList_;
};
