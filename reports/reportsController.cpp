#include "reports/reportsController.h"

#include "application/appEvents.h"
#include "appCore/kvAppConfiguration.h"
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "application/taskControl.h"
#include "components/appComponentsController.h"
#include "logControl/processLogger.h"
#include "formats/formatConfigurations.h"
#include "formats/formatsHost.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "options/tableDescriptorHandlerStd.h"
#include "options/tableRowObjects.h"
#include "platform/platformInfo.h"
#include "reports/reportSequence.h"
#include "reports/steps/stepBase.h"
#include "reports/triggers/triggerBase.h"
#include "utilities/textMacros.h"
#include "utilities/translationMarks.h"

#include <algorithm>
#include <chrono>
#include <optional>

KV_LOG_GROUP("repCtlr", "Reports controller", 4);

namespace reports {

reportsController::reportsController(reportsAppServices_t app, runServices_t services, reportsHosts_t hosts)
    : app_(std::move(app)), services_(services), hosts_(std::move(hosts)), ticks_(platform::tickCountMs) {
    stepsFactory_ = std::make_unique<stepsFactoryCtl>(*this);
    triggersFactory_ = std::make_unique<triggersFactoryCtl>(*this);
}

reportsController::~reportsController() {
    stopWorker_.store(true);
    workerWake_.notify_all();
    if (worker_.joinable())
        worker_.join();
    {
        // A run thread gives its count back after its last touch of this object.
        std::unique_lock guard(runsLock_);
        runsEnded_.wait(guard, [this] { return runs_ == 0; });
    }
    if (tableHandler_) {
        tableHandler_->setRemoveCheck({});
        tableHandler_->setChangeCallback({});
    }
    clearSequences();
    stepsFactory_.reset();
    triggersFactory_.reset();
    tableHandler_.reset();
}

std::shared_ptr<formats::formatsHost> reportsController::formats() const {
    return hosts_.formats ? hosts_.formats->host() : nullptr;
}

std::shared_ptr<comps::componentsController> reportsController::components() const {
    return hosts_.components ? hosts_.components() : nullptr;
}

void reportsController::initializeConfigDescriptors() {
    auto configuration = app_.configuration();
    const std::string appId = app_.options.getAppId();
    auto descriptor =
        configuration ? configuration->makeDescriptor(appId, kvOptions::ownerApplication) : nullptr;
    if (descriptor) {
        kvOptions::tableColumnsList_t columns;
        columns.emplace_back(uidColumn, dt::trString("Sequence uid", trContext), kvOptions::dvtString, 0, 0,
                             false);
        columns.emplace_back(descriptionColumn, dt::trString("Sequence name", trContext),
                             kvOptions::dvtString, 0, 0, true);
        columns.back().emptyText = dt::trString(defaultDescription, defaultDescriptionContext);
        descriptor->setKeyPrefix("");
        descriptor->setKey(tableKey);
        tableHandler_ = std::make_shared<kvOptions::tableDescriptorHandlerStd>(
            descriptor, configuration->getDescriptorsByUid(appId, kvOptions::ownerApplication),
            std::weak_ptr<kvOptions::configurationOwner>(), tableKey, std::move(columns));
        descriptor->setPage("Reports")
            .setValueType(kvOptions::dvtTable)
            .setGroup("")
            .setOwnerClass(trContext)
            .setOrder(10)
            .setOwner(kvOptions::ownerApplication, appId)
            .setCaption("Report sequences");
        descriptor->commit(configuration.get(), descriptor);
        descriptor->setAccessMask(63).setTableHandler(tableHandler_);
        tableHandler_->setApplication(&app_.options);
        tableHandler_->setRemoveCheck([this](int row, kvOptions::tableDescriptorHandlerStd* table) {
            std::string uid;
            if (!table ||
                !kvOptions::storedCellText(app_.options.getOptions().get(), *table, uidColumn, row, uid))
                return false;
            eraseSequence(uid);
            return true;
        });
        tableHandler_->setChangeCallback(
            [this](kvOptions::tableDescriptorHandlerStd*) { resyncSequences(-1); });
        auto bound = configuration->makeDescriptor(appId, kvOptions::ownerApplication);
        bound->setPage("Reports")
            .setKeyPrefix("")
            .setKey(retryAnswerKey)
            .setValueType(kvOptions::dvtInteger)
            .setGroup("")
            .setOwnerClass(trContext)
            .setOrder(20)
            .setOwner(kvOptions::ownerApplication, appId)
            .setDefaultLLong(defaultRetryAnswerSeconds)
            .setCaption("Unanswered Retry question counts as Cancel after")
            .setUnits("s");
        bound->commit(configuration.get(), bound);
    }
    resyncSequences(-1);
}

void reportsController::resyncSequences(int lastRow) {
    // Made and dropped outside the lock: their objects declare and read options.
    std::vector<std::shared_ptr<reportSequence>> leaving;
    std::vector<std::shared_ptr<reportSequence>> made;
    {
        std::unique_lock guard(sequencesLock_);
        if (services_.tasks.isShuttingDown()) {
            guard.unlock();
            clearSequences();
            return;
        }
        int rows = 0;
        if (tableHandler_) {
            if (lastRow < 0)
                lastRow = tableHandler_->getRowsCount() - 1;
            // A resync always walks every row: a shorter walk would erase the later rows' sequences.
            rows = std::max(lastRow, tableHandler_->getRowsCount() - 1) + 1;
        }
        const auto options = app_.options.getOptions();
        auto gone = kvOptions::syncWithRows(
            sequences_, rows, [](const entry_t& entry) { return entry.sequence->uid(); },
            [&](int row, std::string& uid) {
                if (kvOptions::storedCellText(options.get(), *tableHandler_, uidColumn, row, uid))
                    return true;
                KVLOGO_E << "Syncing sequences for app: options[seqUid] corrupted for index " << row;
                return false;
            },
            [&](int, const std::string& uid) -> std::optional<entry_t> {
                KVLOGO_I << "Load sequence " << uid;
                auto sequence = std::make_shared<reportSequence>(*this, uid);
                made.push_back(sequence);
                return entry_t{std::move(sequence)};
            });
        for (auto& entry : gone) {
            removeSequenceOptions(entry.sequence->uid());
            KVLOGO_I << "Erase out of sync sequence " << entry.sequence->uid();
            leaving.push_back(std::move(entry.sequence));
        }
    }
    for (const auto& sequence : made)
        sequence->resyncSteps(-1);
}

void reportsController::removeSequenceOptions(const std::string& uid) {
    if (auto options = app_.options.getOptions())
        options->remove(sequenceOptionsPrefix(uid) + ".");
}

std::string reportsController::createSequence(int row) {
    const std::string uid = formats::formatConfigurations::makeUniqueId();
    if (tableHandler_)
        if (auto cell = tableHandler_->cellValueByKey(uidColumn, row))
            cell->setValue(uid);
    resyncSequences(row);
    return uid;
}

void reportsController::eraseSequence(const std::string& uid) {
    std::vector<entry_t> leaving;
    {
        std::unique_lock guard(sequencesLock_);
        KVLOGO_I << "Erase sequence, uid: " << uid;
        std::vector<entry_t> kept;
        for (auto& entry : sequences_)
            (entry.sequence->uid() == uid ? leaving : kept).push_back(std::move(entry));
        sequences_.swap(kept);
        removeSequenceOptions(uid);
    }
}

void reportsController::clearSequences() {
    std::vector<entry_t> leaving;
    std::unique_lock guard(sequencesLock_);
    leaving.swap(sequences_);
    guard.unlock();
}

std::vector<std::shared_ptr<reportSequence>> reportsController::snapshot() const {
    std::shared_lock guard(sequencesLock_);
    std::vector<std::shared_ptr<reportSequence>> list;
    list.reserve(sequences_.size());
    for (const auto& entry : sequences_)
        list.push_back(entry.sequence);
    return list;
}

void reportsController::eventReceive(const events::appEvent& event) {
    for (const auto& sequence : snapshot())
        if (!sequence->eventReceive(event))
            return;
}

uint32_t reportsController::periodicCheck(uint64_t now) {
    uint32_t answer = triggerBase::noPeriodicWork;
    for (const auto& sequence : snapshot())
        answer = std::min(answer, sequence->periodicCheck(now));
    return answer;
}

int reportsController::sequencesCount() {
    return tableHandler_ ? tableHandler_->getRowsCount() : 0;
}

std::shared_ptr<reportSequence> reportsController::sequenceByRow(int row) {
    std::string uid;
    if (!tableHandler_ || row < 0 || row >= tableHandler_->getRowsCount() ||
        !kvOptions::storedCellText(app_.options.getOptions().get(), *tableHandler_, uidColumn, row, uid) ||
        uid.empty())
        return nullptr;
    std::shared_lock guard(sequencesLock_);
    for (const auto& entry : sequences_)
        if (entry.sequence->uid() == uid)
            return entry.sequence;
    return nullptr;
}

std::string reportsController::sequenceUidByRow(int row) {
    auto sequence = sequenceByRow(row);
    return sequence ? sequence->uid() : std::string();
}

std::shared_ptr<reportSequence> reportsController::sequenceByUid(const std::string& key) {
    std::string uid = key;
    if (const size_t first = key.find('.'); first != std::string::npos) {
        const size_t second = key.find('.', first + 1);
        if (second == std::string::npos)
            return nullptr;
        uid = key.substr(first + 1, second - first - 1);
    }
    std::shared_lock guard(sequencesLock_);
    for (const auto& entry : sequences_)
        if (entry.sequence->uid() == uid)
            return entry.sequence;
    return nullptr;
}

int reportsController::findRow(const std::string& uid, bool withNewRow) const {
    if (!tableHandler_)
        return -1;
    const int rows = tableHandler_->getRowsCount() + (withNewRow ? 1 : 0);
    for (int row = 0; row < rows; ++row) {
        std::string text;
        if (kvOptions::storedCellText(app_.options.getOptions().get(), *tableHandler_, uidColumn, row,
                                      text) &&
            text == uid)
            return row;
    }
    return -1;
}

std::string reportsController::sequenceDescription(const std::string& uid) {
    const int row = findRow(uid, false);
    std::string text;
    if (row < 0 || !kvOptions::storedCellText(app_.options.getOptions().get(), *tableHandler_,
                                              descriptionColumn, row, text))
        return defaultDescription;
    return text;
}

void reportsController::setSequenceDescription(const std::string& uid, const std::string& text) {
    // A new sequence's row lies after the last while its editor is open: the
    // table counts it in only when the editor closes.
    const int row = findRow(uid, true);
    if (row < 0)
        return;
    if (auto cell = tableHandler_->cellValueByKey(descriptionColumn, row))
        cell->setValue(text);
}

std::shared_ptr<kvOptions::kvOptDescriptors> reportsController::sequenceConfigs(const std::string& uid) {
    auto sequence = sequenceByUid(uid);
    return sequence ? sequence->configs() : nullptr;
}

std::shared_ptr<kvOptions::kvOptDescriptors> reportsController::stepConfigs(const std::string& key,
                                                                            const std::string& stepUid) {
    auto sequence = sequenceByUid(key);
    auto step = sequence ? sequence->stepByUid(stepUid) : nullptr;
    return step ? step->configs() : nullptr;
}

std::shared_ptr<kvOptions::kvOptDescriptors>
reportsController::triggerConfigs(const std::string& key, const std::string& triggerUid) {
    auto sequence = sequenceByUid(key);
    auto trigger = sequence ? sequence->triggerByUid(triggerUid) : nullptr;
    return trigger ? trigger->configs() : nullptr;
}

bool reportsController::executeManual(const std::string& uid,
                                      const std::shared_ptr<meteoSession::soundingSource>& source) {
    if (!source)
        return false;
    return execute(executionContext(uid, source, source->telemetry(), true, true, confirmation_t{})) !=
           nullptr;
}

std::shared_ptr<reportContext> reportsController::execute(const executionContext& context) {
    auto sequence = sequenceByUid(context.sequenceUid());
    if (!sequence)
        return nullptr;
    requests_.fetch_add(1);
    if (!context.isManual() && !sequence->beginAutoRun(context))
        return nullptr;
    auto run = launch(sequence, context);
    if (!run && !context.isManual())
        autoRunEnded(sequence);
    return run;
}

std::shared_ptr<reportContext> reportsController::launch(const std::shared_ptr<reportSequence>& sequence,
                                                         const executionContext& context) {
    auto run = std::make_shared<reportContext>(sequence, context, *this, runServices());
    if (!run->isValid())
        return nullptr;
    // As the window names it: an unnamed sequence by its default name in the operator's language.
    run->setName(services_.texts.translate(sequenceTitle(context.sequenceUid())));
    const confirmation_t& confirm = context.confirmation();
    if (context.isManual() || confirm.type == confirmation_t::none) {
        startRunThread(run);
        return run;
    }
    auto element = std::make_shared<notifications::notificationElement>(services_.notifications);
    run->notification() = element;
    element->setContext(trContext);
    element->setText(confirm.text);
    element->setTitle(run->name());
    element->setKind({0, 5}).setPriority(300).setSticky(false);
    auto actions = std::make_shared<notifications::notifiActions>();
    std::weak_ptr<reportContext> weakRun = run;
    // The Send action holds the run until it is chosen or the notification goes.
    notifications::notifiAction_t send;
    send.caption = dt::trString(KV_TRANSLATE_NOOP("reports::reportsController", "Send"), "");
    send.code = "1";
    send.isDefault = confirm.type == confirmation_t::yesByDefault;
    send.timeout = confirm.type == confirmation_t::yesByDefault ? confirm.timeout : -1;
    send.callback = [this, run](notifications::notifiAction_t*, notifications::notificationElement*) {
        startRunThread(run);
        return 2;
    };
    notifications::notifiAction_t cancel;
    cancel.caption = dt::trString(KV_TRANSLATE_NOOP("reports::reportsController", "Cancel"), "");
    cancel.code = "2";
    cancel.isDefault = confirm.type == confirmation_t::noByDefault;
    cancel.timeout = confirm.type == confirmation_t::noByDefault ? confirm.timeout : -1;
    const bool automatic = !context.isManual();
    cancel.callback = [this, sequence, automatic](notifications::notifiAction_t*,
                                                  notifications::notificationElement*) {
        // Done: the actions go, and with them the Send action's hold on the run.
        if (automatic)
            autoRunEnded(sequence);
        return 1;
    };
    actions->push_back(std::move(send));
    actions->push_back(std::move(cancel));
    element->setActions(actions);
    element->setVisible(true, true);
    services_.notifications.add(element);
    return run;
}

void reportsController::startRunThread(std::shared_ptr<reportContext> run) {
    {
        std::lock_guard guard(runsLock_);
        ++runs_;
    }
    std::thread([this, run = std::move(run)]() mutable {
        runThreadBody(run);
        const bool automatic = !run->execContext().isManual();
        auto sequence = run->sequence().shared_from_this();
        run.reset();
        if (automatic)
            autoRunEnded(sequence);
        sequence.reset();
        std::lock_guard guard(runsLock_);
        --runs_;
        runsEnded_.notify_all();
    }).detach();
}

void reportsController::runThreadBody(const std::shared_ptr<reportContext>& run) {
    run->run();
    if (auto& element = run->notification()) {
        element->setActions(std::make_shared<notifications::notifiActions>());
        element->setTimeout(reportContext::closeAfterSeconds);
    }
}

void reportsController::autoRunEnded(const std::shared_ptr<reportSequence>& sequence) {
    // Firings that came during the run give one more run now.
    while (auto next = sequence->endAutoRun()) {
        if (services_.tasks.isShuttingDown()) {
            while (sequence->endAutoRun()) {
            }
            return;
        }
        if (launch(sequence, *next))
            return;
    }
}

int reportsController::activeRuns() const {
    std::lock_guard guard(runsLock_);
    return runs_;
}

void reportsController::setTickSource(std::function<uint64_t()> ticks) {
    std::lock_guard guard(ticksLock_);
    ticks_ = std::move(ticks);
}

uint64_t reportsController::nowTicks() const {
    std::function<uint64_t()> ticks;
    {
        std::lock_guard guard(ticksLock_);
        ticks = ticks_;
    }
    return ticks();
}

int64_t reportsController::retryAnswerSeconds() const {
    const auto options = app_.options.getOptions();
    const int64_t seconds =
        options ? options->getLLong(retryAnswerKey, defaultRetryAnswerSeconds) : defaultRetryAnswerSeconds;
    return std::max<int64_t>(seconds, 1);
}

void reportsController::startPeriodicWorker() {
    if (worker_.joinable())
        return;
    worker_ = std::thread([this] { worker(); });
}

void reportsController::worker() {
    kvApp::taskControl& tasks = services_.tasks;
    auto task = tasks.createTask(KV_TR("reports::reportsController", "Report controller worker"));
    if (!task)
        return;
    task->setStopCallback([this](bool query, bool, dt::trString*) {
        if (!query)
            workerWake_.notify_all();
        return true;
    });
    if (!task->waitRun([this] { return stopWorker_.load(); }))
        return;
    uint32_t delay = firstPollMs;
    for (;;) {
        std::unique_lock guard(workerMutex_);
        task->heartbeat(0, delay + 100);
        workerWake_.wait_for(guard, std::chrono::milliseconds(delay),
                             [&] { return stopWorker_.load() || tasks.isShuttingDown(); });
        task->heartbeat(1, 200);
        if (stopWorker_.load() || tasks.isShuttingDown())
            return;
        std::function<uint64_t()> ticks;
        {
            std::lock_guard tickGuard(ticksLock_);
            ticks = ticks_;
        }
        delay = std::min(longestPollMs, periodicCheck(ticks()));
        lastDelay_.store(delay);
        polls_.fetch_add(1);
    }
}

std::shared_ptr<reportsController> reportsKeeper::make(reportsAppServices_t app, runServices_t services,
                                                       reportsHosts_t hosts) {
    auto controller = std::make_shared<reportsController>(std::move(app), services, std::move(hosts));
    controller_ = controller;
    return controller;
}

} // namespace reports
