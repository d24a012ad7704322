#include "appCore/appGuiFlags.h"

#include "options/kvOptionsHolder.h"
#include "options/optionsApplication.h"

namespace kvApp {

namespace {
std::shared_ptr<kvOptions::kvOptionsHolder> appOptions(const kvOptions::optionsApplication* application) {
    return application ? application->getOptions() : nullptr;
}
} // namespace

bool appGuiFlags::readBool(const char* key, bool defaultValue) const {
    auto options = appOptions(application_);
    // A const default picks the default-taking getter, not the out-parameter one.
    const bool fallback = defaultValue;
    return options ? options->getBool(key, fallback) : fallback;
}

bool appGuiFlags::addFlyPage() const {
    return readBool("app.gui.addFlyPage", false);
}

int32_t appGuiFlags::timePanel() const {
    auto options = appOptions(application_);
    const int64_t place = options ? options->getLLong("app.gui.timepanel", int64_t(0)) : 0;
    // Anything outside the known places shows the panel nowhere.
    return place >= timePanelNone && place <= timePanelBelowNotify ? static_cast<int32_t>(place)
                                                                   : timePanelNone;
}

bool appGuiFlags::showMProfile() const {
    return readBool("app.gui.showMProfileTab", true);
}
bool appGuiFlags::showWind() const {
    return readBool("app.gui.showWindTab", true);
}
bool appGuiFlags::showTranscvr() const {
    return readBool("app.gui.showTranscvr", false);
}
bool appGuiFlags::addTlgPage() const {
    return readBool("app.gui.addTlgPage", true);
}
bool appGuiFlags::addBSStatPage() const {
    return readBool("app.gui.addBSStatPage", true);
}
bool appGuiFlags::addPauseSearchBox() const {
    return readBool("app.gui.addPauseSearchBox", true);
}

} // namespace kvApp
