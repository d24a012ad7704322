#include "gui/mainWindow/componentDescriptionEditor.h"

#include "components/appComponentsController.h"
#include "components/componentFactory.h"

#include <QApplication>

namespace {

objectRowKind_t componentKind(const comps::componentFactory& factory) {
    objectRowKind_t kind{comps::componentsController::typeColumn,
                         comps::componentsController::descriptionColumn,
                         comps::componentsController::uidColumn,
                         {}};
    for (size_t i = 0; i < factory.count(); ++i) {
        const auto description = factory.describeByIndex(i);
        kind.types.emplace_back(description.title, description.typeId);
    }
    return kind;
}

} // namespace

bool componentDescriptionEditor::editRow(kvOptions::tableDescriptorHandlerBase* handler, int, int row, bool,
                                         const comps::componentFactory& factory) {
    auto* dialog = new componentDescriptionEditor(handler, row, factory, QApplication::activeWindow());
    dialog->exec();
    const bool accepted = dialog->isAccepted();
    delete dialog;
    return accepted;
}

componentDescriptionEditor::componentDescriptionEditor(kvOptions::tableDescriptorHandlerBase* handler,
                                                       int row, const comps::componentFactory& factory,
                                                       QWidget* parent)
    : objectDescriptionEditor(handler, row, tr("Add new component"), tr("Component type"),
                              tr("Component description:"), componentKind(factory), parent) {}
