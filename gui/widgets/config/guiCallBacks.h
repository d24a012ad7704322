#pragma once
// The one reach across the GUI's libraries that is not handed down: the
// option pages and the script library dialogs open scripts in the script
// editor window, which the main interface above them owns. While an
// editorOwnerScope lives, its owner is the one asked; a later scope stands
// in for an earlier one until it ends. GUI thread only.
class scriptEditorOwner;
class scriptEditorWindow;

class guiCallBacks {
public:
    class editorOwnerScope {
    public:
        explicit editorOwnerScope(scriptEditorOwner& owner);
        ~editorOwnerScope();
        editorOwnerScope(const editorOwnerScope&) = delete;
        editorOwnerScope& operator=(const editorOwnerScope&) = delete;

    private:
        scriptEditorOwner* previous_;
    };

    // The owner's window, made on first use; null without an owner or when
    // none can be made.
    static scriptEditorWindow* luaEditor();

private:
    static scriptEditorOwner*& owner();
};
