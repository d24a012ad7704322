/*
 * SetUp builds the application and its set and only then starts the application; a test adds hooks
 * to the set and passes log bytes to replay, which writes them to a file and has the set create a
 * simulator from it. Loading may still be going on when replay returns, so settledState waits for
 * it to end before a test judges the state or the error.
 */
#pragma once
// A running application with one hardware set whose components the test adds,
// and replays of files the test writes.
#include "hardware/hwTestSupport.h"
#include "hardware/simulating/simulators/simulatorBase.h"
#include "support/waitUntil.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kvTest {

class simulatorFixture : public hardwareAppTest {
protected:
    void SetUp() override {
        hardwareAppTest::SetUp();
        makeApp(0);
        hw = std::make_shared<hardware::zmBaseStationHardware>(0, "hw0", app_->getOptions(), *app_, makeNoDevices);
        hw->configure(hw);
        app_->run();
    }
    void TearDown() override {
        // The set was built with a reference to the application, so it has to go before the base
        // class takes the application down.
        hw.reset();
        hooks.clear();
        hardwareAppTest::TearDown();
    }

    std::shared_ptr<hookComponent> addHook(const std::string& id, const std::string& type) {
        auto hook = std::make_shared<hookComponent>(hw, id, type);
        hw->addComponent(hook);
        hooks.push_back(hook);
        return hook;
    }

    std::shared_ptr<simulator::simulatorBase> replay(const std::vector<uint8_t>& bytes,
                                                     const std::string& name = "replay.hwbl") {
        writeFileBytes(name, bytes);
        return hw->createSimulator(name);
    }

    static uint32_t errorOf(const simulator::simulatorBase& sim) {
        uint32_t progress = 0, error = 0;
        sim.getLoadStatus(progress, error);
        return error;
    }
    static float progressOf(const simulator::simulatorBase& sim) {
        uint32_t bits = 0, error = 0;
        sim.getLoadStatus(bits, error);
        // The load status carries the progress as the bit pattern of a float: 1.0f comes as
        // 0x3F800000, which a plain conversion would turn into 1065353216.
        float progress;
        std::memcpy(&progress, &bits, sizeof progress);
        return progress;
    }
    // The state once loading and linking are over.
    static int settledState(const simulator::simulatorBase& sim) {
        EXPECT_TRUE(waitUntil([&] { return sim.getState() != simulator::simulatorLoading; }));
        return sim.getState();
    }

    std::shared_ptr<hardware::zmBaseStationHardware> hw;
    std::vector<std::shared_ptr<hookComponent>> hooks;
};

} // namespace kvTest
