#include "reports/typeRegistries.h"

#include "reports/steps/stepAddData.h"
#include "reports/steps/targetSteps.h"
#include "reports/triggers/flightTriggers.h"
#include "reports/triggers/triggerCustom.h"
#include "utilities/translationMarks.h"

namespace reports {

namespace {

template <typename T> stepTypeEntry_t stepEntry(const char* id, const char* title) {
    return {dt::trString(title, stepsFactoryCtl::trContext), id,
            [](const std::string& uid, reportSequence& sequence) -> std::shared_ptr<stepBase> {
                return std::make_shared<T>(uid, sequence);
            }};
}

template <typename T> triggerTypeEntry_t triggerEntry(const char* id, const char* title) {
    return {dt::trString(title, triggersFactoryCtl::trContext), id,
            [](const std::string& uid, reportSequence& sequence) -> std::shared_ptr<triggerBase> {
                return std::make_shared<T>(uid, sequence);
            }};
}

const std::vector<stepTypeEntry_t>& stepTypes() {
    static const std::vector<stepTypeEntry_t> table{
        stepEntry<stepAddTargetPath>("addTgtP",
                                     KV_TRANSLATE_NOOP("reports::stepsFactoryCtl", "Add target path")),
        stepEntry<stepAddEmail>("addEmail", KV_TRANSLATE_NOOP("reports::stepsFactoryCtl", "Add E-Mail")),
        stepEntry<stepAddData>("addData",
                               KV_TRANSLATE_NOOP("reports::stepsFactoryCtl", "Add data to target")),
        stepEntry<stepCompleteTarget>("cmplTgt",
                                      KV_TRANSLATE_NOOP("reports::stepsFactoryCtl", "Complete target")),
    };
    return table;
}

const std::vector<triggerTypeEntry_t>& triggerTypes() {
    static const std::vector<triggerTypeEntry_t> table{
        triggerEntry<triggerOnHeightReached>(
            "trgOnHeRchd", KV_TRANSLATE_NOOP("reports::triggersFactoryCtl", "On height reached")),
        triggerEntry<triggerPeriodic>("trgPeriodic",
                                      KV_TRANSLATE_NOOP("reports::triggersFactoryCtl", "Periodic trigger")),
        triggerEntry<triggerEventBased>(
            "trgOnEvt", KV_TRANSLATE_NOOP("reports::triggersFactoryCtl", "Event-based trigger")),
        triggerEntry<triggerCustom>("trgCust",
                                    KV_TRANSLATE_NOOP("reports::triggersFactoryCtl", "Custom trigger")),
    };
    return table;
}

} // namespace

stepsFactoryCtl::stepsFactoryCtl(reportsController&) {
    for (const auto& entry : stepTypes())
        types_.push_back(&entry);
}

std::shared_ptr<stepBase> stepsFactoryCtl::create(const std::string& typeId, const std::string& uid,
                                                  reportSequence& sequence) const {
    for (const auto* entry : types_)
        if (entry->typeId == typeId)
            return entry->factory(uid, sequence);
    return nullptr;
}

dt::trString stepsFactoryCtl::typeTitle(const std::string& typeId) const {
    for (const auto* entry : types_)
        if (entry->typeId == typeId)
            return entry->title;
    return dt::trString("", "");
}

triggersFactoryCtl::triggersFactoryCtl(reportsController&) {
    for (const auto& entry : triggerTypes())
        types_.push_back(&entry);
}

std::shared_ptr<triggerBase> triggersFactoryCtl::create(const std::string& typeId, const std::string& uid,
                                                        reportSequence& sequence) const {
    for (const auto* entry : types_)
        if (entry->typeId == typeId)
            return entry->factory(uid, sequence);
    return nullptr;
}

} // namespace reports
