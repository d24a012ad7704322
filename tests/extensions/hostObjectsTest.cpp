// The objects the program offers extensions: the session's telemetry table
// (its open modes, the column list, the append that takes the locator's
// values) and the extension task (its stop, heartbeat and end).
#include "application/taskControl.h"
#include "extensions/extObjects/taskObject.h"
#include "extensions/extObjects/telemetryTable.h"
#include "extensions/loadedExtension.h"
#include "extensionsTestSupport.h"
#include "dataContainers/telemetryDataClass.h"
#include "platform/dynamicLibrary.h"
#include "support/testLocator.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

class fakeSession : public ext::tableSession {
public:
    fakeSession() {
        data->telemetry().descriptorList().emplace_back(
            0, 0, 8, kvBaseTypes::zmFieldDescriptorStruct::kindFloat, std::string(40, 'n'), "long", 0);
        kvBaseTypes::zmTelemetryRecordStruct first{};
        data->appendRecord(first, meteoSession::noLockHeld);
    }
    std::shared_ptr<meteoSession::telemetryDataClass> telemetryData() override { return data; }
    bool locatorSample(kvBaseTypes::RaeVector_t& out) override { return locatorDevice->getRae(out); }
    bool collect(kvBaseTypes::zmTelemetryRecordStruct& record) override {
        data->appendRecord(record, meteoSession::noLockHeld);
        return true;
    }
    std::shared_ptr<meteoSession::telemetryDataClass> data =
        std::make_shared<meteoSession::telemetryDataClass>(true, false);
    std::shared_ptr<kvTest::testLocator> locatorDevice = std::make_shared<kvTest::testLocator>();
};

using open_t = void* (*)(zmsdk::sdkHandle_t, char, ext::tableInfo_t*);
using close_t = int (*)(zmsdk::sdkHandle_t, void*);
using manage_t = int (*)(zmsdk::sdkHandle_t, void*, ext::tableInfo_t*, void*, int);

TEST(extTelemetryTable, opensInItsModesAndKeepsLocksOnlyWhileOpen) {
    auto session = std::make_unique<fakeSession>();
    fakeSession& s = *session;
    ext::telemetryTable table(std::move(session));
    const auto open = reinterpret_cast<open_t>(ext::hostGetMethod(table.handle(), "tableOpen"));
    const auto close = reinterpret_cast<close_t>(ext::hostGetMethod(table.handle(), "tableClose"));
    const auto manage = reinterpret_cast<manage_t>(ext::hostGetMethod(table.handle(), "tableManage"));
    ASSERT_TRUE(open && close && manage);

    ext::tableInfo_t info{};
    EXPECT_EQ(open(table.handle(), 'x', &info), nullptr);
    EXPECT_EQ(open(table.handle(), 'i', &info), nullptr);
    EXPECT_EQ(info.size, 40u);
    EXPECT_EQ(info.recordSize, 872u);
    EXPECT_EQ(info.recordCount, 1u);
    EXPECT_EQ(info.records, reinterpret_cast<uint64_t>(s.data->telemetry().records().data()));
    { auto writer = s.data->lockWrite(); } // nothing stays locked after 'i'

    void* reading = open(table.handle(), 'r', nullptr);
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(manage(table.handle(), reading, &info, nullptr, 0), -3);
    EXPECT_EQ(close(table.handle(), reading), 0);
    void* writing = open(table.handle(), 'w', &info);
    EXPECT_EQ(manage(table.handle(), writing, &info, nullptr, 0), 0);
    EXPECT_EQ(close(table.handle(), writing), 0);
    EXPECT_EQ(close(table.handle(), nullptr), -2);
    EXPECT_EQ(manage(table.handle(), nullptr, &info, nullptr, 0), -3);

    // The last column is the 40-character one, cut to 30.
    const auto& columns = table.columnRecords();
    ASSERT_FALSE(columns.empty());
    EXPECT_EQ(std::string(columns.back().name), std::string(30, 'n'));
    EXPECT_EQ(columns.back().next, 0u);
    EXPECT_EQ(columns.front().next, reinterpret_cast<uint64_t>(&columns[1]));

    // A wrong handle is answered before it is looked into.
    zmsdk::typesCollection other(nullptr);
    EXPECT_EQ(open(other.handle(), 'r', &info), nullptr);
    EXPECT_EQ(close(other.handle(), nullptr), -2);
    EXPECT_EQ(ext::taskObject::isTerm(table.handle()), -2);
}

TEST(extTelemetryTable, appendTakesTheLocatorsValues) {
    auto session = std::make_unique<fakeSession>();
    fakeSession& s = *session;
    s.locatorDevice->setMeasured(12000.0, 45.0, 10.0);
    s.locatorDevice->setOffsets(0, 0);
    ext::telemetryTable table(std::move(session));
    const auto manage = reinterpret_cast<manage_t>(ext::hostGetMethod(table.handle(), "tableManage"));
    kvBaseTypes::zmTelemetryRecordStruct record{};
    record.rae = {1, 2, 3};
    record.raeValid = false;
    ext::tableInfo_t info{};
    EXPECT_EQ(manage(table.handle(), nullptr, &info, &record, -1), 0);
    EXPECT_EQ(info.recordCount, 2u);
    kvBaseTypes::zmTelemetryRecordStruct stored;
    ASSERT_TRUE(s.data->getRecord(stored, -1, meteoSession::noLockHeld));
    EXPECT_TRUE(stored.raeValid);
    EXPECT_EQ(stored.rae.range, 12000.0);
    EXPECT_EQ(stored.rae.azimuth, 45.0);
    EXPECT_EQ(stored.rae.elevation, 10.0);

    // Without the locator's values the extension's stay.
    s.locatorDevice->setMeasured(std::nullopt, 45.0, 10.0);
    record.rae = {7, 8, 9};
    EXPECT_EQ(manage(table.handle(), nullptr, nullptr, &record, -1), 0);
    ASSERT_TRUE(s.data->getRecord(stored, -1, meteoSession::noLockHeld));
    EXPECT_EQ(stored.rae.range, 7.0);
}

class runningHost : public kvApp::taskControlHost {
public:
    bool isRunning() const override { return true; }
    std::string getAppId() const override { return "extTest"; }
    void registerTaskThread(const dt::trString&, kvApp::taskElement*) override {}
    void unregisterTaskThread(kvApp::taskElement*) override {}
};

class extTaskTest : public kvTest::extensionsTest {
protected:
    ext::loadedExtension& load() {
        place("kvExtensions/kv_ext_x64_a.so");
        setEnv("KVTEST_EXT_TASK", "1");
        dumpBlocks();
        commandLine_ = std::make_unique<kv::commandLineActions>(std::vector<std::string>{});
        ext::extManager::host_t host;
        host.commandLine = commandLine_.get();
        host.tasks = &tasks_;
        manager_ = std::make_unique<ext::extManager>(host);
        const auto record = manager_->records().at(0);
        using handle_t = void* (*)();
        task_ = reinterpret_cast<handle_t>(platform::librarySymbol(record.hlib, "kvTestExtTaskHandle"))();
        return *record.extension;
    }
    int deleteTask(ext::loadedExtension& extension, zmsdk::sdkHandle_t object, zmsdk::sdkHandle_t task) {
        using delete_t = int (*)(zmsdk::sdkHandle_t, zmsdk::sdkHandle_t);
        const zmsdk::sdkHandle_t global = ext::hostGetObj(extension.rootHandle(), "global");
        return reinterpret_cast<delete_t>(ext::hostGetMethod(global, "taskDelete"))(object, task);
    }

    runningHost host_;
    kvApp::taskControl tasks_{host_};
    zmsdk::sdkHandle_t task_ = nullptr;
};

TEST_F(extTaskTest, runsBeatsAndEndsWhenDeleted) {
    ext::loadedExtension& extension = load();
    ASSERT_NE(task_, nullptr);
    ASSERT_TRUE(kvTest::waitUntil([&] { return dumped("setStat").size() == 1; }));
    EXPECT_EQ(dumped("taskRun"), std::vector<std::string>{"own"});
    EXPECT_EQ(dumped("setStat"), std::vector<std::string>{"0"});
    EXPECT_EQ(ext::taskObject::isTerm(task_), -3);

    const zmsdk::sdkHandle_t global = ext::hostGetObj(extension.rootHandle(), "global");
    EXPECT_EQ(deleteTask(extension, extension.rootHandle(), task_), -1);
    EXPECT_EQ(deleteTask(extension, global, nullptr), -2);
    EXPECT_EQ(deleteTask(extension, global, task_), 0);
    // Deleting joined the work function: it has ended, after being told.
    EXPECT_EQ(dumped("taskEnd").size(), 1u);
    EXPECT_EQ(dumped("endRequest"), std::vector<std::string>{"0"});
}

TEST_F(extTaskTest, stopRequestsReachTheExtension) {
    ext::loadedExtension& extension = load();
    ASSERT_TRUE(kvTest::waitUntil([&] { return dumped("setStat").size() == 1; }));
    std::vector<dt::trString> refusals;
    EXPECT_TRUE(tasks_.requestStopAll(true, false, &refusals));
    EXPECT_EQ(dumped("endRequest"), std::vector<std::string>{"1"});
    EXPECT_EQ(deleteTask(extension, ext::hostGetObj(extension.rootHandle(), "global"), task_), 0);
}

TEST_F(extTaskTest, noWorkDuringShutDown) {
    EXPECT_TRUE(tasks_.waitFullStop()); // shut-down begun, nothing running
    ext::loadedExtension& extension = load();
    ASSERT_NE(task_, nullptr);
    EXPECT_EQ(ext::taskObject::isTerm(task_), 0);
    EXPECT_EQ(deleteTask(extension, ext::hostGetObj(extension.rootHandle(), "global"), task_), 0);
    EXPECT_TRUE(dumped("taskRun").empty());
}

} // namespace

namespace {

TEST_F(extTaskTest, refusedLibraryStaysWhileItsTaskLives) {
    setEnv("KVTEST_EXT_ABILITIES", "16");
    kvTest::traceLog log(kvTest::extensionLogGroups);
    ext::loadedExtension& extension = load();
    EXPECT_FALSE(extension.isValid());
    EXPECT_TRUE(log.has("Refused extension library kept loaded while its tasks run: kv_ext_x64_a.so"));
    ASSERT_TRUE(kvTest::waitUntil([&] { return dumped("setStat").size() == 1; }));
    EXPECT_EQ(manager_->findByGuid("kvtest-ext-1").extension, nullptr);
    EXPECT_EQ(deleteTask(extension, ext::hostGetObj(extension.rootHandle(), "global"), task_), 0);
    EXPECT_EQ(dumped("taskEnd").size(), 1u);
}

} // namespace

namespace {

TEST_F(extTaskTest, endsAtShutDownAndThenTakesNoHeartbeat) {
    ext::loadedExtension& extension = load();
    ASSERT_TRUE(kvTest::waitUntil([&] { return dumped("setStat").size() == 1; }));
    EXPECT_EQ(ext::taskObject::setStat(task_, 1, 100), 0);
    // The shut-down turns "isTerm" to 0: the work function returns and the task ends.
    EXPECT_TRUE(tasks_.waitFullStop());
    EXPECT_EQ(dumped("taskEnd").size(), 1u);
    EXPECT_EQ(ext::taskObject::isTerm(task_), 0);
    EXPECT_EQ(ext::taskObject::setStat(task_, 1, 100), -1);
    EXPECT_EQ(deleteTask(extension, ext::hostGetObj(extension.rootHandle(), "global"), task_), 0);
}

} // namespace
