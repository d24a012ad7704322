#pragma once
// The system's request to end the program (SIGTERM at shut-down, SIGINT,
// SIGHUP) as an event the program can handle in order, in place of dying in
// the middle of its work.
namespace platform {

// Installs the handlers once and returns the read end of a pipe that gets one
// byte per request (non-blocking, not inherited); -1 when it cannot be made.
// Later calls return the same descriptor.
int terminationRequestFd();

// Reads away the pending bytes and returns the last signal number asked for;
// 0 when none is pending.
int takeTerminationRequest();

// Whether a request is pending, without taking it; false before
// terminationRequestFd installed the handlers.
bool terminationRequestPending();

} // namespace platform
