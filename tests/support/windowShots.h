#pragma once
// A table of top-level windows shot in both languages, each at the size it
// opens with and at its minimum size, with no text cut at either, no text of
// the other language (shownTexts.h), and at the minimum size no child
// squeezed and no button past the edge (windowSizes.h): the PNGs are <name>-en, <name>-min-en,
// <name>-ru and <name>-min-ru under KV_TEST_ARTEFACTS_DIR. One process shoots
// the whole table.
#include "support/russianTranslation.h"
#include "support/screenshotCheck.h"
#include "support/shownTexts.h"
#include "support/wholeTexts.h"
#include "support/windowSizes.h"

#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace kvTest {

struct windowCase_t {
    const char* name;
    // Makes the window in the language installed at the call.
    std::function<std::unique_ptr<QWidget>()> make;
    // The test's own data the window shows, in whatever language it was written.
    QStringList data = {};
    // The entries of its lists and trees are data, not the program's texts.
    bool listsAreData = false;
};

// Shoots one shown window in the language installed now, at its size and at
// its minimum size; for a window that only shows modally (from a modal watcher).
inline void shootWindow(QWidget& shown, const char* name, const char* language, const QStringList& data = {},
                        bool listsAreData = false) {
    EXPECT_FALSE(shown.windowTitle().isEmpty()) << "every top-level window has a title";
    const QString suffix = QString("-") + language;
    EXPECT_TRUE(checkScreenshot(shown, name + suffix));
    shownTexts texts;
    texts.addWidget(shown, name, !listsAreData);
    languageAllowances_t allowed = commonAllowances();
    allowed.phrases << data;
    const auto foreign = foreignTexts(texts.texts(), qstrcmp(language, "ru") == 0, allowed);
    EXPECT_TRUE(foreign.empty()) << "texts of another language:\n" << joinedTextLines(foreign);
    auto cut = cutTexts(shown);
    EXPECT_TRUE(cut.empty()) << joinedLines(cut);
    // The least size the operator can give it, not what its layout would like.
    resizeToLeast(shown);
    EXPECT_TRUE(checkScreenshot(shown, name + QString("-min") + suffix));
    cut = cutTexts(shown);
    EXPECT_TRUE(cut.empty()) << "at the minimum size:\n" << joinedLines(cut);
    const auto squeezed = squeezedChildren(shown);
    EXPECT_TRUE(squeezed.empty()) << "squeezed at the minimum size:\n" << joinedLines(squeezed);
    const auto outside = buttonsOutside(shown);
    EXPECT_TRUE(outside.empty()) << "at the minimum size:\n" << joinedLines(outside);
}

inline void shootInBothLanguages(const windowCase_t& window) {
    for (const auto& language : bothLanguages) {
        SCOPED_TRACE(std::string(window.name) + "-" + language.name);
        russianTranslation translation(language.russian);
        std::unique_ptr<QWidget> shown = window.make();
        ASSERT_NE(shown, nullptr);
        shootWindow(*shown, window.name, language.name, window.data, window.listsAreData);
    }
}

} // namespace kvTest
