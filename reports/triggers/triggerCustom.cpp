#include "reports/triggers/triggerCustom.h"

#include "application/appEvents.h"
#include "logControl/processLogger.h"
#include "dataContainers/telemetryColumns.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsLinkedCollection.h"
#include "reports/reportSequence.h"
#include "reports/reportsController.h"
#include "utilities/sessionStateFlags.h"
#include "utilities/textMacros.h"

#include <optional>

KV_LOG_GROUP("trgCust", "Custom trigger", 4);

namespace reports {

namespace {

const char* stateText(bool state) {
    return state ? "Activated" : "Inactive";
}

} // namespace

triggerCustom::triggerCustom(const std::string& uid, reportSequence& sequence)
    : triggerBase(uid, sequence), kvOptions::fastOptionsBase(
                                      std::weak_ptr<kvOptions::kvOptionsLinkedCollection>(options())) {
    auto set = configs();
    // The choices are built while the page shows, perhaps after this
    // trigger went: they hold only what outlives the reports.
    const kvApp::textMacroApp* texts = &sequence.controller().runServices().texts;
    set->newDescriptor()
        ->setPage("Basic")
        .setKey(fieldKey)
        .setValueType(kvOptions::dvtString)
        .setOwnerClass(ownerClass)
        .setOrder(22)
        .setDefaultString(noField)
        .setCaption("Field type")
        .setChoicesBuilder([sessions = sequence.controller().appServices().sessions,
                            texts](kvOptions::kvOptionDescriptor::choices_t& choices) {
            choices.clear();
            // The box names the stored default rather than stay blank.
            choices.emplace_back(noField, KV_TRANSLATE_NOOP("reports::triggerCustom", "No field chosen"));
            const auto all = sessions();
            const auto session = all.empty() ? nullptr : all.front().session;
            const auto source = session ? session->getSoundingSource() : nullptr;
            const auto data = source ? source->telemetry() : nullptr;
            if (!data)
                return;
            auto lock = data->lockRead();
            for (const auto& column : data->telemetry().allDescriptors())
                choices.emplace_back(column.code, texts->translate(dt::trString(
                                                      column.caption, "meteoSession::telemetryDataClass")));
        });
    set->newDescriptor()
        ->setPage("Basic")
        .setKey(equationKey)
        .setValueType(kvOptions::dvtInteger)
        .setOwnerClass(ownerClass)
        .setOrder(23)
        .setDefaultLLong(0)
        .addChoice("0", "=>")
        .addChoice("1", "<=")
        .addChoice("2", "==")
        .addChoice("3", "!=")
        .setCaption("Equation type");
    set->newDescriptor()
        ->setPage("Basic")
        .setKey(valueKey)
        .setValueType(kvOptions::dvtDouble)
        .setOwnerClass(ownerClass)
        .setOrder(33)
        .setDefaultDouble(123.0)
        .setCaption("Comparing value");
    addCommonOptions("Basic", orderBase, true);
}

void triggerCustom::optionsChanged() {
    auto opts = options();
    sessionChoice_ = opts->getString(sessionKey, std::string(anySession));
    fieldName_ = opts->getString(fieldKey, std::string("-"));
    comparison_ = static_cast<int32_t>(opts->getLLong(equationKey, int64_t(-1)));
    comparingValue_ = opts->getDouble(valueKey, 0.0);
    reloadConfirmation();
}

bool triggerCustom::condition(int32_t equation, double v, double x) {
    switch (equation) {
    case greaterOrEqual:
        return v >= x;
    case lessOrEqual:
        return v <= x;
    case equal:
        return v == x;
    case notEqual:
        return !(v == x);
    default:
        return false;
    }
}

bool triggerCustom::eventReceive(const events::appEvent& event) {
    if (event.getType() != events::appEvent::telemetryCollectedType)
        return true;
    checkUpdate();
    auto session = sessionOf(event);
    if (!session || !sessionMatches(sessionChoice_, session.get()))
        return true;
    if (!(session->currentStateFlags() & meteoSession::sessionStates::stInFlight)) {
        KVLOGO_D << "Invalid state for trigger, skip event";
        state_ = false;
        return true;
    }
    const int64_t index = session->getStableEndIndex();
    const auto source = session->getSoundingSource();
    auto data = source ? source->telemetry() : nullptr;
    if (!data)
        return true;
    meteoSession::telemetryDataClass::record_t record{};
    record.clear();
    if (!data->getRecord(record, static_cast<int32_t>(index), meteoSession::noLockHeld)) {
        KVLOGO_W << "Can not get telemetry record copy from " << static_cast<uint64_t>(index) << " idx";
        return true;
    }
    std::optional<kvBaseTypes::zmFieldDescriptorStruct> column;
    {
        auto lock = data->lockRead();
        for (const auto& descriptor : data->telemetry().allDescriptors())
            if (descriptor.code == fieldName_) {
                column = descriptor;
                break;
            }
    }
    if (!column)
        return true;
    const auto value = meteoSession::getColumnValue(record, &*column);
    if (value.isValid())
        KVLOGO_D << "Telemetry field " << fieldName_ << " hasn value = " << value.value << "[Valid]";
    else
        KVLOGO_D << "Telemetry field " << fieldName_ << " hasn value = -[Invalid]";
    if (!value.isValid()) {
        KVLOGO_W << "Telemetry field " << fieldName_ << " hasn't valid value";
        return true;
    }
    const bool now = condition(comparison_, value.value, comparingValue_);
    if (now == state_)
        return true;
    KVLOGO_I << "Changed trigger state from " << stateText(state_) << " to " << stateText(now);
    state_ = now;
    if (now)
        fire(*session);
    return true;
}

} // namespace reports
