#include "gui/widgets/config/guiCallBacks.h"

#include "gui/widgets/config/scriptEditorWindow.h"

#include <utility>

guiCallBacks::editorOwnerScope::editorOwnerScope(scriptEditorOwner& owner)
    : previous_(std::exchange(guiCallBacks::owner(), &owner)) {}

guiCallBacks::editorOwnerScope::~editorOwnerScope() {
    guiCallBacks::owner() = previous_;
}

scriptEditorWindow* guiCallBacks::luaEditor() {
    scriptEditorOwner* current = owner();
    return current ? current->scriptEditor() : nullptr;
}

scriptEditorOwner*& guiCallBacks::owner() {
    static scriptEditorOwner* current = nullptr;
    return current;
}
