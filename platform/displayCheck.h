#pragma once
// Whether the window system the GUI toolkit will use can be reached at all,
// told from the environment before the toolkit tries (and aborts the process).
#include <string>
#include <string_view>

namespace platform {

// What is missing for every entry of the toolkit's platform list (Qt's names,
// ";"-separated, options after ":" ignored), said for the first entry;
// empty when one of them needs no display or finds the variable naming its
// display. "xcb" needs DISPLAY, a "wayland" platform WAYLAND_DISPLAY or the
// default socket in XDG_RUNTIME_DIR; other platforms ("offscreen", "minimal",
// "vnc", "eglfs", "linuxfb", ...) draw without one and always pass.
std::string missingDisplay(std::string_view platforms);

} // namespace platform
