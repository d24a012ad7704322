// The reach of the script editor window: the owner of the innermost living
// scope is asked; each scope's end restores the one before it.
#include "gui/widgets/config/guiCallBacks.h"
#include "gui/widgets/config/scriptEditorWindow.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace {

// The smallest possible editor window, both widget and script window in one. The test compares its
// address and nothing else.
class countedEditor : public QWidget, public scriptEditorWindow {
public:
    void openScriptObject(const std::string&, bool) override {}
    QWidget* editorWidget() override { return this; }
};

class countedOwner : public scriptEditorOwner {
public:
    // Hands out whatever the field holds at that moment and counts the call, so the test can swap
    // the window while a scope is alive.
    scriptEditorWindow* scriptEditor() override {
        ++asked;
        return window;
    }
    scriptEditorWindow* window = nullptr;
    int asked = 0;
};

} // namespace

TEST(guiCallBacks, TheScriptEditorIsTheInnermostOwnersWindow) {
    EXPECT_EQ(guiCallBacks::luaEditor(), nullptr) << "no owner, no window";
    countedEditor first;
    countedEditor second;
    countedOwner outer;
    outer.window = &first;
    countedOwner inner;
    inner.window = &second;
    {
        const guiCallBacks::editorOwnerScope outerScope(outer);
        EXPECT_EQ(guiCallBacks::luaEditor(), &first);
        {
            const guiCallBacks::editorOwnerScope innerScope(inner);
            EXPECT_EQ(guiCallBacks::luaEditor(), &second);
            // A null from the inner owner must be returned as it is, without falling back to the
            // outer window.
            inner.window = nullptr;
            EXPECT_EQ(guiCallBacks::luaEditor(), nullptr) << "an owner that can make none answers for itself";
        }
        EXPECT_EQ(guiCallBacks::luaEditor(), &first);
    }
    EXPECT_EQ(guiCallBacks::luaEditor(), nullptr);
    // Two calls fell to the outer owner, before and after the inner scope, and two to the inner
    // one. Each lookup asks afresh, and only the innermost owner.
    EXPECT_EQ(outer.asked, 2);
    EXPECT_EQ(inner.asked, 2);
}
