#pragma once
// What the configuration UI and the script library dialogs need of the script
// editor window, which lives in a library above them.
#include <string>

class QWidget;

class scriptEditorWindow {
public:
    virtual ~scriptEditorWindow() = default;
    // Opens (or selects) the tab of a script object given by its id text; an
    // empty id text only brings the window up when show is set.
    virtual void openScriptObject(const std::string& idText, bool show) = 0;
    // The window itself, which the registry deletes.
    virtual QWidget* editorWidget() = 0;
};
