#include "decoders/decoderSessionSupport.h"

#include "appCore/kvAppConfiguration.h"
#include "application/taskControl.h"
#include "application/taskElement.h"
#include "options/fastOptionsBase.h"
#include "options/kvOptionsHolder.h"
#include "options/kvOptionsLinkedCollection.h"

#include <chrono>
#include <thread>

namespace zmDecoders {

void bindSessionOptions(kvOptions::fastOptionsBase& cache, decoderSession* session) {
    if (!session)
        return;
    const auto options = session->sessionOptions();
    if (auto collection = std::dynamic_pointer_cast<kvOptions::kvOptionsLinkedCollection>(options))
        cache.setSource(collection);
    else if (auto holder = std::dynamic_pointer_cast<kvOptions::kvOptionsHolder>(options))
        cache.setSource(holder);
}

std::shared_ptr<kvApp::kvAppConfiguration> liveConfiguration(decoderSession* session) {
    kvApp::taskControl* tasks = session ? session->decoderTasks() : nullptr;
    if (!session || (tasks && tasks->isShuttingDown()))
        return nullptr;
    return session->decoderConfiguration();
}

int64_t locatorSondeCode(const std::string& key, int64_t typeCode) {
    if (key == "0-02-011fm")
        return typeCode;
    return key == "0-02-011b" ? 190 : 255;
}

decoderRegistration_t locatorSondeRegistration(decltype(decoderRegistration_t::factory) factory,
                                               const char* title, const char* typeId,
                                               std::function<int64_t(const std::string&)> codes, double k1) {
    decoderRegistration_t r;
    r.factory = std::move(factory);
    r.codes = std::move(codes);
    r.title = dt::trString(title, "zmDecoders");
    r.typeId = typeId;
    r.needsLocator = 1;
    r.k1 = k1;
    r.k2 = 0.0014;
    r.k3 = 0.038;
    return r;
}

bool beginWorkerTask(decoderSession* session, const dt::trString& title, const std::atomic<bool>& stop,
                     std::shared_ptr<kvApp::taskElement>& task, kvApp::taskControl*& tasks) {
    tasks = session ? session->decoderTasks() : nullptr;
    if (!tasks)
        return true;
    task = tasks ? tasks->createTask(title) : nullptr;
    if (!task)
        return false;
    // Like waitRun, but a decoder destroyed before the application runs must not hang here.
    while (!session->applicationRunning()) {
        if (stop.load() || tasks->isShuttingDown())
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

} // namespace zmDecoders
