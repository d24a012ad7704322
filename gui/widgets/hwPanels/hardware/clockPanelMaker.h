#pragma once
// How the tuner panel gets its clock panel: the clock belongs to the main
// window, above the panel, so the main window hands the panel a maker that
// builds one for a parent and a session source.
#include <functional>
#include <memory>

class QWidget;

namespace meteoSession {
class MeteoSessionController;
}

class clockPanelMaker {
public:
    // Returns the session the clock shows; empty once it is gone.
    using sessionSource_t = std::function<std::shared_ptr<meteoSession::MeteoSessionController>()>;

    virtual ~clockPanelMaker() = default;
    // A new clock panel, a child of parent.
    virtual QWidget* makeClockPanel(QWidget* parent, sessionSource_t source) const = 0;
};
