#pragma once
// What the decoders that keep their own session options and tasks share: the
// options cache bound to the session, the configuration they declare their
// options in, the registration of a locator sonde type, and the task their
// worker runs as.
#include "decoders/decoderRegistration.h"
#include "utilities/decoderInterfaces.h"
#include "utilities/trString.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace kvApp {
class kvAppConfiguration;
class taskControl;
class taskElement;
} // namespace kvApp
namespace kvOptions {
class fastOptionsBase;
}

namespace zmDecoders {

// Binds the cache to the session's options: its collection, or the plain
// holder of a session without application. Reloads at once.
void bindSessionOptions(kvOptions::fastOptionsBase& cache, decoderSession* session);

// The application's configuration, null without one or while the
// application shuts down (its configuration then goes with it).
std::shared_ptr<kvApp::kvAppConfiguration> liveConfiguration(decoderSession* session);

// A sonde type offered only with a locator: its code under "0-02-011fm",
// 190 under "0-02-011b", 255 for any other key.
int64_t locatorSondeCode(const std::string& key, int64_t typeCode);
decoderRegistration_t locatorSondeRegistration(decltype(decoderRegistration_t::factory) factory,
                                               const char* title, const char* typeId,
                                               std::function<int64_t(const std::string&)> codes, double k1);

// The worker's task, made and waited for until the application runs. False:
// the worker ends at once (no task, or stopped before the application ran).
// Without an application the worker runs without a task.
bool beginWorkerTask(decoderSession* session, const dt::trString& title, const std::atomic<bool>& stop,
                     std::shared_ptr<kvApp::taskElement>& task, kvApp::taskControl*& tasks);

} // namespace zmDecoders
