#include "components/appComponentsController.h"

#include "appCore/kvAppConfiguration.h"
#include "appCore/kvApplication.h"
#include "application/taskControl.h"
#include "comPort/comport.h"
#include "logControl/processLogger.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "options/tableDescriptorHandlerStd.h"
#include "options/tableRowObjects.h"

#include <mutex>
#include <optional>

KV_LOG_GROUP("compsctl", "Application components controller", 6);

namespace comps {

namespace {

// The cell as text; false when the row has no such cell.
bool cellText(kvOptions::tableDescriptorHandlerStd& table, const char* column, int row, std::string& text) {
    auto cell = table.cellValueByKey(column, row);
    if (!cell)
        return false;
    text = cell->toString();
    return true;
}

} // namespace

componentsController::componentsController(kvApp::kvApplication& application, zmDecoders::decodersRegistry* decoders)
    : application_(application), factory_(std::make_unique<componentFactory>(application, *this, decoders)) {
    KVLOGO_I << "Components controller created for app " << application_.getAppId();
}

componentsController::~componentsController() {
    KVLOGO_I << "Components destroying for app " << application_.getAppId();
    if (table_) {
        table_->setRemoveCheck({});
        table_->setChangeCallback({});
    }
    std::vector<loadedComponent_t> leaving;
    {
        std::unique_lock guard(lock_);
        leaving.swap(components_);
    }
    leaving.clear();
    std::unique_lock guard(lock_);
    factory_.reset();
    table_.reset();
}

std::string componentsController::componentOptionsPrefix(const std::string& uid) {
    return "compOpts." + uid;
}

std::string componentsController::comPortPath(const std::string& typeId, const std::string& description) {
    return "app:\\" + typeId + "\\" + description;
}

void componentsController::loadComponents() {
    KVLOGO_I << "Loading components for app " << application_.getAppId();
    {
        std::unique_lock guard(lock_);
        if (loaded_) {
            KVLOGO_I << "Already loaded";
            return;
        }
        auto configuration = application_.getConfiguration();
        const std::string appId = application_.getAppId();
        auto descriptor = configuration ? configuration->makeDescriptor(appId, kvOptions::ownerApplication) : nullptr;
        if (descriptor) {
            descriptor->setKeyPrefix("");
            descriptor->setKey(tableKey);
            kvOptions::tableColumnsList_t columns;
            columns.emplace_back(typeColumn, dt::trString("Component type", trContext), kvOptions::dvtString, 0, 0,
                                 true);
            columns.emplace_back(uidColumn, dt::trString("Component uid", trContext), kvOptions::dvtString, 0, 0,
                                 false);
            columns.emplace_back(descriptionColumn, dt::trString("Component description", trContext),
                                 kvOptions::dvtString, 0, 0, true);
            table_ = std::make_shared<kvOptions::tableDescriptorHandlerStd>(
                descriptor, configuration->getDescriptorsByUid(appId, kvOptions::ownerApplication),
                std::weak_ptr<kvOptions::configurationOwner>(), tableKey, std::move(columns));
            descriptor->setPage("Components")
                .setValueType(kvOptions::dvtTable)
                .setGroup("10|Application software components")
                .setOwnerClass(trContext)
                .setOrder(10)
                .setOwner(kvOptions::ownerApplication, appId)
                .setCaption("Application components");
            descriptor->commit(configuration.get(), descriptor);
            descriptor->setAccessMask(127).setTableHandler(table_);
            table_->setApplication(&application_);
            table_->setRemoveCheck([this](int row, kvOptions::tableDescriptorHandlerStd* table) {
                std::string uid;
                if (table && cellText(*table, uidColumn, row, uid) && !uid.empty())
                    eraseComponent(uid);
                return true;
            });
            table_->setChangeCallback([this](kvOptions::tableDescriptorHandlerStd*) { resyncComponents(); });
            loaded_ = true;
        }
    }
    resyncComponents();
}

void componentsController::resyncComponents() {
    KVLOGO_I << "Syncing components for app " << application_.getAppId();
    // Made or erased under the lock, destroyed after it.
    std::vector<std::shared_ptr<appComponentBase>> leaving;
    {
        std::unique_lock guard(lock_);
        if (application_.getTaskControl() && application_.getTaskControl()->isShuttingDown()) {
            guard.unlock();
            unloadComponents();
            return;
        }
        if (!table_) {
            KVLOGO_E << "Syncing components for app: wrong table !!!";
            return;
        }
        std::string typeId;
        auto gone = kvOptions::syncWithRows(
            components_, table_->getRowsCount(), [](const loadedComponent_t& entry) { return entry.uid; },
            [&](int row, std::string& uid) {
                if (!cellText(*table_, uidColumn, row, uid)) {
                    KVLOGO_E << "Syncing components for app: options[compUid] corrupted for index " << row;
                    return false;
                }
                if (!cellText(*table_, typeColumn, row, typeId)) {
                    KVLOGO_E << "Syncing components for app: options[compTypeId] corrupted for index " << row;
                    return false;
                }
                return !typeId.empty();
            },
            [&](int, const std::string& uid) -> std::optional<loadedComponent_t> {
                KVLOGO_I << "Load component " << typeId;
                auto component = factory_ ? factory_->createComponent(typeId) : nullptr;
                if (!component) {
                    KVLOGO_E << "Load component fail";
                    return std::nullopt;
                }
                KVLOGO_I << "Load component ok, apply config uid for " << typeId << " = " << uid;
                if (!component->setUidLoadConfig(uid)) {
                    KVLOGO_E << "Configure component fail, delete it.";
                    leaving.push_back(std::move(component));
                    return std::nullopt;
                }
                return loadedComponent_t{std::move(component), uid};
            });
        for (auto& element : gone) {
            KVLOGO_I << "Erase out of sync component " << element.uid;
            removeStoredOptions(element.uid);
            leaving.push_back(std::move(element.component));
        }
    }
    leaving.clear();
}

void componentsController::unloadComponents() {
    KVLOGO_I << "Unloading components for app " << application_.getAppId();
    std::vector<loadedComponent_t> leaving;
    {
        std::unique_lock guard(lock_);
        leaving.swap(components_);
    }
    // First to last, as they were listed.
    for (auto& element : leaving)
        element.component.reset();
}

void componentsController::eraseComponent(const std::string& uid) {
    std::vector<loadedComponent_t> leaving;
    {
        std::unique_lock guard(lock_);
        KVLOGO_I << "Erase component, uid: " << uid;
        std::vector<loadedComponent_t> kept;
        for (auto& element : components_)
            (element.uid == uid ? leaving : kept).push_back(std::move(element));
        components_.swap(kept);
        removeStoredOptions(uid);
    }
    leaving.clear();
}

void componentsController::removeStoredOptions(const std::string& uid) {
    if (auto options = application_.getOptions())
        options->remove(componentOptionsPrefix(uid) + ".");
}

componentFactory* componentsController::getFactory() const {
    std::shared_lock guard(lock_);
    return factory_.get();
}

std::shared_ptr<kvOptions::kvOptDescriptors>
componentsController::getComponentDescriptors(const std::string& uid) const {
    std::shared_lock guard(lock_);
    for (const auto& element : components_)
        if (element.uid == uid)
            return element.component ? element.component->getConfigDescriptors() : nullptr;
    return nullptr;
}

std::shared_ptr<appComponentBase> componentsController::findComponent(const appComponentBase& component) const {
    std::shared_lock guard(lock_);
    for (const auto& element : components_)
        if (element.component.get() == &component)
            return element.component;
    return nullptr;
}

std::vector<std::shared_ptr<appComponentBase>> componentsController::components() const {
    std::shared_lock guard(lock_);
    std::vector<std::shared_ptr<appComponentBase>> list;
    for (const auto& element : components_)
        list.push_back(element.component);
    return list;
}

void componentsController::forEachComponent(const std::function<bool(const loadedComponent_t&)>& visit) const {
    std::shared_lock guard(lock_);
    for (const auto& element : components_)
        if (visit(element))
            return;
}

std::shared_ptr<kvOptions::tableDescriptorHandlerStd> componentsController::table() const {
    return table_;
}

int componentsController::findRow(const std::string& uid) const {
    if (!table_)
        return -1;
    const int rows = table_->getRowsCount();
    for (int row = 0; row < rows; ++row) {
        std::string text;
        if (cellText(*table_, uidColumn, row, text) && text == uid)
            return row;
    }
    return -1;
}

std::string componentsController::getUserDescription(const std::string& uid) {
    const int row = findRow(uid);
    std::string text;
    if (row >= 0)
        cellText(*table_, descriptionColumn, row, text);
    return text;
}

void componentsController::setUserDescription(const std::string& uid, const std::string& text) {
    const int row = findRow(uid);
    if (row < 0)
        return;
    if (auto cell = table_->cellValueByKey(descriptionColumn, row))
        cell->setValue(text);
}

std::shared_ptr<kvOptions::optionsInterface> componentsController::getComponentOptions(const std::string& uid) {
    std::shared_ptr<appComponentBase> found;
    forEachComponent([&](const loadedComponent_t& entry) {
        if (entry.uid != uid || !entry.component)
            return false;
        found = entry.component;
        return true;
    });
    // Read outside the lock; the share keeps the component.
    return found ? found->getOptions() : nullptr;
}

void componentsController::forEachComPort(const comPortVisitor_t& visit) {
    std::vector<std::pair<std::string, std::shared_ptr<cport::comPortInterface>>> ports;
    {
        std::shared_lock guard(lock_);
        for (const auto& element : components_)
            if (auto endpoint = std::dynamic_pointer_cast<cport::comPortInterface>(element.component))
                ports.emplace_back(comPortPath(element.component->getComponentDescription().typeId,
                                               getUserDescription(element.uid)),
                                   std::move(endpoint));
    }
    // The callback runs without the lock, so it may hold the endpoint as long as it likes.
    for (const auto& [path, endpoint] : ports)
        if (visit(path, endpoint))
            return;
}

std::shared_ptr<kvApp::componentServices> makeComponentsController(kvApp::kvApplication& application) {
    return std::make_shared<componentsController>(application);
}

} // namespace comps
