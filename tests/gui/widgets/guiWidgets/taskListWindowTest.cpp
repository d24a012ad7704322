// The task list over a real application's task control: items follow the
// tasks (appended, updated in place, removed), states read as texts, and the
// shut-down form sizes itself and closes once no task is left.
#include "gui/widgets/guiWidgets/taskListWindow.h"

#include "application/taskControl.h"
#include "gui/guiUtils/listDelegate.h"
#include "gui/guiUtils/translationInstaller.h"
#include "meteoSessions/sessionTestSupport.h"
#include "support/screenshotCheck.h"
#include "support/wholeTexts.h"
#include "support/waitUntil.h"
#include "support/windowShots.h"
#include "utilities/translationMarks.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QTimer>
#include <QtTest/QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

class TaskListWindow : public kvTest::appFolderTest {
protected:
    void TearDown() override {
        tasks_.clear();
        appFolderTest::TearDown();
    }

    // A task of the test's own, alive while the test holds it.
    std::shared_ptr<kvApp::taskElement> addTask(const std::string& name) {
        return addNamedTask(dt::trString(name, "testTasks"));
    }
    std::shared_ptr<kvApp::taskElement> addNamedTask(const dt::trString& name) {
        auto task = app_->getTaskControl()->createTask(name);
        tasks_.push_back(task);
        return task;
    }

    // Ends every task of the application itself; the test's own ones stay.
    void stopApplicationTasks() {
        kvApp::taskControl* control = app_->getTaskControl();
        control->requestStopAll(false, true, nullptr);
        ASSERT_TRUE(kvTest::waitUntil([&] { return control->getTasksCount() == tasks_.size(); }, 60));
    }

    QListWidgetItem* itemNamed(taskListWindow& window, const QString& name) {
        for (int row = 0; row < window.list()->count(); ++row)
            if (window.list()->item(row)->text() == name)
                return window.list()->item(row);
        return nullptr;
    }

    std::vector<std::shared_ptr<kvApp::taskElement>> tasks_;
};

} // namespace

TEST_F(TaskListWindow, InformationFormListsTasksWithTheirStates) {
    makeApp();
    auto first = addTask("First worker");
    first->heartbeat(kvApp::taskElement::working, 60000);
    auto second = addTask("Second worker");
    second->heartbeat(kvApp::taskElement::idle, 60000);
    taskListWindow window(*app_, false, nullptr);
    EXPECT_EQ(window.windowTitle(), "Active tasks list");
    EXPECT_EQ(window.size(), QSize(400, 330));
    EXPECT_EQ(window.minimumSize(), QSize(400, 330));
    EXPECT_FALSE(window.windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(window.findChildren<QPushButton*>().size(), 1);
    EXPECT_EQ(window.findChild<QLabel*>()->text(), "Executing tasks list");

    QListWidgetItem* firstItem = itemNamed(window, "First worker");
    QListWidgetItem* secondItem = itemNamed(window, "Second worker");
    ASSERT_TRUE(firstItem);
    ASSERT_TRUE(secondItem);
    EXPECT_EQ(firstItem->data(Qt::UserRole).toString(), "Working");
    EXPECT_EQ(secondItem->data(Qt::UserRole).toString(), "Idle");
    EXPECT_EQ(firstItem->data(taskListWindow::idRole).toString().toStdString(), first->getUniqueId());
    EXPECT_EQ(firstItem->sizeHint(), QSize(0, 30));

    // A promised heartbeat that is overdue reads "Not responding", a new beat undoes it.
    second->heartbeat(kvApp::taskElement::working, 1);
    EXPECT_TRUE(kvTest::waitUntil(
        [&] {
            window.refreshTasks();
            return secondItem->data(Qt::UserRole).toString() == "Not responding";
        },
        30));
    second->heartbeat(kvApp::taskElement::idle, 60000);
    window.refreshTasks();
    EXPECT_EQ(secondItem->data(Qt::UserRole).toString(), "Idle");

    // Items are updated in place; an ended task goes, a new one comes last.
    first->heartbeat(kvApp::taskElement::idle, 60000);
    window.refreshTasks();
    EXPECT_EQ(itemNamed(window, "First worker"), firstItem);
    tasks_.erase(tasks_.begin());
    first.reset();
    auto third = addTask("Third worker");
    window.refreshTasks();
    EXPECT_EQ(itemNamed(window, "First worker"), nullptr);
    EXPECT_EQ(window.list()->item(window.list()->count() - 1)->text(), "Third worker");
    EXPECT_EQ(itemNamed(window, "Second worker"), secondItem);
}

TEST_F(TaskListWindow, ShutdownFormSizesItselfAndClosesWhenNoTaskIsLeft) {
    struct sizeCase {
        size_t tasks;
        int height;
    };
    const sizeCase cases[] = {{2, 200}, {10, 330}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tasks);
        tasks_.clear();
        makeApp();
        for (size_t i = 0; i < c.tasks; ++i)
            addTask("Worker " + std::to_string(i));
        stopApplicationTasks();
        taskListWindow window(*app_, true, nullptr);
        EXPECT_EQ(window.height(), c.height);
        EXPECT_EQ(window.width(), 400);
        EXPECT_TRUE(window.windowFlags() & Qt::FramelessWindowHint);
        EXPECT_TRUE(window.findChildren<QPushButton*>().isEmpty());
        EXPECT_EQ(window.findChild<QLabel*>()->text(), "Waiting for tasks completing...");
        QStringList listed;
        for (int row = 0; row < window.list()->count(); ++row)
            listed << window.list()->item(row)->text();
        EXPECT_EQ(window.list()->count(), static_cast<int>(c.tasks)) << listed.join(", ").toStdString();

        // The last tasks end while the window runs: it closes by itself.
        QTimer::singleShot(50, [this] { tasks_.clear(); });
        window.exec();
        EXPECT_EQ(app_->getTaskControl()->getTasksCount(), 0u);
    }
}

TEST_F(TaskListWindow, Screenshot) {
    KV_SKIP_WITHOUT_SCREEN();
    makeApp();
    // The program's start-up hands the application the GUI's translation,
    // through which the window names the tasks.
    app_->setTranslator([](const dt::trString& text) { return trStringToQString(text).toStdString(); });
    // Tasks named as the program names them, so that their names show translated.
    addNamedTask(KV_TR("hardware::hwLocatorTesseline", "Tesseline locator connection"))
        ->heartbeat(kvApp::taskElement::working, 60000);
    const dt::trString stalled = KV_TR("hardware::hwLocatorTesseline", "Tesseline locator commands core");
    addNamedTask(stalled)->heartbeat(kvApp::taskElement::working, 1);
    // The longest name the station gives a task, in Russian.
    addNamedTask(KV_TR("hardware::zmBaseStationHardware", "Components status watcher"));
    kvTest::shootInBothLanguages(
        {"taskListWindow", [this, stalled] {
             auto window = std::make_unique<taskListWindow>(*app_, false, nullptr);
             EXPECT_TRUE(kvTest::waitUntil(
                 [&] {
                     window->refreshTasks();
                     // The name and the state as the window writes them, in its language.
                     QListWidgetItem* item = itemNamed(*window, trStringToQString(stalled));
                     return item &&
                            item->data(Qt::UserRole).toString() == taskListWindow::tr("Not responding");
                 },
                 30));
             return window;
         }});
}

// Every task's name fits its row whole in either language, among the
// application's few tasks and among as many as a station with a tuner and a
// locator set runs (16, beside the list's scroll bar), also where the
// application's font (as a desktop's settings give it) spaces its letters,
// which the title's font takes over where it sets nothing itself: the window
// widens for the longest one. The names are read as the delegate paints
// them, at the window's opening size, which is its least.
TEST_F(TaskListWindow, EveryNameFitsItsRow) {
    struct fitCase {
        size_t rows;
        qreal letterSpacing;
    };
    const QFont applicationFont = QApplication::font();
    for (const fitCase& c : {fitCase{0, 0}, fitCase{16, 0}, fitCase{16, 1.5}}) {
        SCOPED_TRACE(std::to_string(c.rows) + " rows, letters spaced by " + std::to_string(c.letterSpacing));
        tasks_.clear();
        makeApp();
        app_->setTranslator([](const dt::trString& text) { return trStringToQString(text).toStdString(); });
        addNamedTask(KV_TR("hardware::zmBaseStationHardware", "Components status watcher"));
        addNamedTask(KV_TR("hardware::hwLocatorTesseline", "Tesseline locator commands core"));
        while (app_->getTaskControl()->getTasksCount() < c.rows)
            addTask("Worker " + std::to_string(tasks_.size()));
        QFont spaced = applicationFont;
        if (c.letterSpacing > 0)
            spaced.setLetterSpacing(QFont::AbsoluteSpacing, c.letterSpacing);
        QApplication::setFont(spaced);
        for (const auto& language : kvTest::bothLanguages) {
            SCOPED_TRACE(language.name);
            kvTest::russianTranslation translation(language.russian);
            taskListWindow window(*app_, false, nullptr);
            window.show();
            QCoreApplication::processEvents();
            ASSERT_GE(window.list()->count(), std::max(2, static_cast<int>(c.rows)));
            EXPECT_EQ(window.size(), window.minimumSize());
            if (c.rows > 0)
                EXPECT_TRUE(window.list()->verticalScrollBar()->isVisible());
            const QFontMetrics metrics(ListDelegate::titleFont());
            for (int row = 0; row < window.list()->count(); ++row) {
                const QString name = window.list()->item(row)->text();
                // The delegate writes the name 10 pixels in from either side of its row.
                EXPECT_LE(metrics.horizontalAdvance(name) + 20, window.list()->viewport()->width())
                    << name.toStdString();
            }
            const auto cut = kvTest::cutCells(*window.list());
            EXPECT_TRUE(cut.empty()) << kvTest::joinedLines(cut);
        }
        QApplication::setFont(applicationFont);
    }
}
