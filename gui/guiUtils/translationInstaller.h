#pragma once
// The GUI's translation: one process-wide Qt translator loaded with the file
// of the chosen language, and the application's hooks through which code
// without GUI translates its texts and converts them to the local code page.
#include "utilities/trString.h"

#include <QString>
#include <string>

class QApplication;

namespace kvApp {
class kvApplication;
}

// How the GUI shows a dt::trString: translated in its context, or exactly as
// written when the context is empty.
QString trStringToQString(const dt::trString& text);
// A text translated in its context, as the core names them.
QString translatedText(const std::string& context, const std::string& text);

class translationInstaller {
public:
    static constexpr const char* languageOption = "app.language";
    static constexpr const char* translationArgument = "--translation";

    // Installs (on the first call) or re-installs the translation of the
    // language in "app.language" (empty: the system locale's), or the file
    // that follows "--translation" on the command line, the toolkit's
    // catalogue of that language, and the application's hooks. A missing
    // file leaves the English source texts. A later call sends one
    // language-change event to the application.
    static void installTranslationForApp(kvApp::kvApplication& application, QApplication& qtApplication);

    // The program without a window (the headless replay): the same
    // catalogue as installTranslationForApp would install, read straight by
    // the application's hooks, with no Qt application. Once, before the
    // application runs.
    static void installForHeadlessApp(kvApp::kvApplication& application);

    // The translation file installTranslationForApp would load.
    static QString translationFile(kvApp::kvApplication& application);
    // The toolkit's own catalogue of the same language (its standard buttons
    // and dialogs), from the system's toolkit translations; installed beside
    // the program's, whatever "--translation" names.
    static QString toolkitTranslationFile(kvApp::kvApplication& application);
};
