// The application object built and taken down in a fresh working folder: its
// worker threads, event queue, runnable objects, recovery data and
// configuration file.
#include "appCore/kvApplication.h"
#include "appCore/kvAppConfiguration.h"
#include "appCore/recoverySaver.h"
#include "appCore/runnableAppIface.h"
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "application/taskControl.h"
#include "options/kvOptionsHolder.h"
#include "support/tempDir.h"
#include "support/traceLog.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Linux lists one entry per live thread of the process under /proc/self/task, the calling thread
// included. The figure is therefore useful only in comparison with an earlier one, which is how
// the tests use it.
size_t processThreadCount() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// A snapshot: the count is read once while tasks may still come and go, so an index that no longer
// yields a task is skipped instead of being dereferenced.
std::vector<std::string> taskNames(kvApp::taskControl& tasks) {
    std::vector<std::string> names;
    const size_t count = tasks.getTasksCount();
    for (size_t i = 0; i < count; ++i)
        if (auto task = tasks.getTask(i))
            names.push_back(task->getName().text);
    return names;
}

bool contains(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Runs every test in a fresh folder that becomes the working directory.
class kvApplicationTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved as an absolute path before the change, so that TearDown can return to it. Relative
        // paths in the tests, such as "tA/options.cfg", resolve inside the temporary folder from
        // here on.
        oldDir_ = fs::current_path();
        fs::current_path(dir_);
    }
    // Runs before the fixture's members are destroyed, so the process has left the folder by the
    // time tmp_ goes away.
    void TearDown() override { fs::current_path(oldDir_); }

    // A configuration file for the application id, written before the application starts.
    static void writeConfiguration(const std::string& appId,
                                   const std::function<void(kvOptions::kvOptionsHolder&)>& fill) {
        // The ASSERT below returns from this helper alone. A failed save marks the test as failed,
        // but the calling test goes on.
        kvOptions::kvOptionsHolder holder("app");
        fill(holder);
        fs::create_directories(appId);
        ASSERT_TRUE(holder.saveToFile(appId + "/options.cfg"));
    }

    // Builds the application as main() would, from an argument list. The strings and the pointers
    // to them live in the fixture, so they outlast this call. A further call replaces both, so an
    // application from an earlier call must be gone by then; the loops below ensure this by
    // destroying theirs at the end of each pass.
    std::unique_ptr<kvApp::kvApplication> makeApp(std::vector<std::string> args,
                                                  bool endWithoutSessions = false) {
        args_ = std::move(args);
        argv_.clear();
        for (auto& arg : args_)
            argv_.push_back(arg.data());
        // The closing null that C gives argv. It is not part of the argument count: {"prog",
        // "--app", "tA"} passes 3 with four pointers.
        argv_.push_back(nullptr);
        kvApp::kvApplication::startOptions_t options;
        options.endWithoutSessions = endWithoutSessions;
        return std::make_unique<kvApp::kvApplication>(kvApp::kvApplication::defaultAppId,
                                                      static_cast<int>(args_.size()), argv_.data(),
                                                      "runId:1_2_3x", options);
    }

    fs::path oldDir_;
    // Must stay declared ahead of dir_, whose initialiser reads it; members are initialised in
    // declaration order.
    kvTest::tempDir tmp_{"kvAppTest"};
    fs::path dir_ = tmp_.path();
    std::vector<std::string> args_;
    std::vector<char*> argv_;
};

// Notes the type of each event it is handed and answers with a fixed value. A false answer keeps
// the event from the receivers listed after this one. The base class constructor enters the object
// in the application's list, so tests need no registration call of their own.
struct recordingReceiver : events::eventReceiver {
    recordingReceiver(kvApp::kvApplication& app, bool accept) : eventReceiver(app), accept_(accept) {}
    bool receiveMessage(const events::appEvent& event) override {
        types.push_back(event.getType());
        return accept_;
    }
    std::vector<int32_t> types; // written on the event thread only
    bool accept_;
};

// Logs each step together with the running flag as seen at that moment, so one list shows both the
// call order and when the flag changed. The log is held by reference and must outlive the object.
struct orderRunnable : runnableAppIface {
    orderRunnable(kvApp::kvApplication& app, std::string name, std::vector<std::string>& log)
        : runnableAppIface(&app), name_(std::move(name)), log_(log), app_(app) {}
    void prepare() override { log_.push_back(name_ + ".prepare running=" + (app_.isRunning() ? "1" : "0")); }
    void run() override { log_.push_back(name_ + ".run running=" + (app_.isRunning() ? "1" : "0")); }
    std::string name_;
    std::vector<std::string>& log_;
    kvApp::kvApplication& app_;
};

} // namespace

// Follows one application from a prepared configuration through start and run to destruction. The
// inner block sets the moment of destruction; the checks after it look at what is left on disk and
// at the thread count.
TEST_F(kvApplicationTest, LifecycleStartsAndStopsWorkersAndKeepsConfiguration) {
    writeConfiguration("tA", [](kvOptions::kvOptionsHolder& holder) {
        holder.setString("test.kept", "value", false);
        holder.setLLong("app.recovery.store.interval", 1);
    });
    // Taken before the application exists, so that threads started by it show up as a surplus over
    // this figure.
    const size_t threadsBefore = processThreadCount();
    {
        auto app = makeApp({"prog", "--app", "tA"});
        ASSERT_FALSE(app->endRequested());
        EXPECT_EQ(app->getAppId(), "tA");
        EXPECT_EQ(app->getAppDir(), "tA/");
        EXPECT_EQ(app->makeConfigurationPath(false), "tA/options.cfg");
        EXPECT_EQ(app->getOptions()->getString("test.kept", std::string()), "value");
        ASSERT_NE(app->getConfiguration(), nullptr);
        ASSERT_NE(app->getNetworkSettings(), nullptr);
        ASSERT_NE(app->getTextMacros(), nullptr);
        ASSERT_NE(app->getUserControl(), nullptr);
        EXPECT_EQ(app->getCriticalFaultsCount(), 0u);

        // The options system reaches the application through the holder it made.
        kvOptions::optionsApplication* seen = app->getOptions()->application();
        ASSERT_EQ(seen, app.get());
        EXPECT_EQ(seen->getAppId(), "tA");
        EXPECT_EQ(seen->getOptions(), app->getOptions());
        EXPECT_EQ(seen->getConfigurationTree(), app->getConfiguration());

        kvApp::taskControl& tasks = *app->getTaskControl();
        // The workers list themselves from their own threads or shortly after construction, so
        // their names are polled for and not expected at once.
        ASSERT_TRUE(kvTest::waitUntil([&] {
            auto names = taskNames(tasks);
            return contains(names, "Application events async executor") &&
                   contains(names, "Fault recovery data saver");
        }));
        // The workers already exist at this point; the flag depends on run() and not on them.
        EXPECT_FALSE(app->isRunning());

        app->run();
        EXPECT_TRUE(app->isRunning());
        EXPECT_EQ(app->getStartStatus(), kvApp::kvApplication::started);

        // The start notification.
        ASSERT_EQ(app->getNotifications()->count(), 1u);
        auto note = app->getNotifications()->getElement(0).lock();
        ASSERT_NE(note, nullptr);
        EXPECT_EQ(note->getText().text, "Application started");
        EXPECT_EQ(note->getPriority(), 100);
        EXPECT_EQ(note->getContext(), "kvApp::kvApplication");

        // Interval 1: the saver writes the first recovery file in its first cycle.
        ASSERT_TRUE(kvTest::waitUntil([&] { return fs::exists("tA/appRecovery.rf1"); }));
        // The mask drops the file type bits and leaves the permission bits, which must equal owner
        // read and write exactly (0600). One extra bit for group or others fails the test.
        EXPECT_EQ(fs::status("tA/appRecovery.rf1").permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
        // Changed after the start, so finding "changed" in the file later shows that the current
        // values were saved and not those loaded at the start.
        app->getOptions()->setString("test.kept", "changed", false);
    }
    // An orderly end removes the recovery files and saves the configuration.
    EXPECT_FALSE(fs::exists("tA/appRecovery.rf1"));
    EXPECT_FALSE(fs::exists("tA/appRecovery.rf2"));
    // A separate holder, so the value checked comes from the file and not from the application's
    // memory.
    kvOptions::kvOptionsHolder saved("check");
    ASSERT_TRUE(saved.loadFromFile("tA/options.cfg"));
    EXPECT_EQ(saved.getString("test.kept", std::string()), "changed");
    // Every worker thread has ended.
    EXPECT_TRUE(kvTest::waitUntil([&] { return processThreadCount() <= threadsBefore; }, 30));
}

// With endWithoutSessions set, the constructor itself requests the end. run() is never called, yet
// destroying the application still writes the configuration file.
TEST_F(kvApplicationTest, WithoutSessionsConstructionStopsAndTheConfigurationIsSaved) {
    const size_t threadsBefore = processThreadCount();
    {
        auto app = makeApp({"prog", "--app", "tB"}, true);
        EXPECT_TRUE(app->endRequested());
        EXPECT_FALSE(app->isRunning());
        // Neither worker of the application was started.
        for (const auto& name : taskNames(*app->getTaskControl())) {
            EXPECT_NE(name, "Application events async executor");
            EXPECT_NE(name, "Fault recovery data saver");
        }
    }
    std::ifstream in("tB/options.cfg", std::ios::binary);
    ASSERT_TRUE(in.good());
    uint8_t magic[4] = {};
    in.read(reinterpret_cast<char*>(magic), 4);
    // Puts the four bytes together lowest first, whatever the byte order of the machine: 33 F4 F3
    // 33 on disk gives 0x33F3F433. A shorter file leaves zeros in the array and fails the
    // comparison.
    EXPECT_EQ(uint32_t(magic[0]) | uint32_t(magic[1]) << 8 | uint32_t(magic[2]) << 16 |
                  uint32_t(magic[3]) << 24,
              0x33F3F433u);
    // Polled because a thread can stay listed for a moment while it ends. The test is "no more
    // than before" and not "equal", since a thread counted earlier may have ended as well.
    EXPECT_TRUE(kvTest::waitUntil([&] { return processThreadCount() <= threadsBefore; }, 30));
}

TEST_F(kvApplicationTest, DamagedConfigurationIsKeptAsideAndTheOperatorTold) {
    fs::create_directories("tG");
    const std::string damaged = "not an options file \x01\x02";
    // The temporary stream is closed at the end of this statement, so the bytes are in the file
    // before the first application reads it.
    std::ofstream("tG/options.cfg", std::ios::binary) << damaged;
    // Searching backwards from position 0 can match only at the start of the name, so this is a
    // prefix test; whatever follows "damaged-" is left open.
    const auto keptFiles = [] {
        std::vector<fs::path> kept;
        for (const auto& entry : fs::directory_iterator("tG"))
            if (entry.path().filename().string().rfind("options.cfg.damaged-", 0) == 0)
                kept.push_back(entry.path());
        return kept;
    };
    // Stream buffer iterators skip no white space, so the comparison with the original is byte for
    // byte.
    const auto readBytes = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };

    // The start that found it, then two more runs, each saving its configuration at the end.
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE(run);
        // Destroyed at the end of the pass, which saves the configuration; the next pass therefore
        // starts from the file this one wrote.
        auto app = makeApp({"prog", "--app", "tG"});
        app->run();
        std::string toldArg;
        int told = 0;
        for (size_t i = 0; i < app->getNotifications()->count(); ++i)
            if (auto note = app->getNotifications()->getElement(i).lock();
                note && note->getTitle().text == "Configuration damaged") {
                ++told;
                toldArg = note->getTextArg();
            }
        EXPECT_EQ(told, run == 0 ? 1 : 0) << "at the start that found it, and then no more";
        const auto kept = keptFiles();
        // Still exactly one on the second and third runs: later starts neither add another copy
        // nor remove the first. It is an ASSERT because kept[0] is read next.
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(readBytes(kept[0]), damaged);
        if (run == 0) {
            // The iterator was opened on "tG", so its paths begin with "tG/". The notification has
            // to use the same relative form to match.
            EXPECT_EQ(toldArg, kept[0].string()) << "the notification names the kept file";
        }
    }
    kvOptions::kvOptionsHolder saved("check");
    EXPECT_TRUE(saved.loadFromFile("tG/options.cfg"));
    // The backup has to load as well, which shows that the damaged bytes did not end up there
    // through the later saves.
    EXPECT_TRUE(saved.loadFromFile("tG/options.bak"));
}

TEST_F(kvApplicationTest, AppIdComesFromTheCommandLine) {
    struct idCase {
        std::vector<std::string> args;
        std::string id;
    };
    const idCase cases[] = {
        {{"prog"}, "zmAppDefault"},
        {{"prog", "--app", "station2"}, "station2"},
        {{"prog", "--app"}, "zmAppDefault"}, // a trailing "--app" names nothing
    };
    // Each application is built without sessions and never run, as the id and the paths derived
    // from it are fixed by construction. For "station2" they are "station2/" and, with the
    // argument true, "station2/options.bak".
    for (const auto& c : cases) {
        auto app = makeApp(c.args, true);
        EXPECT_EQ(app->getAppId(), c.id);
        EXPECT_EQ(app->getAppDir(), c.id + "/");
        EXPECT_EQ(app->makeConfigurationPath(true), c.id + "/options.bak");
    }
}

// Construction order decides delivery order: first is asked before second. Both are declared after
// the application they refer to, so they are destroyed before it.
TEST_F(kvApplicationTest, EventsWaitForTheRunAndAReceiverCanStopTheirDelivery) {
    auto app = makeApp({"prog", "--app", "tC"});
    recordingReceiver first(*app, false);
    recordingReceiver second(*app, true);
    app->registerEventReceiver(&first); // listed once only

    app->postEvent(new events::weatherForecastAction("uid", 1));
    app->postEvent(nullptr); // only a wake-up
    // The event thread waits for the run: nothing is delivered before it.
    EXPECT_EQ(app->deliveredEventsCount(), 0u);

    app->run();
    // One and not two: the null post is not counted. The event does count although its first
    // receiver stopped it.
    ASSERT_TRUE(kvTest::waitUntil([&] { return app->deliveredEventsCount() == 1; }));
    // The event thread fills these vectors, so they are read only after the count has been seen to
    // rise. The test relies on the count rising after the receivers were called.
    EXPECT_EQ(first.types, std::vector<int32_t>{events::appEvent::weatherForecastActionType});
    EXPECT_TRUE(second.types.empty());

    app->unregisterEventReceiver(&first);
    app->postEvent(new events::weatherForecastAction("uid", 2));
    ASSERT_TRUE(kvTest::waitUntil([&] { return app->deliveredEventsCount() == 2; }));
    // The first list keeps its one entry from before, while the second receives its first event
    // now that nobody ahead of it answers false.
    EXPECT_EQ(first.types.size(), 1u);
    EXPECT_EQ(second.types.size(), 1u);
}

// The log is declared before the application and the runnables, so it is still there whenever they
// write to it.
TEST_F(kvApplicationTest, RunnablesArePreparedBeforeTheRunningFlagAndRunAfterIt) {
    std::vector<std::string> log;
    auto app = makeApp({"prog", "--app", "tD"});
    {
        orderRunnable a(*app, "a", log);
        orderRunnable b(*app, "b", log);
        app->registerRunnable(&a); // listed once only
        EXPECT_EQ(app->runnablesCount(), 2u);
        // Called inside the block because the runnables must be alive while run() calls them. No
        // wait is needed before the log is checked, as both passes are finished when run()
        // returns.
        app->run();
    }
    // Nothing unregisters the two by hand; their destruction took them off the list.
    EXPECT_EQ(app->runnablesCount(), 0u);
    // Two full passes in registration order: prepare() for both, then the flag changes, then run()
    // for both. A runnable can thus count on the others being prepared when its own run() begins.
    EXPECT_EQ(log, (std::vector<std::string>{"a.prepare running=0", "b.prepare running=0", "a.run running=1",
                                             "b.run running=1"}));
}

TEST_F(kvApplicationTest, LookupsAndTranslationHooks) {
    auto app = makeApp({"prog", "--app", "tE"});
    // Kind 0 yields the application's own options whatever id is given; the other kinds tried
    // below find no holder.
    EXPECT_EQ(app->getOptionsHolder(0, "anything"), app->getOptions());
    for (int kind : {1, 2, 3, -1})
        EXPECT_EQ(app->getOptionsHolder(kind, "msess0"), nullptr) << kind;
    // Of the indexes tried, -1 alone yields a storage; 0 and 1 as well as -2 give null.
    EXPECT_NE(app->getEnviStorage(-1), nullptr);
    for (int index : {0, 1, -2})
        EXPECT_EQ(app->getEnviStorage(index), nullptr) << index;
    EXPECT_EQ(app->getCriticalFault(0), nullptr);

    // With no hook set, the text comes back as it is and the context is dropped.
    EXPECT_EQ(app->translate(dt::trString("Text", "ctx")), "Text");
    EXPECT_EQ(app->translateText("plain"), "plain");
    // The two hooks are independent: this one serves texts that carry a context, the next one
    // plain strings.
    app->setTranslator([](const dt::trString& t) { return t.context + ":" + t.text; });
    app->setTextTranslator([](const std::string& t) { return "<" + t + ">"; });
    EXPECT_EQ(app->translate(dt::trString("Text", "ctx")), "ctx:Text");
    // Goes through the same hook as translate(), with the context taken from the second argument.
    EXPECT_EQ(app->translateInContext("Text", "other"), "other:Text");
    EXPECT_EQ(app->translateText("plain"), "<plain>");
}

TEST_F(kvApplicationTest, RecoveryFilePathsFollowTheStoreOption) {
    auto app = makeApp({"prog", "--app", "tF"});
    // The index counts from 0 and the file suffix from 1, so 0 gives rf1 and 1 gives rf2.
    EXPECT_EQ(app->makeRecoveryFilePath(0), "tF/appRecovery.rf1");
    EXPECT_EQ(app->makeRecoveryFilePath(1), "tF/appRecovery.rf2");
    // The option is read at each call, so the change shows in the very next path. The separator is
    // added there: "/var/reco" has none at its end.
    app->getOptions()->setString("app.recovery.store.path", "/var/reco", false);
    EXPECT_EQ(app->makeRecoveryFilePath(0), "/var/reco/appRecovery.rf1");
}

// Fault: a log file limit of 2^44 MB or more wrapped to 0 and the run's logs
// went silent; 0 and -5 became 100 MB; 20 GB was taken as it was. Now the
// option is read within 1 MB to 10 GB, a value outside clamped with a line
// naming the value used.
TEST_F(kvApplicationTest, TheLogFileLimitIsReadWithinItsRange) {
    // The expected bytes are the clamped megabytes times 2^20: 10240 MB is 10 * 2^30 and 1 MB is
    // 2^20. The first row is the smallest value whose product, 2^44 * 2^20 = 2^64, no longer fits
    // 64 bits, so the range has to be applied before multiplying.
    const struct {
        int64_t option; // MB
        uint64_t bytes;
        const char* line;
    } rows[] = {
        {int64_t{1} << 44, uint64_t{10} << 30,
         "Option app.logs.fileLimit of 17592186044416 MB lies outside 1 MB to 10240 MB: the log files' limit is "
         "10240 MB"},
        {20480, uint64_t{10} << 30,
         "Option app.logs.fileLimit of 20480 MB lies outside 1 MB to 10240 MB: the log files' limit is 10240 MB"},
        {0, uint64_t{1} << 20,
         "Option app.logs.fileLimit of 0 MB lies outside 1 MB to 10240 MB: the log files' limit is 1 MB"},
        {-5, uint64_t{1} << 20,
         "Option app.logs.fileLimit of -5 MB lies outside 1 MB to 10240 MB: the log files' limit is 1 MB"},
    };
    auto app = makeApp({"prog", "--app", "tH"}, true);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.option);
        // Made anew for each row and before the option is set, so the count below covers this
        // row's messages alone.
        kvTest::traceLog log({"zmapp"});
        app->getOptions()->setLLong("app.logs.fileLimit", row.option, false);
        EXPECT_EQ(app->logFileLimitBytes(), row.bytes);
        size_t lines = 0;
        // Compares the end of the message, leaving room for a prefix. Exactly one match is wanted,
        // so a repeated line fails as much as a missing one.
        for (const std::string& message : log.messages())
            lines += message.ends_with(row.line) ? 1 : 0;
        EXPECT_EQ(lines, 1u);
    }
}

// ---- Options recovery block ----------------------------------------------------

TEST(recoverySaverTest, OptionsBlockRoundTrip) {
    // One option of each value type, four in all, which is the record count expected at the head
    // of the block.
    kvOptions::kvOptionsHolder source("app");
    source.setString("a.text", "hello", false);
    source.setLLong("a.int", -42);
    source.setBool("a.flag", true, false);
    source.setDouble("a.real", 2.5, false);
    const std::vector<uint8_t> block = kvApp::recoverySaver::makeOptionsBlock(source);
    ASSERT_GE(block.size(), 4u);
    EXPECT_EQ(block[0], 4); // record count, little-endian
    EXPECT_EQ(block[1] | block[2] | block[3], 0);

    kvOptions::kvOptionsHolder target("app");
    // Built from iterators, so zero bytes such as those in the count do not cut the string short.
    std::istringstream in(std::string(block.begin(), block.end()));
    ASSERT_TRUE(kvApp::recoverySaver::readOptionsBlock(target, in, static_cast<int64_t>(block.size())));
    EXPECT_EQ(target.getString("a.text", std::string()), "hello");
    EXPECT_EQ(target.getLLong("a.int", int64_t(0)), -42);
    EXPECT_TRUE(target.getBool("a.flag", false));
    EXPECT_DOUBLE_EQ(target.getDouble("a.real", 0.0), 2.5);
}

// Each case hands over a size that agrees with its bytes, so the reader has to find the damage in
// the content itself.
TEST(recoverySaverTest, DamagedOptionsBlocksAreRefused) {
    kvOptions::kvOptionsHolder source("app");
    source.setString("a.text", "hello", false);
    const std::vector<uint8_t> block = kvApp::recoverySaver::makeOptionsBlock(source);
    struct damage {
        const char* name;
        std::string bytes;
        int64_t size;
    };
    const std::string whole(block.begin(), block.end());
    // "short count" has 3 of the 4 count bytes. "records cut off" still promises one record but
    // lacks its last two bytes. Four ff bytes read as a signed number give -1.
    const damage cases[] = {
        {"empty", "", 0},
        {"short count", whole.substr(0, 3), 3},
        {"records cut off", whole.substr(0, whole.size() - 2), static_cast<int64_t>(whole.size() - 2)},
        {"negative count", std::string("\xff\xff\xff\xff", 4), 4},
    };
    for (const auto& c : cases) {
        kvOptions::kvOptionsHolder target("app");
        std::istringstream in(c.bytes);
        EXPECT_FALSE(kvApp::recoverySaver::readOptionsBlock(target, in, c.size)) << c.name;
    }
}

TEST(recoverySaverTest, OnlyChangedOptionsMakeANewBlock) {
    auto options = std::make_shared<kvOptions::kvOptionsHolder>("app");
    options->setString("a.text", "one", false);
    // The saver shares the options holder with the test, so later changes are visible to it. The
    // null members are enough here, as these calls need the options alone.
    kvApp::recoverySaver saver(kvApp::recoverySaver::host_t{nullptr, options, nullptr, nullptr, "x/", {}});
    // True means that a new block was made. The first call has nothing to compare with; after that
    // the comparison is with the latest block, so "two" counts as a change once and the call after
    // it returns false again.
    EXPECT_TRUE(saver.saveOptionsRecoveryData());
    EXPECT_FALSE(saver.saveOptionsRecoveryData());
    options->setString("a.text", "two", false);
    EXPECT_TRUE(saver.saveOptionsRecoveryData());
    EXPECT_FALSE(saver.saveOptionsRecoveryData());
}
