// Main window: one layout and paint of the notification pop-ups with 10 and
// 500 notifications (the cost per notification should stay flat; the widget
// does it on its 15 ms timer whenever something changed), and one 250 ms
// tick of the main window over an application with 1 and 4 idle sessions
// (the tick with 4 should cost at most 4.5 times the one with 1).
// Runs on the offscreen platform unless QT_QPA_PLATFORM names another.
#include "appCore/kvApplication.h"
#include "application/notifications.h"
#include "application/taskControl.h"
#include "bench/guiBenchMain.h"
#include "bench/sessionBenchApplication.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/qNotifyWidget.h"
#include "gui/mainWindow/mainInterfaceCtl.h"
#include "gui/mainWindow/mainWindowWidget.h"

#include <QApplication>
#include <QWindow>
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Says the application never runs: the centre's worker stays idle, the
// benchmark alone drives the widget.
class idleHost : public kvApp::taskControlHost {
public:
    bool isRunning() const override { return false; }
    std::string getAppId() const override { return "zmBench"; }
    void registerTaskThread(const dt::trString&, kvApp::taskElement*) override {}
    void unregisterTaskThread(kvApp::taskElement*) override {}
};

void BM_NotifyLayoutAndPaint(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    idleHost host;
    kvApp::taskControl tasks(host);
    auto centre =
        std::make_unique<notifications::notifications>(tasks, nullptr, [] { return uint64_t(1000000); });
    for (int i = 0; i < count; ++i) {
        auto* element = centre->create();
        element->setTitle("Notification " + std::to_string(i))
            .setText("Delivery of report %1 failed, the server did not answer")
            .setTextArg(std::to_string(i))
            .setKind({i % 2 == 0 ? 0 : 2, i % 2 == 0 ? 6 : 7})
            .setVisible(true, false);
    }
    {
        QNotifyWidget widget(centre.get(), nullptr);
        widget.resize(200, 600);
        widget.show();
        // Only an exposed window paints.
        for (int i = 0; i < 1000 && !(widget.windowHandle() && widget.windowHandle()->isExposed()); ++i) {
            QCoreApplication::processEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // Cards measured and settled before the timing.
        for (int i = 0; i < 200; ++i)
            widget.updateView(false, true);
        for (auto _ : state)
            widget.updateView(true, true); // every card laid out again and the image painted
        state.SetItemsProcessed(state.iterations() * count);
        state.counters["notifications"] = count;
    }
    tasks.waitFullStop();
    centre.reset();
}
BENCHMARK(BM_NotifyLayoutAndPaint)->Arg(10)->Arg(500)->Unit(benchmark::kMicrosecond);

void BM_MainWindowTick(benchmark::State& state) {
    kvBench::sessionBenchApplication app(static_cast<int>(state.range(0)));
    {
        mainInterfaceCtl controller(app.get(), *qApp);
        mainWindowWidget* window = controller.mainWindow();
        QCoreApplication::processEvents();
        for (auto _ : state) {
            window->quadSecondTimer();
            // The tick's queued part (dialogs, none pending here).
            QCoreApplication::sendPostedEvents(window);
        }
        state.counters["sessions"] = static_cast<double>(app.get().sessionsCount());
    }
}
BENCHMARK(BM_MainWindowTick)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return runGuiBenchmarks(argc, argv);
}
