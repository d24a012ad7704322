#pragma once
// The owner that recovery blocks and files are kept for: the application
// object derives from it. The recovery controller and the recoverable objects
// use only its address, as a key, and never call into it; a plain instance
// serves as an owner of its own (tools, tests).
class recoveryOwner {
public:
    recoveryOwner() = default;
    recoveryOwner(const recoveryOwner&) = delete;
    recoveryOwner& operator=(const recoveryOwner&) = delete;
};
