/*
 * Runs a modal window that edits a descriptor set through a tree of pages and a page view, both
 * joined by signals. Selecting in the tree rebuilds the page, and the finished page then calls
 * back to refit the window, the tab order and the default button. When a table on the page
 * changes, a short timer lets the builder remake the set, after which the tree is refilled and the
 * former page and focus are sought again. Window and splitter sizes are read while the window is
 * built and written back on close, under a key derived from the session and the set.
 */
#include "gui/widgets/config/optionsDescriptorsSetEditDialog.h"

#include "appCore/kvApplication.h"
#include "logControl/processLogger.h"
#include "gui/widgets/config/widgetConfigTreeWidget.h"
#include "gui/widgets/config/widgetConfiguratorPage.h"
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionsHolder.h"
#include "options/optionsApplication.h"
#include "utilities/numberText.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QPushButton>
#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QRect>
#include <QResizeEvent>
#include <QScreen>
#include <QScrollBar>
#include <QSpacerItem>
#include <QSplitter>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

KV_LOG_GROUP("optsDlg", "Options set editor", 6);

namespace {

constexpr int setEditorDialogLeastWidth = 640;
constexpr int defaultWidth = 800;
constexpr int defaultHeight = 600;
constexpr int treeMinimumHeight = 200;
// 64-bit because they are fallbacks for getLLong. The tree's 200 and the page's 600 add up to
// defaultWidth.
constexpr int64_t defaultTreeWidth = 200;
constexpr int64_t defaultPageWidth = 600;
constexpr int setEditorButtonMinimumWidth = 100;

// The room the screen gives a window: its available size.
QSize screenRoom(const QWidget& window) {
    // Without a screen the result is Qt's largest widget size, so the std::min calls that use it
    // limit nothing.
    const QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry().size() : QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

// Appends depth first, a parent before its children: if A holds a1 and stands before B, the list
// becomes A, a1, B. afterRebuildPage uses this sequence as the tab order.
void collectDescendants(QWidget* parent, QList<QWidget*>& out) {
    for (QObject* child : parent->children()) {
        if (auto* widget = qobject_cast<QWidget*>(child)) {
            out << widget;
            collectDescendants(widget, out);
        }
    }
}

} // namespace

bool optionsDescriptorsSetEditDialog::editSet(session_t session, set_t set, int& refreshMs,
                                              kvApp::kvApplication* application) {
    // An active seam answers instead of the window, and application is not handed to it.
    if (const auto& seam = seam_t::active())
        return seam(std::move(session), std::move(set), refreshMs);
    auto* dialog = new optionsDescriptorsSetEditDialog(std::move(session), std::move(set), refreshMs,
                                                       QApplication::activeWindow(), application);
    dialog->exec();
    // Read before the delete, and from the dialog's own flag: closing a visible QDialog goes
    // through reject(), so the result of exec() would not tell the Close button from the window's
    // own close control.
    const bool accepted = dialog->isAccepted();
    delete dialog;
    return accepted;
}

// Takes no application, so without a session the page gets a null one.
bool optionsDescriptorsSetEditDialog::editSet(session_t session, builder_t builder, int& refreshMs) {
    auto* dialog = new optionsDescriptorsSetEditDialog(std::move(session), std::move(builder), refreshMs,
                                                       QApplication::activeWindow());
    dialog->exec();
    const bool accepted = dialog->isAccepted();
    delete dialog;
    return accepted;
}

optionsDescriptorsSetEditDialog::optionsDescriptorsSetEditDialog(session_t session, set_t set, int& refreshMs,
                                                                 QWidget* parent,
                                                                 kvApp::kvApplication* application)
    : QDialog(parent), session_(std::move(session)), application_(application), set_(std::move(set)),
      refreshMs_(refreshMs) {
    buildWindow();
}

optionsDescriptorsSetEditDialog::optionsDescriptorsSetEditDialog(session_t session, builder_t builder,
                                                                 int& refreshMs, QWidget* parent)
    : QDialog(parent), session_(std::move(session)), builder_(std::move(builder)), refreshMs_(refreshMs) {
    // Must run before buildWindow, which fills the tree and derives the size key from set_. The
    // result is not looked at here; a set_ left null gives an empty tree.
    if (builder_)
        builder_(session_, set_);
    buildWindow();
}

// Shared by both constructors. The order matters: panes before sizes, signals and buttons before
// the first page is selected.
void optionsDescriptorsSetEditDialog::buildWindow() {
    setWindowTitle(tr("Configuration"));
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    resize(defaultWidth, defaultHeight);

    auto* layout = new QVBoxLayout(this);
    // The layout sets the least size: the tree and the page whole, and never narrower than this.
    layout->addStrut(setEditorDialogLeastWidth);
    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setOpaqueResize(true);
    splitter_->setChildrenCollapsible(false);
    layout->addWidget(splitter_);

    tree_ = new widgetConfigTreeWidget(nullptr, false);
    tree_->setMinimumHeight(treeMinimumHeight);
    tree_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    tree_->setGeometry(0, 0, 200, 200);
    splitter_->addWidget(tree_);
    if (set_)
        tree_->addConfigSet(set_);

    page_ = new widgetConfiguratorPage();
    page_->setApplication(session_ ? session_->getApp() : application_);
    page_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    page_->setFocusFirstAfterRebuild(true);
    splitter_->addWidget(page_);

    // Needs both panes in the splitter, since it sets two sizes. It also has to precede the
    // comparison with the outer dialog, because its own resize would undo that enlargement.
    loadSizes();
    // A set editor opened from another (a report step from its sequence)
    // covers the outer one whole: the outer buttons never show below its own.
    if (auto* outer = qobject_cast<optionsDescriptorsSetEditDialog*>(parentWidget()))
        resize(size().expandedTo(outer->size()));

    connect(tree_, &widgetConfigTreeWidget::onSelectConfigDir, page_,
            &widgetConfiguratorPage::rebuildPageSlot);
    connect(tree_, &widgetConfigTreeWidget::onSelectConfigDir, this,
            &optionsDescriptorsSetEditDialog::rebuildPageSlot);
    connect(page_, &widgetConfiguratorPage::afterChangedAnything, tree_,
            &widgetConfigTreeWidget::onConfigChangedOnPage);
    tree_->flattenRoots();
    // Counted after flattening, on the tree as it is shown. The count is taken once, so whether a
    // Next button exists is settled here.
    pageCount_ = tree_->countPages();

    auto* buttons = new QHBoxLayout();
    layout->addLayout(buttons);
    buttons->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    if (pageCount_ > 1) {
        nextButton_ = new QPushButton(tr("Next"), this);
        nextButton_->setMinimumWidth(setEditorButtonMinimumWidth);
        buttons->addWidget(nextButton_, 0, Qt::AlignLeft);
        connect(nextButton_, &QPushButton::clicked, this, &optionsDescriptorsSetEditDialog::nextClicked);
    }
    closeButton_ = new QPushButton(tr("Close"), this);
    closeButton_->setMinimumWidth(setEditorButtonMinimumWidth);
    buttons->addWidget(closeButton_, 0, Qt::AlignLeft);
    connect(closeButton_, &QPushButton::clicked, this, &optionsDescriptorsSetEditDialog::okClicked);

    // Connected before selectFirstPage so that the first page is fitted too. The slot uses
    // closeButton_ without a check, hence the buttons are made earlier.
    connect(page_, &widgetConfiguratorPage::afterRebuildPage, this,
            &optionsDescriptorsSetEditDialog::afterRebuildPage);
    connect(page_, &widgetConfiguratorPage::onConfigTableChanged, this,
            &optionsDescriptorsSetEditDialog::onConfigTableChanged);

    tree_->expandAll();
    tree_->selectFirstPage();
    // Zero or a negative interval leaves the page's own refresh setting untouched.
    if (refreshMs_ > 0)
        page_->setRefreshInterval(refreshMs_);
}

void optionsDescriptorsSetEditDialog::okClicked() {
    // Set before close(), which is shared with the other ways of closing; those leave the flag
    // false.
    accepted_ = true;
    close();
}

void optionsDescriptorsSetEditDialog::nextClicked() {
    tree_->selectNextPage();
}

// Defers the rebuild to the event loop, so the page is not rebuilt from inside its own signal.
// With several changes in a row, the first timer clears the flag and the later ones find nothing
// to do.
void optionsDescriptorsSetEditDialog::onConfigTableChanged() {
    tableChanged_ = true;
    QTimer::singleShot(1, this, &optionsDescriptorsSetEditDialog::onTmrShoot);
}

// Keeps the path of the selected page so that onTmrShoot can return to it; the set itself is not
// needed here.
void optionsDescriptorsSetEditDialog::rebuildPageSlot(std::shared_ptr<kvOptions::kvOptDescriptors>,
                                                      std::string pathFilter) {
    pathFilter_ = std::move(pathFilter);
}

void optionsDescriptorsSetEditDialog::onTmrShoot() {
    if (!tableChanged_)
        return;
    tableChanged_ = false;
    if (!builder_)
        return;
    // When the builder reports false, the tree and the page stay as they are.
    if (!builder_(session_, set_))
        return;
    // Both are copied before the tree is cleared: a selection signal during the refill would
    // overwrite pathFilter_, and rebuilding the page loses the focus.
    const std::string path = pathFilter_;
    const std::string focused = page_->focusedOptionId();
    tree_->clearAll();
    if (set_)
        tree_->addConfigSet(set_);
    tree_->flattenRoots();
    // The former path may be gone from the new set; then the first page is shown.
    if (!tree_->selectConfigPath(QString::fromStdString(path), QString()))
        tree_->selectFirstPage();
    page_->focusOptionById(focused);
}

void optionsDescriptorsSetEditDialog::fitPageToContent() {
    // The page shows its rows whole rather than scrolling them: the window is
    // as wide as its widest row needs and as high as its rows at their least,
    // unless that takes more than two thirds of the screen's height (a long
    // page scrolls).
    // Nor is it ever wider than the screen: a page wider still scrolls sideways.
    if (QWidget* content = page_->widget()) {
        const QSize least = content->minimumSizeHint();
        const QSize room = screenRoom(*this);
        const QMargins margins = layout()->contentsMargins();
        // Width taken by everything next to the page; what is left of the screen is the page's
        // upper limit.
        const int besidePage =
            tree_->minimumSizeHint().width() + splitter_->handleWidth() + margins.left() + margins.right();
        // The vertical scroll bar's width is reserved even while the bar is hidden, so its
        // appearance does not force sideways scrolling. Content 700 wide with a frame of 1 and a
        // bar of 16 asks for 718.
        page_->setMinimumWidth(std::min(least.width() + 2 * page_->frameWidth() +
                                            page_->verticalScrollBar()->sizeHint().width(),
                                        room.width() - besidePage));
        // On a screen with 1080 available, the cap is 720: content 900 high gives 720 plus the
        // frame and scrolls, content 500 high is shown whole.
        page_->setMinimumHeight(std::min(least.height(), room.height() * 2 / 3) + 2 * page_->frameWidth());
    }
}

bool optionsDescriptorsSetEditDialog::eventFilter(QObject* watched, QEvent* event) {
    // A row that widens after the page was built (a table fitted to its
    // titles) widens the window too, instead of scrolling the page sideways.
    if (event->type() == QEvent::LayoutRequest && page_ && watched == page_->widget())
        fitPageToContent();
    // The event is only observed and still reaches the content.
    return QDialog::eventFilter(watched, event);
}

void optionsDescriptorsSetEditDialog::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // Before the window is shown its position is not final, so there is nothing to correct yet.
    if (!isVisible() || !screen)
        return;
    const QRect room = screen->availableGeometry();
    const QRect frame = frameGeometry();
    // The + 1 is there because QRect::right() is left + width - 1. With a room of 0 to 1919 and a
    // frame 800 wide at 1300, x becomes 1920 - 800 = 1120. For a frame wider than the room the
    // outer max wins and the left edge stays visible; the next line does the same for the top.
    const int x = std::max(room.left(), std::min(frame.left(), room.right() + 1 - frame.width()));
    const int y = std::max(room.top(), std::min(frame.top(), room.bottom() + 1 - frame.height()));
    if (x != frame.left() || y != frame.top())
        move(x, y);
}

void optionsDescriptorsSetEditDialog::afterRebuildPage() {
    fitPageToContent();
    // Installing the same filter again does not double it in Qt, so repeating this after each
    // rebuild is harmless.
    if (QWidget* content = page_->widget())
        content->installEventFilter(this);
    // Recomputed on each rebuild because the page's widgets change with it.
    QList<QWidget*> widgets;
    collectDescendants(this, widgets);
    if (!widgets.isEmpty()) {
        for (int i = 0; i + 1 < widgets.size(); ++i)
            QWidget::setTabOrder(widgets[i], widgets[i + 1]);
        QWidget::setTabOrder(widgets.last(), widgets.first());
    }
    // A set with a single page has no Next button, so Enter goes to Close.
    if (!nextButton_) {
        closeButton_->setDefault(true);
        return;
    }
    // Enter steps through the pages while more follow; on the last one Next is disabled and Close
    // becomes the default.
    const bool more = tree_->hasNextPage();
    nextButton_->setEnabled(more);
    nextButton_->setDefault(more);
    closeButton_->setDefault(!more);
}

void optionsDescriptorsSetEditDialog::closeEvent(QCloseEvent* event) {
    QDialog::closeEvent(event);
    saveSizes();
}

// For session uid 7 and a set of owner kind 2 and id a, the prefix is "optsdlg.ms(7)descs(2_a)";
// without a session it is "optsdlg.descs(2_a)". Changing this form orphans the sizes already
// stored.
std::string optionsDescriptorsSetEditDialog::sizeKeyPrefix() const {
    std::string prefix = "optsdlg.";
    if (session_)
        prefix += "ms(" + session_->getUid() + ")";
    if (set_)
        prefix += "descs(" + kvUtils::integerText(static_cast<int64_t>(set_->ownerKind())) + "_" +
                  set_->ownerId() + ")";
    return prefix;
}

// The session's application comes first, then the set's; application_ is not consulted. Null means
// sizes can be neither loaded nor saved.
std::shared_ptr<kvOptions::kvOptionsHolder> optionsDescriptorsSetEditDialog::sizeOptions() const {
    const kvOptions::optionsApplication* application = nullptr;
    if (session_)
        application = session_->getApp();
    else if (set_)
        application = set_->application();
    return application ? application->getOptions() : nullptr;
}

void optionsDescriptorsSetEditDialog::loadSizes() {
    const auto options = sizeOptions();
    if (!options) {
        // With no stored sizes to use, extra width is shared 20 to 50 between tree and page.
        splitter_->setStretchFactor(0, 20);
        splitter_->setStretchFactor(1, 50);
        KVLOG_W << "Can not load size: app is null";
        return;
    }
    const std::string prefix = sizeKeyPrefix();
    // Non-null options imply that the session or set chosen here has an application, because
    // sizeOptions picks in the same order.
    KVLOG_I << "Loading sizes of "
            << (session_ ? session_->getApp()->getAppId() : set_->application()->getAppId()) << " under "
            << prefix;
    // A size stored on a larger screen, or by a window a long value once widened, stays within this one.
    const QSize room = screenRoom(*this);
    // The fallback is the current size, 800 by 600 from buildWindow. A stored height of 1400 on a
    // screen with 1080 available becomes 1080.
    const int64_t height = std::min<int64_t>(options->getLLong(prefix + ".height", int64_t(this->height())),
                                             room.height());
    const int64_t width = std::min<int64_t>(options->getLLong(prefix + ".width", int64_t(this->width())),
                                            room.width());
    resize(static_cast<int>(width), static_cast<int>(height));
    QList<int> sizes = splitter_->sizes();
    // Padding to two entries keeps the indexed writes below in range.
    while (sizes.size() < 2)
        sizes << 0;
    sizes[0] = static_cast<int>(options->getLLong(prefix + ".splsz.0", defaultTreeWidth));
    sizes[1] = static_cast<int>(options->getLLong(prefix + ".splsz.1", defaultPageWidth));
    splitter_->setSizes(sizes);
}

// Writes the same keys that loadSizes reads, with the size as it is now, so a size cut down to a
// smaller screen replaces the larger stored one.
void optionsDescriptorsSetEditDialog::saveSizes() {
    const auto options = sizeOptions();
    if (!options) {
        KVLOG_W << "Can not save size: app is null";
        return;
    }
    const std::string prefix = sizeKeyPrefix();
    KVLOG_I << "Saving sizes of "
            << (session_ ? session_->getApp()->getAppId() : set_->application()->getAppId()) << " under "
            << prefix;
    options->setLLong(prefix + ".width", width());
    options->setLLong(prefix + ".height", height());
    const QList<int> sizes = splitter_->sizes();
    if (sizes.size() >= 2) {
        options->setLLong(prefix + ".splsz.0", sizes[0]);
        options->setLLong(prefix + ".splsz.1", sizes[1]);
    }
}
