#include "gui/guiUtils/wrappingItemDelegate.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>
#include <cmath>

namespace {

QTextOption wrappingOption(Qt::Alignment alignment) {
    QTextOption option(alignment);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    return option;
}

const QStyle& styleOf(const QStyleOptionViewItem& option) {
    return option.widget ? *option.widget->style() : *QApplication::style();
}

// Where the text goes inside the cell: the style's text place within the
// margins it keeps on either side of an item's text.
QRect textPlace(const QStyleOptionViewItem& option) {
    const QStyle& style = styleOf(option);
    const int margin = style.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option.widget) + 1;
    return style.subElementRect(QStyle::SE_ItemViewItemText, &option, option.widget).adjusted(margin, 0, -margin, 0);
}

} // namespace

int wrappingItemDelegate::wrappedHeight(const QFont& font, const QString& text, int width) {
    QTextLayout layout(text, font);
    layout.setTextOption(wrappingOption(Qt::AlignLeft));
    qreal height = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(std::max(1, width));
        height += line.height();
    }
    layout.endLayout();
    return static_cast<int>(std::ceil(height));
}

int wrappingItemDelegate::wholeWordsWidth(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QFontMetricsF metrics(item.font);
    qreal longest = 0;
    for (const QString& word : item.text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts))
        longest = std::max(longest, metrics.horizontalAdvance(word));
    if (longest <= 0)
        return 0;
    // What the style keeps beside the text, measured in a wide probe, then
    // at the width itself (the style's place may round a pixel apart there).
    const int text = static_cast<int>(std::ceil(longest));
    constexpr int probe = 1000;
    item.rect = QRect(0, 0, probe, QStyledItemDelegate::sizeHint(option, index).height());
    item.features |= QStyleOptionViewItem::WrapText;
    int width = text + probe - textPlace(item).width();
    for (int tries = 0; tries < 4; ++tries, ++width) {
        item.rect.setWidth(width);
        if (textPlace(item).width() >= text)
            break;
    }
    return width;
}

void wrappingItemDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QString text = item.text;
    const QRect place = textPlace(item);
    // The style draws the panel, the selection and the focus; the text is written here.
    item.text.clear();
    styleOf(item).drawControl(QStyle::CE_ItemViewItem, &item, painter, item.widget);
    if (text.isEmpty())
        return;
    const QPalette::ColorGroup group = !(item.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (item.state & QStyle::State_Active) ? QPalette::Normal
                                                                               : QPalette::Inactive;
    painter->save();
    painter->setFont(item.font);
    painter->setPen(item.palette.color(
        group, (item.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text));
    painter->drawText(QRectF(place), text, wrappingOption(item.displayAlignment));
    painter->restore();
}

QSize wrappingItemDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    QSize hint = QStyledItemDelegate::sizeHint(option, index);
    if (option.rect.width() <= 0)
        return hint;
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    if (item.text.isEmpty())
        return hint;
    // The lines and what the style keeps above and below the text (a style
    // sheet's padding), measured at the style's own height for the cell.
    item.rect.setHeight(hint.height());
    item.features |= QStyleOptionViewItem::WrapText;
    const QRect place = textPlace(item);
    const int lines = wrappedHeight(item.font, item.text, place.width());
    hint.setHeight(std::max(hint.height(), lines + hint.height() - place.height()));
    return hint;
}
