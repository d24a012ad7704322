#pragma once
// Hardware sets for the tests: a tuner with one channel that answers like a
// tuned receiver and replays what it is handed, the device maker that makes
// it for the type "testTuner", a component with the replay hook, and an
// application in a fresh working folder with as many sets as asked.
#include "appCore/configurationFile.h"
#include "appCore/kvApplication.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/hwComponents/hwComponentTypes.h"
#include "hardware/hwSetFactory.h"
#include "hardware/hwTunerBase.h"
#include "hardware/hwlogTestSupport.h"
#include "options/kvOptionsHolder.h"
#include "support/argumentList.h"
#include "support/workingFolder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace kvTest {

inline constexpr const char* testTunerType = "testTuner";

// A hardware component with the replay hook that keeps what it is handed.
class hookComponent : public hardware::hwComponentBase, public recordingComponent {
public:
    hookComponent(std::weak_ptr<hardware::zmBaseStationHardware> set, const std::string& id,
                  const std::string& type)
        : hardware::hwComponentBase(std::move(set), id, type), recordingComponent(id, type) {}
    void pollStatus() override { ++polls; }
    std::atomic<int> polls{0};
};

// Tuned to 403 MHz at -80 dBm; replayed telemetry goes to its receivers.
class testChannel : public hardware::hwTunerChannelBase, public hookComponent {
public:
    testChannel(std::weak_ptr<hardware::zmBaseStationHardware> set, hardware::hwTunerBase* tuner)
        : hardware::hwTunerChannelBase(tuner),
          hookComponent(std::move(set), "channel-0", hardware::componentTypeTunerChannel) {
        storeFrequency({403.0e6, true});
        storeSignalLevel({-80.0f, true});
    }
    void simulateMessage(uint32_t kind, const void* data, size_t size) override {
        recordingComponent::simulateMessage(kind, data, size);
        if (kind == 1)
            deliverTelemetry(static_cast<const int8_t*>(data), static_cast<uint32_t>(size));
    }
    using hardware::hwTunerChannelBase::storeFrequency;
    using hardware::hwTunerChannelBase::storeSignalLevel;
};

class testTuner : public hardware::hwTunerBase {
public:
    using hardware::hwTunerBase::hwTunerBase;
    dt::trString getDescription() const override { return dt::trString("Test tuner"); }
    std::shared_ptr<hardware::hwTunerChannelBase> getChannel(int index) override {
        return index == 0 ? channel : nullptr;
    }
    int getChannelsCount() const override { return 1; }
    kvBaseTypes::validatableValue<bool> getPowerState() const override { return {true, powered.load()}; }
    void setPowerOffLock(int value) override { powerOffLock = value; }

    std::shared_ptr<testChannel> channel;
    std::atomic<bool> powered{false};
    std::atomic<int> powerOffLock{-1};
};

inline hardware::zmBaseStationHardware::devices_t
makeTestDevices(const std::string& type, const std::string& uid,
                const std::weak_ptr<hardware::zmBaseStationHardware>& set) {
    if (type != testTunerType)
        return {};
    auto tuner = std::make_shared<testTuner>(uid, set);
    tuner->channel = std::make_shared<testChannel>(set, tuner.get());
    if (auto s = set.lock())
        s->addComponent(tuner->channel);
    return {tuner, nullptr};
}

// For a set that must hold only what the test puts in it: the known type's
// base-station tuner would bring its channel and start its network search.
inline hardware::zmBaseStationHardware::devices_t makeNoDevices(const std::string&, const std::string&,
                                                                const std::weak_ptr<hardware::zmBaseStationHardware>&) {
    return {};
}

inline std::shared_ptr<testTuner> tunerOf(const hardware::zmBaseStationHardware& set) {
    return std::dynamic_pointer_cast<testTuner>(set.getTuner());
}

// Every test runs in its own working folder, where the application keeps its
// files and the sets their logs.
class hardwareAppTest : public ::testing::Test {
protected:
    static constexpr const char* appId = "hwTest";

    void TearDown() override { app_.reset(); }

    // Stored before the application starts, as the options file would hold them.
    void storeOption(const std::string& key, const std::string& value) {
        stored_->setString(key, value, false);
    }
    void storeOption(const std::string& key, int64_t value) { stored_->setLLong(key, value); }

    // sets hardware sets with the test tuner unless a set's type is stored.
    kvApp::kvApplication& makeApp(int sets, kvApp::kvApplication::startOptions_t options = {},
                                  std::vector<std::string> args = {}) {
        stored_->setLLong("app.hardwares", sets);
        for (int i = 0; i < sets; ++i) {
            std::string type;
            if (!stored_->getString("hw" + std::to_string(i) + ".tunertype", type))
                stored_->setString("hw" + std::to_string(i) + ".tunertype", testTunerType, false);
        }
        if (!options.hardwareFactory)
            options.hardwareFactory = hardware::makeHardwareSetFactory(makeTestDevices);
        return startApp(std::move(options), std::move(args));
    }

    // With the stored options as they are.
    kvApp::kvApplication& startApp(kvApp::kvApplication::startOptions_t options,
                                   std::vector<std::string> args = {}) {
        app_.reset();
        kvApp::saveConfiguration(stored_.get(), appId);
        args_.assign(std::move(args));
        options.endWithoutSessions = false;
        options.fullStopLimitMs = 20000;
        app_ = std::make_unique<kvApp::kvApplication>(appId, args_.argc(), args_.argv(), "run-7",
                                                      std::move(options));
        return *app_;
    }

    std::shared_ptr<hardware::zmBaseStationHardware> set(const std::string& uid) const {
        return app_->findHardware(uid);
    }

    workingFolder folder_{"kvHardwareTest"};
    std::shared_ptr<kvOptions::kvOptionsHolder> stored_ = std::make_shared<kvOptions::kvOptionsHolder>("app");
    argumentList args_;
    std::unique_ptr<kvApp::kvApplication> app_;
};

} // namespace kvTest
