#pragma once
// The session tables' tests: an application in a working folder of its own
// with one session (and, when asked, the formats and the archive), records
// fed as a decoder delivers them, and a watcher that answers modal dialogs.
#include "archive/archiveHost.h"
#include "formats/formatsHost.h"
#include "meteoSessions/MeteoSessionController.h"
#include "meteoSessions/dataContainers/telemetryDataClass.h"
#include "meteoSessions/sessionTestSupport.h"
#include "support/waitUntil.h"
#include "utilities/dataLocks.h"

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace telemetryViewsTest {

// One record of a decoder: a position near the station and sensor values;
// temperature 21.25 unless given.
inline kvBaseTypes::zmTelemetryRecordStruct decodedRecord(int second, double temperature = 21.25) {
    auto record = kvTest::makeRecord(1000.0 + second);
    record.humiTemp.temperatureNoRadCorr = temperature;
    return record;
}

// Feeds count records from a worker thread, as the decoder does.
inline void feed(meteoSession::MeteoSessionController& session, int first, int count) {
    std::thread worker([&] {
        for (int i = first; i < first + count; ++i) {
            auto record = decodedRecord(i);
            kvBaseTypes::telemetryAttributes_t attributes{48000, 0, 0};
            session.collectDecodedData(record, &attributes);
        }
    });
    worker.join();
}

inline size_t recordCount(const meteoSession::telemetryDataClass& table) {
    const auto lock = table.lockRead();
    return table.recordCount();
}

inline void addDataLock(meteoSession::telemetryDataClass& table, int32_t toIndex) {
    kvBaseTypes::dataLock_t lock;
    lock.setLockType(kvBaseTypes::dataLock_t::lockToPoint);
    lock.setToIndex(toIndex);
    lock.setComment("checked");
    table.addDataLock(lock, meteoSession::noLockHeld);
}

// Calls one handler per modal dialog that opens, in order; polls, since the
// dialogs open inside the handlers under test.
class modalWatcher {
public:
    using handler_t = std::function<void(QWidget&)>;

    modalWatcher() {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }
    void expect(handler_t handler) { handlers_.push_back(std::move(handler)); }
    const std::vector<std::string>& seen() const { return seen_; }
    bool allHandled() const { return handlers_.empty(); }

private:
    void poll() {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || modal == last_.data() || !modal->isVisible())
            return;
        last_ = modal;
        seen_.emplace_back(modal->metaObject()->className());
        if (handlers_.empty()) {
            modal->close(); // an unexpected dialog must not hang the test
            return;
        }
        const handler_t handler = std::move(handlers_.front());
        handlers_.pop_front();
        handler(*modal);
    }

    QTimer timer_;
    QPointer<QWidget> last_;
    std::deque<handler_t> handlers_;
    std::vector<std::string> seen_;
};

// An application with one session; with formats the formats registry and the archive.
class sessionViewsTest : public kvTest::appFolderTest {
protected:
    std::shared_ptr<meteoSession::MeteoSessionController> startSession(bool withFormats = false) {
        if (withFormats) {
            formatsFactory = formats::makeFormatsHost;
            archiveFactory = archive::makeArchiveHost;
        }
        auto& app = makeApp();
        EXPECT_EQ(app.sessionsCount(), 1u);
        session = app.getSession(0);
        table = session ? session->getTelemetryData() : nullptr;
        return session;
    }
    void TearDown() override {
        table.reset();
        session.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        appFolderTest::TearDown();
    }

    std::shared_ptr<meteoSession::MeteoSessionController> session;
    std::shared_ptr<meteoSession::telemetryDataClass> table;
};

} // namespace telemetryViewsTest
