#include "gui/mainWindow/mainWindowPanes.h"

#include "appCore/kvApplication.h"
#include "gui/mainWindow/mainInterfaceMSessionLinkedWidgets.h"
#include "gui/widgets/textViews/archive/qArchiveViewWidget.h"
#include "gui/widgets/hwPanels/hardware/hardwareStatusPage.h"
#include "gui/widgets/textViews/telegrams/telegrammTextViewer.h"
#include "gui/widgets/guiWidgets/telemetry/qmodelPreflyData.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QMenu>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

// ---- Preparing ------------------------------------------------------------------

QString preparingPane::title() const {
    return tr("Preparing");
}

QWidget* preparingPane::buildPage(QWidget* parent) {
    if (!page_) {
        page_ = new QWidget(parent);
        layout_ = new QHBoxLayout(page_);
    }
    return page_;
}

void preparingPane::bindSession(const sessionWidgets_t& widgets) {
    if (!widgets || !layout_)
        return;
    layout_->addWidget(widgets->preparationWidget());
    sessions_.push_back(widgets);
}

void preparingPane::selected() {
    for (const auto& weak : sessions_)
        if (const auto widgets = weak.lock())
            widgets->preflyModel()->refresh();
}

// ---- per-session stacks ------------------------------------------------------------

QWidget* sessionStackPane::buildPage(QWidget* parent) {
    if (!stack_)
        stack_ = new QStackedWidget(parent);
    return stack_;
}

QWidget* sessionStackPane::page() const {
    return stack_;
}

void sessionStackPane::bindSession(const sessionWidgets_t& widgets) {
    if (!widgets || !stack_)
        return;
    const std::vector<QWidget*> pages = takePages(*widgets);
    for (QWidget* page : pages)
        if (page)
            stack_->addWidget(page);
    sessions_.push_back(bound_t{widgets, pages.empty() ? nullptr : pages.front()});
}

std::vector<mainWindowPane::sessionWidgets_t> sessionStackPane::boundWidgets() const {
    std::vector<sessionWidgets_t> live;
    for (const auto& bound : sessions_)
        if (auto widgets = bound.widgets.lock())
            live.push_back(std::move(widgets));
    return live;
}

void sessionStackPane::showSession(const session_t& session) {
    active_.reset();
    for (const auto& bound : sessions_) {
        const auto widgets = bound.widgets.lock();
        if (!widgets)
            continue;
        // A set whose session is gone matches only when no session is shown.
        const bool matches = widgets->getSession() == session;
        if (matches)
            active_ = widgets;
        if (!bound.shown)
            continue;
        if (matches)
            stack_->setCurrentWidget(bound.shown);
        bound.shown->setVisible(matches);
    }
}

QString flyPane::title() const {
    return tr("Fly");
}

std::vector<QWidget*> flyPane::takePages(mainInterfaceMSessionLinkedWidgets& widgets) {
    if (QWidget* page = widgets.buildFlyPage())
        return {page};
    return {};
}

telegramsPane::telegramsPane(std::function<void()> viewMenuChanged)
    : viewMenuChanged_(std::move(viewMenuChanged)) {}

telegramsPane::~telegramsPane() {
    // The tabs may still change while the window's children go.
    for (const auto& connection : connections_)
        QObject::disconnect(connection);
}

QString telegramsPane::title() const {
    return tr("Telegramms");
}

std::vector<QWidget*> telegramsPane::takePages(mainInterfaceMSessionLinkedWidgets& widgets) {
    QWidget* page = widgets.buildSpecialPointsPage();
    if (viewMenuChanged_)
        connections_.push_back(QObject::connect(widgets.specialPointsTabs(), &QTabWidget::currentChanged,
                                                [changed = viewMenuChanged_] { changed(); }));
    return {page};
}

void telegramsPane::showSession(const session_t& session) {
    sessionStackPane::showSession(session);
    // Its telegram, when shown now, is formed at once and then followed.
    if (const auto& active = activeWidgets())
        active->telegramTabs().tabChanged();
}

void telegramsPane::selected() {
    for (const auto& widgets : boundWidgets())
        widgets->rebuildTelegramTabs();
    // The view mode entry follows the visible viewer; queued, as this may run
    // inside a triggered entry of that menu.
    if (viewMenuChanged_)
        QMetaObject::invokeMethod(
            stack(), [changed = viewMenuChanged_] { changed(); }, Qt::QueuedConnection);
}

void telegramsPane::addViewEntries(QMenu& menu) {
    const auto& active = activeWidgets();
    if (!active || !active->telegramTabs().currentViewer())
        return;
    QAction* entry = menu.addAction(tr("Telegramm view mode"));
    entry->setShortcut(QKeySequence(QString::fromLatin1(viewModeKey), QKeySequence::NativeText));
    // The viewer current when the command runs, not when the menu was built.
    QObject::connect(entry, &QAction::triggered, stack(), [this] {
        if (const auto& widgets = activeWidgets())
            if (telegrammTextViewer* viewer = widgets->telegramTabs().currentViewer())
                viewer->setShowDescriptions(!viewer->showDescriptions());
    });
}

QString telemetryPane::title() const {
    return tr("Telemetry");
}

std::vector<QWidget*> telemetryPane::takePages(mainInterfaceMSessionLinkedWidgets& widgets) {
    return {widgets.telemetryOuterPage(), widgets.localWeatherOuterPage()};
}

// ---- BS status ------------------------------------------------------------------------

bsStatusPane::bsStatusPane(kvApp::kvApplication& application) : app_(application) {}

QString bsStatusPane::title() const {
    return tr("BS status");
}

QWidget* bsStatusPane::buildPage(QWidget* parent) {
    if (!page_)
        page_ = new QWidget(parent);
    return page_;
}

void bsStatusPane::refresh(bool force) {
    if (!page_ || (!force && !page_->isVisible()))
        return;
    auto* layout = qobject_cast<QVBoxLayout*>(page_->layout());
    if (!layout)
        layout = new QVBoxLayout(page_);
    int tilesSum = 0;
    int fixedSum = 0;
    for (size_t i = 0; i < app_.hardwareCount(); ++i) {
        if (pages_.size() <= i) {
            pages_.push_back(new hardwareStatusPage(page_, app_.getHardwareWeak(i)));
            layout->addWidget(pages_.back());
        }
        pages_[i]->refresh();
        tilesSum += pages_[i]->tilesCount();
        fixedSum += pages_[i]->fixedPartHeight();
    }
    if (tilesSum < 1)
        return;
    for (hardwareStatusPage* page : pages_)
        page->setFixedHeight(hardwareStatusPage::sharedHeight(page->fixedPartHeight(), page->tilesCount(),
                                                              page_->height(), fixedSum, tilesSum));
}

// ---- Archive ------------------------------------------------------------------------------

archivePane::archivePane(kvApp::kvApplication& application, archiveBrowserHost& host,
                         archive::stationHosts_t hosts)
    : app_(application), host_(host), hosts_(std::move(hosts)) {}

QString archivePane::title() const {
    return tr("Archive");
}

QWidget* archivePane::buildPage(QWidget* parent) {
    if (!browser_)
        browser_ = new QArchiveViewWidget(app_, &host_, hosts_, parent);
    return browser_;
}

QWidget* archivePane::page() const {
    return browser_;
}
