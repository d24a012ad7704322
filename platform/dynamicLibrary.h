#pragma once
// Dynamic libraries of the system loader: a library is opened with every
// symbol bound at once and kept private to its handle, so two libraries may
// export the same names.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// The opened library, or null with the loader's text in error.
void* openLibrary(const std::string& path, std::string& error);
// The library of a file already open for reading (the descriptor stays the
// caller's): what is loaded is the file that was checked, whatever its path
// names meanwhile.
void* openLibraryFile(int fd, std::string& error);
// The name of the probe program, which lies beside the program's own executable.
constexpr const char* kLibraryProbeProgram = "kvextprobe";
// Its path: beside the running executable; empty when that is unknown.
std::string libraryProbeProgram();
// What the probe of a library's start-up code found.
struct libraryProbe_t {
    // The probe program ran; when not, why says why (the library's code was not tried).
    bool ran = false;
    // Its start-up code crashed, threw, ended the process or did not answer in time.
    bool failed = false;
    std::string why;
};
// Runs the library of an open file's start-up code (ELF constructors) in a
// process of its own (the probe program, started afresh: not a copy of this
// one, whose locks other threads may hold), so that a throw or a fault in it
// happens there, not inside this process's system loader, under the loader's
// lock, where this process could neither catch it nor report it. A probe that
// gives no answer within answerMs is killed and counts as failed. A library
// that the loader refuses passes: loading it here is refused with the
// loader's own text. The probe ends with the caller's process.
libraryProbe_t probeLibraryFile(int fd, int answerMs);
// The address ranges [first, second) of a loaded library's code (its
// executable segments); null: the program's own executable.
std::vector<std::pair<uint64_t, uint64_t>> libraryCodeRanges(void* library);
// The exported symbol, or null.
void* librarySymbol(void* library, const char* name);
// Whether the loader's symbol at that address is a function; data exported
// under a function's name is not.
bool librarySymbolIsFunction(void* symbol);
// Null is ignored.
void closeLibrary(void* library);

} // namespace platform
