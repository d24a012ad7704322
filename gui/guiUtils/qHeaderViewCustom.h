#pragma once
// A table header whose section texts wrap and whose sections grow to the
// height of the wrapped text. Fitted to words, it shares its width among
// the sections as a stretching header does, but gives none less than the
// longest word of its title, which wrapping cannot break, nor than the
// widest of its cells the view shows, which the view would elide (a number
// shortened to "347.507…"); it fits them anew as their values change and
// as the view scrolls.
#include <QHeaderView>

class QHeaderViewCustom : public QHeaderView {
    Q_OBJECT
public:
    explicit QHeaderViewCustom(Qt::Orientation orientation);
    ~QHeaderViewCustom() override;

    // Sections sized by the header itself, as above; the operator cannot drag them.
    void setFitToWords(bool fit);
    void setModel(QAbstractItemModel* model) override;
    // The width a section needs at the least: its title's longest word and,
    // fitted to words, the widest of its cells in view.
    int leastSectionWidth(int logicalIndex) const;
    // The width in which any header's section shows its whole title on one
    // line, inside what its style leaves around it.
    static int wholeTitleWidth(const QHeaderView& header, int logicalIndex);

protected:
    QSize sectionSizeFromContents(int logicalIndex) const override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // What the style leaves around a section's title: width and height.
    QSize labelInsets(int logicalIndex) const;
    // Refits the sections as the view's cells change.
    void watchCells();
    void fitSections();

    bool fitToWords_ = false;
    bool fitting_ = false;
};
