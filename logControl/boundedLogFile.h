#pragma once
// One log file that never grows past its limit. Lines go in while they fit;
// the first one that does not goes on in the next file of the run when the
// owner gave a way to open one, and otherwise closes the file to lines, from
// then on every line dropped and counted. A short stretch at the end of the
// file is kept for the notes: a line saying that the limit was reached (and
// where the lines go on), at once, then the number of lines dropped, at most
// once a minute. Lines from outside the program's own code (scripts,
// commands, libraries) take at most a share of each file, so that the
// program's own lines always find room; theirs past it are dropped and
// counted the same way.
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

namespace kvLog {

// The limit of every log file of a run, unless the option says otherwise.
constexpr uint64_t defaultLogFileLimitMb = 100;
constexpr uint64_t defaultLogFileLimitBytes = defaultLogFileLimitMb << 20;

// What the option of the log files' limit may say, in MB.
constexpr int64_t minLogFileLimitMb = 1;
constexpr int64_t maxLogFileLimitMb = 10240;
// The option's value within that range.
int64_t clampedLogFileLimitMb(int64_t mb);

// Tells the minute of the counts; tests pass a clock of their own.
using logClock_t = std::function<std::chrono::steady_clock::time_point()>;

class boundedLogFile {
public:
    // Makes the text of a count into one whole line of the file's own layout.
    using lineMaker_t = std::function<std::string(const std::string& text)>;
    // The file that continues a full one: its descriptor (opened for
    // appending, -1 when none could be opened), its name for the note, and
    // the text of its first line.
    struct nextFile_t {
        int fd = -1;
        std::string name;
        std::string firstLine;
    };
    using nextFileOpener_t = std::function<nextFile_t()>;

    // Takes over the descriptor (opened for appending), whose file may hold
    // lines already. An empty clock is the steady clock.
    boundedLogFile(int fd, uint64_t limitBytes, lineMaker_t lineMaker, logClock_t clock = {});
    ~boundedLogFile();
    boundedLogFile(const boundedLogFile&) = delete;
    boundedLogFile& operator=(const boundedLogFile&) = delete;

    // Lines (or the start of one, whose rest follows in the next call);
    // outside: lines from outside the program's own code, held to the share.
    void write(std::string_view bytes, bool outside = false);
    // From here a full file goes on in the one the opener gives. Called on
    // the writing thread with the file's lock held: it must not write here.
    void continueInNextFiles(nextFileOpener_t opener);
    // Writes the count when lines were dropped and its minute is up.
    void tick();
    // Writes the count of lines dropped since the last one, whatever the
    // minute (the end of the run).
    void finish();
    // A higher limit opens a full file to lines again; a lower one than the
    // file's size closes it at once.
    void setLimit(uint64_t limitBytes);

    uint64_t limit() const;
    uint64_t droppedLines() const;
    // Lines from outside dropped at the share of a file not full.
    uint64_t droppedOutsideLines() const;
    // The file's size as written by this object.
    uint64_t size() const;
    // The descriptor the lines go to (still this object's).
    int descriptor() const;

    // How much of a limit is kept for the counts.
    static uint64_t countReserve(uint64_t limitBytes);
    // How much of a file lines from outside may fill.
    static uint64_t outsideShare(uint64_t limitBytes);
    static constexpr uint64_t kOutsideSharePercent = 80;
    // "100 MB", or "5000 bytes" for a limit of no whole megabytes.
    static std::string limitText(uint64_t limitBytes);

    static constexpr std::chrono::seconds countInterval{60};

    // A line without its end waits for it up to this length; a longer one
    // goes on in pieces.
    static constexpr size_t kLongestHeldLine = 65536;

private:
    // Mutex held, all of them.
    void linesLocked(std::string_view bytes, bool outside);
    void outsideLinesLocked(std::string_view bytes);
    void dropLocked(std::string_view bytes, bool outside);
    void closeToLinesLocked();
    bool continueLocked();
    std::string shareText() const;
    void writeCountLocked(bool always);
    void putNoteLocked(const std::string& text);
    void putLocked(std::string_view bytes);
    // Whole lines, counted as lines this file took.
    void putLinesLocked(std::string_view bytes);
    // All of bytes when they fit in room (true); else the whole lines that
    // fit, taken off the front of bytes (false).
    bool putWithinLocked(std::string_view& bytes, uint64_t room);
    std::chrono::steady_clock::time_point nowLocked() const;

    mutable std::mutex mutex_; // guards everything below
    int fd_;
    uint64_t limit_;
    lineMaker_t lineMaker_;
    logClock_t clock_;
    uint64_t size_ = 0;
    bool full_ = false;          // closed to lines
    bool atLineStart_ = true;    // the file ends with a whole line
    std::string held_;           // the start of a line whose end has not come
    bool heldOutside_ = false;   // ... from outside the program's code
    bool inDroppedLine_ = false; // the last bytes dropped did not end their line
    bool droppedOutside_ = false; // ... and were counted at the share
    uint64_t dropped_ = 0;       // since the limit was reached
    uint64_t uncounted_ = 0;     // since the last count line
    bool shareReached_ = false;  // this file takes no more lines from outside
    uint64_t outsideDropped_ = 0;   // at the share, since it was first reached
    uint64_t outsideUncounted_ = 0; // since the last count line
    uint64_t linesSinceOpen_ = 0;   // lines this file took since it was opened
    nextFileOpener_t nextFile_;
    std::chrono::steady_clock::time_point lastCount_{};
};

} // namespace kvLog
