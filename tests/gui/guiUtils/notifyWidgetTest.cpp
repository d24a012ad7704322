// The notification pop-ups over a real notification centre whose clock the
// tests set and whose control passes they run: stacking and scrolling,
// collapsing before the centre lets an element go, the header mark and its
// click, counting buttons, clicks on buttons and bodies, and the message box
// an element asks for.
#include "gui/guiUtils/qNotifyWidget.h"

#include "application/notifications.h"
#include "application/taskControl.h"
#include "gui/guiUtils/designConfig.h"
#include "support/dialogButtons.h"
#include "support/modalWatcher.h"
#include "support/paintedNotices.h"
#include "support/runningHost.h"
#include "support/screenshotCheck.h"
#include "support/waitUntil.h"

#include <QApplication>
#include <QDialog>
#include <QFontMetricsF>
#include <QPushButton>
#include <QTimer>
#include <QWheelEvent>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

using notifications::notifiAction_t;
using notifications::notifiActions;
using notifications::notificationElement;

namespace {

// A centre whose control thread never starts its loop: the tests run the
// passes and set the clock.
class NotifyWidget : public ::testing::Test {
protected:
    NotifyWidget()
        : host(false), tasks(host), centre(std::make_unique<notifications::notifications>(
                                        tasks, nullptr, [this] { return now.load(); })) {}
    ~NotifyWidget() override {
        widget.reset();
        tasks.waitFullStop(); // releases the control thread from its wait
        centre.reset();
    }

    void SetUp() override {
        widget = std::make_unique<QNotifyWidget>(centre.get(), nullptr);
        widget->resize(200, 100);
    }

    notificationElement& post(const std::string& title, const std::string& text = "text") {
        auto* element = centre->create();
        element->setTitle(title).setText(text).setKind({0, 6}).setVisible(true, false);
        return *element;
    }

    std::shared_ptr<notifiActions> actions(std::vector<std::string> captions, int32_t timeout = -1) {
        auto list = std::make_shared<notifiActions>();
        for (size_t i = 0; i < captions.size(); ++i) {
            notifiAction_t action;
            action.caption = dt::trString(captions[i]);
            action.code = std::to_string(i);
            action.timeout = timeout;
            action.isDefault = i + 1 == captions.size();
            action.callback = [this, i](notifiAction_t*, notificationElement*) {
                fired.push_back(static_cast<int>(i));
                return notifications::resultNothing;
            };
            list->push_back(std::move(action));
        }
        return list;
    }

    // Timer ticks until no card moves any more (bounded).
    void settle() {
        for (int i = 0; i < 300; ++i) {
            widget->updateView(false, true);
            bool moving = false;
            for (size_t k = 0; k < centre->count(); ++k)
                if (auto element = centre->getElement(k).lock())
                    if (auto* p = QNotifyWidget::popupOf(*element))
                        moving = moving || p->top != p->targetTop || p->height != p->targetHeight ||
                                 p->width != p->targetWidth || p->left != p->targetLeft;
            if (!moving && i > 2)
                return;
        }
    }

    void showWidget() {
        widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
        settle();
        widget->updateView(true, false);
        settle();
    }

    static notifyPopup_t& popup(notificationElement& element) {
        auto* p = QNotifyWidget::popupOf(element);
        EXPECT_NE(p, nullptr);
        static notifyPopup_t none;
        return p ? *p : none;
    }

    QPoint centreOf(const QRectF& imageRect) const {
        return QPointF(imageRect.center().x(), imageRect.center().y()).toPoint();
    }

    void wheel(int delta) {
        QWheelEvent event(QPointF(50, 50), widget->mapToGlobal(QPoint(50, 50)), QPoint(), QPoint(0, delta),
                          Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(widget.get(), &event);
    }

    std::atomic<uint64_t> now{1000000};
    kvTest::runningHost host;
    kvApp::taskControl tasks;
    std::unique_ptr<notifications::notifications> centre;
    std::unique_ptr<QNotifyWidget> widget;
    std::vector<int> fired;
};

// Runs check on the first modal dialog that opens, whenever it opens; any
// other dialog, or one left open, fails the test rather than hanging it.
std::unique_ptr<kvTest::modalWatcher> onModal(const std::function<void(QDialog&)>& check) {
    auto watcher = std::make_unique<kvTest::modalWatcher>(true);
    watcher->expect([check](QWidget& modal) {
        auto* dialog = qobject_cast<QDialog*>(&modal);
        ASSERT_NE(dialog, nullptr) << modal.metaObject()->className();
        check(*dialog);
    });
    return watcher;
}

} // namespace

TEST_F(NotifyWidget, CardsStackByTheirContentAndScroll) {
    auto& a = post("A");
    auto& b = post("B");
    auto& c = post("C");
    widget->updateView(false, true);
    // The widget is not shown, so nothing measures the content: the test gives it.
    popup(a).contentHeight = 50;
    popup(b).contentHeight = 60;
    popup(c).contentHeight = 40;
    settle();
    const struct {
        notificationElement* element;
        double top;
        double height;
    } cases[] = {{&a, 0, 50}, {&b, 52, 60}, {&c, 114, 40}};
    for (const auto& k : cases) {
        const auto& p = popup(*k.element);
        EXPECT_DOUBLE_EQ(p.top, k.top);
        EXPECT_DOUBLE_EQ(p.height, k.height);
        EXPECT_DOUBLE_EQ(p.left, 1);
        EXPECT_DOUBLE_EQ(p.width, widget->image().width() - 2);
    }
    EXPECT_EQ(widget->image().height(), 100);
    EXPECT_DOUBLE_EQ(widget->maxScroll(), 56);

    const struct {
        int delta;
        double offset;
    } steps[] = {{-120, 20}, {-120, 40}, {-120, 56}, {-120, 56}, {120, 36}, {120, 16}, {120, 0}, {120, 0}};
    for (const auto& step : steps) {
        wheel(step.delta);
        EXPECT_DOUBLE_EQ(widget->scrollOffset(), step.offset) << step.delta;
    }

    // Two cards go: the content gets shorter than the image, the scroll follows at once.
    wheel(-120);
    wheel(-120);
    ASSERT_DOUBLE_EQ(widget->scrollOffset(), 40);
    a.markDone();
    b.markDone();
    for (int i = 0; i < 100 && centre->count() > 1; ++i) {
        centre->runControlPass();
        widget->updateView(false, true);
    }
    EXPECT_EQ(centre->count(), 1u);
    widget->updateView(false, true);
    EXPECT_DOUBLE_EQ(widget->maxScroll(), 0);
    EXPECT_DOUBLE_EQ(widget->scrollOffset(), 0);
    settle();
    EXPECT_DOUBLE_EQ(popup(c).top, 0);
}

TEST_F(NotifyWidget, TheCentreLetsAnElementGoOnlyOnceItsCardIsGone) {
    auto& element = post("Going");
    widget->updateView(false, true);
    popup(element).contentHeight = 30;
    settle();
    auto shared = centre->findElement(element.getId());
    element.markDone();
    centre->runControlPass();
    EXPECT_TRUE(popup(element).hideRequested.load()) << "the centre asked the card to go";
    EXPECT_FALSE(popup(element).hidden.load());
    EXPECT_EQ(centre->count(), 1u) << "refused while the card is still there";
    EXPECT_FALSE(element.isRemoved());

    int ticks = 0;
    while (!popup(element).hidden.load() && ticks < 100) {
        widget->updateView(false, true);
        ++ticks;
    }
    EXPECT_GT(ticks, 1) << "the card collapses over several ticks";
    EXPECT_TRUE(popup(element).hidden.load());
    centre->runControlPass();
    EXPECT_EQ(centre->count(), 0u);
    EXPECT_TRUE(shared->isRemoved());
    EXPECT_LT(shared->getRefusals(), 10) << "removed by agreement, not by giving up";
}

TEST_F(NotifyWidget, HeaderMarkShowsCountdownAndCloseMarkAndMarksDone) {
    auto& sticky = post("Sticky and timed");
    sticky.setSticky(true).setTimeout(12.0);
    auto& timed = post("Timed");
    timed.setTimeout(12.0);
    auto& plain = post("Sticky");
    plain.setSticky(true);
    auto& neither = post("Neither");
    widget->resize(400, 400);
    showWidget();

    const QFontMetricsF metrics(widget->font());
    const struct {
        notificationElement* element;
        QString mark;
    } cases[] = {{&sticky, "(12) [X]"}, {&timed, "(12) "}, {&plain, "[X]"}, {&neither, ""}};
    for (const auto& k : cases) {
        const QRectF header = popup(*k.element).headerRect;
        const double expected = k.mark.isEmpty() ? 0 : metrics.horizontalAdvance(k.mark);
        EXPECT_NEAR(header.width(), expected, 0.01) << k.mark.toStdString();
    }

    // A click on the mark marks the element done, with or without "[X]".
    for (auto* element : {&timed, &sticky}) {
        const QRectF header = popup(*element).headerRect;
        QTest::mouseClick(widget.get(), Qt::LeftButton, {}, centreOf(header));
        EXPECT_TRUE(element->isDone());
    }
    EXPECT_FALSE(plain.isDone());
}

TEST_F(NotifyWidget, TimedActionCountsDownAndKeepsItsButtonRow) {
    auto& element = post("Report", "Send the report?");
    element.setActions(actions({"Send", "Cancel"}, 30));
    widget->resize(300, 200);
    showWidget();
    auto& p = popup(element);
    ASSERT_EQ(p.buttons.size(), 2u);
    EXPECT_EQ(p.buttons[0].captionText, "Send (30)");
    EXPECT_TRUE(p.buttons[0].blinking);
    EXPECT_TRUE(p.expanded) << "the row stays while the pointer is elsewhere";
    EXPECT_TRUE(p.buttonsShown);
    EXPECT_TRUE(p.buttons[0].laidOut);

    now += 4500;
    widget->updateView(false, true);
    EXPECT_EQ(p.buttons[0].captionText, "Send (25)");
    EXPECT_EQ(p.buttons[1].captionText, "Cancel (25)");

    // Leaving the widget keeps the row of a timed card.
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget.get(), &leave);
    EXPECT_TRUE(p.expanded);

    // A click on a button runs its action.
    QTest::mouseClick(widget.get(), Qt::LeftButton, {}, centreOf(p.buttons[1].rect));
    EXPECT_EQ(fired, std::vector<int>{1});
}

TEST_F(NotifyWidget, HoverExpandsAPlainCardAndLeavingCollapsesIt) {
    auto& element = post("Question", "Retry the delivery?");
    element.setActions(actions({"Retry"}));
    widget->resize(300, 200);
    showWidget();
    auto& p = popup(element);
    EXPECT_FALSE(p.expanded);
    const double collapsed = p.height;
    QTest::mouseMove(widget.get(), QPoint(20, static_cast<int>(p.top + p.height / 2)));
    EXPECT_TRUE(p.hovered);
    EXPECT_TRUE(p.expanded);
    settle();
    widget->updateView(true, false);
    settle();
    EXPECT_GT(p.height, collapsed) << "the button row adds to the card";
    EXPECT_TRUE(p.buttons[0].laidOut);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(widget.get(), &leave);
    EXPECT_FALSE(p.hovered);
    EXPECT_FALSE(p.expanded);
    for (int i = 0; i < 5; ++i) {
        widget->updateView(true, false);
        settle();
    }
    EXPECT_DOUBLE_EQ(p.height, collapsed);
    EXPECT_FALSE(p.buttonsShown);
}

TEST_F(NotifyWidget, TextArgumentFillsTheMarker) {
    auto& withArg = post("T", "Delivered to %1");
    withArg.setTextArg("ops@station");
    auto& without = post("T", "Literal %1 stays");
    widget->updateView(false, true);
    EXPECT_EQ(popup(withArg).bodyText, "Delivered to ops@station");
    EXPECT_EQ(popup(without).bodyText, "Literal %1 stays");
}

namespace {

// The main window's notification column.
constexpr int columnWidth = 200;

// The notice the application gives when it kept a damaged configuration
// aside: it names the kept file, a path without a space in it.
notificationElement& postDamagedConfiguration(notifications::notifications& centre) {
    auto* element = centre.create();
    element->setKind({2, 0})
        .setTitle("Configuration damaged")
        .setText("The configuration could not be read and the program started with default settings. "
                 "The damaged file is kept as %1")
        .setTextArg("/home/operator/kestrovin/zmConfig/options.cfg.damaged-2026.12.14_18-11-13")
        .setPriority(1000)
        .setVisible(true, false)
        .setSticky(true);
    return *element;
}

} // namespace

// The kept file's name wraps inside the card: nothing is drawn over the card's
// right border or in the margin inside it, along the whole body.
TEST_F(NotifyWidget, ALongFileNameWrapsInsideItsCard) {
    widget->resize(columnWidth, 400);
    auto& element = postDamagedConfiguration(*centre);
    showWidget();
    const notifyPopup_t& p = popup(element);
    ASSERT_GT(p.contentHeight, 0);
    ASSERT_DOUBLE_EQ(p.height, p.contentHeight) << "the card is as tall as its text";
    const QImage image = widget->image().toImage();
    const int border = int(p.left + p.width);
    const int top = int(p.top - widget->scrollOffset());
    const QFontMetricsF metrics(widget->font());
    const int bodyTop = top + int(metrics.height()) + 5;
    const QColor frame = image.pixelColor(border, top);
    const QColor card = image.pixelColor(border - 1, top + int(p.height) - 1);
    int crossed = 0;
    for (int y = bodyTop; y < top + int(p.height); ++y)
        crossed += image.pixelColor(border, y) != frame || image.pixelColor(border - 1, y) != card;
    EXPECT_EQ(crossed, 0) << "rows where the text runs into the right border";
    // The whole notice is there: the file's name ends the last line.
    EXPECT_TRUE(p.bodyText.endsWith("options.cfg.damaged-2026.12.14_18-11-13"));
}

// The title is never cut to make room for the countdown and close mark: where
// it does not fit beside them it goes under them, wrapped if need be, and the
// card grows for it. The widths run from the main window's column down.
TEST_F(NotifyWidget, ATitleIsNeverCutForTheHeaderMark) {
    const QString title = "Kestrovin";
    auto& element = post(title.toStdString(), "Application started");
    element.setSticky(true).setTimeout(3.0);
    for (int width : {columnWidth, 150, 120, 100}) {
        SCOPED_TRACE(width);
        widget->resize(width, 400);
        showWidget();
        const notifyPopup_t& p = popup(element);
        const QRectF header = p.headerRect;
        ASSERT_GT(header.width(), 0) << "the mark shows";
        const QRectF drawn = p.titleRect;
        ASSERT_FALSE(drawn.isEmpty());
        EXPECT_FALSE(drawn.intersects(header));
        // The whole title, laid out in its rectangle as the card wraps it.
        const QFontMetricsF metrics(widget->font());
        const QRectF needed =
            metrics.boundingRect(QRectF(drawn.topLeft(), QSizeF(drawn.width(), 1000)),
                                 Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere, title);
        EXPECT_LE(needed.width(), drawn.width() + 0.5);
        EXPECT_LE(needed.height(), drawn.height() + 0.5);
        const double cardTop = p.top - widget->scrollOffset();
        EXPECT_LE(drawn.bottom(), cardTop + p.height + 0.5);
        EXPECT_LE(drawn.right(), p.left + p.width);
    }
}

// A card grows in from nothing: its texts are laid out at the width it grows
// to from its first paint, so they never wrap at a passing width and the
// card is as tall as its settled texts all the while.
TEST_F(NotifyWidget, AGrowingCardLaysItsTextsOutAtItsFullWidth) {
    widget->resize(columnWidth, 400);
    widget->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
    auto& element = post("Kestrovin", "Sonde 7421063 prepared, waiting for the launch");
    element.setSticky(true);
    std::vector<double> growing; // the measured text height at each step while narrower
    for (int step = 0; step < 300; ++step) {
        widget->updateView(false, true);
        const notifyPopup_t& p = popup(element);
        if (p.width >= p.targetWidth && step > 2)
            break;
        if (p.painted && p.contentHeight > 0)
            growing.push_back(p.contentHeight);
    }
    settle();
    const notifyPopup_t& p = popup(element);
    ASSERT_GE(growing.size(), 3u) << "seen while it grew";
    for (double height : growing)
        EXPECT_DOUBLE_EQ(height, p.contentHeight);
    EXPECT_DOUBLE_EQ(p.height, p.contentHeight);
}

// Cards already there when the widget first shows (the main window opening
// on the start notice) are whole at its first paint, as the paint writes
// them: title, countdown, close mark and text, none growing in from nothing
// and cut meanwhile. So too at the first paint after the widget narrowed:
// the cards take its width at once.
TEST_F(NotifyWidget, CardsAreWholeAtTheFirstPaintAndAtANewWidth) {
    const struct {
        const char* name;
        const char* title;
        const char* text;
    } cases[] = {{"the start notice", "Kestrovin", "Application started"},
                 {"the start notice in Russian", "Kestrovin", "Программа запущена"},
                 {"a notice of two lines", "Kestrovin", "Sonde 7421063 prepared, waiting for the launch"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto& element = post(c.title, c.text);
        element.setSticky(true).setTimeout(5.0);
        widget = std::make_unique<QNotifyWidget>(centre.get(), nullptr);
        widget->resize(columnWidth, 400);
        widget->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(widget.get()));
        const auto opening = kvTest::cutNotices(*widget, *centre);
        EXPECT_TRUE(opening.empty()) << "at the first paint:\n" << kvTest::joinedLines(opening);
        settle();
        widget->resize(150, 400);
        widget->repaint();
        const auto narrowed = kvTest::cutNotices(*widget, *centre);
        EXPECT_TRUE(narrowed.empty()) << "at the first paint after the widget narrowed:\n"
                                      << kvTest::joinedLines(narrowed);
        element.markDone();
        for (int i = 0; i < 100 && centre->count() > 0; ++i) {
            centre->runControlPass();
            widget->updateView(false, true);
        }
        ASSERT_EQ(centre->count(), 0u);
    }
}

TEST_F(NotifyWidget, DamagedConfigurationScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    widget->resize(columnWidth, 220);
    postDamagedConfiguration(*centre);
    showWidget();
    EXPECT_TRUE(kvTest::checkScreenshot(*widget, "notify_configurationDamaged", 4));
}

TEST_F(NotifyWidget, NothingVisibleLeavesAnEmptyImage) {
    auto* hidden = centre->create();
    hidden->setTitle("not shown");
    showWidget();
    EXPECT_EQ(QNotifyWidget::popupOf(*hidden), nullptr);
    EXPECT_DOUBLE_EQ(widget->maxScroll(), 0);
    wheel(-120);
    EXPECT_DOUBLE_EQ(widget->scrollOffset(), 0);
    const QImage image = widget->image().toImage();
    const QColor window = DesignConfig::instance().windowColor;
    EXPECT_EQ(image.pixelColor(10, 10), window);
    EXPECT_EQ(image.pixelColor(image.width() - 1, image.height() - 1), window);
}

TEST_F(NotifyWidget, BodyClickRunsTheCallbackOrAsksForTheBox) {
    auto& withCallback = post("Callback");
    int calls = 0;
    withCallback.setCloseCallback([&](notificationElement*) {
        ++calls;
        return notifications::resultNothing;
    });
    auto& withoutCallback = post("Box");
    widget->resize(300, 300);
    showWidget();
    const auto bodyOf = [&](notificationElement& e) {
        return QPoint(100, static_cast<int>(popup(e).top + popup(e).height - 3));
    };
    QTest::mouseClick(widget.get(), Qt::LeftButton, {}, bodyOf(withCallback));
    EXPECT_EQ(calls, 1);
    EXPECT_FALSE(withCallback.dialogRequest().load());
    QTest::mouseClick(widget.get(), Qt::RightButton, {}, bodyOf(withoutCallback));
    EXPECT_FALSE(withoutCallback.dialogRequest().load()) << "only the left button";
    QTest::mouseClick(widget.get(), Qt::LeftButton, {}, bodyOf(withoutCallback));
    EXPECT_TRUE(withoutCallback.dialogRequest().load());
}

TEST_F(NotifyWidget, DialogShowsTheActionsAndClosesWhenTheyChange) {
    auto& element = post("Delivery failed", "Mail to %1 failed");
    element.setTextArg("ops");
    element.setActions(actions({"Retry", "Cancel"}), true);
    widget->resize(300, 200);
    showWidget();
    QString title;
    QStringList texts;
    auto watcher = onModal([&](QDialog& box) {
        title = box.windowTitle();
        texts = kvTest::buttonTexts(box);
        // The creator installs one action less: the box closes by itself.
        element.setActions(actions({"Retry"}), false);
        widget->updateView(false, true);
    });
    widget->showDialogs(nullptr);
    EXPECT_TRUE(watcher->allHandled());
    EXPECT_EQ(title, "Delivery failed");
    EXPECT_TRUE(texts.contains("Retry"));
    EXPECT_TRUE(texts.contains("Cancel"));
    EXPECT_FALSE(element.dialogRequest().load()) << "cleared when the box opened";
    EXPECT_TRUE(fired.empty());

    // A box's button runs the element's action.
    element.dialogRequest().store(true);
    watcher = onModal([&](QDialog& box) {
        if (auto* retry = kvTest::buttonNamed(box, "Retry"))
            retry->click();
    });
    widget->showDialogs(nullptr);
    EXPECT_EQ(fired, std::vector<int>{0});
}

TEST_F(NotifyWidget, DialogWithoutActionsOffersHideAndForStickyClose) {
    auto& sticky = post("Sticky");
    sticky.setSticky(true);
    sticky.dialogRequest().store(true);
    showWidget();
    QStringList texts;
    auto watcher = onModal([&](QDialog& box) {
        texts = kvTest::buttonTexts(box);
        if (auto* close = kvTest::buttonNamed(box, "Close"))
            close->click();
    });
    widget->showDialogs(nullptr);
    EXPECT_TRUE(watcher->allHandled());
    EXPECT_EQ(texts.size(), 2);
    EXPECT_TRUE(texts.contains("Hide"));
    EXPECT_TRUE(sticky.isDone());

    // Nothing asked for: nothing opens (the strict watcher fails any dialog).
    watcher = std::make_unique<kvTest::modalWatcher>(true);
    widget->showDialogs(nullptr);
    ASSERT_TRUE(watcher->settle());
    EXPECT_TRUE(watcher->seen().empty());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// The centre's own worker asks the hide query while the GUI thread collapses
// the card: the two flags they share are the only meeting point.
TEST(NotifyWidgetWithWorker, DoneCardsCollapseAndLeaveTheCentre) {
    kvTest::runningHost host;
    kvApp::taskControl tasks(host);
    auto centre = std::make_unique<notifications::notifications>(tasks);
    {
        QNotifyWidget widget(centre.get(), nullptr);
        widget.resize(200, 300);
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        std::vector<notificationElement*> posted;
        for (int i = 0; i < 5; ++i) {
            auto* element = centre->create();
            element->setTitle("Card " + std::to_string(i)).setText("text").setVisible(true, false);
            posted.push_back(element);
        }
        ASSERT_TRUE(kvTest::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return QNotifyWidget::popupOf(*posted.back()) != nullptr;
            },
            30));
        std::vector<std::shared_ptr<notificationElement>> held;
        for (auto* element : posted) {
            held.push_back(centre->findElement(element->getId()));
            element->markDone();
        }
        EXPECT_TRUE(kvTest::waitUntil(
            [&] {
                QCoreApplication::processEvents();
                return centre->count() == 0;
            },
            30));
        for (const auto& element : held) {
            EXPECT_TRUE(QNotifyWidget::popupOf(*element)->hidden.load());
            EXPECT_LT(element->getRefusals(), 10) << "let go by the card, not by the centre giving up";
        }
    }
    tasks.requestStopAll(false, true, nullptr);
    tasks.waitFullStop();
    centre.reset();
}
