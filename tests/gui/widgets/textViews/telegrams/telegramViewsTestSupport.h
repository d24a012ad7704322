#pragma once
// The telegram views' tests: annotated streams written by the formats' own
// telegram writer, an application in a working folder of its own with the
// formats registry and one session, a format of the tests that writes the
// session's record count as an annotated telegram, and the session's table
// filled with a flight through the standard atmosphere.
#include "archive/archiveHost.h"
#include "formats/fmtIOContext.h"
#include "formats/formatBase.h"
#include "formats/formatsHost.h"
#include "formats/telegramTextWriter.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/sessionTestSupport.h"
#include "options/kvOptionsLinkedCollection.h"
#include "support/soundingFlight.h"
#include "support/waitUntil.h"

#include <QApplication>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

namespace telegramViewsTest {

// An annotated stream as the format writers make it.
class annotated {
public:
    annotated() : writer_(&out_) { writer_.setDescriptions(true); }
    annotated& heading(int level, const std::string& text, formats::telegramGroupLink_t link = {}) {
        writer_.writeDescription(level, text, link);
        return *this;
    }
    // A group without value; then the separator the writers put after it.
    annotated& group(const std::string& text, const std::string& description = "a group",
                     formats::telegramGroupLink_t link = {}) {
        writer_.writeGroup(text, description, 0, -2, link);
        writer_.nextGroup();
        return *this;
    }
    annotated& valued(const std::string& text, const std::string& description, double value, int decimals,
                      formats::telegramGroupLink_t link = {}) {
        writer_.writeGroup(text, description, value, decimals, link);
        writer_.nextGroup();
        return *this;
    }
    annotated& raw(const std::string& bytes) {
        out_.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return *this;
    }
    annotated& finishPart() {
        writer_.finishPart();
        return *this;
    }
    std::string bytes() const { return out_.str(); }

private:
    std::stringstream out_;
    formats::telegramTextWriter writer_;
};

inline std::stringstream streamOf(const std::string& bytes) {
    return std::stringstream(bytes, std::ios::in | std::ios::out | std::ios::binary);
}

// What a format of the tests does when it writes.
struct testFormatBehaviour {
    std::atomic<int> writes{0};
    std::atomic<bool> fails{false};
    std::atomic<int> resultCode{0};
    // Written before the telegram; set before the viewer forms.
    std::string lead;
};

// A text format of the tests: the record count of the session's table as a
// telegram with a part heading and a group linked to the temperature points.
class countFormat : public formats::formatBase {
public:
    countFormat(std::shared_ptr<formats::fmtBasicInfo_t> info, std::shared_ptr<testFormatBehaviour> behaviour)
        : info_(std::move(info)), behaviour_(std::move(behaviour)) {}

    bool saveToStreamDefault(std::iostream& out, formats::fmtIOContext_t& context) override {
        ++behaviour_->writes;
        context.setResultCode(behaviour_->resultCode);
        if (behaviour_->fails) {
            context.setError("the writer says no");
            return false;
        }
        size_t count = 0;
        if (const auto& data = context.getTelemetryData()) {
            const auto lock = data->lockRead();
            count = data->recordCount();
        }
        out << behaviour_->lead;
        formats::telegramTextWriter writer(&out);
        writer.setDescriptions(context.withDescriptions());
        writer.writeDescription(0, "Part A");
        writer.writeGroup("COUNT", "Records", 0, -2);
        writer.nextGroup();
        writer.writeDescription(1, "Temperature point", {1, 0});
        writer.writeGroup("N" + std::to_string(count), "Number of records: %1", static_cast<double>(count),
                          0);
        writer.nextGroup();
        writer.writeGroup("C" + context.getConfigId(), "Configuration", 0, -2);
        writer.finishPart();
        return true;
    }
    const formats::fmtBasicInfo_t& getBasicInfo() const override { return *info_; }

private:
    std::shared_ptr<formats::fmtBasicInfo_t> info_;
    std::shared_ptr<testFormatBehaviour> behaviour_;
};

// Registers the format of the tests under the id.
inline std::shared_ptr<formats::fmtBasicInfo_t>
registerCountFormat(formats::formatsFactory& registry, const std::string& id,
                    std::shared_ptr<testFormatBehaviour> behaviour, int32_t textFormat = 1,
                    bool descriptions = true) {
    auto info = std::make_shared<formats::fmtBasicInfo_t>();
    info->id = id;
    info->name = "Count " + id;
    info->className = "countFormat";
    info->extension = id;
    info->canSave = true;
    info->textFormat = textFormat;
    info->descriptionsSupported = descriptions;
    std::weak_ptr<formats::fmtBasicInfo_t> self = info;
    info->factory = [self, behaviour]() -> std::unique_ptr<formats::formatBase> {
        return std::make_unique<countFormat>(self.lock(), behaviour);
    };
    EXPECT_TRUE(registry.registerFormat(info)) << id;
    return info;
}

// Appends records of the standard-atmosphere flight to the table, as a decoder's session would.
inline void appendFlight(meteoSession::telemetryDataClass& table, int first, int count,
                         const soundingTest::flight_t& flight = {}) {
    auto lock = table.lockWrite();
    for (int i = first; i < first + count; ++i)
        table.appendRecord(soundingTest::recordAt(flight, static_cast<double>(i)), &lock);
}

// The session's table as a flight leaves it: the sounding's attributes and
// count records from the launch on.
inline void fillFlight(meteoSession::telemetryDataClass& table, int count,
                       const soundingTest::flight_t& flight) {
    table.setOptions(soundingTest::makeAttributes(flight), meteoSession::noLockHeld);
    appendFlight(table, 0, count, flight);
    auto lock = table.lockWrite();
    table.startIndex(0, &lock);
}

// Processes events until pred holds (bounded).
inline bool processUntil(const std::function<bool()>& pred, int seconds = 20) {
    return kvTest::waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return pred();
        },
        seconds);
}

// The application with the formats registry and one session.
class telegramViewsFixture : public kvTest::appFolderTest {
protected:
    void SetUp() override {
        hosts.formatsKeeper = std::make_shared<formats::formatsHostKeeper>();
        formatsFactory = hosts.formatsKeeper->factory();
        auto& app = makeApp();
        ASSERT_EQ(app.sessionsCount(), 1u);
        session = app.getSession(0);
        ASSERT_TRUE(session);
        table = session->getTelemetryData();
        host = hosts.formats().get();
        ASSERT_NE(host, nullptr);
        behaviour = std::make_shared<testFormatBehaviour>();
        registerCountFormat(host->registry(), "cnt", behaviour);
    }
    void TearDown() override {
        table.reset();
        session.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        appFolderTest::TearDown();
    }
    kvOptions::kvOptionsLinkedCollection& sessionOptions() { return *session->getOptions(); }

    std::shared_ptr<meteoSession::MeteoSessionController> session;
    std::shared_ptr<meteoSession::telemetryDataClass> table;
    formats::formatsHost* host = nullptr;
    // The hosts the views get, as the program entry hands them on.
    archive::stationHosts_t hosts;
    std::shared_ptr<testFormatBehaviour> behaviour;
};

} // namespace telegramViewsTest
