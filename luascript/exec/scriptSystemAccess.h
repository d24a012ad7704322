#pragma once
// What a script reaches outside its state, held to the run's limits.
// os.execute and io.popen start their command through the shell below a
// reaper of the program's own (platform/commandGroups.h), which ends every
// process the command started, whatever group or session it moved to, when
// the command's shell returns, when the run passes a limit (its deadline, a
// stop, the program's shut-down: SIGTERM, then SIGKILL after a grace), at the
// run's end and when the program ends, so nothing a script starts outlives
// its run; past a limit the script gets the limit's error. Reads and writes
// of a pipe wait for the run's limits as well. A command's standard input is
// /dev/null and its standard output and error (but for an io.popen pipe)
// pipes that the run reads while it waits for the command or its pipe: each
// line goes to the log as the script's own standard streams' text does,
// counted against the run's output bound. A reaper the command stopped is
// continued; what a reaper the command killed leaves is ended before the
// call returns.
// io.open, io.lines, io.input, io.output, loadfile and dofile open regular
// files only: the open or read of a FIFO or a device may block without end
// and is refused. The standard input reads as empty.
// Each file a script holds open charges its buffer to the run's memory
// ceiling, and every write through io counts against the run's file output
// bound (a position past a file's end, which the write turns into a hole,
// too). The script's standard output and error are not the program's: what
// it writes to them goes to the log, one line per call, as print does.
// loadfile and dofile open the file once and hand it to the parser in pieces,
// looking at the run's limits between two.
#include "luascript/exec/scriptMemoryAccount.h"

#include <lua.hpp>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <sys/types.h> // pid_t
#include <vector>

namespace luascript {

class scriptSystemAccess {
public:
    struct limits_t {
        // True once the run has passed a limit; asks, raises nothing.
        std::function<bool()> passed;
        // Raises the passed limit's error in the script (does not return).
        std::function<void(lua_State* L)> raise;
        // The run stops at its next instruction (a pipe read cannot raise).
        std::function<void()> stopSoon;
        // Charged for the files the script holds open and what it writes.
        scriptMemoryAccount* account = nullptr;
        // Takes one call's text to the script's standard output (or error).
        std::function<void(bool error, const std::string& text)> standardText;
    };
    // What one open file holds outside the state: its stdio buffer (glibc's
    // is at most BUFSIZ) and the stream.
    static constexpr size_t openFileBytes = BUFSIZ + 1024;
    // What the parser gets of a file at a time.
    static constexpr size_t chunkPieceBytes = 64 << 10;
    // What the log takes of one write to a standard stream, and what its
    // line adds (the time, the level, the run).
    static constexpr size_t standardTextBytes = 4096;
    static constexpr size_t standardLineBytes = 64;
    // How long a command's processes have between SIGTERM and SIGKILL.
    static constexpr int graceMs = 1000;

    explicit scriptSystemAccess(limits_t limits) : limits_(std::move(limits)) {}
    // Ends every command left.
    ~scriptSystemAccess();
    scriptSystemAccess(const scriptSystemAccess&) = delete;
    scriptSystemAccess& operator=(const scriptSystemAccess&) = delete;

    // Replaces the functions above in the opened io and os libraries.
    void install(lua_State* L);
    // Ends every command still running: the run is over.
    void endAll();
    // loadfile's and dofile's load of a text chunk: pushes the chunk, or the
    // message of a file that cannot be opened or read and returns its status;
    // raises for no name or a file that is not a regular one.
    int loadFile(lua_State* L, const char* name);

private:
    // What a command writes to one of its standard streams for the log: the
    // pipe's read end and the line so far.
    struct output_t {
        int fd = -1;
        std::string line;
        bool cut = false;
    };
    struct child_t {
        pid_t pid = 0; // the command's reaper, also its group's id
        int statusFd = -1;
        bool reaped = false;
        int status = 0;
        output_t output[2]; // standard output, standard error
    };
    struct pipe_t;

    static scriptSystemAccess& of(lua_State* L);
    static int osExecute(lua_State* L);
    static int ioPopen(lua_State* L);
    static int ioOpen(lua_State* L);
    static int ioLines(lua_State* L);
    static int ioInput(lua_State* L);
    static int ioOutput(lua_State* L);
    static int closePipe(lua_State* L);
    static int ioWrite(lua_State* L);
    static int ioTmpfile(lua_State* L);
    static int fileWrite(lua_State* L);
    int writeStandard(lua_State* L, bool error);
    // The bytes count against the output bound; past it the run stops.
    void chargeOutput(lua_State* L, uint64_t bytes);
    void pushStandardStreams(lua_State* L);

    // childIn -1: /dev/null; childOut -1: a pipe to the log, as the
    // standard error always is. -1 with errno set when it could not start
    // (reaperUnstartable: the reaper itself).
    pid_t spawn(const char* command, int childIn, int childOut, bool& reaperUnstartable);
    // The stock failure results of a command that could not start; a reaper
    // that could not be started is named.
    static int startFailed(lua_State* L, const char* name, bool reaperUnstartable);
    child_t* find(pid_t pid);
    // Waits up to timeoutMs for fd (-1: none) or the command's output, and
    // takes what the command wrote: 1 fd ready, 0 not yet, -1 failed.
    int waitWithOutput(child_t* child, int fd, bool forWriting, int timeoutMs);
    // Takes what the command's pipes hold into log lines; at the end, also
    // the last part of a line, and the pipes are closed.
    void takeOutput(child_t& child, bool atTheEnd);
    void takeText(output_t& output, bool error, const char* data, size_t size);
    void logLine(output_t& output, bool error);
    // chargeOutput without raising: false once the bound is passed (the run
    // then stops at its limit).
    bool chargeLogged(uint64_t bytes);
    // Waits for the command's shell to return and the reaper to end what it
    // left, or for a limit (false).
    bool waitLeader(pid_t pid);
    // What is left of the command ends; the shell's status is kept.
    void endGroup(child_t& child);
    int statusOf(pid_t pid);

    limits_t limits_;
    std::vector<child_t> children_;
    // The streams behind the script's standard output and error, closed
    // with this object (the state keeps them open to its end).
    std::vector<FILE*> standardFiles_;
};

} // namespace luascript
