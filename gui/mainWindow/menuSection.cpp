#include "gui/mainWindow/menuSection.h"

#include "gui/guiUtils/designConfig.h"

#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QWidgetAction>

QWidgetAction* addMenuSection(const QString& title, QMenu* menu) {
    auto* label = new QLabel(title);
    label->setStyleSheet(DesignConfig::instance().menuSectionStyle);
    auto* action = new QWidgetAction(menu);
    action->setDefaultWidget(label);
    action->setEnabled(false);
    if (!menu->actions().isEmpty())
        action->setSeparator(true);
    menu->addAction(action);
    return action;
}

QIcon menuIcon(size_t icon) {
    return QIcon(DesignConfig::instance().menuIconPath(icon));
}
