#include "options/tableDescriptorHandlerStd.h"

#include "logControl/processLogger.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOption.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "options/optionsApplication.h"

#include <algorithm>
#include <limits>

KV_LOG_GROUP("tdhStd", "Options record", 3);

namespace kvOptions {

namespace {

tableColumnsList_t shownOnly(const tableColumnsList_t& columns) {
    tableColumnsList_t shown;
    for (const auto& c : columns)
        if (c.shown)
            shown.push_back(c);
    return shown;
}

bool inList(const tableColumnsList_t& columns, int column) {
    return column >= 0 && static_cast<size_t>(column) < columns.size();
}

const char* const checkedBox = "\xE2\x98\x91";   // U+2611
const char* const uncheckedBox = "\xE2\x98\x90"; // U+2610

} // namespace

tableDescriptorHandlerStd::tableDescriptorHandlerStd(std::weak_ptr<kvOptionDescriptor> descriptor,
                                                     std::weak_ptr<kvOptDescriptors> descriptorSet,
                                                     std::weak_ptr<configurationOwner> session,
                                                     const std::string& prefix, tableColumnsList_t columns)
    : tableDescriptorHandlerBase(std::move(descriptor), std::move(descriptorSet), std::move(session)),
      prefix_(prefix + "."), columns_(std::move(columns)), shownColumns_(shownOnly(columns_)) {}

void tableDescriptorHandlerStd::setCellFormatter(cellFormatter_t formatter) {
    cellFormatter_ = std::move(formatter);
}

void tableDescriptorHandlerStd::setRemoveCheck(removeCheck_t check) {
    removeCheck_ = std::move(check);
}

void tableDescriptorHandlerStd::setChangeCallback(changeCallback_t callback) {
    changeCallback_ = std::move(callback);
}

void tableDescriptorHandlerStd::notifyChanged() {
    if (changeCallback_)
        changeCallback_(this);
}

void tableDescriptorHandlerStd::registerWithConfiguration() {
    optionsApplication* app = application();
    if (!app)
        return;
    int32_t expected = 0;
    // Also keeps a hook that asks this handler for its rows from re-entering.
    if (!registered_.compare_exchange_strong(expected, 2))
        return;
    struct attempt_t {
        std::atomic<int32_t>& flag;
        bool done = false;
        ~attempt_t() { flag.store(done ? 1 : 0); }
    } attempt{registered_};
    auto configuration = app->getConfigurationTree();
    if (!configuration)
        return;
    std::weak_ptr<kvOptDescriptors> set = getDescriptorSet();
    attempt.done = configuration->registerTableHandler(set);
}

std::shared_ptr<optionsInterface> tableDescriptorHandlerStd::source() const {
    auto descriptor = getDescriptor();
    return descriptor ? descriptor->optionsSource() : nullptr;
}

void tableDescriptorHandlerStd::setRowsCount(optionsInterface& source, int rows) {
    source.setLLong(prefix_ + "rows", static_cast<int64_t>(rows));
}

int tableDescriptorHandlerStd::getRowsCount() {
    registerWithConfiguration();
    auto descriptor = getDescriptor();
    if (!descriptor) {
        KVLOGO_W << "Descriptor not locked!";
        return 0;
    }
    auto source = descriptor->optionsSource();
    if (!source) {
        KVLOGO_W << "Descriptor have no options!";
        return 0;
    }
    const int64_t stored = source->getLLong(prefix_ + "rows", int64_t{0});
    // A damaged count must not turn into negative or wrapped row indexes.
    const int rows = stored < 0                                 ? 0
                     : stored > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max()
                                                                : static_cast<int>(stored);
    KVLOGO_I << "Getting rows count : " << prefix_ << "rows = " << rows;
    return rows;
}

int tableDescriptorHandlerStd::getColumnsCount() {
    registerWithConfiguration();
    return static_cast<int>(shownColumns_.size());
}

dt::trString tableDescriptorHandlerStd::columnCaption(int column) {
    if (column < 0 || column >= getColumnsCount())
        return {};
    return shownColumns_[static_cast<size_t>(column)].caption;
}

dt::trString tableDescriptorHandlerStd::cellText(int column, int row, bool formatted) {
    if (!inList(shownColumns_, column))
        return {};
    auto src = source();
    if (!src)
        return {};
    optionValueAttributes_t attributes;
    auto value = src->getValue(prefix_ + cellKey(shownColumns_, column, row), &attributes);
    const tableColumnDescription_t& shown = shownColumns_[static_cast<size_t>(column)];
    if (shown.type == 2 && (!value || value->toString().empty()))
        return shown.emptyText;
    if (!value || value->width() == 0)
        return {};
    switch (shown.type) {
    case 0:
    case 1:
    case 2: {
        dt::trString text(value->toString());
        if (formatted && cellFormatter_)
            return cellFormatter_(text, column, row, this);
        return text;
    }
    case 3:
        return dt::trString(value->toBool() ? checkedBox : uncheckedBox, trContext);
    default:
        return {};
    }
}

bool tableDescriptorHandlerStd::isActionEnabled(int action, int row) {
    const int rows = getRowsCount();
    switch (action) {
    case taMoveUp:
        return row >= 1 && row < rows;
    case taMoveDown:
        return row >= 0 && row < rows - 1;
    default:
        return true;
    }
}

dt::trString tableDescriptorHandlerStd::actionCaption(int action) {
    switch (action) {
    case taAdd:
        return dt::trString("Add new", trContext);
    case taEdit:
        return dt::trString("Edit", trContext);
    case taMoveUp:
        return dt::trString("Move up", trContext);
    case taMoveDown:
        return dt::trString("Move down", trContext);
    case taDelete:
        return dt::trString("Delete", trContext);
    default:
        return dt::trString("", trContext);
    }
}

void tableDescriptorHandlerStd::initCell(optionsInterface& source, const tableColumnsList_t& columns,
                                         int column, int row) {
    if (!inList(columns, column))
        return;
    const std::string key = prefix_ + cellKey(columns, column, row);
    switch (columns[static_cast<size_t>(column)].type) {
    case 0:
        source.setLLong(key, int64_t{0});
        break;
    case 1:
        source.setDouble(key, 0.0, false);
        break;
    case 2:
        source.setString(key, std::string(), false);
        break;
    case 3:
        source.setBool(key, false, false);
        break;
    default:
        break;
    }
}

bool tableDescriptorHandlerStd::editCell(int column, int row) {
    int added = 0;
    return editRowAt(column, row, added);
}

bool tableDescriptorHandlerStd::editRowAt(int column, int row, int& added) {
    added = 0;
    const int rows = getRowsCount();
    if (row < 0 || row > rows)
        return false;
    auto src = source();
    if (!src)
        return false;
    const bool newRow = row == rows;
    if (newRow)
        for (int c = 0; c < static_cast<int>(columns_.size()); ++c)
            initCell(*src, columns_, c, row);
    const int firstAdded = rows + (newRow ? 1 : 0);
    nextRowInEdit_.store(firstAdded);
    const bool result = rowEdited(column, row, newRow);
    added = nextRowInEdit_.exchange(-1) - firstAdded;
    if (!result) {
        for (int r = firstAdded; r < firstAdded + added; ++r)
            src->remove(prefix_ + rowKey(r));
        added = 0;
    }
    if (!newRow) {
        if (added > 0)
            setRowsCount(*src, rows + added);
        notifyChanged();
    }
    return result;
}

int tableDescriptorHandlerStd::addRowInEdit() {
    auto src = source();
    const int row = nextRowInEdit_.load();
    if (!src || row < 0)
        return -1;
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c)
        initCell(*src, columns_, c, row);
    nextRowInEdit_.store(row + 1);
    return row;
}

bool tableDescriptorHandlerStd::rowEdited(int column, int row, bool newRow) {
    auto descriptor = getDescriptor();
    return descriptor ? descriptor->callTableCallback(this, column, row, newRow) : false;
}

void tableDescriptorHandlerStd::addRow(int) {
    const int rows = getRowsCount();
    int added = 0;
    if (!editRowAt(0, rows, added))
        return;
    auto src = source();
    if (!src)
        return;
    setRowsCount(*src, rows + 1 + added);
    notifyChanged();
}

void tableDescriptorHandlerStd::editRow(int row) {
    editCell(0, row);
}

void tableDescriptorHandlerStd::removeRow(int row) {
    const int rows = getRowsCount();
    // The row count itself is no row: removing it would silently drop the last row.
    if (row < 0 || row >= rows)
        return;
    if (removeCheck_ && !removeCheck_(row, this))
        return;
    auto src = source();
    if (!src)
        return;
    // The removed row travels to the end, then goes with all its cells.
    for (int r = row + 1; r < rows; ++r)
        swapRows(*src, r, r - 1);
    src->remove(prefix_ + rowKey(rows - 1));
    setRowsCount(*src, rows - 1);
    notifyChanged();
}

void tableDescriptorHandlerStd::moveRow(int row, int direction) {
    int target;
    if (direction == tableMoveUp)
        target = row - 1;
    else if (direction == tableMoveDown)
        target = row + 1;
    else
        return;
    if (row < 0 || target < 0)
        return;
    const int rows = getRowsCount();
    if (row >= rows || target >= rows)
        return;
    auto src = source();
    if (!src)
        return;
    swapRows(*src, row, target);
    // Swaps move no counter by themselves; cached readers of the table must see the new order.
    src->bumpChangeCounter();
}

void tableDescriptorHandlerStd::swapRows(optionsInterface& source, int a, int b) {
    for (int c = 0; c < static_cast<int>(columns_.size()); ++c) {
        const std::string keyA = prefix_ + cellKey(columns_, c, a);
        const std::string keyB = prefix_ + cellKey(columns_, c, b);
        // A cell missing on one side (a column added after the row was made)
        // would make the swap fail and leave that column behind; give it its
        // zero value so the rows move whole.
        if (!source.getValue(keyA))
            initCell(source, columns_, c, a);
        if (!source.getValue(keyB))
            initCell(source, columns_, c, b);
        source.swapValues(keyA, keyB);
    }
}

std::shared_ptr<zmOptionValue> tableDescriptorHandlerStd::cellValue(const tableColumnsList_t& columns,
                                                                    int column, int row) {
    // Rows a running row editor added are open to it as well.
    if (row < 0 || !inList(columns, column) || row > std::max(getRowsCount(), nextRowInEdit_.load() - 1))
        return {};
    auto src = source();
    if (!src)
        return {};
    const std::string key = prefix_ + cellKey(columns, column, row);
    auto value = src->getValue(key);
    if (!value) {
        initCell(*src, columns, column, row);
        value = src->getValue(key);
    }
    return value;
}

std::shared_ptr<zmOptionValue> tableDescriptorHandlerStd::cellValueByKey(const tableColumnsList_t& columns,
                                                                         const std::string& key, int row) {
    return cellValue(columns, columns.findColumn(key), row);
}

std::shared_ptr<zmOptionValue> tableDescriptorHandlerStd::findRowValue(const std::string& keyColumn,
                                                                       const std::string& text,
                                                                       const std::string& wantedColumn,
                                                                       int lastRow) {
    if (lastRow < 0)
        lastRow = getRowsCount() - 1;
    const int keyIndex = columns_.findColumn(keyColumn);
    if (keyIndex < 0 || lastRow < 0)
        return {};
    for (int row = 0; row <= lastRow; ++row) {
        auto cell = cellValue(columns_, keyIndex, row);
        if (cell && cell->toString() == text)
            return cellValue(columns_, columns_.findColumn(wantedColumn), row);
    }
    return {};
}

std::string tableDescriptorHandlerStd::rowKey(int row) {
    return "cv." + std::to_string(row) + ".";
}

std::string tableDescriptorHandlerStd::cellKey(const tableColumnsList_t& columns, int column, int row) {
    if (!inList(columns, column))
        return {};
    return rowKey(row) + columns[static_cast<size_t>(column)].key;
}

} // namespace kvOptions
