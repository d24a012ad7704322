#include "gui/guiUtils/guiStartup.h"

#include "appCore/kvApplication.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/normalToolTip.h"
#include "gui/guiUtils/guiLogGroups.h"
#include "gui/guiUtils/translationInstaller.h"
#include "options/kvOptionsHolder.h"
#include "utilities/numberText.h"

#include <QApplication>
#include <QtGlobal>

#include <clocale>
#include <cmath>
#include <cstdlib>

KV_LOG_GROUP("guiStart", "GUI start-up", 6);

// The resource initialiser lives in the generated resource source of this
// library; a program links it only when something names it.
static void initGuiResources() {
    Q_INIT_RESOURCE(kvgui);
}

namespace guiStartup {

double parseScaleFactor(const std::string& text, bool* valid) {
    size_t used = 0;
    const auto value = kvUtils::parseDouble(text, &used);
    const bool ok = value && used == text.size() && std::isfinite(*value) && *value > 0;
    if (valid)
        *valid = ok;
    return ok ? *value : 1.0;
}

void prepareToolkit(kvApp::kvApplication& application) {
    auto options = application.getOptions();
    const std::string text = options ? options->getString(scaleOption, std::string("1.0")) : std::string("1.0");
    bool valid = false;
    const double factor = parseScaleFactor(text, &valid);
    if (!valid)
        KVLOG_W << "\"" << scaleOption << "\" is no scale factor: \"" << text << "\"; 1.0 is used";
    // The toolkit reads the same text; one it could not read would leave
    // it at a factor the design does not know.
    ::setenv("QT_SCALE_FACTOR", valid ? text.c_str() : "1.0", 1);
    DesignConfig::instance().setScaleFactor(factor);
}

void initResources() {
    initGuiResources();
}

void installStartLanguage(kvApp::kvApplication& application) {
    initResources();
    translationInstaller::installForHeadlessApp(application);
}

void startGui(kvApp::kvApplication& application, QApplication& qtApplication) {
    // QApplication adopts the user's locale; numbers in machine text stay
    // C whatever it says, and texts for a person follow it through Qt.
    std::setlocale(LC_NUMERIC, "C");
    initResources();
    // Naming the GUI's log groups keeps all of them in the program.
    const size_t logGroups = guiLog::all().size();
    KVLOG_D << "GUI log groups: " << logGroups;

    translationInstaller::installTranslationForApp(application, qtApplication);
    DesignConfig& design = DesignConfig::instance();
    design.setApplication(&qtApplication);
    design.registerConfigurationElements(&application);
    design.loadFromOptions(&application);
    // The program's own tool tips from here on; the application owns the filter.
    new EntireAppFilter(&qtApplication);
}

} // namespace guiStartup
