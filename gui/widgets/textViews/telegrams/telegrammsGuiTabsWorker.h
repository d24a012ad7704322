#pragma once
// Keeps the telegram tabs of one meteo session in step with the session's
// tab list ("guitlg.count" and "guitlg.<n>.fmt", ".cfg", ".name"): one page
// per format configuration behind the widget set's own pages of the tab
// widget, with a telegram viewer when the format writes text. Pages are told
// apart from the widget set's by their properties; an existing page keeps its
// place and its viewer across rebuilds, new ones are appended.
#include "archive/archiveHost.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <memory>
#include <string>

class QTabWidget;
class QWidget;
class telegrammTextViewer;

namespace meteoSession {
class MeteoSessionController;
}

// The widget set a worker belongs to, through which it finds its session.
class telegramTabsOwner {
public:
    virtual ~telegramTabsOwner() = default;
    // Empty once the session is gone.
    virtual std::shared_ptr<meteoSession::MeteoSessionController> getSession() const = 0;
    // The formats the pages write their telegrams with.
    virtual archive::stationHosts_t stationHosts() const = 0;
};

class telegrammsGuiTabsWorker : public QObject {
    Q_OBJECT
public:
    static constexpr const char* countKey = "guitlg.count";
    static constexpr const char* keyBase = "guitlg";
    // Properties of a telegram page.
    static constexpr const char* pageProperty = "dtp";
    static constexpr const char* formatProperty = "fmt";
    static constexpr const char* configProperty = "cfg";
    static constexpr const char* updateProperty = "updi";

    telegrammsGuiTabsWorker();
    ~telegrammsGuiTabsWorker() override;

    // Neither is owned.
    void setTabWidget(QTabWidget* tabs);
    void setOwner(telegramTabsOwner* owner);

    // Brings the pages in line with the session's tab list, then forms the visible telegram.
    void rebuildTabs();
    // The first telegram page of the pair, in tab order; null when none.
    QWidget* findTab(const std::string& formatId, const std::string& configId) const;
    // The visible viewer on the current page when that is a telegram page.
    telegrammTextViewer* currentViewer() const;
    int32_t updateCounter() const { return updateCounter_; }
    // Key of a field of tab list entry n: "guitlg.<n>.<field>".
    static std::string entryKey(int64_t n, const char* field);

public slots:
    void tabChanged();

private:
    static bool isTelegramPage(const QWidget* page);

    int32_t updateCounter_ = 0;
    QPointer<QTabWidget> tabs_;
    telegramTabsOwner* owner_ = nullptr;
};
