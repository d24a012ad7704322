/*
 * Gives each step its own option collection, the descriptors that present those options, and the
 * helpers shared by concrete steps. The constructor creates the collection under the prefix the
 * sequence assigns to the uid, then builds the descriptors, so derived constructors can add their
 * own straight away. The step description lives in the sequence: it is copied into the option at
 * construction and written back when the option changes.
 */
#include "reports/steps/stepBase.h"

#include "logControl/processLogger.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/optionsApplication.h"
#include "options/kvOptionsLinkedCollection.h"
#include "reports/reportSequence.h"
#include "reports/reportsController.h"
#include "utilities/textEncodings.h"
#include "utilities/textMacros.h"

KV_LOG_GROUP("bsrptst", "Reports step base", 4);

namespace reports {

stepBase::stepBase(const std::string& uid, reportSequence& sequence) : uid_(uid), sequence_(&sequence) {
    // Must come before configs(), which dereferences options_ for the descriptor owner and for the
    // initial name.
    options_ = std::make_shared<kvOptions::kvOptionsLinkedCollection>(
        sequence.stepOptionsPrefix(uid), sequence.controller().appServices().options.getOptions());
    configs();
}

stepBase::~stepBase() = default;

errRet stepBase::execute(reportContext&) {
    return errRet(errRet::unimplemented);
}

// Builds the set on the first call and returns that same set afterwards, so descriptors added by
// derived constructors accumulate in one place.
std::shared_ptr<kvOptions::kvOptDescriptors> stepBase::configs() {
    if (descriptors_)
        return descriptors_;
    descriptors_ =
        std::make_shared<kvOptions::kvOptDescriptors>(std::weak_ptr<kvOptions::optionsInterface>(options_));
    descriptors_->setOwner(kvOptions::ownerInterface, options_->name());
    KVLOGO_D << "build Descriptors for stepBase " << options_->name() << " ...";
    auto& name = descriptors_->newDescriptor()
        ->setPage("Basic")
        .setKey(nameKey)
        .setValueType(kvOptions::dvtString)
        .setOwnerClass(trContext)
        .setOrder(-1)
        .setDefaultString("-")
        .setCaption("Sequence step description")
        .setChangedHandler([this](kvOptions::kvOptionDescriptor&) {
            // Reads the value back from the options, so the sequence receives what was stored.
            sequence_->setStepDescription(uid_, options_->getString(nameKey, std::string()));
            return 0;
        });
    descriptors_->showDefaultTranslated(
        name, dt::trString(reportsController::defaultDescription, reportsController::defaultDescriptionContext));
    options_->setString(nameKey, sequence_->stepDescription(uid_), false);
    return descriptors_;
}

const enc::encoding_t* stepBase::textCoder() const {
    return enc::encoding_t::getCoder(options_->getString(encodingKey, std::string()), true);
}

void stepBase::logFormatFailure(const std::string& formatId, const std::string& error) const {
    KVLOGO_W << "Format " << formatId << " wrote nothing: " << error;
}

void stepBase::declareEncoding(const char* ownerClass, const char* caption, int32_t order) {
    // The builder captures this pointer by value and runs later, so the text service must outlive
    // the descriptors.
    const kvApp::textMacroApp* texts = &sequence_->controller().runServices().texts;
    descriptors_->newDescriptor()
        ->setPage("Basic")
        .setKey(encodingKey)
        .setValueType(kvOptions::dvtString)
        .setOwnerClass(ownerClass)
        .setOrder(order)
        .setDefaultString("utf8")
        .setCaption(caption)
        .setChoicesBuilder([texts](kvOptions::kvOptionDescriptor::choices_t& choices) {
            // Clearing first keeps a repeated build from listing the coders twice.
            choices.clear();
            for (const auto& coder : enc::encoding_t::coders())
                choices.emplace_back(
                    coder->name(enc::encoding_t::id),
                    texts->translate(dt::trString(coder->name(enc::encoding_t::title),
                                                  coder->name(enc::encoding_t::titleContext))));
        });
}

} // namespace reports
