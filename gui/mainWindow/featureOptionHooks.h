#pragma once
// The option hooks of the features the configuration UI does not know: the
// tuner selector and the log name of a hardware set, the component table, the report
// sequences' table, and the tables made later (a mail sender's recipients, a
// report sequence's steps and triggers) through the configuration's table
// hook, which attachAll installs. The program entry attaches them beside
// optionHooks::attachAll. GUI thread only.
#include "gui/widgets/config/optionHooks.h"

#include <memory>

namespace kvOptions {
class kvOptDescriptors;
}
namespace comps {
class componentsController;
}
namespace reports {
class reportsKeeper;
}

namespace featureOptionHooks {

using optionHooks::descriptorPtr;

// Every hook below over the application's trees. The report and component
// tables get their row editors from the reports the keeper holds and from the
// components controller, when given.
void attachAll(kvApp::kvApplication& application, std::shared_ptr<reports::reportsKeeper> reports,
               std::shared_ptr<comps::componentsController> components = nullptr);

// A hardware set's "tuneruid": the tuner selector with its pairing.
void attachTunerSelector(kvApp::kvApplication& application);
// A hardware set's "logging.fileMask": the format string editor, the set's
// macros in reach.
void attachHardwareLogName(kvApp::kvApplication& application);
// The component table "appComps" of the controller.
void attachComponentsTable(kvApp::kvApplication& application, comps::componentsController& components);
// The report sequences' table "repSequences": a new row opens the new sequence in the set editor.
void attachReportsTable(kvApp::kvApplication& application, std::shared_ptr<reports::reportsKeeper> reports);
// The configuration's table hook: the tables of sets made after start-up.
void attachLaterTables(kvApp::kvApplication& application, std::shared_ptr<reports::reportsKeeper> reports);

// The component table's row call-back (the type picker for a new row, the
// component's own options for an existing one) and its type titles; the set
// editor works for the application given (none: no restart notices).
void attachComponentsTable(comps::componentsController& components, const descriptorPtr& descriptor,
                           kvApp::kvApplication* application = nullptr);

// The row editors of the table options of one set made after start-up: the
// e-mail recipients, a report sequence's steps and triggers.
void attachLaterTables(std::weak_ptr<kvOptions::kvOptDescriptors> descriptors,
                       const std::shared_ptr<reports::reportsKeeper>& reports,
                       kvApp::kvApplication* application = nullptr);

} // namespace featureOptionHooks
