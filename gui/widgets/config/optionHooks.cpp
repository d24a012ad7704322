#include "gui/widgets/config/optionHooks.h"

#include "appCore/kvAppConfiguration.h"
#include "appCore/kvApplication.h"
#include "appCore/userControl.h"
#include "formats/fmtIOContext.h"
#include "formats/formatBase.h"
#include "formats/formatsHost.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/msgBox.h"
#include "gui/guiUtils/translationInstaller.h"
#include "gui/widgets/config/archTableFileEntryEditor.h"
#include "gui/widgets/config/cloudinessCodeEditor.h"
#include "gui/widgets/config/formatEditorWindow.h"
#include "gui/widgets/config/optionsDescriptorsSetEditDialog.h"
#include "gui/widgets/config/userListEditorDialog.h"
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "options/tableDescriptorHandler.h"
#include "options/tableDescriptorHandlerStd.h"
#include "utilities/textMacros.h"

#include <QApplication>
#include <QTimer>

namespace optionHooks {

namespace {

std::shared_ptr<meteoSession::MeteoSessionController> findSession(kvApp::kvApplication& application,
                                                                  const std::string& uid) {
    for (size_t i = 0; i < application.sessionsCount(); ++i)
        if (auto session = application.getSession(i); session && session->getUid() == uid)
            return session;
    return nullptr;
}

// The session's archive table: its row editor and the format and
// configuration names in place of their ids.
void attachArchiveTable(kvApp::kvApplication& application, const descriptorPtr& descriptor,
                        const std::string& ownerUid, std::weak_ptr<formats::formatsHostKeeper> formats) {
    kvApp::kvApplication* app = &application;
    descriptor->setTableCallback([app, ownerUid, formats](kvOptions::tableDescriptorHandlerBase* handler,
                                                          int column, int row, bool newRow) {
        const auto keeper = formats.lock();
        return archTableFileEntryEditor::editRow(handler, column, row, newRow, findSession(*app, ownerUid),
                                                 keeper ? keeper->host() : nullptr);
    });
    const auto table = standardTable(*descriptor);
    if (!table)
        return;
    table->setCellTextCallback([app, ownerUid, formats](const dt::trString& text, int column, int row,
                                                        kvOptions::tableDescriptorHandlerStd* handler) {
        const auto keeper = formats.lock();
        const auto host = keeper ? keeper->host() : nullptr;
        if (!handler || !handler->getSession() || !findSession(*app, ownerUid) || !host)
            return text;
        const std::string key = columnKey(*handler, column);
        if (key == "fmtid") {
            const auto info = host->registry().getInfoById(text.text);
            return info.id == text.text ? dt::trString(info.name, info.className) : dt::trString();
        }
        if (key == "fmtcfg") {
            const auto format = handler->cellValueByKey("fmtid", row);
            if (!format || !host->configurations())
                return text;
            return host->configurations()->getDisplayNameById(format->toString(), text.text);
        }
        return text;
    });
}

} // namespace

std::shared_ptr<kvOptions::tableDescriptorHandlerStd>
standardTable(const kvOptions::kvOptionDescriptor& descriptor) {
    return std::dynamic_pointer_cast<kvOptions::tableDescriptorHandlerStd>(descriptor.tableHandler());
}

std::string columnKey(kvOptions::tableDescriptorHandlerStd& handler, int column) {
    const auto& columns = handler.shownColumns();
    return column >= 0 && static_cast<size_t>(column) < columns.size()
               ? columns[static_cast<size_t>(column)].key
               : std::string();
}

void eachDescriptor(kvApp::kvApplication& application, int kind, const std::string& key, int type,
                    const std::function<void(const descriptorPtr&, const std::string& ownerUid)>& attach) {
    const auto configuration = application.getConfiguration();
    if (!configuration)
        return;
    configuration->applyToDescriptors(kind, key, [&](const descriptorPtr& d, const std::string& uid, int) {
        if (d && (type < 0 || d->valueType() == type))
            attach(d, uid);
        return true;
    });
}

int attachFormatTables(kvApp::kvApplication& app, formats::formatsHost& formats) {
    kvApp::kvApplication* application = &app;
    if (!application->getConfiguration())
        return 0;
    const auto configuration = application->getConfiguration();
    // The host outlives every table it made; the table's own weak pointers
    // tell whether the option still exists.
    std::weak_ptr<formats::formatsHost> host = formats.shared_from_this();
    size_t index = 0;
    for (; index < formats.registry().count(); ++index) {
        const std::string id = formats.registry().getInfoByIndex(index).id;
        const std::string key = "fmtc." + id + ".table";
        configuration->applyToDescriptors(
            0, key, [id, host, application](const auto& descriptor, const std::string&, int) {
                if (!descriptor || !descriptor->tableHandler())
                    return true;
                descriptor->tableHandler()->setEditCallback(
                    [id, host, application](int, int row, kvOptions::tableDescriptorHandlerBase* handler) {
                        const auto keeper = host.lock();
                        if (!keeper || !handler || !handler->getDescriptor() || !handler->getDescriptors())
                            return false;
                        auto format = keeper->registry().makeFormat(id);
                        if (!format)
                            return false;
                        const std::string configId = keeper->configurations()->getId(id, row);
                        formats::fmtIOContext_t context(nullptr, nullptr, 1, format.get(),
                                                        application->formatIO(), configId);
                        auto set = format->makeConfigDescriptors(context.getConfigOptions());
                        if (!set)
                            return false;
                        int refresh = 0;
                        const bool accepted =
                            optionsDescriptorsSetEditDialog::editSet(nullptr, set, refresh, application);
                        if (accepted)
                            context.setConfigured(true);
                        return accepted;
                    });
                return true;
            });
    }
    return static_cast<int>(index);
}

void attachLogonSwitch(kvApp::kvApplication& application) {
    kvApp::kvApplication* app = &application;
    eachDescriptor(application, kvOptions::ownerApplication, "uac.en.try", -1,
                   [app](const descriptorPtr& d, const std::string&) {
                       d->setChangeHook([app](kvOptions::kvOptionDescriptor& option) {
                           const auto options = app->getOptions();
                           users::userControl* users = app->getUserControl();
                           bool wanted = false;
                           if (!options || !users || !options->getBool(option.key(), wanted))
                               return 0;
                           const dt::trString answer = users->setEnabled(wanted);
                           const bool actual = users->isEnabled();
                           if (actual != wanted) {
                               options->setBool(option.key(), actual, false);
                               msgBox::showCritical(trStringToQString(answer));
                           }
                           return 0;
                       });
                   });
}

void attachFontSize(kvApp::kvApplication& application) {
    kvApp::kvApplication* app = &application;
    eachDescriptor(application, kvOptions::ownerApplication, "gui.fontsz", -1,
                   [app](const descriptorPtr& d, const std::string&) {
                       d->setChangeHook([app](kvOptions::kvOptionDescriptor&) {
                           DesignConfig::instance().loadFromOptions(app);
                           return 0;
                       });
                   });
}

void attachUserListButton(kvApp::kvApplication& application) {
    kvApp::kvApplication* app = &application;
    eachDescriptor(application, kvOptions::ownerApplication, "uac.button", -1,
                   [app](const descriptorPtr& d, const std::string&) {
                       d->setChangeHook([app](kvOptions::kvOptionDescriptor&) {
                           userListEditorDialog::editUsers(*app);
                           return 0;
                       });
                   });
}

void attachArchiveTables(kvApp::kvApplication& application,
                         std::shared_ptr<formats::formatsHostKeeper> formats) {
    kvApp::kvApplication* app = &application;
    eachDescriptor(application, kvOptions::ownerMeteoSession, "arch", kvOptions::dvtTable,
                   [app, formats](const descriptorPtr& d, const std::string& uid) {
                       attachArchiveTable(*app, d, uid, formats);
                   });
}

void attachLanguage(kvApp::kvApplication& application, QApplication& qtApplication,
                    std::function<void()> rebuildInterface) {
    kvApp::kvApplication* app = &application;
    QApplication* qtApp = &qtApplication;
    eachDescriptor(application, kvOptions::ownerApplication, "language", kvOptions::dvtString,
                   [app, qtApp, rebuildInterface](const descriptorPtr& d, const std::string&) {
                       d->setChangeHook([app, qtApp, rebuildInterface](kvOptions::kvOptionDescriptor&) {
                           // The rebuild deletes the page and the combo box whose
                           // signal stored the value: it waits for the next turn.
                           QTimer::singleShot(0, qtApp, [app, qtApp, rebuildInterface] {
                               translationInstaller::installTranslationForApp(*app, *qtApp);
                               if (rebuildInterface)
                                   rebuildInterface();
                           });
                           return 0;
                       });
                   });
}

void attachCloudsEditor(kvApp::kvApplication& application) {
    std::weak_ptr<kvApp::kvAppConfiguration> weak = application.getConfiguration();
    eachDescriptor(application, kvOptions::ownerMeteoSession, "surface.clouds", kvOptions::dvtString,
                   [weak](const descriptorPtr& d, const std::string& uid) {
                       d->setEditorParam("Edit...");
                       d->setActionHook([weak, uid](kvOptions::kvOptionDescriptor& option) {
                           const auto owner = weak.lock();
                           const auto set =
                               owner ? owner->getDescriptorsByUid(uid, kvOptions::ownerMeteoSession)
                                     : nullptr;
                           if (!set)
                               return 1;
                           std::string code = set->getValueText(&option);
                           if (cloudinessCodeEditor::runEditor(QApplication::activeWindow(), code))
                               set->setValueFromText(&option, nullptr, code);
                           return 1;
                       });
                   });
}

void attachCaption(kvApp::kvApplication& application, std::function<void()> updateWindowTitles) {
    kvApp::kvApplication* app = &application;
    eachDescriptor(application, kvOptions::ownerApplication, "gui.caption", kvOptions::dvtString,
                   [app, updateWindowTitles](const descriptorPtr& d, const std::string&) {
                       d->setActionHook([app, updateWindowTitles](kvOptions::kvOptionDescriptor&) {
                           const auto options = app->getOptions();
                           if (!options)
                               return 1;
                           QString text =
                               QString::fromStdString(options->getString("gui.caption", std::string()));
                           kvApp::formatContext_t context;
                           context.openChar = '%';
                           context.closeChar = '%';
                           const auto session = app->sessionsCount() > 0 ? app->getSession(0) : nullptr;
                           context.setSession(session.get());
                           if (!session)
                               context.setApp(app);
                           if (formatEditorWindow::editFormatString(text, false, context,
                                                                    QApplication::activeWindow(), app)) {
                               options->setString("gui.caption", text.toStdString(), false);
                               if (updateWindowTitles)
                                   updateWindowTitles();
                           }
                           return 1;
                       });
                       d->setChangeHook([updateWindowTitles](kvOptions::kvOptionDescriptor&) {
                           if (updateWindowTitles)
                               updateWindowTitles();
                           return 0;
                       });
                   });
}

void attachAll(kvApp::kvApplication& application, QApplication& qtApplication,
               std::function<void()> rebuildInterface, std::function<void()> updateWindowTitles,
               std::shared_ptr<formats::formatsHostKeeper> formats) {
    if (!application.getConfiguration())
        return;
    attachLogonSwitch(application);
    attachFontSize(application);
    attachUserListButton(application);
    attachArchiveTables(application, std::move(formats));
    attachLanguage(application, qtApplication, std::move(rebuildInterface));
    attachCloudsEditor(application);
    attachCaption(application, std::move(updateWindowTitles));
}

} // namespace optionHooks
