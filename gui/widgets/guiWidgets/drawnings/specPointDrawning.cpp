#include "gui/widgets/guiWidgets/drawnings/specPointDrawning.h"

#include "gui/guiUtils/designConfig.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/indexBasedExtendedData.h"
#include "dataContainers/specialPointFlags.h"
#include "dataContainers/telemetryDataClass.h"

#include <QAction>
#include <QFontMetrics>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

using meteoSession::idxSpecPoints;
using meteoSession::telemetryDataClass;

// Hit distances, widget pixels.
constexpr double pointHitRadius = 7.0;
constexpr double pointHitBand = 3.0;
constexpr double candidateHitRadius = 10.0;
constexpr double neighbourWindow = 50.0;

// Tropopause tick: this much higher and this much lower in value.
constexpr double tropopauseTickHeight = 2000.0;
constexpr double tropopauseTickValue = 4.0;

// Context menu entry properties.
constexpr const char* propAction = "actId";
constexpr const char* propKind = "addType";
constexpr const char* propList = "src";
constexpr const char* propRecord = "did";
constexpr const char* propPoint = "iid";

// A value with the given decimals, '.' whatever the locale.
QString fixedText(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

bool readRecord(const telemetryDataClass& table, const kvBaseTypes::zmFieldDescriptorStruct& column, size_t record,
                double& out) {
    return record < table.recordCount() && columnReader(column, table.telemetry()).read(record, out);
}

// Position of the record's point in the list, -1 when it has none.
int pointOfRecord(const idxSpecPoints& list, size_t record) {
    for (size_t p = 0; p < list.size(); ++p)
        if (list.indexAt(p) == record)
            return static_cast<int>(p);
    return -1;
}

} // namespace

specPointDrawning::specPointDrawning(QWidget* parent) : simpleDrawingWidget(parent) {}

specPointDrawning::~specPointDrawning() {
    delete contextMenu.data();
}

// ------------------------------------------------------------------ set-up

void specPointDrawning::setLinkedDrawning(specPointDrawning* other) {
    if (!other) {
        linkedDrawning_ = nullptr;
        return;
    }
    if (other == this || other->linkedDrawning_)
        return;
    linkedDrawning_ = other;
    other->linkedDrawning_ = this;
}

void specPointDrawning::setMode(int mode) {
    drawMode = mode;
    repaintNow();
}

void specPointDrawning::addSpSource(specPointSource_t source, std::string listName) {
    // The graph takes no source without data; the lists stay in step with its own.
    if (!source.getData)
        return;
    source.listName = std::move(listName);
    spSources.push_back(source);
    lookups_.emplace_back();
    addSource(spSources.back());
}

void specPointDrawning::setValueFormatter(std::function<QString(double)> formatter) {
    valueFormatter = std::move(formatter);
}

void specPointDrawning::clearSources() {
    spSources.clear();
    lookups_.clear();
    simpleDrawingWidget::clearSources();
}

QString specPointDrawning::kindText(int kind) {
    switch (kind) {
    case meteoSession::spManual:
        return tr("Manual");
    case meteoSession::spAutomatic:
        return tr("Automatic");
    case meteoSession::spTropopause:
        return tr("Tropopause");
    case meteoSession::spFirstPoint:
        return tr("First point");
    case meteoSession::spMaximumWind:
        return tr("Maximum wind");
    case meteoSession::spHigherWind:
        return tr("Higher wind");
    default:
        return QString();
    }
}

QString specPointDrawning::valueText(double value) const {
    return valueFormatter ? valueFormatter(value) : fixedText(value, 1);
}

void specPointDrawning::clearSpecPoints() {
    for (const specPointSource_t& source : spSources)
        if (auto session = source.session.lock())
            session->resetSpecPoints(source.listName);
}

void specPointDrawning::searchSpecPoints() {
    for (const specPointSource_t& source : spSources)
        if (auto session = source.session.lock())
            session->recalcSpecPoints(source.listName);
}

idxSpecPoints* specPointDrawning::findList(const specPointSource_t& source, const telemetryDataClass& table) {
    return dynamic_cast<idxSpecPoints*>(table.findExtendedData(source.listName));
}

// ------------------------------------------------------------------ lookups and cursor

namespace {

// First entry at or above the height.
template <typename Entries> auto firstAtHeight(const Entries& entries, double y) {
    return std::lower_bound(entries.begin(), entries.end(), y, [](const auto& e, double v) { return e.y < v; });
}

} // namespace

const specPointDrawning::lookup_t& specPointDrawning::heightIndexOf(size_t i) {
    lookup_t& lookup = lookups_[i];
    // The records as the graph drew them: what the operator points at.
    if (lookup.generation == shownGeneration(i))
        return lookup;
    const sourceValues_t& values = shownValues(i);
    lookup.generation = shownGeneration(i);
    lookup.endRecord = values.values.empty() ? -1 : static_cast<int64_t>(values.recordOf(values.values.size() - 1));
    lookup.byHeight.clear();
    lookup.byHeight.reserve(values.values.size());
    for (size_t k = 0; k < values.values.size(); ++k)
        if (values.hasY(k))
            lookup.byHeight.push_back({values.values[k].y, values.values[k].x, static_cast<uint32_t>(values.recordOf(k))});
    // Heights mostly grow with the records: nearly sorted already.
    std::sort(lookup.byHeight.begin(), lookup.byHeight.end(), [](const heightEntry_t& a, const heightEntry_t& b) {
        return a.y < b.y || (a.y == b.y && a.record < b.record);
    });
    return lookup;
}

const std::vector<specPointDrawning::pointEntry_t>&
specPointDrawning::pointsOf(size_t i, const telemetryDataClass& table, const idxSpecPoints& list) {
    lookup_t& lookup = lookups_[i];
    if (lookup.pointsRead && lookup.listCounter == list.changeCounter() && lookup.tableCounter == table.changeCounter())
        return lookup.points;
    lookup.pointsRead = true;
    lookup.listCounter = list.changeCounter();
    lookup.tableCounter = table.changeCounter();
    lookup.points.clear();
    const specPointSource_t& source = spSources[i];
    for (size_t p = 0; p < list.size(); ++p) {
        pointEntry_t point{list.indexAt(p), list.typeAt(p), 0.0, 0.0, false};
        point.valid = readRecord(table, source.xColumn, point.record, point.x) &&
                      readRecord(table, source.yColumn, point.record, point.y);
        lookup.points.push_back(point);
    }
    return lookup.points;
}

void specPointDrawning::findNearest(size_t i) {
    // The record a scan from the begin index would find: the strictly closest
    // height, the lowest record among equally close ones, and only when closer
    // than the graph's height range.
    specPointSource_t& source = spSources[i];
    source.nearestIndex = 0;
    source.nearestDistance = -1.0;
    const auto& entries = heightIndexOf(i).byHeight;
    const auto above = firstAtHeight(entries, cursorValue);
    double best = maxY - minY;
    int64_t bestRecord = -1;
    const auto consider = [&](const heightEntry_t& e) {
        const double d = std::fabs(e.y - cursorValue);
        if (d < best || (d == best && bestRecord >= 0 && e.record < bestRecord)) {
            best = d;
            bestRecord = e.record;
        }
    };
    if (above != entries.begin())
        consider(*firstAtHeight(entries, std::prev(above)->y));
    if (above != entries.end())
        consider(*above);
    if (bestRecord < 0)
        return;
    source.nearestIndex = bestRecord;
    source.nearestDistance = best;
}

void specPointDrawning::setCursorValue(double value) {
    if (std::fabs(cursorValue - value) < 0.001)
        return;
    cursorDirty = true;
    cursorValue = value;
    cursorY = value < 0 ? -1.0 : valueToWidgetY(value);
    for (size_t i = 0; i < spSources.size(); ++i)
        findNearest(i);
}

// ------------------------------------------------------------------ mouse

void specPointDrawning::mouseMoveHook(QMouseEvent* event) {
    double value = -1.0;
    if (event) {
        hoverX_ = std::round(event->localPos().x());
        hoverY_ = std::round(event->localPos().y());
        if (ready)
            value = widgetToValueY(hoverY_);
    }
    setCursorValue(drawMode == modeEdit ? -1.0 : value);
    if (linkedDrawning_)
        linkedDrawning_->setCursorValue(value);
    for (size_t i = 0; i < spSources.size(); ++i)
        hoverSource(i, event, hoverX_, hoverY_);
    cursorDirty = false;
    repaintNow();
    if (linkedDrawning_ && linkedDrawning_->cursorDirty) {
        linkedDrawning_->cursorDirty = false;
        linkedDrawning_->repaintNow();
    }
}

void specPointDrawning::hoverSource(size_t i, QMouseEvent* event, double mx, double my) {
    specPointSource_t& source = spSources[i];
    source.hoverState = 0;
    if (!event) {
        source.selectedPoint = -1;
        emit spSelectionChanged(source.listName, -1, static_cast<int>(source.dataIndex));
        return;
    }
    const auto table = source.telemetry.lock();
    if (!table)
        return;
    const bool information = drawMode != modeEdit;
    int selection = -1;
    const pointEntry_t* selected = nullptr;
    {
        const auto lock = table->lockRead();
        const idxSpecPoints* list = findList(source, *table);
        if (!list)
            return;
        const auto& points = pointsOf(i, *table, *list);
        int nearest = -1;
        double nearestDistance = pointHitRadius;
        int level = -1;
        double levelDistance = pointHitBand;
        const bool haveNearest = source.nearestDistance >= 0;
        for (size_t p = 0; p < points.size(); ++p) {
            const pointEntry_t& point = points[p];
            if (information && haveNearest && static_cast<int64_t>(point.record) == source.nearestIndex) {
                selection = static_cast<int>(p);
                break;
            }
            if (!point.valid)
                continue;
            const double dx = valueToWidgetX(point.x) - mx;
            const double dy = valueToWidgetY(point.y) - my;
            const double distance = std::hypot(dx, dy);
            if (distance < nearestDistance) {
                nearestDistance = distance;
                nearest = static_cast<int>(p);
            }
            if (information && std::fabs(dy) < levelDistance) {
                levelDistance = std::fabs(dy);
                level = static_cast<int>(p);
            }
        }
        if (selection < 0)
            selection = nearest >= 0 ? nearest : level;
        if (selection >= 0)
            selected = &points[static_cast<size_t>(selection)];
    }
    source.selectedPoint = selection;
    source.dataIndex = selected ? static_cast<int64_t>(selected->record) : 0;
    source.selectedKind = selected ? selected->kind : 0;
    // Outside the lock: a receiver may read the table.
    emit spSelectionChanged(source.listName, source.selectedPoint, static_cast<int>(source.dataIndex));
    if (selected && information) {
        source.hoverState = 1;
        if (selected->valid)
            setCursorValue(selected->y); // the cursor snaps to the point
    } else if (selected) {
        source.hoverState = 3;
        if (selected->valid)
            countNeighbours(i, selected->x, selected->y);
    } else if (!information) {
        findAddCandidate(i, mx, my);
    }
}

void specPointDrawning::findAddCandidate(size_t i, double mx, double my) {
    const auto& entries = heightIndexOf(i).byHeight;
    // As a scan from the begin index would choose: the strictly nearest record
    // under the hit radius, the lowest record among equally near ones. The
    // search runs from the mouse height outwards and ends where the height
    // alone is farther away than the nearest found so far.
    double best = candidateHitRadius;
    const heightEntry_t* chosen = nullptr;
    const auto consider = [&](const heightEntry_t& e, double dy) {
        if (std::isnan(e.x))
            return;
        const double dx = valueToWidgetX(e.x) - mx;
        if (std::fabs(dx) > best)
            return;
        const double distance = std::hypot(dx, dy);
        if (distance < best || (distance == best && chosen && e.record < chosen->record)) {
            best = distance;
            chosen = &e;
        }
    };
    const auto middle = firstAtHeight(entries, widgetToValueY(my));
    for (auto it = middle; it != entries.end(); ++it) {
        const double dy = valueToWidgetY(it->y) - my;
        if (std::fabs(dy) > best)
            break;
        consider(*it, dy);
    }
    for (auto it = middle; it != entries.begin();) {
        --it;
        const double dy = valueToWidgetY(it->y) - my;
        if (std::fabs(dy) > best)
            break;
        consider(*it, dy);
    }
    if (!chosen)
        return;
    specPointSource_t& source = spSources[i];
    source.dataIndex = chosen->record;
    source.hoverState = 2;
    countNeighbours(i, chosen->x, chosen->y);
}

void specPointDrawning::countNeighbours(size_t i, double x0, double y0) {
    specPointSource_t& source = spSources[i];
    source.labelCounts = {0, 0, 0, 0};
    const double w = std::fabs(y0 - widgetToValueY(valueToWidgetY(y0) - neighbourWindow));
    const lookup_t& lookup = heightIndexOf(i);
    for (auto it = firstAtHeight(lookup.byHeight, y0 - w); it != lookup.byHeight.end() && it->y <= y0 + w; ++it) {
        // The end record itself does not count.
        if (std::isnan(it->x) || static_cast<int64_t>(it->record) >= lookup.endRecord || it->y == y0)
            continue;
        const bool upper = it->y > y0;
        const bool left = it->x < x0;
        ++source.labelCounts[upper ? (left ? 0 : 2) : (left ? 1 : 3)];
    }
}

void specPointDrawning::mousePressHook(QMouseEvent* event) {
    bool done = false;
    for (specPointSource_t& source : spSources) {
        if (source.hoverState != 2 && source.hoverState != 3)
            continue;
        if (event->button() == Qt::RightButton) {
            showContextMenu(source, event->globalPos());
            done = true;
            continue;
        }
        if (event->button() != Qt::LeftButton)
            continue;
        const auto table = source.telemetry.lock();
        if (!table)
            continue;
        const auto lock = table->lockWrite();
        idxSpecPoints* list = findList(source, *table);
        if (!list)
            continue;
        const size_t record = static_cast<size_t>(source.dataIndex);
        // The lists refuse records inside locked data themselves.
        if (source.hoverState == 2 && record < table->recordCount())
            list->setPoint(record, meteoSession::spManual);
        else if (source.hoverState == 3)
            list->removePoint(record);
        done = true;
    }
    if (!done)
        return;
    listsEdited();
    mouseMoveHook(event);
}

void specPointDrawning::mouseReleaseHook(QMouseEvent*) {}

// ------------------------------------------------------------------ context menu

void specPointDrawning::showContextMenu(specPointSource_t& source, const QPoint& position) {
    delete contextMenu.data();
    auto* menu = new QMenu(this);
    contextMenu = menu;
    const QString list = QString::fromStdString(source.listName);
    const auto addEntry = [&](const QString& text, int action, int kind) {
        QAction* entry = menu->addAction(text);
        entry->setProperty(propAction, action);
        entry->setProperty(propList, list);
        entry->setProperty(propRecord, static_cast<qlonglong>(source.dataIndex));
        if (kind)
            entry->setProperty(propKind, kind);
        if (action == actionChangeKind)
            entry->setProperty(propPoint, source.selectedPoint);
        connect(entry, &QAction::triggered, this, &specPointDrawning::contextClick);
    };
    if (source.hoverState == 3)
        addEntry(tr("Delete point"), actionDelete, 0);
    for (int bit = 31; bit >= 0; --bit) {
        const int kind = static_cast<int>(1u << bit);
        if (!(source.allowedKinds & kind))
            continue;
        if (source.hoverState == 2)
            addEntry(tr("Add as \"%1\"").arg(kindText(kind)), actionAdd, kind);
        else
            addEntry(tr("Change to \"%1\"").arg(kindText(kind)), actionChangeKind, kind);
    }
    DesignConfig::instance().applyMenuStyle(menu);
    menu->popup(position);
}

void specPointDrawning::contextClick(bool) {
    const auto* entry = qobject_cast<const QAction*>(sender());
    if (!entry)
        return;
    const std::string list = entry->property(propList).toString().toStdString();
    const int action = entry->property(propAction).toInt();
    const int kind = entry->property(propKind).toInt();
    const qlonglong record = entry->property(propRecord).toLongLong();
    bool changed = false;
    for (const specPointSource_t& source : spSources) {
        if (source.listName != list)
            continue;
        const auto table = source.telemetry.lock();
        if (!table)
            continue;
        const auto lock = table->lockWrite();
        idxSpecPoints* points = findList(source, *table);
        // The menu is not modal: the table may have lost the record meanwhile.
        if (!points || record < 0 || static_cast<size_t>(record) >= table->recordCount())
            continue;
        const size_t r = static_cast<size_t>(record);
        if (action == actionDelete) {
            points->removePoint(r);
        } else if (action == actionChangeKind) {
            // The point of the record the menu was opened on, wherever the
            // search or the other drawing moved it since; none when it is gone.
            // Points inside locked data keep their kind as they keep their place.
            const int position = pointOfRecord(*points, r);
            if (position >= 0 && !table->isRecordLocked(r))
                points->setPointType(static_cast<size_t>(position), kind);
        } else if (action == actionAdd) {
            if (points->setPoint(r, meteoSession::spManual)) {
                const int position = pointOfRecord(*points, r);
                if (position >= 0)
                    points->setPointType(static_cast<size_t>(position), kind);
            }
        } else {
            continue;
        }
        changed = true;
    }
    if (changed) {
        listsEdited();
        updateGraph(true);
    }
}

void specPointDrawning::listsEdited() {
    // The points widen the ranges and are drawn into the image.
    rangesDirty = true;
    redrawNeeded = true;
}

// ------------------------------------------------------------------ polling and ranges

void specPointDrawning::checkExtraChanges() {
    for (specPointSource_t& source : spSources) {
        const auto table = source.telemetry.lock();
        if (!table)
            continue;
        int32_t counter = 0;
        {
            const auto lock = table->lockRead();
            const idxSpecPoints* list = findList(source, *table);
            if (!list || list->size() == 0)
                continue;
            counter = list->changeCounter();
        }
        if (counter != source.extraRevision()) {
            source.setExtraRevision(counter);
            rangesDirty = true;
            redrawNeeded = true;
        }
        return;
    }
}

void specPointDrawning::adjustRanges(double& rMinX, double& rMaxX, double& rMinY, double& rMaxY) {
    const double f = rMinY <= rMaxY ? 0.01 * (rMaxY - rMinY) : 0.0;
    for (const specPointSource_t& source : spSources) {
        const auto table = source.telemetry.lock();
        if (!table)
            continue;
        const auto lock = table->lockRead();
        const idxSpecPoints* list = findList(source, *table);
        if (!list)
            continue;
        for (size_t p = 0; p < list->size(); ++p) {
            double x = 0.0;
            double y = 0.0;
            const size_t record = list->indexAt(p);
            if (!readRecord(*table, source.xColumn, record, x) || !readRecord(*table, source.yColumn, record, y))
                continue;
            const double band = list->findCriteriaAt(p);
            rMinX = std::min(rMinX, x - band - 0.05);
            rMaxX = std::max(rMaxX, x + band + 0.05);
            if (list->typeAt(p) == meteoSession::spTropopause)
                rMinX = std::min(rMinX, x - tropopauseTickValue - 0.05);
            rMinY = std::min(rMinY, y - f);
            rMaxY = std::max(rMaxY, y + f);
        }
    }
}

// ------------------------------------------------------------------ drawing

void specPointDrawning::drawExtra(QPainter& painter) {
    const DesignConfig& design = DesignConfig::instance();
    const QPen circlePen(design.color(6), 2);
    const QPen bandPen(design.color(4), 1);
    const QPen tickPen(design.color(5), 3);
    painter.setBrush(Qt::NoBrush);
    for (const specPointSource_t& source : spSources) {
        const auto table = source.telemetry.lock();
        if (!table)
            continue;
        const auto lock = table->lockRead();
        const idxSpecPoints* list = findList(source, *table);
        if (!list || list->size() == 0)
            continue;
        bool havePrevious = false;
        QPointF previous;
        double previousBand = 0.0;
        bool previousTropopause = false;
        QPointF previousTick;
        for (size_t p = 0; p < list->size(); ++p) {
            const size_t record = list->indexAt(p);
            if (record >= table->recordCount())
                break;
            double x = 0.0;
            double y = 0.0;
            if (!readRecord(*table, source.xColumn, record, x) || !readRecord(*table, source.yColumn, record, y))
                continue;
            const QPointF point(valueToPixelX(x), valueToPixelY(y));
            painter.setPen(circlePen);
            painter.drawEllipse(point, 3.0, 3.0);
            if (havePrevious) {
                const double d = previousBand / scaleX;
                painter.setPen(bandPen);
                painter.drawLine(previous + QPointF(-d, 0), point + QPointF(-d, 0));
                painter.drawLine(previous + QPointF(d, 0), point + QPointF(d, 0));
                if (previousTropopause) {
                    painter.setPen(tickPen);
                    painter.drawLine(previous, previousTick);
                }
            }
            previousTropopause = list->typeAt(p) == meteoSession::spTropopause;
            if (previousTropopause) {
                previousTick = QPointF(valueToPixelX(x - tropopauseTickValue), valueToPixelY(y + tropopauseTickHeight));
                if (p + 1 == list->size()) {
                    painter.setPen(tickPen);
                    painter.drawLine(point, previousTick);
                }
            }
            previous = point;
            previousBand = list->findCriteriaAt(p);
            havePrevious = true;
        }
    }
}

void specPointDrawning::paintOverlay(QPainter& painter) {
    for (const specPointSource_t& source : spSources)
        paintSourceOverlay(painter, source);
}

void specPointDrawning::paintSourceOverlay(QPainter& painter, const specPointSource_t& source) {
    const auto table = source.telemetry.lock();
    if (!table)
        return;
    const auto lock = table->lockRead();
    const DesignConfig& design = DesignConfig::instance();
    const double left = plotLeft / dpr;
    const double right = plotRight / dpr;
    const double top = plotTop / dpr;
    const double bottom = plotBottom / dpr;
    const QFontMetrics metrics = painter.fontMetrics();
    const int fontHeight = metrics.height();
    QColor labelBackground = background;
    labelBackground.setAlpha(150);
    const QPen textPen(design.color(7));
    painter.setBrush(Qt::NoBrush);

    const size_t nearest = static_cast<size_t>(std::max<int64_t>(source.nearestIndex, 0));
    if (source.nearestDistance >= 0 && nearest < table->recordCount() && cursorY > top && cursorY < bottom) {
        painter.setPen(QColor(155, 155, 0));
        painter.drawLine(QPointF(left, cursorY), QPointF(right, cursorY));
        double x = 0.0;
        if (readRecord(*table, source.xColumn, nearest, x)) {
            const double xp = valueToWidgetX(x);
            painter.setPen(design.color(source.colorIndex()));
            painter.drawLine(QPointF(xp, top), QPointF(xp, bottom));
            painter.setPen(textPen);
            QString pressureText;
            double pressure = 0.0;
            const auto* pressureColumn = table->telemetry().findDescriptor("prc");
            if (pressureColumn && readRecord(*table, *pressureColumn, nearest, pressure))
                pressureText = tr("%1 hPa").arg(fixedText(pressure, 1));
            const bool atLeft = xp >= (left + right) / 2;
            const double anchor = atLeft ? left + 2 : right - 2;
            const int side = atLeft ? Qt::AlignLeft : Qt::AlignRight;
            if (source.selectedPoint < 0) {
                drawTextAt(painter, anchor, cursorY - 2, side | Qt::AlignBottom,
                           tr("%1 km").arg(fixedText(cursorValue / 1000, 3)));
                if (!pressureText.isEmpty())
                    drawTextAt(painter, anchor, cursorY + 2, side | Qt::AlignTop, pressureText);
            } else {
                const QString text =
                    tr("Specpoint [%2] %1km").arg(fixedText(cursorValue / 1000, 3), kindText(source.selectedKind));
                const int boxWidth = metrics.horizontalAdvance(text) + 4;
                const int boxHeight = fontHeight + 4;
                const double boxLeft = atLeft ? left : right - boxWidth;
                painter.fillRect(QRectF(boxLeft, cursorY - boxHeight, boxWidth, boxHeight), labelBackground);
                drawTextAt(painter, anchor, cursorY - 2, side | Qt::AlignBottom, text);
                if (!pressureText.isEmpty())
                    drawTextAt(painter, anchor, cursorY + (atLeft ? 2 : 1), side | Qt::AlignTop, pressureText);
            }
            const QString xText = valueText(x);
            const int w = metrics.horizontalAdvance(xText);
            const double boxLeft = xp - w / 2.0 - 2;
            painter.fillRect(QRectF(boxLeft, top - 4 - fontHeight, w + 4, fontHeight + 4), labelBackground);
            painter.fillRect(QRectF(boxLeft, bottom, w + 4, fontHeight + 4), labelBackground);
            drawTextAt(painter, xp, top - 2, Qt::AlignHCenter | Qt::AlignBottom, xText);
            drawTextAt(painter, xp, bottom + 2, Qt::AlignHCenter | Qt::AlignTop, xText);
        }
    }

    const size_t record = static_cast<size_t>(std::max<int64_t>(source.dataIndex, 0));
    double x = 0.0;
    double y = 0.0;
    const bool recordValid =
        readRecord(*table, source.xColumn, record, x) && readRecord(*table, source.yColumn, record, y);
    if (!recordValid || source.hoverState == 0)
        return;
    const QPointF at(valueToWidgetX(x), valueToWidgetY(y));
    if (source.selectedPoint >= 0 && (source.hoverState == 1 || source.hoverState == 3)) {
        painter.setPen(QColor(255, 0, 0));
        painter.drawEllipse(at, 7.0, 7.0);
    }
    if (source.hoverState != 2 && source.hoverState != 3)
        return;
    const bool adding = source.hoverState == 2;
    painter.setPen(adding ? QColor(0, 255, 0) : QColor(255, 0, 0));
    painter.drawEllipse(at, 5.0, 5.0);
    const QString first = (adding ? tr("Add point %1km/%2") : tr("Delete point %1km/%2"))
                              .arg(fixedText(y / 1000, 3), valueText(x));
    const QString second = tr("RMB - show menu");
    const int w = std::max(metrics.horizontalAdvance(first), metrics.horizontalAdvance(second));
    const int h = adding ? 2 * fontHeight + 3 : 2 * fontHeight;
    painter.setPen(textPen);
    drawLabel(painter, first + "\n" + second, w, h, hoverX_, hoverY_, source.labelCounts);
}

void specPointDrawning::drawLabel(QPainter& painter, const QString& text, int w, int h, double mx, double my,
                                  const std::array<int, 4>& counts) const {
    const double left = plotLeft / dpr;
    const double right = plotRight / dpr;
    const double top = plotTop / dpr;
    const double bottom = plotBottom / dpr;
    const bool roomLeft = left < mx - w - 3;
    const bool roomRight = right > mx + w + 19;
    const bool roomAbove = top < my - h - 3;
    const bool roomBelow = bottom > my + h + 3;
    struct quadrant_t {
        int number;
        int count;
        bool allowed;
    };
    // counts: upper-left, lower-left, upper-right, lower-right.
    std::array<quadrant_t, 4> quadrants{{
        {1, counts[0], roomLeft && (roomAbove || !roomBelow)},
        {2, counts[2], (roomRight || !roomLeft) && (roomAbove || !roomBelow)},
        {3, counts[3], (roomRight || !roomLeft) && roomBelow},
        {4, counts[1], roomLeft && roomBelow},
    }};
    std::stable_sort(quadrants.begin(), quadrants.end(),
                     [](const quadrant_t& a, const quadrant_t& b) { return a.count < b.count; });
    QColor box = background;
    box.setAlpha(150);
    for (const quadrant_t& q : quadrants) {
        if (!q.allowed)
            continue;
        switch (q.number) {
        case 1:
            painter.fillRect(QRectF(mx - 3 - w, my - 3 - h, w, h), box);
            drawTextAt(painter, mx - 3, my - 3, Qt::AlignRight | Qt::AlignBottom, text);
            break;
        case 2:
            painter.fillRect(QRectF(mx + 3, my - 3 - h, w, h), box);
            drawTextAt(painter, mx + 3, my - 3, Qt::AlignLeft | Qt::AlignBottom, text);
            break;
        case 3:
            painter.fillRect(QRectF(mx + 19, my + 3, w, h), box);
            drawTextAt(painter, mx + 19, my + 3, Qt::AlignLeft | Qt::AlignTop, text);
            break;
        default:
            painter.fillRect(QRectF(mx - 3 - w, my + 19, w, h), box);
            drawTextAt(painter, mx - 3, my + 19, Qt::AlignRight | Qt::AlignTop, text);
            break;
        }
        return;
    }
}

// ------------------------------------------------------------------ binding

double reducedDirection(double degrees) {
    return std::fmod(degrees + 36000.0, 360.0);
}

bool setSpDrawningSource(specPointDrawning& drawing, const std::shared_ptr<telemetryDataClass>& table,
                         std::weak_ptr<meteoSession::MeteoSessionController> session, int kind) {
    struct config_t {
        const char* xColumn;
        const char* listName;
        uint64_t colorIndex;
        double lineWidth;
        int allowedKinds;
    };
    using namespace meteoSession;
    static const config_t configs[] = {
        {"tmprf", "spTemp", 0, 2.2, spManual | spTropopause},
        {"humf", "spHumi", 1, 1.0, spManual},
        {"spdf", "spSpd", 2, 1.0, spManual | spMaximumWind | spHigherWind},
        {"spapf", "spDir", 3, 1.0, spManual},
    };
    if (!table || kind < sptTemperature || kind > sptWindDirection)
        return false;
    const config_t& config = configs[kind - sptTemperature];
    specPointSource_t source;
    if (!source.setColumnsFromTelemetry(*table, config.xColumn, "hphef"))
        return false;
    source.setSrcFromTelemetry(table);
    source.session = std::move(session);
    source.setColorIndex(config.colorIndex);
    source.setLineWidth(config.lineWidth);
    source.allowedKinds = config.allowedKinds;
    if (kind == sptWindDirection)
        drawing.setCallback([](double value) { return QString::number(reducedDirection(value), 'g', 6); });
    drawing.suspendUpdates();
    drawing.clearSources();
    drawing.addSpSource(std::move(source), config.listName);
    drawing.resumeUpdates();
    switch (kind) {
    case sptTemperature:
        drawing.setValueFormatter([](double v) { return specPointDrawning::tr("%1℃").arg(fixedText(v, 1)); });
        break;
    case sptHumidity:
        drawing.setValueFormatter([](double v) { return specPointDrawning::tr("%1%").arg(fixedText(v, 0)); });
        break;
    case sptWindSpeed:
        drawing.setValueFormatter([](double v) { return specPointDrawning::tr("%1m/s").arg(fixedText(v, 1)); });
        break;
    default:
        drawing.setValueFormatter(
            [](double v) { return specPointDrawning::tr("%1°").arg(fixedText(reducedDirection(v), 0)); });
        break;
    }
    return true;
}
