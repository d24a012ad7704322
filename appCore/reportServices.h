#pragma once
// What the application core and the main window ask of the report sequences.
// The reports library links above them, so the program entry hands the
// application a factory for it (startOptions_t) and everything below reaches
// it here.
#include "utilities/translationMarks.h"
#include "utilities/trString.h"

#include <memory>
#include <string>
#include <utility>

namespace events {
class appEvent;
}
namespace meteoSession {
class soundingSource;
}
namespace notifications {
class notifications;
}

namespace kvApp {

class archiveServices;
class taskControl;
class textMacroApp;

// What the application hands the reports for their runs when it makes them;
// all of it outlives the reports.
struct reportRunServices {
    taskControl& tasks;
    // Where a run's notification goes.
    notifications::notifications& notifications;
    // Translations and the text macros' application.
    textMacroApp& texts;
    // Null: nothing is archived.
    archiveServices* archive = nullptr;
};

class reportServices {
public:
    // What a sequence is called until named, and where it is translated.
    static constexpr const char* defaultDescription = KV_TRANSLATE_NOOP("reports::reportsController", "<report>");
    static constexpr const char* defaultDescriptionContext = "reports::reportsController";

    virtual ~reportServices() = default;

    // Declares the sequence table and makes the sequences of its rows.
    virtual void initializeConfigDescriptors() = 0;
    // Starts the worker that polls the periodic triggers.
    virtual void startPeriodicWorker() = 0;
    // Every event that every receiver accepted, on the event thread.
    virtual void eventReceive(const events::appEvent& event) = 0;

    // Rows of the sequence table.
    virtual int sequencesCount() = 0;
    // The uid of the row's sequence; empty when the row has none.
    virtual std::string sequenceUidByRow(int row) = 0;
    // The row's description, "<report>" when no row has the uid.
    virtual std::string sequenceDescription(const std::string& uid) = 0;
    // The name as the window shows it: the row's description or, when that
    // is empty or the default name, the default name in the reports' context.
    dt::trString sequenceTitle(const std::string& uid) {
        std::string text = sequenceDescription(uid);
        if (text.empty() || text == defaultDescription)
            return dt::trString(defaultDescription, defaultDescriptionContext);
        return dt::trString(std::move(text));
    }
    // Runs the sequence for the sounding (a live session's source) at once,
    // without asking; false when nothing was started.
    virtual bool executeManual(const std::string& uid,
                               const std::shared_ptr<meteoSession::soundingSource>& source) = 0;
};

} // namespace kvApp
