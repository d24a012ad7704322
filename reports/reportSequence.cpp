#include "reports/reportSequence.h"

#include "appCore/kvAppConfiguration.h"
#include "application/taskControl.h"
#include "logControl/processLogger.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/tableDescriptorHandlerStd.h"
#include "options/tableRowObjects.h"
#include "reports/reportsController.h"
#include "reports/steps/stepBase.h"
#include "reports/triggers/triggerBase.h"

#include <algorithm>
#include <optional>

KV_LOG_GROUP("rptSeq", "Report sequence", 4);

namespace reports {

namespace {

constexpr const char* nameKey = "seq.name";
constexpr const char* lockKey = "seq.locksp";
constexpr const char* removeExtraKey = "seq.rmextra";
constexpr const char* archiveKey = "seq.arch";
constexpr const char* preliminaryKey = "seq.preliminary";
constexpr const char* notifyKey = "autoModeNotify";
constexpr const char* stepsPrefix = ".steps.";

} // namespace

reportSequence::reportSequence(reportsController& controller, const std::string& uid)
    : controller_(controller), uid_(uid) {
    options_ = std::make_shared<kvOptions::kvOptionsLinkedCollection>(
        reportsController::sequenceOptionsPrefix(uid), controller_.appServices().options.getOptions());
    configs();
    resyncSteps(-1);
    resyncTriggers(-1);
}

reportSequence::~reportSequence() {
    for (auto* table : {stepsTable_.get(), triggersTable_.get()})
        if (table) {
            table->setRemoveCheck({});
            table->setChangeCallback({});
        }
    steps_.clear();
    triggers_.clear();
}

std::string reportSequence::stepOptionsPrefix(const std::string& elementUid) const {
    return reportsController::sequenceOptionsPrefix(uid_) + stepsPrefix + elementUid;
}

std::shared_ptr<kvOptions::tableDescriptorHandlerStd>
reportSequence::makeTable(const char* page, const char* key, const char* caption, const char* uidColumn,
                          const char* typeColumn, const char* descriptionColumn, const char* uidCaption,
                          const char* typeCaption, const char* descriptionCaption) {
    kvOptions::tableColumnsList_t columns;
    columns.emplace_back(uidColumn, dt::trString(uidCaption, trContext), kvOptions::dvtString, 0, 0, false);
    columns.emplace_back(typeColumn, dt::trString(typeCaption, trContext), kvOptions::dvtString, 0, 0, true);
    columns.emplace_back(descriptionColumn, dt::trString(descriptionCaption, trContext), kvOptions::dvtString,
                         0, 0, true);
    auto descriptor = descriptors_->newDescriptor();
    descriptor->setKey(key).setLinkedCollection(options_);
    auto handler = std::make_shared<kvOptions::tableDescriptorHandlerStd>(
        descriptor, descriptors_, std::weak_ptr<kvOptions::configurationOwner>(), key, std::move(columns));
    descriptor->setPage(page)
        .setValueType(kvOptions::dvtTable)
        .setGroup("")
        .setOwnerClass(trContext)
        .setOrder(10)
        .setCaption(caption);
    descriptor->setAccessMask(127).setTableHandler(handler);
    handler->setApplication(&controller_.appServices().options);
    return handler;
}

std::shared_ptr<kvOptions::kvOptDescriptors> reportSequence::configs() {
    std::lock_guard guard(configsLock_);
    if (descriptors_)
        return descriptors_;
    descriptors_ =
        std::make_shared<kvOptions::kvOptDescriptors>(std::weak_ptr<kvOptions::optionsInterface>(options_));
    descriptors_->setOwner(kvOptions::ownerInterface, options_->name());
    KVLOGO_I << "buildConfigDescriptors for collection " << options_->name() << " ...";
    auto flag = [&](const char* key, bool value, int32_t order, const char* caption) {
        descriptors_->newDescriptor()
            ->setPage("1. Report")
            .setKey(key)
            .setValueType(kvOptions::dvtBool)
            .setOwnerClass(trContext)
            .setOrder(order)
            .setDefaultBool(value)
            .setCaption(caption);
    };
    auto& name = descriptors_->newDescriptor()
        ->setPage("1. Report")
        .setKey(nameKey)
        .setValueType(kvOptions::dvtString)
        .setOwnerClass(trContext)
        .setOrder(-1)
        .setDefaultString("-")
        .setCaption("Report sequence name")
        .setChangedHandler([this](kvOptions::kvOptionDescriptor&) {
            controller_.setSequenceDescription(uid_, options_->getString(nameKey, std::string()));
            return 0;
        });
    descriptors_->showDefaultTranslated(
        name, dt::trString(reportsController::defaultDescription, reportsController::defaultDescriptionContext));
    flag(preliminaryKey, false, 30, "It is a preliminary report");
    flag(archiveKey, false, 22, "Archivate data before start report");
    flag(lockKey, false, 20, "Lock telemetry before reporting");
    flag(removeExtraKey, true, 21, "Remove extra specpoints before data locking");
    options_->setString(nameKey, controller_.sequenceDescription(uid_), false);

    stepsTable_ =
        makeTable("2. Elements", stepsKey, "Sequence steps", stepUidColumn, stepTypeColumn,
                  stepDescriptionColumn, "Sequence step uid", "Element type", "Sequence step description");
    triggersTable_ = makeTable("3. Triggering", triggersKey, "Automatic launch triggers", triggerUidColumn,
                               triggerTypeColumn, triggerDescriptionColumn, "Trigger uid", "Trigger type",
                               "Trigger description");
    stepsTable_->setRemoveCheck([this](int row, kvOptions::tableDescriptorHandlerStd* table) {
        std::string uid;
        if (!table || !kvOptions::storedCellText(options_.get(), *table, stepUidColumn, row, uid))
            return false;
        eraseStep(uid);
        return true;
    });
    stepsTable_->setChangeCallback([this](kvOptions::tableDescriptorHandlerStd*) { resyncSteps(-1); });
    triggersTable_->setRemoveCheck([this](int row, kvOptions::tableDescriptorHandlerStd* table) {
        std::string uid;
        if (!table || !kvOptions::storedCellText(options_.get(), *table, triggerUidColumn, row, uid))
            return false;
        eraseTrigger(uid);
        return true;
    });
    triggersTable_->setChangeCallback([this](kvOptions::tableDescriptorHandlerStd*) { resyncTriggers(-1); });
    descriptors_->newDescriptor()
        ->setPage("3. Triggering")
        .setKey(notifyKey)
        .setValueType(kvOptions::dvtBool)
        .setOwnerClass(trContext)
        .setGroup("2|")
        .setOrder(50)
        .setDefaultBool(true)
        .setCaption("Use notifies on auto mode");
    if (auto configuration = controller_.appServices().configuration())
        configuration->registerTableHandler(descriptors_);
    return descriptors_;
}

// The elements of a steps or triggers table: uid and type are read of each row.
template <typename T, typename Create>
static void resyncElements(kvOptions::optionsInterface* source, std::vector<T>& list,
                           kvOptions::tableDescriptorHandlerStd* table, const char* uidColumn,
                           const char* typeColumn, int lastRow, const char* loadText, const Create& create,
                           std::vector<std::string>& erased) {
    if (!table)
        lastRow = -1;
    else if (lastRow < 0)
        lastRow = table->getRowsCount() - 1;
    std::string type;
    auto gone = kvOptions::syncWithRows(
        list, lastRow + 1, [](const T& element) { return element.uid; },
        [&](int row, std::string& uid) {
            if (kvOptions::storedCellText(source, *table, uidColumn, row, uid) &&
                kvOptions::storedCellText(source, *table, typeColumn, row, type))
                return true;
            KVLOG_E << "Syncing elements for app: options[seqUid] corrupted for index " << row;
            return false;
        },
        [&](int, const std::string& uid) -> std::optional<T> {
            KVLOG_I << loadText << uid << "  type = " << type;
            auto object = create(type, uid);
            if (!object)
                return std::nullopt;
            return T{std::move(object), uid};
        });
    for (const auto& element : gone)
        erased.push_back(element.uid);
}

void reportSequence::removeElementOptions(const std::string& elementUid) {
    if (auto holder = controller_.appServices().options.getOptions())
        holder->remove(stepOptionsPrefix(elementUid) + ".");
}

void reportSequence::resyncSteps(int lastRow) {
    std::unique_lock guard(stepsLock_);
    KVLOGO_I << "resyncing steps on " << uid_;
    if (controller_.runServices().tasks.isShuttingDown()) {
        auto leaving = std::move(steps_);
        steps_.clear();
        return;
    }
    std::vector<std::string> erased;
    resyncElements(
        options_.get(), steps_, stepsTable_.get(), stepUidColumn, stepTypeColumn, lastRow, "Load step uid ",
        [this](const std::string& type, const std::string& uid) {
            return controller_.stepsFactory().create(type, uid, *this);
        },
        erased);
    for (const auto& uid : erased) {
        KVLOGO_I << "Erase out of sync step " << uid;
        removeElementOptions(uid);
    }
}

void reportSequence::resyncTriggers(int lastRow) {
    std::unique_lock guard(triggersLock_);
    KVLOGO_I << "resyncing triggers on " << uid_;
    if (controller_.runServices().tasks.isShuttingDown()) {
        auto leaving = std::move(triggers_);
        triggers_.clear();
        return;
    }
    std::vector<std::string> erased;
    resyncElements(
        options_.get(), triggers_, triggersTable_.get(), triggerUidColumn, triggerTypeColumn, lastRow,
        "Load trg uid ",
        [this](const std::string& type, const std::string& uid) {
            return controller_.triggersFactory().create(type, uid, *this);
        },
        erased);
    for (const auto& uid : erased) {
        KVLOGO_I << "Erase out of sync trig " << uid;
        removeElementOptions(uid);
    }
}

void reportSequence::eraseStep(const std::string& uid) {
    std::unique_lock guard(stepsLock_);
    KVLOGO_I << "Erase step, uid: " << uid;
    std::erase_if(steps_, [&](const auto& e) { return e.uid == uid; });
    if (!uid.empty())
        removeElementOptions(uid);
}

void reportSequence::eraseTrigger(const std::string& uid) {
    std::unique_lock guard(triggersLock_);
    KVLOGO_I << "Erase trg, uid: " << uid;
    std::erase_if(triggers_, [&](const auto& e) { return e.uid == uid; });
    if (!uid.empty())
        removeElementOptions(uid);
}

bool reportSequence::useAutoModeNotify() const {
    return options_->getBool(notifyKey, true);
}
bool reportSequence::lockSpecPoints() const {
    return options_->getBool(lockKey, false);
}
bool reportSequence::removeExtraSpecPoints() const {
    return options_->getBool(removeExtraKey, false);
}
bool reportSequence::archivateFirst() const {
    return options_->getBool(archiveKey, false);
}
bool reportSequence::isPreliminary() const {
    return options_->getBool(preliminaryKey, false);
}

int reportSequence::stepsCount() const {
    return stepsTable_ ? stepsTable_->getRowsCount() : 0;
}

int reportSequence::triggersCount() const {
    return triggersTable_ ? triggersTable_->getRowsCount() : 0;
}

std::shared_ptr<stepBase> reportSequence::stepByRow(int row) const {
    std::string uid;
    if (!stepsTable_ || row < 0 || row >= stepsTable_->getRowsCount() ||
        !kvOptions::storedCellText(options_.get(), *stepsTable_, stepUidColumn, row, uid))
        return nullptr;
    return stepByUid(uid);
}

std::shared_ptr<stepBase> reportSequence::stepByUid(const std::string& uid) const {
    std::shared_lock guard(stepsLock_);
    for (const auto& element : steps_)
        if (element.uid == uid)
            return element.object;
    return nullptr;
}

std::shared_ptr<triggerBase> reportSequence::triggerByUid(const std::string& uid) const {
    std::shared_lock guard(triggersLock_);
    for (const auto& element : triggers_)
        if (element.uid == uid)
            return element.object;
    return nullptr;
}

std::string reportSequence::cellText(kvOptions::tableDescriptorHandlerStd* table, const char* keyColumn,
                                     const std::string& key, const char* wantedColumn,
                                     const std::string& fallback) const {
    if (!table)
        return fallback;
    const int rows = table->getRowsCount();
    for (int row = 0; row < rows; ++row) {
        std::string text;
        if (kvOptions::storedCellText(options_.get(), *table, keyColumn, row, text) && text == key) {
            std::string wanted;
            return kvOptions::storedCellText(options_.get(), *table, wantedColumn, row, wanted) ? wanted
                                                                                                : fallback;
        }
    }
    return fallback;
}

void reportSequence::setCellText(kvOptions::tableDescriptorHandlerStd* table, const char* keyColumn,
                                 const std::string& key, const char* wantedColumn, const std::string& text) {
    if (!table)
        return;
    const int rows = table->getRowsCount();
    for (int row = 0; row < rows; ++row) {
        std::string found;
        if (kvOptions::storedCellText(options_.get(), *table, keyColumn, row, found) && found == key) {
            if (auto cell = table->cellValueByKey(wantedColumn, row))
                cell->setValue(text);
            return;
        }
    }
}

std::string reportSequence::stepDescription(const std::string& uid) const {
    return cellText(stepsTable_.get(), stepUidColumn, uid, stepDescriptionColumn,
                    reportsController::defaultDescription);
}

std::string reportSequence::stepType(const std::string& uid) const {
    return cellText(stepsTable_.get(), stepUidColumn, uid, stepTypeColumn, "<unknown>");
}

dt::trString reportSequence::stepTypeTitle(const std::string& uid) const {
    return controller_.stepsFactory().typeTitle(stepType(uid));
}

void reportSequence::setStepDescription(const std::string& uid, const std::string& text) {
    setCellText(stepsTable_.get(), stepUidColumn, uid, stepDescriptionColumn, text);
}

std::string reportSequence::triggerDescription(const std::string& uid) const {
    return cellText(triggersTable_.get(), triggerUidColumn, uid, triggerDescriptionColumn,
                    triggerBase::defaultName);
}

void reportSequence::setTriggerDescription(const std::string& uid, const std::string& text) {
    setCellText(triggersTable_.get(), triggerUidColumn, uid, triggerDescriptionColumn, text);
}

bool reportSequence::eventReceive(const events::appEvent& event) {
    std::vector<std::shared_ptr<triggerBase>> list;
    {
        std::shared_lock guard(triggersLock_);
        for (const auto& element : triggers_)
            list.push_back(element.object);
    }
    for (const auto& trigger : list)
        if (!trigger->eventReceive(event))
            return false;
    return true;
}

uint32_t reportSequence::periodicCheck(uint64_t now) {
    std::vector<std::shared_ptr<triggerBase>> list;
    {
        std::shared_lock guard(triggersLock_);
        for (const auto& element : triggers_)
            list.push_back(element.object);
    }
    uint32_t answer = triggerBase::noPeriodicWork;
    for (const auto& trigger : list)
        answer = std::min(answer, trigger->periodicCheck(now));
    return answer;
}

bool reportSequence::beginAutoRun(const executionContext& context) {
    std::lock_guard guard(autoRunLock_);
    if (!autoRunning_) {
        autoRunning_ = true;
        return true;
    }
    autoPending_.emplace(context);
    return false;
}

std::optional<executionContext> reportSequence::endAutoRun() {
    std::lock_guard guard(autoRunLock_);
    std::optional<executionContext> next;
    next.swap(autoPending_);
    autoRunning_ = next.has_value();
    return next;
}

} // namespace reports
