#pragma once
// The GUI's editors and reactions attached to the option keys of the
// configuration trees at start-up, one function per hook: each walks the
// descriptors that exist now and attaches its editor, reaching the dialogs
// by direct calls. Tables made later (a mail sender's recipients, a report
// sequence's steps and triggers) get theirs through the configuration's
// table hook, which attachAll installs. GUI thread only.
#include <functional>
#include <memory>

namespace kvApp {
class kvApplication;
}
namespace kvOptions {
class kvOptDescriptors;
class kvOptionDescriptor;
} // namespace kvOptions
namespace comps {
class componentsController;
}
namespace reports {
class reportsKeeper;
}
namespace formats {
class formatsHost;
class formatsHostKeeper;
} // namespace formats

class QApplication;

namespace optionHooks {

using descriptorPtr = std::shared_ptr<kvOptions::kvOptionDescriptor>;

// Every hook below over the application's trees. The two functions rebuild
// the main windows and refresh their titles (the main window lives above
// this library). The report and component tables get their row editors from
// the reports the keeper holds and from the components controller, when given.
void attachAll(kvApp::kvApplication& application, QApplication& qtApplication,
               std::function<void()> rebuildInterface, std::function<void()> updateWindowTitles,
               std::shared_ptr<formats::formatsHostKeeper> formats,
               std::shared_ptr<reports::reportsKeeper> reports,
               std::shared_ptr<comps::componentsController> components = nullptr);

// A hardware set's "tuneruid": the tuner selector with its pairing.
void attachTunerSelector(kvApp::kvApplication& application);
// "uac.en.try": logon on or off, as the user control allows; its refusal in a message box.
void attachLogonSwitch(kvApp::kvApplication& application);
// "gui.fontsz": the design reads its sizes again.
void attachFontSize(kvApp::kvApplication& application);
// "uac.button": the user list.
void attachUserListButton(kvApp::kvApplication& application);
// A session's archive table "arch": its row editor, format and configuration names for their ids.
void attachArchiveTables(kvApp::kvApplication& application,
                         std::shared_ptr<formats::formatsHostKeeper> formats);
// "language": the translation installed and the windows rebuilt on the next turn of the event loop.
void attachLanguage(kvApp::kvApplication& application, QApplication& qtApplication,
                    std::function<void()> rebuildInterface);
// A session's "surface.clouds": the cloudiness code editor.
void attachCloudsEditor(kvApp::kvApplication& application);
// "gui.caption": the format string editor; the titles follow every change.
void attachCaption(kvApp::kvApplication& application, std::function<void()> updateWindowTitles);
// A hardware set's "logging.fileMask": the format string editor.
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

// Installs the row editor on the configurations table ("fmtc." + id +
// ".table") of every format of the host; tables made since the last call
// get theirs too. Returns the number of formats visited.
int attachFormatTables(kvApp::kvApplication& application, formats::formatsHost& formats);

} // namespace optionHooks
