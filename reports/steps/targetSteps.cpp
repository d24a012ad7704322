/*
 * Declares the options of the steps that open and complete targets, and runs those steps. An
 * opening step builds its target from its own options and appends it to the run's target list once
 * initialisation succeeds. A completion step later finds that target by the uid of the step that
 * opened it, completes it and removes it from the list. An opening step therefore has to run
 * before the completion step that names it.
 */
#include "reports/steps/targetSteps.h"

#include "components/appComponentsController.h"
#include "mailSender/mailSender.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsLinkedCollection.h"
#include "options/tableDescriptorHandlerStd.h"
#include "reports/reportContext.h"
#include "reports/reportSequence.h"
#include "reports/reportsController.h"
#include "reports/targets/targetEMail.h"
#include "reports/targets/targetPath.h"
#include "utilities/textMacros.h"
#include "utilities/translationMarks.h"

#include <algorithm>

namespace reports {

namespace {

// Makes the target, lets it initialise and lists it in the run.
template <typename T> errRet openTarget(stepBase& step, reportContext& context) {
    // The target keeps plain pointers to the step and the context, so both must outlive it. The
    // coder is picked here, once, and a later change of the encoding option does not reach a
    // target that is already open.
    auto target = std::make_shared<T>(step, context, step.textCoder());
    errRet result = target->initialize();
    // Only an initialised target enters the list. A failed one is released on return, so no later
    // step can find it.
    if (result.code == errRet::success) {
        context.targets().push_back(std::move(target));
        return errRet(errRet::success);
    }
    // The general record is added to the target's own error, so the result keeps the specific
    // cause as well.
    result.addRecord(errRet::initializeError,
                     dt::trString(KV_TRANSLATE_NOOP("reports::stepBase", "Target initialization error"),
                                  stepBase::trContext),
                     __LINE__, stepBase::trContext, __func__);
    return result;
}

} // namespace

stepAddEmail::stepAddEmail(const std::string& uid, reportSequence& sequence) : stepBase(uid, sequence) {
    auto set = configs();
    // Returns the descriptor by reference so that a caller can chain further settings, such as an
    // editor mask or a choices builder, onto the common ones.
    auto text = [&](const char* page, const char* key, const char* caption, const char* value,
                    int32_t order) -> kvOptions::kvOptionDescriptor& {
        return set->newDescriptor()
            ->setPage(page)
            .setKey(key)
            .setValueType(kvOptions::dvtString)
            .setOwnerClass(ownerClass)
            .setGroup("")
            .setOrder(order)
            .setDefaultString(value)
            .setCaption(caption);
    };
    // The three switches share order 31 and start as false, so a new step neither attaches data
    // nor puts it into the body until one is turned on.
    auto flag = [&](const char* key, const char* caption) {
        set->newDescriptor()
            ->setPage("Basic")
            .setKey(key)
            .setValueType(kvOptions::dvtBool)
            .setOwnerClass(ownerClass)
            .setGroup("")
            .setOrder(31)
            .setDefaultBool(false)
            .setCaption(caption);
    };
    text("Basic", profileKey, "E-Mail profile", "-", 11)
        .setChoicesBuilder([this](kvOptions::kvOptionDescriptor::choices_t& choices) {
            // The list is rebuilt from the components present at the time of the call, which makes
            // mail senders added or removed since the last build show up correctly.
            choices.clear();
            for (auto& choice : mailProfileChoices())
                choices.push_back(std::move(choice));
        })
        .setChangedHandler([](kvOptions::kvOptionDescriptor&) { return 1; });
    auto& subject = text("Basic", subjectKey, "EMail subject", defaultSubject, 22)
                        .setEditorMask("maskSingleline")
                        .setEditorParam("Edit...");
    // The translation is for display, while the stored default stays the untranslated constant.
    // targetEMail::initialize() compares the stored text with that constant to decide whether to
    // translate it, so the two must remain equal.
    set->showDefaultTranslated(subject,
                               dt::trString(KV_TRANSLATE_NOOP("reports::stepAddEmail", "Report EMail"), ownerClass));
    flag(asTextKey, "Add data to e-mail body");
    flag(asAttachmentKey, "Add data to e-mail as attachment");
    flag(perDataKey, "Make new e-mail for each data");
    declareEncoding(ownerClass, "Text tables/telegramms encoding", 50);
    text("E-Mail text", preTextKey, "EMail start text", "", 40)
        .setEditorMask("maskMultiline")
        .setEditorParam("Edit...")
        .setEditFlag2(true);
    text("E-Mail text", postTextKey, "EMail end text", "", 44)
        .setEditorMask("maskMultiline")
        .setEditorParam("Edit...")
        .setEditFlag2(true);

    // The mail, name and hidden keys are the ones targetEMail::initialize() reads from each row. A
    // row lacking any of those cells yields no recipient there, so renaming a key has to be done
    // through the shared constants.
    kvOptions::tableColumnsList_t columns;
    const char* context = mail::mailSender::trContext;
    columns.emplace_back(mail::mailSender::hiddenColumn, dt::trString("Hidden recipient", context),
                         kvOptions::dvtBool, 0, 0, true);
    columns.emplace_back(mail::mailSender::nameColumn, dt::trString("Recipient name", context),
                         kvOptions::dvtString, 0, 0, true);
    columns.emplace_back(mail::mailSender::mailColumn, dt::trString("Recipient e-mail", context),
                         kvOptions::dvtString, 0, 0, true);
    columns.emplace_back(mail::mailSender::uidColumn, dt::trString("Component uid", context),
                         kvOptions::dvtString, 0, 0, false);
    auto table = set->newDescriptor();
    table->setPage("E-Mail recepients").setKey(recipientsKey).setLinkedCollection(options());
    recipientsTable_ = std::make_shared<kvOptions::tableDescriptorHandlerStd>(
        table, set, std::weak_ptr<kvOptions::configurationOwner>(), recipientsKey, std::move(columns));
    table->setValueType(kvOptions::dvtTable).setOwnerClass(ownerClass).setOrder(100).setCaption("Recipients");
    table->setAccessMask(127).setTableHandler(recipientsTable_);
    recipientsTable_->setApplication(&sequence.controller().appServices().options);
    recipientsTable_->setRemoveCheck([](int row, kvOptions::tableDescriptorHandlerStd* handler) {
        if (handler)
            handler->cellValueByKey(mail::mailSender::uidColumn, row);
        return true;
    });
    recipientsTable_->setChangeCallback([](kvOptions::tableDescriptorHandlerStd*) {});
}

// Collects the senders during the walk and looks up their descriptions after it. Without a
// component controller the list is empty. The uid in each pair is what the profile option stores
// and what targetEMail::initialize() matches.
std::vector<std::pair<std::string, std::string>> stepAddEmail::mailProfileChoices() const {
    std::vector<std::pair<std::string, std::string>> choices;
    auto components = sequence().controller().components();
    if (!components)
        return choices;
    std::vector<std::shared_ptr<comps::appComponentBase>> senders;
    components->forEachComponent([&](const comps::loadedComponent_t& loaded) {
        if (std::dynamic_pointer_cast<mail::mailSender>(loaded.component))
            senders.push_back(loaded.component);
        // Returning false keeps the walk going, so every sender is gathered instead of the first
        // one alone.
        return false;
    });
    for (const auto& sender : senders)
        choices.emplace_back(sender->getUid(), components->getUserDescription(sender->getUid()));
    return choices;
}

errRet stepAddEmail::execute(reportContext& context) {
    return openTarget<targetEMail>(*this, context);
}

stepAddTargetPath::stepAddTargetPath(const std::string& uid, reportSequence& sequence)
    : stepBase(uid, sequence) {
    configs()
        ->newDescriptor()
        ->setPage("Basic")
        .setKey(pathKey)
        .setValueType(kvOptions::dvtString)
        .setOwnerClass(ownerClass)
        .setGroup("")
        .setOrder(-1)
        .setDefaultString("-")
        .setCaption("Path for exporting report data")
        .setEditorMask("pathSelect")
        .setEditorParam("Select path...")
        .setChangedHandler([](kvOptions::kvOptionDescriptor&) { return 1; });
    declareEncoding(ownerClass, "Text tables/telegramms encoding", 50);
}

errRet stepAddTargetPath::execute(reportContext& context) {
    return openTarget<targetPath>(*this, context);
}

stepCompleteTarget::stepCompleteTarget(const std::string& uid, reportSequence& sequence)
    : stepBase(uid, sequence) {
    configs()
        ->newDescriptor()
        ->setPage("Basic")
        .setKey(targetKey)
        .setValueType(kvOptions::dvtString)
        .setOwnerClass(ownerClass)
        .setGroup("")
        .setOrder(-1)
        .setDefaultString("")
        .setCaption("Target to close")
        .setChoicesBuilder([this](kvOptions::kvOptionDescriptor::choices_t& choices) {
            choices.clear();
            for (auto& choice : targetChoices())
                choices.push_back(std::move(choice));
        });
}

// Walks the table from the top, adding each opening step and dropping those an earlier completion
// step names. With rows "open A, open B, complete A, this step", the list grows to A and B, loses
// A at the third row and ends as B alone.
std::vector<std::pair<std::string, std::string>> stepCompleteTarget::targetChoices() const {
    std::vector<std::pair<std::string, std::string>> choices;
    reportSequence& seq = sequence();
    const kvApp::textMacroApp& texts = seq.controller().runServices().texts;
    for (int row = 0; row < seq.stepsCount(); ++row) {
        auto step = seq.stepByRow(row);
        if (!step)
            continue;
        if (step->opensTarget())
            choices.emplace_back(step->uid(), texts.translate(seq.stepTypeTitle(step->uid())) + " (" +
                                                  seq.stepDescription(step->uid()) + ")");
        // Stops before this step's own selection is applied, otherwise the target it has already
        // chosen would vanish from its own list.
        if (step->uid() == uid())
            break;
        if (seq.stepType(step->uid()) == "cmplTgt") {
            const std::string completed = step->options()->getString(targetKey, std::string());
            if (!completed.empty())
                std::erase_if(choices, [&](const auto& choice) { return choice.first == completed; });
        }
    }
    return choices;
}

// An empty selection and a uid with no open target both give configError. The second case also
// arises when the opening step failed or when an earlier step has already completed the target.
errRet stepCompleteTarget::execute(reportContext& context) {
    const std::string wanted = options()->getString(targetKey, std::string());
    if (wanted.empty())
        return errRet(errRet::configError);
    auto& targets = context.targets();
    for (auto it = targets.begin(); it != targets.end(); ++it) {
        if (!*it || (*it)->stepUid() != wanted)
            continue;
        errRet result = (*it)->complete();
        // A target that fails to complete stays in the list with its state, so running this step
        // again resumes the same target. Erasing invalidates the iterator, which is why the
        // function returns right after instead of continuing the loop.
        if (result.code == errRet::success)
            targets.erase(it);
        return result;
    }
    return errRet(errRet::configError);
}

} // namespace reports
