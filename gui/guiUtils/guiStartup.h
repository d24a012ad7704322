#pragma once
// How the program entry sets up the GUI around the Qt application; the GUI
// test main goes the same way.
//
//   guiStartup::prepareToolkit(app);        // before the QApplication
//   QApplication qtApp(argc, argv);
//   guiStartup::startGui(app, qtApp);       // right after it
#include <string>

class QApplication;

namespace kvApp {
class kvApplication;
}

namespace guiStartup {

// The option holding the GUI scale factor as text.
inline constexpr const char* scaleOption = "app.gui.scalef2";

// The scale factor a text names: a whole decimal number above 0 (with '.'
// whatever the locale), else 1.0 with valid false.
double parseScaleFactor(const std::string& text, bool* valid = nullptr);

// Exports "app.gui.scalef2" as QT_SCALE_FACTOR and hands it to the design
// (1.0, and one warning in the log, for a text that is no scale factor).
void prepareToolkit(kvApp::kvApplication& application);

// Right after the Qt application exists: numbers in machine text back to the
// C locale, the resources, the translation, then the design in its order
// (application, option, stored design), and the application-wide filter that
// shows the program's own tool tips.
void startGui(kvApp::kvApplication& application, QApplication& qtApplication);

// The program's language for the application being made (its start
// options' languageInstaller, with or without a window): the resources and
// the catalogue of "app.language", read by the application's hooks, so that
// the defaults the sessions declare are in that language. startGui later
// installs the same language through the toolkit.
void installStartLanguage(kvApp::kvApplication& application);

// The compiled-in resources (icons, style sheets, translations); startGui
// does it, tools that use the designs without it call this.
void initResources();

} // namespace guiStartup
