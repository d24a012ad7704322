#pragma once
// The table handler most table options use: the rows live as ordinary options
// in the table descriptor's own options source, one integer with the number of
// rows and one option per cell:
//
//   <prefix>rows                   number of rows (missing: 0)
//   <prefix>cv.<row>.<column key>  one cell, typed by its column
//
// where the prefix is the table option's short key and a dot. Every column of
// the full list has a cell in every row, shown or not.
//
// The view calls the handler on the GUI thread; the tables' owners read rows
// through cellValue and findRowValue from their own threads. Each option
// operation is atomic under the source's lock, but a row operation is a
// sequence of them, so a reader can see a row count and cells from different
// moments.
#include "options/tableDescriptorHandler.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>

namespace kvOptions {

class optionsApplication;
class optionsInterface;
class zmOptionValue;

class tableDescriptorHandlerStd : public tableDescriptorHandlerBase {
public:
    using cellFormatter_t = std::function<dt::trString(const dt::trString& text, int column, int row,
                                                       tableDescriptorHandlerStd*)>;
    using removeCheck_t = std::function<bool(int row, tableDescriptorHandlerStd*)>;
    using changeCallback_t = std::function<void(tableDescriptorHandlerStd*)>;

    static constexpr const char* trContext = "kvOptions::tableDescriptorHandlerStd";

    tableDescriptorHandlerStd(std::weak_ptr<kvOptionDescriptor> descriptor,
                              std::weak_ptr<kvOptDescriptors> descriptorSet,
                              std::weak_ptr<configurationOwner> session, const std::string& prefix,
                              tableColumnsList_t columns);

    // The three hooks are installed by the creator and the GUI before the table
    // is shown; each replaces the previous one.
    void setCellFormatter(cellFormatter_t formatter);
    void setRemoveCheck(removeCheck_t check);
    void setChangeCallback(changeCallback_t callback);
    // Runs the change callback, when one is installed.
    void notifyChanged();
    void setApplication(optionsApplication* application) { application_.store(application); }
    optionsApplication* application() const { return application_.load(); }

    int getRowsCount() override;
    int getColumnsCount() override;
    dt::trString columnCaption(int column) override;
    // column counts shown columns.
    dt::trString cellText(int column, int row, bool formatted) override;
    bool isActionEnabled(int action, int row) override;
    dt::trString actionCaption(int action) override;
    // A row equal to the row count edits a new row after the last, whose cells
    // are created first; the row count itself is raised by addRow.
    bool editCell(int column, int row) override;
    void addRow(int row) override;
    void editRow(int row) override;
    // For a row editor whose one entry becomes several rows: a row after the
    // edited one and after every row so added, its cells at their zero values.
    // The table counts these rows in when the edit is accepted and drops them
    // when it is not. -1 outside an edit.
    int addRowInEdit();
    void removeRow(int row) override;
    void moveRow(int row, int direction) override;
    // The descriptor's row editor.
    virtual bool rowEdited(int column, int row, bool newRow);

    // Cell access for the table's owner (columns is the list the index refers
    // to; owners pass the full list). A row equal to the row count may be read:
    // its missing cells are created with their zero values, which is how owners
    // fill a row before raising the count.
    std::shared_ptr<zmOptionValue> cellValue(const tableColumnsList_t& columns, int column, int row);
    std::shared_ptr<zmOptionValue> cellValueByKey(const tableColumnsList_t& columns, const std::string& key,
                                                  int row);
    std::shared_ptr<zmOptionValue> cellValueByKey(const std::string& key, int row) {
        return cellValueByKey(columns_, key, row);
    }
    // The wanted cell of the first row up to lastRow (negative: all rows) whose
    // key cell's text equals the text exactly.
    std::shared_ptr<zmOptionValue> findRowValue(const std::string& keyColumn, const std::string& text,
                                                const std::string& wantedColumn, int lastRow = -1);

    const tableColumnsList_t& columns() const { return columns_; }
    const tableColumnsList_t& shownColumns() const { return shownColumns_; }
    const std::string& prefix() const { return prefix_; }

    // "cv." + row + "."
    static std::string rowKey(int row);
    // "cv." + row + "." + column key; empty for a column outside the list.
    static std::string cellKey(const tableColumnsList_t& columns, int column, int row);
    // Writes the column type's zero value into the cell.
    void initCell(optionsInterface& source, const tableColumnsList_t& columns, int column, int row);

    // Other names the callers use.
    void setCellTextCallback(cellFormatter_t formatter) { setCellFormatter(std::move(formatter)); }
    void setRowActionCallback(removeCheck_t check) { setRemoveCheck(std::move(check)); }
    void setRowDeleteCheck(removeCheck_t check) { setRemoveCheck(std::move(check)); }
    void setRowsCallback(changeCallback_t callback) { setChangeCallback(std::move(callback)); }
    void setChangedCallback(changeCallback_t callback) { setChangeCallback(std::move(callback)); }

private:
    // Hands the descriptor set to the configuration's table hook until that
    // succeeds once.
    void registerWithConfiguration();
    std::shared_ptr<optionsInterface> source() const;
    void setRowsCount(optionsInterface& source, int rows);
    // Exchanges every cell of the two rows.
    void swapRows(optionsInterface& source, int a, int b);
    // editCell; added counts the rows the editor added with addRowInEdit.
    bool editRowAt(int column, int row, int& added);

    const std::string prefix_;
    cellFormatter_t cellFormatter_;
    removeCheck_t removeCheck_;
    std::atomic<optionsApplication*> application_{nullptr};
    changeCallback_t changeCallback_;
    // 0 not registered, 1 registered, 2 an attempt is running.
    std::atomic<int32_t> registered_{0};
    // While a row editor runs: the index of the next row addRowInEdit makes; -1 otherwise.
    std::atomic<int> nextRowInEdit_{-1};
    const tableColumnsList_t columns_;
    const tableColumnsList_t shownColumns_;
};

} // namespace kvOptions
