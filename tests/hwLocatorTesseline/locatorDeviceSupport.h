#pragma once
// A hardware set whose locator is the tracking locator device, in an
// application that runs, connected to the loopback locator peer.
#include "hardware/hwTestSupport.h"
#include "locatorPeer.h"

#include "appCore/kvAppConfiguration.h"
#include "decoders/decodersRegistry.h"
#include "hwLocatorTesseline/hwLocatorTesseline.h"
#include "hwLocatorTesseline/locatorTcpClient.h"
#include "hwLocatorTesseline/stationDevices.h"
#include "meteoSessions/sessionFactory.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionsLinkedCollection.h"
#include "support/waitUntil.h"

#include <mutex>

namespace locatorTest {

// The station program's own device maker.
inline hardware::zmBaseStationHardware::devices_t
makeLocatorDevices(const std::string& type, const std::string& uid,
                   const std::weak_ptr<hardware::zmBaseStationHardware>& set) {
    return hardware::makeStationDevices(type, uid, set);
}

// Keeps every block the locator distributes.
struct blockCollector : kvBaseTypes::telemetryReceiver {
    int receiveTelemetry(const int8_t* bytes, uint32_t count,
                         kvBaseTypes::telemetryAttributes_t* attributes) override {
        std::lock_guard<std::mutex> lock(mutex);
        data.insert(data.end(), bytes, bytes + count);
        rate = attributes ? attributes->sampleRate : -1;
        return 0;
    }
    std::vector<int8_t> received() {
        std::lock_guard<std::mutex> lock(mutex);
        return data;
    }
    std::mutex mutex;
    std::vector<int8_t> data;
    int32_t rate = 0;
};

class locatorDeviceTest : public kvTest::hardwareAppTest {
protected:
    // The set "hw0" with the device; connected to the peer unless told
    // otherwise; with a meteo session linked to the set when asked.
    hardware::hwLocatorTesseline& start(bool toPeer = true, bool withSession = false) {
        storeOption("hw0.tunertype", std::string(hardware::hwLocatorTesseline::locatorTypeName));
        storeOption("hw0.tuneruid", std::string());
        storeOption("hw0.tunersearchsubnet", std::string("127.255.255.255"));
        if (toPeer) {
            storeOption("hw0.tcp.host", std::string("127.0.0.1"));
            storeOption("hw0.tcp.port", int64_t(peer.port()));
            storeOption("hw0.auth.key", std::string("peer-key"));
        }
        kvApp::kvApplication::startOptions_t options;
        options.hardwareFactory = hardware::makeHardwareSetFactory(makeLocatorDevices);
        if (withSession) {
            storeOption("app.meteosessions", int64_t(1));
            storeOption("msess0.hardware", std::string("hw0"));
            options.sessionFactory = meteoSession::makeSessionFactory();
            options.decodersRegistry = std::make_shared<zmDecoders::decodersRegistry>();
        }
        auto& app = startApp(std::move(options));
        app.run();
        device = std::dynamic_pointer_cast<hardware::hwLocatorTesseline>(set("hw0")->getLocator());
        EXPECT_TRUE(device);
        return *device;
    }
    bool online() {
        return kvTest::waitUntil([&] { return device->isOnline() && device->getTcpClient()->isCompleted(); },
                                 60);
    }
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> options() { return set("hw0")->getOptions(); }
    // The descriptor of one of the set's options.
    std::shared_ptr<kvOptions::kvOptionDescriptor> descriptor(const std::string& key) {
        auto descriptors = app_->getConfiguration()->getDescriptorsByUid("hw0", kvOptions::ownerHardware);
        if (!descriptors)
            return nullptr;
        auto lock = descriptors->lockRead();
        return descriptors->findByShortKey(key);
    }
    // Waits until the device reads what the peer now holds.
    template <class F> bool seen(F&& check) { return kvTest::waitUntil(std::forward<F>(check), 30); }

    void TearDown() override {
        device.reset();
        kvTest::hardwareAppTest::TearDown();
    }

    locatorPeer peer;
    std::shared_ptr<hardware::hwLocatorTesseline> device;
};

} // namespace locatorTest
