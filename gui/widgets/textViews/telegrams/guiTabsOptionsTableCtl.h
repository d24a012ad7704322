#pragma once
// The table option "telegs.gui.table" of a meteo session: its rows are the
// session's telegram tab list ("guitlg.count", "guitlg.<n>.fmt", ".cfg",
// ".name"), read anew at every call and rewritten by the row operations;
// adding and editing a row open the tab editor.
#include "archive/archiveHost.h"
#include "options/tableDescriptorHandler.h"

#include <functional>
#include <memory>
#include <string>

namespace kvApp {
class kvApplication;
}
namespace meteoSession {
class MeteoSessionController;
}

class guiTabsOptionsTableCtl : public kvOptions::tableDescriptorHandlerBase {
public:
    static constexpr const char* trContext = "guiTabsOptionsTableCtl";
    static constexpr const char* optionKey = "telegs.gui.table";
    // Every row action is offered.
    static constexpr uint64_t actionMask = 127;

    // Edits one row of a session's telegram tab list (row, option key base);
    // true when the operator confirmed it.
    using rowEditor_t =
        std::function<bool(std::shared_ptr<meteoSession::MeteoSessionController>, int, const std::string&)>;

    // The editor defaults to the tab editor dialog over the hosts' formats.
    guiTabsOptionsTableCtl(std::weak_ptr<kvOptions::kvOptionDescriptor> descriptor,
                           std::weak_ptr<kvOptions::kvOptDescriptors> descriptors,
                           std::weak_ptr<meteoSession::MeteoSessionController> session,
                           archive::stationHosts_t hosts, rowEditor_t editor = {});

    int getRowsCount() override;
    int getColumnsCount() override;
    dt::trString columnCaption(int column) override;
    dt::trString cellText(int column, int row, bool formatted) override;
    bool isActionEnabled(int action, int row) override;
    dt::trString actionCaption(int action) override;
    // Opens the tab editor on the row; true when the operator confirmed it.
    bool editCell(int column, int row) override;
    // The editor on the first free row; the count grows only when it was confirmed.
    void addRow(int row) override;
    void editRow(int row) override;
    void removeRow(int row) override;
    void moveRow(int row, int direction) override;

    // A handler on the option of every session of the application.
    static void registerForSessions(kvApp::kvApplication& application, const archive::stationHosts_t& hosts);

private:
    std::shared_ptr<meteoSession::MeteoSessionController> lockSession() const;

    // The same session as the base's owner, kept with its own type.
    const std::weak_ptr<meteoSession::MeteoSessionController> session_;
    const archive::stationHosts_t hosts_;
    const rowEditor_t editor_;
};
