#pragma once
// An application with its sessions and its components controller in a fresh
// working folder, and the component table written as the configuration page
// writes it.
#include "appCore/kvApplication.h"
#include "components/appComponentsController.h"
#include "decoders/decodersRegistry.h"
#include "hardware/hwSetFactory.h"
#include "meteoSessions/sessionFactory.h"
#include "options/kvOptionsHolder.h"
#include "support/argumentList.h"
#include "support/workingFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kvTest {

struct componentRow_t {
    std::string typeId;
    std::string uid;
    std::string description;
};

class componentsAppTest : public ::testing::Test {
protected:
    void TearDown() override { app_.reset(); }

    // Options stored before the application starts, as a saved configuration;
    // with hardware sets, they are made from the stored set types.
    kvApp::kvApplication& makeApp(int sessions = 1,
                                  const std::vector<std::pair<std::string, std::string>>& texts = {},
                                  int hardwareSets = 0) {
        {
            kvOptions::kvOptionsHolder holder("app");
            holder.setLLong("app.meteosessions", sessions);
            holder.setLLong("app.hardwares", hardwareSets);
            for (const auto& [key, value] : texts)
                holder.setString(key, value, false);
            std::filesystem::create_directories("compTest");
            EXPECT_TRUE(holder.saveToFile("compTest/options.cfg"));
        }
        kvApp::kvApplication::startOptions_t options;
        options.sessionFactory = meteoSession::makeSessionFactory();
        decoders_ = withDecoders_ ? std::make_shared<zmDecoders::decodersRegistry>() : nullptr;
        const auto decoders = decoders_;
        options.decodersRegistry = decoders;
        options.componentsFactory = [this, decoders](kvApp::kvApplication& app) -> std::shared_ptr<kvApp::componentServices> {
            auto made = std::make_shared<comps::componentsController>(app, decoders.get());
            controller_ = made;
            return made;
        };
        if (hardwareSets > 0)
            options.hardwareFactory = hardware::makeHardwareSetFactory();
        options.fullStopLimitMs = 20000;
        app_ = std::make_unique<kvApp::kvApplication>("compTest", args_.argc(), args_.argv(), "run-1", options);
        return *app_;
    }

    comps::componentsController& controller() { return *controller_.lock(); }

    // Replaces the whole table and resyncs.
    void setRows(const std::vector<componentRow_t>& rows, bool resync = true) {
        auto options = app_->getOptions();
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string row = "appComps.cv." + std::to_string(i) + ".";
            options->setString(row + "compTypeId", rows[i].typeId, false);
            options->setString(row + "compUid", rows[i].uid, false);
            options->setString(row + "compDescr", rows[i].description, false);
        }
        options->setLLong("appComps.rows", static_cast<int64_t>(rows.size()));
        if (resync)
            controller().resyncComponents();
    }

    // Set before makeApp: the sessions get decoders from the registry.
    bool withDecoders_ = false;
    // The registry the application and its components controller were handed.
    std::shared_ptr<zmDecoders::decodersRegistry> decoders_;
    // The controller the application made, as the program entry keeps it.
    std::weak_ptr<comps::componentsController> controller_;
    workingFolder folder_{"kvComponentsTest"};
    argumentList args_;
    std::unique_ptr<kvApp::kvApplication> app_;
};

} // namespace kvTest
