#pragma once
// Texts shown whole: every visible label, button, check box and radio button
// under a widget has the room its text needs in its font (a label that wraps,
// its longest word and the height of its wrapped lines), or shows the whole
// text as its tool tip; every header section of a table or tree the room of
// its title, every cell in view of a table, tree or list its whole text
// inside its place as the view paints it, a closed combo box its current
// entry; and no tool bar folds actions behind its extension button. The
// room is measured with the font's metrics and the style's indicator sizes,
// not with the widgets' own size hints; a text's width as the display lays
// it out, in fractions of a pixel (a text one fraction wider than its room
// is elided), and the room of a header's title as the style gives it (a
// style sheet's padding and borders too); a cell by what its delegate
// painted (paintedTexts.h).
// The items of a tree are checked apart (cutTreeItems): they run past their
// view unless it is as wide as the widest.
#include "support/paintedTexts.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractScrollArea>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTextDocument>
#include <QToolBar>
#include <QToolButton>
#include <QTreeView>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace kvTest {

// The field in which a closed combo box writes its current text.
inline QRect comboTextField(QComboBox& box) {
    QStyleOptionComboBox option;
    option.initFrom(&box);
    option.editable = false;
    return box.style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, &box);
}

// The whole pixels a line takes as the display lays it out: its advance in
// fractions, rounded up (the rounded advance of QFontMetrics can be a
// fraction short, and the text elided at that width).
inline int lineWidth(const QFont& font, const QString& line) {
    return static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(line)));
}

// The widest line of a text (mnemonic marks dropped).
inline int textWidth(const QFont& font, QString text) {
    text.remove(QRegularExpression("&(?!&)"));
    int widest = 0;
    // A view's delegate shows a line break as the Unicode line separator.
    text.replace(QChar(QChar::LineSeparator), QLatin1Char('\n'));
    for (const QString& line : text.split('\n'))
        widest = std::max(widest, lineWidth(font, line));
    return widest;
}

// The same in whole pixels of the font's rounded metrics, as a layout reckons a widget's size.
inline int textWidth(const QFontMetrics& metrics, QString text) {
    text.remove(QRegularExpression("&(?!&)"));
    int widest = 0;
    for (const QString& line : text.split('\n'))
        widest = std::max(widest, metrics.horizontalAdvance(line));
    return widest;
}

inline int longestWord(const QFont& font, const QString& text) {
    int widest = 0;
    // A zero-width space is a place to wrap, as a blank is.
    for (const QString& word : text.split(QRegularExpression("[\\s\\x{200B}]+"), Qt::SkipEmptyParts))
        widest = std::max(widest, lineWidth(font, word));
    return widest;
}

// Where the style writes the title of a header's section at its present
// size: inside the section's margins, or a style sheet's padding and borders.
inline QRect headerLabelRect(const QHeaderView& header, int logicalIndex) {
    QStyleOptionHeader option;
    option.initFrom(&header);
    option.orientation = header.orientation();
    option.section = logicalIndex;
    option.text = header.model()->headerData(logicalIndex, header.orientation()).toString();
    option.textAlignment = header.defaultAlignment();
    option.state |= header.orientation() == Qt::Horizontal ? QStyle::State_Horizontal : QStyle::State_None;
    option.rect = header.orientation() == Qt::Horizontal ? QRect(0, 0, header.sectionSize(logicalIndex), header.height())
                                                         : QRect(0, 0, header.width(), header.sectionSize(logicalIndex));
    if (header.isSortIndicatorShown() && header.sortIndicatorSection() == logicalIndex)
        option.sortIndicator = header.sortIndicatorOrder() == Qt::AscendingOrder ? QStyleOptionHeader::SortDown
                                                                                 : QStyleOptionHeader::SortUp;
    return header.style()->subElementRect(QStyle::SE_HeaderLabel, &option, &header);
}

// The rows of a view the operator sees without scrolling, at most 50: a
// tree's expanded ones, from the first in view.
inline std::vector<QModelIndex> rowsInView(const QAbstractItemView& view) {
    std::vector<QModelIndex> rows;
    const QAbstractItemModel& model = *view.model();
    QModelIndex at = view.indexAt(QPoint(1, 1));
    if (!at.isValid())
        at = model.index(0, 0, view.rootIndex());
    at = at.sibling(at.row(), 0);
    const auto* tree = qobject_cast<const QTreeView*>(&view);
    while (at.isValid() && rows.size() < 50) {
        rows.push_back(at);
        at = tree ? tree->indexBelow(at) : at.sibling(at.row() + 1, 0);
    }
    return rows;
}

// The text as the cell shows it, blanks and line breaks aside: a wrapped
// text loses the blanks it is broken at.
inline QString inkedCharacters(const QString& text) {
    QString inked;
    // Any blank: a line separator, a no-break space too.
    for (const QChar c : text)
        if (!c.isSpace())
            inked += c;
    return inked;
}

// One line per cell shown in the view whose text, as the view paints it now,
// is not whole: written shortened (an ellipsis, or characters left out):
// "cell 'text': shown as 'te…'"; or with ink past the cell or the clip it is
// written under (a row lower than its lines, a column narrower than its
// text, the view's edge): "cell 'text': ink w x h past its WxH place". A
// tool tip is no whole text on the screen; a column scrolled wholly out of
// view is left out; a tree's first column runs past the view by its depth
// and is checked apart (cutTreeItems). The cells are read from the view's
// own paint, whatever its delegate: what the delegate laid out at paint time
// is what is measured, not a formula for it.
inline std::vector<std::string> cutCells(const QAbstractItemView& view) {
    std::vector<std::string> cut;
    const QAbstractItemModel& model = *view.model();
    const auto* table = qobject_cast<const QTableView*>(&view);
    const auto* tree = qobject_cast<const QTreeView*>(&view);
    const auto* list = qobject_cast<const QListView*>(&view);
    // A list of icons writes its texts under them, elided by design.
    if (list && list->viewMode() == QListView::IconMode)
        return cut;
    QWidget& viewport = *view.viewport();
    const std::vector<paintedRun_t> runs = paintedRuns(viewport);
    const QRectF shownArea(viewport.rect());
    for (const QModelIndex& row : rowsInView(view))
        for (int c = 0; c < model.columnCount(row.parent()); ++c) {
            if ((list && c != list->modelColumn()) || (table && (table->isColumnHidden(c) ||
                                                                 table->columnSpan(row.row(), c) > 1)) ||
                (tree && tree->isColumnHidden(c)))
                continue;
            const QModelIndex index = row.sibling(row.row(), c);
            // The text as the delegate writes it: a date in the view's locale, not in ISO form.
            const QVariant value = model.data(index, Qt::DisplayRole);
            const auto* styled = qobject_cast<const QStyledItemDelegate*>(view.itemDelegate(index));
            const QString text = styled ? styled->displayText(value, view.locale()) : value.toString();
            const QRect whole = view.visualRect(index);
            if (text.isEmpty() || !whole.isValid())
                continue;
            // What of it the viewport shows: a tree's items run past its view
            // by their depth, and are checked apart (cutTreeItems). A row out
            // of view is not painted.
            const QRect inView = whole.intersected(viewport.rect());
            const QRect shown = tree && c == 0 ? QRect(whole.left(), inView.top(), whole.width(), inView.height())
                                               : inView;
            if (shown.width() <= 0 || shown.height() <= 0)
                continue;
            if (whole.left() < shown.left()) {
                cut.push_back("cell '" + text.toStdString() + "': starts left of the view");
                continue;
            }
            // The cell's place as far as the view shows it sideways; a row
            // partly scrolled out below is reached by scrolling down.
            QRectF place(whole);
            if (!(tree && c == 0))
                place.setRight(std::min(place.right(), shownArea.right()));
            QString written;
            QRectF pastPlace;
            for (const paintedRun_t& run : runs) {
                // A run belongs to the cell it starts in; blanks leave no ink.
                if (run.ink.isEmpty() || !QRectF(whole).contains(QPointF(run.ink.left() + 0.5, run.ink.center().y())))
                    continue;
                written += run.text;
                // The viewport's own edges clip a row scrolled partly out, which scrolling shows.
                QRectF clip = run.clip;
                if (clip.top() <= shownArea.top())
                    clip.setTop(-QWIDGETSIZE_MAX);
                if (clip.bottom() >= shownArea.bottom())
                    clip.setBottom(QWIDGETSIZE_MAX);
                if (clip.left() <= shownArea.left())
                    clip.setLeft(-QWIDGETSIZE_MAX);
                if (clip.right() >= shownArea.right())
                    clip.setRight(QWIDGETSIZE_MAX);
                // A glyph's edge a fraction of a pixel over (its side bearing) cuts nothing.
                const QRectF ink = run.ink.adjusted(1, 1, -1, -1);
                if (ink.isValid() && ink.intersected(place).intersected(clip) != ink)
                    pastPlace = pastPlace.united(run.ink);
            }
            const QString wanted = inkedCharacters(text);
            const QString painted = inkedCharacters(written);
            if (!painted.contains(wanted))
                cut.push_back("cell '" + text.toStdString() + "': shown as '" + written.toStdString() + "'");
            else if (!pastPlace.isNull())
                cut.push_back("cell '" + text.toStdString() + "': ink " + std::to_string(qRound(pastPlace.width())) +
                              "x" + std::to_string(qRound(pastPlace.height())) + " at " +
                              std::to_string(qRound(pastPlace.left())) + "," +
                              std::to_string(qRound(pastPlace.top())) + " past its " +
                              std::to_string(qRound(place.width())) + "x" + std::to_string(qRound(place.height())) +
                              " place at " + std::to_string(qRound(place.left())) + "," +
                              std::to_string(qRound(place.top())));
        }
    return cut;
}

// One line per word that the view paints broken over two lines in a cell
// although it would fit whole in a column beside it: "cell 'text': 'word'
// broken in a column w wide beside one of w2". A column gives way down to
// its longest word before a word is broken inside; a template or a path,
// one word wider than any column, is broken where it must be.
inline std::vector<std::string> brokenWords(const QAbstractItemView& view) {
    std::vector<std::string> broken;
    const auto* table = qobject_cast<const QTableView*>(&view);
    if (!table || !view.model())
        return broken;
    const QAbstractItemModel& model = *view.model();
    QWidget& viewport = *view.viewport();
    const std::vector<paintedRun_t> runs = paintedRuns(viewport);
    for (const QModelIndex& row : rowsInView(view))
        for (int c = 0; c < model.columnCount(); ++c) {
            if (table->isColumnHidden(c))
                continue;
            const QModelIndex index = row.sibling(row.row(), c);
            const QString text = model.data(index, Qt::DisplayRole).toString();
            const QRect whole = view.visualRect(index);
            if (text.isEmpty() || !whole.isValid() || !whole.intersects(viewport.rect()))
                continue;
            // The cell's painted lines: its runs by baseline.
            struct line_t {
                qreal baseline;
                QString text;
                QRectF ink;
            };
            std::vector<line_t> lines;
            QFont font = view.font();
            for (const paintedRun_t& run : runs) {
                if (run.ink.isEmpty() || !QRectF(whole).contains(QPointF(run.ink.left() + 0.5, run.ink.center().y())))
                    continue;
                font = run.font;
                auto line = std::find_if(lines.begin(), lines.end(),
                                         [&](const line_t& l) { return std::abs(l.baseline - run.baseline) < 0.5; });
                if (line == lines.end()) {
                    lines.push_back({run.baseline, run.text, run.ink});
                } else {
                    line->text += run.text;
                    line->ink = line->ink.united(run.ink);
                }
            }
            if (lines.size() < 2)
                continue;
            // What the cell keeps beside its lines, at the least.
            qreal widestLine = 0;
            for (const line_t& line : lines)
                widestLine = std::max(widestLine, line.ink.width());
            const qreal insets = whole.width() - widestLine;
            for (const QString& word : text.split(QRegularExpression("\\s+"), Qt::SkipEmptyParts)) {
                if (std::any_of(lines.begin(), lines.end(), [&](const line_t& l) { return l.text.contains(word); }))
                    continue;
                const qreal needs = QFontMetricsF(font).horizontalAdvance(word) + insets;
                for (int other = 0; other < model.columnCount(); ++other)
                    if (other != c && !table->isColumnHidden(other) && table->columnWidth(other) >= needs) {
                        broken.push_back("cell '" + text.toStdString() + "': '" + word.toStdString() +
                                         "' broken in a column " + std::to_string(whole.width()) +
                                         " wide beside one of " + std::to_string(table->columnWidth(other)));
                        break;
                    }
            }
        }
    return broken;
}

// Whether the widget is the content a scroll area scrolls: its viewport's child.
inline bool scrolledBy(const QWidget& content) {
    const QWidget* viewport = content.parentWidget();
    const auto* area = viewport ? qobject_cast<const QAbstractScrollArea*>(viewport->parentWidget()) : nullptr;
    return area && area->viewport() == viewport;
}

// One line per visible widget under root whose text is cut: "class 'text': has w, needs n".
inline std::vector<std::string> cutTexts(const QWidget& root) {
    std::vector<std::string> cut;
    const auto report = [&cut](const QWidget& w, const QString& text, int has, int needs) {
        if (has < needs && w.toolTip() != text)
            cut.push_back(std::string(w.metaObject()->className()) + " '" + text.toStdString() + "': has " +
                          std::to_string(has) + ", needs " + std::to_string(needs));
    };
    for (const QWidget* w : root.findChildren<QWidget*>()) {
        if (!w->isVisibleTo(&root) || !w->isVisible())
            continue;
        const QFontMetrics metrics(w->font());
        // A text widget that runs past one of its parents is cut by it; not
        // by a scroll area's viewport, which scrolls to it.
        const auto* shown = qobject_cast<const QLabel*>(w) ? w : qobject_cast<const QAbstractButton*>(w);
        if (shown && !(qobject_cast<const QLabel*>(w) && static_cast<const QLabel*>(w)->text().isEmpty())) {
            QRect area = w->rect();
            for (const QWidget* at = w; at != &root && at->parentWidget(); at = at->parentWidget()) {
                if (scrolledBy(*at))
                    break;
                area.translate(at->pos());
                if (!at->parentWidget()->rect().contains(area)) {
                    cut.push_back(std::string(w->metaObject()->className()) + " '" +
                                  (qobject_cast<const QLabel*>(w)
                                       ? static_cast<const QLabel*>(w)->text()
                                       : static_cast<const QAbstractButton*>(w)->text())
                                      .toStdString() +
                                  "': runs past its parent " + at->parentWidget()->metaObject()->className());
                    break;
                }
            }
        }
        if (const auto* header = qobject_cast<const QHeaderView*>(w); header && header->model()) {
            const QAbstractItemModel& model = *header->model();
            const QFontMetrics headerMetrics(header->font());
            for (int i = 0; i < header->count(); ++i) {
                if (header->isSectionHidden(i) || header->sectionSize(i) == 0)
                    continue;
                const QString title = model.headerData(i, header->orientation()).toString();
                if (title.isEmpty() || header->orientation() != Qt::Horizontal)
                    continue;
                // The title is written in the label's place, not in the whole section.
                const QRect label = headerLabelRect(*header, i);
                const int insets = header->sectionSize(i) - label.width();
                // A wrapping header needs room for its longest word and the height of its lines.
                const bool wraps = header->defaultAlignment() & Qt::TextWordWrap;
                const int needs =
                    (wraps ? longestWord(header->font(), title) : textWidth(header->font(), title)) + insets;
                if (header->sectionSize(i) < needs)
                    cut.push_back("header section '" + title.toStdString() + "': has " +
                                  std::to_string(header->sectionSize(i)) + ", needs " + std::to_string(needs));
                else if (wraps) {
                    const QRect lines = headerMetrics.boundingRect(QRect(0, 0, std::max(1, label.width()), 10000),
                                                                   Qt::TextWordWrap, title);
                    if (label.height() < lines.height())
                        cut.push_back("header section '" + title.toStdString() + "': height " +
                                      std::to_string(header->height()) + ", needs " +
                                      std::to_string(header->height() - label.height() + lines.height()));
                }
            }
            continue;
        }
        if (const auto* view = qobject_cast<const QAbstractItemView*>(w);
            view && view->model() && view->textElideMode() != Qt::ElideNone) {
            for (std::string& line : cutCells(*view))
                cut.push_back(std::move(line));
            continue;
        }
        if (const auto* box = qobject_cast<const QComboBox*>(w); box && !box->isEditable()) {
            // A closed box writes its current entry in its field; the room
            // its ink takes, as the box reckons it for its own size.
            const QString text = box->currentText();
            if (text.isEmpty())
                continue;
            int needs = metrics.boundingRect(text).width();
            if (!box->itemIcon(box->currentIndex()).isNull())
                needs += box->iconSize().width() + 4;
            report(*box, text, comboTextField(const_cast<QComboBox&>(*box)).width(), needs);
            continue;
        }
        if (const auto* bar = qobject_cast<const QToolBar*>(w)) {
            // The extension button shows only while some actions do not fit.
            for (const QToolButton* extension : bar->findChildren<QToolButton*>("qt_toolbar_ext_button",
                                                                                 Qt::FindDirectChildrenOnly))
                if (extension->isVisible())
                    cut.push_back("tool bar '" + bar->windowTitle().toStdString() + "': actions behind its extension button");
            continue;
        }
        if (const auto* label = qobject_cast<const QLabel*>(w)) {
            if (label->text().isEmpty() || label->textFormat() == Qt::RichText ||
                Qt::mightBeRichText(label->text()))
                continue;
            const int has = label->contentsRect().width() - 2 * label->margin() - 2 * label->indent();
            if (!label->wordWrap()) {
                report(*label, label->text(), has, textWidth(label->font(), label->text()));
                continue;
            }
            report(*label, label->text(), has, longestWord(label->font(), label->text()));
            const QRect lines =
                metrics.boundingRect(QRect(0, 0, std::max(1, has), 10000), Qt::TextWordWrap, label->text());
            report(*label, label->text(), label->contentsRect().height(), lines.height());
        } else if (const auto* button = qobject_cast<const QAbstractButton*>(w)) {
            const auto* tool = qobject_cast<const QToolButton*>(button);
            if (button->text().isEmpty() || (tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly))
                continue;
            int needs = textWidth(button->font(), button->text());
            const QStyle* style = button->style();
            if (qobject_cast<const QCheckBox*>(button))
                needs += style->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, button) +
                         style->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, button);
            else if (qobject_cast<const QRadioButton*>(button))
                needs += style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, button) +
                         style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, button);
            else if (qobject_cast<const QPushButton*>(button))
                needs += 2 * style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, button);
            // A button turned on its side runs its text along its height.
            const bool turned = qstrcmp(button->metaObject()->className(), "OrientablePushButton") == 0 &&
                                button->height() > button->width();
            report(*button, button->text(), turned ? button->height() : button->width(), needs);
        }
    }
    return cut;
}

// One line per visible field under root that shows its value scrolled, the
// value wider than the field: "QLineEdit 'text': has w, needs n". For a
// dialog that edits a value of moderate length (a file name template, a
// caption); an option page's long lists and paths scroll by design.
inline std::vector<std::string> cutFieldValues(const QWidget& root) {
    std::vector<std::string> cut;
    for (const QLineEdit* edit : root.findChildren<const QLineEdit*>()) {
        if (!edit->isVisibleTo(&root) || !edit->isVisible() || edit->echoMode() != QLineEdit::Normal ||
            edit->text().isEmpty() || qobject_cast<const QComboBox*>(edit->parentWidget()))
            continue;
        // The text starts 2 pixels in from where the style has the field's
        // contents (inside its frame, or a style sheet's border and padding)
        // and its margins, and ends as far from them; the field scrolls a
        // text whose rounded width and a pixel more exceed that.
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth =
            edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        option.midLineWidth = 0;
        option.state |= QStyle::State_Sunken;
        const QRect contents = edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit);
        const QMargins margins = edit->textMargins();
        const int has = contents.width() - margins.left() - margins.right() - 4;
        const int needs = qRound(QFontMetricsF(edit->font()).horizontalAdvance(edit->text())) + 1;
        if (has < needs)
            cut.push_back("QLineEdit '" + edit->text().toStdString() + "': has " + std::to_string(has) +
                          ", needs " + std::to_string(needs));
    }
    return cut;
}

// One line per visible field under root that shows its value scrolled
// sideways, as it paints it: its first characters left of the field, the
// operator meeting the value's end and not its start: "QLineEdit 'text':
// starts scrolled out". A field the operator types in is left as it is.
inline std::vector<std::string> fieldsScrolledOut(const QWidget& root) {
    std::vector<std::string> scrolled;
    for (QLineEdit* edit : root.findChildren<QLineEdit*>()) {
        if (!edit->isVisibleTo(&root) || !edit->isVisible() || edit->window()->focusWidget() == edit ||
            edit->echoMode() != QLineEdit::Normal || edit->text().isEmpty())
            continue;
        qreal left = edit->width();
        for (const paintedRun_t& run : paintedRuns(*edit))
            if (!run.ink.isEmpty())
                left = std::min(left, run.ink.left());
        if (left < edit->contentsRect().left())
            scrolled.push_back("QLineEdit '" + edit->text().toStdString() + "': starts scrolled out");
    }
    return scrolled;
}

// One line per item shown in a tree under root whose text runs past the
// tree's view, so the operator sees only its beginning, with no ellipsis to
// tell: "tree item 'text': ends at x, the view is w wide". An item elided
// with an ellipsis that shows its whole text as its tool tip is not cut.
inline std::vector<std::string> cutTreeItems(const QWidget& root) {
    std::vector<std::string> cut;
    for (const QTreeView* tree : root.findChildren<const QTreeView*>()) {
        if (!tree->isVisibleTo(&root) || !tree->isVisible() || !tree->model())
            continue;
        const QAbstractItemModel& model = *tree->model();
        const int margin = tree->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, tree) + 1;
        const int room = tree->viewport()->width();
        std::vector<QModelIndex> next = {QModelIndex()};
        while (!next.empty()) {
            const QModelIndex parent = next.back();
            next.pop_back();
            if (parent.isValid() && !tree->isExpanded(parent))
                continue;
            for (int r = 0; r < model.rowCount(parent); ++r) {
                const QModelIndex index = model.index(r, 0, parent);
                next.push_back(index);
                const QString text = model.data(index, Qt::DisplayRole).toString();
                const QRect place = tree->visualRect(index);
                if (text.isEmpty() || !place.isValid())
                    continue;
                if (tree->textElideMode() != Qt::ElideNone &&
                    model.data(index, Qt::ToolTipRole).toString() == text)
                    continue;
                const QVariant font = model.data(index, Qt::FontRole);
                int ends = place.left() + textWidth(font.isValid() ? font.value<QFont>() : tree->font(), text) +
                           2 * margin;
                if (!model.data(index, Qt::DecorationRole).isNull())
                    ends += tree->iconSize().isValid() ? tree->iconSize().width() + 4 : 20;
                if (ends > room)
                    cut.push_back("tree item '" + text.toStdString() + "': ends at " + std::to_string(ends) +
                                  ", the view is " + std::to_string(room) + " wide");
            }
        }
    }
    return cut;
}

inline std::string joinedLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines)
        text += "  " + line + "\n";
    return text;
}

} // namespace kvTest
