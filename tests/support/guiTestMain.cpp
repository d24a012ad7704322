// The main of every GUI test executable: the process takes its locale from
// the environment, gets an application object in a working folder of its own
// and a Qt application started by the program's own GUI start-up (numbers,
// resources, translation, design), then runs the tests on the GUI thread.
#include "support/guiTestApp.h"
#include "support/runSelectedTests.h"

#include "appCore/kvApplication.h"
#include "gui/guiUtils/guiStartup.h"
#include "options/kvOptionsHolder.h"

#include <QApplication>
#include <gmock/gmock.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

kvApp::kvApplication* g_application = nullptr;

} // namespace

kvApp::kvApplication& kvTest::guiApplication() {
    return *g_application;
}

int main(int argc, char** argv) {
    std::setlocale(LC_ALL, "");
    ::testing::InitGoogleMock(&argc, argv);
    // Listing the tests (CTest's discovery) needs neither toolkit nor application.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    namespace fs = std::filesystem;
    const fs::path oldDir = fs::current_path();
    const fs::path dir = fs::temp_directory_path() / ("kvGuiTest_" + std::to_string(::getpid()));
    std::error_code error;
    fs::remove_all(dir, error);
    fs::create_directories(dir);
    fs::current_path(dir);

    std::string program = argc > 0 ? argv[0] : "guiTest";
    char* appArgv[] = {program.data(), nullptr};
    kvApp::kvApplication::startOptions_t options;
    options.endWithoutSessions = false;
    auto application = std::make_unique<kvApp::kvApplication>(kvApp::kvApplication::defaultAppId, 1, appArgv,
                                                              "runId:guiTest", options);
    // The tests look for the English texts, whatever the locale's language.
    application->getOptions()->setString("app.language", "en", false);

    // A run given a scale factor keeps it (the start-up exports the stored one).
    if (const char* scale = std::getenv("QT_SCALE_FACTOR"))
        application->getOptions()->setString(guiStartup::scaleOption, scale, false);
    guiStartup::prepareToolkit(*application);
    auto qtApplication = std::make_unique<QApplication>(argc, argv);
    guiStartup::startGui(*application, *qtApplication);
    g_application = application.get();

    const int result = kvTest::runSelectedTests();

    // As the program ends: the application object before the toolkit.
    g_application = nullptr;
    application.reset();
    qtApplication.reset();
    fs::current_path(oldDir);
    fs::remove_all(dir, error);
    return result;
}
