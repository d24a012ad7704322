#pragma once
// The log dialogs over an application of their own, running in a working
// folder of its own (its log files, configuration and reports go there),
// with the levels of every log group put back after each test.
#include "appCore/kvApplication.h"
#include "logControl/logGroup.h"
#include "options/kvOptionsHolder.h"
#include "support/argumentList.h"
#include "support/waitUntil.h"
#include "support/workingFolder.h"

#include <QApplication>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace logDialogsTest {

// Runs the event loop until pred holds (bounded).
inline bool processUntil(const std::function<bool()>& pred, int seconds = 30) {
    return kvTest::waitUntil(
        [&] {
            QApplication::processEvents();
            return pred();
        },
        seconds);
}

// The stored option of a group's level; -1 when none is stored.
inline int64_t storedLevel(kvApp::kvApplication& app, const std::string& code) {
    return app.getOptions()->getLLong("logGroup." + code, int64_t{-1});
}

class logDialogsFixture : public ::testing::Test {
protected:
    ~logDialogsFixture() override {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        app_.reset();
        for (auto& [group, level] : levels_)
            group->setLevel(level);
    }

    static constexpr const char* appId = "logDlgTest";

private:
    static std::vector<std::pair<logGroup_t*, int32_t>> currentLevels() {
        std::vector<std::pair<logGroup_t*, int32_t>> levels;
        for (logGroup_t* group : logGroups().groups())
            levels.emplace_back(group, group->level());
        return levels;
    }
    std::unique_ptr<kvApp::kvApplication> makeApp() {
        kvApp::kvApplication::startOptions_t options;
        options.endWithoutSessions = false;
        auto app = std::make_unique<kvApp::kvApplication>(appId, args_.argc(), args_.argv(),
                                                          "runId:logDialogs", options);
        app->getOptions()->setString("app.language", "en", false);
        app->run();
        return app;
    }

    // Taken first: the application applies the stored levels (none here: the defaults).
    std::vector<std::pair<logGroup_t*, int32_t>> levels_ = currentLevels();

protected:
    kvTest::workingFolder folder_{"kvLogDialogs"};
    kvTest::argumentList args_;
    // Made with the fixture, so that members of a test's fixture can be built over it.
    std::unique_ptr<kvApp::kvApplication> app_ = makeApp();
};

} // namespace logDialogsTest
