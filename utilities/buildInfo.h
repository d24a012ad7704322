#pragma once
// Texts and numbers that identify this build: platform, version, compiler and
// build date. They go into the log report header, the test e-mail, the
// controller interface's software information, the "Software" text macros and
// (the packed version number) the header of the native data file.
#include <cstdint>
#include <string>

namespace kvUtils {

// "linux x64".
std::string platformText();

// major "." minor.
std::string versionShortText();

// major "." minor "." build " [" platform "] (" build date ")"; the build date
// is the compiler's "Mmm dd yyyy" (day padded with a space).
std::string fullVersionText();

// Compiler name " v" major.minor.patch " / " language standard, e.g.
// "GCC v12.2.0 / C++20".
std::string buildCompilerText();

// (major + minor) * 1000000000 + build: the form the native data file stores
// and every version comparison uses.
uint64_t versionNumber();

// True when packedVersion is at least (major + minor) * 1000000000 + build.
bool versionAtLeast(uint64_t packedVersion, int major, int minor, int build);

// versionAtLeast applied to this build.
bool isVersionAtLeast(int major, int minor, int build);

// The operating-system user the program runs as; empty when it cannot be read.
std::string currentUserName();

// Other names by which the program refers to the same values.
inline std::string shortVersionText() {
    return versionShortText();
}
inline std::string softwareVersionText() {
    return fullVersionText();
}
inline std::string buildDateText() {
    return fullVersionText();
}
inline uint64_t softwareVersionStamp() {
    return versionNumber();
}

} // namespace kvUtils
