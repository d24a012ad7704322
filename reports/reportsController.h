#pragma once
// The owner of the application's report sequences: keeps one sequence object
// per row of the "repSequences" table, hands every accepted application event
// and a periodic poll to the sequences' triggers, and starts runs, at once or
// after the operator's confirmation.
#include "appCore/formatIOServices.h"
#include "appCore/reportServices.h"
#include "reports/reportContext.h"
#include "reports/typeRegistries.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace comps {
class componentsController;
}
namespace events {
class eventSession;
}
namespace formats {
class formatsHost;
class formatsHostKeeper;
} // namespace formats
namespace kvApp {
class kvAppConfiguration;
}
namespace kvOptions {
class kvOptDescriptors;
class optionsApplication;
class tableDescriptorHandlerStd;
} // namespace kvOptions

namespace reports {

class reportSequence;

// The typed services the reports use above the application core.
struct reportsHosts_t {
    std::shared_ptr<formats::formatsHostKeeper> formats;
    // The components controller the application made; empty when none.
    std::function<std::shared_ptr<comps::componentsController>()> components;
};

// A meteo session as the reports see it: what its events carry of it (its
// uid, state and sounding) and the title the operator knows it by.
struct reportSession_t {
    std::shared_ptr<events::eventSession> session;
    std::string title;
};

// What the reports ask of the application core beyond their runs' services;
// the side that makes the controller builds it of the application, which
// outlives the reports.
struct reportsAppServices_t {
    // The options holder, the application id, and the application the
    // reports' tables name.
    kvOptions::optionsApplication& options;
    // The configuration trees; empty while the application has none.
    std::function<std::shared_ptr<kvApp::kvAppConfiguration>()> configuration;
    // What a format save of a step reads.
    std::function<kvApp::formatIOServices()> formatIO;
    // The meteo sessions in index order.
    std::function<std::vector<reportSession_t>()> sessions;
};

class reportsController : public kvApp::reportServices {
public:
    static constexpr const char* trContext = "reports::reportsController";
    static constexpr const char* tableKey = "repSequences";
    static constexpr const char* uidColumn = "seqUid";
    static constexpr const char* descriptionColumn = "seqDescr";
    // The worker polls at least this often.
    static constexpr uint32_t longestPollMs = 3000;
    static constexpr uint32_t firstPollMs = 100;
    // How long a run's Retry/Cancel question waits for the operator before it
    // counts as Cancel, seconds (an unattended station must not keep a run open).
    static constexpr const char* retryAnswerKey = "repRetryAnswerTimeout";
    static constexpr int64_t defaultRetryAnswerSeconds = 600;

    // services: what the application hands its runs (task control,
    // notifications, translations, archive).
    reportsController(reportsAppServices_t app, runServices_t services, reportsHosts_t hosts);
    // Joins the worker and waits for the run threads' ends.
    ~reportsController() override;
    reportsController(const reportsController&) = delete;
    reportsController& operator=(const reportsController&) = delete;

    const reportsAppServices_t& appServices() const { return app_; }
    // What a run is handed: the services the controller was made with.
    const runServices_t& runServices() const { return services_; }
    std::shared_ptr<formats::formatsHost> formats() const;
    std::shared_ptr<comps::componentsController> components() const;

    void initializeConfigDescriptors() override;
    void startPeriodicWorker() override;
    void eventReceive(const events::appEvent& event) override;
    int sequencesCount() override;
    std::string sequenceUidByRow(int row) override;
    std::string sequenceDescription(const std::string& uid) override;
    bool executeManual(const std::string& uid,
                       const std::shared_ptr<meteoSession::soundingSource>& source) override;

    uint32_t periodicCheck(uint64_t now);
    std::shared_ptr<reportSequence> sequenceByRow(int row);
    // A bare uid, or an option key "prefix.uid.rest"; a key with one dot finds nothing.
    std::shared_ptr<reportSequence> sequenceByUid(const std::string& key);
    void setSequenceDescription(const std::string& uid, const std::string& text);
    std::shared_ptr<kvOptions::kvOptDescriptors> sequenceConfigs(const std::string& uid);
    std::shared_ptr<kvOptions::kvOptDescriptors> stepConfigs(const std::string& key,
                                                             const std::string& stepUid);
    std::shared_ptr<kvOptions::kvOptDescriptors> triggerConfigs(const std::string& key,
                                                                const std::string& triggerUid);
    std::string createSequence(int row);
    void eraseSequence(const std::string& uid);
    void resyncSequences(int lastRow);
    void clearSequences();
    // Empty when nothing was started or prepared.
    std::shared_ptr<reportContext> execute(const executionContext& context);
    static std::string sequenceOptionsPrefix(const std::string& uid) {
        return std::string(tableKey) + "." + uid;
    }

    const stepsFactoryCtl& stepsFactory() const { return *stepsFactory_; }
    const triggersFactoryCtl& triggersFactory() const { return *triggersFactory_; }
    std::shared_ptr<kvOptions::tableDescriptorHandlerStd> table() const { return tableHandler_; }

    // The worker's clock (tests inject one) and its last wait.
    void setTickSource(std::function<uint64_t()> ticks);
    // That clock's time now, milliseconds.
    uint64_t nowTicks() const;
    // The option's bound of a Retry/Cancel question, seconds (at least 1).
    int64_t retryAnswerSeconds() const;
    uint32_t lastWorkerDelay() const { return lastDelay_.load(); }
    uint64_t workerPolls() const { return polls_.load(); }
    // Run threads still going.
    int activeRuns() const;
    // Runs asked for of an existing sequence (by triggers and the menu) so far.
    uint64_t executeRequests() const { return requests_.load(); }

private:
    struct entry_t {
        std::shared_ptr<reportSequence> sequence;
    };

    std::vector<std::shared_ptr<reportSequence>> snapshot() const;
    std::shared_ptr<reportContext> launch(const std::shared_ptr<reportSequence>& sequence,
                                          const executionContext& context);
    void startRunThread(std::shared_ptr<reportContext> run);
    void runThreadBody(const std::shared_ptr<reportContext>& run);
    void autoRunEnded(const std::shared_ptr<reportSequence>& sequence);
    void worker();
    // The row whose uid cell holds uid; withNewRow looks at the row after the last too.
    int findRow(const std::string& uid, bool withNewRow) const;
    void removeSequenceOptions(const std::string& uid);

    const reportsAppServices_t app_;
    const runServices_t services_;
    const reportsHosts_t hosts_;
    mutable std::shared_mutex sequencesLock_;
    std::vector<entry_t> sequences_;
    std::shared_ptr<kvOptions::tableDescriptorHandlerStd> tableHandler_;
    std::condition_variable workerWake_;
    std::mutex workerMutex_;
    std::unique_ptr<stepsFactoryCtl> stepsFactory_;
    std::unique_ptr<triggersFactoryCtl> triggersFactory_;

    mutable std::mutex ticksLock_;
    std::function<uint64_t()> ticks_;
    std::atomic<uint32_t> lastDelay_{firstPollMs};
    std::atomic<uint64_t> polls_{0};
    std::atomic<uint64_t> requests_{0};
    std::atomic<bool> stopWorker_{false};
    mutable std::mutex runsLock_;
    std::condition_variable runsEnded_;
    int runs_ = 0;
    std::thread worker_;
};

// Keeps a weak reference to the controller it made, so that the GUI reaches
// the reports' own services (type registries, step and trigger options) as
// what they are, not through the application's core interface.
class reportsKeeper {
public:
    // The application's controller, made by the program entry's reports factory.
    std::shared_ptr<reportsController> make(reportsAppServices_t app, runServices_t services,
                                            reportsHosts_t hosts);
    // Null before the application made its controller and after it dropped it.
    std::shared_ptr<reportsController> controller() const { return controller_.lock(); }

private:
    std::weak_ptr<reportsController> controller_;
};

} // namespace reports
