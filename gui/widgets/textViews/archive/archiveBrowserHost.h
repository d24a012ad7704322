#pragma once
// What the archive browser needs of the window it is a page of: the session
// a record is loaded into, and the page that shows the loaded data.
#include <memory>

namespace meteoSession {
class MeteoSessionController;
}

class archiveBrowserHost {
public:
    virtual ~archiveBrowserHost() = default;
    // The session whose views the window shows; empty when there is none.
    virtual std::shared_ptr<meteoSession::MeteoSessionController> archiveTargetSession() const = 0;
    // Switches from the Archive page to the Telemetry page.
    virtual void showTelemetryPage() = 0;
};
