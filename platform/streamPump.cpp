#include "platform/streamPump.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Room for bursts, so that a writer seldom waits for the pump: the largest
// pipe an unprivileged process may ask for by default.
constexpr int kPipeBytes = 1 << 20;

bool pointsAtRegularFile(int fd) {
    struct stat st {};
    return ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

void closeIfOpen(int& fd) {
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// The files of the streams a pump has turned; -1 for a stream that is not.
std::atomic<int> g_streamFiles[3] = {-1, -1, -1};

} // namespace

int standardStreamFile(int stream) {
    if (stream != STDOUT_FILENO && stream != STDERR_FILENO)
        return -1;
    const int file = g_streamFiles[stream].load();
    return file >= 0 ? file : stream;
}

streamPump::~streamPump() {
    stop();
}

bool streamPump::turn() {
    if (pipes_[STDOUT_FILENO] >= 0 || pipes_[STDERR_FILENO] >= 0 || thread_.joinable())
        return false;
    bool turned = false;
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        if (!pointsAtRegularFile(stream))
            continue;
        std::fflush(stream == STDOUT_FILENO ? stdout : stderr);
        const int file = ::fcntl(stream, F_DUPFD_CLOEXEC, 3);
        int ends[2];
        if (file < 0 || ::pipe2(ends, O_CLOEXEC) != 0) {
            if (file >= 0)
                ::close(file);
            continue;
        }
        ::fcntl(ends[0], F_SETPIPE_SZ, kPipeBytes);
        ::fcntl(ends[0], F_SETFL, ::fcntl(ends[0], F_GETFL) | O_NONBLOCK);
        // The stream itself stays inherited, as a standard stream is: a
        // child's output goes through the pump too.
        if (::dup2(ends[1], stream) < 0) {
            ::close(ends[0]);
            ::close(ends[1]);
            ::close(file);
            continue;
        }
        ::close(ends[1]);
        files_[stream] = file;
        pipes_[stream] = ends[0];
        g_streamFiles[stream].store(file);
        turned = true;
    }
    return turned;
}

void streamPump::run(consumer_t consumer, tick_t tick) {
    if (thread_.joinable() || (pipes_[STDOUT_FILENO] < 0 && pipes_[STDERR_FILENO] < 0))
        return;
    consumer_ = std::move(consumer);
    tick_ = std::move(tick);
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0)
        wake_[0] = wake_[1] = -1;
    thread_ = std::thread([this] { pump(); });
}

int streamPump::file(int stream) const {
    return stream > 0 && stream < kStreams ? files_[stream] : -1;
}

bool streamPump::readAvailable(int stream) {
    int& fd = pipes_[stream];
    // A bounded number of reads, so that a stream written without pause
    // still lets the other one have its turn.
    for (int reads = 0; fd >= 0 && reads < 16; ++reads) {
        const ssize_t n = ::read(fd, buffer_, sizeof buffer_);
        if (n > 0) {
            consumer_(stream, buffer_, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) // every writer is gone (the stream points elsewhere now)
            closeIfOpen(fd);
        return false;
    }
    return fd >= 0;
}

void streamPump::pump() {
    // Signals are the other threads' business.
    sigset_t all;
    sigfillset(&all);
    for (const int fault : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT})
        sigdelset(&all, fault);
    pthread_sigmask(SIG_BLOCK, &all, nullptr);
    pthread_setname_np(pthread_self(), "Log streams");
    while (!stopping_.load()) {
        pollfd entries[kStreams] = {{wake_[0], POLLIN, 0}, {-1, POLLIN, 0}, {-1, POLLIN, 0}};
        {
            // A drain on another thread may close a pipe at its end.
            std::lock_guard turn(turn_);
            for (const int stream : {STDOUT_FILENO, STDERR_FILENO})
                entries[stream].fd = pipes_[stream];
        }
        // A failed wait is tried again: writers would wait for good on pipes
        // nobody empties.
        if (::poll(entries, kStreams, 1000) < 0) {
            if (errno != EINTR)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            continue;
        }
        {
            std::lock_guard turn(turn_);
            for (const int stream : {STDOUT_FILENO, STDERR_FILENO})
                if (entries[stream].revents != 0)
                    readAvailable(stream);
        }
        if (tick_)
            tick_();
        if (entries[0].revents != 0)
            break;
    }
}

bool streamPump::drain(int waitMs) {
    if (!consumer_)
        return false;
    std::unique_lock turn(turn_, std::defer_lock);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    while (!turn.try_lock()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::yield();
    }
    // Bounded too: a writer that does not pause cannot keep the caller here.
    bool emptied = true;
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        int batch = 0;
        while (batch < 64 && readAvailable(stream))
            ++batch;
        emptied = emptied && batch < 64;
    }
    return emptied;
}

void streamPump::stop() {
    if (files_[STDOUT_FILENO] < 0 && files_[STDERR_FILENO] < 0 && !thread_.joinable())
        return;
    std::fflush(stdout);
    std::fflush(stderr);
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO})
        if (files_[stream] >= 0) {
            ::dup2(files_[stream], stream);
            g_streamFiles[stream].store(-1);
        }
    if (thread_.joinable()) {
        stopping_.store(true);
        const char byte = 1;
        if (wake_[1] >= 0 && ::write(wake_[1], &byte, 1) != 1) {
            // The thread sees the flag within its next second all the same.
        }
        thread_.join();
        stopping_.store(false);
    }
    std::lock_guard turn(turn_);
    // What the pipes held when the streams went back to the files.
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO})
        for (int batch = 0; batch < 64 && consumer_ && readAvailable(stream); ++batch) {
        }
    for (const int stream : {STDOUT_FILENO, STDERR_FILENO}) {
        closeIfOpen(pipes_[stream]);
        closeIfOpen(files_[stream]);
    }
    closeIfOpen(wake_[0]);
    closeIfOpen(wake_[1]);
}

} // namespace platform
