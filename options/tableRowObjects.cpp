/*
 * Turns a table cell into text, probing the options for its key before asking the handler.
 */
#include "options/tableRowObjects.h"

#include "options/kvOptionsHolder.h"
#include "options/tableDescriptorHandlerStd.h"

namespace kvOptions {

bool storedCellText(optionsInterface* source, tableDescriptorHandlerStd& table, const std::string& column,
                    int row, std::string& text) {
    // With prefix "t.", row 2 and column "uid" the key is "t.cv.2.uid"; on failure text stays
    // untouched.
    if (!source ||
        !source->getValue(table.prefix() + tableDescriptorHandlerStd::rowKey(row) + column, nullptr))
        return false;
    auto cell = table.cellValueByKey(column, row);
    if (!cell)
        return false;
    text = cell->toString();
    return true;
}

} // namespace kvOptions
