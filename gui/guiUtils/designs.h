#pragma once
// The two designs. Constructing one writes its whole look into the
// configuration (palette, fixed-purpose colours, sizes, menu icons, tool-button
// styles) and sets its filled style sheet on the application (when given).
#include "gui/guiUtils/designConfig.h"

class QApplication;

class designLight : public designBase {
public:
    designLight(DesignConfig& config, QApplication* application);
    std::string notificationIconPath(std::pair<int32_t, int32_t> kind) const override;
};

class designDark : public designBase {
public:
    designDark(DesignConfig& config, QApplication* application);
    std::string notificationIconPath(std::pair<int32_t, int32_t> kind) const override;
};
