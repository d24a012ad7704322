/*
 * Starts an application from an options file written for the test, fills its single session with
 * telemetry and hands out a script editor window on request. SetUp stores the two Lua texts below
 * as options of one format component, and formatScriptId builds the id under which a test opens
 * either of them. Actions are found by their text, and results are awaited with processUntil,
 * which keeps the event loop turning. The window works on the application by reference, so it has
 * to be deleted first, and TearDown keeps that order.
 */
#pragma once
// The script editor over a real application started with the station's own
// start options: one meteo session holding a synthesised flight, a scripted
// "TAE text" format added to the component table as an operator adds it,
// and the script library. The fixture owns the editor window as the main
// interface does: made on request, a fresh one after the last was let go.
#include "appCore/kvApplication.h"
#include "appCore/scriptLibraryServices.h"
#include "archive/archiveHost.h"
#include "gui/widgets/config/guiCallBacks.h"
#include "gui/widgets/lua/QLuaEditorDialog.h"
#include "gui/widgets/luaCodeEdit/QLuaCodeEdit.h"
#include "luascript/scriptDebugContext.h"
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptionsHolder.h"
#include "programStart/programStart.h"
#include "support/argumentList.h"
#include "support/guiTestApp.h"
#include "support/soundingFlight.h"
#include "support/waitUntil.h"
#include "support/workingFolder.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QTabWidget>
#include <QTableWidget>
#include <QTextDocument>
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// Readable failures of QString comparisons.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace luaEditorTest {

// This uid links the component row, its option keys such as compOpts.TAE1.script.export, and the
// script ids, so all of them are built from this constant.
inline constexpr const char* formatUid = "TAE1";

// The operator's export: one line per record, numbers with a point.
inline constexpr const char* taeExport = "local d = telemetry.data\n"
                                         "local s = result.stream\n"
                                         "s:configureFormat(true, iostream.strFmtRN)\n"
                                         "for i = 0, d.size - 1 do\n"
                                         "  local r = d[i]\n"
                                         "  s:writeStr(string.format('%.1f;%.1f', r.flyTime, r.tudp.temp))\n"
                                         "end\n"
                                         "return true\n";

// The matching import, which prints every record it stored, read back from the table.
inline constexpr const char* taeImport = "local s = source.stream\n"
                                         "s:configureFormat(true, iostream.strFmtRN)\n"
                                         "local d = telemetry.data\n"
                                         "while not s:eof() do\n"
                                         "  local line = s:readStr()\n"
                                         "  local t, temp = line:match('([^;]+);([^;\\r\\n]+)')\n"
                                         "  if t then\n"
                                         "    local r = d:add()\n"
                                         "    r.flyTime = tonumber(t)\n"
                                         "    r.tudp.temp = tonumber(temp)\n"
                                         "  end\n"
                                         "end\n"
                                         "for i = 0, d.size - 1 do\n"
                                         "  local r = d[i]\n"
                                         "  print(string.format('%.1f;%.1f', r.flyTime, r.tudp.temp))\n"
                                         "end\n"
                                         "return true\n";

// The fields are separated by CR LF, with none after the last. For script.export the text ends in
// sub-object:script.export, the same name that closes the script's option key.
inline std::string formatScriptId(const char* subObject) {
    return std::string("class:lua-script\r\ncomponent-id:") + formatUid +
           "\r\ntype:file-fmt\r\nfile-fmt-id:lua_sfmt_cmp." + formatUid + "\r\nsub-object:" + subObject;
}

// Searches all descendants and returns the first action whose text is exactly equal, including any
// & mnemonic, or null when there is none.
inline QAction* actionNamed(QWidget& window, const QString& text) {
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == text)
            return action;
    return nullptr;
}

// Events are processed before every look at the condition, since queued signals and timers of the
// GUI thread advance only then. The condition itself must not block.
inline bool processUntil(const std::function<bool()>& pred, int seconds = 60) {
    return kvTest::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return pred();
        },
        seconds);
}

// A null list gives an empty result, because the loop condition tests the pointer first.
inline QStringList itemTexts(const QListWidget* list) {
    QStringList texts;
    for (int i = 0; list && i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

// Googletest builds a new fixture object for each test, so no window, application or option
// carries over between tests.
class scriptEditor : public ::testing::Test {
protected:
    // Owns the window as the main interface does.
    class windowOwner : public scriptEditorOwner {
    public:
        // Keeps references, not values, since the application doesn't exist until SetUp creates
        // it. Nothing may ask for the window before then.
        windowOwner(std::unique_ptr<kvApp::kvApplication>& app, archive::stationHosts_t& hosts)
            : app_(app), hosts_(hosts) {}
        scriptEditorWindow* scriptEditor() override {
            // Reuses the window while it exists and is still held. One that was let go is only
            // replaced here, not deleted.
            if (!window || window->isLetGo())
                window = new QLuaEditorDialog(*app_, QLuaEditorDialog::services_t{hosts_.formatsKeeper, restart});
            return window.data();
        }
        // QPointer turns null when the window is destroyed elsewhere, so neither scriptEditor()
        // nor TearDown touches a dead one.
        QPointer<QLuaEditorDialog> window;
        // The program's restart for a run stuck in one call: counted, never done.
        std::vector<std::string> restarts;
        // The lambda captures this, so the owner has to stay where it was constructed; a copy
        // would still count into the first object.
        std::function<void(const std::string&)> restart = [this](const std::string& why) {
            restarts.push_back(why);
        };

    private:
        std::unique_ptr<kvApp::kvApplication>& app_;
        archive::stationHosts_t& hosts_;
    };

    void SetUp() override {
        {
            kvOptions::kvOptionsHolder holder("app");
            holder.setLLong("app.meteosessions", 1);
            holder.setLLong("app.hardwares", 0);
            holder.setString("app.language", "en", false);
            holder.setString("appComps.cv.0.compTypeId", "comp.lua.fmt", false);
            holder.setString("appComps.cv.0.compUid", formatUid, false);
            holder.setString("appComps.cv.0.compDescr", "TAE text", false);
            // The row count has to match the cv.0 entries above: one component, index 0.
            holder.setLLong("appComps.rows", 1);
            const std::string prefix = std::string("compOpts.") + formatUid + ".";
            holder.setString(prefix + "fmt.name", "TAE text", false);
            holder.setBool(prefix + "fmt.readable", true, false);
            holder.setString(prefix + "script.export", taeExport, false);
            // Import reverses export at one decimal: a flyTime of 12 and a temp of -3.44 are
            // written as 12.0;-3.4 and read back as 12 and -3.4.
            holder.setString(prefix + "script.import", taeImport, false);
            std::filesystem::create_directories("luaEdTest");
            // The file must be complete before the application is constructed with the same
            // luaEdTest name. A failed assertion here makes googletest skip the test body.
            ASSERT_TRUE(holder.saveToFile("luaEdTest/options.cfg"));
        }
        // The start options get the address of hosts_, whose formatsKeeper is later passed to the
        // editor window.
        kvApp::kvApplication::startOptions_t options = programStart::stationStartOptions(&hosts_);
        options.hardwareFactory = {};
        options.audioFactory = {};
        options.endWithoutSessions = false;
        options.fullStopLimitMs = 20000;
        app_ =
            std::make_unique<kvApp::kvApplication>("luaEdTest", args_.argc(), args_.argv(), "run-1", options);
        // Confirms that the app.meteosessions value of 1 took effect before session 0 is used
        // below.
        ASSERT_EQ(app_->sessionsCount(), 1u);
        soundingTest::flight_t flight;
        flight.topPressure = 900;
        const auto sounding = soundingTest::makeSounding(flight);
        const auto table = app_->getSession(0)->getTelemetryData();
        for (const auto& record : sounding->telemetry().records())
            table->appendRecord(record, meteoSession::noLockHeld);
    }

    // Also runs after a failed SetUp, when window and application may both be null; deleting and
    // resetting null do nothing.
    void TearDown() override {
        delete owner_.window.data();
        // Objects released with deleteLater wait for the event loop, which no longer runs here, so
        // their deletion is forced while the application still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app_.reset();
    }

    // The cast holds because the owner creates no other kind of window. A reference kept by a test
    // goes stale once that window is deleted.
    QLuaEditorDialog& editor() { return *static_cast<QLuaEditorDialog*>(owner_.scriptEditor()); }

    // A library module with its text; returns its id text.
    std::string addModule(const std::string& uid, const std::string& module, const std::string& text) {
        app_->getScriptLibrary()->addOrUpdate({uid, module, "Module " + module}, text);
        return luascript::scriptObjectDescription_t::makeScriptLibId(uid, module.c_str());
    }

    std::string storedFormatScript(const char* key) {
        // Reads the running application's options, not the file, and gives an empty string for a
        // missing key.
        return app_->getOptions()->getString(std::string("compOpts.") + formatUid + "." + key, std::string());
    }

    static QLuaEditorDialog::openedScript_t* current(QLuaEditorDialog& window) {
        return window.currentScript();
    }

    // Waits for the current tab's run to end and its messages to be shown.
    static bool runEnded(QLuaEditorDialog& window) {
        // The current tab is looked up again on each pass, and a tab without a run context counts
        // as not ended. An idle Lua state isn't enough: the debug timer must have stopped and the
        // worker must have set its flag.
        return processUntil([&] {
            auto* script = window.currentScript();
            const auto context = script ? script->runContext() : nullptr;
            return context && context->getExecState() == luascript::dbgStateIdle &&
                   !window.debugTimerActive() && script->workerDone && script->workerDone->load();
        });
    }

    // Members are destroyed in reverse order, so the owner outlives everything below it. Binding
    // references to app_ and hosts_ before they are constructed is allowed as long as they aren't
    // used yet.
    windowOwner owner_{app_, hosts_};
    // Declared after owner_, so this scope ends while the owner it refers to still exists.
    const guiCallBacks::editorOwnerScope reach_{owner_};
    kvTest::workingFolder folder_{"kvLuaEditorTest"};
    // The application is given argc and argv from this object, which therefore stands before app_
    // and outlives it.
    kvTest::argumentList args_{std::vector<std::string>{"kestrovin"}};
    archive::stationHosts_t hosts_;
    std::unique_ptr<kvApp::kvApplication> app_;
};

} // namespace luaEditorTest
