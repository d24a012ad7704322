#include "gui/widgets/guiWidgets/drawnings/userDrawningsEditor.h"

#include "appCore/kvApplication.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/qStyleBoxes.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryColumns.h"
#include "dataContainers/telemetryDataClass.h"
#include "options/kvOptionsHolder.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr int defaultWidth = 850;
constexpr int defaultHeight = 350;
constexpr int leastEditorWidth = 600;
constexpr int leastEditorHeight = 300;
// The dialog widens for the axis names chosen up to this many average
// characters wide (with the colour and line columns, short of a 1280-pixel
// screen in either language).
constexpr int axisNameChars = 40;
constexpr int axisProbeWidth = 1000;

std::shared_ptr<kvOptions::kvOptionsHolder> appOptions(const meteoSession::MeteoSessionController* session) {
    kvApp::kvApplication* app = session ? session->getApp() : nullptr;
    return app ? app->getOptions() : nullptr;
}

} // namespace

userDrawningsEditor::userDrawningsEditor(QWidget* parent,
                                         std::shared_ptr<meteoSession::MeteoSessionController> session)
    : QDialog(parent), ownerSession(std::move(session)) {
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setMinimumSize(leastEditorWidth, leastEditorHeight);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(tr("Name"), this));
    nameEdit = new QLineEdit(this);
    layout->addWidget(nameEdit);
    layout->addWidget(new QLabel(tr("Charts"), this));

    seriesToolBar = new QToolBar(this);
    seriesToolBar->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    QAction* add = seriesToolBar->addAction(QIcon(":/images/add256.png"), tr("Add"));
    QAction* remove = seriesToolBar->addAction(QIcon(":/images/remove128.png"), tr("Delete"));
    layout->addWidget(seriesToolBar);

    seriesTable = new QTableWidget(this);
    seriesTable->setColumnCount(4);
    seriesTable->verticalHeader()->hide();
    // The colour and line columns as wide as their boxes' texts (see
    // fitBoxColumns); the axis columns share the rest.
    seriesTable->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    seriesTable->horizontalHeader()->setSectionResizeMode(2, QHeaderView::Fixed);
    seriesTable->horizontalHeader()->setSectionResizeMode(3, QHeaderView::Fixed);
    layout->addWidget(seriesTable);

    auto* buttons = new QHBoxLayout;
    buttons->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto* ok = new QPushButton(tr("OK"), this);
    auto* cancel = new QPushButton(tr("Cancel"), this);
    ok->setMinimumWidth(100);
    cancel->setMinimumWidth(100);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    int64_t w = defaultWidth;
    int64_t h = defaultHeight;
    if (auto options = appOptions(ownerSession.get())) {
        w = options->getLLong(widthKey, int64_t{defaultWidth});
        h = options->getLLong(heightKey, int64_t{defaultHeight});
    }
    resize(static_cast<int>(w), static_cast<int>(h));

    connect(add, &QAction::triggered, this, [this] {
        const int row = seriesTable->rowCount();
        seriesTable->setRowCount(row + 1);
        addSeriesRow(row, userDrawningSeries_t{"tmprf", "hphef", 0, 1.0, 1});
    });
    connect(remove, &QAction::triggered, this, [this] {
        const int row = seriesTable->currentRow();
        if (row >= 0)
            seriesTable->removeRow(row);
    });
    connect(ok, &QPushButton::clicked, this, [this] {
        if (definition)
            writeBack(*definition);
        accepted = true;
        close();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::close);
}

userDrawningsEditor::~userDrawningsEditor() = default;

bool userDrawningsEditor::editDefinition(userDrawning_t& d) {
    setWindowTitle(d.uid.empty() ? tr("Add drawning") : tr("Edit drawning"));
    definition = &d;
    accepted = false;
    fill(d);
    exec();
    storeSize();
    definition = nullptr;
    return accepted;
}

void userDrawningsEditor::storeSize() {
    if (auto options = appOptions(ownerSession.get())) {
        options->setLLong(widthKey, width());
        options->setLLong(heightKey, height());
    }
}

void userDrawningsEditor::fill(const userDrawning_t& d) {
    seriesTable->clear();
    seriesTable->setHorizontalHeaderLabels({tr("X axis"), tr("Y axis"), tr("Color"), tr("Line")});
    seriesTable->setRowCount(static_cast<int>(d.series.size()));
    for (size_t i = 0; i < d.series.size(); ++i)
        addSeriesRow(static_cast<int>(i), d.series[i]);
    nameEdit->setText(QString::fromStdString(d.name));
}

void userDrawningsEditor::addSeriesRow(int row, const userDrawningSeries_t& series) {
    for (const auto& [column, code] : {std::pair{0, &series.xCode}, std::pair{1, &series.yCode}}) {
        QComboBox* chooser = columnChooser(*code);
        seriesTable->setCellWidget(row, column, chooser);
        // A longer name chosen widens the dialog's least width.
        connect(chooser, &QComboBox::currentTextChanged, this, [this] {
            if (isVisible())
                fitBoxColumns();
        });
    }
    auto* colour = new QColorBox;
    colour->setCurrentColorIndex(static_cast<unsigned>(series.colorIndex));
    seriesTable->setCellWidget(row, 2, colour);
    auto* line = new QLineTypeBox;
    line->setCurrentLineType(lineType_t{series.lineWidth, series.lineStyle});
    seriesTable->setCellWidget(row, 3, line);
    if (isVisible())
        fitBoxColumns();
}

void userDrawningsEditor::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fitBoxColumns();
}

void userDrawningsEditor::fitBoxColumns() {
    // The view gives a cell's widget the cell less the style's text margin on
    // either side; the size hints are final once the boxes have their style.
    const int margins =
        2 * (seriesTable->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, seriesTable) + 1);
    int fixedColumns = 0;
    for (int column : {2, 3}) {
        int wanted = 0;
        for (int row = 0; row < seriesTable->rowCount(); ++row)
            if (QWidget* box = seriesTable->cellWidget(row, column)) {
                box->ensurePolished();
                wanted = std::max(wanted, box->sizeHint().width());
            }
        if (wanted > 0)
            seriesTable->horizontalHeader()->resizeSection(column, wanted + margins + 1);
        fixedColumns += seriesTable->columnWidth(column);
    }
    // The axis columns share the rest: the dialog's least width leaves each
    // the room of the longest name chosen in them.
    int axis = 0;
    for (int row = 0; row < seriesTable->rowCount(); ++row)
        for (int column : {0, 1})
            if (auto* box = qobject_cast<QComboBox*>(seriesTable->cellWidget(row, column)))
                axis = std::max(axis, axisBoxWidth(*box) + margins + 1);
    const QMargins outer = layout()->contentsMargins();
    const int table = 2 * axis + fixedColumns + 2 * seriesTable->frameWidth() +
                      seriesTable->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, seriesTable);
    setMinimumWidth(std::max(leastEditorWidth, table + outer.left() + outer.right()));
}

int userDrawningsEditor::axisBoxWidth(QComboBox& box) {
    box.ensurePolished();
    // What the style takes of a box's width for its frame and arrow.
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.editable = false;
    option.frame = box.hasFrame();
    option.rect = QRect(0, 0, axisProbeWidth, box.sizeHint().height());
    const int chrome =
        axisProbeWidth -
        box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box).width();
    // The style writes the name a pixel inside its field on either side; a
    // name longer than the usual ones shows whole in the tool tip only.
    const QFontMetrics metrics = box.fontMetrics();
    const int name =
        std::min(metrics.horizontalAdvance(box.currentText()), axisNameChars * metrics.averageCharWidth());
    return name + 2 + chrome;
}

QComboBox* userDrawningsEditor::columnChooser(const std::string& code) const {
    auto* chooser = new QComboBox;
    auto table = ownerSession ? ownerSession->getTelemetryData() : nullptr;
    if (!table)
        return chooser;
    const auto lock = table->lockRead();
    const int itemHeight = static_cast<int>(DesignConfig::instance().itemHeight * 1.1 + 2);
    for (const auto& field : table->telemetry().allDescriptors()) {
        chooser->addItem(QCoreApplication::translate(meteoSession::columnCaptionContext, field.caption.c_str()),
                         QString::fromStdString(field.code));
        chooser->setItemData(chooser->count() - 1, QSize(50, itemHeight), Qt::SizeHintRole);
        if (field.code == code)
            chooser->setCurrentIndex(chooser->count() - 1);
    }
    // A column's name may not fit the axis column: the tool tip holds it whole.
    chooser->setToolTip(chooser->currentText());
    connect(chooser, &QComboBox::currentTextChanged, chooser, &QWidget::setToolTip);
    return chooser;
}

void userDrawningsEditor::writeBack(userDrawning_t& d) const {
    const int rows = seriesTable->rowCount();
    d.series.resize(static_cast<size_t>(rows));
    for (int row = 0; row < rows; ++row) {
        userDrawningSeries_t& s = d.series[static_cast<size_t>(row)];
        if (auto* x = qobject_cast<QComboBox*>(seriesTable->cellWidget(row, 0)))
            s.xCode = x->currentData().toString().toStdString();
        if (auto* y = qobject_cast<QComboBox*>(seriesTable->cellWidget(row, 1)))
            s.yCode = y->currentData().toString().toStdString();
        if (auto* colour = qobject_cast<QColorBox*>(seriesTable->cellWidget(row, 2)))
            s.colorIndex = colour->currentColorIndex();
        if (auto* line = qobject_cast<QLineTypeBox*>(seriesTable->cellWidget(row, 3))) {
            const lineType_t type = line->currentLineType();
            s.lineWidth = type.width;
            s.lineStyle = type.style;
        }
    }
    d.name = nameEdit->text().toStdString();
}
