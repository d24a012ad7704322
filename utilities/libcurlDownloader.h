#pragma once
// HTTP(S) downloads into memory on a small pool of worker threads, served by
// priority, and the proxy set-up shared by every libcurl handle of the program.
#include "utilities/trString.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace kvApp {

// The station's proxy configuration for outgoing transfers.
struct proxySettings_t {
    int32_t type = 0; // 0 no proxy, 1 HTTP proxy, 2 SOCKS-5 proxy; other values behave as 0
    std::string password;
    std::string login;
    std::string host;
    uint16_t port = 443;
};

} // namespace kvApp

namespace kvUtils {

// Hands out the current proxy settings; called before every transfer, from the
// worker threads, so the settings may change while the downloader lives.
using proxySettingsProvider_t = std::function<kvApp::proxySettings_t()>;

// What a long-lived worker thread needs of the program's task control.
class workerTask {
public:
    virtual ~workerTask() = default;
    // Blocks until the program runs; false when the shut-down came first.
    virtual bool waitRun() = 0;
    // State 0 waiting, 1 working; a deadline of 0 ms sets none.
    virtual void heartbeat(int32_t state, uint32_t deadlineMs) = 0;
};

class workerTaskHost {
public:
    virtual ~workerTaskHost() = default;
    // Registers a task for the calling thread; empty once the shut-down began.
    // The task ends when the last pointer to it is released.
    virtual std::shared_ptr<workerTask> createTask(const dt::trString& name) = 0;
    virtual bool isShuttingDown() const = 0;
};

// The libcurl proxy options that a set of proxy settings comes to.
struct curlProxyOptions_t {
    std::string proxy; // empty: no proxy at all
    // URL-encoded as libcurl expects them ("%" as "%25", ":" as "%3A"); both
    // empty when no credentials go out.
    std::string login;
    std::string password;
    bool socks5BasicAuth = false;
};

curlProxyOptions_t makeCurlProxyOptions(const kvApp::proxySettings_t& settings);

// Sets, or clears, every proxy option on a libcurl easy handle (a CURL*), so a
// reused handle never carries a previous proxy's credentials.
void setupCurlProxy(const kvApp::proxySettings_t& settings, void* curlEasyHandle);

class libcurlDownload {
public:
    using callback_t = std::function<void(const libcurlDownload&)>;

    enum state_t : int32_t { queued = 0, running = 1, done = 2, failed = 3 };

    explicit libcurlDownload(std::string url);
    libcurlDownload(std::string url, callback_t callback);
    libcurlDownload(const libcurlDownload&) = delete;
    libcurlDownload& operator=(const libcurlDownload&) = delete;

    const std::string& url() const { return url_; }
    // The URL as log lines show it: the form without its secrets when one was
    // given, else the URL with the secret masked. Set before queuing.
    std::string loggableUrl() const;
    void setLoggableUrl(std::string text) { loggableUrl_ = std::move(text); }
    int32_t state() const { return state_.load(); }
    bool isPending() const;
    // The received body once the state is done, otherwise an empty vector.
    const std::vector<uint8_t>& data() const;
    // The libcurl result code of the transfer, 0 on success.
    uint64_t resultCode() const { return resultCode_.load(); }
    void setResultCode(uint64_t code) { resultCode_.store(code); }
    // Larger is served first; may change while the download waits.
    uint64_t priority() const { return priority_.load(); }
    void setPriority(uint64_t priority) { priority_.store(priority); }
    // When set, a download that nobody but the queue holds any more is dropped
    // unfetched, without its callback: the way to give up a queued download.
    bool skipWhenUnreferenced() const { return skipWhenUnreferenced_.load(); }
    void setSkipWhenUnreferenced(bool skip) { skipWhenUnreferenced_.store(skip); }

    // Set before the download is queued. A secret (a key in the query) never
    // reaches the log: the logged address shows it masked.
    void setSecret(std::string secret) { secret_ = std::move(secret); }
    // Empty: the downloader's own.
    void setUserAgent(std::string agent) { userAgent_ = std::move(agent); }
    // 0: the downloader's own time-out.
    void setTimeoutMs(long ms) { timeoutMs_ = ms; }

private:
    friend class libcurlDownloader;

    std::atomic<uint64_t> priority_{0};
    callback_t callback_;
    std::string url_;
    std::string loggableUrl_;
    std::atomic<uint64_t> resultCode_{0};
    std::vector<uint8_t> data_;
    std::vector<uint8_t> emptyData_;
    // Written after data and result, so a reader that sees "done" sees both.
    std::atomic<int32_t> state_{queued};
    std::atomic<bool> skipWhenUnreferenced_{false};
    std::string secret_;
    std::string userAgent_;
    long timeoutMs_ = 0;
};

class libcurlDownloader {
public:
    static constexpr uint16_t maxWorkers = 10;

    // workers is taken into 1..10. Without a task host the worker threads run
    // unregistered and never see a program shut-down; the destructor still
    // ends them.
    libcurlDownloader(proxySettingsProvider_t proxy, uint16_t workers,
                      std::shared_ptr<workerTaskHost> tasks = nullptr);
    libcurlDownloader(const libcurlDownloader&) = delete;
    libcurlDownloader& operator=(const libcurlDownloader&) = delete;
    // Waits for running transfers (bounded by their time-out) and their
    // callbacks; downloads still queued are released without callbacks.
    ~libcurlDownloader();

    // Queues the download and starts a worker in every idle slot.
    void addDownload(std::shared_ptr<libcurlDownload> download);
    size_t workerCount() const { return slots_.size(); }

private:
    struct worker_t {
        void* handle = nullptr; // libcurl easy handle, reused for every transfer of the slot
        std::thread thread;
        bool active = false; // a thread runs the slot's loop
    };

    void worker(worker_t& slot);
    // False when the program shut down during the transfer: the worker ends.
    bool transfer(worker_t& slot, workerTask* task, libcurlDownload& download);

    proxySettingsProvider_t proxy_;
    std::shared_ptr<workerTaskHost> tasks_;
    std::atomic<bool> stopping_{false};
    std::mutex mutex_;
    std::vector<worker_t> slots_;
    std::vector<std::shared_ptr<libcurlDownload>> queue_;
};

} // namespace kvUtils
