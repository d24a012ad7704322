#pragma once
// The GUI's entry points that the options and the windows of lower
// libraries reach without linking upwards: whoever owns a dialog installs
// it here at start-up, and every caller tests the entry for emptiness. It
// also attaches the row editor of every format configuration table. GUI
// thread only; the registry has no lock.
#include "utilities/trString.h"

#include <functional>
#include <memory>
#include <string>

namespace kvApp {
class kvApplication;
}
namespace kvOptions {
class kvOptDescriptors;
class kvOptionDescriptor;
} // namespace kvOptions
namespace comps {
class componentsController;
}
namespace meteoSession {
class MeteoSessionController;
}
namespace reports {
class reportsKeeper;
}
namespace formats {
class formatsHost;
class formatsHostKeeper;
} // namespace formats

class QApplication;
class QWidget;
class scriptEditorWindow;

class guiCallBacks {
public:
    using session_t = std::shared_ptr<meteoSession::MeteoSessionController>;
    // Edits a whole descriptor set (refresh interval in ms); true when the
    // operator left the editor with its Close button.
    using optionsSetEdit_t =
        std::function<bool(session_t, std::shared_ptr<kvOptions::kvOptDescriptors>, int&)>;
    // Edits one row of a session's telegram tab list (row, option key base).
    using telegTabsEdit_t = std::function<bool(session_t, int, std::string)>;
    using usersListEdit_t = std::function<void(kvApp::kvApplication&)>;
    using messageBox_t = std::function<void(const dt::trString* text, const dt::trString* title)>;
    // Makes the script editor window, hidden and without parent, for the
    // application; the Lua editor library installs it at start-up.
    using luaEditorMaker_t = std::function<scriptEditorWindow*(kvApp::kvApplication&)>;

    static guiCallBacks& instance() {
        static guiCallBacks callBacks;
        return callBacks;
    }
    ~guiCallBacks();
    guiCallBacks(const guiCallBacks&) = delete;
    guiCallBacks& operator=(const guiCallBacks&) = delete;

    void setApplication(kvApp::kvApplication& application) { application_ = &application; }
    // Before the application goes.
    void resetApplication() { application_ = nullptr; }
    // Null before the program entry handed it over.
    kvApp::kvApplication* application() const { return application_; }

    // Installs the row editor on the configurations table ("fmtc." + id +
    // ".table") of every format of the host; tables made since the last
    // call get theirs too. Returns the number of formats visited.
    int configureGuiCallsForFormats(formats::formatsHost& formats);

    // Attaches the GUI's editors and reactions to the fixed option keys of the
    // trees that exist now. The two functions rebuild the main windows and
    // refresh their titles (the main window lives above this library). The
    // report and component tables get their row editors from the reports the
    // keeper holds and from the components controller, when given.
    void configureGuiCalls(kvApp::kvApplication& application, QApplication& qtApplication,
                           std::function<void()> rebuildInterface, std::function<void()> updateWindowTitles,
                           std::shared_ptr<formats::formatsHostKeeper> formats,
                           std::shared_ptr<reports::reportsKeeper> reports,
                           std::shared_ptr<comps::componentsController> components = nullptr);

    // The component table's row call-back (the type picker for a new row, the
    // component's own options for an existing one) and its type titles.
    static void attachComponentsTable(comps::componentsController& components,
                                      const std::shared_ptr<kvOptions::kvOptionDescriptor>& descriptor);

    // Attaches the row editors of the table options of a set made after
    // start-up (the configuration's table hook calls it).
    void buildGuiCallsForCustomDescriptors(std::weak_ptr<kvOptions::kvOptDescriptors> descriptors);

    optionsSetEdit_t optionsSetEditCall;
    telegTabsEdit_t telegTabsEditCall;
    usersListEdit_t usersListEditCall;
    messageBox_t messageBoxCall;

    void setLuaEditorMaker(luaEditorMaker_t maker) { luaEditorMaker_ = std::move(maker); }
    // The single script editor window, made on first use; null without an
    // application or a maker. The window is let go when the QApplication is
    // about to quit.
    scriptEditorWindow* luaEditor();
    // Forgets the window, deleting it at once or through the event loop.
    void releaseLuaEditor(bool deleteNow);
    void closeLuaEditor() { releaseLuaEditor(true); }
    // The held window's widget, null when none is held; makes none.
    QWidget* heldLuaEditorWidget() const { return luaEditorWidget_; }

    // The built-in message box: the text with the critical icon.
    static void showMessageBox(const dt::trString* text, const dt::trString* title);

private:
    guiCallBacks();
    kvApp::kvApplication* application_ = nullptr;
    std::shared_ptr<reports::reportsKeeper> reports_;
    luaEditorMaker_t luaEditorMaker_;
    scriptEditorWindow* luaEditor_ = nullptr;
    QWidget* luaEditorWidget_ = nullptr;
};
