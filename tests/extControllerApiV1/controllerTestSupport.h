#pragma once
// The controller API tests' station: an application started with the
// program's own start options (its components factory lists the controller),
// sessions and hardware sets whose locators report themselves online, and
// the component table written as the configuration page writes it.
#include "appCore/configurationFile.h"
#include "appCore/kvApplication.h"
#include "archive/archiveHost.h"
#include "components/appComponentsController.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/hwSetFactory.h"
#include "options/kvOptionsHolder.h"
#include "programStart/programStart.h"
#include "support/argumentList.h"
#include "support/testLocator.h"
#include "support/workingFolder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace ctlTest {

class onlineLocator : public kvTest::testLocator {
public:
    using testLocator::testLocator;
    bool isOnline() const override { return true; }
};

inline hardware::zmBaseStationHardware::devices_t
onlineDevices(const std::string&, const std::string&, const std::weak_ptr<hardware::zmBaseStationHardware>& set) {
    return {nullptr, std::make_shared<onlineLocator>("loc0", set)};
}

struct componentRow_t {
    std::string typeId;
    std::string uid;
    std::string description;
};

inline std::string hexOf(const std::string& bytes) {
    std::string out;
    char digits[3];
    for (unsigned char c : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", c);
        out += digits;
    }
    return out;
}

class controllerAppTest : public ::testing::Test {
protected:
    static constexpr const char* appId = "ctlTest";

    void TearDown() override { app_.reset(); }

    kvApp::kvApplication& makeApp(int sessions, int hardwareSets,
                                  const std::vector<std::pair<std::string, std::string>>& texts = {}) {
        {
            kvOptions::kvOptionsHolder holder("app");
            holder.setLLong("app.meteosessions", sessions);
            holder.setLLong("app.hardwares", hardwareSets);
            for (const auto& [key, value] : texts)
                holder.setString(key, value, false);
            EXPECT_TRUE(kvApp::saveConfiguration(&holder, appId));
        }
        auto options = programStart::stationStartOptions(&hosts_);
        options.hardwareFactory = hardware::makeHardwareSetFactory(onlineDevices);
        options.audioFactory = nullptr;
        auto programComponents = options.componentsFactory;
        options.componentsFactory = [this, programComponents](kvApp::kvApplication& app) {
            auto made = programComponents(app);
            controller_ = std::dynamic_pointer_cast<comps::componentsController>(made);
            return made;
        };
        options.endWithoutSessions = false;
        options.fullStopLimitMs = 20000;
        app_ = std::make_unique<kvApp::kvApplication>(appId, args_.argc(), args_.argv(), "run-1", options);
        return *app_;
    }

    comps::componentsController& controller() { return *controller_.lock(); }

    // Replaces the whole component table and resyncs.
    void setRows(const std::vector<componentRow_t>& rows) {
        auto options = app_->getOptions();
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string row = "appComps.cv." + std::to_string(i) + ".";
            options->setString(row + "compTypeId", rows[i].typeId, false);
            options->setString(row + "compUid", rows[i].uid, false);
            options->setString(row + "compDescr", rows[i].description, false);
        }
        options->setLLong("appComps.rows", static_cast<int64_t>(rows.size()));
        controller().resyncComponents();
    }

    kvTest::workingFolder folder_{"kvExtCtlTest"};
    kvTest::argumentList args_;
    archive::stationHosts_t hosts_;
    std::weak_ptr<comps::componentsController> controller_;
    std::unique_ptr<kvApp::kvApplication> app_;
};

} // namespace ctlTest
