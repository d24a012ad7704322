#include "options/tableDescriptorHandler.h"

namespace kvOptions {

int tableColumnsList_t::findColumn(const std::string& key) const {
    for (size_t i = 0; i < size(); ++i)
        if ((*this)[i].key == key)
            return static_cast<int>(i);
    return -1;
}

tableDescriptorHandlerBase::tableDescriptorHandlerBase(std::weak_ptr<kvOptionDescriptor> descriptor,
                                                       std::weak_ptr<kvOptDescriptors> descriptorSet,
                                                       std::weak_ptr<configurationOwner> session)
    : descriptor_(std::move(descriptor)), descriptorSet_(std::move(descriptorSet)),
      session_(std::move(session)) {}

tableDescriptorHandlerBase::~tableDescriptorHandlerBase() = default;

int tableDescriptorHandlerBase::getRowsCount() {
    return 0;
}

int tableDescriptorHandlerBase::getColumnsCount() {
    return 0;
}

dt::trString tableDescriptorHandlerBase::columnCaption(int) {
    return {};
}

dt::trString tableDescriptorHandlerBase::cellText(int, int, bool) {
    return {};
}

bool tableDescriptorHandlerBase::isCellEditable(int, int) {
    return false;
}

bool tableDescriptorHandlerBase::selectRows() {
    return true;
}

void tableDescriptorHandlerBase::doAction(int action, int row) {
    switch (action) {
    case taAdd:
        addRow(row);
        break;
    case taEdit:
        editRow(row);
        break;
    case taMoveUp:
        moveRow(row, tableMoveUp);
        break;
    case taMoveDown:
        moveRow(row, tableMoveDown);
        break;
    case taDelete:
        removeRow(row);
        break;
    default:
        break;
    }
}

bool tableDescriptorHandlerBase::isActionEnabled(int, int) {
    return true;
}

dt::trString tableDescriptorHandlerBase::actionCaption(int) {
    return {};
}

bool tableDescriptorHandlerBase::editCell(int column, int row) {
    return editFunction_ ? editFunction_(column, row, this) : false;
}

void tableDescriptorHandlerBase::addRow(int) {}

void tableDescriptorHandlerBase::editRow(int) {}

void tableDescriptorHandlerBase::removeRow(int) {}

void tableDescriptorHandlerBase::moveRow(int, int) {}

void tableDescriptorHandlerBase::setEditFunction(editFunction_t function) {
    editFunction_ = std::move(function);
}

} // namespace kvOptions
