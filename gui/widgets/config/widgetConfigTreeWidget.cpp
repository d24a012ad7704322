#include "gui/widgets/config/widgetConfigTreeWidget.h"

#include "gui/guiUtils/translationInstaller.h"
#include "options/kvOptDescriptors.h"

#include <QCoreApplication>

namespace {

// Column 1 holds the raw (untranslated) name and is never shown.
constexpr int rawColumn = 1;

QString rawName(const QTreeWidgetItem* item) {
    return item->text(rawColumn);
}

QString translated(const std::string& context, const QString& text) {
    const QByteArray source = text.toUtf8();
    return QCoreApplication::translate(context.c_str(), source.constData());
}

} // namespace

widgetConfigTreeWidget::widgetConfigTreeWidget(QWidget* parent) : QTreeWidget(parent) {
    setColumnCount(2);
    setColumnHidden(rawColumn, true);
    setHeaderHidden(true);
    connect(this, &QTreeWidget::itemClicked, this, &widgetConfigTreeWidget::itemClickedCT);
}

widgetConfigTreeWidget::~widgetConfigTreeWidget() = default;

void widgetConfigTreeWidget::addConfigSet(std::shared_ptr<kvOptions::kvOptDescriptors> configSet) {
    if (!configSet)
        return;
    setSelectionMode(QAbstractItemView::SingleSelection);
    configSet->sort(true);
    const auto guard = configSet->lockRead();
    std::string lastPage;
    QTreeWidgetItem* root = nullptr;
    for (const auto& d : configSet->descriptors()) {
        if (!d || d->page() == lastPage)
            continue;
        lastPage = d->page();
        const std::string context = d->ownerClass().empty() ? configSet->ownerClass() : d->ownerClass();
        if (!root) {
            root = new QTreeWidgetItem();
            const QString id = QString::fromStdString(configSet->ownerId());
            const dt::trString title = configSet->title();
            root->setText(0, title.isEmpty() ? translated(context, id) : trStringToQString(title));
            root->setText(rawColumn, id);
            addTopLevelItem(root);
            entries_.push_back({configSet, root});
        }
        QTreeWidgetItem* at = root;
        for (const QString& part : QString::fromStdString(lastPage).split('/', Qt::KeepEmptyParts)) {
            QTreeWidgetItem* child = nullptr;
            for (int i = 0; i < at->childCount() && !child; ++i)
                if (rawName(at->child(i)) == part)
                    child = at->child(i);
            if (!child) {
                QString shown = translated(context, part);
                if (shown == part)
                    shown = translated(configSet->ownerClass(), part);
                child = new QTreeWidgetItem(at);
                child->setText(0, shown);
                child->setText(rawColumn, part);
            }
            at = child;
        }
    }
    sortItems(0, Qt::AscendingOrder);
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
    std::string path;
    const entry_t* entry = entryOf(getParentAndPath(item, path));
    return entry && entry->configSet->countOnPage(path) > 0;
}

void widgetConfigTreeWidget::itemClickedCT(QTreeWidgetItem* item, int) {
    if (current_)
        current_->setSelected(false);
    current_ = item;
    std::string path;
    const entry_t* entry = entryOf(getParentAndPath(item, path));
    if (entry && !path.empty())
        emit onSelectConfigDir(entry->configSet, path);
}

void widgetConfigTreeWidget::selectItem(QTreeWidgetItem* item) {
    if (!item)
        return;
    for (QTreeWidgetItem* up = item->parent(); up; up = up->parent())
        up->setExpanded(true);
    item->setSelected(true);
    itemClickedCT(item, 0);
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
