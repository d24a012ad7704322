#pragma once
// What the configuration UI calls in windows that are built above it: each
// call-back is installed by the library that owns the window and stays empty
// (nothing opens) until then. One process-wide instance, used on the GUI
// thread only.
#include <functional>
#include <memory>
#include <string>

namespace meteoSession {
class MeteoSessionController;
}

class guiCallBacks {
public:
    // Edits one row of a session's telegram tab list (row, option key base);
    // true when the operator confirmed it.
    using telegTabEditor_t =
        std::function<bool(std::shared_ptr<meteoSession::MeteoSessionController>, int, const std::string&)>;

    static guiCallBacks& instance();

    telegTabEditor_t telegTabEditor;

private:
    guiCallBacks() = default;
};
