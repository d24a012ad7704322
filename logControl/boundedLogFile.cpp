#include "logControl/boundedLogFile.h"

#include "platform/fileSystem.h"

#include <algorithm>
#include <charconv>

namespace kvLog {

namespace {

std::string numberText(uint64_t value) {
    char buffer[24];
    const auto done = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, done.ptr);
}

} // namespace

boundedLogFile::boundedLogFile(int fd, uint64_t limitBytes, lineMaker_t lineMaker, logClock_t clock)
    : fd_(fd), limit_(limitBytes), lineMaker_(std::move(lineMaker)), clock_(std::move(clock)) {
    const int64_t size = platform::openFileSize(fd_);
    size_ = size > 0 ? static_cast<uint64_t>(size) : 0;
}

boundedLogFile::~boundedLogFile() {
    platform::closeFile(fd_);
}

uint64_t boundedLogFile::countReserve(uint64_t limitBytes) {
    return std::min<uint64_t>(uint64_t{1} << 20, limitBytes / 16);
}

std::string boundedLogFile::limitText(uint64_t limitBytes) {
    constexpr uint64_t mb = uint64_t{1} << 20;
    if (limitBytes >= mb && limitBytes % mb == 0)
        return numberText(limitBytes / mb) + " MB";
    return numberText(limitBytes) + " bytes";
}

std::chrono::steady_clock::time_point boundedLogFile::nowLocked() const {
    return clock_ ? clock_() : std::chrono::steady_clock::now();
}

void boundedLogFile::putLocked(std::string_view bytes) {
    // A write the disk refuses is lost like a dropped line, but not counted:
    // the file may have taken part of it.
    if (bytes.empty() || !platform::writeAllTo(fd_, bytes.data(), bytes.size()))
        return;
    size_ += bytes.size();
    atLineStart_ = bytes.back() == '\n';
}

void boundedLogFile::putNoteLocked(const std::string& text) {
    // A note starts a line of its own, even after the start of a cut line.
    const std::string line = (atLineStart_ ? std::string() : std::string("\n")) + lineMaker_(text);
    if (size_ + line.size() <= limit_)
        putLocked(line);
}

void boundedLogFile::closeToLinesLocked() {
    full_ = true;
    lastCount_ = nowLocked();
    putNoteLocked("Log file limit of " + limitText(limit_) +
                  " reached: lines from here on are dropped, and their count is written once a minute");
}

void boundedLogFile::dropLocked(std::string_view bytes) {
    const auto ends = static_cast<uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    dropped_ += ends;
    uncounted_ += ends;
    inDroppedLine_ = bytes.back() != '\n';
}

void boundedLogFile::linesLocked(std::string_view bytes) {
    if (bytes.empty())
        return;
    if (inDroppedLine_) {
        // The rest of a line whose start was dropped (or cut by the limit).
        const size_t end = bytes.find('\n');
        dropLocked(bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1));
        if (end == std::string_view::npos)
            return;
        bytes.remove_prefix(end + 1);
        if (bytes.empty())
            return;
    }
    if (!full_) {
        const uint64_t lineRoom = limit_ - countReserve(limit_);
        const uint64_t room = size_ < lineRoom ? lineRoom - size_ : 0;
        if (bytes.size() <= room) {
            putLocked(bytes);
            return;
        }
        // The whole lines that fit go in; the first that does not closes the file.
        const size_t lastEnd = room == 0 ? std::string_view::npos : bytes.rfind('\n', room - 1);
        if (lastEnd != std::string_view::npos) {
            putLocked(bytes.substr(0, lastEnd + 1));
            bytes.remove_prefix(lastEnd + 1);
        }
        closeToLinesLocked();
    }
    dropLocked(bytes);
}

void boundedLogFile::write(std::string_view bytes) {
    std::lock_guard lock(mutex_);
    // Bytes come as a pipe hands them over, cutting lines anywhere: the start
    // of a line waits for its end, so that the limit takes or drops it whole.
    const size_t lastEnd = bytes.rfind('\n');
    if (lastEnd == std::string_view::npos) {
        held_.append(bytes);
    } else {
        std::string_view lines = bytes.substr(0, lastEnd + 1);
        if (!held_.empty()) {
            const size_t firstEnd = lines.find('\n');
            held_.append(lines.substr(0, firstEnd + 1));
            linesLocked(held_);
            held_.clear();
            lines.remove_prefix(firstEnd + 1);
        }
        linesLocked(lines);
        held_.assign(bytes.substr(lastEnd + 1));
    }
    // A line longer than the hold goes on in pieces.
    if (held_.size() > kLongestHeldLine) {
        linesLocked(held_);
        held_.clear();
    }
    writeCountLocked(false);
}

void boundedLogFile::tick() {
    std::lock_guard lock(mutex_);
    writeCountLocked(false);
}

void boundedLogFile::finish() {
    std::lock_guard lock(mutex_);
    // A last line without its end.
    linesLocked(held_);
    held_.clear();
    writeCountLocked(true);
}

void boundedLogFile::writeCountLocked(bool always) {
    if (always && inDroppedLine_) {
        // The run ends inside a dropped line: it counts as one.
        ++dropped_;
        ++uncounted_;
        inDroppedLine_ = false;
    }
    if (uncounted_ == 0)
        return;
    const auto now = nowLocked();
    if (!always && now - lastCount_ < countInterval)
        return;
    lastCount_ = now;
    // Past its reserve the file takes no more counts; the last one written
    // gives the total up to its time.
    const uint64_t before = size_;
    putNoteLocked("Log file limit of " + limitText(limit_) + ": " + numberText(uncounted_) +
                  " lines dropped since the last count, " + numberText(dropped_) + " since the limit was reached");
    if (size_ != before)
        uncounted_ = 0;
}

void boundedLogFile::setLimit(uint64_t limitBytes) {
    std::lock_guard lock(mutex_);
    limit_ = limitBytes;
    const uint64_t lineRoom = limit_ - countReserve(limit_);
    if (full_ && size_ < lineRoom)
        full_ = false;
    else if (!full_ && size_ > lineRoom)
        closeToLinesLocked();
}

uint64_t boundedLogFile::limit() const {
    std::lock_guard lock(mutex_);
    return limit_;
}

uint64_t boundedLogFile::droppedLines() const {
    std::lock_guard lock(mutex_);
    return dropped_;
}

uint64_t boundedLogFile::size() const {
    std::lock_guard lock(mutex_);
    return size_;
}

int boundedLogFile::descriptor() const {
    return fd_;
}

} // namespace kvLog
