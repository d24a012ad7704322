#include "gui/widgets/config/optionHooks.h"

#include "application/core/kvAppConfiguration.h"
#include "application/core/kvApplication.h"
#include "application/core/userControl.h"
#include "components/appComponentsController.h"
#include "components/componentFactory.h"
#include "components/mailSender/mailSender.h"
#include "formats/fmtIOContext.h"
#include "formats/formatBase.h"
#include "formats/formatsHost.h"
#include "gui/guiUtils/designConfig.h"
#include "gui/guiUtils/msgBox.h"
#include "gui/guiUtils/translationInstaller.h"
#include "gui/widgets/config/archTableFileEntryEditor.h"
#include "gui/widgets/config/availableTunersListWindow.h"
#include "gui/widgets/config/cloudinessCodeEditor.h"
#include "gui/widgets/config/componentDescriptionEditor.h"
#include "gui/widgets/config/emailRecipientEditor.h"
#include "gui/widgets/config/formatEditorWindow.h"
#include "gui/widgets/config/optionsDescriptorsSetEditDialog.h"
#include "gui/widgets/config/reportRowEditors.h"
#include "gui/widgets/config/userListEditorDialog.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/hwTunerBase.h"
#include "meteoSessions/MeteoSessionController.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/tableDescriptorHandler.h"
#include "options/tableDescriptorHandlerStd.h"
#include "reports/reportSequence.h"
#include "reports/reportsController.h"
#include "reports/typeRegistries.h"
#include "utilities/textMacros.h"

#include <QApplication>
#include <QTimer>

#include <type_traits>

namespace optionHooks {

namespace {

std::shared_ptr<meteoSession::MeteoSessionController> findSession(kvApp::kvApplication& application,
                                                                  const std::string& uid) {
    for (size_t i = 0; i < application.sessionsCount(); ++i)
        if (auto session = application.getSession(i); session && session->getUid() == uid)
            return session;
    return nullptr;
}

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
            return dt::trString(host->configurations()->getNameById(format->toString(), text.text));
        }
        return text;
    });
}

// Asked on every call, as the application may drop its controller first.
std::shared_ptr<reports::reportsController> reportsOf(const std::shared_ptr<reports::reportsKeeper>& keeper) {
    return keeper ? keeper->controller() : nullptr;
}

// Edits the object of an existing row through its own option set.
bool editRowObject(
    kvOptions::tableDescriptorHandlerBase* base, int row, const char* uidColumn,
    kvApp::kvApplication* application,
    const std::function<std::shared_ptr<kvOptions::kvOptDescriptors>(const std::string&)>& find) {
    auto* handler = dynamic_cast<kvOptions::tableDescriptorHandlerStd*>(base);
    if (!handler)
        return false;
    const auto cell = handler->cellValueByKey(uidColumn, row);
    const std::string uid = cell ? cell->toString() : std::string();
    if (uid.empty())
        return false;
    const auto set = find(uid);
    if (!set)
        return false;
    int refresh = 0;
    return optionsDescriptorsSetEditDialog::editSet(nullptr, set, refresh, application);
}

// A step or trigger table of one report sequence: the type picker for a new
// row, the object's own options for an existing one, type titles for ids.
template <typename Editor>
void attachReportTable(const std::shared_ptr<reports::reportsKeeper>& keeper, const descriptorPtr& descriptor,
                       const char* uidColumn, const char* typeColumn, kvApp::kvApplication* application) {
    // The set's owner id is the sequence's option prefix, "repSequences.<uid>.".
    std::string sequenceUid = descriptor->ownerId();
    const std::string prefix = reports::reportsController::sequenceOptionsPrefix("");
    if (sequenceUid.compare(0, prefix.size(), prefix) == 0)
        sequenceUid.erase(0, prefix.size());
    if (const size_t dot = sequenceUid.find('.'); dot != std::string::npos)
        sequenceUid.erase(dot);
    constexpr bool isStep = std::is_same_v<Editor, stepDescriptionEditor>;
    descriptor->setTableCallback(
        [keeper, sequenceUid, uidColumn, application](kvOptions::tableDescriptorHandlerBase* base, int column,
                                                      int row, bool newRow) {
            const auto controller = reportsOf(keeper);
            if (!controller)
                return false;
            if (newRow) {
                if constexpr (isStep)
                    return Editor::editRow(base, column, row, true, controller->stepsFactory());
                else
                    return Editor::editRow(base, column, row, true, controller->triggersFactory());
            }
            return editRowObject(base, row, uidColumn, application,
                                 [controller, &sequenceUid](const std::string& uid) {
                                     if constexpr (isStep)
                                         return controller->stepConfigs(sequenceUid, uid);
                                     else
                                         return controller->triggerConfigs(sequenceUid, uid);
                                 });
        });
    const auto table = standardTable(*descriptor);
    if (!table)
        return;
    table->setCellTextCallback([keeper, typeColumn](const dt::trString& text, int column, int,
                                                    kvOptions::tableDescriptorHandlerStd* handler) {
        const auto controller = reportsOf(keeper);
        if (!controller || !handler || columnKey(*handler, column) != typeColumn)
            return text;
        const auto title = [&text](const auto& types) {
            for (const auto* entry : types)
                if (entry && entry->typeId == text.text)
                    return entry->title;
            return text;
        };
        if constexpr (isStep)
            return title(controller->stepsFactory().types());
        else
            return title(controller->triggersFactory().types());
    });
}

// Runs attach on every descriptor of the key (of the value type, unless type is negative).
void each(kvApp::kvApplication& application, int kind, const std::string& key, int type,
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

} // namespace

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

void attachComponentsTable(comps::componentsController& components, const descriptorPtr& descriptor,
                           kvApp::kvApplication* application) {
    std::weak_ptr<comps::componentsController> weak = components.shared_from_this();
    descriptor->setTableCallback([weak, application](kvOptions::tableDescriptorHandlerBase* base, int column,
                                                     int row, bool newRow) {
        const auto controller = weak.lock();
        if (!controller || !controller->getFactory())
            return false;
        if (newRow)
            return componentDescriptionEditor::editRow(base, column, row, true, *controller->getFactory());
        auto* handler = dynamic_cast<kvOptions::tableDescriptorHandlerStd*>(base);
        if (!handler)
            return false;
        const auto cell = handler->cellValueByKey(comps::componentsController::uidColumn, row);
        const std::string uid = cell ? cell->toString() : std::string();
        if (uid.empty())
            return false;
        const auto set = controller->getComponentDescriptors(uid);
        if (!set)
            return false;
        int refresh = 0;
        return optionsDescriptorsSetEditDialog::editSet(nullptr, set, refresh, application);
    });
    const auto table = standardTable(*descriptor);
    if (!table)
        return;
    table->setCellTextCallback(
        [weak](const dt::trString& text, int column, int, kvOptions::tableDescriptorHandlerStd* handler) {
            const auto controller = weak.lock();
            if (!handler || columnKey(*handler, column) != comps::componentsController::typeColumn)
                return text;
            if (!controller || !controller->getFactory())
                return dt::trString();
            const auto description = controller->getFactory()->findDescription(text.text);
            return description.typeId == text.text ? description.title : dt::trString();
        });
}

void attachTunerSelector(kvApp::kvApplication& application) {
    kvApp::kvApplication* app = &application;
    std::weak_ptr<kvApp::kvAppConfiguration> weak = application.getConfiguration();
    each(application, kvOptions::ownerHardware, "tuneruid", -1,
         [app, weak](const descriptorPtr& d, const std::string& uid) {
             d->setActionHook([app, weak, uid](kvOptions::kvOptionDescriptor& option) {
                 const auto hardware = app->findHardware(uid);
                 const auto tuner = hardware ? hardware->getTuner() : nullptr;
                 if (!tuner)
                     return 0;
                 const std::string selected =
                     availableTunersListWindow::selectTuner(tuner, availableTunersListWindow::modeSelector);
                 const auto owner = weak.lock();
                 const auto set = owner && !selected.empty()
                                      ? owner->getDescriptorsByUid(uid, kvOptions::ownerHardware)
                                      : nullptr;
                 if (!set)
                     return 0;
                 set->setValueFromText(&option, nullptr, selected);
                 return 1;
             });
         });
}

void attachLogonSwitch(kvApp::kvApplication& application) {
    kvApp::kvApplication* app = &application;
    each(application, kvOptions::ownerApplication, "uac.en.try", -1,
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
    each(application, kvOptions::ownerApplication, "gui.fontsz", -1,
         [app](const descriptorPtr& d, const std::string&) {
             d->setChangeHook([app](kvOptions::kvOptionDescriptor&) {
                 DesignConfig::instance().loadFromOptions(app);
                 return 0;
             });
         });
}

void attachUserListButton(kvApp::kvApplication& application) {
    kvApp::kvApplication* app = &application;
    each(application, kvOptions::ownerApplication, "uac.button", -1,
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
    each(application, kvOptions::ownerMeteoSession, "arch", kvOptions::dvtTable,
         [app, formats](const descriptorPtr& d, const std::string& uid) {
             attachArchiveTable(*app, d, uid, formats);
         });
}

void attachLanguage(kvApp::kvApplication& application, QApplication& qtApplication,
                    std::function<void()> rebuildInterface) {
    kvApp::kvApplication* app = &application;
    QApplication* qtApp = &qtApplication;
    each(application, kvOptions::ownerApplication, "language", kvOptions::dvtString,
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
    each(application, kvOptions::ownerMeteoSession, "surface.clouds", kvOptions::dvtString,
         [weak](const descriptorPtr& d, const std::string& uid) {
             d->setEditorParam("Edit...");
             d->setActionHook([weak, uid](kvOptions::kvOptionDescriptor& option) {
                 const auto owner = weak.lock();
                 const auto set =
                     owner ? owner->getDescriptorsByUid(uid, kvOptions::ownerMeteoSession) : nullptr;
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
    each(application, kvOptions::ownerApplication, "gui.caption", kvOptions::dvtString,
         [app, updateWindowTitles](const descriptorPtr& d, const std::string&) {
             d->setActionHook([app, updateWindowTitles](kvOptions::kvOptionDescriptor&) {
                 const auto options = app->getOptions();
                 if (!options)
                     return 1;
                 QString text = QString::fromStdString(options->getString("gui.caption", std::string()));
                 kvApp::formatContext_t context;
                 context.openChar = '%';
                 context.closeChar = '%';
                 const auto session = app->sessionsCount() > 0 ? app->getSession(0) : nullptr;
                 context.setSession(session.get());
                 if (!session)
                     context.setApp(app);
                 if (formatEditorWindow::editFormatString(text, false, context, QApplication::activeWindow(),
                                                          app)) {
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

void attachHardwareLogName(kvApp::kvApplication& application) {
    kvApp::kvApplication* app = &application;
    each(application, kvOptions::ownerHardware, "logging.fileMask", kvOptions::dvtString,
         [app](const descriptorPtr& d, const std::string& uid) {
             d->setActionHook([app, uid](kvOptions::kvOptionDescriptor& option) {
                 const auto hardware = app->findHardware(uid);
                 if (!hardware || !hardware->getOptions())
                     return 0;
                 kvApp::formatContext_t context;
                 context.openChar = '%';
                 context.closeChar = '%';
                 context.setHardware(hardware.get());
                 const auto options = hardware->getOptions();
                 QString text = QString::fromStdString(options->getString("logging.fileMask", std::string()));
                 if (formatEditorWindow::editFormatString(text, false, context, QApplication::activeWindow(),
                                                          app))
                     options->setString("logging.fileMask", text.toStdString(), false);
                 option.runChangeHook();
                 return 1;
             });
         });
}

void attachComponentsTable(kvApp::kvApplication& application, comps::componentsController& components) {
    kvApp::kvApplication* app = &application;
    each(application, kvOptions::ownerApplication, comps::componentsController::tableKey, kvOptions::dvtTable,
         [app, controller = &components](const descriptorPtr& d, const std::string&) {
             attachComponentsTable(*controller, d, app);
         });
}

void attachReportsTable(kvApp::kvApplication& application, std::shared_ptr<reports::reportsKeeper> reports) {
    kvApp::kvApplication* app = &application;
    each(application, kvOptions::ownerApplication, reports::reportsController::tableKey, kvOptions::dvtTable,
         [app, reports](const descriptorPtr& d, const std::string&) {
             d->setTableCallback([app, reports](kvOptions::tableDescriptorHandlerBase* base, int, int row,
                                                bool newRow) {
                 const auto controller = reportsOf(reports);
                 auto* handler = dynamic_cast<kvOptions::tableDescriptorHandlerStd*>(base);
                 if (!controller || !handler)
                     return false;
                 std::string uid;
                 if (newRow) {
                     uid = controller->createSequence(row);
                 } else if (const auto cell =
                                handler->cellValueByKey(reports::reportsController::uidColumn, row)) {
                     uid = cell->toString();
                 }
                 const auto set = uid.empty() ? nullptr : controller->sequenceConfigs(uid);
                 if (!set)
                     return false;
                 int refresh = 0;
                 const bool accepted = optionsDescriptorsSetEditDialog::editSet(nullptr, set, refresh, app);
                 // A new sequence lives only when its editor was left with Close.
                 if (!accepted && newRow)
                     controller->eraseSequence(uid);
                 return accepted;
             });
         });
}

void attachLaterTables(kvApp::kvApplication& application, std::shared_ptr<reports::reportsKeeper> reports) {
    const auto configuration = application.getConfiguration();
    if (!configuration)
        return;
    // Tables made later (the mail sender's recipients, the steps and
    // triggers of every report sequence) get their editors when they are
    // first asked for their size.
    kvApp::kvApplication* app = &application;
    configuration->setTableHandlerHook([app, reports](std::weak_ptr<kvOptions::kvOptDescriptors> set) {
        attachLaterTables(std::move(set), reports, app);
    });
}

void attachAll(kvApp::kvApplication& application, QApplication& qtApplication,
               std::function<void()> rebuildInterface, std::function<void()> updateWindowTitles,
               std::shared_ptr<formats::formatsHostKeeper> formats,
               std::shared_ptr<reports::reportsKeeper> reports,
               std::shared_ptr<comps::componentsController> components) {
    if (!application.getConfiguration())
        return;
    attachTunerSelector(application);
    attachLogonSwitch(application);
    attachFontSize(application);
    attachUserListButton(application);
    attachArchiveTables(application, std::move(formats));
    attachLanguage(application, qtApplication, std::move(rebuildInterface));
    attachCloudsEditor(application);
    attachCaption(application, std::move(updateWindowTitles));
    attachHardwareLogName(application);
    attachLaterTables(application, reports);
    if (components)
        attachComponentsTable(application, *components);
    attachReportsTable(application, std::move(reports));
}

void attachLaterTables(std::weak_ptr<kvOptions::kvOptDescriptors> descriptors,
                       const std::shared_ptr<reports::reportsKeeper>& reports,
                       kvApp::kvApplication* application) {
    const auto set = descriptors.lock();
    if (!set)
        return;
    for (const auto& descriptor : set->snapshot()) {
        if (!descriptor)
            continue;
        if (descriptor->shortKey() == mail::mailSender::recipientsKey &&
            descriptor->valueType() == kvOptions::dvtTable)
            descriptor->setTableCallback(&emailRecipientEditor::editRow);
        else if (descriptor->shortKey() == reports::reportSequence::stepsKey && descriptor->application())
            attachReportTable<stepDescriptionEditor>(reports, descriptor,
                                                     reports::reportSequence::stepUidColumn,
                                                     reports::reportSequence::stepTypeColumn, application);
        else if (descriptor->shortKey() == reports::reportSequence::triggersKey && descriptor->application())
            attachReportTable<triggerDescriptionEditor>(
                reports, descriptor, reports::reportSequence::triggerUidColumn,
                reports::reportSequence::triggerTypeColumn, application);
    }
}

} // namespace optionHooks
