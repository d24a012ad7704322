#pragma once
// The user charts of one session as tabs, one graph per chart, with a tool bar
// that adds, edits and removes charts. The definitions live in the
// application options under the session's uid ("<uid>.usrdrws."), so each
// session has its own set and it survives a restart; they are saved in tab
// order after every change.
#include "gui/widgets/guiWidgets/drawnings/userDrawningsEditor.h"

#include <QWidget>

#include <memory>
#include <string>
#include <vector>

class QTabWidget;
class QToolBar;

namespace kvOptions {
class kvOptionsHolder;
}

class userDrawningsWidget : public QWidget {
    Q_OBJECT
public:
    // Limits of a load; more are saved but not read back.
    static constexpr int64_t maxCharts = 60;
    static constexpr int64_t maxSeries = 10;
    static constexpr size_t uidLength = 8;

    userDrawningsWidget(QWidget* parent, std::shared_ptr<meteoSession::MeteoSessionController> session);
    ~userDrawningsWidget() override;

    // The stored text of a line type: lineStyle as 4 and lineWidth as 8
    // little-endian bytes, two upper-case hex digits each.
    static std::string lineTypeText(int style, double width);
    // The line type of a stored text; a text too short gives style 1 and width 1.0,
    // one holding only the style width 1.0.
    static void parseLineType(std::string text, int& style, double& width);

    // Adds a definition without uid as a new chart, or updates the chart of its uid.
    void addOrUpdate(const userDrawning_t& definition);
    void saveCharts();
    // The uid of the chart of the current tab; empty without one.
    std::string currentChart() const;

    // ---- the tool bar's actions (the operator's buttons)
    void addDrawning();
    void editDrawning();
    void removeDrawning();

    // ---- for owners and tests
    const std::vector<userDrawning_t>& chartList() const { return charts; }
    QTabWidget* tabWidget() const { return tabs; }
    QToolBar* toolBar() const { return toolBar_; }
    // "<session uid>.usrdrws."
    std::string optionPrefix() const;

private:
    void loadCharts();
    void buildCurves(userDrawning_t& chart);
    userDrawning_t* chartOfWidget(const QWidget* widget);
    std::string newUid() const;
    std::shared_ptr<kvOptions::kvOptionsHolder> options() const;

    std::vector<userDrawning_t> charts;
    std::shared_ptr<meteoSession::MeteoSessionController> ownerSession;
    QTabWidget* tabs = nullptr;
    QToolBar* toolBar_ = nullptr;
};
