#pragma once
// One run of a report sequence: what a trigger or the Reports menu hands the
// controller (executionContext), and the run's own state (reportContext),
// whose run() takes the steps in table order and completes the targets.
#include "appCore/reportServices.h"
#include "debugging/errRet.h"

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace meteoSession {
class soundingSource;
class telemetryDataClass;
} // namespace meteoSession
namespace notifications {
class notificationElement;
class notifications;
} // namespace notifications

namespace reports {

class reportSequence;
class reportsController;
class stepBase;
class targetBase;

// The operator confirmation a trigger asks for.
struct confirmation_t {
    enum type_t : int32_t { none = 0, yesByDefault = 1, noByDefault = 2 };
    int32_t type = none;
    int32_t timeout = 0; // seconds
    std::string text;
};

// The services a run uses, handed in by the reports controller as the
// application handed them to it; they outlive the run.
using runServices_t = kvApp::reportRunServices;

class executionContext {
public:
    // source: the sounding the run is about, live (a session) until the run
    // freezes it; data: the table the run reads, normally the source's own.
    executionContext(std::string seqUid, std::shared_ptr<meteoSession::soundingSource> source,
                     std::shared_ptr<meteoSession::telemetryDataClass> data, bool manual, bool useSession,
                     confirmation_t confirmation);

    const std::string& sequenceUid() const { return seqUid_; }
    // The sounding as the steps read it: after freeze() a snapshot whose
    // table is data().
    std::shared_ptr<meteoSession::soundingSource> source() const { return source_; }
    // The source the run was started with.
    std::shared_ptr<meteoSession::soundingSource> liveSource() const { return liveSource_; }
    std::shared_ptr<meteoSession::telemetryDataClass> data() const { return data_; }
    std::shared_ptr<meteoSession::telemetryDataClass> baseData() const { return baseData_; }
    bool isManual() const { return manual_; }
    bool useSession() const { return useSession_; }
    const confirmation_t& confirmation() const { return confirmation_; }
    // The trigger that started the run; empty for a run the operator started.
    const std::string& triggerUid() const { return triggerUid_; }
    void setTriggerUid(std::string uid) { triggerUid_ = std::move(uid); }
    // Replaces data by a copy that carries its special points, inversions and
    // attributes, and the source by a snapshot over that copy with the
    // session's options, uid and state as they are now, so the steps read one
    // fixed sounding; the first table stays as baseData.
    void freeze();

private:
    std::string seqUid_;
    std::shared_ptr<meteoSession::soundingSource> liveSource_;
    std::shared_ptr<meteoSession::soundingSource> source_;
    std::shared_ptr<meteoSession::telemetryDataClass> data_;
    std::shared_ptr<meteoSession::telemetryDataClass> baseData_;
    bool manual_ = false;
    bool useSession_ = true;
    confirmation_t confirmation_;
    std::string triggerUid_;
};

class reportContext {
public:
    static constexpr const char* trContext = "reports::reportContext";
    // The run's notification closes this long after the run.
    static constexpr double closeAfterSeconds = 5.0;
    static constexpr uint32_t retryPollMs = 50;

    reportContext(std::shared_ptr<reportSequence> sequence, const executionContext& context,
                  reportsController& controller, runServices_t services);
    ~reportContext();
    reportContext(const reportContext&) = delete;
    reportContext& operator=(const reportContext&) = delete;

    bool isValid() const { return valid_; }
    const runServices_t& services() const { return services_; }
    reportsController& controller() const { return controller_; }
    reportSequence& sequence() const { return *sequence_; }
    const std::string& name() const { return name_; }
    void setName(const std::string& name) { name_ = name; }
    std::shared_ptr<notifications::notificationElement>& notification() { return notification_; }
    std::vector<std::shared_ptr<targetBase>>& targets() { return targets_; }
    executionContext& execContext() { return context_; }

    // Runs on the run's own thread; answers the final result: a failure when
    // a step or any target failed. The start, each target's outcome and the
    // end go to the log.
    errRet run();
    // A step whose failure the run outlives (its format's script was stopped
    // at its time limit) says so before it answers: the run logs the failure,
    // goes on with the next step without a Retry offer and ends failed with it.
    void goOnAfterThisFailure() { goOnAfterFailure_ = true; }
    // Shows the failure (its text for the operator, what failed named) with
    // Retry and Cancel and waits for the answer: 1 Retry, 0 Cancel (also when
    // the shut-down ends the wait, or nobody answers within the controller's
    // bound).
    int failRetryByNotify(const std::string& reason);

private:
    errRet runSteps();
    // The failure's text for the operator and the log: every record's text,
    // so that the file or folder a record names is shown too.
    std::string reasonOf(const errRet& failure) const;
    std::string runTitle() const;
    void showText(const dt::trString& text, const std::string& argument);

    std::vector<std::shared_ptr<targetBase>> targets_;
    std::shared_ptr<reportSequence> sequence_;
    std::vector<std::shared_ptr<stepBase>> steps_;
    std::shared_ptr<notifications::notificationElement> notification_;
    bool valid_ = false;
    bool goOnAfterFailure_ = false;
    executionContext context_;
    reportsController& controller_;
    const runServices_t services_;
    std::string name_;
};

} // namespace reports
