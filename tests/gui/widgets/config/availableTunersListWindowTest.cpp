// The hardware selector over a tuner that reports what its search found:
// three lines and the pairing icon per device, rows kept by uid across
// refreshes, vanished devices dropped, pairing started on the selected row,
// and the uid handed back only by Select.
#include "gui/widgets/config/availableTunersListWindow.h"

#include "hardware/hwTunerBase.h"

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
#include "support/screenshotCheck.h"

namespace {

class foundTuner : public hardware::hwTunerBase {
public:
    explicit foundTuner(bool pairs) : hwTunerBase("t1", {}), pairs_(pairs) {}
    int getFoundDevicesCount() const override { return static_cast<int>(devices.size()); }
    hardware::tunerDeviceInfo_t getFoundDevice(int index) const override {
        return index >= 0 && index < static_cast<int>(devices.size()) ? devices[static_cast<size_t>(index)]
                                                                      : hardware::tunerDeviceInfo_t{};
    }
    int getPairingState(const std::string& uid) const override {
        const auto at = states.find(uid);
        return at == states.end() ? hardware::pairingUnpaired : at->second;
    }
    int startPairing(const std::string& uid) override {
        pairingRequests.push_back(uid);
        states[uid] = hardware::pairingPaired;
        return 0;
    }
    bool hasPairing() const override { return pairs_; }

    std::vector<hardware::tunerDeviceInfo_t> devices{{"B01", "10.0.0.7", "SN-0101", "Ostra SB", "2024-03"},
                                                     {"", "10.0.0.9", "SN-0000", "Nameless", ""},
                                                     {"B02", "10.0.0.8", "SN-0102", "Ostra SB", ""}};
    std::map<std::string, int> states;
    std::vector<std::string> pairingRequests;

private:
    const bool pairs_;
};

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

TEST(tunerSelector, TunerSelectorScreenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    auto tuner = std::make_shared<foundTuner>(true);
    tuner->states["B01"] = hardware::pairingPaired;
    availableTunersListWindow window(tuner, nullptr, availableTunersListWindow::modeSelector);
    EXPECT_TRUE(kvTest::checkScreenshot(window, "availableTunersListWindow"));
}
