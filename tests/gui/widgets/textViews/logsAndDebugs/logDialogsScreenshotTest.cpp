// The log dialogs in both languages, at the size they open with and at their
// minimum size, with no text cut and a window title; saved under
// build/test-artefacts/ for a person to look at.
#include "gui/widgets/textViews/logsAndDebugs/LogConfigureDialog.h"
#include "gui/widgets/textViews/logsAndDebugs/QRamLogView.h"
#include "gui/widgets/textViews/logsAndDebugs/makeLogReportDialog.h"

#include "logDialogsTestSupport.h"
#include "support/windowShots.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class logDialogsShots : public logDialogsTest::logDialogsFixture {};

TEST_F(logDialogsShots, EveryDialogInBothLanguagesScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    kvApp::kvApplication& app = *app_;
    const kvTest::windowCase_t windows[] = {
        {"logConfigureDialog", [&app] { return std::make_unique<LogConfigureDialog>(app, nullptr); }},
        {"logReportDialog", [&app] { return std::make_unique<makeLogReportDialog>(app, nullptr); }},
        {"ramLogView", [&app] { return std::make_unique<QRamLogView>(app, nullptr); }},
    };
    for (const auto& window : windows)
        kvTest::shootInBothLanguages(window);
}

} // namespace
