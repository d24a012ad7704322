#pragma once
// What the configuration UI and the script library dialogs need of the script
// editor window, which lives in a library above them, and of its owner.
#include <string>

class QWidget;

class scriptEditorWindow {
public:
    virtual ~scriptEditorWindow() = default;
    // Opens (or selects) the tab of a script object given by its id text; an
    // empty id text only brings the window up when show is set.
    virtual void openScriptObject(const std::string& idText, bool show) = 0;
    // The window itself.
    virtual QWidget* editorWidget() = 0;
};

// Keeps the program's single script editor window.
class scriptEditorOwner {
public:
    virtual ~scriptEditorOwner() = default;
    // The window, made on first use; null when none can be made.
    virtual scriptEditorWindow* scriptEditor() = 0;
};
