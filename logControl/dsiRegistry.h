#pragma once
// Diagnostic state information: small named sets of 64-bit values that the
// workers keep up to date while they run, and three banks of registers, so a
// fault report can show where each worker was.
//
// Values and registers are written without a lock by their owners and read by
// the dump without one; each slot is a relaxed atomic, so a reader sees either
// the old or the new value and the setters stay as cheap as a plain store.
#include <atomic>
#include <cstdint>
#include <ostream>
#include <string>

struct dsiObject_t {
    explicit dsiObject_t(std::string objectName) : name(std::move(objectName)) {}
    dsiObject_t(const dsiObject_t&) = delete;
    dsiObject_t& operator=(const dsiObject_t&) = delete;

    std::atomic<uint64_t> values[8] = {};
    const std::string name;
};

// A new object with all values 0, listed in the registry; the caller owns it
// until it hands it to dsiReleaseObject.
dsiObject_t* dsiCreateObject(const std::string& name);

// Unlists the object (every entry that points at it) and frees it; null is ignored.
void dsiReleaseObject(dsiObject_t* object);

// Slots 0 to 7; any other index and a null object are ignored. No lock.
void dsiSetObjectValue(dsiObject_t* object, uint8_t index, uint64_t value);

// Banks 0 to 2, registers 0 to 7; anything else is ignored. No lock.
void dsiSetRegister(int32_t bank, uint8_t index, uint64_t value);

// Appends the dump of every register bank and every listed object that holds
// a value other than 0; appends nothing when all are 0.
void dsiPrintState(std::ostream& out);
