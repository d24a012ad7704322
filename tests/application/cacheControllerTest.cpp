/*
 * Requests elements from a cache::controller and checks the state, bytes and identity of what
 * comes back. A request creates an element or finds an existing one, a loader running under the
 * taskControl fills it, and the element ends as loaded or failed. The fixture owns the host, the
 * tasks and the cache; clearing the host's running flag holds loaders back, which lets tests look
 * at elements still queued. Besides files, the tests cover downloads, kinds that always fail here,
 * shut-down, the limit on synchronous waits and the store of named values.
 */
#include "application/cacheController.h"

#include "support/runningHost.h"

#include "support/httpTestServer.h"
#include "support/tempDir.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <poll.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using cache::element_t;
using cache::elementPtr;
namespace fs = std::filesystem;

namespace {

using kvTest::waitUntil;

// Finished covers failure as well as success, so callers still check the state. False means that
// the wait ran out.
bool finished(const elementPtr& e) {
    return waitUntil([&] { return e->isFinished(); });
}

std::string text(const std::shared_ptr<const std::vector<uint8_t>>& bytes) {
    return bytes ? std::string(bytes->begin(), bytes->end()) : std::string("<none>");
}

using appHost = kvTest::runningHost;

using httpServer = kvTest::httpTestServer;

class CacheController : public ::testing::Test {
protected:
    void SetUp() override { makeCache(cache::controller::defaultWaitLimitMs); }

    // As the application does: the tasks end first, then the cache goes.
    void TearDown() override {
        // The cache was built on *tasks_, so it must be destroyed before tasks_ is.
        tasks_->waitFullStop();
        cache_.reset();
        tasks_.reset();
    }

    // A second call replaces the cache made by SetUp. The new one is built before the old one is
    // destroyed, so both share tasks_ for a moment.
    void makeCache(uint32_t waitLimitMs) {
        cache_ = std::make_unique<cache::controller>(
            *tasks_, [] { return kvApp::proxySettings_t{}; }, waitLimitMs);
    }

    std::string writeFile(const std::string& name, const std::string& content) {
        fs::path p = dir_ / name;
        std::ofstream(p, std::ios::binary) << content;
        return p.string();
    }

    appHost host_;
    // Takes host_, which is therefore declared before it; dir_ below depends on tmp_ in the same
    // way.
    std::unique_ptr<kvApp::taskControl> tasks_ = std::make_unique<kvApp::taskControl>(host_, 10000);
    std::unique_ptr<cache::controller> cache_;
    kvTest::tempDir tmp_{"kvCacheTest"};
    fs::path dir_ = tmp_.path();
};

TEST_F(CacheController, FileKindLoadsWholeFilesAndFailsOnTheRest) {
    // The length is given because the text holds a zero byte: without it the string would end
    // after "ab". The line ending and the 0xff byte show that nothing is translated on the way.
    const std::string binary("ab\0\r\ncd\xff", 8);
    struct row {
        const char* what;
        std::string path;
        int32_t state;
        std::string content;
    } rows[] = {
        {"binary file", writeFile("a.bin", binary), element_t::stateLoaded, binary},
        {"zero-length file", writeFile("empty.bin", ""), element_t::stateLoaded, ""},
        {"missing file", (dir_ / "missing.bin").string(), element_t::stateFailed, "<none>"},
        {"directory", dir_.string(), element_t::stateFailed, "<none>"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        // With false as the last argument the call itself waits, but only up to the cache's limit,
        // so the test still polls for the end.
        elementPtr e = cache_->requestElement(r.path, element_t::kindFile, 0, false);
        ASSERT_TRUE(e);
        ASSERT_TRUE(finished(e));
        EXPECT_EQ(e->getState(), r.state);
        EXPECT_EQ(e->getKind(), element_t::kindFile);
        EXPECT_EQ(e->getName(), r.path);
        EXPECT_EQ(text(e->getBytes()), r.content);
    }
}

TEST_F(CacheController, ManyFilesAtOnceAllLoadAndTheLoadersEnd) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i)
        names.push_back(writeFile("f" + std::to_string(i), "content " + std::to_string(i)));
    auto map = cache_->requestFiles(names, element_t::kindFile, 0, false);
    ASSERT_EQ(map.size(), names.size());
    for (size_t i = 0; i < names.size(); ++i) {
        elementPtr e = map[names[i]];
        ASSERT_TRUE(e && finished(e));
        EXPECT_EQ(text(e->getBytes()), "content " + std::to_string(i));
    }
    // Polled, because a loader may still be winding down after the last element has finished.
    EXPECT_TRUE(waitUntil([&] { return cache_->runningLoaders() == 0; }));
}

TEST_F(CacheController, SameRequestGivesTheSameElement) {
    const std::string path = writeFile("same.bin", "x");
    const std::string missing = (dir_ / "nope").string();

    elementPtr first = cache_->requestElement(path, element_t::kindFile, 0, false);
    // The last argument only decides about waiting and is no part of an element's identity. The
    // number before it is: 7 instead of 0 gives another element.
    EXPECT_EQ(cache_->requestElement(path, element_t::kindFile, 0, true), first);
    EXPECT_NE(cache_->requestElement(path, element_t::kindFile, 7, false), first);

    // A failed element stays failed and is handed out again.
    elementPtr failed = cache_->requestElement(missing, element_t::kindFile, 0, false);
    // Read without polling, so this relies on the synchronous request having waited for the load
    // to fail.
    EXPECT_EQ(failed->getState(), element_t::stateFailed);
    EXPECT_EQ(cache_->requestElement(missing, element_t::kindFile, 0, false), failed);
    EXPECT_EQ(failed->getState(), element_t::stateFailed);

    // A name given twice yields one entry and one element.
    const size_t before = cache_->elementCount();
    const std::string other = writeFile("other.bin", "y");
    // Three names, two of them equal, give two map entries. The element for path exists already,
    // so only other.bin adds one to the count.
    auto map = cache_->requestFiles({other, path, other}, element_t::kindFile, 0, false);
    EXPECT_EQ(map.size(), 2u);
    EXPECT_EQ(map[path], first);
    EXPECT_EQ(cache_->elementCount(), before + 1);

    // A lookup without url queues nothing.
    EXPECT_FALSE(cache_->requestFile("", "unknown icon"));
    EXPECT_EQ(cache_->elementCount(), before + 1);
}

TEST_F(CacheController, DownloadKindFromLocalServer) {
    httpServer server;
    ASSERT_TRUE(server.start());

    elementPtr icon = cache_->requestFile(server.url("/data/icon1"), "icon1");
    ASSERT_TRUE(icon);
    ASSERT_TRUE(finished(icon));
    EXPECT_EQ(icon->getState(), element_t::stateLoaded);
    EXPECT_EQ(text(icon->getBytes()), "body:icon1");
    EXPECT_EQ(icon->getUrl(), server.url("/data/icon1"));
    // Looked up by name alone, and not by a second url either.
    EXPECT_EQ(cache_->requestFile("", "icon1"), icon);
    // The name is the key: the second url is ignored and the element loaded from the first one
    // comes back.
    EXPECT_EQ(cache_->requestFile(server.url("/data/other"), "icon1"), icon);

    // Nothing listens on port 1 here.
    elementPtr refused = cache_->requestFile("http://127.0.0.1:1/data/x", "refused");
    ASSERT_TRUE(finished(refused));
    EXPECT_EQ(refused->getState(), element_t::stateFailed);
    EXPECT_FALSE(refused->getBytes());
}

TEST_F(CacheController, ArchivedKindsFailAndReleaseTheCallback) {
    for (int32_t kind :
         {element_t::kindDerivedTable, element_t::kindTelemetry, element_t::kindTelemetryCallback}) {
        SCOPED_TRACE(kind);
        auto captured = std::make_shared<int>(0);
        std::atomic<int> calls{0};
        // The callback holds a second reference to captured, so its use count tells whether the
        // callback still exists somewhere.
        element_t::callback_t cb = [captured, &calls](elementPtr&,
                                                      std::shared_ptr<meteoSession::telemetryDataClass>&) {
            ++calls;
            return true;
        };
        elementPtr e = cache_->requestElement("flight.kvd", kind, 4350, false, std::move(cb));
        ASSERT_TRUE(finished(e));
        EXPECT_EQ(e->getState(), element_t::stateFailed);
        EXPECT_FALSE(e->getData());
        EXPECT_FALSE(e->hasCallback());
        // Back to 1: the failed element has dropped its callback, and everything the callback
        // captured, although e itself is still alive.
        EXPECT_EQ(captured.use_count(), 1);
        EXPECT_EQ(calls.load(), 0);
    }
}

TEST_F(CacheController, ShutDownEndsAPendingSynchronousRequest) {
    host_.running = false; // the loader stays in its wait to run: the element stays queued
    const std::string path = writeFile("late.bin", "z");
    // Runs on another thread because the call blocks until the element finishes, the limit passes
    // or the shut-down starts.
    auto waiter = std::async(std::launch::async,
                             [&] { return cache_->requestElement(path, element_t::kindFile, 0, false); });
    // Waits until the element is listed and its loader has started, so that the shut-down below
    // meets a request that is really pending.
    ASSERT_TRUE(waitUntil([&] { return cache_->elementCount() == 1 && cache_->runningLoaders() == 1; }));
    // Still blocked after 100 ms, so the result obtained later is due to the shut-down.
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);

    EXPECT_TRUE(tasks_->waitFullStop());
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    elementPtr e = waiter.get();
    EXPECT_EQ(e->getState(), element_t::stateFailed);
    EXPECT_TRUE(waitUntil([&] { return cache_->runningLoaders() == 0; }));

    // Requests after the start of the shut-down fail instead of waiting.
    elementPtr after = cache_->requestElement(writeFile("after.bin", "a"), element_t::kindFile, 0, false);
    EXPECT_EQ(after->getState(), element_t::stateFailed);
    // The state is read at once, without polling: after the shut-down a download request also
    // comes back already failed.
    EXPECT_EQ(cache_->requestFile("http://127.0.0.1:1/x", "after")->getState(), element_t::stateFailed);
}

TEST_F(CacheController, SynchronousWaitIsBounded) {
    // A limit of 50 ms instead of the default keeps the test short, as the loader is held back for
    // the whole wait.
    makeCache(50);
    host_.running = false;
    elementPtr e = cache_->requestElement(writeFile("slow.bin", "s"), element_t::kindFile, 0, false);
    // The limit passed before any loader could run.
    EXPECT_EQ(e->getState(), element_t::stateQueued);
    // Running out of time only ends the caller's wait. The element stays queued, and the same
    // object is loaded once the loader may run.
    host_.running = true;
    ASSERT_TRUE(finished(e));
    EXPECT_EQ(text(e->getBytes()), "s");
}

TEST_F(CacheController, NamedValues) {
    // A name that was never set gives null, as does "uid2" at the end.
    EXPECT_FALSE(cache_->getSharedValue("uid1"));
    auto a = std::make_shared<int>(1);
    auto b = std::make_shared<int>(2);
    cache_->setSharedValue("uid1", a);
    EXPECT_EQ(cache_->getSharedValue("uid1"), a);
    cache_->setSharedValue("uid1", b);
    EXPECT_EQ(cache_->getSharedValue("uid1"), b);
    // Replacing the value released the cache's reference to the first one, leaving only the local
    // a.
    EXPECT_EQ(a.use_count(), 1);
    EXPECT_FALSE(cache_->getSharedValue("uid2"));
}

} // namespace
