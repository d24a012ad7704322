// Session widget set: one 250 ms update of a session's widget set with a new
// record each tick and with none, over a table of 100 and of 7,200 records.
// The update copies the session's last record and never walks the table, so
// both lengths should cost the same (within 1.5x).
// Runs on the offscreen platform unless QT_QPA_PLATFORM names another.
#include "bench/guiBenchMain.h"
#include "bench/sessionBenchApplication.h"
#include "gui/mainWindow/mainInterfaceCtl.h"
#include "gui/mainWindow/mainInterfaceMSessionLinkedWidgets.h"
#include "gui/mainWindow/mainWindowWidget.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "tests/support/soundingFlight.h"

#include <QApplication>
#include <benchmark/benchmark.h>

namespace {

// The application's session with that many records of a flight, completed:
// a record it collects now only becomes its last record.
std::shared_ptr<meteoSession::MeteoSessionController> completedFlight(kvApp::kvApplication& app, int records) {
    auto session = app.getSession(0);
    const auto table = session->getTelemetryData();
    const soundingTest::flight_t flight;
    {
        const auto lock = table->lockWrite();
        for (int t = 0; t < records; ++t)
            table->appendRecord(soundingTest::recordAt(flight, t), &lock);
    }
    auto controller = session->getStateController();
    controller->doSwitchToState("done", meteoSession::sessionStates::stateSrcOperator, true, nullptr);
    controller->runPendingActions(meteoSession::noLockHeld);
    return session;
}

void sessionTick(benchmark::State& state, bool newRecords) {
    const int records = static_cast<int>(state.range(0));
    kvBench::sessionBenchApplication app(1);
    const auto session = completedFlight(app.get(), records);
    {
        mainInterfaceCtl controller(app.get(), *qApp);
        auto& widgets = *controller.mainWindow()->sessionWidgets().front();
        QCoreApplication::processEvents();
        auto record = soundingTest::recordAt(soundingTest::flight_t{}, records);
        widgets.updateWidgets();
        for (auto _ : state) {
            if (newRecords) {
                state.PauseTiming();
                session->collectDecodedData(record, nullptr);
                state.ResumeTiming();
            }
            widgets.updateWidgets();
        }
        state.counters["records"] = records;
    }
}

void BM_SessionTickNewRecord(benchmark::State& state) {
    sessionTick(state, true);
}
void BM_SessionTickIdle(benchmark::State& state) {
    sessionTick(state, false);
}
BENCHMARK(BM_SessionTickNewRecord)->Arg(100)->Arg(7200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SessionTickIdle)->Arg(100)->Arg(7200)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    return runGuiBenchmarks(argc, argv);
}
