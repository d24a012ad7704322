#include "utilities/libcurlDownloader.h"

#include "logControl/processLogger.h"
#include "platform/platformInfo.h"
#include "utilities/stringUtils.h"
#include "utilities/translationMarks.h"

#include <curl/curl.h>

#include <algorithm>
#include <exception>
#include <system_error>

KV_LOG_GROUP("lcurlDwlr", "LibCurl downloader", 4);

namespace kvUtils {

namespace {

constexpr long transferTimeoutMs = 10'000;
constexpr uint32_t transferHeartbeatMs = 3000;
constexpr const char* userAgent = "Mozilla/5.0 (Windows NT 10.0; WOW64; Trident/7.0; rv:11.0) like Gecko";

size_t appendBody(char* ptr, size_t size, size_t count, void* userData) {
    auto* body = static_cast<std::vector<uint8_t>*>(userData);
    size_t n = size * count;
    try {
        body->insert(body->end(), reinterpret_cast<const uint8_t*>(ptr),
                     reinterpret_cast<const uint8_t*>(ptr) + n);
    } catch (const std::exception&) {
        return 0; // libcurl ends the transfer with a write error
    }
    return n;
}

struct progressContext_t {
    workerTaskHost* tasks = nullptr;
    workerTask* task = nullptr;
    uint64_t lastBeatMs = 0;
};

// Keeps a long transfer from looking hung and cuts it short when the program
// shuts down, so shut-down never waits for the transfer time-out.
int onProgress(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* ctx = static_cast<progressContext_t*>(userData);
    if (ctx->tasks && ctx->tasks->isShuttingDown())
        return 1;
    if (ctx->task) {
        uint64_t now = platform::tickCountMs();
        if (now - ctx->lastBeatMs >= 1000) {
            ctx->lastBeatMs = now;
            ctx->task->heartbeat(1, transferHeartbeatMs);
        }
    }
    return 0;
}

// Applies options in order and keeps the first failure: a transfer whose
// security options did not take must not run.
class optionSetter {
public:
    explicit optionSetter(CURL* handle) : handle_(handle) {}
    template <typename T> optionSetter& set(CURLoption option, T value) {
        if (result_ == CURLE_OK)
            result_ = curl_easy_setopt(handle_, option, value);
        return *this;
    }
    CURLcode result() const { return result_; }

private:
    CURL* handle_;
    CURLcode result_ = CURLE_OK;
};

// libcurl URL-decodes proxy credentials before use: a percent sign must stay
// a percent sign, a colon must not split login from password.
std::string escapeCredential(const std::string& text) {
    return replaceAll(replaceAll(text, "%", "%25"), ":", "%3A");
}

} // namespace

curlProxyOptions_t makeCurlProxyOptions(const kvApp::proxySettings_t& settings) {
    curlProxyOptions_t options;
    std::string address = settings.host + ":" + std::to_string(settings.port);
    if (settings.type == 1)
        options.proxy = "http://" + address;
    else if (settings.type == 2)
        options.proxy = "socks5h://" + address; // the proxy resolves host names
    if (!options.proxy.empty() && !settings.login.empty() && !settings.password.empty()) {
        options.login = escapeCredential(settings.login);
        options.password = escapeCredential(settings.password);
        options.socks5BasicAuth = settings.type == 2;
    }
    return options;
}

namespace {

CURLcode applyCurlProxy(const kvApp::proxySettings_t& settings, CURL* handle) {
    curlProxyOptions_t options = makeCurlProxyOptions(settings);
    bool credentials = !options.login.empty();
    optionSetter set(handle);
    // An empty proxy text means no proxy, also against proxy environment
    // variables; the empty exclusion list keeps the environment out too.
    set.set(CURLOPT_PROXY, options.proxy.c_str()).set(CURLOPT_NOPROXY, "");
    // Login and password go in separately; null clears what an earlier
    // transfer of a reused handle set.
    set.set(CURLOPT_PROXYUSERNAME, credentials ? options.login.c_str() : nullptr)
        .set(CURLOPT_PROXYPASSWORD, credentials ? options.password.c_str() : nullptr)
        .set(CURLOPT_SOCKS5_AUTH, options.socks5BasicAuth
                                      ? static_cast<unsigned long>(CURLAUTH_BASIC)
                                      : static_cast<unsigned long>(CURLAUTH_BASIC | CURLAUTH_GSSAPI));
    return set.result();
}

} // namespace

void setupCurlProxy(const kvApp::proxySettings_t& settings, void* curlEasyHandle) {
    if (curlEasyHandle)
        applyCurlProxy(settings, static_cast<CURL*>(curlEasyHandle));
}

libcurlDownload::libcurlDownload(std::string url) : url_(std::move(url)) {}

libcurlDownload::libcurlDownload(std::string url, callback_t callback)
    : callback_(std::move(callback)), url_(std::move(url)) {}

bool libcurlDownload::isPending() const {
    int32_t s = state_.load();
    return s == queued || s == running;
}

std::string libcurlDownload::loggableUrl() const {
    if (!loggableUrl_.empty())
        return loggableUrl_;
    if (secret_.empty())
        return url_;
    std::string text = url_;
    for (size_t at = text.find(secret_); at != std::string::npos; at = text.find(secret_, at + 3))
        text.replace(at, secret_.size(), "***");
    return text;
}

const std::vector<uint8_t>& libcurlDownload::data() const {
    return state_.load() == done ? data_ : emptyData_;
}

libcurlDownloader::libcurlDownloader(proxySettingsProvider_t proxy, uint16_t workers,
                                     std::shared_ptr<workerTaskHost> tasks)
    : proxy_(std::move(proxy)), tasks_(std::move(tasks)) {
    if (workers == 0)
        workers = 1;
    if (workers > maxWorkers)
        workers = maxWorkers;
    slots_.resize(workers);
    for (worker_t& slot : slots_)
        slot.handle = curl_easy_init();
}

libcurlDownloader::~libcurlDownloader() {
    stopping_.store(true);
    for (worker_t& slot : slots_) {
        std::thread thread;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            thread = std::move(slot.thread);
        }
        if (thread.joinable()) {
            KVLOGO_V << "Waiting worker thread " << static_cast<const void*>(&slot) << "...";
            thread.join();
        }
    }
    for (worker_t& slot : slots_) {
        if (slot.handle)
            curl_easy_cleanup(static_cast<CURL*>(slot.handle));
        slot.handle = nullptr;
    }
    queue_.clear();
}

void libcurlDownloader::addDownload(std::shared_ptr<libcurlDownload> download) {
    if (!download)
        return;
    std::vector<std::thread> finished;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        queue_.push_back(std::move(download));
        // Once the destructor runs no thread may start: it could not be joined.
        if (!stopping_.load()) {
            for (worker_t& slot : slots_) {
                if (slot.active)
                    continue;
                if (slot.thread.joinable())
                    finished.push_back(std::move(slot.thread));
                try {
                    slot.thread = std::thread([this, &slot] { worker(slot); });
                    slot.active = true;
                } catch (const std::system_error& e) {
                    // The download waits for a slot whose thread could start.
                    KVLOGO_E << "Cannot start a download worker: " << e.what();
                }
            }
        }
    }
    // Threads that left their loop are at their very end; joined outside the
    // lock so that no one waits on the queue meanwhile.
    for (std::thread& t : finished)
        t.join();
}

void libcurlDownloader::worker(worker_t& slot) {
    std::shared_ptr<workerTask> task;
    if (tasks_) {
        // Without a task (shut-down) the slot keeps this ended thread until
        // the destructor joins it, so no further thread starts there.
        task = tasks_->createTask(KV_TR("libcurlDownloader", "Network data downloader"));
        if (!task || !task->waitRun())
            return;
    }
    while (!stopping_.load()) {
        std::shared_ptr<libcurlDownload> download;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            // The slot stays taken: nothing is fetched during the shut-down.
            if (tasks_ && tasks_->isShuttingDown())
                break;
            if (queue_.empty()) {
                // From here on the slot belongs to the next thread addDownload
                // starts; this one touches it no more.
                slot.active = false;
                break;
            }
            uint64_t best = 0;
            for (const auto& d : queue_)
                best = std::max(best, d->priority());
            size_t pick = 0;
            for (size_t i = 0; i < queue_.size(); ++i) {
                if (queue_[i]->priority() >= best) {
                    pick = i;
                    break;
                }
            }
            download = std::move(queue_[pick]);
            queue_.erase(queue_.begin() + static_cast<std::ptrdiff_t>(pick));
        }
        if (download->skipWhenUnreferenced() && download.use_count() == 1) {
            KVLOGO_V << "Curl skipping by low ref  [" << download->loggableUrl() << "] .";
            continue;
        }
        if (!transfer(slot, task.get(), *download))
            break;
    }
}

bool libcurlDownloader::transfer(worker_t& slot, workerTask* task, libcurlDownload& download) {
    download.state_.store(libcurlDownload::running);
    CURL* handle = static_cast<CURL*>(slot.handle);
    std::vector<uint8_t> body;
    progressContext_t progress{tasks_.get(), task, platform::tickCountMs()};
    CURLcode result = CURLE_FAILED_INIT;

    if (handle) {
        kvApp::proxySettings_t proxy;
        result = CURLE_OK;
        try {
            if (proxy_)
                proxy = proxy_();
        } catch (const std::exception& e) {
            // Going direct could bypass a proxy the station must use.
            KVLOGO_E << "Proxy settings unavailable: " << e.what();
            result = CURLE_FAILED_INIT;
        }
        if (result == CURLE_OK)
            result = applyCurlProxy(proxy, handle);

        optionSetter options(handle);
        options.set(CURLOPT_URL, download.url().c_str())
            .set(CURLOPT_PROTOCOLS_STR, "http,https")
            .set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https")
            .set(CURLOPT_POST, 0L)
            .set(CURLOPT_NOSIGNAL, 1L)
            .set(CURLOPT_TCP_KEEPALIVE, 1L)
            .set(CURLOPT_TCP_KEEPIDLE, 120L)
            .set(CURLOPT_TCP_KEEPINTVL, 30L)
            // Peers are checked against the system's certificate store.
            .set(CURLOPT_SSL_VERIFYPEER, 1L)
            .set(CURLOPT_SSL_VERIFYHOST, 2L)
            .set(CURLOPT_TIMEOUT_MS, download.timeoutMs_ > 0 ? download.timeoutMs_ : transferTimeoutMs)
            .set(CURLOPT_USERAGENT, download.userAgent_.empty() ? userAgent : download.userAgent_.c_str())
            .set(CURLOPT_WRITEFUNCTION, appendBody)
            .set(CURLOPT_WRITEDATA, static_cast<void*>(&body))
            .set(CURLOPT_NOPROGRESS, 0L)
            .set(CURLOPT_XFERINFOFUNCTION, onProgress)
            .set(CURLOPT_XFERINFODATA, static_cast<void*>(&progress));
        if (result == CURLE_OK)
            result = options.result();

        KVLOGO_V << "Curl getting  [" << download.loggableUrl() << "] prio = " << download.priority()
                 << " ...";
        if (task)
            task->heartbeat(1, transferHeartbeatMs);
        if (result == CURLE_OK)
            result = curl_easy_perform(handle);
        // The handle outlives this transfer; it must not point at its locals.
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, nullptr);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, nullptr);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 1L);
    }

    // Shut-down: the download stays running and its callback is not called.
    if (tasks_ && tasks_->isShuttingDown())
        return false;

    KVLOGO_V << "Curl result on getting  [" << download.loggableUrl() << "] = " << static_cast<int>(result);
    download.setResultCode(static_cast<uint64_t>(result));
    if (result == CURLE_OK) {
        download.data_ = std::move(body);
        download.state_.store(libcurlDownload::done);
    } else {
        download.state_.store(libcurlDownload::failed);
    }
    if (download.callback_) {
        try {
            download.callback_(download);
        } catch (const std::exception& e) {
            KVLOGO_E << "Download callback failed for [" << download.loggableUrl() << "]: " << e.what();
        } catch (...) {
            KVLOGO_E << "Download callback failed for [" << download.loggableUrl() << "]";
        }
    }
    return true;
}

} // namespace kvUtils
