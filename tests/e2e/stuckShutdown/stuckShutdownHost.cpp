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
//   --editor       the stuck worker is instead a test run of the script editor
//                  (on the Qt application of the program's own GUI start):
//                  the export script of format lua_sfmt_cmp.U2 held in a call
//                  (the test preloads the call), told to stop, its restart
//                  declined ("No"), the editor then closed
// Its log is zmLogs/host.log; it writes "stuck" once the event thread is
// blocked, or once the editor holding the stuck run has been destroyed (the
// milliseconds from the close to then inside).
#include "appCore/kvApplication.h"
#include "application/appEvents.h"
#include "archive/archiveHost.h"
#include "dataContainers/telemetryDataClass.h"
#include "debugging/recovery/appRecoveryCtl.h"
#include "gui/guiUtils/guiStartup.h"
#include "gui/widgets/lua/QLuaEditorDialog.h"
#include "logControl/processLogger.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "platform/terminationSignals.h"
#include "programStart/programStart.h"
#include "support/crashedFlight.h"
#include "support/waitUntil.h"
#include "utilities/numberText.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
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

QAction* actionNamed(QWidget& window, const QString& text) {
    for (QAction* action : window.findChildren<QAction*>())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The editor's test run of the stuck export, as the operator goes: Run, Stop
// once the script is in its call, "No" to the offered restart, then the
// editor's close. Then the program runs until a termination request.
void runStuckEditor(kvApp::kvApplication& app, archive::stationHosts_t& hosts, QApplication& qt) {
    const int termination = platform::terminationRequestFd();
    if (termination >= 0) {
        auto* notifier = new QSocketNotifier(termination, QSocketNotifier::Read, &qt);
        QObject::connect(notifier, &QSocketNotifier::activated, [&app] {
            if (platform::takeTerminationRequest() == 0)
                return;
            KVLOG_I << "Termination requested";
            appRecoveryCtl::reportEndAsked();
            app.keepFlightAtTermination();
            QApplication::quit();
        });
    }
    QPointer<QLuaEditorDialog> editor =
        new QLuaEditorDialog(app, QLuaEditorDialog::services_t{hosts.formatsKeeper, {}});
    editor->openScriptObject(
        "class:lua-script\r\ncomponent-id:U2\r\ntype:file-fmt\r\nfile-fmt-id:lua_sfmt_cmp."
        "U2\r\nsub-object:script.export",
        true);
    actionNamed(*editor, "Run test")->trigger();
    enum { running, stopped, declined, closing } step = running;
    std::chrono::steady_clock::time_point closedAt;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (step == running && std::filesystem::exists("callStarted")) {
            KVLOG_I << "Test run in its call: Stop";
            actionNamed(*editor, "Stop test")->trigger();
            step = stopped;
        } else if (step == stopped) {
            if (QWidget* box = QApplication::activeModalWidget())
                for (QAbstractButton* button : box->findChildren<QAbstractButton*>())
                    if (button->text().remove('&') == "No") {
                        KVLOG_I << "Restart declined: " << box->windowTitle().toStdString();
                        button->click();
                        step = declined;
                        break;
                    }
        } else if (step == declined && !QApplication::activeModalWidget()) {
            // Closed from here, not inside the question's own loop.
            step = closing;
            look.stop();
            QObject::connect(editor, &QObject::destroyed, [&closedAt] {
                const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                                    std::chrono::steady_clock::now() - closedAt)
                                    .count();
                KVLOG_I << "Script editor closed in " << ms << " ms";
                std::ofstream("stuck") << ms;
            });
            closedAt = std::chrono::steady_clock::now();
            editor->close();
        }
    });
    look.start(10);
    QApplication::exec();
    delete editor.data();
}

} // namespace

int main(int argc, char** argv) {
    appRecoveryCtl::superviseApplication(argc, argv);
    kvLog::initProcessLogger("zmLogs/host.log", kvLog::verbose);
    const int termination = platform::terminationRequestFd();

    uint32_t limitMs = 2000;
    bool close = false;
    bool editor = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--close")
            close = true;
        else if (a == "--editor")
            editor = true;
        else if (a == "--limit" && i + 1 < argc)
            limitMs = static_cast<uint32_t>(kvUtils::parseInteger(argv[i + 1]).value_or(2000));
    }
    KVLOG_I << "Host started";

    archive::stationHosts_t hosts;
    kvApp::kvApplication::startOptions_t options = programStart::stationStartOptions(&hosts);
    options.fullStopLimitMs = limitMs;
    auto* app = new kvApp::kvApplication(kvApp::kvApplication::defaultAppId, 1, argv, "runId:stuckHost",
                                         std::move(options));
    app->run();
    // Never destroyed: the stuck thread runs in it to the process's end.
    auto* receiver = editor ? nullptr : new stuckReceiver(*app);

    auto session = app->getSession(0);
    kvTest::switchSessionTo(*session, "flyup");
    kvTest::feedRisingFlight(*session, kFlightRecords);
    session.reset();
    appRecoveryCtl::reportWindowUp();
    if (editor) {
        // As the program: the toolkit started on the application, ended after it.
        guiStartup::prepareToolkit(*app);
        auto qt = std::make_unique<QApplication>(argc, argv);
        guiStartup::startGui(*app, *qt);
        runStuckEditor(*app, hosts, *qt);
        delete app;
        qt.reset();
        KVLOG_I << "Host ended";
        kvLog::shutdownProcessLogger();
        return 0;
    }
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
