// The configuration dialogs that open over the options in both languages, at
// the size they open with and at their minimum size, with no text cut and a
// window title; saved under build/test-artefacts/ for a person to look at.
#include "gui/widgets/config/availableTunersListWindow.h"
#include "gui/widgets/config/cloudinessCodeEditor.h"
#include "gui/widgets/config/emailRecipientEditor.h"

#include "foundTuner.h"
#include "recipientTable.h"
#include "support/windowShots.h"

#include <gtest/gtest.h>

#include <memory>

TEST(configDialogs, EveryDialogInBothLanguagesScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    configTest::recipientTable recipients;
    auto tuner = std::make_shared<configTest::foundTuner>(true);
    tuner->states["B01"] = hardware::pairingPaired;
    const kvTest::windowCase_t windows[] = {
        {"cloudinessCodeEditor",
         [] {
             auto editor = std::make_unique<cloudinessCodeEditor>(nullptr);
             editor->setCode("62503");
             return editor;
         }},
        {"availableTunersListWindow",
         [tuner] {
             return std::make_unique<availableTunersListWindow>(tuner, nullptr,
                                                                availableTunersListWindow::modeSelector);
         }},
        {"emailRecipientEditor",
         [&recipients] {
             return std::make_unique<emailRecipientEditor>(recipients.table.get(), 0, true, nullptr);
         }},
    };
    for (const auto& window : windows)
        kvTest::shootInBothLanguages(window);
}
