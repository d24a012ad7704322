#pragma once
// The main window's panes. Preparing shows every session's preparation
// column side by side; Fly, Telegramms and Telemetry keep one page per
// session in a stack of their own and show the active session's; BS status
// shows one status page per hardware set; Archive is the archive browser.
#include "archive/archiveHost.h"
#include "gui/mainWindow/mainWindowPane.h"

#include <QCoreApplication>
#include <QObject>

#include <functional>
#include <vector>

class QArchiveViewWidget;
class archiveBrowserHost;
class QHBoxLayout;
class QStackedWidget;
class hardwareStatusPage;

namespace kvApp {
class kvApplication;
}

class preparingPane : public mainWindowPane {
    Q_DECLARE_TR_FUNCTIONS(preparingPane)
public:
    QString title() const override;
    QWidget* buildPage(QWidget* parent) override;
    QWidget* page() const override { return page_; }
    void bindSession(const sessionWidgets_t& widgets) override;
    // The prefly tables repaint every row: the options may have changed them.
    void selected() override;
    // The row the sessions' columns stand in.
    QHBoxLayout* layout() const { return layout_; }

private:
    QWidget* page_ = nullptr;
    QHBoxLayout* layout_ = nullptr;
    std::vector<std::weak_ptr<mainInterfaceMSessionLinkedWidgets>> sessions_;
};

// A stack of one page per session of which the active session's shows.
class sessionStackPane : public mainWindowPane {
public:
    QWidget* buildPage(QWidget* parent) override;
    QWidget* page() const override;
    void bindSession(const sessionWidgets_t& widgets) override;
    void showSession(const session_t& session) override;
    QStackedWidget* stack() const { return stack_; }

protected:
    // The set's pages this pane stacks, built on demand; the first is the one
    // shown for the active session.
    virtual std::vector<QWidget*> takePages(mainInterfaceMSessionLinkedWidgets& widgets) = 0;
    // The set of the active session; empty while there is none.
    const sessionWidgets_t& activeWidgets() const { return active_; }
    // The bound sets that still live, in binding order.
    std::vector<sessionWidgets_t> boundWidgets() const;

private:
    struct bound_t {
        std::weak_ptr<mainInterfaceMSessionLinkedWidgets> widgets;
        QWidget* shown = nullptr;
    };
    QStackedWidget* stack_ = nullptr;
    std::vector<bound_t> sessions_;
    sessionWidgets_t active_;
};

class flyPane : public sessionStackPane {
    Q_DECLARE_TR_FUNCTIONS(flyPane)
public:
    QString title() const override;

protected:
    std::vector<QWidget*> takePages(mainInterfaceMSessionLinkedWidgets& widgets) override;
};

// The special-point drawings with the session's telegram tabs. Its entry in
// the View menu switches the shown telegram's view mode.
class telegramsPane : public sessionStackPane {
    Q_DECLARE_TR_FUNCTIONS(telegramsPane)
public:
    // The View menu's entry key; the menu keeps it for this entry.
    static constexpr const char* viewModeKey = "F10";

    // viewMenuChanged rebuilds the View menu: the entry follows the telegram tab shown.
    explicit telegramsPane(std::function<void()> viewMenuChanged);
    ~telegramsPane() override;
    telegramsPane(const telegramsPane&) = delete;
    telegramsPane& operator=(const telegramsPane&) = delete;

    QString title() const override;
    void showSession(const session_t& session) override;
    // The tab list may have changed in the options since the pane was last shown.
    void selected() override;
    void addViewEntries(QMenu& menu) override;

protected:
    std::vector<QWidget*> takePages(mainInterfaceMSessionLinkedWidgets& widgets) override;

private:
    std::function<void()> viewMenuChanged_;
    std::vector<QMetaObject::Connection> connections_;
};

// Two pages per session: the tables and charts, then the empty page the
// local-weather table had before it became a tab.
class telemetryPane : public sessionStackPane {
    Q_DECLARE_TR_FUNCTIONS(telemetryPane)
public:
    QString title() const override;

protected:
    std::vector<QWidget*> takePages(mainInterfaceMSessionLinkedWidgets& widgets) override;
};

class bsStatusPane : public mainWindowPane {
    Q_DECLARE_TR_FUNCTIONS(bsStatusPane)
public:
    explicit bsStatusPane(kvApp::kvApplication& application);
    QString title() const override;
    QWidget* buildPage(QWidget* parent) override;
    QWidget* page() const override { return page_; }
    void selected() override { refresh(true); }
    void tick() override { refresh(false); }
    // One page per hardware set by index, made the first time the pane is refreshed.
    const std::vector<hardwareStatusPage*>& pages() const { return pages_; }

private:
    // Refreshes the status pages and shares the pane's height among them;
    // only while the pane is visible unless forced.
    void refresh(bool force);

    kvApp::kvApplication& app_;
    QWidget* page_ = nullptr;
    std::vector<hardwareStatusPage*> pages_;
};

class archivePane : public mainWindowPane {
    Q_DECLARE_TR_FUNCTIONS(archivePane)
public:
    // host: where the browser opens records into; hosts: the archive it shows
    // and the formats it exports with.
    archivePane(kvApp::kvApplication& application, archiveBrowserHost& host, archive::stationHosts_t hosts);
    QString title() const override;
    QWidget* buildPage(QWidget* parent) override;
    QWidget* page() const override;
    QArchiveViewWidget* browser() const { return browser_; }

private:
    kvApp::kvApplication& app_;
    archiveBrowserHost& host_;
    const archive::stationHosts_t hosts_;
    QArchiveViewWidget* browser_ = nullptr;
};
