#include "gui/widgets/textViews/archive/qArchiveTreeWidget.h"

#include "archive/archiveController.h"
#include "dataContainers/telemetryDataClass.h"
#include "utilities/timeUtils.h"

#include <QCoreApplication>
#include <QHeaderView>

namespace {

QTreeWidgetItem* childWith(QTreeWidgetItem* parent, int role, int value) {
    for (int i = 0; i < parent->childCount(); ++i)
        if (parent->child(i)->data(0, role).toInt() == value)
            return parent->child(i);
    return nullptr;
}

} // namespace

QArchiveTreeWidget::QArchiveTreeWidget(kvApp::kvApplication& application, archive::archiveController* archive,
                                       QWidget* parent)
    : QTreeWidget(parent), app_(application), archive_(archive) {
    setHeaderHidden(true);
    connect(this, &QTreeWidget::itemClicked, this, &QArchiveTreeWidget::itemClickedCT);
}

QString QArchiveTreeWidget::monthName(int month) {
    static const char* const names[] = {QT_TRANSLATE_NOOP("QArchiveTreeWidget", "January"),
                                        QT_TRANSLATE_NOOP("QArchiveTreeWidget", "February"),
                                        QT_TRANSLATE_NOOP("QArchiveTreeWidget", "March"),
                                        QT_TRANSLATE_NOOP("QArchiveTreeWidget", "April"),
                                        QT_TRANSLATE_NOOP("QArchiveTreeWidget", "May"),
                                        QT_TRANSLATE_NOOP("QArchiveTreeWidget", "June"),
                                        QT_TRANSLATE_NOOP("QArchiveTreeWidget", "July"),
                                        QT_TRANSLATE_NOOP("QArchiveTreeWidget", "August"),
                                        QT_TRANSLATE_NOOP("QArchiveTreeWidget", "September"),
                                        QT_TRANSLATE_NOOP("QArchiveTreeWidget", "October"),
                                        QT_TRANSLATE_NOOP("QArchiveTreeWidget", "November"),
                                        QT_TRANSLATE_NOOP("QArchiveTreeWidget", "December")};
    if (month < 1 || month > 12)
        return QString();
    return QCoreApplication::translate("QArchiveTreeWidget", names[month - 1]);
}

void QArchiveTreeWidget::itemClickedCT(QTreeWidgetItem* item, int) {
    if (!item)
        return;
    lastClicked_ = item;
    if (QTreeWidgetItem* year = item->parent())
        emit itemSelected(year->data(0, yearRole).toInt(), item->data(0, monthRole).toInt());
    else
        emit itemSelected(item->data(0, yearRole).toInt(), -1);
}

void QArchiveTreeWidget::refresh() {
    archive::archiveController* controller = archive_;
    if (!controller)
        return;
    if (topLevelItemCount() == 0) {
        auto* all = new QTreeWidgetItem(QStringList(tr("All records")));
        all->setData(0, yearRole, -1);
        addTopLevelItem(all);
    }
    // Entries come mostly grouped by month: the last pair found is tried first.
    QTreeWidgetItem* yearItem = nullptr;
    QTreeWidgetItem* monthItem = nullptr;
    const int count = controller->getEntriesCount();
    for (int i = 0; i < count; ++i) {
        const archive::archEntry_t entry = controller->getEntryByIndex(i);
        if ((entry.loadStatus != archive::partial && entry.loadStatus != archive::full) || !entry.data)
            continue;
        kvUtils::timeParts_t parts;
        if (!kvUtils::timeToParts(entry.data->flyBeginTime(), parts))
            continue;
        if (monthItem && yearItem->data(0, yearRole).toInt() == parts.year &&
            monthItem->data(0, monthRole).toInt() == parts.month)
            continue;
        yearItem = nullptr;
        for (int t = 0; t < topLevelItemCount() && !yearItem; ++t)
            if (topLevelItem(t)->data(0, yearRole).toInt() == parts.year)
                yearItem = topLevelItem(t);
        if (!yearItem) {
            yearItem = new QTreeWidgetItem(QStringList(QString::number(parts.year)));
            yearItem->setData(0, yearRole, static_cast<int>(parts.year));
            addTopLevelItem(yearItem);
        }
        monthItem = childWith(yearItem, monthRole, parts.month);
        if (!monthItem) {
            monthItem = new QTreeWidgetItem(QStringList(monthName(parts.month)));
            monthItem->setData(0, monthRole, static_cast<int>(parts.month));
            yearItem->addChild(monthItem);
        }
    }
    if (topLevelItemCount() > 0 && !lastClicked_) {
        QTreeWidgetItem* all = topLevelItem(0);
        setCurrentItem(all);
        itemClickedCT(all, 0);
    }
}
