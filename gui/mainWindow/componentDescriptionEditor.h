#pragma once
// The row editor of the application's component table ("appComps"): the type
// comes from the component factory, in its order.
#include "gui/widgets/config/objectDescriptionEditor.h"

namespace comps {
class componentFactory;
}

class componentDescriptionEditor : public objectDescriptionEditor {
    Q_OBJECT
public:
    // True when OK wrote the new row.
    static bool editRow(kvOptions::tableDescriptorHandlerBase* handler, int column, int row, bool newRow,
                        const comps::componentFactory& factory);

    componentDescriptionEditor(kvOptions::tableDescriptorHandlerBase* handler, int row,
                               const comps::componentFactory& factory, QWidget* parent);
};
