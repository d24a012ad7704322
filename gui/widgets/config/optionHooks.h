#pragma once
// The GUI's editors and reactions attached to the option keys of the
// configuration trees at start-up, one function per hook: each walks the
// descriptors that exist now and attaches its editor, reaching the dialogs
// by direct calls. These are the hooks of the options this library knows;
// the features' tables (components, e-mail recipients, report sequences) and
// the hardware sets' options (tuner selector, log name) get theirs from
// featureOptionHooks beside the main window, which uses the helpers at the
// end. GUI thread only.
#include <functional>
#include <memory>
#include <string>

namespace kvApp {
class kvApplication;
}
namespace kvOptions {
class kvOptionDescriptor;
class tableDescriptorHandlerStd;
} // namespace kvOptions
namespace formats {
class formatsHost;
class formatsHostKeeper;
} // namespace formats

class QApplication;

namespace optionHooks {

using descriptorPtr = std::shared_ptr<kvOptions::kvOptionDescriptor>;

// Every hook below over the application's trees. The two functions rebuild
// the main windows and refresh their titles (the main window lives above
// this library).
void attachAll(kvApp::kvApplication& application, QApplication& qtApplication,
               std::function<void()> rebuildInterface, std::function<void()> updateWindowTitles,
               std::shared_ptr<formats::formatsHostKeeper> formats);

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

// Installs the row editor on the configurations table ("fmtc." + id +
// ".table") of every format of the host; tables made since the last call
// get theirs too. Returns the number of formats visited.
int attachFormatTables(kvApp::kvApplication& application, formats::formatsHost& formats);

// Runs attach on every descriptor of the key in the application's
// configuration (of the value type, unless type is negative).
void eachDescriptor(kvApp::kvApplication& application, int kind, const std::string& key, int type,
                    const std::function<void(const descriptorPtr&, const std::string& ownerUid)>& attach);
// The table option's standard handler; null for another handler.
std::shared_ptr<kvOptions::tableDescriptorHandlerStd>
standardTable(const kvOptions::kvOptionDescriptor& descriptor);
// The key of a shown column; empty outside the columns.
std::string columnKey(kvOptions::tableDescriptorHandlerStd& handler, int column);

} // namespace optionHooks
