#pragma once
// Which optional pages, tabs and panels the operator wants, read from the
// application options. No copy is kept: each call reads the option anew, so
// a change takes effect when the affected widgets are built again.
#include <cstdint>

namespace kvOptions {
class optionsApplication;
}

namespace kvApp {

class appGuiFlags {
public:
    // Where the clock panel goes ("app.gui.timepanel"); any other value places it nowhere.
    enum timePanelPlace : int32_t {
        timePanelNone = 0,
        timePanelTunerPanel = 1,
        timePanelAboveNotify = 2,
        timePanelBelowNotify = 3,
    };

    explicit appGuiFlags(kvOptions::optionsApplication* application) : application_(application) {}

    bool addFlyPage() const;
    int32_t timePanel() const;
    bool showMProfile() const;
    bool showWind() const;
    bool showTranscvr() const;
    bool addTlgPage() const;
    bool addBSStatPage() const;
    bool addPauseSearchBox() const;

private:
    bool readBool(const char* key, bool defaultValue) const;

    kvOptions::optionsApplication* application_; // not owned
};

} // namespace kvApp
