#include "gui/guiUtils/qHeaderViewCustom.h"

#include <QAbstractItemView>
#include <QFontMetricsF>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionHeader>

#include <cmath>

#include <algorithm>
#include <utility>
#include <vector>

QHeaderViewCustom::QHeaderViewCustom(Qt::Orientation orientation) : QHeaderView(orientation) {
    setDefaultAlignment(Qt::Alignment(Qt::AlignHCenter | Qt::AlignVCenter) | Qt::Alignment(Qt::TextWordWrap));
}

QHeaderViewCustom::~QHeaderViewCustom() = default;

void QHeaderViewCustom::setFitToWords(bool fit) {
    fitToWords_ = fit;
    if (!fit)
        return;
    setSectionResizeMode(QHeaderView::Fixed);
    // The view measures a column's cells in the rows it shows, not in a
    // thousand around them: the header fits them again as others come into view.
    setResizeContentsPrecision(0);
    // New columns, new titles, and columns hidden or shown again.
    connect(this, &QHeaderView::sectionCountChanged, this, &QHeaderViewCustom::fitSections, Qt::UniqueConnection);
    connect(this, &QHeaderView::sectionResized, this, &QHeaderViewCustom::fitSections, Qt::UniqueConnection);
    watchCells();
    fitSections();
}

void QHeaderViewCustom::watchCells() {
    auto* view = qobject_cast<QAbstractItemView*>(parentWidget());
    if (!fitToWords_ || !view || !model())
        return;
    // Other rows come into view, other values into the rows shown.
    connect(view->verticalScrollBar(), &QScrollBar::valueChanged, this, &QHeaderViewCustom::fitSections,
            Qt::UniqueConnection);
    connect(model(), &QAbstractItemModel::dataChanged, this, &QHeaderViewCustom::fitSections, Qt::UniqueConnection);
    connect(model(), &QAbstractItemModel::layoutChanged, this, &QHeaderViewCustom::fitSections, Qt::UniqueConnection);
    connect(model(), &QAbstractItemModel::rowsInserted, this, &QHeaderViewCustom::fitSections, Qt::UniqueConnection);
}

void QHeaderViewCustom::setModel(QAbstractItemModel* model) {
    if (model == this->model())
        return;
    if (QAbstractItemModel* old = this->model())
        disconnect(old, nullptr, this, nullptr);
    QHeaderView::setModel(model);
    if (!model)
        return;
    // New titles: their words may be longer.
    connect(model, &QAbstractItemModel::headerDataChanged, this, [this] { fitSections(); });
    connect(model, &QAbstractItemModel::modelReset, this, [this] { fitSections(); });
    watchCells();
    fitSections();
}

namespace {

// The style writes a title inside the section's margins, or inside the
// padding and borders a style sheet gives the section: its label rect in a
// large section tells how much of either side it takes.
QSize insetsOf(const QHeaderView& header, QStyleOptionHeader option, int logicalIndex) {
    constexpr int probe = 1000;
    option.section = logicalIndex;
    option.rect = QRect(0, 0, probe, probe);
    const QRect label = header.style()->subElementRect(QStyle::SE_HeaderLabel, &option, &header);
    if (!label.isValid())
        return {0, 0};
    return {probe - label.width(), probe - label.height()};
}

} // namespace

QSize QHeaderViewCustom::labelInsets(int logicalIndex) const {
    QStyleOptionHeader option;
    initStyleOption(&option);
    return insetsOf(*this, option, logicalIndex);
}

int QHeaderViewCustom::wholeTitleWidth(const QHeaderView& header, int logicalIndex) {
    const QString text = header.model() ? header.model()->headerData(logicalIndex, header.orientation()).toString()
                                        : QString();
    QStyleOptionHeader option;
    option.initFrom(&header);
    option.orientation = header.orientation();
    if (header.orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    // In fractions of a pixel, as the title is laid out.
    return static_cast<int>(std::ceil(QFontMetricsF(header.font()).horizontalAdvance(text))) +
           insetsOf(header, option, logicalIndex).width();
}

int QHeaderViewCustom::leastSectionWidth(int logicalIndex) const {
    const QString text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                                 : QString();
    // In fractions of a pixel, as the text is laid out: a word one fraction
    // wider than its room would be broken.
    const QFontMetricsF metrics(font());
    qreal widest = 0;
    for (const QString& word : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    const int title = static_cast<int>(std::ceil(widest)) + labelInsets(logicalIndex).width() + 6;
    // The cells as the view's delegate sizes them, in the rows in view only
    // (fitted again as others come into view); a hidden view would measure
    // every row, and is fitted when its rows show.
    const auto* view = qobject_cast<const QAbstractItemView*>(parentWidget());
    if (!fitToWords_ || !view || view->model() != model() || !view->isVisible())
        return title;
    return std::max(title, view->sizeHintForColumn(logicalIndex));
}

QSize QHeaderViewCustom::sectionSizeFromContents(int logicalIndex) const {
    const QString text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                                 : QString();
    // Wrapped at the label's width, not the section's: at the full width a
    // title may need a line more than the height allows.
    const QSize insets = labelInsets(logicalIndex);
    const QRect bound =
        fontMetrics().boundingRect(QRect(0, 0, std::max(1, sectionSize(logicalIndex) - insets.width()), 5000),
                                   static_cast<int>(defaultAlignment()), text);
    return bound.size() + insets;
}

void QHeaderViewCustom::resizeEvent(QResizeEvent* event) {
    QHeaderView::resizeEvent(event);
    fitSections();
}

void QHeaderViewCustom::fitSections() {
    if (!fitToWords_ || fitting_ || !model() || orientation() != Qt::Horizontal)
        return;
    fitting_ = true;
    std::vector<std::pair<int, int>> shown; // section, its least width
    int least = 0;
    for (int i = 0; i < count(); ++i)
        if (!isSectionHidden(i)) {
            shown.emplace_back(i, leastSectionWidth(i));
            least += shown.back().second;
        }
    if (!shown.empty()) {
        const int sections = static_cast<int>(shown.size());
        const int extra = std::max(0, width() - least);
        for (int given = 0; given < sections; ++given) {
            // The share of the extra width, the remainder spread over the first sections.
            const int share = extra / sections + (given < extra % sections ? 1 : 0);
            resizeSection(shown[given].first, shown[given].second + share);
        }
    }
    fitting_ = false;
}
