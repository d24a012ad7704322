// An extension's handshake calling back into the host: into each host
// method while the manager is asked for its list from another thread, and
// with a host method that fails inside (no thread can start).
#include "extensions/loadedExtension.h"
#include "extensionsTestSupport.h"
#include "support/traceLog.h"

#include <gtest/gtest.h>

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/sink.h>

#include <chrono>
#include <future>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kvTest::extensionsTest;

// When the extension's own line comes (from inside its extInit), asks the
// manager for its list on another thread and waits for the answer, with a
// bound: the handshake must not hold the manager's lock.
class listDuringHandshake : public spdlog::sinks::sink {
public:
    explicit listDuringHandshake(ext::extManager& manager) : manager_(manager) {}
    void log(const spdlog::details::log_msg& msg) override {
        if (std::string_view(msg.payload.data(), msg.payload.size()).find("hello from the extension") ==
            std::string_view::npos)
            return;
        ++calls;
        auto answer = std::async(std::launch::async, [this] { return manager_.records().size(); });
        answered = answer.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        pending_.push_back(std::move(answer)); // joined when the sink goes
    }
    void flush() override {}
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

    int calls = 0;
    bool answered = false;

private:
    ext::extManager& manager_;
    std::vector<std::future<size_t>> pending_;
};

TEST_F(extensionsTest, aHandshakeCallingBackIntoTheHostDoesNotHoldTheManager) {
    ext::extManager& manager = make();
    place("kvExtensions/kv_ext_x64_a.so");
    setEnv("KVTEST_EXT_CALLBACKS", "1");
    dumpBlocks();
    kvTest::traceLog log(kvTest::extensionLogGroups);
    auto sink = std::make_shared<listDuringHandshake>(manager);
    kvLog::addSink(sink);
    manager.foundExtLibFile("./kvExtensions/kv_ext_x64_a.so");
    manager.probeLibraries();
    kvLog::removeSink(sink);
    EXPECT_EQ(sink->calls, 1);
    EXPECT_TRUE(sink->answered);
    // Each host method answered: getObj and logWrite (the line), taskCreate
    // and taskDelete.
    EXPECT_EQ(dumped("callbacks"), std::vector<std::string>{"0"});
    const auto records = manager.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].extension && records[0].extension->isValid());
}

// A host method that throws (here: its task thread cannot start) answers
// with the boundary's error value; nothing crosses into the library. Run in
// a child as an ordinary user allowed no new thread from the library's
// extInit on.
TEST_F(extensionsTest, aHostMethodThatFailsInsideAnswersWithItsErrorValue) {
    place("kvExtensions/kv_ext_x64_a.so");
    setEnv("KVTEST_EXT_CALLBACKS", "1");
    dumpBlocks();
    const bool root = geteuid() == 0;
    if (root) {
        namespace fs = std::filesystem;
        fs::permissions(folder_.path(),
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        fs::permissions("kvExtensions",
                        fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
        std::ofstream(dumpFile_).close();
        fs::permissions(dumpFile_, fs::perms::all);
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        constexpr uid_t nobody = 65534;
        if (root && (setgid(nobody) != 0 || setuid(nobody) != 0))
            _exit(3);
        rlimit limit{};
        if (getrlimit(RLIMIT_NPROC, &limit) != 0)
            _exit(4);
        const rlimit none{0, limit.rlim_max};
        if (setrlimit(RLIMIT_NPROC, &none) != 0)
            _exit(4);
        try {
            std::thread probe([] {});
            probe.join();
            _exit(5); // threads still start: nothing is shown
        } catch (const std::system_error&) {
        }
        // The library's start-up code is probed in a process of its own: the
        // library itself takes the limit up, in its extInit.
        if (setrlimit(RLIMIT_NPROC, &limit) != 0)
            _exit(4);
        setEnv("KVTEST_EXT_NOPROCS", "1");
        bool valid = false;
        try {
            make();
            const auto records = manager_->records();
            valid = records.size() == 1 && records[0].extension && records[0].extension->isValid();
            manager_.reset();
        } catch (...) {
            _exit(6); // what the host method threw came out of the library
        }
        _exit(valid ? 0 : 1);
    }
    int status = -1;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal "
                                   << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    if (WEXITSTATUS(status) == 3 || WEXITSTATUS(status) == 5)
        GTEST_SKIP() << "the child could not be kept from starting threads";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // taskCreate answered null: no task was deleted.
    EXPECT_EQ(dumped("callbacks"), std::vector<std::string>{"-100"});
}

} // namespace

namespace {

// Every record the logger is handed, with its function and file names.
class recordCollector : public spdlog::sinks::sink {
public:
    void log(const spdlog::details::log_msg& msg) override {
        std::lock_guard guard(mutex_);
        records_.push_back({std::string(msg.payload.data(), msg.payload.size()),
                            msg.source.funcname ? msg.source.funcname : "",
                            msg.source.filename ? msg.source.filename : ""});
    }
    void flush() override {}
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}
    std::vector<std::vector<std::string>> records() const {
        std::lock_guard guard(mutex_);
        return records_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::vector<std::string>> records_;
};

} // namespace

// Fault: an extension's logWrite with "\r\n" or "\n" in its text (or its
// function or file name) put a line of the program's own form into the log.
// Now each of its texts stays within the one line of its record.
TEST_F(extensionsTest, anExtensionsLogTextIsOneLine) {
    const std::string forged = "2026-12-17 00:00:00.000 error    [1] [forged] x";
    const struct {
        std::string text;
        std::string shown;
    } rows[] = {
        {"a\r\n" + forged, "a\\r\\n" + forged},
        {"b\n" + forged, "b\\n" + forged},
        {"\x1b[2K\rc", "\\x1b[2K\\rc"},
    };
    std::string texts;
    for (const auto& row : rows)
        texts += (texts.empty() ? "" : "\x1f") + row.text;
    ext::extManager& manager = make();
    place("kvExtensions/kv_ext_x64_a.so");
    setEnv("KVTEST_EXT_LOGTEXT", texts);
    kvTest::traceLog log(kvTest::extensionLogGroups);
    auto sink = std::make_shared<recordCollector>();
    kvLog::addSink(sink);
    manager.foundExtLibFile("./kvExtensions/kv_ext_x64_a.so");
    manager.probeLibraries();
    kvLog::removeSink(sink);
    const auto records = sink->records();
    for (const auto& record : records)
        for (const std::string& text : record)
            EXPECT_EQ(text.find_first_of("\r\n\x1b"), std::string::npos) << text;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.shown);
        size_t found = 0;
        for (const auto& record : records) {
            if (record[0].ends_with("]: " + row.shown)) {
                ++found;
                EXPECT_EQ(record[1], row.shown);
                EXPECT_EQ(record[2], row.shown);
            }
        }
        EXPECT_EQ(found, 1u);
    }
}
