#pragma once
// The Russian catalogues installed for the life of the object (when asked),
// the program's and the toolkit's, as the program installs them at start-up;
// the texts go back to English after.
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <gtest/gtest.h>

namespace kvTest {

class russianTranslation {
public:
    explicit russianTranslation(bool install = true) {
        if (!install)
            return;
        EXPECT_TRUE(translator_.load(":/translates/kvgui_ru.qm"));
        EXPECT_TRUE(toolkit_.load("qtbase_ru", QLibraryInfo::location(QLibraryInfo::TranslationsPath)))
            << "the toolkit's catalogue (qttranslations5-l10n)";
        installed_ = QCoreApplication::installTranslator(&toolkit_) &&
                     QCoreApplication::installTranslator(&translator_);
    }
    ~russianTranslation() {
        if (installed_) {
            QCoreApplication::removeTranslator(&translator_);
            QCoreApplication::removeTranslator(&toolkit_);
        }
    }
    russianTranslation(const russianTranslation&) = delete;
    russianTranslation& operator=(const russianTranslation&) = delete;

private:
    QTranslator translator_;
    QTranslator toolkit_;
    bool installed_ = false;
};

// The languages a window is shown in, with the name its screenshot gets.
struct languageCase_t {
    bool russian;
    const char* name;
};
inline constexpr languageCase_t bothLanguages[] = {{false, "en"}, {true, "ru"}};

} // namespace kvTest
