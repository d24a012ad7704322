#pragma once
// What a script makes the program's objects hold outside its Lua heap (the
// bytes it writes into a result stream, a buffer it grows) is charged to the
// run that made it, against the same ceiling as the heap: past it the object
// refuses the write and the script fails with "not enough memory". Bytes
// written to a file have a bound of their own.
#include <cstddef>

namespace luascript {

class scriptMemoryAccount {
public:
    // Throws std::bad_alloc when the bytes do not fit under the run's ceiling
    // (the binding layer turns it into the script error "not enough memory").
    virtual void charge(size_t bytes) = 0;
    // Bytes given back; never more than were charged.
    virtual void release(size_t bytes) = 0;
    // Bytes written to a file: a file is not memory, they count against the
    // run's output bound instead. Throws std::bad_alloc past it (the run's
    // end names the bound). Without a bound of its own, as memory.
    virtual void chargeOutput(size_t bytes) { charge(bytes); }

protected:
    ~scriptMemoryAccount() = default;
};

} // namespace luascript
