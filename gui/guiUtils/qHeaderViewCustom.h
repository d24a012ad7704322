#pragma once
// A table header whose section texts wrap and whose sections grow to the
// height of the wrapped text.
#include <QHeaderView>

class QHeaderViewCustom : public QHeaderView {
    Q_OBJECT
public:
    explicit QHeaderViewCustom(Qt::Orientation orientation);
    ~QHeaderViewCustom() override;

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
};
