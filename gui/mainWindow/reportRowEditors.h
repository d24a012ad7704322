#pragma once
// Row editors of a report sequence's step and trigger tables: the type comes
// from the reports controller's registry, in its order.
#include "gui/widgets/config/objectDescriptionEditor.h"

namespace reports {
class stepsFactoryCtl;
class triggersFactoryCtl;
} // namespace reports

class stepDescriptionEditor : public objectDescriptionEditor {
    Q_OBJECT
public:
    // True when OK wrote the new row.
    static bool editRow(kvOptions::tableDescriptorHandlerBase* handler, int column, int row, bool newRow,
                        const reports::stepsFactoryCtl& factory);

    stepDescriptionEditor(kvOptions::tableDescriptorHandlerBase* handler, int row,
                          const reports::stepsFactoryCtl& factory, QWidget* parent);
};

class triggerDescriptionEditor : public objectDescriptionEditor {
    Q_OBJECT
public:
    // True when OK wrote the new row.
    static bool editRow(kvOptions::tableDescriptorHandlerBase* handler, int column, int row, bool newRow,
                        const reports::triggersFactoryCtl& factory);

    triggerDescriptionEditor(kvOptions::tableDescriptorHandlerBase* handler, int row,
                             const reports::triggersFactoryCtl& factory, QWidget* parent);
};
