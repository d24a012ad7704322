#pragma once
// The main window over a real application with sessions in a working folder
// of its own, the options it starts with, and a watcher that answers the
// modal dialogs the window opens from its tick or its close.
#include "application/taskControl.h"
#include "archive/archiveHost.h"
#include "formats/formatsHost.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/mainWindow/mainInterfaceCtl.h"
#include "gui/mainWindow/mainWindowWidget.h"
#include "meteoSessions/sessionTestSupport.h"
#include "options/kvOptionsHolder.h"
#include "support/dialogButtons.h"
#include "support/modalWatcher.h"
#include "support/programLanguage.h"
#include "support/waitUntil.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QWidgetAction>
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace kvTest {

// The designs the screenshots are taken in, with the name each picture gets.
struct designCase_t {
    int design;
    const char* name;
};
inline constexpr designCase_t bothDesigns[] = {{DesignConfig::designLightIndex, "light"},
                                               {DesignConfig::designDarkIndex, "dark"}};

inline QStringList labelTexts(QWidget& widget) {
    QStringList texts;
    for (auto* label : widget.findChildren<QLabel*>())
        texts << label->text();
    return texts;
}

// A menu as the operator opens it: rebuilt by its aboutToShow.
inline QMenu& openMenu(QMenu* menu) {
    QMetaObject::invokeMethod(menu, "aboutToShow");
    return *menu;
}

// The text of a menu section's title; empty for another action.
inline QString sectionTitle(QAction* action) {
    auto* widgetAction = qobject_cast<QWidgetAction*>(action);
    auto* label = widgetAction ? qobject_cast<QLabel*>(widgetAction->defaultWidget()) : nullptr;
    return label ? label->text() : QString();
}

// The entries of a menu section: the actions after the section's title up to the next section.
inline std::vector<QAction*> section(QMenu& menu, const QString& title) {
    std::vector<QAction*> entries;
    bool inside = false;
    for (QAction* action : menu.actions()) {
        if (qobject_cast<QWidgetAction*>(action)) {
            inside = sectionTitle(action) == title;
            continue;
        }
        if (inside)
            entries.push_back(action);
    }
    return entries;
}

inline QAction* entryNamed(QMenu& menu, const QString& text) {
    for (QAction* action : menu.actions())
        if (action->text() == text)
            return action;
    return nullptr;
}

// The menu's entries as the operator reads them: section titles in brackets.
inline QStringList menuTexts(QMenu& menu) {
    QStringList texts;
    for (QAction* action : menu.actions()) {
        const QString title = sectionTitle(action);
        texts << (title.isEmpty() ? action->text() : "[" + title + "]");
    }
    return texts;
}

// The pane of that title chosen as the operator chooses it: by its button.
inline void selectPane(mainWindowWidget& window, const QString& title) {
    for (const auto& pane : window.panes())
        if (pane.title == title)
            pane.button->click();
}

// Processes events until pred holds (bounded).
inline bool processUntil(const std::function<bool()>& pred, int seconds = 30) {
    return waitUntil(
        [&] {
            QCoreApplication::processEvents();
            return pred();
        },
        seconds);
}

class mainWindowTest : public appFolderTest {
protected:
    void SetUp() override {
        appFolderTest::SetUp();
        quitOnLastWindow_ = QApplication::quitOnLastWindowClosed();
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override {
        controller_.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        language_.reset();
        appFolderTest::TearDown();
        QApplication::setQuitOnLastWindowClosed(quitOnLastWindow_);
    }

    // Options the application finds in its configuration file when it starts.
    void configure(const std::function<void(kvOptions::kvOptionsHolder&)>& set) {
        kvOptions::kvOptionsHolder holder("app");
        set(holder);
        std::filesystem::create_directories("sessTest");
        ASSERT_TRUE(holder.saveToFile("sessTest/options.cfg"));
    }

    // The application, running as the program runs it, and its main window.
    mainWindowWidget& open(std::vector<std::string> args = {}) {
        makeApp(std::move(args));
        app_->run();
        controller_ = std::make_unique<mainInterfaceCtl>(*app_, *qApp, hosts_);
        return *controller_->mainWindow();
    }

    // A fresh application in that language, installed as the program installs
    // it before its window (the core's texts, such as a session's title,
    // translated too), and its main window.
    mainWindowWidget& openIn(const char* language,
                             const std::function<void(kvOptions::kvOptionsHolder&)>& set) {
        controller_.reset();
        app_.reset();
        language_.reset();
        configure(set);
        makeApp({});
        language_.emplace(*app_, language);
        app_->run();
        controller_ = std::make_unique<mainInterfaceCtl>(*app_, *qApp, hosts_);
        return *controller_->mainWindow();
    }

    // A fresh application with these options and its main window, for the
    // next row of a table of cases.
    mainWindowWidget& reopen(const std::function<void(kvOptions::kvOptionsHolder&)>& set,
                             std::vector<std::string> args = {}) {
        controller_.reset();
        app_.reset();
        configure(set);
        return open(std::move(args));
    }

    // Waits until the task of that name has answered the application's run
    // by installing its stop callback.
    bool taskListening(const std::string& name) {
        kvApp::taskControl* tasks = app_->getTaskControl();
        return processUntil([&] {
            for (size_t i = 0; i < tasks->getTasksCount(); ++i)
                if (auto task = tasks->getTask(i);
                    task && task->getName().text == name && task->hasStopCallback())
                    return true;
            return false;
        });
    }

    static void windowed(kvOptions::kvOptionsHolder& holder) {
        holder.setBool("gui.windowed.defaultWindow", true, false);
    }

    std::unique_ptr<mainInterfaceCtl> controller_;
    std::optional<kvTest::programLanguage> language_;
    // The hosts the windows get, as the program entry hands them on.
    archive::stationHosts_t hosts_;

    // The application makes the formats host (and, withArchive, the archive
    // host) and the windows get them.
    void keepStationHosts(bool withArchive) {
        hosts_.formatsKeeper = std::make_shared<formats::formatsHostKeeper>();
        formatsFactory = hosts_.formatsKeeper->factory();
        if (!withArchive)
            return;
        hosts_.archiveKeeper = std::make_shared<archive::archiveHostKeeper>();
        archiveFactory = hosts_.archiveKeeper->factory(hosts_.formatsKeeper);
    }
    bool quitOnLastWindow_ = true;
};

} // namespace kvTest
