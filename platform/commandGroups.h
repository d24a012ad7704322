#pragma once
// Commands started below a reaper of their own, so that every process a
// command starts can be ended, whatever group or session it moved to, and the
// descriptor and file calls that never wait without end for the other side of
// a pipe or a FIFO.
#include <cstddef>
#include <cstdio>
#include <string>
#include <sys/types.h>

namespace platform {

// The program that runs each command (commandReaper/kvcmdreaper.cpp); it lies
// beside the program's own executable.
constexpr const char* kCommandReaperProgram = "kvcmdreaper";
// Its path; empty when the running executable is unknown.
std::string commandReaperProgram();
// The environment variable that the reaper gives the command's shell, its own
// id the value; whatever the command starts inherits it.
constexpr const char* kCommandMarkName = "KV_COMMAND_REAPER";

// A command started: the reaper's id (also its process group's) and the read
// end of the pipe that gets its shell's id and wait status.
struct command_t {
    pid_t pid = -1;
    int statusFd = -1;
    // Set when the reaper itself could not be started (missing, not
    // executable): errno tells why.
    bool reaperUnstartable = false;
};
// Runs "/bin/sh -c command" below the reaper, which leads a new process group
// and is a child subreaper: whatever the command leaves stays below it. When
// the shell returns, the reaper ends every process still below it and exits;
// SIGTERM to the reaper (and this process's end, however it comes) ends them
// with graceMs between SIGTERM and SIGKILL. The reaper and the shell start
// with the stock signal dispositions (SIGCHLD too) and no blocked signal.
// childIn, childOut and childErr become the shell's standard input, output
// and error (-1: /dev/null); no other descriptor of the program reaches it,
// its standard ones neither. pid -1 with errno set when it could not start.
// This process becomes a child subreaper as well: what a command leaves when
// its reaper is stopped and killed, or killed by the command, comes here,
// and reapCommand ends it.
command_t startCommand(const std::string& command, int childIn, int childOut, int childErr, int graceMs);
// Whether /bin/sh and the reaper can be run.
bool commandShellAvailable();
// The child has ended (or is no child of this process). It stays a zombie,
// so its id names no other group until it is reaped.
bool childEnded(pid_t pid);
// Sends the signal to every process of the group.
void signalGroup(pid_t group, int signo);
// Continues the reaper when something stopped it (a command's
// `kill -STOP $PPID`): stopped, it would end nothing.
void continueIfStopped(pid_t reaper);
// SIGKILL to the reaper's group unless the reaper has ended; then every
// process of the command that came to this process (the reaper killed, by
// the command or above) and all below them are killed and those that are
// this process's children reaped; then the reaper reaped and the status pipe
// closed: the wait status its shell returned with, else the reaper's own, 0
// when neither could be had.
int reapCommand(command_t& command);
// Sleeps a few milliseconds.
void pauseMs(int ms);

// A pipe with both ends closed on exec: ends[0] reads, ends[1] writes.
bool makePipe(int ends[2]);
void setNonBlocking(int fd);
void closeDescriptor(int fd);
// Waits up to timeoutMs for fd to be readable (or writable): 1 ready, 0 not
// yet (also when a signal came), -1 failed.
int waitDescriptor(int fd, bool forWriting, int timeoutMs);
// The same for several (an fd of -1 is passed over): ready is set for each
// one that is (also at its end or an error).
struct descriptorWait_t {
    int fd = -1;
    bool forWriting = false;
    bool ready = false;
};
int waitDescriptors(descriptorWait_t* descriptors, size_t count, int timeoutMs);
// read(2) and write(2); the write fails with EPIPE instead of raising SIGPIPE
// when the reader has gone.
ptrdiff_t readDescriptor(int fd, char* out, size_t size);
ptrdiff_t writeWithoutSigpipe(int fd, const char* data, size_t size);

// A stdio stream over a descriptor of one direction whose reads and writes
// are the callbacks (glibc's custom streams); the close callback closes the
// descriptor. Null with errno set.
struct customStreamCalls_t {
    ptrdiff_t (*read)(void* cookie, char* out, size_t size) = nullptr;
    ptrdiff_t (*write)(void* cookie, const char* data, size_t size) = nullptr;
    int (*close)(void* cookie) = nullptr;
};
FILE* openCustomStream(void* cookie, bool reading, const customStreamCalls_t& calls);

// fopen's modes, without waiting on a FIFO's other end: only a regular file
// is opened. Null with errno set, or with errno 0 when the file is not a
// regular one.
FILE* openRegularFile(const char* name, const char* mode);
// 1 a regular file, 0 something else, -1 it cannot be opened for reading.
int isRegularFile(const char* name);

} // namespace platform
