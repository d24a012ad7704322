#pragma once
// A language installed for a test's application as the program installs it
// at start-up: the option "app.language", then the installer's catalogues
// and the application's hooks, through which the core names its texts (a
// session's title, an option's caption). The test process's own language
// (guiTestMain.cpp) comes back after.
#include "appCore/kvApplication.h"
#include "gui/guiUtils/translationInstaller.h"
#include "options/kvOptionsHolder.h"
#include "support/guiTestApp.h"

#include <QApplication>

namespace kvTest {

class programLanguage {
public:
    programLanguage(kvApp::kvApplication& application, const char* language) {
        application.getOptions()->setString(translationInstaller::languageOption, language, false);
        translationInstaller::installTranslationForApp(application, *qApp);
    }
    ~programLanguage() { translationInstaller::installTranslationForApp(guiApplication(), *qApp); }
    programLanguage(const programLanguage&) = delete;
    programLanguage& operator=(const programLanguage&) = delete;
};

} // namespace kvTest
