#include "gui/guiUtils/qHeaderViewCustom.h"

#include <QFontMetrics>
#include <QRegularExpression>
#include <QStyle>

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
    // New columns, new titles, and columns hidden or shown again.
    connect(this, &QHeaderView::sectionCountChanged, this, &QHeaderViewCustom::fitSections, Qt::UniqueConnection);
    connect(this, &QHeaderView::sectionResized, this, &QHeaderViewCustom::fitSections, Qt::UniqueConnection);
    fitSections();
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
    fitSections();
}

int QHeaderViewCustom::leastSectionWidth(int logicalIndex) const {
    const QString text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                                 : QString();
    int widest = 0;
    for (const QString& word : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
        widest = std::max(widest, fontMetrics().horizontalAdvance(word));
    return widest + 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this) + 6;
}

QSize QHeaderViewCustom::sectionSizeFromContents(int logicalIndex) const {
    const QString text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                                 : QString();
    // The style writes the title inside the section's margins: wrapped at the
    // full width, a title may need a line more than the height allows.
    const int margin = style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, this);
    const QRect bound =
        fontMetrics().boundingRect(QRect(0, 0, std::max(1, sectionSize(logicalIndex) - 2 * margin), 5000),
                                   static_cast<int>(defaultAlignment()), text);
    return bound.size() + QSize(6, 6);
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
