#include "logControl/boundedLogFile.h"

#include "logControl/logLineText.h"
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

int64_t clampedLogFileLimitMb(int64_t mb) {
    return std::clamp(mb, minLogFileLimitMb, maxLogFileLimitMb);
}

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

uint64_t boundedLogFile::outsideShare(uint64_t limitBytes) {
    return limitBytes / 100 * kOutsideSharePercent + limitBytes % 100 * kOutsideSharePercent / 100;
}

std::string boundedLogFile::limitText(uint64_t limitBytes) {
    constexpr uint64_t mb = uint64_t{1} << 20;
    if (limitBytes >= mb && limitBytes % mb == 0)
        return numberText(limitBytes / mb) + " MB";
    return numberText(limitBytes) + " bytes";
}

std::string boundedLogFile::shareText() const {
    return "Log file share for lines from scripts, commands and libraries (" + numberText(kOutsideSharePercent) +
           " % of " + limitText(limit_) + ")";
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

void boundedLogFile::putLinesLocked(std::string_view bytes) {
    putLocked(bytes);
    linesSinceOpen_ += static_cast<uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
}

bool boundedLogFile::putWithinLocked(std::string_view& bytes, uint64_t room) {
    if (bytes.size() <= room) {
        putLinesLocked(bytes);
        return true;
    }
    const size_t lastEnd = room == 0 ? std::string_view::npos : bytes.rfind('\n', room - 1);
    if (lastEnd != std::string_view::npos) {
        putLinesLocked(bytes.substr(0, lastEnd + 1));
        bytes.remove_prefix(lastEnd + 1);
    }
    return false;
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

// The full file's last note names the next; the next's first line names the
// run and the file it continues. False when no next file could be opened.
bool boundedLogFile::continueLocked() {
    nextFile_t next = nextFile_();
    if (next.fd < 0)
        return false;
    putNoteLocked("Log file limit of " + limitText(limit_) + " reached: the log goes on in " + next.name);
    platform::closeFile(fd_);
    fd_ = next.fd;
    const int64_t size = platform::openFileSize(fd_);
    size_ = size > 0 ? static_cast<uint64_t>(size) : 0;
    atLineStart_ = true;
    full_ = false;
    shareReached_ = false;
    linesSinceOpen_ = 0;
    if (!next.firstLine.empty())
        putNoteLocked(next.firstLine);
    return true;
}

void boundedLogFile::dropLocked(std::string_view bytes, bool outside) {
    const auto ends = static_cast<uint64_t>(std::count(bytes.begin(), bytes.end(), '\n'));
    if (outside) {
        outsideDropped_ += ends;
        outsideUncounted_ += ends;
    } else {
        dropped_ += ends;
        uncounted_ += ends;
    }
    inDroppedLine_ = bytes.back() != '\n';
    droppedOutside_ = outside;
}

// Lines from outside in a file not full: whole lines while the share takes
// them, then none for the rest of the file.
void boundedLogFile::outsideLinesLocked(std::string_view bytes) {
    const uint64_t share = std::min(outsideShare(limit_), limit_ - countReserve(limit_));
    const uint64_t room = !shareReached_ && size_ < share ? share - size_ : 0;
    if (putWithinLocked(bytes, room))
        return;
    if (!shareReached_) {
        shareReached_ = true;
        lastCount_ = nowLocked();
        putNoteLocked(shareText() +
                      " reached: their lines from here on are dropped, and their count is written once a minute");
    }
    dropLocked(bytes, true);
}

void boundedLogFile::linesLocked(std::string_view bytes, bool outside) {
    if (bytes.empty())
        return;
    if (inDroppedLine_) {
        // The rest of a line whose start was dropped (or cut by the limit).
        const size_t end = bytes.find('\n');
        dropLocked(bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1), droppedOutside_);
        if (end == std::string_view::npos)
            return;
        bytes.remove_prefix(end + 1);
        if (bytes.empty())
            return;
    }
    while (!full_ && !bytes.empty()) {
        if (outside) {
            outsideLinesLocked(bytes);
            return;
        }
        const uint64_t lineRoom = limit_ - countReserve(limit_);
        const uint64_t room = size_ < lineRoom ? lineRoom - size_ : 0;
        // The first line that does not fit goes on in the next file, or
        // closes this one.
        if (putWithinLocked(bytes, room))
            return;
        if (!nextFile_) {
            closeToLinesLocked();
        } else if (linesSinceOpen_ == 0) {
            // A line longer than a whole file: no next file would take it.
            const size_t end = bytes.find('\n');
            dropLocked(bytes.substr(0, end == std::string_view::npos ? bytes.size() : end + 1), false);
            if (end == std::string_view::npos)
                return;
            bytes.remove_prefix(end + 1);
        } else if (!continueLocked()) {
            closeToLinesLocked();
        }
    }
    if (!bytes.empty())
        dropLocked(bytes, false);
}

void boundedLogFile::write(std::string_view bytes, bool outside) {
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
            linesLocked(held_, heldOutside_ || outside);
            held_.clear();
            lines.remove_prefix(firstEnd + 1);
        }
        linesLocked(lines, outside);
        held_.assign(bytes.substr(lastEnd + 1));
    }
    heldOutside_ = outside;
    // A line longer than the hold goes on in pieces.
    if (held_.size() > kLongestHeldLine) {
        linesLocked(held_, outside);
        held_.clear();
    }
    writeCountLocked(false);
}

void boundedLogFile::continueInNextFiles(nextFileOpener_t opener) {
    std::lock_guard lock(mutex_);
    nextFile_ = std::move(opener);
}

void boundedLogFile::tick() {
    std::lock_guard lock(mutex_);
    writeCountLocked(false);
}

void boundedLogFile::finish() {
    std::lock_guard lock(mutex_);
    // A last line without its end.
    linesLocked(held_, heldOutside_);
    held_.clear();
    writeCountLocked(true);
}

void boundedLogFile::writeCountLocked(bool always) {
    if (always && inDroppedLine_) {
        // The run ends inside a dropped line: it counts as one.
        ++(droppedOutside_ ? outsideDropped_ : dropped_);
        ++(droppedOutside_ ? outsideUncounted_ : uncounted_);
        inDroppedLine_ = false;
    }
    if (uncounted_ == 0 && outsideUncounted_ == 0)
        return;
    const auto now = nowLocked();
    if (!always && now - lastCount_ < countInterval)
        return;
    lastCount_ = now;
    // Past its reserve the file takes no more counts; the last one written
    // gives the total up to its time.
    if (outsideUncounted_ != 0) {
        const uint64_t before = size_;
        putNoteLocked(shareText() + ": " + countText(outsideUncounted_, "line") +
                      " dropped since the last count, " + numberText(outsideDropped_) +
                      " since the share was reached");
        if (size_ != before)
            outsideUncounted_ = 0;
    }
    if (uncounted_ != 0) {
        const uint64_t before = size_;
        putNoteLocked("Log file limit of " + limitText(limit_) + ": " + countText(uncounted_, "line") +
                      " dropped since the last count, " + numberText(dropped_) + " since the limit was reached");
        if (size_ != before)
            uncounted_ = 0;
    }
}

void boundedLogFile::setLimit(uint64_t limitBytes) {
    std::lock_guard lock(mutex_);
    limit_ = limitBytes;
    const uint64_t lineRoom = limit_ - countReserve(limit_);
    if (shareReached_ && size_ < std::min(outsideShare(limit_), lineRoom))
        shareReached_ = false;
    if (full_ && size_ < lineRoom)
        full_ = false;
    else if (!full_ && size_ > lineRoom && !(nextFile_ && linesSinceOpen_ > 0 && continueLocked()))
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

uint64_t boundedLogFile::droppedOutsideLines() const {
    std::lock_guard lock(mutex_);
    return outsideDropped_;
}

uint64_t boundedLogFile::size() const {
    std::lock_guard lock(mutex_);
    return size_;
}

int boundedLogFile::descriptor() const {
    std::lock_guard lock(mutex_);
    return fd_;
}

} // namespace kvLog
