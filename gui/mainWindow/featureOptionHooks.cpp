#include "gui/mainWindow/featureOptionHooks.h"

#include "appCore/kvAppConfiguration.h"
#include "appCore/kvApplication.h"
#include "components/appComponentsController.h"
#include "components/componentFactory.h"
#include "gui/mainWindow/componentDescriptionEditor.h"
#include "gui/mainWindow/emailRecipientEditor.h"
#include "gui/mainWindow/reportRowEditors.h"
#include "gui/widgets/config/formatEditorWindow.h"
#include "gui/widgets/config/optionHooks.h"
#include "gui/widgets/config/optionsDescriptorsSetEditDialog.h"
#include "gui/widgets/hwPanels/hardware/availableTunersListWindow.h"
#include "hardware/hwBaseStationHardware.h"
#include "hardware/hwTunerBase.h"
#include "mailSender/mailSender.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "options/tableDescriptorHandler.h"
#include "options/tableDescriptorHandlerStd.h"
#include "reports/reportSequence.h"
#include "reports/reportsController.h"
#include "reports/typeRegistries.h"
#include "utilities/textMacros.h"

#include <QApplication>

#include <type_traits>

namespace featureOptionHooks {

using optionHooks::columnKey;
using optionHooks::eachDescriptor;
using optionHooks::standardTable;

namespace {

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

} // namespace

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
        return editRowObject(
            base, row, comps::componentsController::uidColumn, application,
            [&controller](const std::string& uid) { return controller->getComponentDescriptors(uid); });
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
    eachDescriptor(application, kvOptions::ownerHardware, "tuneruid", -1,
                   [app, weak](const descriptorPtr& d, const std::string& uid) {
                       d->setActionHook([app, weak, uid](kvOptions::kvOptionDescriptor& option) {
                           const auto hardware = app->findHardware(uid);
                           const auto tuner = hardware ? hardware->getTuner() : nullptr;
                           if (!tuner)
                               return 0;
                           const std::string selected = availableTunersListWindow::selectTuner(
                               tuner, availableTunersListWindow::modeSelector);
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

void attachHardwareLogName(kvApp::kvApplication& application) {
    kvApp::kvApplication* app = &application;
    eachDescriptor(application, kvOptions::ownerHardware, "logging.fileMask", kvOptions::dvtString,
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
                           QString text =
                               QString::fromStdString(options->getString("logging.fileMask", std::string()));
                           if (formatEditorWindow::editFormatString(text, false, context,
                                                                    QApplication::activeWindow(), app))
                               options->setString("logging.fileMask", text.toStdString(), false);
                           option.runChangeHook();
                           return 1;
                       });
                   });
}

void attachComponentsTable(kvApp::kvApplication& application, comps::componentsController& components) {
    kvApp::kvApplication* app = &application;
    eachDescriptor(application, kvOptions::ownerApplication, comps::componentsController::tableKey,
                   kvOptions::dvtTable,
                   [app, controller = &components](const descriptorPtr& d, const std::string&) {
                       attachComponentsTable(*controller, d, app);
                   });
}

void attachReportsTable(kvApp::kvApplication& application, std::shared_ptr<reports::reportsKeeper> reports) {
    kvApp::kvApplication* app = &application;
    eachDescriptor(application, kvOptions::ownerApplication, reports::reportsController::tableKey,
                   kvOptions::dvtTable, [app, reports](const descriptorPtr& d, const std::string&) {
                       d->setTableCallback([app, reports](kvOptions::tableDescriptorHandlerBase* base, int,
                                                          int row, bool newRow) {
                           const auto controller = reportsOf(reports);
                           auto* handler = dynamic_cast<kvOptions::tableDescriptorHandlerStd*>(base);
                           if (!controller || !handler)
                               return false;
                           std::string uid;
                           if (newRow) {
                               uid = controller->createSequence(row);
                           } else if (const auto cell = handler->cellValueByKey(
                                          reports::reportsController::uidColumn, row)) {
                               uid = cell->toString();
                           }
                           const auto set = uid.empty() ? nullptr : controller->sequenceConfigs(uid);
                           if (!set)
                               return false;
                           int refresh = 0;
                           const bool accepted =
                               optionsDescriptorsSetEditDialog::editSet(nullptr, set, refresh, app);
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

void attachAll(kvApp::kvApplication& application, std::shared_ptr<reports::reportsKeeper> reports,
               std::shared_ptr<comps::componentsController> components) {
    if (!application.getConfiguration())
        return;
    attachTunerSelector(application);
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

} // namespace featureOptionHooks
