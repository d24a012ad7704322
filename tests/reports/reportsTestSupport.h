#pragma once
// The reports tests' application: formats (with test formats of their own),
// archive, one meteo session, the components and the reports controller, in a
// working folder of the test's own; sequences written into the options as the
// configuration pages write them.
#include "../archive/archiveTestSupport.h"
#include "appCore/kvApplication.h"
#include "appCore/reportServices.h"
#include "application/taskControl.h"
#include "components/appComponentsController.h"
#include "formats/formatBase.h"
#include "mailSender/mailSender.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/msStateControl/stateControllerFlyUp.h"
#include "options/kvOptionsHolder.h"
#include "programStart/reportsAppServices.h"
#include "reports/reportSequence.h"
#include "reports/reportsController.h"
#include "support/waitUntil.h"

#include <atomic>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace reportsTest {

// A format whose writer is a function of the test.
class testFormat : public formats::formatBase {
public:
    using writer_t = std::function<bool(std::iostream&, formats::fmtIOContext_t&)>;
    testFormat(std::shared_ptr<formats::fmtBasicInfo_t> info, writer_t writer)
        : info_(std::move(info)), writer_(std::move(writer)) {}
    bool saveToStreamDefault(std::iostream& out, formats::fmtIOContext_t& context) override {
        return writer_(out, context);
    }
    const formats::fmtBasicInfo_t& getBasicInfo() const override { return *info_; }

private:
    std::shared_ptr<formats::fmtBasicInfo_t> info_;
    writer_t writer_;
};

// The UTF-8 text the "test.ru" format writes.
inline const std::string russianText = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 ABC\r\n";
// The bytes of the binary "test.bin" format: a UTF-8 letter and two control bytes.
inline const std::string binaryBytes = std::string("\xD0\x96\x00\x01", 4);

struct elementRow_t {
    std::string uid;
    std::string type;
    std::string description;
};

class reportsApp : public archiveTest::archiveFolder {
protected:
    void TearDown() override {
        app_.reset();
        archiveFolder::TearDown();
    }

    kvApp::kvApplication& makeReportsApp(const std::vector<std::pair<std::string, std::string>>& texts = {}) {
        {
            kvOptions::kvOptionsHolder holder("app");
            holder.setString("app.arch.path", archiveDir.string(), false);
            for (const auto& [key, value] : texts)
                holder.setString(key, value, false);
            std::filesystem::create_directories("fmtTest");
            EXPECT_TRUE(holder.saveToFile("fmtTest/options.cfg"));
        }
        kvApp::kvApplication::startOptions_t options;
        options.endWithoutSessions = false;
        options.fullStopLimitMs = 20000;
        options.formatsFactory = formats_->factory();
        options.sessionFactory = meteoSession::makeSessionFactory();
        options.archiveFactory = archiveKeeper_->factory(formats_);
        auto components = std::make_shared<std::weak_ptr<comps::componentsController>>();
        options.componentsFactory = [this, components](kvApp::kvApplication& app) {
            auto made = std::make_shared<comps::componentsController>(app, nullptr);
            made->getFactory()->addEntry(comps::componentFactory::entryOf<mail::mailSender>());
            *components = made;
            components_ = made;
            return std::shared_ptr<kvApp::componentServices>(made);
        };
        reports::reportsHosts_t hosts{formats_, [components] { return components->lock(); }};
        options.reportsFactory = [this, hosts](kvApp::kvApplication& app,
                                               const reports::runServices_t& services) {
            auto made = std::make_shared<reports::reportsController>(programStart::reportsAppServicesOf(app),
                                                                     services, hosts);
            reports_ = made;
            return std::shared_ptr<kvApp::reportServices>(made);
        };
        app_ = std::make_unique<kvApp::kvApplication>("fmtTest", 1, argv_, "run-1", options);
        registerTestFormats();
        return *app_;
    }

    // A text format "test.<name>" whose writer reads its context.
    void addTestFormat(const std::string& id, int32_t text, testFormat::writer_t writer) {
        auto info = std::make_shared<formats::fmtBasicInfo_t>();
        info->id = id;
        info->name = id;
        info->className = "reportsTest::testFormat";
        info->extension = id.substr(5);
        info->canSave = true;
        info->textFormat = text;
        // The registry keeps the descriptor; its factory must not.
        info->factory = [weak = std::weak_ptr<formats::fmtBasicInfo_t>(info), writer] {
            return std::make_unique<testFormat>(weak.lock(), writer);
        };
        ASSERT_TRUE(registry().registerFormat(info));
    }

    void registerTestFormats() {
        auto add = [this](const std::string& id, int32_t text, std::function<bool(std::iostream&)> writer) {
            addTestFormat(id, text,
                          [writer](std::iostream& out, formats::fmtIOContext_t&) { return writer(out); });
        };
        add("test.abc", 1, [](std::iostream& out) { return !!out.write("ABC", 3); });
        add("test.ru", 1, [](std::iostream& out) {
            return !!out.write(russianText.data(), static_cast<std::streamsize>(russianText.size()));
        });
        add("test.bin", 0, [](std::iostream& out) {
            return !!out.write(binaryBytes.data(), static_cast<std::streamsize>(binaryBytes.size()));
        });
        add("test.fail", 1, [](std::iostream&) { return false; });
        add("test.count", 1, [this](std::iostream& out) {
            writes_.fetch_add(1);
            return !!out.write("N", 1);
        });
    }

    reports::reportsController& reports() { return *reports_.lock(); }
    std::shared_ptr<kvOptions::kvOptionsHolder> options() { return app_->getOptions(); }
    std::shared_ptr<meteoSession::MeteoSessionController> session() { return app_->getSession(0); }

    // Writes the sequence table's rows (uid, description), as the configuration page does.
    void setSequenceRows(const std::vector<std::pair<std::string, std::string>>& rows, bool resync = true) {
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string row = "repSequences.cv." + std::to_string(i) + ".";
            options()->setString(row + "seqUid", rows[i].first, false);
            options()->setString(row + "seqDescr", rows[i].second, false);
        }
        options()->setLLong("repSequences.rows", static_cast<int64_t>(rows.size()));
        if (resync)
            reports().resyncSequences(-1);
    }

    static std::string elementKey(const std::string& seq, const std::string& element,
                                  const std::string& key) {
        return "repSequences." + seq + ".steps." + element + "." + key;
    }

    // Writes a sequence's step or trigger table; the sequence resyncs when it exists.
    void setElementRows(const std::string& seq, bool steps, const std::vector<elementRow_t>& rows) {
        const std::string table =
            "repSequences." + seq + "." + (steps ? "repSequenceElements." : "repSequenceTriggers.");
        const char* uid = steps ? "elUid" : "trgUid";
        const char* type = steps ? "elType" : "trgType";
        const char* description = steps ? "elDescription" : "trgDescription";
        for (size_t i = 0; i < rows.size(); ++i) {
            const std::string row = table + "cv." + std::to_string(i) + ".";
            options()->setString(row + uid, rows[i].uid, false);
            options()->setString(row + type, rows[i].type, false);
            options()->setString(row + description, rows[i].description, false);
        }
        options()->setLLong(table + "rows", static_cast<int64_t>(rows.size()));
        if (auto sequence = reports().sequenceByUid(seq)) {
            if (steps)
                sequence->resyncSteps(-1);
            else
                sequence->resyncTriggers(-1);
        }
    }

    // One sequence with its steps; its options are written before the objects are made.
    void makeSequence(const std::string& seq, const std::string& description,
                      const std::vector<elementRow_t>& steps,
                      const std::vector<std::pair<std::string, std::string>>& texts = {}) {
        for (const auto& [key, value] : texts)
            options()->setString(key, value, false);
        setElementRows(seq, true, steps);
        setSequenceRows({{seq, description}});
    }

    void forceState(const std::string& id) {
        auto controller = session()->getStateController();
        ASSERT_TRUE(controller);
        controller->doSwitchToState(id, meteoSession::sessionStates::stateSrcOperator, true, nullptr);
        controller->runPendingActions(meteoSession::noLockHeld);
        ASSERT_EQ(controller->currentStateId(), id);
    }

    bool waitRunsEnded() {
        return kvTest::waitUntil([this] { return reports().activeRuns() == 0; }, 20);
    }

    std::weak_ptr<reports::reportsController> reports_;
    std::weak_ptr<comps::componentsController> components_;
    std::atomic<int> writes_{0};
};

} // namespace reportsTest
