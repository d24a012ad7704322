// The fly-up state machine of a session that an application created: the
// options it declares and the completion question it posts.
#include "appCore/kvAppConfiguration.h"
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "flyUpTestSupport.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "meteoSessions/sessionTestSupport.h"
#include "options/kvOptionDescriptor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using meteoSession::MeteoSessionController;
using meteoSession::sessionStates::stateControllerFlyUp;

namespace {

class flyUpAppTest : public kvTest::appFolderTest {
protected:
    void SetUp() override {
        appFolderTest::SetUp();
        session = makeApp().getSession(0);
        ASSERT_TRUE(session);
        controller = session->getStateController();
        ASSERT_TRUE(controller);
    }
    void TearDown() override {
        controller.reset();
        session.reset();
        appFolderTest::TearDown();
    }

    std::shared_ptr<MeteoSessionController> session;
    std::shared_ptr<stateControllerFlyUp> controller;
};

} // namespace

TEST_F(flyUpAppTest, DeclaredOptions) {
    struct optionCase {
        const char* key;
        const char* page;
        const char* group;
        const char* caption;
        int32_t type;
        int32_t order;
        uint64_t flags;
    };
    using namespace kvOptions;
    const char* sw = "Flying/State switching";
    const optionCase cases[] = {
        {"fly.use.checking", "Flying", "3|Flying start parameters", "Use sonde checked state logic", dvtBool,
         1, 2},
        {"fly.start.hlvl", sw, "3|Flying start parameters", "Automatic start-point re-check height",
         dvtDouble, 0, 4},
        {"fly.start.helim", sw, "3|Flying start parameters", "Start-point search limit by launchpad height",
         dvtBool, 1, 4},
        {"fly.start.disAR", sw, "3|Flying start parameters", "Disable automatic fixing of start point",
         dvtBool, 2, 4},
        {"fly.start.minvspd", sw, "3|Flying start parameters",
         "Start-point search limit by minimal vertical speed", dvtDouble, 3, 4},
        {"fly.end.autocm", sw, "4|Flying end parameters", "Completion detection method", dvtInteger, 10, 4},
        {"fly.end.time", sw, "4|Flying end parameters", "Falling time", dvtDouble, 13, 4},
        {"fly.end.onhe", sw, "4|Flying end parameters", "Falling height", dvtDouble, 15, 4},
        {"fly.end.lsto", sw, "4|Flying end parameters", "Lost signal timeout", dvtDouble, 17, 4},
        {"fly.sb.use", sw, "6|Soaring balloon or slow falling", "Use soaring balloon detection", dvtBool, 1,
         4},
        {"fly.sb.height", sw, "6|Soaring balloon or slow falling", "Rise on height less than (m)", dvtDouble,
         2, 4},
        {"fly.sb.time", sw, "6|Soaring balloon or slow falling", "For time (sec)", dvtDouble, 3, 4},
        {"fly.sb.slowfalltime", sw, "6|Soaring balloon or slow falling", "Or slow fall for time (sec)",
         dvtDouble, 4, 4},
        {"fly.end.actions", sw, "6|Automatic actions", "Action for detected fly end", dvtInteger, 70, 4},
        {"fly.fall.use", sw, "6|Automatic actions", "Use falling state", dvtBool, 72, 4},
    };
    auto configuration = app_->getConfiguration();
    ASSERT_TRUE(configuration);
    for (const auto& c : cases) {
        auto d = configuration->findDescriptor(0, 1, c.key);
        ASSERT_TRUE(d) << c.key;
        EXPECT_EQ(d->page(), c.page) << c.key;
        EXPECT_EQ(d->groupPath(), c.group) << c.key;
        EXPECT_EQ(d->caption(), c.caption) << c.key;
        EXPECT_EQ(d->valueType(), c.type) << c.key;
        EXPECT_EQ(d->order(), c.order) << c.key;
        EXPECT_EQ(d->flags(), c.flags) << c.key;
        EXPECT_EQ(d->ownerClass(), "meteoSession::sessionStates::stateControllerFlyUp") << c.key;
    }
    auto options = session->getOptions();
    EXPECT_EQ(options->getLLong("fly.end.autocm", int64_t(-1)), 1);
    EXPECT_EQ(options->getLLong("fly.end.actions", int64_t(-1)), 0);
    EXPECT_DOUBLE_EQ(options->getDouble("fly.end.onhe", -1.0), 5000);
    EXPECT_DOUBLE_EQ(options->getDouble("fly.start.minvspd", -1.0), 1);
    EXPECT_TRUE(options->getBool("fly.start.helim", false));
}

// The question asks for a message box: the operator must answer it.
TEST_F(flyUpAppTest, CompletionQuestionAsksForDialog) {
    flyUpTest::flyToCompletionQuestion(*session);

    auto question = controller->heldQuestion();
    ASSERT_TRUE(question);
    EXPECT_EQ(controller->currentStateId(), "flyup");
    EXPECT_TRUE(question->dialogRequest().load());
    EXPECT_EQ(question->getTitle().text, "Complete fly?");
    EXPECT_EQ(question->getText().text,
              "Detected state selected as source for complete fly. Complete fly now?");
    EXPECT_EQ(question->getContext(), "meteoSession::sessionStates::stateControllerFlyUp");
    EXPECT_EQ(question->getPriority(), 1000);
    EXPECT_EQ(question->getCategory(), 1);
    auto actions = question->getActions();
    ASSERT_TRUE(actions);
    ASSERT_EQ(actions->size(), 2u);
    EXPECT_EQ((*actions)[0].code, "1");
    EXPECT_EQ((*actions)[0].caption.text, "Ignore");
    EXPECT_EQ((*actions)[1].code, "2");
    EXPECT_EQ((*actions)[1].caption.text, "Complete");

    notifications::runAction((*actions)[1], *question);
    EXPECT_EQ(controller->currentStateId(), "done");
    EXPECT_TRUE(question->isDone());
    EXPECT_FALSE(controller->heldQuestion());
}
