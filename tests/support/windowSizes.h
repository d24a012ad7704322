#pragma once
// A window at the least size the operator can give it, and what breaks
// there: a child its layout squeezes below the child's own minimum size
// (rows that overlap, fields that vanish, clipped buttons), a button that
// reaches past the window's edge, and a window larger than its screen.
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QLayoutItem>
#include <QLineEdit>
#include <QRect>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSize>
#include <QWidget>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace kvTest {

// The least size the window can be given: its minimum size (a layout sets
// it from its contents unless the code set one by hand), or the minimum size
// hint of a window with none.
inline QSize leastWindowSize(QWidget& window) {
    window.ensurePolished();
    if (QLayout* layout = window.layout())
        layout->activate();
    const QSize hint = window.minimumSizeHint().isValid() ? window.minimumSizeHint() : window.size();
    return {window.minimumWidth() > 0 ? window.minimumWidth() : hint.width(),
            window.minimumHeight() > 0 ? window.minimumHeight() : hint.height()};
}

// The window resized to its least size, its layouts settled.
inline void resizeToLeast(QWidget& window) {
    window.resize(leastWindowSize(window));
    QCoreApplication::processEvents();
}

// Whether the layout, or one nested in it, places the widget.
inline bool placedBy(QLayout& layout, const QWidget& widget) {
    for (int i = 0; i < layout.count(); ++i) {
        QLayoutItem* item = layout.itemAt(i);
        if (item->widget() == &widget || (item->layout() && placedBy(*item->layout(), widget)))
            return true;
    }
    return false;
}

inline std::string widgetName(const QWidget& w) {
    std::string name = w.metaObject()->className();
    if (const auto* button = qobject_cast<const QAbstractButton*>(&w); button && !button->text().isEmpty())
        name += " '" + button->text().toStdString() + "'";
    else if (!w.objectName().isEmpty())
        name += " " + w.objectName().toStdString();
    return name;
}

// One line per visible widget under root that a layout gives less room than
// the widget's own minimum size (its minimum size hint, or the minimum size
// set on it): "class: 120x10, needs 120x22".
inline std::vector<std::string> squeezedChildren(const QWidget& root) {
    std::vector<std::string> squeezed;
    for (const QWidget* w : root.findChildren<QWidget*>()) {
        // What the toolkit makes for itself (a dock's title buttons) it places by its own measure.
        if (w->isWindow() || !w->isVisibleTo(&root) || !w->isVisible() || !w->parentWidget() ||
            !w->parentWidget()->layout() || !placedBy(*w->parentWidget()->layout(), *w) ||
            w->objectName().startsWith("qt_"))
            continue;
        // The room a layout must give the widget at the least, as layouts reckon it.
        const QWidgetItem item(const_cast<QWidget*>(w));
        const QSize needs = item.minimumSize();
        if (w->width() < needs.width() || w->height() < needs.height())
            squeezed.push_back(widgetName(*w) + ": " + std::to_string(w->width()) + "x" +
                               std::to_string(w->height()) + ", needs " + std::to_string(needs.width()) + "x" +
                               std::to_string(needs.height()));
    }
    return squeezed;
}

// One line per pair of visible widgets that one layout places over each
// other, the later drawn over the earlier (a layout short of room for its
// items' least sizes): "QTreeWidget under QWidget".
inline std::vector<std::string> overlappingChildren(const QWidget& root) {
    std::vector<std::string> over;
    std::vector<const QWidget*> parents = {&root};
    for (const QWidget* w : root.findChildren<QWidget*>())
        parents.push_back(w);
    for (const QWidget* parent : parents) {
        if (!parent->layout() || !parent->isVisible())
            continue;
        std::vector<const QWidget*> placed;
        for (const QWidget* child : parent->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            if (!child->isWindow() && child->isVisible() && placedBy(*parent->layout(), *child))
                placed.push_back(child);
        for (size_t i = 0; i < placed.size(); ++i)
            for (size_t j = i + 1; j < placed.size(); ++j)
                if (placed[i]->geometry().intersects(placed[j]->geometry()))
                    over.push_back(widgetName(*placed[i]) + " under " + widgetName(*placed[j]));
    }
    return over;
}

// Whether a scroll area under root scrolls the widget into view.
inline bool inScrolledContent(const QWidget& widget, const QWidget& root) {
    for (const QWidget* at = &widget; at && at != &root; at = at->parentWidget()) {
        const QWidget* viewport = at->parentWidget();
        const auto* area = viewport ? qobject_cast<const QAbstractScrollArea*>(viewport->parentWidget()) : nullptr;
        if (area && area->viewport() == viewport)
            return true;
    }
    return false;
}

// One line per visible widget under root that lies, in part, where the
// operator cannot bring it into view: past the edge of the widget that holds
// it (which clips it), or, a scroll area's page, past what the area's shown
// scroll bars reach (a page wider than its view with no sideways bar):
// "QWidget past the right of widgetConfiguratorPage's view, 89 px out of
// reach". Each widget is measured in its holder, which is measured in its own.
inline std::vector<std::string> outOfReach(const QWidget& root) {
    std::vector<std::string> out;
    for (const QWidget* w : root.findChildren<QWidget*>()) {
        const QWidget* holder = w->parentWidget();
        // A scroll bar the style lays over its frame is the toolkit's own.
        if (w->isWindow() || !holder || !w->isVisibleTo(&root) || !w->isVisible() ||
            qobject_cast<const QScrollBar*>(w))
            continue;
        const auto* area = qobject_cast<const QScrollArea*>(holder->parentWidget());
        const bool page = area && area->viewport() == holder && area->widget() == w;
        QRect room = holder->rect();
        if (page) {
            // From the page's origin: the view's size and what the shown bars move it by.
            const QScrollBar* across = area->horizontalScrollBar();
            const QScrollBar* down = area->verticalScrollBar();
            const int sideways = across->isVisible() ? across->maximum() - across->minimum() : 0;
            const int upDown = down->isVisible() ? down->maximum() - down->minimum() : 0;
            room = QRect(w->pos(), QSize(holder->width() + sideways, holder->height() + upDown));
        }
        const QRect place = w->geometry();
        if (room.contains(place))
            continue;
        const std::pair<int, const char*> sides[] = {{room.left() - place.left(), "left"},
                                                     {place.right() - room.right(), "right"},
                                                     {room.top() - place.top(), "top"},
                                                     {place.bottom() - room.bottom(), "bottom"}};
        const auto most = *std::max_element(sides, sides + 4,
                                            [](const auto& a, const auto& b) { return a.first < b.first; });
        const auto* field = qobject_cast<const QLineEdit*>(w);
        out.push_back(widgetName(*w) + (field ? " '" + field->text().toStdString() + "'" : "") +
                      " past the " + most.second + " of " + widgetName(page ? *area : *holder) +
                      (page ? "'s view, " : ", ") + std::to_string(most.first) + " px out of reach");
    }
    return out;
}

// One line per visible button under root not wholly inside the window (one
// a scroll area scrolls to is reached): "button 'OK' reaches past the window".
inline std::vector<std::string> buttonsOutside(const QWidget& root) {
    std::vector<std::string> outside;
    for (const QAbstractButton* button : root.findChildren<QAbstractButton*>()) {
        if (button->window() != &root || !button->isVisibleTo(&root) || !button->isVisible() ||
            inScrolledContent(*button, root))
            continue;
        const QRect place(button->mapTo(&root, QPoint(0, 0)), button->size());
        if (!root.rect().contains(place))
            outside.push_back(widgetName(*button) + " reaches past the window");
    }
    return outside;
}

// One line per way the window reaches past its screen's available area: its
// least size or its size larger ("least size 1694x600 exceeds the screen's
// 1600x1000"), a visible button outside the screen ("button 'Close' off the
// screen"), or one that the operator reaches only by scrolling a page
// sideways ("button 'Select path...' past the page's right edge").
inline std::vector<std::string> beyondScreen(QWidget& window) {
    std::vector<std::string> beyond;
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return beyond;
    const QRect room = screen->availableGeometry();
    const auto sizeText = [](const QSize& size) {
        return std::to_string(size.width()) + "x" + std::to_string(size.height());
    };
    const QSize least = leastWindowSize(window);
    if (least.width() > room.width() || least.height() > room.height())
        beyond.push_back("least size " + sizeText(least) + " exceeds the screen's " + sizeText(room.size()));
    const QSize frame = window.frameGeometry().size();
    if (frame.width() > room.width() || frame.height() > room.height())
        beyond.push_back("size " + sizeText(frame) + " exceeds the screen's " + sizeText(room.size()));
    for (const QAbstractButton* button : window.findChildren<QAbstractButton*>()) {
        if (button->window() != &window || !button->isVisibleTo(&window) || !button->isVisible())
            continue;
        const QRect onScreen(button->mapToGlobal(QPoint(0, 0)), button->size());
        if (!screen->geometry().contains(onScreen))
            beyond.push_back(widgetName(*button) + " off the screen");
        // A page scrolled up and down is read so; one scrolled sideways hides its buttons.
        for (const QWidget* at = button; at && at != &window; at = at->parentWidget()) {
            const QWidget* viewport = at->parentWidget();
            const auto* area = viewport ? qobject_cast<const QAbstractScrollArea*>(viewport->parentWidget()) : nullptr;
            if (!area || area->viewport() != viewport)
                continue;
            const QRect inView(button->mapTo(viewport, QPoint(0, 0)), button->size());
            if (inView.left() < 0 || inView.right() >= viewport->width())
                beyond.push_back(widgetName(*button) + " past the page's right edge");
            break;
        }
    }
    return beyond;
}

} // namespace kvTest
