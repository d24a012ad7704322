// The configuration dialogs that open over the options in both languages, at
// the size they open with and at their minimum size, with no text cut and a
// window title; saved under build/test-artefacts/ for a person to look at.
// The features' dialogs are shot beside their own tests.
#include "gui/widgets/config/cloudinessCodeEditor.h"

#include "support/windowShots.h"

#include <gtest/gtest.h>

#include <memory>

TEST(configDialogs, EveryDialogInBothLanguagesScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    const kvTest::windowCase_t windows[] = {
        {"cloudinessCodeEditor",
         [] {
             auto editor = std::make_unique<cloudinessCodeEditor>(nullptr);
             editor->setCode("62503");
             return editor;
         }},
    };
    for (const auto& window : windows)
        kvTest::shootInBothLanguages(window);
}
