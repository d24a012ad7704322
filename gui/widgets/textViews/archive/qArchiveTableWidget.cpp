#include "gui/widgets/textViews/archive/qArchiveTableWidget.h"

#include "appCore/kvApplication.h"
#include "archive/archiveController.h"
#include "gui/guiUtils/translationInstaller.h"
#include "gui/guiUtils/wrappingItemDelegate.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "options/kvOptionsHolder.h"
#include "utilities/numberText.h"

#include <QEvent>
#include <QHeaderView>

#include <algorithm>

namespace {

constexpr int columns = 3;
constexpr double rowHeightFactor = 0.7;
// The widest usual text of each column, and the room a cell keeps around its text.
const char* const widestTexts[] = {"0000", "00.00.0000 00.00.00", ""};
constexpr int cellTextMargin = 16;

QString kilometres(double metres) {
    return QString::fromStdString(kvUtils::fixedText(metres / 1000.0, 1));
}

QString twoDigits(int value) {
    return QString("%1").arg(value, 2, 10, QChar('0'));
}

} // namespace

QArchiveTableWidget::QArchiveTableWidget(kvApp::kvApplication& application, archive::archiveController* archive,
                                         QWidget* parent)
    : QTableWidget(parent), app_(application), archive_(archive) {
    for (int column = 0; column < columns; ++column)
        insertColumn(column);
    auto* vertical = new QHeaderView(Qt::Vertical, this);
    setVerticalHeader(vertical);
    vertical->hide();
    auto* horizontal = new QHeaderView(Qt::Horizontal, this);
    setHorizontalHeader(horizontal);
    horizontal->setStretchLastSection(true);

    setHorizontalHeaderItem(0, new QTableWidgetItem(tr("##")));
    setHorizontalHeaderItem(1, new QTableWidgetItem(tr("Date/time")));
    setHorizontalHeaderItem(2, new QTableWidgetItem(tr("Description")));
    vertical->setDefaultSectionSize(static_cast<int>(vertical->defaultSectionSize() * rowHeightFactor));

    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);

    widthStored_.assign(static_cast<size_t>(horizontal->count()), false);
    if (const auto options = app_.getOptions()) {
        const int sections = horizontal->count();
        for (int i = 0; i < sections; ++i) {
            const int64_t stored = options->getLLong(columnWidthKey + kvUtils::integerText(i), int64_t{-1});
            widthStored_[static_cast<size_t>(i)] = stored > 0;
            setColumnWidth(i, stored > 0 ? static_cast<int>(stored) : defaultColumnWidth(i));
        }
    }
    connect(horizontal, &QHeaderView::sectionResized, this, &QArchiveTableWidget::colResized);
    // A description wider than its column goes on over more lines, not behind an ellipsis.
    setItemDelegateForColumn(2, new wrappingItemDelegate(this));
    setWordWrap(true);
    connect(horizontal, &QHeaderView::sectionResized, this, &QArchiveTableWidget::fitRows);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this,
            &QArchiveTableWidget::currentChanged2);
}

int QArchiveTableWidget::defaultColumnWidth(int column) const {
    // Made before a layout gave it its width, the table is narrow: its share
    // alone would leave the first columns too narrow to read.
    const int share = width() / std::max(1, horizontalHeader()->count());
    const int text =
        column >= 0 && column < columns
            ? fontMetrics().horizontalAdvance(QString::fromLatin1(widestTexts[column])) + cellTextMargin
            : 0;
    return std::max({share, text, horizontalHeader()->sectionSizeHint(column)});
}

void QArchiveTableWidget::currentChanged2(const QModelIndex& current, const QModelIndex&) {
    currCellChanged(current.row(), -1);
}

void QArchiveTableWidget::currCellChanged(int row, int) {
    const QTableWidgetItem* first = item(row, 0);
    if (!first)
        return;
    selectFile(first->data(fileNameRole).toString().toStdString());
}

void QArchiveTableWidget::selectFile(const std::string& fileName) {
    if (fileName == selectedFile_)
        return;
    selectedFile_ = fileName;
    emit tableFileSelected(selectedFile_);
}

void QArchiveTableWidget::fitUnsizedColumns() {
    fittingColumns_ = true;
    const int last = horizontalHeader()->count() - 1;
    for (int column = 0; column < last; ++column)
        if (!widthStored_[static_cast<size_t>(column)])
            setColumnWidth(column, std::max(columnWidth(column), sizeHintForColumn(column)));
    fittingColumns_ = false;
}

void QArchiveTableWidget::fitRows() {
    // New heights may bring or take away the scroll bar, which resizes the
    // last column within this call: fitted again to the width it leaves.
    if (fittingRows_) {
        rowsStale_ = true;
        return;
    }
    fittingRows_ = true;
    for (int pass = 0; pass < 3; ++pass) {
        rowsStale_ = false;
        resizeRowsToContents();
        if (!rowsStale_)
            break;
    }
    fittingRows_ = false;
}

bool QArchiveTableWidget::viewportEvent(QEvent* event) {
    const bool handled = QTableWidget::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        fitRows();
    return handled;
}

void QArchiveTableWidget::colResized(int logicalIndex, int, int newSize) {
    if (fittingColumns_)
        return;
    if (logicalIndex >= 0 && static_cast<size_t>(logicalIndex) < widthStored_.size())
        widthStored_[static_cast<size_t>(logicalIndex)] = true;
    if (const auto options = app_.getOptions())
        options->setLLong(columnWidthKey + kvUtils::integerText(logicalIndex), newSize);
}

void QArchiveTableWidget::setFilter(int year, int month) {
    yearFilter_ = year;
    monthFilter_ = month;
    setRowCount(0);
    rows_.clear();
    selectedFile_.clear();
    refresh();
}

void QArchiveTableWidget::setCellText(int row, int column, const QString& text) {
    QTableWidgetItem* cell = item(row, column);
    if (!cell)
        setItem(row, column, cell = new QTableWidgetItem);
    cell->setText(text);
    cell->setToolTip(text);
}

bool QArchiveTableWidget::passesFilter(const archive::archEntry_t& entry) const {
    const bool loaded = entry.loadStatus == archive::partial || entry.loadStatus == archive::full;
    if (yearFilter_ > 0)
        return loaded && entry.flyBeginParts.year == yearFilter_ &&
               (monthFilter_ <= 0 || entry.flyBeginParts.month == monthFilter_);
    return monthFilter_ <= 0 || (loaded && entry.flyBeginParts.month == monthFilter_);
}

int QArchiveTableWidget::rowOf(const std::string& fileName) {
    if (const auto found = rows_.find(fileName); found != rows_.end())
        return found->second;
    const int row = rowCount();
    insertRow(row);
    auto* first = new QTableWidgetItem(QString::number(row + 1));
    first->setData(fileNameRole, QString::fromStdString(fileName));
    setItem(row, 0, first);
    rows_.emplace(fileName, row);
    return row;
}

void QArchiveTableWidget::refresh() {
    archive::archiveController* controller = archive_;
    if (!controller)
        return;
    for (const archive::archEntry_t& entry : controller->getSortedEntries()) {
        if (!passesFilter(entry))
            continue;
        const int row = rowOf(entry.fileName);
        const bool loaded = entry.loadStatus == archive::partial || entry.loadStatus == archive::full;
        if (entry.loadStatus == archive::loading)
            setCellText(row, 1, tr("Loading..."));
        else if (entry.loadStatus == archive::failed)
            setCellText(row, 1, tr("Loading error"));
        else if (loaded && yearFilter_ <= 0 && entry.flyBeginTime < 1) {
            setCellText(row, 1, tr("Wrong data"));
            continue;
        }
        if (!entry.data) {
            // Which file is broken is all there is to tell of it.
            setCellText(row, 2,
                        entry.loadStatus == archive::failed ? QString::fromStdString(entry.fileName) : QString());
            continue;
        }
        const kvUtils::timeParts_t& t = entry.flyBeginParts;
        if (meteoSession::sessionAttributes(*entry.data).fo_flyTimeBeginOfDay() < 0)
            setCellText(row, 1, tr("%1.%2.%3").arg(int{t.day}).arg(int{t.month}).arg(int{t.year}));
        else
            setCellText(
                row, 1,
                tr("%1.%2.%3 %4.%5.%6")
                    .arg(twoDigits(t.day), twoDigits(t.month))
                    .arg(int{t.year}, 4, 10, QChar('0'))
                    .arg(twoDigits(t.hour), twoDigits(t.minute), twoDigits(static_cast<int>(t.seconds))));
        setCellText(row, 2, summaryText(*entry.data));
    }
    fitUnsizedColumns();
    fitRows();
    if (rowCount() > 0 && selectedFile_.empty()) {
        selectRow(0);
        // Row 0 may have been current already, which announces nothing.
        if (selectedFile_.empty())
            currCellChanged(0, -1);
    }
}

QString QArchiveTableWidget::summaryText(meteoSession::telemetryDataClass& data) {
    const meteoSession::sessionAttributes attributes(data);
    QString text;
    const auto append = [&text](const QString& part) {
        if (!text.isEmpty())
            text += ", ";
        text += part;
    };
    if (const double to = attributes.fo_toHeight(); to > 0) {
        const double from = attributes.fo_fromHeight();
        append(from > 0 ? tr("%1km-%2km").arg(kilometres(from), kilometres(to))
                        : tr("%1km").arg(kilometres(to)));
    }
    if (const double flyTime = attributes.fo_flyTime(); flyTime > 0) {
        const auto t = static_cast<int64_t>(flyTime);
        append(tr("(%1h%2m%3s)")
                   .arg(twoDigits(static_cast<int>(t / 3600)), twoDigits(static_cast<int>((t / 60) % 60)),
                        twoDigits(static_cast<int>(t % 60))));
    }
    if (const double distance = attributes.fo_distance(); distance > 0)
        append(tr("[%1km]").arg(kilometres(distance)));
    QString cause = trStringToQString(kvBaseTypes::flyCompletionCodeText(attributes.flyEndCause()));
    if (const std::string free = attributes.flyEndText(); !free.empty())
        cause += " (" + QString::fromStdString(free) + ")";
    append(cause);
    return text;
}
