#include "gui/widgets/textViews/telegrams/guiTabsOptionsTableCtl.h"

#include "appCore/kvAppConfiguration.h"
#include "appCore/kvApplication.h"
#include "formats/formatsHost.h"
#include "gui/widgets/textViews/telegrams/guiTelegTabsEditorDlg.h"
#include "gui/widgets/textViews/telegrams/telegrammsGuiTabsWorker.h"
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsLinkedCollection.h"
#include "utilities/numberText.h"

#include <array>

namespace {

constexpr int tabColumnCount = 4;
constexpr std::array<const char*, 3> rowFields = {"fmt", "cfg", "name"};

std::string rowKey(int row, const char* field) {
    return telegrammsGuiTabsWorker::entryKey(row, field);
}

} // namespace

guiTabsOptionsTableCtl::guiTabsOptionsTableCtl(std::weak_ptr<kvOptions::kvOptionDescriptor> descriptor,
                                               std::weak_ptr<kvOptions::kvOptDescriptors> descriptors,
                                               std::weak_ptr<meteoSession::MeteoSessionController> session,
                                               archive::stationHosts_t hosts, rowEditor_t editor)
    : tableDescriptorHandlerBase(std::move(descriptor), std::move(descriptors), session), session_(session),
      hosts_(hosts),
      editor_(editor ? std::move(editor)
                     : rowEditor_t([host = std::weak_ptr<formats::formatsHost>(hosts.formats())](
                                       std::shared_ptr<meteoSession::MeteoSessionController> session, int row,
                                       const std::string& keyBase) {
                           return guiTelegTabsEditorDlg::editTelegTab(host.lock(), std::move(session), row,
                                                                      keyBase);
                       })) {}

std::shared_ptr<meteoSession::MeteoSessionController> guiTabsOptionsTableCtl::lockSession() const {
    return session_.lock();
}

int guiTabsOptionsTableCtl::getRowsCount() {
    const auto session = lockSession();
    const auto options = session ? session->getOptions() : nullptr;
    return options ? static_cast<int>(options->getLLong(telegrammsGuiTabsWorker::countKey, 0)) : 0;
}

int guiTabsOptionsTableCtl::getColumnsCount() {
    return tabColumnCount;
}

dt::trString guiTabsOptionsTableCtl::columnCaption(int column) {
    static const std::array<const char*, tabColumnCount> captions = {
        QT_TRANSLATE_NOOP("guiTabsOptionsTableCtl", "##"),
        QT_TRANSLATE_NOOP("guiTabsOptionsTableCtl", "Format"),
        QT_TRANSLATE_NOOP("guiTabsOptionsTableCtl", "Configuration"),
        QT_TRANSLATE_NOOP("guiTabsOptionsTableCtl", "Tab caption")};
    if (column < 0 || column >= tabColumnCount)
        return dt::trString(std::string(), trContext);
    return dt::trString(captions[static_cast<size_t>(column)], trContext);
}

dt::trString guiTabsOptionsTableCtl::cellText(int column, int row, bool) {
    const auto session = lockSession();
    if (!session)
        return "error";
    const auto options = session->getOptions();
    const auto text = [&](const char* field) {
        return options ? options->getString(rowKey(row, field), std::string()) : std::string();
    };
    const std::shared_ptr<formats::formatsHost> host = hosts_.formats();
    switch (column) {
    case 1: {
        if (!host)
            return dt::trString();
        const formats::fmtBasicInfo_t info = host->registry().getInfoById(text("fmt"));
        return dt::trString(info.name, info.className);
    }
    case 2:
        return host ? host->configurations()->getDisplayNameById(text("fmt"), text("cfg")) : dt::trString();
    case 3:
        return dt::trString(text("name"));
    default:
        return dt::trString(kvUtils::integerText(row + 1));
    }
}

bool guiTabsOptionsTableCtl::isActionEnabled(int action, int row) {
    switch (action) {
    case kvOptions::taMoveUp:
        return row > 0 && row < getRowsCount();
    case kvOptions::taMoveDown:
        return row >= 0 && row < getRowsCount() - 1;
    default:
        return true;
    }
}

dt::trString guiTabsOptionsTableCtl::actionCaption(int action) {
    switch (action) {
    case kvOptions::taAdd:
        return dt::trString(QT_TRANSLATE_NOOP("guiTabsOptionsTableCtl", "Add new telegramm"), trContext);
    case kvOptions::taEdit:
        return dt::trString(QT_TRANSLATE_NOOP("guiTabsOptionsTableCtl", "Edit telegramm"), trContext);
    case kvOptions::taMoveUp:
        return dt::trString(QT_TRANSLATE_NOOP("guiTabsOptionsTableCtl", "Move up"), trContext);
    case kvOptions::taMoveDown:
        return dt::trString(QT_TRANSLATE_NOOP("guiTabsOptionsTableCtl", "Move down"), trContext);
    case kvOptions::taDelete:
        return dt::trString(QT_TRANSLATE_NOOP("guiTabsOptionsTableCtl", "Delete telegramm"), trContext);
    default:
        return dt::trString(std::string(), trContext);
    }
}

bool guiTabsOptionsTableCtl::editCell(int, int row) {
    const auto session = lockSession();
    if (!session || row < 0)
        return false;
    return editor_(session, row, telegrammsGuiTabsWorker::keyBase);
}

void guiTabsOptionsTableCtl::addRow(int) {
    const int count = getRowsCount();
    if (!editCell(0, count))
        return;
    if (const auto session = lockSession())
        if (const auto options = session->getOptions())
            options->setLLong(telegrammsGuiTabsWorker::countKey, count + 1);
}

void guiTabsOptionsTableCtl::editRow(int row) {
    editCell(0, row);
}

void guiTabsOptionsTableCtl::removeRow(int row) {
    const auto session = lockSession();
    const auto options = session ? session->getOptions() : nullptr;
    if (!options)
        return;
    const int count = getRowsCount();
    if (row < 0 || row >= count)
        return;
    // The former last row's keys stay behind with its values.
    for (int i = row; i < count - 1; ++i)
        for (const char* field : rowFields)
            options->setString(rowKey(i, field), options->getString(rowKey(i + 1, field), std::string()),
                               false);
    options->setLLong(telegrammsGuiTabsWorker::countKey, count - 1);
}

void guiTabsOptionsTableCtl::moveRow(int row, int direction) {
    const auto session = lockSession();
    const auto options = session ? session->getOptions() : nullptr;
    if (!options)
        return;
    const int count = getRowsCount();
    const int target = direction >= 0 ? row - 1 : row + 1;
    if (row < 0 || row >= count || target < 0 || target >= count)
        return;
    std::array<std::string, rowFields.size()> mine;
    std::array<std::string, rowFields.size()> theirs;
    for (size_t f = 0; f < rowFields.size(); ++f)
        mine[f] = options->getString(rowKey(row, rowFields[f]), std::string());
    for (size_t f = 0; f < rowFields.size(); ++f)
        theirs[f] = options->getString(rowKey(target, rowFields[f]), std::string());
    for (size_t f = 0; f < rowFields.size(); ++f)
        options->setString(rowKey(row, rowFields[f]), theirs[f], false);
    for (size_t f = 0; f < rowFields.size(); ++f)
        options->setString(rowKey(target, rowFields[f]), mine[f], false);
}

void guiTabsOptionsTableCtl::registerForSessions(kvApp::kvApplication& application,
                                                 const archive::stationHosts_t& hosts) {
    const auto configuration = application.getConfiguration();
    if (!configuration)
        return;
    for (size_t i = 0; i < application.sessionsCount(); ++i) {
        const auto session = application.getSession(i);
        if (!session)
            continue;
        const std::string uid = session->getUid();
        const auto descriptors = configuration->getDescriptorsByUid(uid, kvOptions::ownerMeteoSession);
        configuration->applyToDescriptors(
            kvOptions::ownerMeteoSession, optionKey,
            [&](const kvApp::kvAppConfiguration::descriptorPtr& descriptor, const std::string& ownerUid,
                int) {
                if (ownerUid != uid)
                    return true;
                descriptor->setAccessMask(actionMask);
                descriptor->setTableHandler(
                    std::make_shared<guiTabsOptionsTableCtl>(descriptor, descriptors, session, hosts));
                return true;
            });
    }
}
