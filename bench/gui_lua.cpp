// A test run in the script editor whose script prints 10,000 and 100,000
// lines: the GUI's debug ticks move them into the run's message list, 30 a
// tick. The time is the GUI thread's own (the ticks and the posted events
// between them), divided by the lines shown: at 100,000 it should stay
// within 1.5 times the figure at 10,000. maxTickMs is the longest single
// tick. Runs on the offscreen platform unless QT_QPA_PLATFORM names another.
#include "appCore/kvApplication.h"
#include "archive/archiveHost.h"
#include "bench/benchFolder.h"
#include "bench/guiBenchMain.h"
#include "gui/widgets/lua/QLuaEditorDialog.h"
#include "gui/widgets/luaCodeEdit/QLuaCodeEdit.h"
#include "options/kvOptionsHolder.h"
#include "programStart/programStart.h"

#include <QListWidget>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>

namespace {

constexpr const char* appName = "luaEdBench";
constexpr const char* exportId = "class:lua-script\r\ncomponent-id:B1\r\ntype:file-fmt\r\nfile-fmt-id:lua_"
                                 "sfmt_cmp.B1\r\nsub-object:script.export";

// One session and a scripted format, as an operator configures them.
void writeOptions() {
    kvOptions::kvOptionsHolder holder("app");
    holder.setLLong("app.meteosessions", 1);
    holder.setLLong("app.hardwares", 0);
    holder.setString("appComps.cv.0.compTypeId", "comp.lua.fmt", false);
    holder.setString("appComps.cv.0.compUid", "B1", false);
    holder.setString("appComps.cv.0.compDescr", "bench", false);
    holder.setLLong("appComps.rows", 1);
    holder.setString("compOpts.B1.script.export", "return true", false);
    std::filesystem::create_directories(appName);
    holder.saveToFile(std::string(appName) + "/options.cfg");
}

void BM_TestRunPrints(benchmark::State& state) {
    const int64_t lines = state.range(0);
    benchFolder folder("kvLuaEdBench");
    writeOptions();
    archive::stationHosts_t hosts;
    kvApp::kvApplication::startOptions_t options = programStart::stationStartOptions(&hosts);
    options.hardwareFactory = {};
    options.audioFactory = {};
    options.endWithoutSessions = false;
    char program[] = "kestrovin";
    char* argv[] = {program, nullptr};
    kvApp::kvApplication app(appName, 1, argv, "bench", options);

    for (auto _ : state) {
        QLuaEditorDialog window(app, {hosts.formatsKeeper});
        window.resize(1000, 700);
        window.show();
        window.openScriptObject(exportId, false);
        QLuaEditorDialog::openedScript_t* script = window.currentScript();
        script->editor->setPlainText(QString("for i = 1, %1 do print('line ' .. i) end\nreturn true\n")
                                         .arg(static_cast<qlonglong>(lines)));
        QCoreApplication::processEvents();
        window.actionRun();
        double guiSeconds = 0;
        double longestTick = 0;
        // The ticks back to back, without the timer's waits.
        for (;;) {
            const auto start = std::chrono::steady_clock::now();
            window.dbgTimerUpdater();
            QCoreApplication::sendPostedEvents();
            const double tick =
                std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            guiSeconds += tick;
            longestTick = std::max(longestTick, tick);
            if (script->workerDone && script->workerDone->load() && !window.debugTimerActive())
                break;
        }
        const int shown = script->messages->count();
        state.SetIterationTime(guiSeconds);
        state.counters["shown"] = shown;
        state.counters["usPerLine"] = guiSeconds * 1e6 / std::max(1, shown);
        state.counters["maxTickMs"] = longestTick * 1e3;
    }
}
BENCHMARK(BM_TestRunPrints)
    ->Arg(10000)
    ->Arg(100000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runGuiBenchmarks(argc, argv);
}
