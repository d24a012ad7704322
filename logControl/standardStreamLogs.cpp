#include "logControl/standardStreamLogs.h"

#include "platform/faultSafeIo.h"
#include "platform/fileSystem.h"
#include "platform/streamPump.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <ctime>
#include <memory>
#include <mutex>
#include <string>

namespace kvLog {

namespace {

struct streams_t {
    platform::streamPump pump;
    std::unique_ptr<boundedLogFile> files[3]; // by descriptor; 0 unused
};

std::mutex g_streamsMutex; // start, end and limit changes
// Made once and never freed: a thread may still write while the process
// ends (exit() with the pump running), and the fault path reaches it.
std::atomic<streams_t*> g_streams{nullptr};

void appendNumber(std::string& text, int value, int digits) {
    char buffer[16];
    const auto done = std::to_chars(buffer, buffer + sizeof buffer, value);
    text.append(static_cast<size_t>(std::max<ptrdiff_t>(0, digits - (done.ptr - buffer))), '0');
    text.append(buffer, done.ptr);
}

// "2024-06-14 10:15:00.250 " + text, in local time as the log's records.
std::string streamLine(const std::string& text) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm local{};
    localtime_r(&seconds, &local);
    std::string line;
    appendNumber(line, local.tm_year + 1900, 4);
    line += '-';
    appendNumber(line, local.tm_mon + 1, 2);
    line += '-';
    appendNumber(line, local.tm_mday, 2);
    line += ' ';
    appendNumber(line, local.tm_hour, 2);
    line += ':';
    appendNumber(line, local.tm_min, 2);
    line += ':';
    appendNumber(line, local.tm_sec, 2);
    line += '.';
    appendNumber(line, static_cast<int>(ms), 3);
    return line + " " + text + "\n";
}

} // namespace

bool boundStandardStreams(uint64_t limitBytes, logClock_t clock) {
    std::lock_guard lock(g_streamsMutex);
    streams_t* streams = g_streams.load();
    if (!streams) {
        streams = new streams_t;
        g_streams.store(streams);
    } else if (streams->files[1] || streams->files[2]) {
        return true; // bounded already
    }
    if (!streams->pump.turn())
        return false;
    for (const int stream : {1, 2}) {
        const int file = streams->pump.file(stream);
        // A copy of its own: the pump's goes when it stops.
        const int own = file >= 0 ? platform::copyDescriptor(file) : -1;
        if (own >= 0)
            streams->files[stream] = std::make_unique<boundedLogFile>(own, limitBytes, streamLine, clock);
    }
    streams->pump.run(
        [streams](int stream, const char* data, size_t size) {
            // What comes through the pipes is a library's or a child's: the
            // program's own notes reach the files past the pump.
            if (boundedLogFile* file = streams->files[stream].get())
                file->write(std::string_view(data, size), true);
        },
        [streams] {
            for (const auto& file : streams->files)
                if (file)
                    file->tick();
        });
    return true;
}

void setStandardStreamsLimit(uint64_t limitBytes) {
    std::lock_guard lock(g_streamsMutex);
    if (streams_t* streams = g_streams.load())
        for (const auto& file : streams->files)
            if (file)
                file->setLimit(limitBytes);
}

uint64_t standardStreamDroppedLines(int stream) {
    streams_t* streams = g_streams.load();
    if (!streams || stream < 1 || stream > 2 || !streams->files[stream])
        return 0;
    return streams->files[stream]->droppedLines();
}

bool drainStandardStreams() {
    streams_t* streams = g_streams.load();
    if (!streams)
        return false;
    platform::flushFreeStandardStreams();
    return streams->pump.drain(100);
}

void endStandardStreams() {
    std::lock_guard lock(g_streamsMutex);
    streams_t* streams = g_streams.load();
    if (!streams)
        return;
    streams->pump.stop();
    for (auto& file : streams->files)
        if (file) {
            file->finish();
            file.reset();
        }
}

} // namespace kvLog
