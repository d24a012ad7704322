/*
 * Checks which display variable is reported as missing for a list of platform names. Each case
 * sets the three variables, asks missingDisplay and looks for a part of the expected text in the
 * answer. A guard object saves the variables before a case and restores them after it, which
 * matters because the environment is shared by the whole process.
 */
#include "platform/displayCheck.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace fs = std::filesystem;

namespace {

// Sets or removes the display variables for one case and puts them back after.
class displayEnvironment {
public:
    // Values are copied into strings because later setenv calls may invalidate what getenv
    // returned. A variable that is not set is left out of the list.
    displayEnvironment() {
        for (const char* name : kNames)
            if (const char* value = std::getenv(name))
                saved_.emplace_back(name, value);
    }
    ~displayEnvironment() {
        // All names are removed first; otherwise a variable that was unset at the start, and so
        // has no saved value, would keep the value of the case.
        for (const char* name : kNames)
            ::unsetenv(name);
        for (const auto& [name, value] : saved_)
            ::setenv(name.c_str(), value.c_str(), 1);
    }
    static void set(const char* name, const std::optional<std::string>& value) {
        // An empty optional removes the variable, while an empty string sets it to nothing. The
        // cases need both.
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }

private:
    static constexpr const char* kNames[] = {"DISPLAY", "WAYLAND_DISPLAY", "XDG_RUNTIME_DIR"};
    std::vector<std::pair<std::string, std::string>> saved_;
};

TEST(missingDisplay, FollowsThePlatformListAndTheEnvironment) {
    const fs::path runtime = fs::temp_directory_path() / ("kvDisplay_" + std::to_string(::getpid()));
    fs::create_directories(runtime);
    // An ordinary file takes the place of the socket. It lets "wayland-egl" pass without
    // WAYLAND_DISPLAY, while the empty folder below gives the failing counterpart.
    std::ofstream(runtime / "wayland-0") << "";
    const fs::path emptyRuntime = runtime / "empty";
    fs::create_directories(emptyRuntime);

    const std::optional<std::string> unset;
    // One usable platform in the list is enough: "wayland;xcb" with nothing set reports
    // WAYLAND_DISPLAY, with DISPLAY at ":0" it reports nothing, and "xcb;offscreen" passes with no
    // variable at all.
    const struct {
        const char* platforms;
        std::optional<std::string> display, wayland, runtimeDir;
        const char* missing; // a part of the answer; "" when a display is there or needed by none
    } cases[] = {
        {"xcb", unset, unset, unset, "DISPLAY is not set"},
        {"xcb", std::string(""), unset, unset, "DISPLAY is not set"},
        {"xcb", std::string(":0"), unset, unset, ""},
        {"xcb:nograb", unset, unset, unset, "\"xcb\""},
        {"offscreen", unset, unset, unset, ""},
        {"minimal", unset, unset, unset, ""},
        {"vnc:size=800x600", unset, unset, unset, ""},
        {"wayland", unset, unset, emptyRuntime.string(), "WAYLAND_DISPLAY is not set"},
        {"wayland", unset, std::string("wayland-1"), unset, ""},
        {"wayland-egl", unset, unset, runtime.string(), ""},
        {"wayland;xcb", unset, unset, unset, "WAYLAND_DISPLAY"},
        {"wayland;xcb", std::string(":0"), unset, unset, ""},
        {"xcb;offscreen", unset, unset, unset, ""},
        {"", unset, unset, unset, ""},
        {";", unset, unset, unset, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("platforms \"") + c.platforms + "\", DISPLAY " +
                     c.display.value_or("unset") + ", WAYLAND_DISPLAY " + c.wayland.value_or("unset"));
        // Must come before the set calls, so that it saves the values from outside the case.
        displayEnvironment environment;
        displayEnvironment::set("DISPLAY", c.display);
        displayEnvironment::set("WAYLAND_DISPLAY", c.wayland);
        displayEnvironment::set("XDG_RUNTIME_DIR", c.runtimeDir);
        const std::string answer = platform::missingDisplay(c.platforms);
        // Needs its own branch, because find with an empty text succeeds on any answer.
        if (*c.missing == '\0')
            EXPECT_EQ(answer, "");
        else
            EXPECT_NE(answer.find(c.missing), std::string::npos) << answer;
    }
    fs::remove_all(runtime);
}

} // namespace
