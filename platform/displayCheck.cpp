/*
 * Walks a platform list from left to right and checks each entry against environment variables,
 * stopping at the first usable one. It opens no display connection, so a stale variable still
 * passes.
 */
#include "platform/displayCheck.h"

#include <cstdlib>
#include <unistd.h>

namespace platform {

namespace {

// A variable set to an empty string counts as unset.
bool isSet(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// What the one platform lacks; empty when it can start.
std::string missingFor(std::string_view name) {
    if (name == "xcb")
        return isSet("DISPLAY") ? std::string()
                                : "DISPLAY is not set (the Qt platform \"xcb\" needs an X display)";
    // The prefix test also takes in names such as "wayland-egl"; a shorter name just compares
    // unequal.
    if (name.substr(0, 7) == "wayland") {
        if (isSet("WAYLAND_DISPLAY"))
            return {};
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        // F_OK tests only that the path exists, not that a compositor answers there.
        if (runtime != nullptr && *runtime != '\0' &&
            ::access((std::string(runtime) + "/wayland-0").c_str(), F_OK) == 0)
            return {};
        return "WAYLAND_DISPLAY is not set (the Qt platform \"" + std::string(name) +
               "\" needs a Wayland display)";
    }
    return {};
}

} // namespace

std::string missingDisplay(std::string_view platforms) {
    std::string first;
    bool any = false;
    while (!platforms.empty()) {
        const size_t end = platforms.find(';');
        std::string_view entry = platforms.substr(0, end);
        platforms = end == std::string_view::npos ? std::string_view() : platforms.substr(end + 1);
        entry = entry.substr(0, entry.find(':'));
        if (entry.empty())
            continue;
        any = true;
        std::string missing = missingFor(entry);
        // With only DISPLAY set, "wayland;xcb" fails on its first entry, then returns empty here.
        if (missing.empty())
            return {};
        if (first.empty())
            first = std::move(missing);
    }
    return any ? first : std::string();
}

} // namespace platform
