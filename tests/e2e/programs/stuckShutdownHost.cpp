// Stand-in for the station program whose shut-down meets a worker stuck in
// code that cannot be stopped. Started without "--run-app" it is the launcher;
// as the application process it builds the station's application object (the
// program's own start options, the configuration of its folder) with its first
// session in flight, and an event receiver that blocks the event thread for
// good in a read nobody answers. It then reports its window up (as the
// program does) and ends as the program does: at a termination request it
// keeps the flight, then destroys the application object; closed as the
// window is, it reports its end asked for first.
//   --limit <ms>   how long the shut-down waits for the workers
//   --close        end as soon as the worker is stuck, without a termination
//                  request (as closing the window)
// Its log is zmLogs/host.log; it writes "stuck" once the event thread is blocked.
#include "application/appEvents.h"
#include "appCore/kvApplication.h"
#include "logControl/processLogger.h"
#include "debugging/recovery/appRecoveryCtl.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "platform/terminationSignals.h"
#include "programStart/programStart.h"
#include "support/crashedFlight.h"
#include "support/waitUntil.h"
#include "utilities/numberText.h"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

KV_LOG_GROUP("sthost", "Stuck shut-down host", 6);

namespace {

constexpr size_t kFlightRecords = 40;

// Blocks the event thread at the first event, in a read of a pipe whose write
// end nobody writes to: no stop request reaches it.
class stuckReceiver : public events::eventReceiver {
public:
    explicit stuckReceiver(events::eventReceiverRegistry& registry) : eventReceiver(registry) {
        if (::pipe(pipe_) != 0)
            pipe_[0] = pipe_[1] = -1;
    }
    bool receiveMessage(const events::appEvent&) override {
        if (!stuck_.exchange(true)) {
            std::ofstream("stuck") << "1";
            char byte = 0;
            while (::read(pipe_[0], &byte, 1) != 0) {
            }
        }
        return true;
    }
    bool stuck() const { return stuck_.load(); }

private:
    int pipe_[2] = {-1, -1};
    std::atomic<bool> stuck_{false};
};

} // namespace

int main(int argc, char** argv) {
    appRecoveryCtl::superviseApplication(argc, argv);
    kvLog::initProcessLogger("zmLogs/host.log", kvLog::verbose);
    const int termination = platform::terminationRequestFd();

    uint32_t limitMs = 2000;
    bool close = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--close")
            close = true;
        else if (a == "--limit" && i + 1 < argc)
            limitMs = static_cast<uint32_t>(kvUtils::parseInteger(argv[i + 1]).value_or(2000));
    }
    KVLOG_I << "Host started";

    kvApp::kvApplication::startOptions_t options = programStart::stationStartOptions();
    options.fullStopLimitMs = limitMs;
    auto* app = new kvApp::kvApplication(kvApp::kvApplication::defaultAppId, 1, argv, "runId:stuckHost",
                                         std::move(options));
    app->run();
    // Never destroyed: the stuck thread runs in it to the process's end.
    auto* receiver = new stuckReceiver(*app);

    auto session = app->getSession(0);
    kvTest::switchSessionTo(*session, "flyup");
    kvTest::feedRisingFlight(*session, kFlightRecords);
    session.reset();
    appRecoveryCtl::reportWindowUp();
    kvTest::waitUntil([&] { return receiver->stuck(); }, 120);

    if (!close) {
        kvTest::waitUntil([&] { return platform::takeTerminationRequest() != 0; }, 600);
        KVLOG_I << "Termination requested";
        app->keepFlightAtTermination();
    } else {
        // As the program does once its window has closed: the end is asked for.
        appRecoveryCtl::reportEndAsked();
    }
    (void)termination;
    delete app;
    KVLOG_I << "Host ended";
    kvLog::shutdownProcessLogger();
    return 0;
}
