// The data lock dialog over a real session's telemetry table with a few
// synthetic records: new locks as the table merges or appends them, editing a
// lock, cancelling, the bars that keep the range ordered, the point texts and
// the sessions that get no dialog.
#include "gui/widgets/config/dataLockManualAddDialog.h"

#include "appCore/kvApplication.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/sessionTestSupport.h"
#include "options/kvOptionsHolder.h"
#include "support/modalWatcher.h"
#include "support/russianTranslation.h"
#include "support/screenshotCheck.h"
#include "utilities/dataLocks.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using kvBaseTypes::dataLock_t;

// What the dialog shows and holds, found by type in the order it builds them.
struct dialogParts {
    explicit dialogParts(QWidget& dialog) {
        description = dialog.findChild<QLineEdit*>();
        type = dialog.findChild<QComboBox*>();
        // The dialog's own bars: its type box's list has bars of its own.
        const auto bars = dialog.findChildren<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly);
        if (bars.size() == 2) {
            from = bars[0];
            to = bars[1];
        }
        for (auto* button : dialog.findChildren<QPushButton*>())
            (button->text() == "OK" ? ok : cancel) = button;
        // Captions of the description, the type and the from bar, the from
        // point, the caption of the to bar, the to point.
        const auto labels = dialog.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly);
        if (labels.size() == 6) {
            fromLabel = labels[3];
            toLabel = labels[5];
        }
    }
    bool complete() const {
        return description && type && from && to && ok && cancel && fromLabel && toLabel;
    }

    QLineEdit* description = nullptr;
    QComboBox* type = nullptr;
    QScrollBar* from = nullptr;
    QScrollBar* to = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;
    QLabel* fromLabel = nullptr;
    QLabel* toLabel = nullptr;
};

dataLock_t makeLock(int32_t type, int32_t from, int32_t to, const std::string& description) {
    dataLock_t lock;
    lock.setLockType(type);
    lock.setFromIndex(from);
    lock.setToIndex(to);
    lock.setDescription(dt::trString(description));
    lock.setComment("earlier");
    return lock;
}

class dataLockDialog : public kvTest::appFolderTest {
protected:
    // Record i: height 500 m * i, pressure 1000 - 50 * i hPa; record 2 has no
    // valid filtered height.
    void startSession(int records) {
        auto& app = makeApp();
        ASSERT_EQ(app.sessionsCount(), 1u);
        session = app.getSession(0);
        ASSERT_TRUE(session);
        table = session->getTelemetryData();
        ASSERT_TRUE(table);
        appendRecords(0, records);
    }
    void appendRecords(int first, int count) {
        for (int i = first; i < first + count; ++i) {
            auto record = kvTest::makeRecord(1000.0 + i);
            record.coordFilt.geopotentialHeight = 500.0 * i;
            record.coordFilt.geopotentialHeightValid = i != 2;
            record.pressureCalc = 1000.0 - 50.0 * i;
            record.pressureCalcValid = true;
            table->appendRecord(record, meteoSession::noLockHeld);
        }
    }
    void setOperator(const std::string& id) {
        auto options = app_->getOptions();
        options->setString(options->getName() + ".operator.id", id, false);
    }
    std::vector<dataLock_t> locks() const {
        std::vector<dataLock_t> out;
        dataLock_t lock;
        for (size_t n = 0; n < 16 && table->getDataLock(n, lock, meteoSession::noLockHeld); ++n)
            out.push_back(lock);
        return out;
    }
    // Runs the dialog; the handler sees it open and ends it.
    bool run(int lockRow, std::function<void(QDialog&, dialogParts&)> handler) {
        kvTest::modalWatcher watcher(true);
        watcher.expect([&](QWidget& widget) {
            auto& dialog = static_cast<QDialog&>(widget);
            title = dialog.windowTitle();
            dialogParts parts(dialog);
            if (!parts.complete()) {
                ADD_FAILURE() << "dialog parts missing in " << widget.metaObject()->className();
                dialog.close();
                return;
            }
            handler(dialog, parts);
        });
        const bool result = dataLockManualAddDialog::runForSession(session, lockRow, nullptr);
        EXPECT_TRUE(watcher.allHandled()) << "no dialog was shown";
        return result;
    }
    void TearDown() override {
        table.reset();
        session.reset();
        appFolderTest::TearDown();
    }

    std::shared_ptr<meteoSession::MeteoSessionController> session;
    std::shared_ptr<meteoSession::telemetryDataClass> table;
    QString title;
};

TEST_F(dataLockDialog, NewLockTakesDescriptionRangeTypeAndOperator) {
    startSession(5);
    const struct {
        int typeIndex;
        int from;
        int to;
        const char* operatorId; // nullptr: no such option
        int32_t storedType;
    } cases[] = {
        // "to point": the from bar is disabled, its value is stored all the same.
        {0, 1, 2, "op-7", dataLock_t::lockToPoint},
        {1, 1, 3, nullptr, dataLock_t::lockFromPointToPoint},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typeIndex);
        table->clearDataLocks(meteoSession::noLockHeld);
        if (c.operatorId)
            setOperator(c.operatorId);
        else
            app_->getOptions()->remove(app_->getOptions()->getName() + ".operator.id");
        const bool accepted = run(-1, [&](QDialog&, dialogParts& parts) {
            EXPECT_TRUE(parts.ok->isDefault());
            parts.description->setText("Noisy start ü");
            parts.type->setCurrentIndex(c.typeIndex);
            parts.from->setValue(c.from);
            parts.to->setValue(c.to);
            parts.ok->click();
        });
        EXPECT_TRUE(accepted);
        EXPECT_EQ(title, "Add data lock");
        const auto stored = locks();
        ASSERT_EQ(stored.size(), 1u);
        EXPECT_EQ(stored[0].description().text, "Noisy start ü");
        EXPECT_TRUE(stored[0].description().context.empty());
        EXPECT_EQ(stored[0].comment(), c.operatorId ? c.operatorId : "");
        EXPECT_EQ(stored[0].lockType(), c.storedType);
        EXPECT_EQ(stored[0].fromIndex(), c.from);
        EXPECT_EQ(stored[0].toIndex(), c.to);
        EXPECT_EQ(stored[0].lockTarget(), dataLock_t::targetOperator);
    }
}

TEST_F(dataLockDialog, NewLockIsMergedOrAppendedAsTheTableDecides) {
    startSession(8);
    const struct {
        int typeIndex;
        int from;
        int to;
        std::vector<std::pair<int32_t, int32_t>> ranges; // of the locks afterwards
    } cases[] = {
        {1, 3, 5, {{2, 5}}},         // overlaps the range lock 2..4: it grows
        {1, 6, 7, {{2, 4}, {6, 7}}}, // a gap between them: appended
        {0, 0, 6, {{2, 4}, {0, 6}}}, // another type: appended
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.from);
        table->clearDataLocks(meteoSession::noLockHeld);
        table->addDataLock(makeLock(dataLock_t::lockFromPointToPoint, 2, 4, "first"),
                           meteoSession::noLockHeld);
        EXPECT_TRUE(run(-1, [&](QDialog&, dialogParts& parts) {
            parts.type->setCurrentIndex(c.typeIndex);
            parts.to->setValue(c.to);
            parts.from->setValue(c.from);
            parts.ok->click();
        }));
        std::vector<std::pair<int32_t, int32_t>> ranges;
        for (const auto& lock : locks())
            ranges.emplace_back(lock.fromIndex(), lock.toIndex());
        EXPECT_EQ(ranges, c.ranges);
    }
}

TEST_F(dataLockDialog, EditingShowsTheLockAndReplacesOnlyIt) {
    startSession(8);
    table->addDataLock(makeLock(dataLock_t::lockToPoint, 0, 1, "head"), meteoSession::noLockHeld);
    table->addDataLock(makeLock(dataLock_t::lockFromPointToPoint, 2, 5, "middle"), meteoSession::noLockHeld);
    setOperator("op-9");

    EXPECT_TRUE(run(1, [](QDialog&, dialogParts& parts) {
        EXPECT_EQ(parts.description->text(), "middle");
        EXPECT_EQ(parts.type->currentIndex(), 1);
        EXPECT_TRUE(parts.from->isEnabled());
        EXPECT_EQ(parts.from->value(), 2);
        EXPECT_EQ(parts.to->value(), 5);
        EXPECT_EQ(parts.fromLabel->text(), "H=-.-km, P=900.0hPa");
        EXPECT_EQ(parts.toLabel->text(), "H=2.5km, P=750.0hPa");
        parts.description->setText("middle, shorter");
        parts.to->setValue(4);
        parts.ok->click();
    }));
    EXPECT_EQ(title, "Editing data lock");
    const auto stored = locks();
    ASSERT_EQ(stored.size(), 2u);
    EXPECT_EQ(stored[0], makeLock(dataLock_t::lockToPoint, 0, 1, "head"));
    EXPECT_EQ(stored[1].description().text, "middle, shorter");
    EXPECT_EQ(stored[1].comment(), "op-9");
    EXPECT_EQ(stored[1].fromIndex(), 2);
    EXPECT_EQ(stored[1].toIndex(), 4);
    EXPECT_EQ(stored[1].lockType(), dataLock_t::lockFromPointToPoint);

    // A lock that is gone by now: empty fields, and OK stores nothing and
    // says so.
    EXPECT_FALSE(run(7, [](QDialog&, dialogParts& parts) {
        EXPECT_TRUE(parts.description->text().isEmpty());
        EXPECT_EQ(parts.type->currentIndex(), 0);
        parts.description->setText("ghost");
        parts.ok->click();
    }));
    EXPECT_EQ(title, "Editing data lock");
    EXPECT_EQ(locks().size(), 2u);
    EXPECT_EQ(locks()[1].description().text, "middle, shorter");
}

// The lock being edited is removed while the dialog is open: OK stores
// nothing and returns false; the other locks stay as they were.
TEST_F(dataLockDialog, OkOnALockRemovedWhileOpenReturnsFalse) {
    startSession(6);
    table->addDataLock(makeLock(dataLock_t::lockToPoint, 0, 1, "head"), meteoSession::noLockHeld);
    table->addDataLock(makeLock(dataLock_t::lockFromPointToPoint, 2, 4, "tail"), meteoSession::noLockHeld);
    EXPECT_FALSE(run(1, [&](QDialog&, dialogParts& parts) {
        EXPECT_EQ(parts.description->text(), "tail");
        table->removeDataLock(1, meteoSession::noLockHeld);
        parts.description->setText("edited");
        parts.ok->click();
    }));
    ASSERT_EQ(locks().size(), 1u);
    EXPECT_EQ(locks()[0], makeLock(dataLock_t::lockToPoint, 0, 1, "head"));
}

TEST_F(dataLockDialog, EveryWayOutButOkChangesNothing) {
    startSession(5);
    table->addDataLock(makeLock(dataLock_t::lockFromPointToPoint, 1, 2, "kept"), meteoSession::noLockHeld);
    const auto before = locks();
    const struct {
        const char* name;
        std::function<void(QDialog&, dialogParts&)> leave;
    } ways[] = {
        {"Cancel", [](QDialog&, dialogParts& parts) { parts.cancel->click(); }},
        {"Escape", [](QDialog& dialog, dialogParts&) { QTest::keyClick(&dialog, Qt::Key_Escape); }},
        {"close", [](QDialog& dialog, dialogParts&) { dialog.close(); }},
    };
    for (int row : {-1, 0}) {
        for (const auto& way : ways) {
            SCOPED_TRACE(std::string(way.name) + " row " + std::to_string(row));
            EXPECT_FALSE(run(row, [&](QDialog& dialog, dialogParts& parts) {
                parts.description->setText("changed");
                parts.type->setCurrentIndex(1);
                parts.to->setValue(4);
                way.leave(dialog, parts);
            }));
            EXPECT_EQ(locks(), before);
        }
    }
}

TEST_F(dataLockDialog, BarsKeepTheRangeOrderedAndLabelsFollow) {
    startSession(5);
    dataLockManualAddDialog dialog(session, -1, nullptr);
    ASSERT_TRUE(dialog.result());
    dialogParts parts(dialog);
    ASSERT_TRUE(parts.complete());
    EXPECT_EQ(dialog.windowFlags() & Qt::WindowContextHelpButtonHint, 0);
    EXPECT_EQ(parts.from->minimum(), 0);
    EXPECT_EQ(parts.from->maximum(), 4);
    EXPECT_EQ(parts.to->maximum(), 4);

    // "to point" at the start: the from bar is off and shows no point.
    EXPECT_EQ(parts.type->currentIndex(), 0);
    EXPECT_FALSE(parts.from->isEnabled());
    EXPECT_EQ(parts.fromLabel->text(), "----");
    EXPECT_EQ(parts.toLabel->text(), "H=0.0km, P=1000.0hPa");

    parts.type->setCurrentIndex(1);
    EXPECT_TRUE(parts.from->isEnabled());
    EXPECT_EQ(parts.fromLabel->text(), "H=0.0km, P=1000.0hPa");

    // The from bar pushes the to bar up; the to bar pulls the from bar down.
    parts.from->setValue(3);
    EXPECT_EQ(parts.to->value(), 3);
    EXPECT_EQ(parts.fromLabel->text(), "H=1.5km, P=850.0hPa");
    EXPECT_EQ(parts.toLabel->text(), "H=1.5km, P=850.0hPa");
    parts.to->setValue(2);
    EXPECT_EQ(parts.from->value(), 2);
    EXPECT_EQ(parts.fromLabel->text(), "H=-.-km, P=900.0hPa");
    EXPECT_EQ(parts.toLabel->text(), "H=-.-km, P=900.0hPa");
    parts.to->setValue(4);
    EXPECT_EQ(parts.from->value(), 2);

    // While disabled the from bar still follows, its label stays "----".
    parts.type->setCurrentIndex(0);
    EXPECT_EQ(parts.fromLabel->text(), "----");
    parts.to->setValue(1);
    EXPECT_EQ(parts.from->value(), 1);
    EXPECT_EQ(parts.fromLabel->text(), "----");

    EXPECT_EQ(dialog.pointText(4), "H=2.0km, P=800.0hPa");
    EXPECT_EQ(dialog.pointText(5), "<No data>");
}

TEST_F(dataLockDialog, NoDialogWithoutAWorkingRangeOfThreeRecords) {
    startSession(0);
    table->addDataLock(makeLock(dataLock_t::lockToPoint, 0, 0, "early"), meteoSession::noLockHeld);
    kvTest::modalWatcher watcher(true); // any dialog fails
    for (int records = 0; records < 3; ++records) {
        SCOPED_TRACE(records);
        EXPECT_FALSE(dataLockManualAddDialog::runForSession(session, -1, nullptr));
        EXPECT_FALSE(dataLockManualAddDialog::runForSession(session, 0, nullptr));
        appendRecords(records, 1);
    }
    EXPECT_TRUE(watcher.seen().empty());
    EXPECT_FALSE(dataLockManualAddDialog::runForSession(nullptr, -1, nullptr));
}

TEST_F(dataLockDialog, Screenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    startSession(6);
    table->addDataLock(makeLock(dataLock_t::lockFromPointToPoint, 1, 4, "Noisy pressure sensor"),
                       meteoSession::noLockHeld);
    for (const auto& language : kvTest::bothLanguages) {
        kvTest::russianTranslation translation(language.russian);
        dataLockManualAddDialog dialog(session, 0, nullptr);
        ASSERT_TRUE(dialog.result());
        EXPECT_TRUE(kvTest::checkScreenshot(dialog, QString("dataLockManualAddDialog-") + language.name));
    }
}

} // namespace
