#include "appCore/scriptBackstop.h"

#include "application/notificationElement.h"
#include "application/notifications.h"
#include "debugging/criticalFaults.h"
#include "debugging/recovery/appRecoveryCtl.h"
#include "logControl/processLogger.h"
#include "logControl/standardStreamLogs.h"
#include "platform/endOnce.h"
#include "platform/faultSafeIo.h"
#include "platform/fileSystem.h"
#include "utilities/numberText.h"
#include "utilities/translationMarks.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <utility>

KV_LOG_GROUP("scBackstop", "Script backstop", 4);

namespace kvApp {

namespace {

constexpr const char* trContext = "kvApp::scriptBackstop";

std::string durationText(uint32_t ms) {
    return ms % 1000 == 0 ? kvUtils::integerText(ms / 1000) + " s" : kvUtils::integerText(ms) + " ms";
}

} // namespace

stationScriptBackstop::stationScriptBackstop(host_t host)
    : host_(std::move(host)),
      boundLine_("Saving for recovery did not end within " + durationText(host_.endBoundMs) +
                 "; the program ends for recovery without it\n") {}

stationScriptBackstop::~stationScriptBackstop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (bound_.joinable())
        bound_.join();
}

void stationScriptBackstop::entered(const stuckScript_t& run) {
    std::lock_guard lock(mutex_);
    if (!bound_.joinable())
        bound_ = std::thread([this] { boundProc(); });
    running_.push_back(&run);
}

void stationScriptBackstop::left(const stuckScript_t& run) {
    std::lock_guard lock(mutex_);
    std::erase(running_, &run);
}

// The run's thread is stopped in a call and may hold any lock, the
// allocator's too: the line and the mark are plain system calls on the texts
// made when the run began, and the rest of the end runs under a bound that
// waits on nothing the run holds.
void stationScriptBackstop::stuck(const stuckScript_t& run) {
    platform::writeErrorText(run.stuckLine);
    platform::makeDirectory(run.markFolder, false);
    platform::writeWholeFile(run.markPath.c_str(), run.markText);
    // The shut-down's own bound ends the program; the operator asked for its end.
    if (host_.isShuttingDown && host_.isShuttingDown())
        return;
    std::string_view line = run.stuckLine;
    if (line.ends_with('\n'))
        line.remove_suffix(1);
    endWithin(line);
}

void stationScriptBackstop::endForRecovery(const std::string& why) {
    {
        std::lock_guard lock(mutex_);
        if (!bound_.joinable())
            bound_ = std::thread([this] { boundProc(); });
    }
    endWithin(why);
}

void stationScriptBackstop::endWithin(std::string_view why) {
    platform::endOnce& once = host_.once ? *host_.once : platform::endOnce::process();
    // Another end saves and ends the process: its save is not cut by a second
    // one over the same files, nor by this end's bound.
    if (!once.claim(host_.endBoundMs)) {
        if (host_.end)
            return;
        endProcessAfterFault(kRecoveryExitCode);
    }
    {
        std::lock_guard lock(mutex_);
        ending_ = true;
    }
    wake_.notify_all();
    KVLOGO_E << why;
    KVLOGO_E << "The program ends for recovery, exit code " << kRecoveryExitCode;
    if (host_.save) {
        host_.save();
    } else {
        appRecoveryCtl::setKeepRecoveryFiles(true);
        appRecoveryCtl::saveRecoveryInfoToSeparateFiles();
    }
    if (host_.end) {
        host_.end(kRecoveryExitCode);
        once.finish();
        return;
    }
    endProcessAfterFault(kRecoveryExitCode);
}

void stationScriptBackstop::boundProc() {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return ending_ || stopping_; });
    if (stopping_)
        return;
    if (wake_.wait_for(lock, std::chrono::milliseconds(host_.endBoundMs), [this] { return stopping_; }))
        return;
    lock.unlock();
    platform::writeErrorText(boundLine_);
    if (host_.end) {
        host_.end(kRecoveryExitCode);
        return;
    }
    // The pipes of the standard streams, their pump's turn waited for a bounded time only.
    kvLog::drainStandardStreams();
    std::_Exit(kRecoveryExitCode);
}

void stationScriptBackstop::refused(const std::string& name, const std::string& markPath) {
    {
        std::lock_guard lock(mutex_);
        if (!told_.insert(markPath).second)
            return;
    }
    KVLOGO_W << "Script set aside: " << name
             << ": it stayed in one call past its time limit and ended the program; it does not run until "
                "its mark "
             << markPath << " is removed on its option page, or the script is changed";
    notifications::notifications* notifier = host_.notifier ? host_.notifier() : nullptr;
    if (!notifier)
        return;
    if (notifications::notificationElement* element = notifier->create())
        element->setKind({2, 0})
            .setContext(trContext)
            .setTitle(KV_TRANSLATE_NOOP("kvApp::scriptBackstop", "Script set aside"))
            .setText(KV_TRANSLATE_NOOP("kvApp::scriptBackstop",
                                       "The script %1 stayed in one call past its time limit and ended the "
                                       "program. It does not run again until its mark is removed on its option "
                                       "page (\"set aside\" beside the script), or the script is changed."))
            .setTextArg(name)
            .setPriority(1000)
            .setVisible(true)
            .setSticky(true)
            .setTimeout(0.0);
}

void stationScriptBackstop::setAsideRunning() {
    // A run that ends meanwhile waits to leave.
    std::lock_guard lock(mutex_);
    for (const stuckScript_t* run : running_) {
        platform::makeDirectory(run->markFolder, false);
        platform::writeWholeFile(run->markPath.c_str(), run->markText);
        KVLOGO_E << "Stuck script: " << run->name << "; it is set aside until its mark " << run->markPath
                 << " is removed on its option page, or the script is changed";
    }
}

} // namespace kvApp
