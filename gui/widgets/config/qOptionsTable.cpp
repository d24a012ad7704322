/*
 * Connects an option's table handler to a Qt table, its column layout and its buttons. An edit
 * starts in the view as a signal that the model passes to the handler, and the answer comes back
 * through a reference before the view refreshes the model. A button calls the handler directly,
 * then refreshes the model and moves the current row along. A refresh emits signals on which the
 * view fits its columns and rows again. View and tool bar point to each other, and the view needs
 * its model before the bar is attached, so that selection changes reach the buttons.
 */
#include "gui/widgets/config/qOptionsTable.h"

#include "gui/guiUtils/translationInstaller.h"
#include "gui/guiUtils/wrappingItemDelegate.h"
#include "options/kvOptionDescriptor.h"
#include "options/tableDescriptorHandler.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLayout>
#include <QStyle>
#include <QToolButton>

#include <algorithm>

namespace {

// Rows of height a table view shows at least and at most before it scrolls.
constexpr int fewestRowsShown = 4;
constexpr int mostRowsShown = 10;

} // namespace

// ---- model ---------------------------------------------------------------------------

qmodelTableOptionEditor::qmodelTableOptionEditor(
    std::shared_ptr<kvOptions::tableDescriptorHandlerBase> handler, QObject* view)
    : handler_(std::move(handler)) {
    // The handler is kept even when the view is null or of another class; only the height, the
    // selection mode and the editing connection are then left out.
    if (!handler_ || !view)
        return;
    auto* table = qobject_cast<qOptionsTableView*>(view);
    if (!table)
        return;
    // One row more than the handler has, kept within the limits: 0 rows give 4, 6 rows give 7, 20
    // rows give 10.
    const int rows = std::clamp(handler_->getRowsCount() + 1, fewestRowsShown, mostRowsShown);
    table->setMinimumHeight(rows * table->verticalHeader()->defaultSectionSize());
    if (handler_->selectWholeRows())
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The signal hands over a bool by reference. Both objects live in the GUI thread, so the slot
    // runs inside the emit and its answer is there when requestCustomEdit reads it.
    connect(table, &qOptionsTableView::customEditingRequest, this,
            &qmodelTableOptionEditor::customEditingRequest);
}

int qmodelTableOptionEditor::rowCount(const QModelIndex&) const {
    return handler_ ? handler_->getRowsCount() : 0;
}

int qmodelTableOptionEditor::columnCount(const QModelIndex&) const {
    return handler_ ? handler_->getColumnsCount() : 0;
}

QVariant qmodelTableOptionEditor::data(const QModelIndex& index, int role) const {
    // A cell narrower than its text (a long e-mail address) shows it whole in its tool tip.
    if (!handler_ || (role != Qt::DisplayRole && role != Qt::EditRole && role != Qt::ToolTipRole))
        return {};
    // The handler takes the column before the row, the reverse of Qt's order. The same text serves
    // display, editing and tool tip.
    return trStringToQString(handler_->getCellText(index.column(), index.row(), true));
}

QVariant qmodelTableOptionEditor::headerData(int section, Qt::Orientation orientation, int role) const {
    if (!handler_ || role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return {};
    // The handler gives context and source text, and the translation is looked up on each request,
    // so a header painted after a change of language uses the new one.
    const dt::trString caption = handler_->getColumnCaption(section);
    return QCoreApplication::translate(caption.context.c_str(), caption.text.c_str());
}

bool qmodelTableOptionEditor::setData(const QModelIndex&, const QVariant&, int) {
    return false;
}

Qt::ItemFlags qmodelTableOptionEditor::flags(const QModelIndex& index) const {
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    // This flag lets the base view open its in-place editor on the cell; setData still refuses
    // whatever such an editor would hand back to this model.
    if (handler_ && index.isValid() && handler_->isCellEditable(index.column(), index.row()))
        f |= Qt::ItemIsEditable;
    return f;
}

void qmodelTableOptionEditor::refreshAll() {
    // The empty role list means that all roles changed. layoutChanged follows because an action
    // may have changed the number of rows, which dataChanged alone does not tell the headers.
    emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1), {});
    emit layoutChanged();
}

// The flag is only raised here, never cleared, so whoever emits the request must start it at
// false.
void qmodelTableOptionEditor::customEditingRequest(const QModelIndex& index, bool& edited) {
    if (handler_ && handler_->editCell(index.column(), index.row()))
        edited = true;
}

// ---- view ----------------------------------------------------------------------------

qOptionsTableView::qOptionsTableView() : QTableView(nullptr) {
    // Both the viewport and the view itself are watched, so eventFilter sees Return before either
    // handles it.
    viewport()->installEventFilter(this);
    installEventFilter(this);
    // longestWordWidth depends on this delegate class. With another one it returns 0, and columns
    // may shrink to their least without regard to words.
    setItemDelegate(new wrappingItemDelegate(this));
    setWordWrap(true);
}

void qOptionsTableView::setModel(QAbstractItemModel* model) {
    // The base class goes first: it makes its own connections to the model, so fitColumns,
    // connected later, measures after the view has taken in the change.
    QTableView::setModel(model);
    if (!model)
        return;
    // New texts may need other heights.
    connect(model, &QAbstractItemModel::dataChanged, this, &qOptionsTableView::fitColumns);
    connect(model, &QAbstractItemModel::layoutChanged, this, &qOptionsTableView::fitColumns);
    connect(model, &QAbstractItemModel::rowsInserted, this, &qOptionsTableView::fitColumns);
    connect(model, &QAbstractItemModel::modelReset, this, &qOptionsTableView::fitColumns);
}

void qOptionsTableView::setColumnWidths(std::vector<int> wanted, std::vector<int> least) {
    wanted_ = std::move(wanted);
    least_ = std::move(least);
    // fitColumnsTo indexes both lists by the same column number. A missing least counts as 0, and
    // surplus ones are dropped.
    least_.resize(wanted_.size(), 0);
    // A stretched last section would override the width set for it; fitColumnsTo gives the last
    // shown column the remaining room itself.
    horizontalHeader()->setStretchLastSection(false);
    fitColumns();
}

bool qOptionsTableView::viewportEvent(QEvent* event) {
    const bool handled = QTableView::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        fitColumns();
    return handled;
}

bool qOptionsTableView::event(QEvent* event) {
    // The base class handles the event first, so that the new style or font is in force when the
    // cells are measured.
    const bool handled = QTableView::event(event);
    // The style sheet and the font come when the view is polished or shown; they set the heights.
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::Polish:
    case QEvent::StyleChange:
    case QEvent::FontChange:
        fitColumns();
        break;
    default:
        break;
    }
    return handled;
}

void qOptionsTableView::doItemsLayout() {
    QTableView::doItemsLayout();
    fitColumns();
}

void qOptionsTableView::fitColumns() {
    // The new heights may bring or take away the scroll bar, which resizes
    // the viewport within this call: fitted again to the width it leaves.
    if (fitting_)
        return;
    fitting_ = true;
    // Columns come before rows, since the row heights depend on where the text wraps. Example:
    // fitted to 400, the rows grow, a scroll bar takes 16, and the second pass fits to 384 and
    // stops there. The limit of three passes ends the case where the bar comes and goes with each
    // fit.
    for (int pass = 0; pass < 3; ++pass) {
        const int room = viewport()->width();
        fitColumnsTo(room);
        resizeRowsToContents();
        if (viewport()->width() == room)
            break;
    }
    fitting_ = false;
}

int qOptionsTableView::longestWordWidth(int column) const {
    const auto* delegate = qobject_cast<const wrappingItemDelegate*>(itemDelegate());
    if (!delegate || !model())
        return 0;
    const QStyleOptionViewItem option = viewOptions();
    int widest = 0;
    // Every row is measured on every fit, so the cost grows with the table. A column without rows
    // yields 0 and falls back to its least width.
    for (int row = 0; row < model()->rowCount(); ++row)
        widest = std::max(widest, delegate->wholeWordsWidth(option, model()->index(row, column)));
    // The grid's line is drawn inside the column, beside the cell.
    return widest > 0 && showGrid() ? widest + 1 : widest;
}

void qOptionsTableView::fitColumnsTo(int room) {
    std::vector<int> shown;
    // Bounded by the list and by the header, as either may be shorter. Hidden columns take no
    // share of the room, and columns beyond the list keep the width they have.
    for (int c = 0; c < static_cast<int>(wanted_.size()) && c < horizontalHeader()->count(); ++c)
        if (!isColumnHidden(c))
            shown.push_back(c);
    if (shown.empty())
        return;
    // A column gives way down to its longest word (never below its least,
    // never beyond what it wants): a word is broken inside only when it alone
    // cannot have its column's width.
    std::vector<int> title(wanted_.size(), 0);
    std::vector<int> words(wanted_.size(), 0);
    int wanted = 0;
    int least = 0;
    int whole = 0;
    for (int c : shown) {
        // This keeps title <= words <= wanted for each column, which the cases below rely on. With
        // wanted 200 and least 60, a longest word of 90 gives words 90, one of 40 gives 60 and one
        // of 250 gives 200.
        title[c] = std::min(least_[c], wanted_[c]);
        words[c] = std::max(title[c], std::min(longestWordWidth(c), wanted_[c]));
        wanted += wanted_[c];
        least += title[c];
        whole += words[c];
    }
    std::vector<int> widths(wanted_.size(), 0);
    // The two ends need no sharing: with enough room each column gets what it wants, and with no
    // more than the sum of the leasts each stays at its least.
    if (wanted <= room || least >= room) {
        for (int c : shown)
            widths[c] = wanted <= room ? wanted_[c] : title[c];
    } else if (whole <= room) {
        // Each gives way in proportion to what it wants beyond its words.
        const double share = whole < wanted ? double(room - whole) / double(wanted - whole) : 0.0;
        // Example: wanted 300 and 200, words 100 and 100, room 350. The share is 150 / 300 = 0.5,
        // so the widths are 200 and 150. The cast cuts fractions off, so the sum never passes the
        // room.
        for (int c : shown)
            widths[c] = words[c] + static_cast<int>((wanted_[c] - words[c]) * share);
    } else {
        // Not every longest word fits: the shorter keep theirs whole, as many
        // as the room holds; the columns of the longer (a template, a path)
        // share what is left above their least.
        std::vector<int> byWord = shown;
        // Sorted by what each column needs above its least, not by the word's width itself; equal
        // needs keep the column order.
        std::stable_sort(byWord.begin(), byWord.end(),
                         [&](int a, int b) { return words[a] - title[a] < words[b] - title[b]; });
        int spare = room - least;
        std::vector<int> giving;
        for (int c : byWord) {
            const int more = words[c] - title[c];
            // Once one column has to give, all later ones do too, as they need at least as much.
            // Example: leasts of 50 each, words 60, 150 and 250, room 230, so spare is 80. The
            // first takes 10 and keeps 60; the other two share the remaining 70 by their needs of
            // 100 and 200, which makes them 73 and 96.
            if (giving.empty() && more <= spare) {
                widths[c] = words[c];
                spare -= more;
            } else {
                widths[c] = title[c];
                giving.push_back(c);
            }
        }
        int lacking = 0;
        for (int c : giving)
            lacking += words[c] - title[c];
        for (int c : giving)
            widths[c] += lacking > 0 ? static_cast<int>(double(spare) * (words[c] - title[c]) / lacking) : 0;
    }
    int used = 0;
    for (int c : shown)
        used += widths[c];
    // The last shown column takes the pixels lost to rounding and any room beyond what was wanted.
    // In the example above 229 are used, so it gets 1 more. The max keeps it from shrinking when
    // the leasts alone exceed the room.
    widths[shown.back()] += std::max(0, room - used);
    for (int c : shown)
        setColumnWidth(c, widths[c]);
}

qOptionsTableView::~qOptionsTableView() = default;

void qOptionsTableView::setToolBar(qOptionsTableToolBar* bar) {
    // setToolBar and qOptionsTableToolBar::setView call each other. Each stores its pointer before
    // the call and returns early when it is already set, which ends the round whichever side
    // starts it.
    if (bar == toolBar_)
        return;
    toolBar_ = bar;
    if (bar)
        bar->setView(this);
    // A selection model exists only after setModel, so the model has to be set first for the
    // buttons to follow the selection. The unique connection prevents double updates when another
    // bar is attached later.
    if (selectionModel())
        connect(selectionModel(), &QItemSelectionModel::selectionChanged, this,
                &qOptionsTableView::selectionChangedSl, Qt::UniqueConnection);
}

void qOptionsTableView::selectionChangedSl(const QItemSelection&, const QItemSelection&) {
    if (toolBar_)
        toolBar_->updateButtons();
}

bool qOptionsTableView::requestCustomEdit(const QModelIndex& index) {
    bool edited = false;
    emit customEditingRequest(index, edited);
    // Refreshed whether or not the handler reports a change; afterEditing is likewise emitted in
    // both cases.
    if (auto* tableModel = qobject_cast<qmodelTableOptionEditor*>(model()))
        tableModel->refreshAll();
    emit afterEditing();
    return edited;
}

bool qOptionsTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
    // Space ends with the handler's answer and never falls through to the in-place editor. While a
    // cell is being edited it is left to the base class.
    if (trigger == QAbstractItemView::AnyKeyPressed && event && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Space && state() != QAbstractItemView::EditingState)
        return requestCustomEdit(index);
    // A double click that the handler does not take goes on to the base class, which opens an
    // in-place editor if the triggers and the cell's flags allow it.
    if (trigger == QAbstractItemView::DoubleClicked && requestCustomEdit(index))
        return true;
    return QAbstractItemView::edit(index, trigger, event);
}

bool qOptionsTableView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Return &&
        state() != QAbstractItemView::EditingState && selectionModel()) {
        const QModelIndexList selected = selectionModel()->selectedIndexes();
        if (!selected.isEmpty()) {
            // The first selected cell stands for the selection. If the handler declines, the
            // in-place editor is tried; either way the key is consumed and goes no further.
            if (!requestCustomEdit(selected.first()))
                QAbstractItemView::edit(selected.first());
            return true;
        }
    }
    return QAbstractItemView::eventFilter(watched, event);
}

// ---- tool bar ------------------------------------------------------------------------

qOptionsTableToolBar::qOptionsTableToolBar(std::shared_ptr<kvOptions::kvOptionDescriptor> descriptor)
    : QToolBar(nullptr), descriptor_(descriptor) {
    // The order of these calls is the order on the bar. Each code is a bit of the access mask, so
    // a button that is not allowed is simply left out.
    addButton(QStringLiteral(":/images/add256.png"), kvOptions::taAdd);
    addButton(QStringLiteral(":/images/edit256.png"), kvOptions::taEdit);
    addButton(QStringLiteral(":/images/up256.ico"), kvOptions::taMoveUp);
    addButton(QStringLiteral(":/images/down256.png"), kvOptions::taMoveDown);
    addButton(QStringLiteral(":/images/remove128.png"), kvOptions::taDelete);
}

std::shared_ptr<kvOptions::tableDescriptorHandlerBase> qOptionsTableToolBar::handler() const {
    // The bar holds the option weakly and does not keep it alive. Once it is gone this returns
    // null, which callers must check.
    const auto descriptor = descriptor_.lock();
    return descriptor ? descriptor->tableHandler() : nullptr;
}

void qOptionsTableToolBar::addButton(const QString& iconPath, uint64_t code) {
    const auto descriptor = descriptor_.lock();
    if (!descriptor || (descriptor->accessMask() & code) == 0)
        return;
    auto* button = new QToolButton(nullptr);
    buttons_.push_back(button);
    // addWidget makes the bar the parent of the button, so the pointers in buttons_ own nothing.
    addWidget(button);
    // Stored as an unsigned 64-bit value but read back with toInt, so a code has to fit an int.
    button->setProperty(actionProperty, QVariant::fromValue<qulonglong>(code));
    if (const auto h = descriptor->tableHandler())
        button->setText(trStringToQString(h->getActionCaption(static_cast<int>(code))));
    // The tool tip keeps the name available when fitButtons leaves only the icon.
    button->setToolTip(button->text());
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIcon(QIcon(iconPath));
    connect(button, &QToolButton::clicked, this, &qOptionsTableToolBar::clickBtn);
}

void qOptionsTableToolBar::resizeEvent(QResizeEvent* event) {
    fitButtons();
    QToolBar::resizeEvent(event);
}

void qOptionsTableToolBar::fitButtons() {
    if (buttons_.empty())
        return;
    const QMargins margins = contentsMargins();
    const int spacing = layout() ? layout()->spacing() : 0;
    const int handle = style()->pixelMetric(QStyle::PM_ToolBarHandleExtent, nullptr, this);
    int named = margins.left() + margins.right() + 2 * style()->pixelMetric(QStyle::PM_ToolBarItemMargin) +
                (isMovable() ? handle : 0);
    for (QToolButton* button : buttons_) {
        const Qt::ToolButtonStyle shown = button->toolButtonStyle();
        // Measured with the name even while only the icon shows; otherwise a bar once narrowed
        // could not tell when the names fit again. The shown style is put back straight after.
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        named += button->sizeHint().width() + spacing;
        button->setToolButtonStyle(shown);
    }
    const Qt::ToolButtonStyle wanted = named <= width() ? Qt::ToolButtonTextBesideIcon : Qt::ToolButtonIconOnly;
    // The loop below gives all buttons one style, so the first tells for the rest. Leaving here
    // spares a new layout on each resize that changes nothing.
    if (buttons_.front()->toolButtonStyle() == wanted)
        return;
    for (QToolButton* button : buttons_)
        button->setToolButtonStyle(wanted);
    // Laid out again at once with the buttons' new sizes.
    if (QLayout* bar = layout()) {
        bar->invalidate();
        bar->activate();
    }
}

int qOptionsTableToolBar::currentRow() const {
    if (!view_ || !view_->model())
        return -1;
    const QModelIndex current = view_->currentIndex();
    if (!current.isValid() || current.row() < 0 || current.column() < 0)
        return -1;
    return current.row();
}

void qOptionsTableToolBar::updateButtons() {
    const auto h = handler();
    if (!view_ || !h)
        return;
    const int row = currentRow();
    // Row -1 is passed on when nothing is current, and the handler decides which actions make
    // sense then.
    for (QToolButton* button : buttons_)
        button->setEnabled(h->isActionEnabled(button->property(actionProperty).toInt(), row));
}

void qOptionsTableToolBar::setView(QAbstractItemView* view) {
    if (view == view_)
        return;
    view_ = view;
    if (auto* table = qobject_cast<qOptionsTableView*>(view))
        table->setToolBar(this);
    updateButtons();
}

void qOptionsTableToolBar::clickBtn() {
    const auto h = handler();
    if (!h || !sender())
        return;
    const int code = sender()->property(actionProperty).toInt();
    // Read before the action runs, because the row numbers may shift with it.
    const int row = currentRow();
    h->doAction(code, row);
    if (view_) {
        if (auto* tableModel = qobject_cast<qmodelTableOptionEditor*>(view_->model())) {
            tableModel->refreshAll();
            const int column = std::max(view_->currentIndex().column(), 0);
            // The current row follows the moved entry: row 2 moved up becomes 1. After a removal
            // the row number stays, except at the end: removing row 4 of 5 leaves 4 rows, so row 3
            // becomes current. Removing the only row gives -1, an invalid index that clears the
            // current cell.
            int target = row;
            if (code == kvOptions::taDelete && row >= tableModel->rowCount())
                target = row - 1;
            else if (code == kvOptions::taMoveUp)
                target = row - 1;
            else if (code == kvOptions::taMoveDown)
                target = row + 1;
            if (target != row)
                view_->setCurrentIndex(tableModel->index(target, column));
        }
    }
    // Needed even when the current row stays the same: no selection change is signalled then, yet
    // the actions allowed may differ.
    updateButtons();
}
