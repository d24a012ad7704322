#pragma once
// The Russian catalogue installed for the life of the object (when asked), as
// the program installs it at start-up; the texts go back to English after.
#include <QCoreApplication>
#include <QTranslator>
#include <gtest/gtest.h>

namespace kvTest {

class russianTranslation {
public:
    explicit russianTranslation(bool install = true) {
        if (!install)
            return;
        EXPECT_TRUE(translator_.load(":/translates/kvgui_ru.qm"));
        installed_ = QCoreApplication::installTranslator(&translator_);
    }
    ~russianTranslation() {
        if (installed_)
            QCoreApplication::removeTranslator(&translator_);
    }
    russianTranslation(const russianTranslation&) = delete;
    russianTranslation& operator=(const russianTranslation&) = delete;

private:
    QTranslator translator_;
    bool installed_ = false;
};

// The languages a window is shown in, with the name its screenshot gets.
struct languageCase_t {
    bool russian;
    const char* name;
};
inline constexpr languageCase_t bothLanguages[] = {{false, "en"}, {true, "ru"}};

} // namespace kvTest
