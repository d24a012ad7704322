#pragma once
// Writes a cell's text over as many lines as its column's width needs,
// breaking between words where it can and inside a word (a file name
// template, a path) where it must, and asks for the height those lines take:
// a view whose rows follow their contents shows every text whole at any
// width its columns are given.
#include <QStyledItemDelegate>

class wrappingItemDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The height of the text's lines broken to the width.
    static int wrappedHeight(const QFont& font, const QString& text, int width);
    // The least width of the cell in which its text is broken only between
    // words: its longest word on a line of its own, within the style's margins.
    int wholeWordsWidth(const QStyleOptionViewItem& option, const QModelIndex& index) const;
};
