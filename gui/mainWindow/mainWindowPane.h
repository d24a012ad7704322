#pragma once
// One pane of the main window: a page in the window's pane stack, chosen with
// its selector button. The window lists its panes and drives them only
// through this interface; a pane knows nothing of the window. It builds its
// page, takes its page of every live session's widget set, shows the page of
// the active session, adds its entries to the View menu and refreshes what
// it shows when it is chosen and on the window's tick.
#include <QString>

#include <memory>

class QMenu;
class QWidget;
class mainInterfaceMSessionLinkedWidgets;

namespace meteoSession {
class MeteoSessionController;
}

class mainWindowPane {
public:
    using sessionWidgets_t = std::shared_ptr<mainInterfaceMSessionLinkedWidgets>;
    using session_t = std::shared_ptr<meteoSession::MeteoSessionController>;

    virtual ~mainWindowPane() = default;

    // The text of the selector button and of the View menu's entry.
    virtual QString title() const = 0;
    // Builds the page under parent on the first call; the page itself afterwards.
    virtual QWidget* buildPage(QWidget* parent) = 0;
    // The page; null before buildPage.
    virtual QWidget* page() const = 0;
    // A live session's widget set joined: the pane takes its part of it.
    virtual void bindSession(const sessionWidgets_t&) {}
    // The session (empty: none) whose pages are the ones shown now.
    virtual void showSession(const session_t&) {}
    // The pane became the one shown.
    virtual void selected() {}
    // The pane stopped being the one shown.
    virtual void left() {}
    // The window's 250 ms tick.
    virtual void tick() {}
    // The pane's entries in the View menu's "User interface" section.
    virtual void addViewEntries(QMenu&) {}
};
