#pragma once
// The session tables' tests: an application in a working folder of its own
// with one session (and, when asked, the formats and the archive), records
// fed as a decoder delivers them, and a watcher that answers modal dialogs.
#include "archive/archiveHost.h"
#include "formats/formatsHost.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/sessionTestSupport.h"
#include "support/modalWatcher.h"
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

// Every dialog a test does not wait for is a failure.
class modalWatcher : public kvTest::modalWatcher {
public:
    modalWatcher() : kvTest::modalWatcher(true) {}
};

// An application with one session; with formats the formats registry and the archive.
class sessionViewsTest : public kvTest::appFolderTest {
protected:
    std::shared_ptr<meteoSession::MeteoSessionController> startSession(bool withFormats = false) {
        if (withFormats) {
            hosts.formatsKeeper = std::make_shared<formats::formatsHostKeeper>();
            hosts.archiveKeeper = std::make_shared<archive::archiveHostKeeper>();
            formatsFactory = hosts.formatsKeeper->factory();
            archiveFactory = hosts.archiveKeeper->factory(hosts.formatsKeeper);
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
    // The hosts the views get (with formats), as the program entry hands them on.
    archive::stationHosts_t hosts;
};

} // namespace telemetryViewsTest

#include "formats/fmtIOContext.h"
#include "gui/guiUtils/msgBox.h"
#include "support/dialogButtons.h"
#include "support/fileDialogs.h"

#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>

namespace telemetryViewsTest {

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void writeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// The texts of a dialog's labels, joined by new lines.
inline QString labelTexts(QWidget& dialog) {
    QStringList texts;
    for (auto* label : dialog.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    return texts.join('\n');
}

// Answers a file dialog with a path, as an operator typing it would.
inline modalWatcher::handler_t chooseFile(const std::filesystem::path& path, QString* filters = nullptr) {
    return [path, filters](QWidget& dialog) {
        auto* files = qobject_cast<QFileDialog*>(&dialog);
        if (!files) {
            ADD_FAILURE() << "not a file dialog: " << dialog.metaObject()->className();
            dialog.close();
            return;
        }
        if (filters)
            *filters = files->nameFilters().join(";;");
        // Accepted later, from the event loop: the dialog may open a question of
        // its own, which the watcher must be free to answer.
        kvTest::chooseAndAcceptLater(*files, QString::fromStdString(path.string()));
    };
}

inline modalWatcher::handler_t cancelDialog() {
    return [](QWidget& dialog) {
        if (auto* d = qobject_cast<QDialog*>(&dialog))
            d->reject();
        else
            dialog.close();
    };
}

// Keeps the texts of the program's message box and clicks one of its buttons.
inline modalWatcher::handler_t answerBox(QString* text, const QString& button = "Ok") {
    return [text, button](QWidget& dialog) {
        if (text)
            *text = labelTexts(dialog);
        QPushButton* push = kvTest::buttonNamed(dialog, button);
        if (!push) {
            ADD_FAILURE() << button.toStdString() << " among " << kvTest::buttonTexts(dialog).join(", ").toStdString();
            dialog.close();
            return;
        }
        push->click();
    };
}

// A format of the tests: writes the record count of the data it is given, the
// context's mode and configuration, or fails with an error text.
class testFormat : public formats::formatBase {
public:
    explicit testFormat(std::shared_ptr<formats::fmtBasicInfo_t> info, bool fails = false)
        : info_(std::move(info)), fails_(fails) {}
    bool saveToStreamDefault(std::iostream& out, formats::fmtIOContext_t& context) override {
        if (fails_) {
            context.setError("the disk says no");
            return false;
        }
        const auto& data = context.getTelemetryData();
        out << "records=" << (data ? recordCount(*data) : 0) << " mode=" << context.getIOMode()
            << " config=" << context.getConfigId();
        return true;
    }
    const formats::fmtBasicInfo_t& getBasicInfo() const override { return *info_; }

private:
    std::shared_ptr<formats::fmtBasicInfo_t> info_;
    bool fails_;
};

// Registers a test format with the id, name and extension.
inline std::shared_ptr<formats::fmtBasicInfo_t>
registerTestFormat(formats::formatsFactory& registry, const std::string& id, const std::string& name,
                   int32_t textFormat, bool canSave = true, bool viaArchiver = false, bool fails = false) {
    auto info = std::make_shared<formats::fmtBasicInfo_t>();
    info->id = id;
    info->name = name;
    info->className = "testFormat";
    info->extension = id;
    info->canSave = canSave;
    info->textFormat = textFormat;
    info->exportViaArchiver = viaArchiver;
    std::weak_ptr<formats::fmtBasicInfo_t> self = info;
    info->factory = [self, fails]() -> std::unique_ptr<formats::formatBase> {
        return std::make_unique<testFormat>(self.lock(), fails);
    };
    EXPECT_TRUE(registry.registerFormat(info)) << id;
    return info;
}

} // namespace telemetryViewsTest
