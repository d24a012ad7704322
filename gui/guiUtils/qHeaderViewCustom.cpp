#include "gui/guiUtils/qHeaderViewCustom.h"

#include <QFontMetrics>

QHeaderViewCustom::QHeaderViewCustom(Qt::Orientation orientation) : QHeaderView(orientation) {
    setDefaultAlignment(Qt::Alignment(Qt::AlignHCenter | Qt::AlignVCenter) | Qt::Alignment(Qt::TextWordWrap));
}

QHeaderViewCustom::~QHeaderViewCustom() = default;

QSize QHeaderViewCustom::sectionSizeFromContents(int logicalIndex) const {
    const QString text = model() ? model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString()
                                 : QString();
    const QRect bound = fontMetrics().boundingRect(QRect(0, 0, sectionSize(logicalIndex), 5000),
                                                   static_cast<int>(defaultAlignment()), text);
    return bound.size() + QSize(6, 6);
}
