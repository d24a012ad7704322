#include "meteoSessions/msStateControl/stateControllerFlyUp.h"

#include "appCore/audioServices.h"
#include "appCore/formatServices.h"
#include "appCore/kvAppConfiguration.h"
#include "appCore/kvApplication.h"
#include "application/notificationElement.h"
#include "application/notifications.h"
#include "logControl/processLogger.h"
#include "meteoSessions/MeteoSessionController.h"
#include "dataContainers/sessionAttributes.h"
#include "dataContainers/telemetryDataClass.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsLinkedCollection.h"
#include "utilities/translationMarks.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <limits>

KV_LOG_GROUP("stFlyUp", "State controller (flyup)", 4);

namespace meteoSession {

stateCheckMessage_t firstCheckMessageInBitOrder(const std::vector<stateCheckMessage_t>& list) {
    for (int bit = 0; bit < 32; ++bit) {
        const uint32_t mask = 1u << bit;
        for (const auto& m : list)
            if (static_cast<uint32_t>(m.code) & mask)
                return m;
    }
    return {};
}

bool anyCheckCodeInMask(const std::vector<stateCheckMessage_t>& list, int32_t mask) {
    return std::any_of(list.begin(), list.end(), [mask](const stateCheckMessage_t& m) {
        return (static_cast<uint32_t>(m.code) & static_cast<uint32_t>(mask)) != 0;
    });
}

namespace sessionStates {

namespace detail {
// The detection rules live in their own source file and log to the same group.
logGroup_t& stFlyUpLogGroup() {
    return KV_THIS_LOG_GROUP;
}
} // namespace detail

namespace {

constexpr const char* trContext = "meteoSession::sessionStates::stateControllerFlyUp";

std::shared_ptr<kvOptions::kvOptionsLinkedCollection> optionsOf(MeteoSessionController* session) {
    return session ? session->getOptions() : nullptr;
}

double steadySeconds() {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

stateControllerFlyUp::stateControllerFlyUp(MeteoSessionController* session, const std::string& recoveryName,
                                           kvApp::kvApplication* app)
    : fastOptionsBase(optionsOf(session)), recoverable(recoveryName, app), session(session), app(app),
      clock(steadySeconds) {
    if (auto options = optionsOf(session))
        checkingUse = options->getBool("fly.use.checking", false);
    buildStates();
    declareOptions(app);
    saveRecoveryState();
    saveArchiveState();
}

stateControllerFlyUp::~stateControllerFlyUp() {
    closeNotification();
}

void stateControllerFlyUp::buildStates() {
    auto make = [](int32_t kind, const char* id, const char* title, const char* action, uint32_t flags,
                   std::vector<std::string> next) {
        sessionStateDescription_t d;
        d.id = id;
        d.title = title;
        d.context = trContext;
        d.actionText = action;
        d.next = std::move(next);
        d.flags = flags;
        d.kind = kind;
        d.closing = kind == 5;
        return d;
    };
    states.clear();
    states.push_back(
        make(1, "prep", "Preparing", "Prepare to fly", stateWordPrep, {checkingUse ? "checked" : "ready"}));
    if (checkingUse)
        states.push_back(
            make(6, "checked", "Check completed", "Complete checking", stateWordChecked, {"ready", "prep"}));
    states.push_back(make(2, "ready", "Ready", "Allow fly-up", stateWordReady,
                          {"flyup", checkingUse ? "checked" : "prep"}));
    states.push_back(make(3, "flyup", "Flying up", "Start", stateWordFlyUp, {"done", "falling"}));
    states.push_back(make(4, "falling", "Falling down", "Fall down", stateWordFalling, {"done"}));
    states.push_back(make(5, "done", "Completed", "Complete fly", stateWordDone, {"prep"}));
}

void stateControllerFlyUp::declareOptions(kvApp::kvApplication* application) {
    if (!application || !session)
        return;
    auto configuration = application->getConfiguration();
    if (!configuration)
        return;
    using namespace kvOptions;
    const std::string uid = session->getUid();
    auto declare = [&](const char* page, const char* group, const char* key, int32_t type, int32_t order,
                       const char* caption, uint64_t flags) {
        auto d = configuration->makeDescriptor(uid, ownerMeteoSession);
        if (d)
            d->setPage(page)
                .setGroup(group)
                .setKey(key)
                .setValueType(type)
                .setOwnerClass(trContext)
                .setOrder(order)
                .setCaption(caption)
                .setFlags(flags);
        return d;
    };
    const char* page = "Flying/State switching";
    const char* gStart = "3|Flying start parameters";
    const char* gEnd = "4|Flying end parameters";
    const char* gSoar = "6|Soaring balloon or slow falling";
    const char* gAct = "6|Automatic actions";
    auto commitBool = [&](const char* pg, const char* group, const char* key, int32_t order,
                          const char* caption, bool value, uint64_t flags) {
        if (auto d = declare(pg, group, key, dvtBool, order, caption, flags))
            d->setDefaultBool(value).commit(configuration, d);
    };
    auto commitReal = [&](const char* group, const char* key, int32_t order, const char* caption,
                          double value) {
        if (auto d = declare(page, group, key, dvtDouble, order, caption, 4))
            d->setDefaultDouble(value).commit(configuration, d);
    };
    commitBool("Flying", gStart, "fly.use.checking", 1, "Use sonde checked state logic", false, 2);
    commitReal(gStart, "fly.start.hlvl", 0, "Automatic start-point re-check height", 1000);
    commitBool(page, gStart, "fly.start.helim", 1, "Start-point search limit by launchpad height", true, 4);
    commitBool(page, gStart, "fly.start.disAR", 2, "Disable automatic fixing of start point", false, 4);
    commitReal(gStart, "fly.start.minvspd", 3, "Start-point search limit by minimal vertical speed", 1);
    if (auto d = declare(page, gEnd, "fly.end.autocm", dvtInteger, 10, "Completion detection method", 4))
        d->setDefaultLLong(1)
            .addChoice("0", "Disabled", trContext)
            .addChoice("1", "By falling beginning", trContext)
            .addChoice("2", "By falling time", trContext)
            .addChoice("3", "By falling on height", trContext)
            .addChoice("4", "By falling and lost signal", trContext)
            .commit(configuration, d);
    commitReal(gEnd, "fly.end.time", 13, "Falling time", 60);
    commitReal(gEnd, "fly.end.onhe", 15, "Falling height", 5000);
    commitReal(gEnd, "fly.end.lsto", 17, "Lost signal timeout", 20);
    commitBool(page, gSoar, "fly.sb.use", 1, "Use soaring balloon detection", true, 4);
    commitReal(gSoar, "fly.sb.height", 2, "Rise on height less than (m)", 50);
    commitReal(gSoar, "fly.sb.time", 3, "For time (sec)", 60);
    commitReal(gSoar, "fly.sb.slowfalltime", 4, "Or slow fall for time (sec)", 30);
    if (auto d = declare(page, gAct, "fly.end.actions", dvtInteger, 70, "Action for detected fly end", 4))
        d->setDefaultLLong(0)
            .addChoice("0", "Automatic switch state", trContext)
            .addChoice("1", "Notify operator", trContext)
            .commit(configuration, d);
    commitBool(page, gAct, "fly.fall.use", 72, "Use falling state", false, 4);
}

void stateControllerFlyUp::optionsChanged() {
    auto options = optionsOf(session);
    if (!options)
        return;
    // The two-argument getters with a non-const lvalue would pick the "found?" overload:
    // read through copies so the member's value is the default.
    auto real = [&](const char* key, double& member) { member = options->getDouble(key, double(member)); };
    auto flag = [&](const char* key, bool& member) { member = options->getBool(key, bool(member)); };
    auto integer = [&](const char* key, int32_t& member) {
        member = static_cast<int32_t>(options->getLLong(key, int64_t(member)));
    };
    std::lock_guard guard(tuningMutex);
    tuning_t& t = tuning_;
    real("station.launchpad.height", t.launchpadHeight);
    real("fly.start.hlvl", t.startRecheckHeight);
    real("fly.start.minvspd", t.minLiftSpeed);
    flag("fly.start.helim", t.limitByLaunchpad);
    integer("fly.end.autocm", t.completionMethod);
    integer("fly.end.actions", t.completionAction);
    real("fly.end.time", t.fallTime);
    real("fly.end.onhe", t.fallHeight);
    real("fly.end.lsto", t.lostSignalTimeout);
    flag("fly.fall.use", t.fallingStateUse);
    flag("fly.sb.use", t.soaringUse);
    real("fly.sb.height", t.soaringHeight);
    real("fly.sb.time", t.soaringTime);
    real("fly.sb.slowfalltime", t.slowFallTime);
    flag("fly.start.disAR", t.disableStartFix);
}

stateControllerFlyUp::tuning_t stateControllerFlyUp::tuning() const {
    std::lock_guard guard(tuningMutex);
    return tuning_;
}

// ---- lookups -----------------------------------------------------------------

size_t stateControllerFlyUp::stateCount() const {
    return states.size();
}

const sessionStateDescription_t& stateControllerFlyUp::stateById(const std::string& id) const {
    for (const auto& s : states)
        if (s.id == id)
            return s;
    return emptyState;
}

const sessionStateDescription_t& stateControllerFlyUp::stateByIndex(size_t index) const {
    return index < states.size() ? states[index] : emptyState;
}

const sessionStateDescription_t& stateControllerFlyUp::currentState() const {
    return stateByIndex(currentPos());
}

const sessionStateDescription_t* stateControllerFlyUp::firstStateOfKind(int32_t kind) const {
    for (const auto& s : states)
        if (s.kind == kind)
            return &s;
    return nullptr;
}

std::string stateControllerFlyUp::currentStateId() const {
    return currentState().id;
}

uint32_t stateControllerFlyUp::stateFlags(const std::string& id) const {
    if (!id.empty()) {
        const auto& s = stateById(id);
        if (!s.id.empty())
            return s.flags;
    }
    return currentState().flags | dynamicFlags.load();
}

stateControllerFlyUp::tablePtr_t stateControllerFlyUp::table() const {
    return session ? session->getTelemetryData() : nullptr;
}

// ---- switching ---------------------------------------------------------------

stateControlResult stateControllerFlyUp::switchToState(const std::string& targetId, stateSwithSrc_t source,
                                                       dt::trString* errorText) {
    stateControlResult result = stateNotAllowed;
    {
        std::lock_guard guard(mutex);
        const auto& next = currentState().next;
        if (std::find(next.begin(), next.end(), targetId) != next.end())
            result = doSwitchToState(targetId, source, false, errorText);
    }
    runPendingActions(noLockHeld);
    return result;
}

std::vector<stateCheckMessage_t> stateControllerFlyUp::checkSwitchToState(const std::string& targetId) {
    std::lock_guard guard(mutex);
    const auto& next = currentState().next;
    if (std::find(next.begin(), next.end(), targetId) == next.end())
        return {};
    const auto& target = stateById(targetId);
    if (target.id.empty())
        return {};
    return collectSwitchChecks(target);
}

std::vector<stateCheckMessage_t>
stateControllerFlyUp::collectSwitchChecks(const sessionStateDescription_t& target) {
    std::vector<stateCheckMessage_t> list;
    if (session && currentState().kind == 1 && (target.kind == 2 || target.kind == 6))
        session->checkBeforeStateSwitch(0, list, target.id);
    return list;
}

stateControlResult stateControllerFlyUp::doSwitchToState(const std::string& targetId, stateSwithSrc_t source,
                                                         bool skipChecks, dt::trString* errorText) {
    KVLOGO_I << "Request state switch:"
             << " source=" << static_cast<int>(source) << " targetState=" << targetId
             << " skipChecks=" << (skipChecks ? "Y" : "N");
    size_t target = states.size();
    for (size_t i = 0; i < states.size(); ++i)
        if (states[i].id == targetId) {
            target = i;
            break;
        }
    if (target == states.size())
        return stateRefused;
    const auto checks = skipChecks ? std::vector<stateCheckMessage_t>() : collectSwitchChecks(states[target]);
    if (!checks.empty()) {
        if (errorText)
            *errorText = firstCheckMessageInBitOrder(checks).text;
        return stateRefused;
    }
    startCorrectionArmed = false;
    startCorrectionStep2 = false;
    const size_t previous = currentPos();
    if (target != previous)
        mark(paNotifyStateChanged);
    currentIndex.store(target);
    doAfterSwitch(previous, source);
    return stateSwitched;
}

void stateControllerFlyUp::doAfterSwitch(size_t previous, stateSwithSrc_t source) {
    const auto& prev = stateByIndex(previous);
    const auto& cur = currentState();
    KVLOGO_I << "doAfterSwitch: " << prev.id << "=>" << cur.id
             << " isLoading=" << (isLoading ? "True" : "False");
    switch (cur.kind) {
    case 1:
        if (prev.kind == 5)
            mark(paResetForNewSounding);
        dynamicFlags.fetch_and(~stHasFlightData);
        break;
    case 6:
        mark(paCaptureCheckValues);
        break;
    case 2:
        mark(paReady);
        break;
    case 3: {
        mark(paPlayStateSound);
        mark(paLaunchFix);
        dynamicFlags.fetch_or(stHasFlightData);
        notified = false;
        auto t = table();
        size_t n = 0;
        if (t) {
            const auto lock = t->lockRead();
            n = t->recordCount();
        }
        if (source == stateSrcOperator) {
            // The operator presses Start at the moment of launch: the newest record is the start.
            if (t && n > 0) {
                t->startIndex(static_cast<int32_t>(n - 1), noLockHeld);
                sessionAttributes(*t).calcFlyStatistics(noLockHeld, false);
            }
        } else {
            mark(paRefindBegin);
        }
        // The lost-signal time counts from the launch.
        lastArrival = clock ? clock() : steadySeconds();
        lastRecordCount = n;
        lostSignalSeen = false;
        break;
    }
    case 4:
        mark(paRefindEnd);
        mark(paPlayStateSound);
        break;
    case 5:
        if (!isLoading) {
            mark(paRefindEnd);
            mark(paProcessSpecialPointsToEnd);
            mark(paPutToArchive);
            dynamicFlags.fetch_or(stHasFlightData);
            mark(paPlayStateSound);
        }
        break;
    default:
        break;
    }
    if (cur.kind != 4)
        closeNotification();
}

void stateControllerFlyUp::closeNotification() {
    std::shared_ptr<notifications::notificationElement> held;
    {
        std::lock_guard guard(notificationMutex);
        held.swap(heldNotification);
    }
    if (held)
        held->markDone();
}

std::shared_ptr<notifications::notificationElement> stateControllerFlyUp::heldQuestion() const {
    std::lock_guard guard(notificationMutex);
    return heldNotification;
}

void stateControllerFlyUp::completeSession(bool loaded, const tableLock* held) {
    {
        std::lock_guard guard(mutex);
        isLoading = true;
        dynamicFlags.fetch_and(~stHasFlightData);
        if (loaded) {
            doSwitchToState("done", stateSrcAutomatic, true, nullptr);
            mark(paReattachDataOptions);
        } else {
            doSwitchToState("prep", stateSrcAutomatic, true, nullptr);
            mark(paResetForNewSounding);
        }
        isLoading = false;
    }
    runPendingActions(held);
    if (auto t = table())
        sessionAttributes(*t).calcFlyStatistics(held, false);
}

// ---- completion --------------------------------------------------------------

void stateControllerFlyUp::completionAction(const tuning_t& t) {
    const std::string uid = session ? session->getUid() : std::string();
    KVLOGO_I << "Have targetSwitchState = SUID_DONE in " << uid;
    if (t.completionAction == 0) {
        KVLOGO_I << "Do automatic switch on SUID_DONE in " << uid;
        if (const auto* done = firstStateOfKind(5))
            doSwitchToState(done->id, stateSrcAutomatic, false, nullptr);
        return;
    }
    if (t.completionAction != 1)
        return;
    if (notified && notifiedKind == 5) {
        KVLOGO_I << "Skip repeating operator notification on SUID_DONE in " << uid;
        return;
    }
    KVLOGO_I << "Do operator notify on SUID_DONE in " << uid;
    notifiedKind = 5;
    notified = true;
    closeNotification();
    postQuestion();
}

void stateControllerFlyUp::ignoreQuestion() {
    closeNotification();
}

void stateControllerFlyUp::completeFromQuestion() {
    const auto* done = firstStateOfKind(5);
    if (!done)
        return;
    {
        std::lock_guard guard(mutex);
        doSwitchToState(done->id, stateSrcAutomatic, false, nullptr);
    }
    runPendingActions(noLockHeld);
}

void stateControllerFlyUp::postQuestion() {
    auto* centre = app ? app->getNotifications() : nullptr;
    if (!centre) {
        KVLOGO_D << "No notification centre: completion question not shown";
        return;
    }
    using namespace notifications;
    auto element = std::make_shared<notificationElement>(*centre);
    element->setContext(trContext);
    element->setTitle(
        KV_TRANSLATE_NOOP("meteoSession::sessionStates::stateControllerFlyUp", "Complete fly?"));
    element->setText(
        KV_TRANSLATE_NOOP("meteoSession::sessionStates::stateControllerFlyUp",
                          "Detected state selected as source for complete fly. Complete fly now?"));
    element->setKind({0, 6});
    element->setPriority(1000);
    element->setCategory(1);

    // The question may outlive the controller; its buttons then do nothing.
    std::weak_ptr<stateControllerFlyUp> weak = weak_from_this();
    auto actions = std::make_shared<notifiActions>();
    notifiAction_t ignore;
    ignore.code = "1";
    ignore.caption = KV_TR("meteoSession::sessionStates::stateControllerFlyUp", "Ignore");
    ignore.callback = [weak](notifiAction_t*, notificationElement*) {
        if (auto self = weak.lock())
            self->ignoreQuestion();
        return 1;
    };
    notifiAction_t complete;
    complete.code = "2";
    complete.caption = KV_TR("meteoSession::sessionStates::stateControllerFlyUp", "Complete");
    complete.callback = [weak](notifiAction_t*, notificationElement*) {
        if (auto self = weak.lock())
            self->completeFromQuestion();
        return 1;
    };
    actions->push_back(std::move(ignore));
    actions->push_back(std::move(complete));
    // The operator has to answer: the GUI shows the question as a message box.
    element->setActions(actions, true);
    element->setVisible(true, true);
    centre->add(element);
    std::lock_guard guard(notificationMutex);
    heldNotification = element;
}

// ---- pending actions ---------------------------------------------------------

const char* stateControllerFlyUp::pendingActionName(pendingAction_t action) {
    static const char* names[paCount] = {
        "refindBegin",         "refindEnd",           "launchFix",     "processSpecialPointsToEnd",
        "putToArchive",        "resetForNewSounding", "ready",         "captureCheckValues",
        "reattachDataOptions", "notifyStateChanged",  "playStateSound"};
    return action >= 0 && action < paCount ? names[action] : "";
}

void stateControllerFlyUp::setActionObserver(actionObserver_t observer) {
    std::lock_guard guard(observerMutex);
    actionObserver = std::move(observer);
}

void stateControllerFlyUp::setClock(clock_t source) {
    std::lock_guard guard(mutex);
    clock = source ? std::move(source) : clock_t(steadySeconds);
}

void stateControllerFlyUp::runPendingActions(const tableLock* held) {
    actionObserver_t observer;
    {
        std::lock_guard guard(observerMutex);
        observer = actionObserver;
    }
    constexpr size_t fromNewest = std::numeric_limits<size_t>::max();
    for (int i = 0; i < paCount; ++i) {
        const auto action = static_cast<pendingAction_t>(i);
        // exchange: a mark set once runs once even when two threads drain at the same time.
        if (!pending[i].exchange(false))
            continue;
        if (observer)
            observer(action);
        auto t = table();
        switch (action) {
        case paRefindBegin:
            startCorrectionArmed = false;
            refindBeginIndex(fromNewest, held);
            break;
        case paRefindEnd:
            refindEndIndex(fromNewest, held);
            break;
        case paLaunchFix:
            if (session)
                session->fixAscentAtLaunch(held);
            if (t)
                sessionAttributes(*t).calcFlyStatistics(held, false);
            break;
        case paProcessSpecialPointsToEnd:
            if (t) {
                const tableSection section(*t, held, tableLock::access_t::write);
                // A start moved just before the end would otherwise be applied after the
                // flight was archived, and the archive would differ from the session.
                if (session)
                    session->applyMovedStart(*t, section.lock());
                const int32_t end = t->endIndex();
                if (end >= 0)
                    t->indexDataProcessDataToIdx(static_cast<size_t>(end), true, &section.lock());
            }
            break;
        case paPutToArchive:
            putToArchive(held);
            break;
        case paResetForNewSounding:
            if (session)
                session->resetForNewSounding(held);
            break;
        case paReady:
            break;
        case paCaptureCheckValues:
            if (session)
                session->captureCheckValues();
            break;
        case paReattachDataOptions:
            if (session)
                session->reattachDataOptions(held);
            break;
        case paNotifyStateChanged:
            if (session)
                session->notifyStateChanged();
            break;
        case paPlayStateSound: {
            const int32_t kind = currentState().kind;
            using audio_t = kvApp::audioServices;
            const int32_t event = kind == 3   ? audio_t::evtStartFlying
                                  : kind == 4 ? audio_t::evtStartFalling
                                  : kind == 5 ? audio_t::evtFlyCompleted
                                              : audio_t::evtNone;
            audio_t* audio = app ? app->getAudio() : nullptr;
            if (event != audio_t::evtNone && audio)
                audio->playEvent(event);
            else if (event != audio_t::evtNone)
                KVLOGO_D << "No audio controller: state sound " << event << " not played";
            break;
        }
        default:
            break;
        }
    }
    saveRecoveryState();
}

void stateControllerFlyUp::putToArchive(const tableLock* held) {
    kvApp::archiveServices* archive = app ? app->getArchiveServices() : nullptr;
    if (!archive || !session) {
        KVLOGO_D << "No archiver: the session is not put into the archive";
        return;
    }
    const std::weak_ptr<MeteoSessionController> owner = app->getSharedPtr(session);
    archivePending.store(true);
    saveArchiveState();
    archive->archivateFlight(owner, 1, held, [owner] {
        const auto s = owner.lock();
        if (const auto states = s ? s->getStateController() : nullptr)
            states->archiveCompleted();
    });
}

void stateControllerFlyUp::archiveCompleted() {
    archivePending.store(false);
    saveArchiveState();
    KVLOGO_I << "Session " << (session ? session->getUid() : std::string())
             << ": the flight's archive completed";
}

// ---- recovery ----------------------------------------------------------------

std::vector<uint8_t> stateControllerFlyUp::recoveryBlock() const {
    std::vector<uint8_t> block(recoveryBlockSize);
    const uint64_t index = currentIndex.load();
    const uint32_t flags = dynamicFlags.load();
    for (int i = 0; i < 8; ++i)
        block[i] = static_cast<uint8_t>(index >> (8 * i));
    for (int i = 0; i < 4; ++i)
        block[8 + i] = static_cast<uint8_t>(flags >> (8 * i));
    return block;
}

void stateControllerFlyUp::saveRecoveryState() {
    const auto block = recoveryBlock();
    const uint32_t version = recoverySaveCount.fetch_add(1);
    saveRecoveryData(0, block.data(), static_cast<int32_t>(block.size()), static_cast<int32_t>(version));
}

bool stateControllerFlyUp::restoreRecoveryData(int32_t key, std::istream& in, uint64_t size) {
    return restoreFromStream(key, in, size);
}

void stateControllerFlyUp::saveArchiveState() {
    const uint8_t pendingByte = archivePending.load() ? 1 : 0;
    const uint32_t version = archiveSaveCount.fetch_add(1);
    saveRecoveryData(archiveBlockKey, &pendingByte, 1, static_cast<int32_t>(version));
}

bool stateControllerFlyUp::restoreFromStream(int32_t key, std::istream& in, uint64_t length) {
    if (key == archiveBlockKey) {
        char pendingByte = 0;
        if (length != 1 || !in.read(&pendingByte, 1) || (pendingByte != 0 && pendingByte != 1))
            return false;
        archivePending.store(pendingByte == 1);
        archiveRestoredPending.store(pendingByte == 1);
        return true;
    }
    if (key != 0)
        return true;
    if (length < recoveryBlockSize)
        return false;
    uint8_t bytes[recoveryBlockSize];
    if (!in.read(reinterpret_cast<char*>(bytes), sizeof(bytes)))
        return false; // index and flags stay as they were
    uint64_t index = 0;
    uint32_t flags = 0;
    for (int i = 0; i < 8; ++i)
        index |= static_cast<uint64_t>(bytes[i]) << (8 * i);
    for (int i = 0; i < 4; ++i)
        flags |= static_cast<uint32_t>(bytes[8 + i]) << (8 * i);
    if (index < states.size())
        currentIndex.store(index);
    dynamicFlags.store(flags);
    restoredUnhanded.store(true);
    return true;
}

bool stateControllerFlyUp::handRestoredState() {
    if (!restoredUnhanded.exchange(false))
        return false;
    saveRecoveryState();
    saveArchiveState();
    if (archiveRestoredPending.exchange(false)) {
        KVLOGO_W << "Session " << (session ? session->getUid() : std::string())
                 << ": the flight's archive had not completed when the program stopped; archiving the "
                    "flight again";
        mark(paPutToArchive);
        runPendingActions(noLockHeld);
    }
    return true;
}

} // namespace sessionStates
} // namespace meteoSession
