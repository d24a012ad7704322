#include "appCore/commandLineActions.h"

#include "application/taskControl.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <ostream>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

using args_t = std::vector<std::string>;

struct argValueCase_t {
    const char* name;
    args_t args;
    args_t aliases;
    bool result;
    bool found;
    std::string value; // "<untouched>" when the value is not written
};

void PrintTo(const argValueCase_t& c, std::ostream* os) {
    *os << c.name;
}

class CommandLineArgValue : public ::testing::TestWithParam<argValueCase_t> {};

TEST_P(CommandLineArgValue, FindsTheFirstMatch) {
    const auto& c = GetParam();
    kv::commandLineActions cmd(c.args);
    std::string value = "<untouched>";
    bool found = false;
    EXPECT_EQ(cmd.getArgValue(c.aliases, &value, &found), c.result);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(value, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineArgValue,
    ::testing::Values(
        argValueCase_t{"appGiven", {"prog", "--app", "station2"}, {"--app"}, true, true, "station2"},
        argValueCase_t{"absent", {"prog", "--x", "y"}, {"--app"}, false, false, "<untouched>"},
        argValueCase_t{"lastArgument", {"prog", "--app"}, {"--app"}, true, false, "<untouched>"},
        argValueCase_t{"firstOfTwo", {"prog", "--app", "a", "--app", "b"}, {"--app"}, true, true, "a"},
        argValueCase_t{"eitherAlias", {"prog", "--action", "go"}, {"--a", "--action"}, true, true, "go"},
        argValueCase_t{"caseSensitive", {"prog", "--APP", "a"}, {"--app"}, false, false, "<untouched>"},
        argValueCase_t{"programPathMatches", {"--app", "x"}, {"--app"}, true, true, "x"},
        argValueCase_t{"valueMayLookLikeAnAlias", {"prog", "--a", "--a"}, {"--a"}, true, true, "--a"}),
    [](const auto& info) { return std::string(info.param.name); });

struct argValuesCase_t {
    const char* name;
    args_t args;
    bool result;
    bool found;
    args_t values;
};

void PrintTo(const argValuesCase_t& c, std::ostream* os) {
    *os << c.name;
}

class CommandLineArgValues : public ::testing::TestWithParam<argValuesCase_t> {};

TEST_P(CommandLineArgValues, CollectsEveryValue) {
    const auto& c = GetParam();
    kv::commandLineActions cmd(c.args);
    args_t values{"stale"};
    bool found = false;
    EXPECT_EQ(cmd.getArgValues({"--disable-hw"}, values, &found), c.result);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(values, c.values);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineArgValues,
    ::testing::Values(
        argValuesCase_t{"twoUids",
                        {"p", "--disable-hw", "hw0", "--x", "--disable-hw", "hw1"},
                        true,
                        true,
                        {"hw0", "hw1"}},
        argValuesCase_t{"lastArgumentDisablesNone", {"p", "--disable-hw"}, false, false, {}},
        argValuesCase_t{"lastAfterAValue", {"p", "--disable-hw", "hw0", "--disable-hw"}, true, true, {"hw0"}},
        argValuesCase_t{"valueIsSkipped",
                        {"p", "--disable-hw", "--disable-hw", "--disable-hw", "hw2"},
                        true,
                        true,
                        {"--disable-hw", "hw2"}},
        argValuesCase_t{"absent", {"p", "--disable-ms", "ms0"}, false, false, {}}),
    [](const auto& info) { return std::string(info.param.name); });

struct timeoutCase_t {
    const char* name;
    args_t args;
    std::optional<int32_t> timeout;
};

void PrintTo(const timeoutCase_t& c, std::ostream* os) {
    *os << c.name;
}

class CommandLineTimeout : public ::testing::TestWithParam<timeoutCase_t> {};

TEST_P(CommandLineTimeout, ParsesTheWaitingTime) {
    kv::commandLineActions cmd(GetParam().args);
    EXPECT_EQ(cmd.actionTimeoutMs(), GetParam().timeout);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTimeout,
    ::testing::Values(timeoutCase_t{"defaultWithout", {"p"}, 10000},
                      timeoutCase_t{"defaultWhenLast", {"p", "--t"}, 10000},
                      timeoutCase_t{"zero", {"p", "--t", "0"}, 0},
                      timeoutCase_t{"negativeIsNoWait", {"p", "--timeout", "-5"}, 0},
                      timeoutCase_t{"leadingSpacesAndTrailingText", {"p", "--t", "  +250ms"}, 250},
                      timeoutCase_t{"notANumber", {"p", "--t", "soon"}, std::nullopt},
                      timeoutCase_t{"tooLarge", {"p", "--t", "4294967296"}, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineActions, ArgvIsCopied) {
    const char* argv[] = {"prog", "--app", "x"};
    kv::commandLineActions cmd(3, argv);
    EXPECT_EQ(cmd.arguments(), (args_t{"prog", "--app", "x"}));
}

class runningHost : public kvApp::taskControlHost {
public:
    bool isRunning() const override { return running.load(); }
    std::string getAppId() const override { return "test"; }
    void registerTaskThread(const dt::trString&, kvApp::taskElement*) override {}
    void unregisterTaskThread(kvApp::taskElement*) override {}
    std::atomic<bool> running{true};
};

// Polls (bounded) until the condition holds.
template <class F> bool eventually(F condition) {
    return kvTest::waitUntil(condition);
}

class CommandLineActionThread : public ::testing::Test {
protected:
    runningHost host;
    kvApp::taskControl tasks{host, 5000};
    std::atomic<int> faultQueries{0};
    size_t faults = 0;

    kv::commandLineActions::faultsCounter_t counter() {
        return [this] {
            ++faultQueries;
            return faults;
        };
    }
};

TEST_F(CommandLineActionThread, ExitWithoutFaultsStopsAtOnceAfterRunning) {
    kv::commandLineActions cmd(args_t{"prog", "--a", "--exit-if-no-faults", "--t", "0"});
    ASSERT_TRUE(cmd.startActions(tasks, counter()));
    EXPECT_FALSE(cmd.startActions(tasks, counter())) << "only one thread";
    EXPECT_TRUE(eventually([&] { return tasks.isShuttingDown(); }));
    EXPECT_EQ(faultQueries.load(), 1);
}

TEST_F(CommandLineActionThread, WaitsForTheApplicationToRun) {
    host.running = false;
    {
        kv::commandLineActions cmd(args_t{"prog", "--a", "--exit-if-no-faults", "--t", "0"});
        ASSERT_TRUE(cmd.startActions(tasks, counter()));
        ASSERT_TRUE(eventually([&] { return tasks.getTasksCount() == 1; }));
        EXPECT_EQ(faultQueries.load(), 0);
        host.running = true;
        EXPECT_TRUE(eventually([&] { return tasks.isShuttingDown(); }));
    }
    EXPECT_EQ(faultQueries.load(), 1);
}

TEST_F(CommandLineActionThread, RecordedFaultKeepsTheProgramRunning) {
    faults = 1;
    {
        kv::commandLineActions cmd(args_t{"prog", "--action", "--exit-if-no-faults", "--timeout", "0"});
        ASSERT_TRUE(cmd.startActions(tasks, counter()));
        ASSERT_TRUE(eventually([&] { return faultQueries.load() == 1; }));
    }
    EXPECT_FALSE(tasks.isShuttingDown());
}

TEST_F(CommandLineActionThread, ShutDownCutsTheWaitingTimeShort) {
    {
        kv::commandLineActions cmd(args_t{"prog", "--a", "--exit-if-no-faults", "--t", "600000"});
        ASSERT_TRUE(cmd.startActions(tasks, counter()));
        ASSERT_TRUE(eventually([&] { return tasks.getTasksCount() == 1; }));
        EXPECT_TRUE(tasks.requestStopAll(false, true, nullptr));
    } // joins: would take ten minutes without the stop callback
    EXPECT_EQ(faultQueries.load(), 0);
}

struct noActionCase_t {
    const char* name;
    args_t args;
    bool threadStarted;
};

void PrintTo(const noActionCase_t& c, std::ostream* os) {
    *os << c.name;
}

class CommandLineNoAction : public CommandLineActionThread,
                            public ::testing::WithParamInterface<noActionCase_t> {};

TEST_P(CommandLineNoAction, DoesNotStopTheProgram) {
    {
        kv::commandLineActions cmd(GetParam().args);
        EXPECT_EQ(cmd.startActions(tasks, counter()), GetParam().threadStarted);
    }
    EXPECT_FALSE(tasks.isShuttingDown());
    EXPECT_EQ(faultQueries.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineNoAction,
    ::testing::Values(noActionCase_t{"noActionArgument", {"prog", "--app", "x"}, false},
                      noActionCase_t{"otherActionName", {"prog", "--action", "--reboot", "--t", "0"}, true},
                      noActionCase_t{"actionAsLastArgument", {"prog", "--t", "0", "--action"}, true},
                      noActionCase_t{
                          "invalidTimeout", {"prog", "--a", "--exit-if-no-faults", "--t", "x"}, true}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
