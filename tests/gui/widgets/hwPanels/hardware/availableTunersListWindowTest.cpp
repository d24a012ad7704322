// The hardware selector over a tuner that reports what its search found:
// three lines and the pairing icon per device, rows kept by uid across
// refreshes, vanished devices dropped, pairing started on the selected row,
// and the uid handed back only by Select.
#include "gui/widgets/hwPanels/hardware/availableTunersListWindow.h"

#include "foundTuner.h"

#include <QAction>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QToolBar>
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "support/modalWatcher.h"
#include "support/windowShots.h"

using kvTest::foundTuner;

namespace {

QImage iconImage(const QIcon& icon) {
    return icon.pixmap(32, 32).toImage();
}

} // namespace

TEST(tunerSelector, DevicesAreListedInThreeLinesAndFollowTheSearch) {
    auto tuner = std::make_shared<foundTuner>(true);
    availableTunersListWindow window(tuner, nullptr, availableTunersListWindow::modeSelector);
    EXPECT_EQ(window.windowTitle(), "Hardware selector");
    ASSERT_EQ(window.deviceList()->count(), 2) << "a device without uid gets no row";
    EXPECT_EQ(window.deviceList()->item(0)->text(),
              "Ostra SB  Address: 10.0.0.7 Unpaired\nSerial:SN-0101  Manufactured: 2024-03\nUID:B01");
    EXPECT_EQ(window.deviceList()->item(1)->text(),
              "Ostra SB  Address: 10.0.0.8 Unpaired\nSerial:SN-0102\nUID:B02");
    EXPECT_TRUE(window.deviceList()->item(0)->isSelected()) << "the first row when none was selected";
    EXPECT_EQ(window.deviceList()->item(0)->sizeHint(), QSize(600, 65));

    QListWidgetItem* second = window.deviceList()->item(1);
    window.deviceList()->clearSelection();
    second->setSelected(true);
    ASSERT_NE(window.pairAction(), nullptr);
    window.pairAction()->trigger();
    EXPECT_EQ(tuner->pairingRequests, std::vector<std::string>{"B02"});
    window.refreshList();
    EXPECT_EQ(window.deviceList()->item(1), second) << "the row is kept by its uid";
    EXPECT_TRUE(second->text().startsWith("Ostra SB  Address: 10.0.0.8 Paired\n"));
    EXPECT_EQ(iconImage(second->icon()), iconImage(QIcon(":/images/paired512.png")));
    EXPECT_EQ(iconImage(window.deviceList()->item(0)->icon()), iconImage(QIcon(":/images/unpaired512.png")));
    EXPECT_NE(iconImage(QIcon(":/images/paired512.png")), iconImage(QIcon(":/images/unpaired512.png")));

    tuner->devices.erase(tuner->devices.begin()); // the first board went silent
    window.refreshList();
    ASSERT_EQ(window.deviceList()->count(), 1);
    EXPECT_TRUE(window.deviceList()->item(0)->text().endsWith("UID:B02"));
}

TEST(tunerSelector, ATunerThatDoesNotPairHasNoToolBarAndNoState) {
    auto tuner = std::make_shared<foundTuner>(false);
    availableTunersListWindow window(tuner, nullptr, availableTunersListWindow::modeSelector);
    EXPECT_EQ(window.pairAction(), nullptr);
    EXPECT_TRUE(window.findChildren<QToolBar*>().isEmpty());
    EXPECT_TRUE(window.deviceList()->item(0)->text().startsWith("Ostra SB  Address: 10.0.0.7 \n"));
}

TEST(tunerSelector, OnlySelectHandsBackTheUid) {
    auto tuner = std::make_shared<foundTuner>(true);
    kvTest::modalWatcher watcher(true);
    watcher.expect([](QWidget& w) {
        auto& window = static_cast<availableTunersListWindow&>(w);
        window.deviceList()->clearSelection();
        window.deviceList()->item(1)->setSelected(true);
        window.selectButton()->click();
    });
    EXPECT_EQ(availableTunersListWindow::selectTuner(tuner, availableTunersListWindow::modeSelector), "B02");
    watcher.expect([](QWidget& w) { static_cast<availableTunersListWindow&>(w).cancelButton()->click(); });
    EXPECT_EQ(availableTunersListWindow::selectTuner(tuner, availableTunersListWindow::modeSelector), "");
    watcher.expect([](QWidget& w) {
        auto& window = static_cast<availableTunersListWindow&>(w);
        window.deviceList()->clearSelection();
        window.selectButton()->click();
    });
    EXPECT_EQ(availableTunersListWindow::selectTuner(tuner, availableTunersListWindow::modeSelector), "")
        << "nothing selected";
    QStringList texts;
    watcher.expect([&](QWidget& box) {
        for (auto* label : box.findChildren<QLabel*>())
            texts << label->text();
        box.close();
    });
    EXPECT_EQ(availableTunersListWindow::selectTuner(nullptr, availableTunersListWindow::modeSelector), "");
    EXPECT_TRUE(texts.contains("Empty tuner!"));
    EXPECT_TRUE(watcher.allHandled());
}

TEST(availableTunersListWindowShots, InBothLanguagesScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    auto tuner = std::make_shared<foundTuner>(true);
    tuner->states["B01"] = hardware::pairingPaired;
    kvTest::shootInBothLanguages({"availableTunersListWindow", [tuner] {
                                      return std::make_unique<availableTunersListWindow>(
                                          tuner, nullptr, availableTunersListWindow::modeSelector);
                                  }});
}
