#include "gui/mainWindow/reportRowEditors.h"

#include "reports/reportSequence.h"
#include "reports/typeRegistries.h"

#include <QApplication>

namespace {

template <typename Entries>
objectRowKind_t reportRowKind(const char* typeColumn, const char* descriptionColumn, const char* uidColumn,
                              const Entries& entries) {
    objectRowKind_t kind{typeColumn, descriptionColumn, uidColumn, {}};
    for (const auto* entry : entries)
        if (entry)
            kind.types.emplace_back(entry->title, entry->typeId);
    return kind;
}

template <typename Editor, typename Factory>
bool runReportRowEditor(kvOptions::tableDescriptorHandlerBase* handler, int row, const Factory& factory) {
    auto* dialog = new Editor(handler, row, factory, QApplication::activeWindow());
    dialog->exec();
    const bool accepted = dialog->isAccepted();
    delete dialog;
    return accepted;
}

} // namespace

bool stepDescriptionEditor::editRow(kvOptions::tableDescriptorHandlerBase* handler, int, int row, bool,
                                    const reports::stepsFactoryCtl& factory) {
    return runReportRowEditor<stepDescriptionEditor>(handler, row, factory);
}

stepDescriptionEditor::stepDescriptionEditor(kvOptions::tableDescriptorHandlerBase* handler, int row,
                                             const reports::stepsFactoryCtl& factory, QWidget* parent)
    : objectDescriptionEditor(handler, row, tr("Adding new step"), tr("Step type"), tr("Step description:"),
                              reportRowKind(reports::reportSequence::stepTypeColumn,
                                            reports::reportSequence::stepDescriptionColumn,
                                            reports::reportSequence::stepUidColumn, factory.types()),
                              parent) {}

bool triggerDescriptionEditor::editRow(kvOptions::tableDescriptorHandlerBase* handler, int, int row, bool,
                                       const reports::triggersFactoryCtl& factory) {
    return runReportRowEditor<triggerDescriptionEditor>(handler, row, factory);
}

triggerDescriptionEditor::triggerDescriptionEditor(kvOptions::tableDescriptorHandlerBase* handler, int row,
                                                   const reports::triggersFactoryCtl& factory,
                                                   QWidget* parent)
    : objectDescriptionEditor(handler, row, tr("Adding new trigger"), tr("Trigger type"),
                              tr("Trigger description:"),
                              reportRowKind(reports::reportSequence::triggerTypeColumn,
                                            reports::reportSequence::triggerDescriptionColumn,
                                            reports::reportSequence::triggerUidColumn, factory.types()),
                              parent) {}
