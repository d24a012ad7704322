/*
 * Runs the download queue against local HTTP and HTTPS test servers, and checks the worker limit,
 * a new download's start values and the proxy option mapping without them. The usual path is to
 * make a shared download, hand it to a downloader with addDownload, wait until the worker has
 * dropped its reference, and then read state, result code and bytes. Where order or timing
 * matters, a single worker is parked inside a callback while further downloads queue up behind it.
 * The fixture's tests share both servers, so a path searched for in the request log has to be one
 * that no other test requests.
 */
#include "utilities/libcurlDownloader.h"

#include "support/fetchUrl.h"
#include "support/httpTestServer.h"
#include "support/testTaskHost.h"
#include "support/traceLog.h"
#include "support/waitUntil.h"


#include <gtest/gtest.h>

// Only for the result code constants; nothing of libcurl is called here.
#include <curl/curl.h>

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <future>
#include <mutex>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

extern char** environ;

using kvUtils::libcurlDownload;
using kvUtils::libcurlDownloader;
namespace fs = std::filesystem;

namespace {

using kvTest::waitUntil;

// The way a client waits: the worker lets go of a download after its callback.
bool waitReleased(const std::shared_ptr<libcurlDownload>& d, int seconds = 60) {
    // A count of 1 means that just the caller's pointer is left, so neither queue nor worker will
    // touch the download again. The caller must hold exactly one reference: a second copy in the
    // test would make this wait run out and return false.
    return waitUntil([&] { return d.use_count() == 1; }, seconds);
}

// Copies by length, so zero bytes inside a body survive and an empty body gives an empty string.
std::string text(const std::vector<uint8_t>& bytes) {
    return std::string(bytes.begin(), bytes.end());
}

using serverProcess = kvTest::httpTestServer;

using kvTest::testTaskHost;

// A download whose callback holds its worker until the test lets it go, so
// that the next downloads pile up in the queue.
class workerBlocker {
public:
    // A promise can be set once and can hand out its future once; a second try throws. One blocker
    // therefore serves one download and one waitEntered call.
    std::shared_ptr<libcurlDownload> make(const std::string& url) {
        return std::make_shared<libcurlDownload>(url, [this](const libcurlDownload&) {
            entered_.set_value();
            // The limit keeps a test that fails before calling release from hanging its worker for
            // good.
            release_.get_future().wait_for(std::chrono::seconds(60));
            // Set as the callback's last step, so true proves that the callback got past its wait
            // and was not merely entered.
            finished.store(true);
        });
    }
    // True once the worker is inside the callback, false if that takes more than 60 seconds.
    bool waitEntered() {
        return entered_.get_future().wait_for(std::chrono::seconds(60)) == std::future_status::ready;
    }
    void release() {
        // The destructor calls release again after a test has done so. Without the flag the second
        // set_value would throw, and an exception leaving a destructor ends the program.
        if (!released_) {
            released_ = true;
            release_.set_value();
        }
    }
    ~workerBlocker() { release(); }

    std::atomic<bool> finished{false};

private:
    std::promise<void> entered_;
    std::promise<void> release_;
    bool released_ = false;
};

using kvTest::closedPort;

class LibcurlDownloaderTest : public ::testing::Test {
protected:
    // Starts both servers once for the whole suite. A failure is kept in startError_ and reported
    // by SetUp, so each test fails with the reason instead of with a misleading connection error.
    static void SetUpTestSuite() {
        // The process id keeps test processes that run at the same time out of each other's
        // directory.
        tlsDir_ = fs::temp_directory_path() / ("kvDownloaderTest-" + std::to_string(getpid()));
        fs::create_directories(tlsDir_);
        // The second server is not started when the first one fails, so startError_ keeps the text
        // of the first failure.
        if (!http_.start({}, startError_) || !tls_.start({"--tls", tlsDir_.string()}, startError_))
            startError_ = "test server: " + startError_;
    }
    static void TearDownTestSuite() {
        http_.stop();
        tls_.stop();
        // With an error code remove_all does not throw, so a directory that can't be removed does
        // not disturb the end of the suite.
        std::error_code ec;
        fs::remove_all(tlsDir_, ec);
    }
    void SetUp() override { ASSERT_TRUE(startError_.empty()) << startError_; }

    // Asks the server for its port at each call, so it is of use only after SetUpTestSuite has
    // run.
    static std::string url(const std::string& path) {
        return "http://127.0.0.1:" + std::to_string(http_.port()) + path;
    }
    static std::string tlsUrl(const std::string& path) {
        return "https://127.0.0.1:" + std::to_string(tls_.port()) + path;
    }

    static std::shared_ptr<libcurlDownload> fetch(const std::string& u) { return kvTest::fetchUrl(u); }

    static inline serverProcess http_;
    static inline serverProcess tls_;
    static inline fs::path tlsDir_;
    static inline std::string startError_;
};

} // namespace

TEST(LibcurlDownloaderSetup, WorkerCountIsKeptBetweenOneAndTen) {
    // The count is clamped, not rejected: 0 becomes 1, 25 becomes 10, and 65535, the largest value
    // of the parameter type, becomes 10 as well.
    const std::pair<uint16_t, size_t> cases[] = {{0, 1}, {1, 1}, {4, 4}, {10, 10}, {25, 10}, {65535, 10}};
    for (auto [asked, slots] : cases) {
        libcurlDownloader dl({}, asked);
        EXPECT_EQ(dl.workerCount(), slots) << asked;
    }
}

TEST(LibcurlDownloaderSetup, NewDownloadIsQueuedAndEmpty) {
    // No downloader is involved, so these are the values a client sees between making a download
    // and queuing it.
    libcurlDownload d("http://127.0.0.1:1/x");
    EXPECT_EQ(d.state(), libcurlDownload::queued);
    EXPECT_TRUE(d.isPending());
    EXPECT_TRUE(d.data().empty());
    EXPECT_EQ(d.priority(), 0u);
    EXPECT_EQ(d.resultCode(), 0u);
    EXPECT_FALSE(d.skipWhenUnreferenced());
}

TEST(LibcurlDownloaderSetup, ProxySettingsBecomeCurlOptions) {
    struct proxyCase_t {
        const char* name;
        kvApp::proxySettings_t settings;
        const char* proxy;
        const char* login;
        const char* password;
        bool socks5Basic;
    };
    const proxyCase_t cases[] = {
        {"no proxy", {0, "secret", "user", "proxy.lan", 3128}, "", "", "", false},
        {"unknown type", {3, "secret", "user", "proxy.lan", 3128}, "", "", "", false},
        {"http, default port", {1, "", "login", "proxy.lan", 443}, "http://proxy.lan:443", "", "", false},
        {"http with account", {1, "pw", "me", "10.0.0.1", 8080}, "http://10.0.0.1:8080", "me", "pw", false},
        {"socks5 with account",
         {2, "pw", "me", "proxy.lan", 1080},
         "socks5h://proxy.lan:1080",
         "me",
         "pw",
         true},
        {"socks5, empty password",
         {2, "", "me", "proxy.lan", 1080},
         "socks5h://proxy.lan:1080",
         "",
         "",
         false},
        {"socks5, empty login",
         {2, "pw", "", "proxy.lan", 65535},
         "socks5h://proxy.lan:65535",
         "",
         "",
         false},
        // libcurl decodes them again: the proxy gets the texts as typed.
        {"colons and percent signs",
         {1, "p%41:ss", "do:main", "h", 1},
         "http://h:1",
         "do%3Amain",
         "p%2541%3Ass",
         false},
    };
    for (const proxyCase_t& c : cases) {
        SCOPED_TRACE(c.name);
        kvUtils::curlProxyOptions_t o = kvUtils::makeCurlProxyOptions(c.settings);
        EXPECT_EQ(o.proxy, c.proxy);
        EXPECT_EQ(o.login, c.login);
        EXPECT_EQ(o.password, c.password);
        EXPECT_EQ(o.socks5BasicAuth, c.socks5Basic);
    }
}

TEST_F(LibcurlDownloaderTest, FetchesIntoMemoryAndCallsBackOnAWorker) {
    auto host = std::make_shared<testTaskHost>();
    // Atomic because the callback counts on a worker thread while the test reads here.
    std::atomic<int> calls{0};
    std::thread::id callbackThread;
    auto d = std::make_shared<libcurlDownload>(url("/data/abc"), [&](const libcurlDownload& done) {
        ++calls;
        callbackThread = std::this_thread::get_id();
        // The state is already final when the callback runs, so a client may act on it there.
        EXPECT_EQ(done.state(), libcurlDownload::done);
    });
    {
        // The inner block ends the downloader before the host's records are read below.
        libcurlDownloader dl({}, 2, host);
        dl.addDownload(d);
        ASSERT_TRUE(waitReleased(d));
        EXPECT_EQ(d->state(), libcurlDownload::done);
        EXPECT_FALSE(d->isPending());
        EXPECT_EQ(d->resultCode(), 0u);
        EXPECT_EQ(text(d->data()), "body:abc");
        EXPECT_EQ(calls.load(), 1);
        // Client callbacks run off the thread that queued the download, so whatever they share
        // with it needs its own protection.
        EXPECT_NE(callbackThread, std::this_thread::get_id());
        // The workers end once the queue is empty.
        EXPECT_TRUE(waitUntil([&] { return host->liveTasks.load() == 0; }));
    }
    EXPECT_GE(host->workingBeats.load(), 1);
    std::lock_guard<std::mutex> g(host->mutex);
    // Must be an ASSERT: front() on an empty list is undefined, so the test has to stop here.
    ASSERT_FALSE(host->names.empty());
    EXPECT_EQ(host->names.front(), dt::trString("Network data downloader", "libcurlDownloader"));
}

TEST_F(LibcurlDownloaderTest, LogLinesShowTheLoggableUrl) {
    kvTest::traceLog trace({"lcurlDwlr"});
    auto plain = std::make_shared<libcurlDownload>(url("/data/plain"));
    auto secret = std::make_shared<libcurlDownload>(url("/data/key=s3cr3tValue"));
    // Changes the logged text alone. The body checked below still carries the real key, which
    // shows that the request went to the unmasked URL.
    secret->setLoggableUrl(url("/data/key=<hidden>"));
    // Without setLoggableUrl the log gets the URL as it is.
    EXPECT_EQ(plain->loggableUrl(), plain->url());
    {
        // The downloader ends with this block, so its worker has finished logging before the trace
        // is searched.
        libcurlDownloader dl({}, 1);
        dl.addDownload(plain);
        dl.addDownload(secret);
        ASSERT_TRUE(waitReleased(plain));
        ASSERT_TRUE(waitReleased(secret));
    }
    EXPECT_EQ(text(secret->data()), "body:key=s3cr3tValue");
    EXPECT_TRUE(trace.has("Curl getting  [" + url("/data/plain") + "]"));
    EXPECT_TRUE(trace.has("Curl getting  [" + url("/data/key=<hidden>") + "]"));
    EXPECT_TRUE(trace.has("Curl result on getting  [" + url("/data/key=<hidden>") + "] = 0"));
    EXPECT_FALSE(trace.has("s3cr3tValue"));
}

// Waits for each batch before queuing the next, so the queue runs empty between rounds and the
// workers may end. A later addDownload then has to bring workers back, or the second round would
// hang.
TEST_F(LibcurlDownloaderTest, WorkersComeBackForLaterDownloads) {
    libcurlDownloader dl({}, 3);
    for (int round = 0; round < 3; ++round) {
        std::vector<std::shared_ptr<libcurlDownload>> batch;
        for (int i = 0; i < 7; ++i) {
            batch.push_back(std::make_shared<libcurlDownload>(
                url("/data/r" + std::to_string(round) + "-" + std::to_string(i))));
            dl.addDownload(batch.back());
        }
        for (int i = 0; i < 7; ++i) {
            ASSERT_TRUE(waitReleased(batch[i]));
            // Ties each body to its own download: index 3 of round 1 must read "body:r1-3", so
            // mixed-up buffers between the three workers would show.
            EXPECT_EQ(text(batch[i]->data()), "body:r" + std::to_string(round) + "-" + std::to_string(i));
        }
    }
}

TEST_F(LibcurlDownloaderTest, ServesTheHighestPriorityFirst) {
    struct orderCase_t {
        const char* name;
        std::vector<uint64_t> priorities; // of downloads "0", "1", ... queued in this order
        int raise;                        // index whose priority is raised while queued, -1 none
        uint64_t raisedTo;
        std::vector<std::string> order;
    };
    // With {1, 2, 3} and index 0 raised to 10 the order is 0, 2, 1. UINT64_MAX must come first;
    // compared as a signed number it would be -1 and come last.
    const orderCase_t cases[] = {
        {"equal priorities keep queue order", {5, 9, 9}, -1, 0, {"1", "2", "0"}},
        {"plain queue order", {0, 0, 0, 0}, -1, 0, {"0", "1", "2", "3"}},
        {"raised while waiting", {1, 2, 3}, 0, 10, {"0", "2", "1"}},
        {"unsigned comparison", {1, UINT64_MAX, 2}, -1, 0, {"1", "2", "0"}},
    };
    for (const orderCase_t& c : cases) {
        SCOPED_TRACE(c.name);
        std::mutex m;
        std::vector<std::string> order;
        // With a single worker the order of the callbacks is the order in which downloads were
        // taken from the queue.
        libcurlDownloader dl({}, 1);
        workerBlocker blocker;
        auto first = blocker.make(url("/data/first"));
        dl.addDownload(first);
        // From here on the worker is stuck in the first callback, so everything added below is
        // queued before the next choice is made.
        ASSERT_TRUE(blocker.waitEntered());

        std::vector<std::shared_ptr<libcurlDownload>> queued;
        for (size_t i = 0; i < c.priorities.size(); ++i) {
            auto d = std::make_shared<libcurlDownload>(url("/data/" + std::to_string(i)),
                                                       [&](const libcurlDownload& done) {
                                                           std::lock_guard<std::mutex> g(m);
                                                           // Cuts the five characters of "body:", so "body:2"
                                                           // is recorded as "2".
                                                           order.push_back(text(done.data()).substr(5));
                                                       });
            d->setPriority(c.priorities[i]);
            queued.push_back(d);
            dl.addDownload(d);
        }
        // Changes the priority after addDownload, so the worker has to compare priorities when it
        // picks and not rely on a place given at queuing.
        if (c.raise >= 0)
            queued[static_cast<size_t>(c.raise)]->setPriority(c.raisedTo);
        blocker.release();
        for (auto& d : queued)
            ASSERT_TRUE(waitReleased(d));
        std::lock_guard<std::mutex> g(m);
        EXPECT_EQ(order, c.order);
    }
}

TEST_F(LibcurlDownloaderTest, DropsAQueuedDownloadNobodyHolds) {
    std::atomic<bool> droppedCalled{false};
    libcurlDownloader dl({}, 1);
    workerBlocker blocker;
    // The test keeps no reference to this download, yet it is fetched: being unreferenced matters
    // only when the skip flag is set.
    dl.addDownload(blocker.make(url("/data/first")));
    ASSERT_TRUE(blocker.waitEntered());

    auto dropped = std::make_shared<libcurlDownload>(
        url("/data/dropped"), [&](const libcurlDownload&) { droppedCalled.store(true); });
    dropped->setSkipWhenUnreferenced(true);
    auto kept = std::make_shared<libcurlDownload>(url("/data/kept"));
    kept->setSkipWhenUnreferenced(true); // still held: fetched as usual
    auto plain = std::make_shared<libcurlDownload>(url("/data/plain"));
    dl.addDownload(dropped);
    dl.addDownload(kept);
    dl.addDownload(plain);
    // Gives up the last reference outside the downloader while the worker is still held, so the
    // download is unreferenced by the time its turn comes.
    dropped.reset();
    blocker.release();

    // Equal priorities are served in queue order, so once these two are released the worker has
    // already passed the dropped download, and the checks below are not too early.
    ASSERT_TRUE(waitReleased(kept));
    ASSERT_TRUE(waitReleased(plain));
    EXPECT_EQ(text(kept->data()), "body:kept");
    EXPECT_EQ(text(plain->data()), "body:plain");
    EXPECT_FALSE(droppedCalled.load());
    // The missing callback alone would not prove that nothing was sent; the server's own request
    // log does.
    auto log = fetch(url("/log"));
    EXPECT_EQ(text(log->data()).find("/data/dropped"), std::string::npos) << text(log->data());
}

TEST_F(LibcurlDownloaderTest, FailuresShowAsResultCodeAndFailedState) {
    struct failCase_t {
        const char* name;
        std::string url;
        uint64_t code;
    };
    // Each case fails at a different point: on connecting, on the URL scheme before any
    // connection, and on the certificate check. The result code is libcurl's own CURLE value.
    const failCase_t cases[] = {
        {"nobody listens", "http://127.0.0.1:" + std::to_string(closedPort()) + "/data/x",
         CURLE_COULDNT_CONNECT},
        // Only HTTP and HTTPS: a configured URL must not read local files.
        {"local file", "file:///etc/hostname", CURLE_UNSUPPORTED_PROTOCOL},
        {"self-signed certificate", tlsUrl("/data/secret"), CURLE_PEER_FAILED_VERIFICATION},
    };
    for (const failCase_t& c : cases) {
        SCOPED_TRACE(c.name);
        std::atomic<int> calls{0};
        // The callback runs once for a failure too, so a client needs no second path to learn of
        // it.
        auto d = std::make_shared<libcurlDownload>(c.url, [&](const libcurlDownload&) { ++calls; });
        libcurlDownloader dl({}, 1);
        dl.addDownload(d);
        ASSERT_TRUE(waitReleased(d));
        EXPECT_EQ(d->resultCode(), c.code);
        EXPECT_EQ(d->state(), libcurlDownload::failed);
        EXPECT_TRUE(d->data().empty());
        EXPECT_EQ(calls.load(), 1);
    }
}

TEST_F(LibcurlDownloaderTest, SilentServerEndsInATimeOut) {
    std::atomic<int> calls{0};
    auto d = std::make_shared<libcurlDownload>(url("/slow"), [&](const libcurlDownload&) { ++calls; });
    libcurlDownloader dl({}, 1);
    dl.addDownload(d);
    // Allows 120 seconds instead of the usual 60, because the downloader's own time-out has to run
    // out before the download is released.
    ASSERT_TRUE(waitReleased(d, 120));
    EXPECT_EQ(d->resultCode(), static_cast<uint64_t>(CURLE_OPERATION_TIMEDOUT));
    EXPECT_EQ(d->state(), libcurlDownload::failed);
    EXPECT_TRUE(d->data().empty());
    EXPECT_EQ(calls.load(), 1);
}

// One worker slot, so every transfer reuses the same libcurl handle.
TEST_F(LibcurlDownloaderTest, ProxySettingsApplyAfreshToEveryTransfer) {
    // Guards the settings, which the test thread writes and the worker reads through the provider.
    std::mutex m;
    kvApp::proxySettings_t current;
    // Returns a copy made under the lock, so the worker never sees half-changed settings.
    auto provider = [&] {
        std::lock_guard<std::mutex> g(m);
        return current;
    };
    struct proxyStep_t {
        const char* name;
        kvApp::proxySettings_t settings;
        const char* echo;
    };
    // The plain HTTP server also plays the proxy, and its reply tells which way the request came
    // and with which account. The order matters: each step would show an option left over from the
    // one before, such as the old account in "proxy, account gone" or the old proxy after "proxy
    // switched off". The password "p%41ss:w" must arrive unchanged although it is escaped on the
    // way to libcurl.
    const proxyStep_t steps[] = {
        {"direct", {0, "pw", "me", "127.0.0.1", http_.port()}, "via=direct auth=none"},
        {"proxy with account",
         {1, "p%41ss:w", "us:er", "127.0.0.1", http_.port()},
         "via=proxy auth=us:er:p%41ss:w"},
        {"proxy, account gone", {1, "", "us:er", "127.0.0.1", http_.port()}, "via=proxy auth=none"},
        {"proxy with account again", {1, "x", "y", "127.0.0.1", http_.port()}, "via=proxy auth=y:x"},
        {"proxy switched off", {0, "x", "y", "127.0.0.1", http_.port()}, "via=direct auth=none"},
        {"unknown type", {9, "x", "y", "127.0.0.1", http_.port()}, "via=direct auth=none"},
    };
    libcurlDownloader dl(provider, 1);
    for (const proxyStep_t& s : steps) {
        SCOPED_TRACE(s.name);
        {
            std::lock_guard<std::mutex> g(m);
            current = s.settings;
        }
        // Queued after the lock is released and the new settings are in place, so this transfer
        // must pick them up.
        auto d = std::make_shared<libcurlDownload>(url("/echo"));
        dl.addDownload(d);
        ASSERT_TRUE(waitReleased(d));
        ASSERT_EQ(d->state(), libcurlDownload::done) << d->resultCode();
        EXPECT_EQ(text(d->data()), s.echo);
    }
}

TEST_F(LibcurlDownloaderTest, UnreadableProxySettingsFailTheTransfer) {
    // The return type has to be spelled out: a lambda that only throws would be deduced to return
    // void and would not fit the provider type.
    auto provider = []() -> kvApp::proxySettings_t { throw std::runtime_error("options gone"); };
    std::atomic<int> calls{0};
    auto d =
        std::make_shared<libcurlDownload>(url("/data/unproxied"), [&](const libcurlDownload&) { ++calls; });
    libcurlDownloader dl(provider, 1);
    dl.addDownload(d);
    ASSERT_TRUE(waitReleased(d));
    EXPECT_EQ(d->state(), libcurlDownload::failed);
    // The provider's exception ends as an ordinary failed download with this code; it neither
    // leaves the worker nor skips the callback.
    EXPECT_EQ(d->resultCode(), static_cast<uint64_t>(CURLE_FAILED_INIT));
    EXPECT_EQ(calls.load(), 1);
    // It did not go out directly either.
    auto log = fetch(url("/log"));
    EXPECT_EQ(text(log->data()).find("/data/unproxied"), std::string::npos);
}

TEST_F(LibcurlDownloaderTest, ThrowingCallbackDoesNotStopTheWorker) {
    libcurlDownloader dl({}, 1);
    // An exception that escapes a thread ends the whole program, so the worker has to catch it.
    // With one worker slot, the next download shows that work goes on afterwards.
    auto bad = std::make_shared<libcurlDownload>(
        url("/data/bad"), [](const libcurlDownload&) { throw std::runtime_error("client bug"); });
    auto good = std::make_shared<libcurlDownload>(url("/data/good"));
    dl.addDownload(bad);
    dl.addDownload(good);
    ASSERT_TRUE(waitReleased(bad));
    ASSERT_TRUE(waitReleased(good));
    EXPECT_EQ(text(good->data()), "body:good");
}

TEST_F(LibcurlDownloaderTest, DestructorWaitsForTheRunningCallbackAndDropsTheQueue) {
    // Held by pointer so that the destructor can be started on another thread at a chosen moment.
    // The empty provider is written with its type because make_unique can't deduce one from {}.
    auto dl = std::make_unique<libcurlDownloader>(kvUtils::proxySettingsProvider_t{}, 1);
    workerBlocker blocker;
    auto first = blocker.make(url("/data/first"));
    dl->addDownload(first);
    ASSERT_TRUE(blocker.waitEntered());
    std::atomic<int> queuedCalls{0};
    auto waiting =
        std::make_shared<libcurlDownload>(url("/data/never"), [&](const libcurlDownload&) { ++queuedCalls; });
    dl->addDownload(waiting);

    kvTest::traceLog trace({"lcurlDwlr"});
    std::atomic<bool> destroyed{false};
    // The destructor blocks until the held callback returns, so it needs its own thread; run here,
    // it would keep the test from reaching release.
    std::thread destroyer([&] {
        dl.reset();
        destroyed.store(true);
    });
    // The destructor is stopping the downloader once it waits for the worker.
    EXPECT_TRUE(waitUntil([&] { return trace.has("Waiting worker thread "); }));
    // Must come after the log line above. Released earlier, the worker could take the waiting
    // download before the downloader has begun to stop.
    blocker.release();
    destroyer.join();
    EXPECT_TRUE(destroyed.load());
    // The running download's callback ended before the destructor returned.
    EXPECT_TRUE(blocker.finished.load());
    EXPECT_EQ(first->state(), libcurlDownload::done);
    // The queue has let go of the waiting download, but it stays in the queued state and gets no
    // callback. A client can't count on the callback as its sign that a download is over.
    EXPECT_EQ(waiting.use_count(), 1);
    EXPECT_EQ(waiting->state(), libcurlDownload::queued);
    EXPECT_EQ(queuedCalls.load(), 0);
}

TEST_F(LibcurlDownloaderTest, ShutDownCutsTheTransferAndLeavesTheDownloadRunning) {
    auto host = std::make_shared<testTaskHost>();
    std::atomic<int> calls{0};
    auto slow = std::make_shared<libcurlDownload>(url("/slow"), [&](const libcurlDownload&) { ++calls; });
    libcurlDownloader dl({}, 1, host);
    dl.addDownload(slow);
    // Waits for the running state so that the shut-down hits a transfer under way and not a
    // download still in the queue.
    ASSERT_TRUE(waitUntil([&] { return slow->state() == libcurlDownload::running; }));
    host->shuttingDown.store(true);
    ASSERT_TRUE(waitReleased(slow));
    // A cut transfer is neither done nor failed: the state stays at running and the callback is
    // left out, yet the reference is given back.
    EXPECT_EQ(slow->state(), libcurlDownload::running);
    EXPECT_EQ(calls.load(), 0);
    EXPECT_TRUE(waitUntil([&] { return host->liveTasks.load() == 0; }));

    // No worker takes anything during the shut-down.
    auto late = std::make_shared<libcurlDownload>(url("/data/late"));
    dl.addDownload(late);
    EXPECT_EQ(late->state(), libcurlDownload::queued);
}

TEST_F(LibcurlDownloaderTest, NoWorkBeforeTheProgramRuns) {
    auto host = std::make_shared<testTaskHost>();
    host->runs.store(false); // shut down before the program ever ran
    std::atomic<int> calls{0};
    auto d = std::make_shared<libcurlDownload>(url("/data/x"), [&](const libcurlDownload&) { ++calls; });
    {
        libcurlDownloader dl({}, 2, host);
        dl.addDownload(d);
        // Both conditions are needed: liveTasks is also 0 before a worker has started, so created
        // must first reach 2 to show that both came and went without taking the download.
        EXPECT_TRUE(waitUntil([&] { return host->created.load() == 2 && host->liveTasks.load() == 0; }));
    }
    EXPECT_EQ(d->state(), libcurlDownload::queued);
    // The queue's reference went with the downloader, although no worker ever took the download.
    EXPECT_EQ(d.use_count(), 1);
    EXPECT_EQ(calls.load(), 0);
}

namespace {

TEST_F(LibcurlDownloaderTest, SecretsNeverReachTheLog) {
    kvTest::traceLog trace({"lcurlDwlr"});
    auto download = std::make_shared<libcurlDownload>(url("/data/weather?appid=s3cr3tk3y&lat=1"));
    // Masks the value wherever the loggable URL is built, here turning "appid=s3cr3tk3y" into
    // "appid=***", while the rest of the query stays readable.
    download->setSecret("s3cr3tk3y");
    download->setUserAgent("kv test");
    download->setTimeoutMs(5000);
    EXPECT_EQ(download->loggableUrl(), url("/data/weather?appid=***&lat=1"));
    libcurlDownloader dl({}, 1);
    dl.addDownload(download);
    ASSERT_TRUE(waitUntil([&] { return !download->isPending(); }));
    EXPECT_EQ(download->state(), libcurlDownload::done);
    // Shows that the masked URL really was logged; without it the next check would also pass on an
    // empty trace.
    EXPECT_TRUE(trace.has("appid=***"));
    EXPECT_FALSE(trace.has("s3cr3tk3y"));
}

} // namespace
