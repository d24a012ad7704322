#pragma once
// The main window over an application whose one session is linked to a
// hardware set with the tracking locator device, connected to the loopback
// locator peer; the Fly pane selected.
#include "gui/mainWindow/mainWindowTestSupport.h"
#include "hwLocatorTesseline/locatorPeer.h"

#include "gui/mainWindow/flyPageWidgets.h"
#include "gui/mainWindow/mainInterfaceMSessionLinkedWidgets.h"
#include "hardware/hwBaseStationHardware.h"
#include "hwLocatorTesseline/hwLocatorTesseline.h"
#include "hwLocatorTesseline/locatorTcpClient.h"
#include "hwLocatorTesseline/stationDevices.h"
#include "hardware/hwSetFactory.h"

#include <QCoreApplication>
#include <QPushButton>

namespace kvTest {

class flyPageLocatorTest : public mainWindowTest {
protected:
    void TearDown() override {
        device.reset();
        mainWindowTest::TearDown();
    }

    // extra: further options the application starts with.
    mainWindowWidget& openWithLocator(const std::function<void(kvOptions::kvOptionsHolder&)>& extra = {}) {
        hardwareFactory = hardware::makeHardwareSetFactory(hardware::makeStationDevices);
        configure([&](kvOptions::kvOptionsHolder& holder) {
            windowed(holder);
            holder.setBool("app.gui.addFlyPage", true, false);
            holder.setLLong("app.hardwares", 1);
            holder.setString("hw0.tunertype", hardware::hwLocatorTesseline::locatorTypeName, false);
            holder.setString("hw0.tuneruid", "", false);
            holder.setString("hw0.tunersearchsubnet", "127.255.255.255", false);
            holder.setString("hw0.tcp.host", "127.0.0.1", false);
            holder.setLLong("hw0.tcp.port", peer.port());
            holder.setString("hw0.auth.key", "peer-key", false);
            holder.setString("msess0.hardware", "hw0", false);
            holder.setLLong("msess0.tunerchannel", 0);
            if (extra)
                extra(holder);
        });
        auto& window = open();
        device = std::dynamic_pointer_cast<hardware::hwLocatorTesseline>(app_->findHardware("hw0")->getLocator());
        for (const auto& pane : window.panes())
            if (pane.title == QCoreApplication::translate("flyPane", "Fly"))
                pane.button->click();
        return window;
    }
    bool online() {
        return device && processUntil([&] { return device->isOnline() && device->getTcpClient()->isCompleted(); },
                                      60);
    }
    mainInterfaceMSessionLinkedWidgets& set() { return *controller_->mainWindow()->sessionWidgets().front(); }
    flyPageWidgets& fly() { return *set().flyPanel(); }
    // Waits, serving the window, until the device reads what the peer now holds.
    bool seen(const std::function<bool()>& check) { return processUntil(check, 30); }

    locatorTest::locatorPeer peer;
    std::shared_ptr<hardware::hwLocatorTesseline> device;
};

} // namespace kvTest
