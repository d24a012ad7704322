#include "gui/widgets/config/widgetConfigTreeWidget.h"

#include "formats/formatsHost.h"
#include "gui/guiUtils/translationInstaller.h"
#include "gui/widgets/config/optionHooks.h"
#include "gui/widgets/config/widgetConfiguratorPage.h"
#include "options/kvOptDescriptors.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QStyle>
#include <QTreeWidgetItemIterator>

#include <algorithm>

namespace {

// Column 1 holds the raw (untranslated) name and is never shown.
constexpr int rawColumn = 1;
// Where a refresh stamps the items it confirmed.
constexpr int generationRole = -10;

QString rawName(const QTreeWidgetItem* item) {
    return item->text(rawColumn);
}

QString translated(const std::string& context, const QString& text) {
    const QByteArray source = text.toUtf8();
    return QCoreApplication::translate(context.c_str(), source.constData());
}

} // namespace

widgetConfigTreeWidget::widgetConfigTreeWidget(QWidget* parent, bool autoRefresh)
    : QTreeWidget(parent), autoRefresh_(autoRefresh) {
    setColumnCount(2);
    setColumnHidden(rawColumn, true);
    setHeaderHidden(true);
    // A page name wider than the tree is never cut: the tree scrolls sideways.
    header()->setStretchLastSection(false);
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    setTextElideMode(Qt::ElideNone);
    connect(this, &QTreeWidget::itemClicked, this, &widgetConfigTreeWidget::itemClickedCT);
    // The arrow keys show the page they move to; a mouse press leaves it to
    // the click that follows.
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item, QTreeWidgetItem*) {
        if (item && item != current_ && QGuiApplication::mouseButtons() == Qt::NoButton)
            itemClickedCT(item, 0);
    });
}

widgetConfigTreeWidget::~widgetConfigTreeWidget() = default;

QSize widgetConfigTreeWidget::minimumSizeHint() const {
    const QFontMetrics metrics(font());
    // The room the item's focus frame and the text's margins take.
    const int margins = 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
    int widest = 0;
    for (QTreeWidgetItemIterator it(const_cast<widgetConfigTreeWidget*>(this)); *it; ++it) {
        int depth = rootIsDecorated() ? 1 : 0;
        for (const QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent())
            ++depth;
        widest =
            std::max(widest, depth * indentation() + metrics.horizontalAdvance((*it)->text(0)) + margins);
    }
    // The view's own measure of the column, as its header sizes it, also
    // counts what the style adds around an item (without it the column can
    // stay a few pixels wider than the view and a bare scroll bar shows); it
    // measures only the items shown, the walk above the collapsed ones too.
    widest = std::max(widest, sizeHintForColumn(0));
    const QSize base = QTreeWidget::minimumSizeHint();
    const int needs = widest + 2 * frameWidth() + verticalScrollBar()->sizeHint().width();
    return {std::max(base.width(), needs), base.height()};
}

void widgetConfigTreeWidget::walkPage(QTreeWidgetItem* root, const std::string& page,
                                      const std::string& context, const std::string& setClass, bool stamp) {
    QTreeWidgetItem* at = root;
    for (const QString& part : QString::fromStdString(page).split('/', Qt::KeepEmptyParts)) {
        QTreeWidgetItem* child = nullptr;
        for (int i = 0; i < at->childCount() && !child; ++i)
            if (rawName(at->child(i)) == part)
                child = at->child(i);
        if (!child) {
            QString shown = translated(context, part);
            if (shown == part)
                shown = translated(setClass, part);
            child = new QTreeWidgetItem(at);
            child->setText(0, shown);
            child->setToolTip(0, shown);
            child->setText(rawColumn, part);
            if (stamp)
                at->sortChildren(0, Qt::AscendingOrder);
        }
        if (stamp)
            child->setData(0, generationRole, refreshGeneration_);
        at = child;
    }
}

void widgetConfigTreeWidget::addConfigSet(std::shared_ptr<kvOptions::kvOptDescriptors> configSet) {
    if (!configSet)
        return;
    setSelectionMode(QAbstractItemView::SingleSelection);
    configSet->sort(true);
    const auto guard = configSet->lockRead();
    const std::string setClass = configSet->ownerClass();
    std::string lastPage;
    QTreeWidgetItem* root = nullptr;
    for (const auto& d : configSet->descriptors()) {
        if (!d || d->page() == lastPage)
            continue;
        lastPage = d->page();
        const std::string context = d->ownerClass().empty() ? setClass : d->ownerClass();
        if (!root) {
            root = new QTreeWidgetItem();
            const QString id = QString::fromStdString(configSet->ownerId());
            const dt::trString title = configSet->title();
            root->setText(0, title.isEmpty() ? translated(context, id) : trStringToQString(title));
            root->setText(rawColumn, id);
            addTopLevelItem(root);
            entries_.push_back({configSet, root});
        }
        walkPage(root, lastPage, context, setClass, false);
    }
    sortItems(0, Qt::AscendingOrder);
    updateGeometry();
}

void widgetConfigTreeWidget::refreshItems() {
    ++refreshGeneration_;
    for (const entry_t& entry : entries_) {
        if (!entry.configSet || !entry.root)
            continue;
        {
            const auto guard = entry.configSet->lockRead();
            const std::string setClass = entry.configSet->ownerClass();
            std::string lastPage;
            for (const auto& d : entry.configSet->descriptors()) {
                if (!d || d->page() == lastPage)
                    continue;
                lastPage = d->page();
                const std::string context = d->ownerClass().empty() ? setClass : d->ownerClass();
                walkPage(entry.root, lastPage, context, setClass, true);
            }
        }
        pruneUnmarked(entry.root);
    }
    updateGeometry();
}

void widgetConfigTreeWidget::pruneUnmarked(QTreeWidgetItem* item) {
    for (int i = item->childCount() - 1; i >= 0; --i) {
        QTreeWidgetItem* child = item->child(i);
        if (child->data(0, generationRole).toInt() == refreshGeneration_) {
            pruneUnmarked(child);
            continue;
        }
        // The current item may go with the subtree.
        for (QTreeWidgetItem* up = current_; up; up = up->parent())
            if (up == child) {
                current_ = nullptr;
                break;
            }
        delete item->takeChild(i);
    }
}

void widgetConfigTreeWidget::onConfigChangedOnPage() {
    if (autoRefresh_)
        refreshItems();
}

const widgetConfigTreeWidget::entry_t* widgetConfigTreeWidget::entryOf(QTreeWidgetItem* topLevel) const {
    for (const entry_t& e : entries_)
        if (e.root == topLevel)
            return &e;
    return nullptr;
}

QTreeWidgetItem* widgetConfigTreeWidget::getParentAndPath(QTreeWidgetItem* item, std::string& pathOut) {
    pathOut.clear();
    for (QTreeWidgetItem* at = item; at; at = at->parent()) {
        if (!at->parent() && !includeRootInPath_)
            return at;
        const std::string name = rawName(at).toStdString();
        pathOut = pathOut.empty() ? name : name + "/" + pathOut;
        if (!at->parent())
            return at;
    }
    return nullptr;
}

QString widgetConfigTreeWidget::itemConfigPath(QTreeWidgetItem* item) {
    std::string path;
    getParentAndPath(item, path);
    return QString::fromStdString(path);
}

bool widgetConfigTreeWidget::hasOptions(QTreeWidgetItem* item) {
    if (!item)
        return false;
    std::string path;
    const entry_t* entry = entryOf(getParentAndPath(item, path));
    return entry && entry->configSet->countOnPage(path) > 0;
}

void widgetConfigTreeWidget::itemClickedCT(QTreeWidgetItem* item, int) {
    if (current_)
        current_->setSelected(false);
    current_ = item;
    // The keys move on from the page shown.
    if (item && currentItem() != item) {
        const QSignalBlocker quiet(this);
        setCurrentItem(item);
    }
    std::string path;
    const entry_t* entry = entryOf(getParentAndPath(item, path));
    if (!entry)
        return;
    const auto configSet = entry->configSet;
    if (configSet->application() && application_ && formats_)
        if (const auto host = formats_->host())
            optionHooks::attachFormatTables(*application_, *host);
    // A set's root is a folder of its own: it names no page, and the page
    // shown before goes, as for any other folder without options.
    emit onSelectConfigDir(configSet, path.empty() ? std::string(widgetConfiguratorPage::noPage) : path);
    if (autoRefresh_)
        refreshItems();
}

void widgetConfigTreeWidget::selectItem(QTreeWidgetItem* item) {
    if (!item)
        return;
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent())
        up->setExpanded(true);
    item->setSelected(true);
    itemClickedCT(item, 0);
}

int widgetConfigTreeWidget::countPages() {
    int pages = 0;
    for (int r = 0; r < topLevelItemCount(); ++r) {
        QTreeWidgetItem* top = topLevelItem(r);
        pages += hasOptions(top) ? 1 : 0;
        for (int c = 0; c < top->childCount(); ++c)
            pages += hasOptions(top->child(c)) ? 1 : 0;
    }
    return pages;
}

QTreeWidgetItem* widgetConfigTreeWidget::findNextPage(QTreeWidgetItem* item) {
    bool passed = false;
    for (int r = 0; r < topLevelItemCount(); ++r) {
        QTreeWidgetItem* top = topLevelItem(r);
        if (passed && hasOptions(top))
            return top;
        passed = passed || top == item;
        for (int c = 0; c < top->childCount(); ++c) {
            QTreeWidgetItem* child = top->child(c);
            if (passed && hasOptions(child))
                return child;
            passed = passed || child == item;
        }
    }
    return nullptr;
}

bool widgetConfigTreeWidget::hasNextPage() {
    return current_ ? findNextPage(current_) != nullptr : countPages() > 0;
}

void widgetConfigTreeWidget::selectFirstPage() {
    for (int r = 0; r < topLevelItemCount(); ++r) {
        QTreeWidgetItem* top = topLevelItem(r);
        if (hasOptions(top)) {
            selectItem(top);
            return;
        }
        top->setSelected(false);
        for (int c = 0; c < top->childCount(); ++c)
            if (hasOptions(top->child(c))) {
                selectItem(top->child(c));
                return;
            }
    }
}

void widgetConfigTreeWidget::selectNextPage() {
    if (!current_) {
        selectFirstPage();
        return;
    }
    QTreeWidgetItem* next = findNextPage(current_);
    current_->setSelected(false);
    if (next)
        selectItem(next);
}

bool widgetConfigTreeWidget::matchPath(QTreeWidgetItem* item, const std::string& path) {
    if (hasOptions(item) && itemConfigPath(item).toStdString() == path) {
        selectItem(item);
        return true;
    }
    for (int c = 0; c < item->childCount(); ++c)
        if (matchPath(item->child(c), path))
            return true;
    return false;
}

bool widgetConfigTreeWidget::selectConfigPath(const QString& path, const QString& rootName) {
    const std::string wanted = path.toStdString();
    for (int r = 0; r < topLevelItemCount(); ++r) {
        QTreeWidgetItem* top = topLevelItem(r);
        if (!rootName.isEmpty() && rawName(top) != rootName)
            continue;
        if (matchPath(top, wanted))
            return true;
    }
    return false;
}

void widgetConfigTreeWidget::clickSelected() {
    const QList<QTreeWidgetItem*> selected = selectedItems();
    if (!selected.isEmpty())
        itemClickedCT(selected.first(), 0);
}

void widgetConfigTreeWidget::clearAll() {
    clear();
    entries_.clear();
    current_ = nullptr;
}

std::vector<std::shared_ptr<kvOptions::kvOptDescriptors>> widgetConfigTreeWidget::configSets() const {
    std::vector<std::shared_ptr<kvOptions::kvOptDescriptors>> sets;
    sets.reserve(entries_.size());
    for (const entry_t& e : entries_)
        sets.push_back(e.configSet);
    return sets;
}

QString widgetConfigTreeWidget::itemPath(const std::string& ownerId, const std::string& pagePath,
                                         std::string& matched) {
    // Whole names only: "Decoders/Quilm-S7" holds "Decoders/Quilm-S7/Extra" but
    // not its sibling "Decoders/Quilm-S7-NMEA".
    const auto holdsPage = [&pagePath](const std::string& folder) {
        return pagePath.compare(0, folder.size(), folder) == 0 &&
               (pagePath.size() == folder.size() || pagePath[folder.size()] == '/');
    };
    QString result;
    for (const entry_t& entry : entries_) {
        if (!entry.configSet || !entry.root || entry.configSet->ownerId() != ownerId)
            continue;
        // A flattened tree's top-level folder is part of the path: another one's page is not its own.
        if (includeRootInPath_) {
            const std::string rootPath = itemConfigPath(entry.root).toStdString();
            if (!holdsPage(rootPath))
                continue;
            matched = rootPath;
        }
        result = entry.root->text(0);
        QTreeWidgetItem* at = entry.root;
        for (bool found = true; found;) {
            found = false;
            for (int c = 0; c < at->childCount(); ++c) {
                QTreeWidgetItem* child = at->child(c);
                const std::string path = itemConfigPath(child).toStdString();
                if (holdsPage(path)) {
                    matched = path;
                    result += "/" + child->text(0);
                    at = child;
                    found = true;
                    break;
                }
            }
        }
    }
    return result;
}

void widgetConfigTreeWidget::flattenRoots() {
    for (int r = topLevelItemCount() - 1; r >= 0; --r) {
        QTreeWidgetItem* root = topLevelItem(r);
        const entry_t* entry = entryOf(root);
        const auto configSet = entry ? entry->configSet : nullptr;
        for (int c = root->childCount() - 1; c >= 0; --c) {
            QTreeWidgetItem* child = root->takeChild(c);
            addTopLevelItem(child);
            if (configSet)
                entries_.push_back({configSet, child});
        }
        std::erase_if(entries_, [root](const entry_t& e) { return e.root == root; });
        delete takeTopLevelItem(indexOfTopLevelItem(root));
    }
    includeRootInPath_ = true;
    current_ = nullptr;
    if (topLevelItemCount() > 0) {
        sortItems(0, Qt::AscendingOrder);
        topLevelItem(0)->setSelected(true);
        itemClickedCT(topLevelItem(0), 0);
    }
}
