#include "gui/widgets/textViews/logsAndDebugs/makeLogReportDialog.h"

#include "appCore/kvApplication.h"
#include "debugging/logFilesSearcher.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/fileChooser.h"
#include "gui/guiUtils/guiLogGroups.h"
#include "gui/guiUtils/msgBox.h"
#include "gui/widgets/textViews/logsAndDebugs/logWindowFrame.h"
#include "utilities/pathUtils.h"
#include "utilities/timeUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <algorithm>
#include <QItemSelection>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

KV_USE_LOG_GROUP(guiLog::mainWindow);

namespace {

// Hidden data in column 0: the run id of a run item, path and size of a file item.
constexpr int runIdRole = Qt::UserRole + 1;
constexpr int pathRole = Qt::UserRole + 2;
constexpr int sizeRole = Qt::UserRole + 3;

// Groups taken per tick, and the tick intervals: quick while groups keep coming, slow when idle.
constexpr int groupsPerTick = 4;
constexpr int firstTickMs = 20;
constexpr int busyTickMs = 10;
constexpr int idleTickMs = 200;

constexpr const char* zipSuffix = "zip";

} // namespace

makeLogReportDialog::makeLogReportDialog(kvApp::kvApplication& application, QWidget* parent)
    : QDialog(parent), app_(application), searcher_(application.getLogFilesSearcher()) {
    logWindowFrame::apply(*this, tr("Make log report..."));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Finded report elements"), this));
    auto* row = new QHBoxLayout;
    listRow_ = row;
    layout->addLayout(row);

    tree_ = new QTreeWidget(this);
    tree_->setColumnCount(columnCount);
    tree_->setHeaderLabels({tr("File name"), tr("File size"), tr("File information"), tr("Date-time")});
    tree_->setSortingEnabled(true);
    tree_->sortByColumn(colDateTime, Qt::DescendingOrder);
    // No column narrower than its title, in any language.
    for (int column = 0; column < columnCount; ++column)
        tree_->header()->resizeSection(
            column, std::max(tree_->header()->sectionSize(column), tree_->header()->sectionSizeHint(column)));
    fitTreeWidth();
    // Every click toggles a file in or out of the report.
    tree_->setSelectionMode(QAbstractItemView::MultiSelection);
    tree_->setSelectionBehavior(QAbstractItemView::SelectRows);
    row->addWidget(tree_, 60);

    auto* panel = new QWidget(this);
    auto* side = new QVBoxLayout(panel);
    side->setContentsMargins(0, 0, 0, 0);
    row->addWidget(panel, 20);

    auto* status = new QGroupBox(tr("Report status"), panel);
    auto* statusLayout = new QVBoxLayout(status);
    filesStatus_ = new QLabel(status);
    sizeStatus_ = new QLabel(status);
    statusLayout->addWidget(filesStatus_);
    statusLayout->addWidget(sizeStatus_);
    side->addWidget(status, 0, Qt::AlignTop);

    auto* config = new QGroupBox(tr("Report config"), panel);
    auto* configLayout = new QVBoxLayout(config);
    includeConfig_ = new QCheckBox(tr("Include config file"), config);
    includeConfig_->setChecked(true);
    compression_ = new QComboBox(config);
    compression_->addItems({tr("No compression"), tr("Fast compression"), tr("Max compression")});
    const int entryHeight = static_cast<int>(1.1 * DesignConfig::instance().itemHeight + 2);
    for (int i = 0; i < compression_->count(); ++i)
        compression_->setItemData(i, QSize(50, entryHeight), Qt::SizeHintRole);
    compression_->setCurrentIndex(maxCompression);
    configLayout->addWidget(includeConfig_);
    configLayout->addWidget(compression_);
    side->addWidget(config, 0, Qt::AlignTop);

    side->addWidget(new QLabel(tr("Problem description:"), panel));
    problem_ = new QPlainTextEdit(panel);
    problem_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);
    side->addWidget(problem_);
    auto* exportButton = new QPushButton(tr("Export"), panel);
    auto* closeButton = new QPushButton(tr("Close"), panel);
    side->addWidget(exportButton);
    side->addWidget(closeButton);

    connect(&timer_, &QTimer::timeout, this, &makeLogReportDialog::updateFoundElements);
    timer_.start(firstTickMs);
    if (searcher_)
        searcher_->start();

    connect(tree_->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &makeLogReportDialog::selectionChanged);
    connect(includeConfig_, &QCheckBox::clicked, this, &makeLogReportDialog::updateStatus);
    updateStatus();
    connect(exportButton, &QPushButton::clicked, this, &makeLogReportDialog::startExport);
    connect(closeButton, &QPushButton::clicked, this, &QDialog::close);
}

makeLogReportDialog::~makeLogReportDialog() = default;

QString makeLogReportDialog::sizeText(uint64_t bytes) {
    if (bytes < 1024)
        return tr("%1 Bytes").arg(bytes);
    if (bytes < 1048576)
        return tr("%1 kB").arg(bytes >> 10);
    return tr("%1 MB").arg(bytes >> 20);
}

QString makeLogReportDialog::fileInformation(const logFileEntry_t& file, const logRunGroup_t& group) {
    switch (file.kind) {
    case lfkOther:
        return tr("Unknown file type");
    case lfkHardwareLog:
        return tr("Binary hardware log");
    case lfkNativeData:
        if (group.launchTime > 1)
            return tr("Telemetry data, %1km, %2")
                .arg(QString::number(group.toHeight / 1000.0, 'f', 1),
                     QString::fromStdString(kvUtils::timeFormat("%d-%m-%Y %H:%M:%S", group.launchTime)));
        return tr("Telemetry data");
    case lfkTextLog:
        return tr("Text log file");
    }
    return QString();
}

bool makeLogReportDialog::runStartMs(const std::string& runId, int64_t& startMs) {
    const QStringList parts = QString::fromStdString(runId).split('_', Qt::KeepEmptyParts);
    if (parts.size() != 3)
        return false;
    bool ok = false;
    startMs = parts[1].toLongLong(&ok);
    return ok;
}

void makeLogReportDialog::selectionChanged(const QItemSelection&, const QItemSelection&) {
    updateStatus();
}

QTreeWidgetItem* makeLogReportDialog::runItem(const logRunGroup_t& group) {
    const QString runId = QString::fromStdString(group.runId);
    int64_t startMs = 0;
    const bool dated = runStartMs(group.runId, startMs);
    const QString caption = dated ? tr("SW run at %1")
                                        .arg(QString::fromStdString(kvUtils::timeFormat(
                                            "%d.%m.%Y %H-%M-%S", static_cast<double>(startMs / 1000))))
                                  : QString();

    QTreeWidgetItem* item = nullptr;
    for (int i = 0; i < tree_->topLevelItemCount() && !item; ++i)
        if (tree_->topLevelItem(i)->data(colName, runIdRole).toString() == runId)
            item = tree_->topLevelItem(i);
    if (item) {
        item->setText(colName, caption);
    } else {
        item = new QTreeWidgetItem(QStringList{caption});
        item->setData(colName, runIdRole, runId);
        // A run is a heading: only its files can be chosen.
        item->setFlags(Qt::ItemIsEnabled);
        if (dated)
            item->setData(colDateTime, Qt::DisplayRole, QDateTime::fromSecsSinceEpoch(startMs / 1000));
        tree_->addTopLevelItem(item);
    }

    uint64_t total = 0;
    for (size_t i = 0; i < group.files.size(); ++i) {
        const logFileEntry_t& file = group.files[i];
        QTreeWidgetItem* child =
            static_cast<int>(i) < item->childCount() ? item->child(static_cast<int>(i)) : nullptr;
        if (!child) {
            child = new QTreeWidgetItem(QStringList{QString(), QString(), QString()});
            child->setFlags(Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsEnabled);
            item->addChild(child);
        }
        child->setData(colName, pathRole, QString::fromStdString(file.path));
        child->setData(colName, sizeRole, QVariant::fromValue<qulonglong>(file.size));
        child->setText(colName, QString::fromStdString(kvUtils::fileNameOfPath(file.path)));
        child->setText(colSize, sizeText(file.size));
        child->setText(colInformation, fileInformation(file, group));
        total += file.size;
    }
    item->setText(colSize, sizeText(total));
    // A run the operator collapsed opens again whenever its files change.
    item->setExpanded(true);
    return item;
}

void makeLogReportDialog::fitTreeWidth() {
    // The list never narrower than its columns' texts, so that none is cut at
    // the view's edge (a date in a long form under some locales), up to two
    // thirds of the screen; the window widens with it. The last column
    // stretches over the rest: its texts count, not its width.
    const QHeaderView& header = *tree_->header();
    const int last = header.count() - 1;
    int columns = 0;
    for (int column = 0; column < last; ++column)
        columns += header.isSectionHidden(column) ? 0 : header.sectionSize(column);
    // Public in the base view only.
    columns += std::max(static_cast<const QAbstractItemView*>(tree_)->sizeHintForColumn(last),
                        header.sectionSizeHint(last));
    const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    const int most = screen ? screen->availableGeometry().width() * 2 / 3 : columns;
    const int wanted = columns + 2 * tree_->frameWidth() +
                       tree_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, tree_);
    tree_->setMinimumWidth(std::min(wanted, most));
    // The window's own least size is set, so its layout does not raise it;
    // the row's least width is reckoned anew with the list's.
    if (listRow_)
        listRow_->invalidate();
    if (QLayout* whole = layout()) {
        whole->invalidate();
        setMinimumWidth(std::max(logWindowFrame::minimumWidth, whole->totalMinimumSize().width()));
    }
}

void makeLogReportDialog::updateFoundElements() {
    bool changed = false;
    // A run listed already gets files as the search finds them: the columns
    // widen to every text shown, and keep a width the operator gave them.
    const auto fitColumns = [&] {
        if (!changed)
            return;
        updateStatus();
        QHeaderView& header = *tree_->header();
        for (int column = colName; column <= colDateTime; ++column) {
            const int kept = header.sectionSize(column);
            tree_->resizeColumnToContents(column);
            if (header.sectionSize(column) < kept)
                header.resizeSection(column, kept);
        }
        fitTreeWidth();
    };
    for (int n = 0; n < groupsPerTick; ++n) {
        logRunGroup_t group;
        if (!searcher_ || !searcher_->nextChangedGroup(group, lastChange_)) {
            timer_.setInterval(idleTickMs);
            fitColumns();
            return;
        }
        runItem(group);
        changed = true;
    }
    timer_.setInterval(busyTickMs);
    fitColumns();
}

void makeLogReportDialog::updateStatus() {
    exportList_.clear();
    uint64_t count = 0;
    uint64_t total = 0;
    if (includeConfig_->isChecked()) {
        const std::string config = app_.makeConfigurationPath(false);
        total = static_cast<uint64_t>(std::max<int64_t>(0, kvUtils::fileSize(config)));
        exportList_.push_back(config);
        count = 1;
    }
    // The files chosen; while none is, every file listed: the totals then
    // count the files the operator sees, and the report holds them.
    QList<QTreeWidgetItem*> files = tree_->selectedItems();
    if (files.isEmpty())
        for (int run = 0; run < tree_->topLevelItemCount(); ++run)
            for (int file = 0; file < tree_->topLevelItem(run)->childCount(); ++file)
                files << tree_->topLevelItem(run)->child(file);
    for (QTreeWidgetItem* item : files) {
        const QVariant path = item->data(colName, pathRole);
        if (!path.isValid())
            continue;
        exportList_.push_back(path.toString().toStdString());
        ++count;
        total += item->data(colName, sizeRole).toULongLong();
    }
    filesStatus_->setText(tr("Total files: %1").arg(count));
    sizeStatus_->setText(tr("Total size: %1").arg(sizeText(total)));
}

void makeLogReportDialog::startExport() {
    if (exportList_.empty() || !searcher_)
        return;
    QString name = fileChooser::saveFile(this, tr("Zip archive"), tr("zip file (*.zip)"));
    if (name.isEmpty())
        return;
    if (!QFileInfo::exists(name) && QFileInfo(name).suffix() != zipSuffix) {
        name += QString(".") + zipSuffix;
        // The file dialog asked about the name typed, not about this one.
        if (QFileInfo::exists(name) &&
            msgBox::create(this)->question(
                this, tr("Zip archive"),
                tr("File %1 already exists.\r\nDo you want to replace it?").arg(name),
                msgBox::Yes | msgBox::No, msgBox::No) != msgBox::Yes)
            return;
    }
    // Logged here, not at each status update: the listing updates it many times over.
    for (const std::string& file : exportList_)
        KVLOGO_I << "Report file: " << file;
    const std::string target = kvUtils::toBackslashPath(QFile::encodeName(name).toStdString());
    searcher_->makeReport(exportList_, target, static_cast<uint8_t>(compression_->currentIndex()),
                          problem_->toPlainText().toStdString());
}
