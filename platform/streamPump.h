#pragma once
// What anything in the process writes to the standard output and error
// descriptors (1 and 2), with the C library or without it, a library's own
// code and a child's output included, reaches their files only through this
// process: each descriptor is turned into a pipe that one thread empties and
// hands on. The files themselves stay open on copies of their own.
#include <atomic>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>

namespace platform {

// The file behind a standard stream (1 or 2): while a pump has turned the
// stream into a pipe, the pump's own descriptor of the file; otherwise the
// stream itself. A writer that must reach the file past the pump (the fault
// path's note) copies this one.
int standardStreamFile(int stream);

class streamPump {
public:
    // Bytes read from one stream (1 or 2); called one batch at a time.
    using consumer_t = std::function<void(int stream, const char* data, size_t size)>;
    // Called about once a second, and after every batch.
    using tick_t = std::function<void()>;

    streamPump() = default;
    // Stops the pump.
    ~streamPump();
    streamPump(const streamPump&) = delete;
    streamPump& operator=(const streamPump&) = delete;

    // Turns each stream that points at a regular file into a pipe (the
    // others are left as they are). False when no stream was turned. What is
    // written from here waits in the pipes for run.
    bool turn();
    // Starts the thread that empties the pipes.
    void run(consumer_t consumer, tick_t tick);
    // The file a turned stream pointed at: a copy of its descriptor, above 2
    // and close-on-exec, valid until stop; -1 for a stream not turned.
    int file(int stream) const;
    // Hands on what the pipes hold now, on the calling thread, when the
    // pump's turn can be had within waitMs (its thread may be stopped in
    // one). True when it was: all written before the call has been handed on.
    bool drain(int waitMs);
    // Points the streams at their files again, hands on what is left in the
    // pipes and ends the thread.
    void stop();

private:
    static constexpr int kStreams = 3; // indexed by descriptor; 0 unused
    // Turn held. True when the pipe may hold more.
    bool readAvailable(int stream);
    void pump();

    consumer_t consumer_;
    tick_t tick_;
    int files_[kStreams] = {-1, -1, -1};
    int pipes_[kStreams] = {-1, -1, -1}; // read ends, not blocking
    int wake_[2] = {-1, -1};
    std::atomic<bool> stopping_{false};
    std::mutex turn_; // one reader of the pipes at a time
    char buffer_[65536];
    std::thread thread_;
};

} // namespace platform
