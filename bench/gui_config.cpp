// Configuration UI: a tree click (the page rebuilt, the folders refreshed),
// a page rebuild and one search keystroke in the Options pane over 1,000 and
// 5,000 descriptors, and the recolouring of a script when "--[[" is typed
// atop it, over 1,000 and 5,000 lines. The cost per descriptor and per line
// should stay flat. Runs on the offscreen platform unless QT_QPA_PLATFORM
// names another.
#include "appCore/kvAppConfiguration.h"
#include "bench/benchApplication.h"
#include "bench/guiBenchMain.h"
#include "gui/mainWindow/optionsPane.h"
#include "gui/widgets/config/widgetConfigTreeWidget.h"
#include "gui/widgets/config/widgetConfiguratorPage.h"
#include "gui/widgets/luaCodeEdit/QLuaCodeEdit.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"

#include <QTextBlock>
#include <QTextCursor>
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr int optionsPerPage = 20;
constexpr int pagesPerFolder = 10;

// An application whose configuration holds n more options, 20 to a page.
struct configBench {
    explicit configBench(int n) : bench("kvBenchConfig", nullptr) {
        kvApp::kvApplication& app = bench.app();
        set = app.getConfiguration()->getDescriptorsByIndex(0, kvOptions::ownerApplication);
        auto holder = app.getOptions();
        for (int i = 0; i < n; ++i) {
            const int page = i / optionsPerPage;
            const std::string key = "bench.o" + std::to_string(i);
            holder->setString(key, "value " + std::to_string(i), false);
            auto d = set->newDescriptor(false);
            d->setPage("Bench/G" + std::to_string(page / pagesPerFolder) + "/P" +
                       std::to_string(page % pagesPerFolder))
                .setKeyPrefix("")
                .setKey(key)
                .setCaption("Option " + std::to_string(i))
                .setValueType(i % 4 == 3 ? kvOptions::dvtBool : kvOptions::dvtString);
        }
        pane = std::make_unique<optionsPane>(app, nullptr);
        pane->buildPage(nullptr)->resize(1000, 800);
        pane->buildOptionsPane();
    }
    ~configBench() { pane.reset(); }
    kvBench::benchApplication bench;
    std::shared_ptr<kvOptions::kvOptDescriptors> set;
    std::unique_ptr<optionsPane> pane;
};

void perDescriptor(benchmark::State& state) {
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_TreeClick(benchmark::State& state) {
    configBench config(static_cast<int>(state.range(0)));
    widgetConfigTreeWidget* tree = config.pane->tree();
    if (!tree->selectConfigPath("Bench/G0/P0", "")) {
        state.SkipWithError("no page");
        return;
    }
    QTreeWidgetItem* item = tree->currentConfigItem();
    for (auto _ : state)
        tree->itemClickedCT(item, 0);
    perDescriptor(state);
}

void BM_PageRebuild(benchmark::State& state) {
    configBench config(static_cast<int>(state.range(0)));
    widgetConfiguratorPage* page = config.pane->optionPage();
    for (auto _ : state)
        page->rebuildPage(config.set, "Bench/G0/P1");
    perDescriptor(state);
}

void BM_SearchKeystroke(benchmark::State& state) {
    configBench config(static_cast<int>(state.range(0)));
    bool odd = false;
    for (auto _ : state) {
        // Alternating texts: each keystroke runs a full search.
        config.pane->searchOptions(odd ? "Option 12" : "Option 123");
        odd = !odd;
        benchmark::DoNotOptimize(config.pane->results().size());
    }
    perDescriptor(state);
}

void BM_RehighlightAfterBlockOpener(benchmark::State& state) {
    QLuaCodeEdit editor;
    QString script;
    for (int i = 0; i < state.range(0); ++i)
        script += QString("local x%1 = x%1 + 1 -- step %1\n").arg(i);
    editor.setPlainText(script);
    for (auto _ : state) {
        QTextCursor cursor(editor.document());
        cursor.insertText("--[[");
        // And closed again, so that the next turn recolours the whole script once more.
        cursor.setPosition(0);
        cursor.setPosition(4, QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_TreeClick)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageRebuild)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SearchKeystroke)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RehighlightAfterBlockOpener)->Arg(1000)->Arg(5000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return runGuiBenchmarks(argc, argv);
}
