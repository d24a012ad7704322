// The application makes the script library from its factory once the
// options file is loaded, and a run made for the application finds its
// modules there.
#include "appCore/kvApplication.h"
#include "appCore/scriptLibraryServices.h"
#include "luascript/exec/scriptExecContext.h"
#include "luascript/scriptLibrary.h"
#include "options/kvOptionsHolder.h"
#include "support/workingFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

TEST(scriptLibraryApplication, MadeAfterTheOptionsLoadAndReachedByRuns) {
    kvTest::workingFolder folder("scriptLibraryApp");
    {
        kvOptions::kvOptionsHolder holder("app");
        holder.setLLong("slib.count", 1);
        holder.setString("slib.uid0", "u1", false);
        holder.setString("slib.name.u1", "helpers", false);
        holder.setString("slib.text.u1", "return {answer = 41 + 1}", false);
        std::filesystem::create_directories(kvApp::kvApplication::defaultAppId);
        ASSERT_TRUE(holder.saveToFile(std::string(kvApp::kvApplication::defaultAppId) + "/options.cfg"));
    }
    std::vector<std::string> args{"kestrovin"};
    std::vector<char*> argv{args[0].data(), nullptr};
    kvApp::kvApplication::startOptions_t options;
    options.endWithoutSessions = false;
    options.scriptLibraryFactory = luascript::scriptLibrary::make;
    kvApp::kvApplication app(kvApp::kvApplication::defaultAppId, 1, argv.data(), "runId:1_2_3x", options);

    ASSERT_NE(app.getScriptLibrary(), nullptr);
    EXPECT_EQ(app.getScriptLibrary()->findByModuleName("helpers").uid, "u1");

    luascript::scriptExecContext context(app);
    const std::string text = "return require('helpers').answer";
    context.setScriptText(&text);
    const errRet result = context.exec({}, nullptr);
    ASSERT_EQ(result.records.size(), 1u);
    EXPECT_EQ(result.records[0].text.text, "42");
}
