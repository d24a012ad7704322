#pragma once
// The process logger's file: the records go to a bounded log file
// (boundedLogFile.h), opened close-on-exec so that no program the station or
// a library starts holds it.
#include "logControl/boundedLogFile.h"

#include <spdlog/sinks/base_sink.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace kvLog {

class boundedFileSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Null when the file cannot be opened (errno tells why). The file is
    // appended to: a claimed name is an empty file already.
    static std::shared_ptr<boundedFileSink> open(const std::string& path, uint64_t limitBytes, logClock_t clock);

    boundedFileSink(int fd, uint64_t limitBytes, logClock_t clock);

    void setLimit(uint64_t limitBytes);
    uint64_t limit();
    // Past the limit, and from outside past their share.
    uint64_t droppedLines();
    // From here a full file goes on in the next one (boundedLogFile.h).
    void continueInNextFiles(boundedLogFile::nextFileOpener_t opener);
    // The count of dropped lines when its minute is up.
    void tick();
    // The count of dropped lines now (the end of the run).
    void finish();
    // As flush, its lock tried until then; false when it was not had.
    bool flushBefore(std::chrono::steady_clock::time_point until);

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override;
    void flush_() override;

private:
    // Sink's mutex held: the text as one record of the file's layout.
    std::string countLine(const std::string& text);

    boundedLogFile file_;
};

} // namespace kvLog
