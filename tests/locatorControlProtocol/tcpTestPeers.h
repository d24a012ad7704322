#pragma once
// Loopback TCP for the station connection tests, on 127.0.0.1 only: a pump
// that feeds an adapter from a socket and the socket from the adapter (what
// the locator's TCP client does in the program), a locator written in the
// test straight from the wire layout, and the library's locator-side session
// behind its own pump.
#include "lcpTestSupport.h"

#include "locatorControlProtocol/lcp/conns/connectedClient.h"
#include "locatorControlProtocol/lcp/conns/ioAdapter.h"
#include "locatorControlProtocol/lcp/conns/locatorConnection.h"

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace lcpTest {

// A listening socket on 127.0.0.1 and an ephemeral port.
class loopbackListener {
public:
    loopbackListener() {
        fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(fd_, 4) != 0 || getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
    }
    ~loopbackListener() {
        if (fd_ >= 0)
            close(fd_);
    }
    uint16_t port() const { return port_; }
    // The next connection, or -1 after the time is up.
    int accept(int timeoutMs = 10000) {
        pollfd p{fd_, POLLIN, 0};
        if (poll(&p, 1, timeoutMs) != 1)
            return -1;
        return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    int fd_ = -1;
    uint16_t port_ = 0;
};

inline int connectLoopback(uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        return fd;
    }
    if (fd >= 0)
        close(fd);
    return -1;
}

inline bool sendAll(int fd, const uint8_t* data, size_t n) {
    for (size_t done = 0; done < n;) {
        const ssize_t sent = ::send(fd, data + done, n - done, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        done += size_t(sent);
    }
    return true;
}

// Moves bytes between a socket (which it owns) and the transport side of an
// adapter, on its own thread, until stopped or until the peer closes.
class adapterPump {
public:
    using tap_t = std::function<void(const uint8_t*, size_t)>;

    adapterPump(int fd, lcp::ioAdapter& adapter, std::function<void()> onClosed = {}, tap_t outgoing = {})
        : fd_(fd), wake_(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), adapter_(adapter),
          onClosed_(std::move(onClosed)), outgoing_(std::move(outgoing)) {
        adapter_.setOutputReadyHook([this] {
            const uint64_t one = 1;
            [[maybe_unused]] ssize_t n = ::write(wake_, &one, sizeof one);
        });
        thread_ = std::thread([this] { run(); });
    }
    ~adapterPump() {
        stop();
        if (fd_ >= 0)
            close(fd_);
        close(wake_);
    }
    // Ends the thread; the hook stays harmless while the adapter lives.
    void stop() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    // Closes the connection as a dropped link does.
    void hangUp() { shutdown(fd_, SHUT_RDWR); }

private:
    void run() {
        std::vector<uint8_t> buffer(1 << 16);
        while (!stop_) {
            pollfd p[2] = {{fd_, POLLIN, 0}, {wake_, POLLIN, 0}};
            poll(p, 2, 20);
            if (p[1].revents & POLLIN) {
                uint64_t count;
                [[maybe_unused]] ssize_t n = ::read(wake_, &count, sizeof count);
            }
            if (p[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::recv(fd_, buffer.data(), buffer.size(), 0);
                if (n <= 0) {
                    if (onClosed_)
                        onClosed_();
                    return;
                }
                size_t pushed = 0;
                for (int tries = 0; pushed < size_t(n) && !stop_ && tries < 100000; ++tries) {
                    const size_t k = adapter_.pushInput(buffer.data() + pushed, size_t(n) - pushed);
                    pushed += k;
                    if (!k)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                }
            }
            for (int chunk = 0; chunk < 1000; ++chunk) {
                const size_t n = adapter_.readOutput(buffer.data(), buffer.size(), false);
                if (!n)
                    break;
                if (outgoing_)
                    outgoing_(buffer.data(), n);
                if (!sendAll(fd_, buffer.data(), n))
                    break;
                adapter_.readOutput(nullptr, n, true);
            }
        }
    }

    int fd_;
    int wake_;
    lcp::ioAdapter& adapter_;
    std::function<void()> onClosed_;
    tap_t outgoing_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// The station end: a connection whose transport is a pump over a socket to
// the locator; the stream of the station's packets is kept for inspection.
class stationEnd {
public:
    explicit stationEnd(const std::string& key) {
        connection = std::make_unique<lcp::locatorConnection>();
        connection->setAuthKey(key);
    }
    ~stationEnd() {
        if (pump)
            pump->stop();
        connection.reset();
        pump.reset();
    }
    bool connect(uint16_t port) {
        const int fd = connectLoopback(port);
        if (fd < 0)
            return false;
        pump = std::make_unique<adapterPump>(
            fd, *connection->getIoAdapter(), [this] { connection->onDisconnected(); },
            [this](const uint8_t* data, size_t n) {
                std::lock_guard<std::mutex> lock(mutex);
                sentBytes.insert(sentBytes.end(), data, data + n);
            });
        connection->onConnected();
        return true;
    }
    // The station's packets so far, taken whole.
    std::vector<rawFrame> sentFrames() {
        std::lock_guard<std::mutex> lock(mutex);
        bytes_t copy = sentBytes;
        return takeFrames(copy);
    }

    std::unique_ptr<adapterPump> pump;
    std::unique_ptr<lcp::locatorConnection> connection;

private:
    std::mutex mutex;
    bytes_t sentBytes;
};

// A locator written in the test from the wire layout: it answers each frame
// it receives through a handler, on its own thread.
class rawLocator {
public:
    using send_t = std::function<void(uint16_t code, uint16_t id, const bytes_t& payload)>;
    using handler_t = std::function<void(const rawFrame&, const send_t&)>;

    explicit rawLocator(handler_t handler) : handler_(std::move(handler)) {
        thread_ = std::thread([this] { run(); });
    }
    ~rawLocator() {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (fd_ >= 0)
            close(fd_);
    }
    uint16_t port() const { return listener_.port(); }
    std::vector<rawFrame> received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return frames_;
    }
    size_t count(uint16_t code) {
        size_t n = 0;
        for (const auto& f : received())
            n += f.command == code;
        return n;
    }
    bool badFrames() const { return bad_; }
    // Drops the link as a locator that goes away.
    void hangUp() {
        if (fd_ >= 0)
            shutdown(fd_, SHUT_RDWR);
    }
    void send(uint16_t code, uint16_t id, const bytes_t& payload) { sendRaw(frame(code, id, payload)); }
    void sendRaw(const bytes_t& bytes) {
        std::lock_guard<std::mutex> lock(sendMutex_);
        sendAll(fd_, bytes.data(), bytes.size());
    }

private:
    void run() {
        int fd = -1;
        for (int i = 0; i < 100 && fd < 0 && !stop_; ++i)
            fd = listener_.accept(100);
        fd_ = fd;
        if (fd < 0)
            return;
        const send_t sender = [this](uint16_t code, uint16_t id, const bytes_t& payload) {
            send(code, id, payload);
        };
        bytes_t stream;
        uint8_t buffer[4096];
        while (!stop_) {
            pollfd p{fd, POLLIN, 0};
            if (poll(&p, 1, 20) != 1)
                continue;
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                return;
            stream.insert(stream.end(), buffer, buffer + n);
            bool bad = false;
            for (const rawFrame& f : takeFrames(stream, &bad)) {
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    frames_.push_back(f);
                }
                handler_(f, sender);
            }
            if (bad)
                bad_ = true;
        }
    }

    loopbackListener listener_;
    handler_t handler_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> bad_{false};
    std::mutex mutex_;
    std::mutex sendMutex_;
    std::vector<rawFrame> frames_;
    std::atomic<int> fd_{-1};
    std::thread thread_;
};

// The library's locator-side session on a loopback port, with a protocol
// thread that steps it and sleeps until input arrives.
class sessionLocator {
public:
    sessionLocator(const std::vector<lcp::clientKey_t>& keys, lcp::rootTrees_t& trees)
        : keys_(keys), environment_(&keys_, &trees) {
        accepter_ = std::thread([this] { serve(); });
    }
    ~sessionLocator() {
        stop_ = true;
        wake();
        if (accepter_.joinable())
            accepter_.join();
        if (pump_)
            pump_->stop();
        client_.reset();
        pump_.reset();
    }
    uint16_t port() const { return listener_.port(); }
    // The session once a station is connected; null before.
    lcp::connectedClient* client() { return ready_ ? client_.get() : nullptr; }
    lcp::clientsEnvironment& environment() { return environment_; }

private:
    void wake() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            woken_ = true;
        }
        condition_.notify_one();
    }
    void serve() {
        int fd = -1;
        for (int i = 0; i < 100 && fd < 0 && !stop_; ++i)
            fd = listener_.accept(100);
        if (fd < 0)
            return;
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        client_ = std::make_unique<lcp::connectedClient>("station", environment_);
        client_->setInputCallback([this] { wake(); });
        pump_ = std::make_unique<adapterPump>(fd, client_->getIoAdapter());
        ready_ = true;
        while (!stop_) {
            // Every complete request first (bounded by the bytes waiting),
            // then the periodic work.
            for (int i = 0; i < 100000 && !stop_ && client_->parseInputPacket(); ++i) {
            }
            client_->process();
            std::unique_lock<std::mutex> lock(mutex_);
            condition_.wait_for(lock, std::chrono::milliseconds(5), [this] { return woken_; });
            woken_ = false;
        }
    }

    std::vector<lcp::clientKey_t> keys_;
    lcp::clientsEnvironment environment_;
    loopbackListener listener_;
    std::unique_ptr<lcp::connectedClient> client_;
    std::unique_ptr<adapterPump> pump_;
    std::atomic<bool> ready_{false};
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::condition_variable condition_;
    bool woken_ = false;
    std::thread accepter_;
};

} // namespace lcpTest
