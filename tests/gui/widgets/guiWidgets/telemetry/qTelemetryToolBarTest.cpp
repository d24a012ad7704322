// The telemetry tool bar over a real session with its formats and archive:
// what the flight states enable, the refusals under data locks, the surface
// pressure and start point, clearing and recalculating, saving and opening.
#include "gui/widgets/guiWidgets/telemetry/qTelemetryToolBar.h"

#include "application/notificationElement.h"
#include "application/notifications.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/widgets/guiWidgets/telemetry/qmodelTelemetryData.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryColumns.h"
#include "options/kvOptionsLinkedCollection.h"
#include "telemetryViewsTestSupport.h"

#include <QAction>
#include <QInputDialog>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>
#include <QtTest/QTest>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

using telemetryViewsTest::answerBox;
using telemetryViewsTest::cancelDialog;
using telemetryViewsTest::chooseFile;
using telemetryViewsTest::feed;
using telemetryViewsTest::modalWatcher;
using telemetryViewsTest::recordCount;

namespace {

// The session widget set as the tool bar sees it.
struct fakeOwner : telemetryToolBarOwner {
    qmodelTelemetryData* tableModel(const std::string& prefix) override {
        asked.push_back(prefix);
        return prefix == "mtt" ? model : nullptr;
    }
    qmodelTelemetryData* model = nullptr;
    std::vector<std::string> asked;
};

class TelemetryToolBar : public telemetryViewsTest::sessionViewsTest {
protected:
    void SetUp() override {
        sessionViewsTest::SetUp();
        ASSERT_TRUE(startSession(true));
        model = std::make_unique<qmodelTelemetryData>(qmodelTelemetryData::modeRecords);
        model->setSession(session);
        model->setView(&view);
        model->setOptionsPrefix("mtt");
        view.setModel(model.get());
        view.setSelectionBehavior(QAbstractItemView::SelectRows);
        owner.model = model.get();
        bar = std::make_unique<QTelemetryToolBar>(&owner, session, hosts);
        bar->setTableView(&view);
    }
    void TearDown() override {
        bar.reset();
        model.reset();
        sessionViewsTest::TearDown();
    }
    void selectRow(int row) {
        view.selectionModel()->clearSelection();
        view.selectRow(row);
    }
    // Runs the action with the watcher answering its dialogs.
    void run(QAction* action) {
        action->trigger();
        QCoreApplication::processEvents();
        EXPECT_TRUE(watcher.allHandled()) << "a dialog the test waited for did not open";
    }
    std::vector<std::string> cellTexts(const std::string& code) {
        std::vector<std::string> out;
        const auto* column = table->telemetry().findDescriptor(code);
        EXPECT_NE(column, nullptr);
        const size_t n = recordCount(*table);
        for (size_t i = 0; column && i < n; ++i)
            out.push_back(meteoSession::telemetryColumnText(*table, static_cast<int>(i), *column, meteoSession::noLockHeld));
        return out;
    }
    std::filesystem::path path(const std::string& name) const { return std::filesystem::current_path() / name; }
    // As the operator accepts its configuration.
    void configureNativeFormat() {
        app_->getOptions()->setBool("fmtc.zoro.default.configured", true, false);
    }
    // Clicks the bar's button with that text, the watcher answering its dialogs.
    void click(const QString& text) {
        QToolButton* found = nullptr;
        for (auto* button : bar->findChildren<QToolButton*>())
            if (button->text() == text)
                found = button;
        ASSERT_NE(found, nullptr) << text.toStdString();
        found->click();
        QCoreApplication::processEvents();
        EXPECT_TRUE(watcher.allHandled()) << "a dialog the test waited for did not open";
    }

    QTableView view;
    std::unique_ptr<qmodelTelemetryData> model;
    fakeOwner owner;
    std::unique_ptr<QTelemetryToolBar> bar;
    modalWatcher watcher;
};

} // namespace

TEST_F(TelemetryToolBar, ControlsAndTheirTexts) {
    QStringList texts;
    for (auto* button : bar->findChildren<QToolButton*>())
        if (!button->text().isEmpty()) { // the bar's own extension button has none
            texts << button->text();
            EXPECT_FALSE(button->icon().pixmap(16, 16).isNull()) << button->text().toStdString();
        }
    EXPECT_EQ(texts, (QStringList{"Open", "Save as", "Export", "Put to archive", "Operations"}));
    EXPECT_EQ(bar->clearAction()->text(), "Clear data");
    EXPECT_EQ(bar->recalcAction()->text(), "Recalculate rad correction");
    EXPECT_EQ(bar->surfacePressureAction()->text(), "Change surface pressure...");
    EXPECT_EQ(bar->startPointAction()->text(), "Set start point");
    for (QAction* action : {bar->clearAction(), bar->recalcAction(), bar->surfacePressureAction(),
                            bar->startPointAction()})
        EXPECT_FALSE(action->icon().pixmap(16, 16).isNull()) << action->text().toStdString();
}

TEST_F(TelemetryToolBar, TheFlightStatesEnableTheControls) {
    feed(*session, 0, 10);
    struct stateCase {
        const char* state;
        bool clear, startPoint, archive;
    };
    const stateCase cases[] = {
        {"prep", true, false, false},
        {"ready", true, false, false},
        {"flyup", false, true, true},
        {"done", false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.state);
        kvTest::forceState(*session, c.state);
        bar->updateActions();
        EXPECT_EQ(bar->clearAction()->isEnabled(), c.clear);
        EXPECT_EQ(bar->startPointAction()->isEnabled(), c.startPoint);
        EXPECT_EQ(bar->archiveButton()->isEnabled(), c.archive);
        EXPECT_TRUE(bar->recalcAction()->isEnabled());
        EXPECT_TRUE(bar->surfacePressureAction()->isEnabled());
        EXPECT_TRUE(bar->exportButton()->isEnabled());
    }

    // In flight the start point also needs a table view and data without locks.
    kvTest::forceState(*session, "flyup");
    telemetryViewsTest::addDataLock(*table, 2);
    bar->updateActions();
    EXPECT_FALSE(bar->startPointAction()->isEnabled());
    QTelemetryToolBar viewless(nullptr, session, hosts);
    table->clearDataLocks(meteoSession::noLockHeld);
    viewless.updateActions();
    EXPECT_FALSE(viewless.startPointAction()->isEnabled());
    bar->updateActions();
    EXPECT_TRUE(bar->startPointAction()->isEnabled());

    // Back to preparation: the flight's archive flag goes.
    kvTest::forceState(*session, "prep");
    bar->updateActions();
    EXPECT_FALSE(bar->archiveButton()->isEnabled());
}

TEST_F(TelemetryToolBar, DataLocksRefuseEveryChangeOfProcessedData) {
    feed(*session, 0, 12);
    telemetryViewsTest::addDataLock(*table, 4);
    const auto before = cellTexts("tmprf");
    const int32_t start = table->startIndex();
    const double pressure = session->getOptions()->getDouble("surface.pressure", -1.0);
    selectRow(2);

    struct lockCase {
        QAction* action;
        const char* message;
    };
    const lockCase cases[] = {
        {bar->recalcAction(), "Telemetry lockings exist! Can not recalculate!"},
        {bar->surfacePressureAction(), "Telemetry lockings exist! Can not change surface pressure!"},
        {bar->startPointAction(), "Telemetry lockings exist! Can not set start point!"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        QString text;
        watcher.expect(answerBox(&text));
        run(c.action);
        EXPECT_EQ(text, c.message);
    }
    EXPECT_EQ(cellTexts("tmprf"), before);
    EXPECT_EQ(table->startIndex(), start);
    EXPECT_EQ(session->getOptions()->getDouble("surface.pressure", -1.0), pressure);
    EXPECT_TRUE(owner.asked.empty()) << "a refused recalculation refreshes nothing";
}

TEST_F(TelemetryToolBar, SurfacePressureIsAskedWithinItsRange) {
    feed(*session, 0, 5);
    double minimum = 0, maximum = 0, initial = 0;
    int decimals = -1;
    watcher.expect([&](QWidget& dialog) {
        auto* input = qobject_cast<QInputDialog*>(&dialog);
        ASSERT_NE(input, nullptr);
        minimum = input->doubleMinimum();
        maximum = input->doubleMaximum();
        decimals = input->doubleDecimals();
        initial = input->doubleValue();
        EXPECT_EQ(input->windowTitle(), "Change surface pressure value");
        EXPECT_EQ(input->labelText(), "Input new surface pressure (hPa):");
        input->setDoubleValue(987.6);
        input->accept();
    });
    run(bar->surfacePressureAction());
    EXPECT_DOUBLE_EQ(minimum, 900.0);
    EXPECT_DOUBLE_EQ(maximum, 1100.0);
    EXPECT_EQ(decimals, 1);
    EXPECT_DOUBLE_EQ(initial, 1000.0) << "no stored pressure";
    EXPECT_DOUBLE_EQ(session->getOptions()->getDouble("surface.pressure", 0.0), 987.6);

    // The next time starts from the stored value; cancelling changes nothing.
    watcher.expect([&](QWidget& dialog) {
        initial = qobject_cast<QInputDialog*>(&dialog)->doubleValue();
        qobject_cast<QInputDialog*>(&dialog)->setDoubleValue(950.0);
        cancelDialog()(dialog);
    });
    run(bar->surfacePressureAction());
    EXPECT_DOUBLE_EQ(initial, 987.6);
    EXPECT_DOUBLE_EQ(session->getOptions()->getDouble("surface.pressure", 0.0), 987.6);
}

TEST_F(TelemetryToolBar, TheStartPointComesFromTheSelectedRowBeforeTheFinalOne) {
    feed(*session, 0, 20);
    kvTest::forceState(*session, "flyup");
    const int32_t launch = table->startIndex();
    ASSERT_NE(launch, 6);
    // Nothing selected: nothing happens.
    run(bar->startPointAction());
    EXPECT_EQ(table->startIndex(), launch);

    selectRow(19);
    QString text;
    watcher.expect(answerBox(&text));
    run(bar->startPointAction());
    EXPECT_EQ(text, "Invalid index! Can not set start point!");
    EXPECT_EQ(table->startIndex(), launch);

    selectRow(6);
    run(bar->startPointAction());
    EXPECT_EQ(table->startIndex(), 6);
    EXPECT_EQ(model->data(model->index(6, 0), Qt::BackgroundRole).value<QColor>(),
              DesignConfig::instance().namedColors[qmodelTelemetryData::startRowColor]);
    EXPECT_FALSE(model->data(model->index(0, 0), Qt::BackgroundRole).isValid()) << "row 0 is no longer the start";
}

TEST_F(TelemetryToolBar, ClearingFollowsTheStateAndRefreshesTheTableAtOnce) {
    feed(*session, 0, 15);
    QSignalSpy changes(model.get(), &QAbstractItemModel::dataChanged);

    kvTest::forceState(*session, "flyup");
    run(bar->clearAction());
    EXPECT_EQ(recordCount(*table), 15u) << "no clearing in flight";
    EXPECT_EQ(changes.count(), 1) << "refreshed all the same";

    kvTest::forceState(*session, "prep");
    run(bar->clearAction());
    EXPECT_EQ(recordCount(*table), 0u);
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(model->rowCount(), 0);

    // Recalculating without data locks reruns the chain and refreshes too.
    feed(*session, 0, 15);
    run(bar->recalcAction());
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(owner.asked, (std::vector<std::string>{"mtt", "mtt", "mtt"}));
}

namespace {

// Dew point by the Magnus formula over water with Tetens' constants
// (a = 17.27, b = 237.3 °C): gamma = ln(RH / 100) + a t / (b + t),
// Td = b gamma / (a - gamma).
double magnusDewPoint(double t, double rh) {
    constexpr double a = 17.27;
    constexpr double b = 237.3;
    const double gamma = std::log(rh / 100.0) + a * t / (b + t);
    return b * gamma / (a - gamma);
}

} // namespace

// The recalculation reruns the radiation correction with the coefficients the
// operator set since, and the dew points after it. With k1 = 0 the correction
// exp(k1 (h / 1 km - 1 / (k2 e + k3))) is 1 °C wherever the sun is up and the
// sonde is above the full-correction height (10 km by default).
TEST_F(TelemetryToolBar, RecalculationRerunsTheCorrectionAndTheDewPointsWithNewCoefficients) {
    // 09:00 to 09:00:14 UTC on 21 June at 55 N 37 E, 32.6 km and higher: the sun stands high.
    feed(*session, 31400, 15);
    meteoSession::sessionAttributes(*table).flyOutDate(1718928000.0, false);
    const double t = 21.25;
    const double rh = 50.0;
    struct expected_t {
        const char* coefficients;
        double correction;
    };
    // Unset coefficients: no correction at all; then k3 = 1 alone.
    for (const expected_t& k : {expected_t{"none", 0.0}, expected_t{"k3 = 1", 1.0}}) {
        if (k.correction != 0) {
            app_->getOptions()->setDouble("sessTest.decTypeS7.decopts.rcorr.k3", 1.0, false);
            session->getOptions()->setString("decoder", "decTypeS7", false);
            session->reinitDecoder(false);
        }
        run(bar->recalcAction());
        const auto lock = table->lockRead();
        const auto& records = table->telemetry().records();
        ASSERT_EQ(records.size(), 15u);
        for (const auto& r : records)
            for (const auto* part : {&r.humiTemp, &r.humiTempFilt}) {
                ASSERT_TRUE(part->temperatureValid && part->dewPointValid) << k.coefficients;
                EXPECT_NEAR(part->temperature, t - k.correction, 1e-9) << k.coefficients;
                EXPECT_NEAR(part->dewPoint, magnusDewPoint(t - k.correction, rh), 0.01) << k.coefficients;
            }
    }
}

TEST_F(TelemetryToolBar, SavedAsTheNativeFileAndOpenedAgain) {
    feed(*session, 0, 25);
    const auto temperatures = cellTexts("tmp");
    const auto times = cellTexts("mrts");
    ASSERT_EQ(temperatures.size(), 25u);

    // Until the operator accepted the native format's configuration it refuses to write.
    QString error;
    watcher.expect(chooseFile(path("flight")));
    watcher.expect(answerBox(&error));
    click("Save as");
    EXPECT_EQ(error, "Error while saving file: \r\nConfiguration not set properly");
    EXPECT_FALSE(std::filesystem::exists(path("flight.zoro")));

    // "flight" becomes "flight.zoro".
    configureNativeFormat();
    watcher.expect(chooseFile(path("flight")));
    click("Save as");
    ASSERT_TRUE(std::filesystem::exists(path("flight.zoro")));
    EXPECT_FALSE(std::filesystem::exists(path("flight")));

    ASSERT_TRUE(session->clearSessionData(false, false));
    ASSERT_EQ(recordCount(*table), 0u);
    QString filters;
    watcher.expect(chooseFile(path("flight.zoro"), &filters));
    click("Open");
    EXPECT_TRUE(filters.startsWith("All formats (")) << filters.toStdString();
    EXPECT_TRUE(filters.contains("*.zoro")) << filters.toStdString();
    EXPECT_EQ(cellTexts("tmp"), temperatures);
    EXPECT_EQ(cellTexts("mrts"), times);

    // Cancelling the dialog does nothing; loading in flight is refused.
    watcher.expect(cancelDialog());
    click("Open");
    kvTest::forceState(*session, "flyup");
    QString text;
    watcher.expect(chooseFile(path("flight.zoro")));
    watcher.expect(answerBox(&text));
    click("Open");
    EXPECT_EQ(text, "Can not open file!");
}

TEST_F(TelemetryToolBar, ANameThatBecomesAnExistingFileIsAskedAbout) {
    feed(*session, 0, 10);
    configureNativeFormat();
    watcher.expect(chooseFile(path("flight")));
    click("Save as");
    const std::string first = telemetryViewsTest::readFile(path("flight.zoro"));
    ASSERT_FALSE(first.empty());
    feed(*session, 10, 10);

    // "flight" again: the file it names exists; "No" writes nothing.
    QString question;
    watcher.expect(chooseFile(path("flight")));
    watcher.expect(answerBox(&question, "No"));
    click("Save as");
    EXPECT_TRUE(question.contains("flight.zoro")) << question.toStdString();
    EXPECT_EQ(telemetryViewsTest::readFile(path("flight.zoro")), first);

    watcher.expect(chooseFile(path("flight")));
    watcher.expect(answerBox(nullptr, "Yes"));
    click("Save as");
    EXPECT_NE(telemetryViewsTest::readFile(path("flight.zoro")), first);

    // An existing file keeps its name exactly, whatever its suffix (the file
    // dialog itself asks about replacing it).
    telemetryViewsTest::writeFile(path("flight.bak"), "old");
    watcher.expect(chooseFile(path("flight.bak")));
    watcher.expect([](QWidget& dialog) {
        auto* box = qobject_cast<QMessageBox*>(&dialog);
        if (box && box->button(QMessageBox::Yes))
            box->button(QMessageBox::Yes)->click();
        else {
            ADD_FAILURE() << "no replace question: " << dialog.metaObject()->className();
            dialog.close();
        }
    });
    click("Save as");
    EXPECT_NE(telemetryViewsTest::readFile(path("flight.bak")), "old");
    EXPECT_FALSE(std::filesystem::exists(path("flight.bak.zoro")));
}

TEST_F(TelemetryToolBar, PutToArchiveHandsTheFlightToTheArchiver) {
    feed(*session, 0, 10);
    const auto archivingNotes = [&] {
        int count = 0;
        notifications::notifications* centre = app_->getNotifications();
        for (size_t i = 0; centre && i < centre->count(); ++i)
            if (auto element = centre->getElement(i).lock(); element && element->getTitle().text == "Archiving")
                ++count;
        return count;
    };
    // Before a flight the archiver has nothing to take.
    bar->putToArchive();
    EXPECT_EQ(archivingNotes(), 0);

    // After it (the completion itself tries once), a session without archive formats is told so.
    kvTest::forceState(*session, "done");
    bar->updateActions();
    ASSERT_TRUE(bar->archiveButton()->isEnabled());
    const int before = archivingNotes();
    click("Put to archive");
    EXPECT_EQ(archivingNotes(), before + 1);
}
