#pragma once
// Table-valued options: the descriptor of a table option holds a handler that
// answers every question of the table view (rows, columns, captions, cell
// texts, which row actions apply) and carries out the row operations. The
// base answers that there is nothing; derived handlers keep the rows somewhere
// (the standard one as ordinary options).
#include "options/configurationOwner.h"
#include "utilities/trString.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace kvOptions {

class kvOptionDescriptor;
class kvOptDescriptors;

// Row actions; the same bits select the tool bar buttons in the descriptor's access mask.
enum tableAction_t : int32_t {
    taAdd = 2,
    taEdit = 4,
    taMoveUp = 8,
    taMoveDown = 16,
    taDelete = 32,
};

// moveRow directions.
inline constexpr int tableMoveUp = 1;
inline constexpr int tableMoveDown = -1;

struct tableColumnDescription_t {
    tableColumnDescription_t() = default;
    tableColumnDescription_t(std::string key, dt::trString caption, int32_t type, int32_t width = 0,
                             uint64_t flags = 0, bool shown = true)
        : key(std::move(key)), caption(std::move(caption)), type(type), width(width), flags(flags),
          shown(shown) {}

    // The column's key inside a row's option keys.
    std::string key;
    dt::trString caption;
    // Descriptor value codes: 0 integer, 1 floating point, 2 text, 3 bool.
    int32_t type = 2;
    // Reserved: declared as 0 and read by no table operation.
    int32_t width = 0;
    uint64_t flags = 0;
    // Only shown columns appear in the view; hidden ones still have cells.
    bool shown = true;
    // What a text cell without text shows: the window's name for a value
    // left empty. Empty: nothing.
    dt::trString emptyText;
};

// Columns in display order.
class tableColumnsList_t : public std::vector<tableColumnDescription_t> {
public:
    using std::vector<tableColumnDescription_t>::vector;
    // Index of the first column with that key, -1 when none.
    int findColumn(const std::string& key) const;
};

class tableDescriptorHandlerBase {
public:
    using editFunction_t = std::function<bool(int column, int row, tableDescriptorHandlerBase* handler)>;

    // Weak pointers, so the handler never owns what owns it. The session (the
    // owner object) is empty for tables that belong to no meteo session.
    tableDescriptorHandlerBase(std::weak_ptr<kvOptionDescriptor> descriptor,
                               std::weak_ptr<kvOptDescriptors> descriptorSet,
                               std::weak_ptr<configurationOwner> session = {});
    tableDescriptorHandlerBase(const tableDescriptorHandlerBase&) = delete;
    tableDescriptorHandlerBase& operator=(const tableDescriptorHandlerBase&) = delete;
    virtual ~tableDescriptorHandlerBase();

    virtual int getRowsCount();
    // Number of shown columns.
    virtual int getColumnsCount();
    virtual dt::trString columnCaption(int column);
    virtual dt::trString cellText(int column, int row, bool formatted);
    // Whether the view edits a cell in place (cells are otherwise edited through editCell).
    virtual bool isCellEditable(int column, int row);
    virtual bool selectRows();
    // Runs the row operation of an action code; unknown codes do nothing.
    virtual void doAction(int action, int row);
    virtual bool isActionEnabled(int action, int row);
    virtual dt::trString actionCaption(int action);
    // True when something was changed; the base runs the edit function.
    virtual bool editCell(int column, int row);
    virtual void addRow(int row);
    virtual void editRow(int row);
    virtual void removeRow(int row);
    // Direction tableMoveUp (+1) or tableMoveDown (-1).
    virtual void moveRow(int row, int direction);

    std::shared_ptr<kvOptionDescriptor> getDescriptor() const { return descriptor_.lock(); }
    std::shared_ptr<kvOptDescriptors> getDescriptorSet() const { return descriptorSet_.lock(); }
    std::shared_ptr<configurationOwner> getSession() const { return session_.lock(); }
    // Not for concurrent use with editCell: installed once by the creator or the GUI.
    void setEditFunction(editFunction_t function);

    // Other names the callers use.
    dt::trString getColumnCaption(int column) { return columnCaption(column); }
    dt::trString getCellText(int column, int row, bool formatted = true) {
        return cellText(column, row, formatted);
    }
    dt::trString getActionCaption(int action) { return actionCaption(action); }
    bool selectsRows() { return selectRows(); }
    bool selectWholeRows() { return selectRows(); }
    void runAction(int action, int row) { doAction(action, row); }
    void deleteRow(int row) { removeRow(row); }
    void setEditCallback(editFunction_t function) { setEditFunction(std::move(function)); }
    std::shared_ptr<kvOptDescriptors> getDescriptors() const { return getDescriptorSet(); }

private:
    const std::weak_ptr<kvOptionDescriptor> descriptor_;
    const std::weak_ptr<kvOptDescriptors> descriptorSet_;
    const std::weak_ptr<configurationOwner> session_;
    editFunction_t editFunction_;
};

} // namespace kvOptions
