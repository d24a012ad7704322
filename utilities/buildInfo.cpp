#include "utilities/buildInfo.h"

#include "platform/platformInfo.h"
#include "utilities/numericUtils.h"

namespace kvUtils {

namespace {

#define KV_STR2(x) #x
#define KV_STR(x) KV_STR2(x)

#if defined(__clang__)
constexpr char kCompiler[] =
    "Clang v" KV_STR(__clang_major__) "." KV_STR(__clang_minor__) "." KV_STR(__clang_patchlevel__);
#elif defined(__GNUC__)
constexpr char kCompiler[] =
    "GCC v" KV_STR(__GNUC__) "." KV_STR(__GNUC_MINOR__) "." KV_STR(__GNUC_PATCHLEVEL__);
#else
constexpr char kCompiler[] = "unknown compiler v0.0.0";
#endif

#if __cplusplus > 202002L
constexpr char kStandard[] = "C++23";
#elif __cplusplus >= 202002L
constexpr char kStandard[] = "C++20";
#else
constexpr char kStandard[] = "C++17";
#endif

constexpr uint64_t packVersion(int major, int minor, int build) {
    return static_cast<uint64_t>(static_cast<int64_t>(major) + minor) * 1000000000ull +
           static_cast<uint64_t>(static_cast<int64_t>(build));
}

} // namespace

std::string platformText() {
    return platform::platformText();
}

std::string versionShortText() {
    return std::to_string(softwareVersionMajor()) + "." + std::to_string(softwareVersionMinor());
}

std::string fullVersionText() {
    return versionShortText() + "." + std::to_string(softwareVersionBuild()) + " [" + platformText() + "] (" +
           __DATE__ + ")";
}

std::string buildCompilerText() {
    return std::string(kCompiler) + " / " + kStandard;
}

uint64_t versionNumber() {
    return packVersion(softwareVersionMajor(), softwareVersionMinor(), softwareVersionBuild());
}

bool versionAtLeast(uint64_t packedVersion, int major, int minor, int build) {
    return packedVersion >= packVersion(major, minor, build);
}

bool isVersionAtLeast(int major, int minor, int build) {
    return versionAtLeast(versionNumber(), major, minor, build);
}

std::string currentUserName() {
    return platform::userName();
}

} // namespace kvUtils
