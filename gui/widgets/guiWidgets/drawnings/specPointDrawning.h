#pragma once
// The graph on which the operator checks and edits the special points of one
// parameter (temperature, humidity, wind speed or wind direction against
// height) that go into the messages.
//
// Information mode (0): a horizontal cursor follows the mouse height, the
// record nearest to it is marked and described, a special point there is named
// with its kind. Edit mode (1): a left click on a curve record adds a manual
// point, on a point deletes it; a right click opens a menu that adds a point
// of a chosen kind, deletes it or changes its kind. Two drawings may be linked
// so that both show the cursor at the same height.
//
// Reads of the telemetry table hold its read lock, edits its write lock; the
// lists refuse additions and removals inside locked data. Mouse moves look
// records up in a height index of the values the graph drew (rebuilt when it
// read them again) and points up in a copy of the list, so they do not walk
// the table.
#include "gui/widgets/guiWidgets/drawnings/simpleDrawingWidget.h"

#include <QMenu>
#include <QPointer>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace meteoSession {
class idxSpecPoints;
class tableLock;
class telemetryDataClass;
} // namespace meteoSession

// The parameter a special-point drawing shows.
enum sptDrawningType : int {
    sptNone = 0,
    sptTemperature = 1,
    sptHumidity = 2,
    sptWindSpeed = 3,
    sptWindDirection = 4,
};

struct specPointSource_t : drawSource_t {
    std::string listName;
    int64_t nearestIndex = 0;
    double nearestDistance = -1.0;
    int selectedPoint = -1;
    // 0 nothing, 1 special point under the information cursor, 2 add
    // candidate under the mouse, 3 special point under the mouse (edit mode).
    int hoverState = 0;
    int selectedKind = 0;
    int64_t dataIndex = 0;
    // Curve records near the selected or candidate point: upper-left,
    // lower-left, upper-right, lower-right.
    std::array<int, 4> labelCounts{};
    int allowedKinds = 0;

};

class specPointDrawning : public simpleDrawingWidget {
    Q_OBJECT
public:
    enum : int { modeInformation = 0, modeEdit = 1 };
    // Context menu entries (the "actId" of an entry).
    enum : int { actionAdd = 2, actionDelete = 3, actionChangeKind = 4 };

    explicit specPointDrawning(QWidget* parent = nullptr);
    ~specPointDrawning() override;

    // Links both ways; nothing when other is linked already; null unlinks this side.
    void setLinkedDrawning(specPointDrawning* other);
    specPointDrawning* linkedDrawning() const { return linkedDrawning_; }
    void setMode(int mode);
    int mode() const { return drawMode; }
    // Appends the source under the list name and adds it as a curve. The caller
    // binds the drawSource_t part and sets allowedKinds.
    void addSpSource(specPointSource_t source, std::string listName);
    void setValueFormatter(std::function<QString(double)> formatter);
    static QString kindText(int kind);
    // The value of the X column as the labels show it.
    QString valueText(double value) const;
    // Ask the session of every source to reset (keep only the points inside
    // locked data) or search again its list.
    void clearSpecPoints();
    void searchSpecPoints();
    void clearSources() override;

    // ---- state, for owners and tests
    const std::vector<specPointSource_t>& spSourceList() const { return spSources; }
    double cursorHeight() const { return cursorValue; }
    double cursorWidgetY() const { return cursorY; }
    QMenu* lastContextMenu() const { return contextMenu; }

signals:
    void spSelectionChanged(std::string id, int spId, int dataId);

public slots:
    void contextClick(bool val);

protected:
    void checkExtraChanges() override;
    void drawExtra(QPainter& painter) override;
    void paintOverlay(QPainter& painter) override;
    void mouseMoveHook(QMouseEvent* event) override;
    void mousePressHook(QMouseEvent* event) override;
    void mouseReleaseHook(QMouseEvent* event) override;
    void adjustRanges(double& rMinX, double& rMaxX, double& rMinY, double& rMaxY) override;

private:
    // What mouse moves look records and points up in, per source.
    struct heightEntry_t {
        double y;
        double x; // NaN: no X value
        uint32_t record;
    };
    struct pointEntry_t {
        size_t record;
        int kind;
        double x;
        double y;
        bool valid; // inside the table, with both values
    };
    struct lookup_t {
        // The drawn records with a height, by height then record; built from
        // the graph's values of the source when they were read again.
        uint64_t generation = 0;
        int64_t endRecord = -1;
        std::vector<heightEntry_t> byHeight;
        // The special points in list order, read again when the list or the table changed.
        bool pointsRead = false;
        int32_t listCounter = 0;
        int32_t tableCounter = 0;
        std::vector<pointEntry_t> points;
    };

    // The source's list of the table, or null.
    static meteoSession::idxSpecPoints* findList(const specPointSource_t& source,
                                                 const meteoSession::telemetryDataClass& table);
    void setCursorValue(double value);
    const lookup_t& heightIndexOf(size_t i);
    // The caller holds the table's read lock.
    const std::vector<pointEntry_t>& pointsOf(size_t i, const meteoSession::telemetryDataClass& table,
                                              const meteoSession::idxSpecPoints& list);
    void findNearest(size_t i);
    void hoverSource(size_t i, QMouseEvent* event, double mx, double my);
    void findAddCandidate(size_t i, double mx, double my);
    void countNeighbours(size_t i, double x0, double y0);
    void showContextMenu(specPointSource_t& source, const QPoint& position);
    void listsEdited();
    void paintSourceOverlay(QPainter& painter, const specPointSource_t& source);
    void drawLabel(QPainter& painter, const QString& text, int w, int h, double mx, double my,
                   const std::array<int, 4>& counts) const;

    std::vector<specPointSource_t> spSources;
    // One per source, in the order of spSources (and of the graph's sources).
    std::vector<lookup_t> lookups_;
    // Guarded: either drawing of a pair may go first.
    QPointer<specPointDrawning> linkedDrawning_;
    int drawMode = modeInformation;
    double cursorValue = -1.0;
    double cursorY = -1.0;
    bool cursorDirty = false;
    QPointer<QMenu> contextMenu;
    std::function<QString(double)> valueFormatter;
    // Where the mouse was last seen, widget pixels.
    double hoverX_ = 0.0;
    double hoverY_ = 0.0;
};

// Binds a drawing to one parameter of a telemetry table as the session
// windows show it: clears its sources, adds the parameter's source (height
// "hphef" against its column, its list, colour, width and addable kinds) and
// sets the value formatter; for the wind direction also the axis text. The
// session (may be empty) is what the tool bar operations ask. False, and the
// drawing left as it was, for another kind or a missing table.
bool setSpDrawningSource(specPointDrawning& drawing, const std::shared_ptr<meteoSession::telemetryDataClass>& table,
                         std::weak_ptr<meteoSession::MeteoSessionController> session, int kind);
// A wind direction reduced to 0 .. 360 degrees.
double reducedDirection(double degrees);
