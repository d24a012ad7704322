// The translation: the language option and the command-line file choose what
// is installed, texts reach the GUI and the application's hooks, and a
// re-installation sends one language change.
#include "gui/guiUtils/translationInstaller.h"

#include "appCore/kvAppConfiguration.h"
#include "appCore/kvApplication.h"
#include "gui/guiUtils/designConfig.h"
#include "options/kvOptionsHolder.h"
#include "support/guiTestApp.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

kvApp::kvApplication& guiApp() {
    return kvTest::guiApplication();
}

const QString darkThemeRu = QString::fromUtf8("Тёмная тема");

// Every test leaves the process with the English translation of the test main.
class TranslationInstaller : public ::testing::Test {
protected:
    void TearDown() override {
        guiApp().getOptions()->setString(translationInstaller::languageOption, "en", false);
        translationInstaller::installTranslationForApp(guiApp(), *qApp);
    }

    void installLanguage(const std::string& language) {
        guiApp().getOptions()->setString(translationInstaller::languageOption, language, false);
        translationInstaller::installTranslationForApp(guiApp(), *qApp);
    }
};

// An application with its own command line (the installer reads "--translation" there).
class commandLineApplication {
public:
    commandLineApplication(const std::string& appId, std::vector<std::string> arguments)
        : arguments_(std::move(arguments)) {
        for (auto& argument : arguments_)
            argv_.push_back(argument.data());
        argv_.push_back(nullptr);
        kvApp::kvApplication::startOptions_t options;
        options.endWithoutSessions = false;
        app_ = std::make_unique<kvApp::kvApplication>(appId, static_cast<int>(arguments_.size()), argv_.data(),
                                                      "runId:translation", options);
        app_->getOptions()->setString(translationInstaller::languageOption, "en", false);
    }
    kvApp::kvApplication& get() { return *app_; }

private:
    std::vector<std::string> arguments_;
    std::vector<char*> argv_;
    std::unique_ptr<kvApp::kvApplication> app_;
};

class languageChangeCounter : public QWidget {
public:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::LanguageChange)
            ++changes;
        QWidget::changeEvent(event);
    }
    int changes = 0;
};

class applicationEventCounter : public QObject {
public:
    applicationEventCounter() { qApp->installEventFilter(this); }
    ~applicationEventCounter() override { qApp->removeEventFilter(this); }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == qApp && event->type() == QEvent::LanguageChange)
            ++changes;
        return false;
    }
    int changes = 0;
};

} // namespace

TEST_F(TranslationInstaller, LanguageOptionChoosesTheFile) {
    // Every language but Russian, and a locale that names none, gets the English catalogue.
    const QString system =
        QLocale::system().name().startsWith("ru") ? ":/translates/kvgui_ru.qm" : ":/translates/kvgui_en.qm";
    struct fileCase {
        std::string language;
        QString file;
    };
    for (const auto& c :
         {fileCase{"ru", ":/translates/kvgui_ru.qm"}, fileCase{"ru_RU", ":/translates/kvgui_ru.qm"},
          fileCase{"en", ":/translates/kvgui_en.qm"}, fileCase{"de_DE", ":/translates/kvgui_en.qm"},
          fileCase{"C", ":/translates/kvgui_en.qm"}, fileCase{"", system}}) {
        guiApp().getOptions()->setString(translationInstaller::languageOption, c.language, false);
        EXPECT_EQ(translationInstaller::translationFile(guiApp()), c.file) << c.language;
    }
}

TEST_F(TranslationInstaller, RussianReachesTheGuiAndTheApplicationHooks) {
    installLanguage("ru");
    EXPECT_EQ(DesignConfig::designName(1), darkThemeRu);
    EXPECT_EQ(trStringToQString(dt::trString("Ok", "msgBox")), QString::fromUtf8("ОК"));
    EXPECT_EQ(guiApp().translate(dt::trString("Dark theme", "DesignConfig")), darkThemeRu.toStdString());
    EXPECT_EQ(guiApp().translateInContext("Yes", "msgBox"), "Да");
    EXPECT_EQ(guiApp().getConfiguration()->translate("Design scheme", "DesignConfig"), "Схема оформления");
    // No context: shown exactly as written, even a text translated elsewhere.
    EXPECT_EQ(trStringToQString(dt::trString("Dark theme")), "Dark theme");
    EXPECT_EQ(trStringToQString(dt::trString(std::string("Ёлка"), std::string())), QString::fromUtf8("Ёлка"));
    // The text hook converts to the local code page (UTF-8) without translating.
    EXPECT_EQ(guiApp().translateText("Dark theme"), "Dark theme");
    EXPECT_EQ(guiApp().translateText("Ёлка"), "Ёлка");

    installLanguage("en");
    EXPECT_EQ(DesignConfig::designName(1), "Dark theme");
    EXPECT_EQ(guiApp().translate(dt::trString("Dark theme", "DesignConfig")), "Dark theme");
}

TEST_F(TranslationInstaller, CommandLineFileWinsOverTheOption) {
    // A translation file outside the resources: the Russian one, copied.
    const std::string path = "kvgui_copy_" + std::to_string(::getpid()) + ".qm";
    QFile::remove(QString::fromStdString(path));
    ASSERT_TRUE(QFile::copy(":/translates/kvgui_ru.qm", QString::fromStdString(path)));

    commandLineApplication withFile("guiTrFile", {"guiTest", "--translation", path});
    EXPECT_EQ(translationInstaller::translationFile(withFile.get()), QString::fromStdString(path));
    translationInstaller::installTranslationForApp(withFile.get(), *qApp);
    EXPECT_EQ(DesignConfig::designName(1), darkThemeRu);
    EXPECT_EQ(withFile.get().translate(dt::trString("Dark theme", "DesignConfig")), darkThemeRu.toStdString());

    // "--translation" as the last argument: no file, English texts.
    commandLineApplication withoutFile("guiTrNoFile", {"guiTest", "--translation"});
    EXPECT_TRUE(translationInstaller::translationFile(withoutFile.get()).isEmpty());
    translationInstaller::installTranslationForApp(withoutFile.get(), *qApp);
    EXPECT_EQ(DesignConfig::designName(1), "Dark theme");
    QFile::remove(QString::fromStdString(path));
}

TEST_F(TranslationInstaller, MissingFileLeavesEnglish) {
    installLanguage("ru");
    installLanguage("de");
    EXPECT_EQ(DesignConfig::designName(1), "Dark theme");
    EXPECT_EQ(guiApp().translate(dt::trString("Dark theme", "DesignConfig")), "Dark theme");
    // The toolkit's catalogue of that language (the system has a German one) is left out too.
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), "Cancel");
}

// The toolkit's own texts come in the program's language: its standard
// buttons and the file dialog, as qttranslations5-l10n's catalogue has them.
TEST_F(TranslationInstaller, ToolkitDialogsSpeakTheProgramsLanguage) {
    struct languageCase {
        std::string language;
        const char* cancel;
        const char* lookIn;
    };
    for (const auto& c :
         {languageCase{"ru", "Отмена", "Перейти к:"}, languageCase{"en", "Cancel", "Look in:"}}) {
        installLanguage(c.language);
        QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        EXPECT_EQ(buttons.button(QDialogButtonBox::Cancel)->text(), QString::fromUtf8(c.cancel))
            << c.language;
        QFileDialog dialog;
        dialog.setOption(QFileDialog::DontUseNativeDialog);
        const auto* lookIn = dialog.findChild<QLabel*>("lookInLabel");
        ASSERT_NE(lookIn, nullptr);
        EXPECT_EQ(lookIn->text(), QString::fromUtf8(c.lookIn)) << c.language;
    }
}

TEST_F(TranslationInstaller, ReinstallingSendsOneLanguageChange) {
    languageChangeCounter window;
    window.show();
    QCoreApplication::processEvents();
    const applicationEventCounter toApplication;
    installLanguage("ru");
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LanguageChange);
    QCoreApplication::processEvents();
    EXPECT_EQ(toApplication.changes, 1);
    EXPECT_EQ(window.changes, 1);
}
