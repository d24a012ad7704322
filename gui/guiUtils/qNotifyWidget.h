#pragma once
// The notification pop-ups: every visible element of the application's
// notification centre as a card, stacked in the centre's order, animated in,
// out and between places, with a countdown for elements that expire or fire
// a button by themselves, action buttons, wheel scrolling, a close mark on
// sticky cards and, on request, a message box with the element's actions.
//
// The widget polls the centre on a 15 ms timer. What it remembers about one
// element lives in a pop-up record that it hands to the element (the
// element's GUI pointer) together with a release function; so a record goes
// with its element, and a later widget (a rebuilt main window) takes it over.
// The one call from the centre's worker is the hide query, which touches only
// the record's two atomic flags.
//
// Everything is painted into an off-screen image of the widget's size times
// its device pixel ratio; layout, hit tests and scrolling use image pixels.
// Content coordinates start at the top of the first card; image coordinates
// are content coordinates minus the scroll offset.
#include "application/notificationElement.h"
#include "utilities/trString.h"

#include <QPixmap>
#include <QRectF>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QPaintDevice;
class QPainter;

namespace kvApp {
class kvApplication;
}
namespace notifications {
class notifications;
}

struct notifyPopupButton_t {
    dt::trString caption;
    QString captionText; // with " (seconds)" while the action counts down
    QRectF rect;         // image coordinates, valid while laidOut
    bool laidOut = false;
    bool hovered = false;
    bool blinking = false; // the action has a timeout
};

// The display record of one element; owned by the element once handed over.
struct notifyPopup_t {
    static constexpr int64_t noIndex = 16777215;

    // Current card rectangle (content coordinates), animated towards the targets.
    double width = 0, height = 0, top = 0, left = 0;
    double targetWidth = 0, targetHeight = 0, targetTop = 0, targetLeft = 0;
    double contentHeight = 0; // measured while painting; 0 until then
    int seenRevision = -10;   // the element's change counter at the last refresh
    QRectF headerRect;        // countdown and close mark, image coordinates; width 0: none
    QRectF titleRect;         // where the title was drawn, image coordinates; empty: not drawn
    bool painted = false;
    bool headerHovered = false;
    uint64_t nextCountdownRefresh = 0;
    std::vector<notifyPopupButton_t> buttons;
    bool expanded = false;     // the button row is wanted
    bool buttonsShown = false; // the card's height still has room for the row
    // Shared with the centre's worker, which asks to hide the card and
    // waits until it has collapsed.
    std::atomic<bool> hideRequested{false};
    std::atomic<bool> hidden{false};
    int64_t lastIndex = noIndex;
    int dirty = 0, dirtyAck = 0; // pointer changes ask for a refresh by dirty = dirtyAck + 2
    dt::trString text, title;
    QString titleText, bodyText;
    std::string textArg;
    notifications::kind_t kind{0, 0}, kind2{0, 0};
    std::shared_ptr<QPixmap> icon, badge;
    bool hovered = false;
};

class QNotifyWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* trContext = "QNotifyWidget";
    static constexpr int tickMs = 15;

    // The application's notification centre.
    QNotifyWidget(kvApp::kvApplication* app, QWidget* parent);
    // Any centre that outlives the widget's use of it.
    QNotifyWidget(notifications::notifications* centre, QWidget* parent);
    ~QNotifyWidget() override;

    // Opens the message box of the first element that asked for one and
    // returns when it is closed.
    void showDialogs(QWidget* parent);

    // Lays out (and, with animate, moves the cards one step); paints when needed.
    void updateView(bool force, bool animate);
    // The icon of a kind pair, loaded once.
    std::shared_ptr<QPixmap> kindIcon(const notifications::kind_t& kind);

    double scrollOffset() const { return scrollOffset_; }
    double maxScroll() const { return maxScroll_; }
    const QPixmap& image() const { return pixmap_; }
    // Paints the cards as they stand onto device, as the widget paints its
    // image (a device of the image's size): what its texts are read from.
    void paintCards(QPaintDevice& device);
    // The record an element carries, when it is one of ours.
    static notifyPopup_t* popupOf(const notifications::notificationElement& element);

public slots:
    void updTmrShoot();

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    // Calls visit for every visible element in list order until it answers false.
    void forEachVisible(const std::function<bool(size_t, notifications::notificationElement&)>& visit) const;
    void adjustPixmap();
    void recalcTargets(bool force, bool animate);
    void refreshRecord(notifyPopup_t& popup, notifications::notificationElement& element);
    void refreshButtons(notifyPopup_t& popup, notifications::notificationElement& element);
    void animate(notifyPopup_t& popup);
    void drawNotifications();
    // Every card at its place and size at once, as the animation would
    // leave it; whether any moved.
    bool placeAtOnce();
    void drawCard(QPainter& painter, notifyPopup_t& popup, notifications::notificationElement& element,
                  int64_t now);
    void drawButtons(QPainter& painter, notifyPopup_t& popup, notifications::notificationElement& element,
                     double x, double y, double w, double h, int64_t now);
    // The pointer handling; without a position the last one is used.
    void pointerMoved(const QPoint* position);
    QPointF toImage(double px, double py) const;

    QPixmap pixmap_;
    notifications::notifications* const centre_;
    bool redrawNeeded_ = false;
    bool forceLayout_ = false;
    const double minStep_ = 2.0;
    const double stepDivisor_ = 4.0;
    const double epsilon_ = 0.03;
    int lastCentreRevision_ = 1342111999;
    QTimer updTmr_;
    double scrollOffset_ = 0;
    double maxScroll_ = 0;
    QString closeMark_;
    const double iconMax_ = 40.0;
    const double margin_ = 2.0;
    const double buttonSpacing_ = 4.0;
    const double buttonPadding_ = 4.0;
    const double minButtonRow_ = 12.0;
    bool blinkPhase_ = false;
    double mouseX_ = 0, mouseY_ = 0;
    int lastPointerX_ = -1, lastPointerY_ = -1;
    int64_t nextBlinkToggle_ = 0;
    std::vector<std::pair<notifications::kind_t, std::shared_ptr<QPixmap>>> iconCache_;
    // The image width the cards were last placed at once for; none yet.
    int placedWidth_ = -1;
};
