#include "extensions/extStartWatch.h"

#include "debugging/recovery/appRecoveryCtl.h"
#include "logControl/standardStreamLogs.h"
#include "platform/faultSafeIo.h"
#include "platform/terminationSignals.h"
#include "utilities/numberText.h"

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <utility>

namespace ext {

namespace {

// The start's thread is in foreign code: nothing here may wait for it, not
// even for the standard streams' locks.
[[noreturn]] void endNow(const std::string& line, int exitCode) {
    platform::writeErrorText(line);
    // What the pipes of the standard streams hold reaches the files (their
    // pump's turn waited for a bounded time only).
    kvLog::drainStandardStreams();
    std::_Exit(exitCode);
}

} // namespace

extStartWatch::extStartWatch(std::string library, std::string markPath, uint64_t boundMs)
    : library_(std::move(library)), markPath_(std::move(markPath)), boundMs_(boundMs),
      boundLine_("Extension library " + library_ + " did not finish its start within " +
                 kvUtils::integerText(boundMs_ / 1000) +
                 " s; the program ends, and its next start leaves the library out\n"),
      terminationLine_("Termination requested while extension library " + library_ +
                       " was starting; ending at once\n") {
    try {
        thread_ = std::thread([this] { watch(); });
    } catch (const std::system_error&) {
        // No thread to be had: the start runs unwatched, as the program could not help it.
        std::fputs(("No watch for the start of extension library " + library_ + ": no thread\n").c_str(), stderr);
    }
}

extStartWatch::~extStartWatch() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void extStartWatch::watch() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(boundMs_);
    std::unique_lock lock(mutex_);
    while (!done_) {
        // The request is left pending: a start that comes back in time ends in order.
        if (platform::terminationRequestPending()) {
            platform::removeFile(markPath_.c_str());
            // An end asked for: the launcher does not start the program again.
            appRecoveryCtl::reportEndAsked();
            endNow(terminationLine_, 128 + SIGTERM);
        }
        if (std::chrono::steady_clock::now() >= deadline)
            endNow(boundLine_, boundExitCode);
        wake_.wait_for(lock, std::chrono::milliseconds(50));
    }
}

} // namespace ext
