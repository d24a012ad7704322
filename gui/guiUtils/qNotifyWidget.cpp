/*
 * Shows a notification centre's visible elements as a scrolling column of cards and turns clicks
 * on them into element actions. Each element carries its own notifyPopup_t record, made when it is
 * first seen. A timer tick copies changed element data into the records, sets target geometry and
 * moves the cards towards it. Painting draws the cards into a pixmap and measures their texts, and
 * the next target pass takes that measured height as the card's target. Mouse handlers mark what
 * is hovered, a press acts on those marks, and showDialogs opens a message box for a card whose
 * press asked for one.
 */
#include "gui/guiUtils/qNotifyWidget.h"

#include "appCore/kvApplication.h"
#include "application/notifications.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/guiLogGroups.h"
#include "gui/guiUtils/msgBox.h"
#include "gui/guiUtils/translationInstaller.h"
#include "options/msClock.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintDevice>
#include <QPainter>
#include <QTextOption>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

KV_USE_LOG_GROUP(guiLog::notifyArea);

namespace {

using notifications::notificationElement;

// A card's height target until its first paint has measured its texts.
constexpr double initialTargetHeight = 40;
constexpr double cardGap = 2;
// In pixmap pixels for one wheel event; the size of the event's delta is not used.
constexpr double wheelStep = 20;
// The blink phase flips this often, so a full blink takes one second.
constexpr int blinkMs = 500;
constexpr int countdownRefreshMs = 500;
// Text flags and alignment flags are different enumerations.
constexpr int wrapFlags = Qt::TextWordWrap;

bool differs(double a, double b, double epsilon) {
    return std::abs(a - b) > epsilon;
}

// Assigns only a real change.
void assignTarget(double& target, double value, double epsilon) {
    if (differs(target, value, epsilon))
        target = value;
}

// Handed to the element together with the record. The cast back to the real type is needed for the
// destructors of its strings and shared icons to run.
void releasePopup(void* popup) {
    delete static_cast<notifyPopup_t*>(popup);
}

// The centre's question before it drops an element: ask the card to go, and
// agree once it has collapsed. Runs on the centre's worker.
bool hideQuery(notificationElement* element) {
    // A null element, or one that never got a card, has nothing to collapse, so the answer is yes
    // at once.
    auto* popup = element ? QNotifyWidget::popupOf(*element) : nullptr;
    if (!popup)
        return true;
    popup->hideRequested.store(true);
    // Stays false until recalcTargets, which reads the request, has let the card shrink below 2
    // pixels and has set hidden.
    return popup->hidden.load();
}

QString bodyTextOf(const dt::trString& text, const std::string& arg) {
    QString body = trStringToQString(text);
    // Fills the lowest numbered place marker. With an empty argument this step is skipped, so a
    // marker such as %1 would stay in the text.
    if (!arg.empty())
        body = body.arg(QString::fromUtf8(arg.data(), static_cast<int>(arg.size())), 0, QLatin1Char(' '));
    return body;
}

} // namespace

// A null application gives a null centre. The walks over the elements then return at once, and the
// widget paints only its background.
QNotifyWidget::QNotifyWidget(kvApp::kvApplication* app, QWidget* parent)
    : QNotifyWidget(app ? app->getNotifications() : nullptr, parent) {}

QNotifyWidget::QNotifyWidget(notifications::notifications* centre, QWidget* parent)
    : QWidget(parent), centre_(centre), closeMark_(QCoreApplication::translate("QNotifyWidget", "[X]")) {
    // Hovering depends on move events that arrive with no button pressed.
    setAttribute(Qt::WA_MouseTracking);
    updTmr_.setInterval(tickMs);
    QObject::connect(&updTmr_, &QTimer::timeout, this, &QNotifyWidget::updTmrShoot);
    updTmr_.start();
}

QNotifyWidget::~QNotifyWidget() = default;

// Null until recalcTargets has met the element while it was visible, so callers that may come
// earlier have to check. The unchecked cast relies on setGuiWidget being given nothing but a
// notifyPopup_t.
notifyPopup_t* QNotifyWidget::popupOf(const notificationElement& element) {
    return static_cast<notifyPopup_t*>(element.getGuiWidget());
}

// Visits in the centre's order until the visitor returns false. The index passed on counts
// invisible elements too, so it is not the card's row on screen. An element that has gone since
// the count was read locks to null and is skipped.
void QNotifyWidget::forEachVisible(const std::function<bool(size_t, notificationElement&)>& visit) const {
    if (!centre_)
        return;
    const size_t count = centre_->count();
    for (size_t i = 0; i < count; ++i) {
        // Held while visited, so its record cannot go meanwhile.
        const auto element = centre_->getElement(i).lock();
        if (element && element->isVisible() && !visit(i, *element))
            return;
    }
}

void QNotifyWidget::updTmrShoot() {
    updateView(false, true);
}

void QNotifyWidget::updateView(bool force, bool animate) {
    // The pixmap comes first because the card targets are computed from its size.
    adjustPixmap();
    recalcTargets(force || forceLayout_, animate);
    // Cleared before the repaint below: drawButtons may set it again while painting, and that
    // request must last until the next update.
    forceLayout_ = false;
    if (redrawNeeded_)
        repaint();
}

// The pixmap is sized in device pixels and cards are laid out in these, not in widget units. A
// widget 301 wide at a ratio of 1.5 gets a pixmap 451 wide, the fraction being dropped.
void QNotifyWidget::adjustPixmap() {
    const double ratio = devicePixelRatioF();
    const QSize wanted(static_cast<int>(width() * ratio), static_cast<int>(height() * ratio));
    if (wanted == pixmap_.size())
        return;
    // A new pixmap has undefined content until the cards are drawn into it.
    pixmap_ = QPixmap(wanted);
    redrawNeeded_ = true;
}

std::shared_ptr<QPixmap> QNotifyWidget::kindIcon(const notifications::kind_t& kind) {
    for (const auto& [cached, image] : iconCache_)
        if (cached == kind)
            return image;
    const designBase* design = DesignConfig::instance().design();
    const QString path = design ? QString::fromStdString(design->notificationIconPath(kind)) : QString();
    // A kind without a path gets a null pixmap, which is cached like the others, so the path is
    // not asked for again. Drawing has to test for it.
    auto image = std::make_shared<QPixmap>(path.isEmpty() ? QPixmap() : QPixmap(path));
    iconCache_.emplace_back(kind, image);
    return image;
}

// Brings the record's buttons in line with the element's actions. If their number changes, each
// button is built anew; otherwise only changed captions and timed buttons are.
void QNotifyWidget::refreshButtons(notifyPopup_t& popup, notificationElement& element) {
    const auto actions = element.getActions();
    const size_t actionCount = actions ? actions->size() : 0;
    bool rebuilt = false;
    if (actionCount == 0) {
        popup.buttons.clear();
    } else if (actionCount != popup.buttons.size()) {
        popup.buttons.resize(actionCount);
        rebuilt = true;
    }
    if (actionCount == 0)
        return;
    const std::string context = element.getContext();
    for (size_t j = 0; j < actionCount; ++j) {
        const auto& action = (*actions)[j];
        auto& button = popup.buttons[j];
        // A caption with no translation context of its own is translated in the element's.
        const dt::trString caption(action.caption.text,
                                   action.caption.context.empty() ? context : action.caption.context);
        // Timed buttons are not skipped even with the same caption, since their text carries the
        // time left.
        if (!rebuilt && caption == button.caption && action.timeout <= 0)
            continue;
        button.caption = caption;
        button.captionText = trStringToQString(caption);
        if (action.timeout > 0)
            button.captionText += QString(" (%1)").arg(element.actionRemainingMs(action.timeout) / 1000);
        // The old rectangle no longer counts for hovering until drawButtons has placed the button
        // again.
        button.laidOut = false;
        button.blinking = action.timeout > 0;
        redrawNeeded_ = true;
    }
}

void QNotifyWidget::refreshRecord(notifyPopup_t& popup, notificationElement& element) {
    // Read before the fields: if the element changes while it is being copied, its counter differs
    // from this one at the next pass and it is copied again.
    popup.seenRevision = element.getChangeCounter();
    const auto kind = element.getKind();
    if (kind != popup.kind) {
        popup.kind = kind;
        popup.icon = kindIcon(kind);
        redrawNeeded_ = true;
    }
    const auto kind2 = element.getKind2();
    if (kind2 != popup.kind2) {
        popup.kind2 = kind2;
        popup.badge = kindIcon(kind2);
        redrawNeeded_ = true;
    }
    const dt::trString title = element.getTitle();
    if (title != popup.title) {
        popup.title = title;
        popup.titleText = trStringToQString(title);
        redrawNeeded_ = true;
    }
    const dt::trString text = element.getText();
    const std::string arg = element.getTextArg();
    if (text != popup.text || arg != popup.textArg) {
        popup.text = text;
        popup.textArg = arg;
        popup.bodyText = bodyTextOf(text, arg);
        redrawNeeded_ = true;
    }
    refreshButtons(popup, element);
}

// Moves left, top, width and height one step towards their targets. The two arrays must list them
// in the same order. A card within epsilon on each of the four is left alone and asks for no
// redraw.
void QNotifyWidget::animate(notifyPopup_t& popup) {
    double* current[] = {&popup.left, &popup.top, &popup.width, &popup.height};
    const double target[] = {popup.targetLeft, popup.targetTop, popup.targetWidth, popup.targetHeight};
    bool moving = false;
    for (int k = 0; k < 4; ++k)
        moving = moving || differs(*current[k], target[k], epsilon_);
    if (!moving)
        return;
    for (int k = 0; k < 4; ++k) {
        const double d = target[k] - *current[k];
        // The step is a fraction of the way left, so a card slows down as it arrives, but not less
        // than minStep_, so it does arrive. With a divisor of 4 and a least step of 1, a distance
        // of 20 moves 5, a distance of 2 moves 1, and 0.5 lands on the target.
        if (std::abs(d) > minStep_)
            *current[k] += std::copysign(std::max(std::abs(d) / stepDivisor_, minStep_), d);
        else
            *current[k] = target[k];
    }
    redrawNeeded_ = true;
}

// Walks the visible elements from the top, creating missing records and refreshing stale ones, and
// gives each card its target place. The running y adds up target heights, not current ones, so
// cards below head straight for their final position while those above are still growing.
void QNotifyWidget::recalcTargets(bool force, bool animateCards) {
    if (!centre_)
        return;
    bool changed = force;
    // Any change in the centre lays out each card again, not just the one concerned.
    const int revision = centre_->getChangeCounter();
    if (revision != lastCentreRevision_) {
        lastCentreRevision_ = revision;
        changed = true;
    }
    const int64_t now = kvOptions::currentTimeMs();
    const double imageWidth = pixmap_.width();
    const double imageHeight = pixmap_.height();
    double y = 0;
    bool anyAttention = false;

    forEachVisible([&](size_t i, notificationElement& element) {
        notifyPopup_t* popup = popupOf(element);
        const bool isNew = popup == nullptr;
        if (isNew) {
            popup = new notifyPopup_t;
            // The element holds the record from here on, and releasePopup is what deletes it.
            element.setGuiWidget(popup, releasePopup);
            element.setMayCloseCallback(hideQuery);
            popup->top = y;
            popup->left = static_cast<int>(imageWidth) / 2;
            popup->targetHeight = initialTargetHeight;
        }
        const double previousTarget = popup->targetHeight;

        // Besides new and changed elements, those with timed actions are refreshed at each pass to
        // keep their countdown moving. A dirty count unlike its acknowledged one means the hover
        // state changed since the card was last drawn.
        if (isNew || popup->seenRevision != element.getChangeCounter() || popup->dirty != popup->dirtyAck ||
            element.hasTimedActions())
            refreshRecord(*popup, element);
        // The card opens from its middle: with the initial target of 40, one due at y = 100 starts
        // at 120 and moves up as it grows.
        if (isNew)
            popup->top = y + popup->targetHeight / 2;

        // A card with a deadline shows seconds, so it asks for a redraw now and then even if
        // nothing else changes, but only once it has been painted.
        if (popup->painted && element.getDeadline() != 0 &&
            popup->nextCountdownRefresh < static_cast<uint64_t>(now)) {
            popup->nextCountdownRefresh = static_cast<uint64_t>(now + countdownRefreshMs);
            redrawNeeded_ = true;
        }

        bool needsLayout = changed;
        if (popup->lastIndex != static_cast<int64_t>(i) || popup->dirty != popup->dirtyAck) {
            popup->lastIndex = static_cast<int64_t>(i);
            needsLayout = true;
        }

        // Zero remains the target of a card asked to hide, which makes it shrink in place.
        double targetHeight = 0;
        bool setTargets = true;
        if (!popup->hideRequested.load()) {
            // The height measured by the last paint. Before there is one, or when the card was too
            // narrow to measure, the earlier target is kept.
            targetHeight = popup->contentHeight > 0 ? popup->contentHeight : previousTarget;
            setTargets = needsLayout || differs(popup->targetHeight, targetHeight, epsilon_) ||
                         differs(popup->targetTop, y, epsilon_);
        } else if (popup->height < 2 && !popup->hidden.load()) {
            popup->height = 0;
            // From now on hideQuery answers yes, and painting and placing pass over the card.
            popup->hidden.store(true);
            redrawNeeded_ = true;
        }
        if (setTargets) {
            // One pixel is left free on either side: in a pixmap 300 wide the card runs from 1 to
            // 299.
            assignTarget(popup->targetLeft, 1, epsilon_);
            assignTarget(popup->targetTop, y, epsilon_);
            assignTarget(popup->targetWidth, imageWidth - 2, epsilon_);
            assignTarget(popup->targetHeight, targetHeight, epsilon_);
            // Also unmoved: the card may need measuring again (a button row came or went).
            redrawNeeded_ = true;
        }

        // Only timer ticks animate. Paints and pointer moves also come through here, and if they
        // took steps too the cards would speed up with them.
        if (animateCards)
            animate(*popup);
        if (element.getCategory() != 0)
            anyAttention = true;
        // A collapsing card still adds the gap; once hidden it takes up no room at all.
        if (!popup->hidden.load())
            y += popup->targetHeight + cardGap;
        return true;
    });

    // What reaches below the view can be scrolled: cards ending at 500 in a pixmap 300 high give
    // 200.
    const double newMax = y >= imageHeight ? y - imageHeight : 0;
    if (std::abs(newMax - maxScroll_) >= 0.01) {
        maxScroll_ = newMax;
        // When cards go, the column may end above the current offset, so the view is pulled back.
        if (scrollOffset_ > maxScroll_) {
            scrollOffset_ = maxScroll_;
            redrawNeeded_ = true;
        }
    }

    if (anyAttention && nextBlinkToggle_ < now) {
        // Normally counted from the time the flip was due, so late ticks add no drift: due at
        // 10000 and noticed at 10012, the next is at 10500. More than a second late, as after a
        // spell without such cards, it starts afresh from now.
        const int64_t base = (nextBlinkToggle_ + 1000 < now || now < blinkMs) ? now : nextBlinkToggle_;
        blinkPhase_ = !blinkPhase_;
        nextBlinkToggle_ = base + blinkMs;
        redrawNeeded_ = true;
    }
}

void QNotifyWidget::paintEvent(QPaintEvent*) {
    adjustPixmap();
    recalcTargets(false, false);
    // At the widget's first paint, and its first at another width, each card
    // is whole at its place: the cards there when the window opens grew in
    // from nothing, tick by tick, and a busy start left the start notice cut
    // ("(3" of its count, half its text) for seconds; a card kept the width
    // of a wider widget. A card's height is its texts' as the paint
    // measures them: placed again until none moves.
    if (pixmap_.width() != placedWidth_) {
        recalcTargets(true, false);
        // Each round jumps to the targets, draws to measure the texts and derives new targets from
        // that. The limit of three keeps a paint from going on if heights do not settle; what is
        // left is then animated by the ticks.
        for (int pass = 0; pass < 3 && placeAtOnce(); ++pass) {
            drawNotifications();
            recalcTargets(false, false);
        }
        placedWidth_ = pixmap_.width();
    }
    // With nothing changed, the pixmap from the last drawing is copied again as it is.
    if (redrawNeeded_)
        drawNotifications();
    QPainter painter(this);
    painter.drawPixmap(QRect(0, 0, width(), height()), pixmap_);
}

// Sets each card to its targets without animation and tells whether any was off by more than
// epsilon, which is what keeps the loop in paintEvent going.
bool QNotifyWidget::placeAtOnce() {
    bool moved = false;
    forEachVisible([&](size_t, notificationElement& element) {
        notifyPopup_t* popup = popupOf(element);
        if (!popup)
            return true;
        double* current[] = {&popup->left, &popup->top, &popup->width, &popup->height};
        const double target[] = {popup->targetLeft, popup->targetTop, popup->targetWidth,
                                 popup->targetHeight};
        for (int k = 0; k < 4; ++k)
            if (differs(*current[k], target[k], epsilon_)) {
                *current[k] = target[k];
                moved = true;
            }
        return true;
    });
    if (moved)
        redrawNeeded_ = true;
    return moved;
}

void QNotifyWidget::changeEvent(QEvent* event) {
    if (event->type() == QEvent::StyleChange) {
        // Colours are read while drawing, so the pixmap still shows the old ones. The next tick
        // sees the flag and repaints.
        redrawNeeded_ = true;
        return;
    }
    QWidget::changeEvent(event);
}

void QNotifyWidget::drawNotifications() {
    // Cleared before drawing, because drawButtons may set it again to ask for another round.
    redrawNeeded_ = false;
    if (!pixmap_.isNull())
        paintCards(pixmap_);
}

void QNotifyWidget::paintCards(QPaintDevice& device) {
    QPainter painter(&device);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.fillRect(QRect(0, 0, device.width(), device.height()), DesignConfig::instance().windowColor);
    const int64_t now = kvOptions::currentTimeMs();
    forEachVisible([&](size_t, notificationElement& element) {
        // Cards scrolled out of view are drawn as well, since drawing is what measures their
        // height and the places of the cards below depend on it.
        if (notifyPopup_t* popup = popupOf(element); popup && !popup->hidden.load())
            drawCard(painter, *popup, element, now);
        return true;
    });
}

// Draws one card at its current, perhaps passing size and leaves in contentHeight the height it
// needs. The rectangles it stores for the title, the mark and the buttons are pixmap positions
// with the scroll offset taken off, while popup.top stays a position in the unscrolled column.
void QNotifyWidget::drawCard(QPainter& painter, notifyPopup_t& popup, notificationElement& element,
                             int64_t now) {
    const DesignConfig& design = DesignConfig::instance();
    popup.painted = true;
    const double x = popup.left;
    const double y = popup.top - scrollOffset_;
    const double w = popup.width;
    const double h = popup.height;
    const double m = margin_;
    const bool blinkOn = element.getCategory() != 0 && blinkPhase_;

    // Card.
    painter.setBrush(popup.hovered || blinkOn ? design.namedColors[10] : design.namedColors[11]);
    painter.setPen(design.namedColors[1]);
    painter.drawRect(QRectF(x, y, w, h));

    // Icon, pulsing with the blink; the badge sits on its lower right quarter.
    double s = 2;
    if (popup.icon && !popup.icon->isNull()) {
        const double a = std::min(w - 2 * m, h - 2 * m);
        if (a >= 2) {
            s = std::min(a, iconMax_);
            // In the lit blink phase an icon of 32 is drawn at 26, moved in by 2. Icons of 8 or
            // less do not pulse, as too little would remain.
            const QRectF iconRect =
                blinkOn && s > 8 ? QRectF(x + m + 2, y + m + 2, s - 6, s - 6) : QRectF(x + m, y + m, s, s);
            const auto hints = painter.renderHints();
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(iconRect, *popup.icon, QRectF(popup.icon->rect()));
            if (popup.badge && popup.badge->width() > 0) {
                const double ix = iconRect.x(), iy = iconRect.y(), iw = iconRect.width(),
                             ih = iconRect.height();
                QColor under = popup.hovered ? design.namedColors[10] : design.namedColors[11];
                under.setAlpha(130);
                painter.fillRect(QRectF(ix + iw / 2 - 1, iy + ih / 2 - 1, iw / 2 + 3, ih / 2 + 3), under);
                painter.drawPixmap(QRectF(ix + iw / 2, iy + ih / 2, iw / 2, ih / 2), *popup.badge,
                                   QRectF(popup.badge->rect()));
            }
            // Setting the saved hints only switches hints on, so those in force are switched off
            // first.
            painter.setRenderHints(painter.renderHints(), false);
            painter.setRenderHints(hints, true);
        }
    }

    // The texts are laid out at the size the card grows to and clipped to
    // the card while it grows: they never wrap at a passing width, and the
    // card's height is their height from its first paint.
    const double lw = std::max(w, popup.targetWidth);
    // The icon's size in the grown card. The text column starts beside this, not beside the
    // passing size, so it does not slide while the card grows.
    double ls = s;
    if (popup.icon && !popup.icon->isNull())
        ls = std::max(2.0, std::min({lw - 2 * m, std::max(h, popup.targetHeight) - 2 * m, iconMax_}));
    painter.save();
    painter.setClipRect(QRectF(x, y, w + 1, h + 1), Qt::IntersectClip);

    // Header mark: countdown and close mark at the right of the top line.
    const QFontMetricsF metrics(painter.font());
    const double t = y + m;
    double r = x + lw - 2;
    // Stays empty if the mark is absent or does not fit, and pointerMoved then finds nothing to
    // hover there.
    popup.headerRect = QRectF();
    QString mark = element.isSticky() ? closeMark_ : QString();
    const int64_t seconds = element.remainingSeconds();
    if (seconds > 0)
        mark = QString("(%1) ").arg(seconds) + mark;
    if (!mark.isEmpty()) {
        const double advance = metrics.horizontalAdvance(mark);
        const double lineHeight = metrics.height();
        if (advance + 4 <= lw && 2 * m + lineHeight <= h) {
            popup.headerRect = QRectF(r - advance, t, advance, lineHeight + 1);
            painter.drawText(popup.headerRect, Qt::AlignLeft | Qt::AlignTop, mark);
            r -= advance + 2;
        }
    }

    // Title: beside the header mark when it fits there, else on lines of its
    // own under the mark; it is never cut to make room for the mark.
    const double c = x + 2 * m + ls;
    const double b = x + lw - m;
    double titleHeight = 0;
    popup.titleRect = QRectF();
    if (c + 2 < b) {
        QTextOption wrap(Qt::AlignLeft | Qt::AlignTop);
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        QRectF area(c, t, r - c, metrics.height());
        if (metrics.horizontalAdvance(popup.titleText) > r - c) {
            const double top = popup.headerRect.isEmpty() ? t : popup.headerRect.bottom();
            const QRectF bound = painter.boundingRect(QRectF(c, top, b - c, 500), popup.titleText, wrap);
            area = QRectF(c, top, b - c, std::max(metrics.height(), std::ceil(bound.height())));
        }
        // Counted from the top line, so it includes the mark when the title sits under it: a mark
        // ending 15 below t and a title 28 high give 43.
        titleHeight = area.bottom() - t;
        // A title that does not fit the card yet is not drawn, but its height still counts towards
        // the size the card grows to.
        if (m + titleHeight < h - m) {
            painter.drawText(area, popup.titleText, wrap);
            popup.titleRect = area;
        }
    }

    // Body, measured for the card's height.
    popup.contentHeight = 0;
    if (c + 2 < b) {
        const int bodyTop = static_cast<int>(y + 2 * m + titleHeight);
        const QRectF area(static_cast<int>(c), bodyTop, static_cast<int>(b - c), 500);
        // A word wider than the card (a file's path) is broken where it must:
        // whole, it would widen every line past the card.
        QTextOption wrap(Qt::AlignLeft | Qt::AlignTop);
        wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        QRectF bound = painter.boundingRect(area, popup.bodyText, wrap);
        bound.setWidth(std::min(bound.width(), area.width()));
        // Three margins: above the title, between title and body, and below the body. With a
        // margin of 4, a title of 14 and a body of 27.3 the card needs 12 + 14 + 28 = 54.
        popup.contentHeight = 3 * m + titleHeight + std::ceil(bound.height());
        const double bottom = y + h - m;
        // Cuts only what is drawn while the card is too low; the needed height has been taken
        // already.
        if (bound.bottom() > bottom)
            bound.setBottom(bottom);
        painter.setPen(design.foregroundColor);
        painter.save();
        painter.setClipRect(bound, Qt::IntersectClip);
        // Laid out in the full area, not the cut one, so the lines break just as they were
        // measured.
        painter.drawText(QRectF(bound.topLeft(), area.size()), popup.bodyText, wrap);
        painter.restore();
    }
    painter.restore();
    if (popup.contentHeight > 0 && popup.contentHeight < ls)
        popup.contentHeight = ls;

    // Comes after the texts because the button row is placed under contentHeight and then adds its
    // own height to it.
    if (!popup.buttons.empty())
        drawButtons(painter, popup, element, x, y, w, h, now);

    // This drawing has shown the latest hover state, so recalcTargets need not refresh the card
    // for it again.
    if (popup.dirtyAck < popup.dirty)
        popup.dirtyAck = popup.dirty;
}

void QNotifyWidget::drawButtons(QPainter& painter, notifyPopup_t& popup, notificationElement& element,
                                double x, double y, double w, double h, int64_t now) {
    const DesignConfig& design = DesignConfig::instance();
    const bool timed = element.hasTimedActions();
    // A card with timed actions opens its button row without being hovered, and asks for a new
    // layout at the next update to get the room.
    if (timed && !popup.expanded) {
        popup.expanded = true;
        forceLayout_ = true;
        redrawNeeded_ = true;
    }
    // Buttons that are not reached below, because the row is closed or too small, must not react
    // to the pointer at their old place.
    for (auto& button : popup.buttons)
        button.laidOut = false;
    const bool wanted = timed || popup.expanded;
    if (!wanted && !popup.buttonsShown)
        return;

    const double content = popup.contentHeight;
    const double free = h - buttonSpacing_ - content;
    // An open row adds its height to what the card needs and appears once the growing card has
    // room for it. When no longer wanted it adds nothing, but is still drawn while the card
    // shrinks over it, until less than 2 pixels are free.
    if (wanted) {
        popup.contentHeight = content + minButtonRow_ + 2 * buttonSpacing_;
        popup.buttonsShown = free >= 2;
    } else if (free < 2) {
        popup.buttonsShown = false;
        return;
    }

    const double n = static_cast<double>(popup.buttons.size());
    // The n buttons have n + 1 spacings between and around them: a width of 210, a spacing of 5
    // and two buttons give 97.5 each.
    const double bw = (w - buttonSpacing_) / n - buttonSpacing_;
    if (bw < 2)
        return;
    const double rowTop = y + content + buttonSpacing_;
    const int flags = wrapFlags | Qt::AlignTop | Qt::AlignHCenter;
    double rowHeight = minButtonRow_;
    for (size_t j = 0; j < popup.buttons.size(); ++j) {
        const double bx = x + buttonSpacing_ + static_cast<double>(j) * (bw + buttonSpacing_);
        const QRect area(static_cast<int>(bx), static_cast<int>(rowTop),
                         static_cast<int>(bw - 2 * buttonPadding_), 100);
        const double needed =
            painter.boundingRect(area, flags, popup.buttons[j].captionText).height() + 2 * buttonPadding_;
        if (needed > rowHeight) {
            rowHeight = needed;
            // Computed from the height of the texts alone, so a taller caption replaces the row
            // height added above instead of adding to it.
            if (popup.expanded)
                popup.contentHeight = needed + content + 2 * buttonSpacing_;
        }
    }
    // While the card is growing the row gets only the height that is there.
    rowHeight = std::min(rowHeight, y + h - buttonSpacing_ - rowTop);
    if (rowHeight < 2)
        return;
    // Taken from the clock, not from a state of the button, so timed buttons on different cards
    // flash together.
    const bool flashOn = now % 1000 <= 499;
    for (size_t j = 0; j < popup.buttons.size(); ++j) {
        auto& button = popup.buttons[j];
        const double bx = x + buttonSpacing_ + static_cast<double>(j) * (bw + buttonSpacing_);
        button.rect = QRectF(bx, rowTop, bw, rowHeight);
        painter.setBrush(button.hovered || (button.blinking && flashOn) ? design.namedColors[9]
                                                                        : design.namedColors[10]);
        painter.drawRect(button.rect);
        painter.drawText(
            button.rect.adjusted(buttonPadding_, buttonPadding_, -buttonPadding_, -buttonPadding_),
            wrapFlags | Qt::AlignCenter, button.captionText);
        button.laidOut = true;
    }
}

// From widget units to pixmap pixels: with a widget 200 wide and a pixmap 300 wide, x = 50 becomes
// 75. The lower limit of 1 avoids a division by zero in an empty widget.
QPointF QNotifyWidget::toImage(double px, double py) const {
    const double w = std::max(1, width());
    const double h = std::max(1, height());
    return QPointF(px * pixmap_.width() / w, py * pixmap_.height() / h);
}

// Works out which card, button or mark is under the pointer and stores it in the records for
// mousePressEvent to use. A null position means the last known one, for when the cards have moved
// under a resting pointer.
void QNotifyWidget::pointerMoved(const QPoint* position) {
    if (position) {
        lastPointerX_ = position->x();
        lastPointerY_ = position->y();
    }
    const QPointF image = toImage(lastPointerX_, lastPointerY_);
    mouseX_ = image.x();
    // The scroll offset is added for comparison with the cards' column positions. The button and
    // mark rectangles are tested against the unshifted point, as they were stored where they were
    // drawn.
    mouseY_ = image.y() + scrollOffset_;
    bool updateDue = false;
    bool handCursor = false;
    forEachVisible([&](size_t, notificationElement& element) {
        notifyPopup_t* popup = popupOf(element);
        if (!popup)
            return true;
        const bool inside = popup->top <= mouseY_ && mouseY_ <= popup->top + popup->height &&
                            popup->left <= mouseX_ && mouseX_ <= popup->left + popup->width;
        if (inside) {
            if (!popup->hovered) {
                popup->hovered = true;
                // Differs from the acknowledged count until the card is drawn again; repeated
                // before that, it gives the same value.
                popup->dirty = popup->dirtyAck + 2;
                updateDue = true;
            }
            popup->expanded = true;
            for (auto& button : popup->buttons) {
                const bool over = button.laidOut && button.rect.contains(image);
                if (over != button.hovered) {
                    button.hovered = over;
                    popup->dirty = popup->dirtyAck + 2;
                    updateDue = true;
                }
                handCursor = handCursor || over;
            }
            // A button under the pointer takes precedence over the mark, so a press has only one
            // meaning.
            if (!handCursor && popup->headerRect.width() > 0 && popup->headerRect.contains(image)) {
                popup->headerHovered = true;
                handCursor = true;
            } else {
                popup->headerHovered = false;
            }
            if (!handCursor && element.hasCloseCallback())
                handCursor = true;
        } else {
            if (popup->hovered) {
                popup->hovered = false;
                for (auto& button : popup->buttons)
                    button.hovered = false;
                popup->dirty = popup->dirtyAck + 2;
                updateDue = true;
            }
            // The button row closes when the pointer leaves, except on a card with timed actions.
            popup->expanded = element.hasTimedActions();
        }
        return true;
    });
    // Shows the new hover state at once, but without an animation step.
    if (updateDue)
        updateView(true, false);
    setCursor(handCursor ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void QNotifyWidget::mouseMoveEvent(QMouseEvent* event) {
    const QPoint position = event->localPos().toPoint();
    pointerMoved(&position);
}

void QNotifyWidget::mousePressEvent(QMouseEvent* event) {
    const QPoint position = event->localPos().toPoint();
    // Brings the hover marks up to this very position, since the code below goes by them and not
    // by coordinates.
    pointerMoved(&position);
    if (event->button() != Qt::LeftButton)
        return;
    forEachVisible([](size_t, notificationElement& element) {
        notifyPopup_t* popup = popupOf(element);
        if (!popup || !popup->hovered)
            return true;
        if (popup->headerHovered) {
            element.markDone();
            return false;
        }
        const auto actions = element.getActions();
        if (actions && !popup->buttons.empty()) {
            // The element's actions may have changed since its buttons were last refreshed, so
            // only indices present in both lists are used.
            const size_t usable = std::min(actions->size(), popup->buttons.size());
            for (size_t j = 0; j < usable; ++j) {
                if (popup->buttons[j].hovered) {
                    notifications::runAction((*actions)[j], element);
                    return false;
                }
            }
        }
        // A press on the card outside its buttons and mark. Without a close callback it only
        // leaves a request, which showDialogs picks up.
        if (element.hasCloseCallback())
            element.invokeClose();
        else
            element.dialogRequest().store(true);
        return false;
    });
}

// The press has already acted. With this empty override the event stays accepted instead of being
// passed on to the parent, as the base class would do.
void QNotifyWidget::mouseReleaseEvent(QMouseEvent*) {}

void QNotifyWidget::wheelEvent(QWheelEvent* event) {
    const double wanted = event->angleDelta().y() > 0 ? scrollOffset_ - wheelStep : scrollOffset_ + wheelStep;
    // The inner limit keeps the upper bound from falling below the lower one, which std::clamp
    // requires.
    const double limited = std::clamp(wanted, 0.0, std::max(0.0, maxScroll_));
    if (std::abs(limited - scrollOffset_) >= 0.01) {
        scrollOffset_ = limited;
        redrawNeeded_ = true;
    }
    if (redrawNeeded_) {
        // Other cards may now lie under the resting pointer, so hovering is worked out again
        // before the repaint.
        pointerMoved(nullptr);
        repaint();
    }
}

void QNotifyWidget::leaveEvent(QEvent*) {
    // Left of the cards whatever the scroll offset, so each hovered card lets go of its marks.
    const QPoint outside(-100, -100);
    pointerMoved(&outside);
}

// Opens at most one box per call, for the first element that has asked for one.
void QNotifyWidget::showDialogs(QWidget* parent) {
    auto* notifications = centre_;
    if (!notifications)
        return;
    std::shared_ptr<notificationElement> element;
    notifyPopup_t* popup = nullptr;
    const size_t count = notifications->count();
    for (size_t i = 0; i < count && !element; ++i) {
        auto candidate = notifications->getElement(i).lock();
        if (!candidate || !candidate->dialogRequest().load())
            continue;
        notifyPopup_t* record = popupOf(*candidate);
        const auto actions = candidate->getActions();
        // The box's buttons are built from the record. If that does not match the actions yet, the
        // element is passed over with its request still set, so a later call can take it.
        if (!record || record->buttons.size() != (actions ? actions->size() : 0))
            continue;
        element = std::move(candidate);
        popup = record;
    }
    if (!element)
        return;

    const int32_t id = element->getId();
    // Looks the element up again: it may be gone by the time the box asks.
    const auto find = [notifications, id] { return notifications->findElement(id); };
    const auto actions = element->getActions();
    std::vector<msgBox::buttonDesc_t> buttons;
    for (size_t j = 0; j < popup->buttons.size(); ++j) {
        msgBox::buttonDesc_t desc;
        desc.text = popup->buttons[j].captionText;
        // Reads the record anew at each call, so a countdown in the caption keeps moving while the
        // box is open.
        desc.textFn = [find, j] {
            const auto found = find();
            const auto* record = found ? popupOf(*found) : nullptr;
            return record && j < record->buttons.size() ? record->buttons[j].captionText : QString();
        };
        desc.isDefault = actions && j < actions->size() && (*actions)[j].isDefault;
        desc.onClick = [find, j] {
            const auto found = find();
            if (!found || !popupOf(*found))
                return 0;
            const auto list = found->getActions();
            if (list && list->size() > j)
                notifications::runAction((*list)[j], *found);
            return 0;
        };
        buttons.push_back(std::move(desc));
    }
    // Without actions the box gets buttons of its own: Hide leaves the element as it is, and
    // Close, offered only for a sticky one, marks it done.
    if (popup->buttons.empty()) {
        msgBox::buttonDesc_t hide;
        hide.text = QCoreApplication::translate("QNotifyWidget", "Hide");
        hide.onClick = [] { return 0; };
        buttons.push_back(std::move(hide));
        if (element->isSticky()) {
            msgBox::buttonDesc_t close;
            close.text = QCoreApplication::translate("QNotifyWidget", "Close");
            close.onClick = [find] {
                if (const auto found = find())
                    found->markDone();
                return 0;
            };
            buttons.push_back(std::move(close));
        }
    }
    // Taken back before the box runs, so that the same request does not open another one.
    element->dialogRequest().store(false);

    const size_t buttonCount = popup->buttons.size();
    const auto titleFn = [find] {
        const auto found = find();
        const auto* record = found ? popupOf(*found) : nullptr;
        if (!record)
            return QString();
        const int64_t seconds = found->remainingSeconds();
        return seconds > 0 ? record->titleText + " (" + QString::number(seconds) + ")" : record->titleText;
    };
    // The box may stay only while the element exists, is not done and has as many buttons as when
    // the box was built, because the handlers address actions by index. The order matters: each
    // test needs what the ones before it have established.
    const auto keepOpenFn = [find, id, buttonCount] {
        const auto found = find();
        const char* reason = nullptr;
        if (!found)
            reason = " because notify not found";
        else if (found->isDone())
            reason = " because has been deleted";
        else if (!popupOf(*found))
            reason = " because empty gui pointer";
        else if (popupOf(*found)->buttons.size() != buttonCount)
            reason = " because actions changed";
        if (!reason)
            return true;
        KVLOG_V << " closing notify dlg " << id << reason;
        return false;
    };
    const auto kind = element->getKind();
    // The second number goes into the upper 32 bits and the first into the lower: 1 and 2 give
    // 0x200000001. Going through uint32_t keeps a negative first number from spilling its sign
    // into the upper half.
    const uint64_t packedKind =
        static_cast<uint32_t>(kind.first) | (static_cast<uint64_t>(static_cast<uint32_t>(kind.second)) << 32);
    msgBox box(parent);
    box.setTitle(popup->titleText);
    // Copied while the element is still held: after the reset below, the record behind popup may
    // be deleted at any time and must not be used.
    const QString text = popup->bodyText;
    element.reset(); // the box must not keep the element alive
    box.execButtons(packedKind, text, std::move(buttons), titleFn, keepOpenFn);
}
