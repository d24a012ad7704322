#pragma once
// One configured report: the steps a run takes and the triggers that start
// runs, one object per row of the sequence's step and trigger tables, kept
// in step with the rows. Its options live under "repSequences." + uid + ".".
#include "reports/reportContext.h"
#include "utilities/trString.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

namespace events {
class appEvent;
}
namespace kvOptions {
class kvOptDescriptors;
class kvOptionsLinkedCollection;
class tableDescriptorHandlerStd;
} // namespace kvOptions

namespace reports {

class reportsController;
class stepBase;
class triggerBase;

class reportSequence : public std::enable_shared_from_this<reportSequence> {
public:
    static constexpr const char* trContext = "reports::reportSequence";
    static constexpr const char* stepsKey = "repSequenceElements";
    static constexpr const char* triggersKey = "repSequenceTriggers";
    static constexpr const char* stepUidColumn = "elUid";
    static constexpr const char* stepTypeColumn = "elType";
    static constexpr const char* stepDescriptionColumn = "elDescription";
    static constexpr const char* triggerUidColumn = "trgUid";
    static constexpr const char* triggerTypeColumn = "trgType";
    static constexpr const char* triggerDescriptionColumn = "trgDescription";

    reportSequence(reportsController& controller, const std::string& uid);
    ~reportSequence();
    reportSequence(const reportSequence&) = delete;
    reportSequence& operator=(const reportSequence&) = delete;

    const std::string& uid() const { return uid_; }
    reportsController& controller() const { return controller_; }
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> options() const { return options_; }

    std::shared_ptr<kvOptions::kvOptDescriptors> configs();
    void resyncSteps(int lastRow);
    void resyncTriggers(int lastRow);
    void eraseStep(const std::string& uid);
    void eraseTrigger(const std::string& uid);
    // "repSequences." + uid + ".steps." + element uid
    std::string stepOptionsPrefix(const std::string& elementUid) const;

    bool useAutoModeNotify() const;
    bool lockSpecPoints() const;
    bool removeExtraSpecPoints() const;
    bool archivateFirst() const;
    bool isPreliminary() const;

    int stepsCount() const;
    std::shared_ptr<stepBase> stepByRow(int row) const;
    std::shared_ptr<stepBase> stepByUid(const std::string& uid) const;
    std::string stepDescription(const std::string& uid) const;
    std::string stepType(const std::string& uid) const;
    dt::trString stepTypeTitle(const std::string& uid) const;
    void setStepDescription(const std::string& uid, const std::string& text);

    int triggersCount() const;
    std::shared_ptr<triggerBase> triggerByUid(const std::string& uid) const;
    std::string triggerDescription(const std::string& uid) const;
    void setTriggerDescription(const std::string& uid, const std::string& text);

    // The triggers get the event after the list lock is given back, so a
    // trigger that fires may look the sequence up again.
    bool eventReceive(const events::appEvent& event);
    uint32_t periodicCheck(uint64_t now);

    // At most one automatic run at a time: true when the caller may start one
    // now; otherwise the context waits (a later one replaces it) for the end
    // of the current run.
    bool beginAutoRun(const executionContext& context);
    // The waiting context to run next (the sequence stays busy), or none.
    std::optional<executionContext> endAutoRun();

private:
    template <typename T> struct element_t {
        std::shared_ptr<T> object;
        std::string uid;
    };

    std::string cellText(kvOptions::tableDescriptorHandlerStd* table, const char* keyColumn,
                         const std::string& key, const char* wantedColumn, const std::string& fallback) const;
    void setCellText(kvOptions::tableDescriptorHandlerStd* table, const char* keyColumn,
                     const std::string& key, const char* wantedColumn, const std::string& text);
    void removeElementOptions(const std::string& elementUid);
    std::shared_ptr<kvOptions::tableDescriptorHandlerStd>
    makeTable(const char* page, const char* key, const char* caption, const char* uidColumn,
              const char* typeColumn, const char* descriptionColumn, const char* uidCaption,
              const char* typeCaption, const char* descriptionCaption);

    reportsController& controller_;
    const std::string uid_;
    std::shared_ptr<kvOptions::kvOptionsLinkedCollection> options_;
    std::shared_ptr<kvOptions::tableDescriptorHandlerStd> stepsTable_;
    std::shared_ptr<kvOptions::tableDescriptorHandlerStd> triggersTable_;
    std::shared_ptr<kvOptions::kvOptDescriptors> descriptors_;
    std::mutex configsLock_;
    mutable std::shared_mutex stepsLock_;
    std::vector<element_t<stepBase>> steps_;
    mutable std::shared_mutex triggersLock_;
    std::vector<element_t<triggerBase>> triggers_;

    std::mutex autoRunLock_;
    bool autoRunning_ = false;
    std::optional<executionContext> autoPending_;
};

} // namespace reports
