#include "reports/triggers/triggerBase.h"

#include "application/appEvents.h"
#include "logControl/processLogger.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/optionsApplication.h"
#include "reports/reportSequence.h"
#include "reports/reportsController.h"

KV_LOG_GROUP("repTrgBs", "Reports trigger base", 6);

namespace reports {

triggerBase::triggerBase(const std::string& uid, reportSequence& sequence) : uid_(uid), sequence_(&sequence) {
    options_ = std::make_shared<kvOptions::kvOptionsLinkedCollection>(
        sequence.stepOptionsPrefix(uid), sequence.controller().appServices().options.getOptions());
    configs();
}

triggerBase::~triggerBase() = default;

std::vector<reportSession_t> triggerBase::sessions() const {
    return sequence_->controller().appServices().sessions();
}

std::shared_ptr<kvOptions::kvOptDescriptors> triggerBase::configs() {
    if (descriptors_)
        return descriptors_;
    descriptors_ =
        std::make_shared<kvOptions::kvOptDescriptors>(std::weak_ptr<kvOptions::optionsInterface>(options_));
    descriptors_->setOwner(kvOptions::ownerInterface, options_->name());
    KVLOGO_D << "build Descriptors for tgiggerBase " << options_->name() << " ...";
    auto& name = descriptors_->newDescriptor()
        ->setPage("Basic")
        .setKey(nameKey)
        .setValueType(kvOptions::dvtString)
        .setOwnerClass(trContext)
        .setOrder(-1)
        .setDefaultString(defaultName)
        .setCaption("Sequence trigger description")
        .setChangedHandler([this](kvOptions::kvOptionDescriptor&) {
            sequence_->setTriggerDescription(uid_, options_->getString(nameKey, std::string()));
            return 0;
        });
    descriptors_->showDefaultTranslated(name, dt::trString(defaultName, trContext));
    options_->setString(nameKey, sequence_->triggerDescription(uid_), false);
    return descriptors_;
}

void triggerBase::addCommonOptions(const std::string& page, int32_t base, bool withConfirmation) {
    auto& session = descriptors_->newDescriptor()
                        ->setPage(page)
                        .setKey(sessionKey)
                        .setValueType(kvOptions::dvtString)
                        .setOwnerClass(trContext)
                        .setOrder(base)
                        .setDefaultString(anySession)
                        .addChoice(anySession, "Any meteo-session")
                        .setCaption("Meteo-session");
    for (const auto& s : sessions())
        if (s.session)
            session.addChoice(s.session->getUid(), s.title);
    if (!withConfirmation)
        return;
    descriptors_->newDescriptor()
        ->setPage(page)
        .setGroup("Operator confirmation")
        .setKey(confirmTypeKey)
        .setValueType(kvOptions::dvtInteger)
        .setOwnerClass(trContext)
        .setOrder(base + 100)
        .setDefaultLLong(0)
        .addChoice("0", "None")
        .addChoice("1", "Yes by default")
        .addChoice("2", "No by default")
        .setCaption("Use operator confirmation");
    descriptors_->newDescriptor()
        ->setPage(page)
        .setGroup("Operator confirmation")
        .setKey(confirmTimeoutKey)
        .setValueType(kvOptions::dvtInteger)
        .setOwnerClass(trContext)
        .setOrder(base + 101)
        .setDefaultLLong(10)
        .setCaption("Confirmation timeout (sec)");
    auto& text = descriptors_->newDescriptor()
                     ->setPage(page)
                     .setGroup("Operator confirmation")
                     .setKey(confirmTextKey)
                     .setValueType(kvOptions::dvtString)
                     .setOwnerClass(trContext)
                     .setOrder(base + 101)
                     .setDefaultString(defaultConfirmation)
                     .setCaption("Confirmation text");
    descriptors_->showDefaultTranslated(text, dt::trString(defaultConfirmation, trContext));
}

void triggerBase::reloadConfirmation() {
    confirmation_.timeout = static_cast<int32_t>(options_->getLLong(confirmTimeoutKey, int64_t(-1)));
    confirmation_.type = static_cast<int32_t>(options_->getLLong(confirmTypeKey, int64_t(0)));
    confirmation_.text = options_->getString(confirmTextKey, std::string());
}

bool triggerBase::sessionMatches(const std::string& choice, const events::eventSession* session) {
    return session && (choice == anySession || session->getUid() == choice);
}

std::shared_ptr<events::eventSession> triggerBase::sessionOf(const events::appEvent& event) {
    if (event.getType() == events::appEvent::telemetryCollectedType)
        return static_cast<const events::telemetryCollected&>(event).getSession();
    if (event.getType() == events::appEvent::sessionStateChangedType)
        return static_cast<const events::sessionStateChanged&>(event).getSession();
    return nullptr;
}

void triggerBase::fire(const events::eventSession& session) {
    const auto source = session.getSoundingSource();
    if (!source)
        return;
    executionContext context(sequence_->uid(), source, source->telemetry(), false, true, confirmation_);
    context.setTriggerUid(uid_);
    sequence_->controller().execute(context);
}

} // namespace reports
