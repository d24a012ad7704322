/*
 * Saves a run's sounding in a configurable file format and passes the result to the run's targets.
 * The constructor declares the options an operator sets, with choice lists drawn from the
 * controller's formats host; execute reads them back when the step runs. The formatted data goes
 * into one in-memory stream, and the targets are called only after the save has succeeded.
 */
#include "reports/steps/stepAddData.h"

#include "formats/fmtIOContext.h"
#include "formats/formatBase.h"
#include "formats/formatConfigurations.h"
#include "formats/formatsHost.h"
#include "dataContainers/telemetryDataClass.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsLinkedCollection.h"
#include "reports/reportContext.h"
#include "reports/reportSequence.h"
#include "reports/reportsController.h"
#include "reports/targets/targetBase.h"
#include "utilities/textEncodings.h"
#include "utilities/textMacros.h"

#include <sstream>

namespace reports {

// The choice builders keep raw pointers to the controller and its text services, so the
// descriptors must not build their lists once the controller is gone.
stepAddData::stepAddData(const std::string& uid, reportSequence& sequence) : stepBase(uid, sequence) {
    auto set = configs();
    auto opts = options();
    reportsController* controller = &sequence.controller();
    const kvApp::textMacroApp* texts = &sequence.controller().runServices().texts;
    set->newDescriptor()
        ->setPage("Basic")
        .setKey(formatKey)
        .setValueType(kvOptions::dvtString)
        .setOwnerClass(trContext)
        .setGroup("")
        .setOrder(10)
        .setDefaultString("-")
        .setCaption("File format")
        .setChoicesBuilder([controller, texts, opts](kvOptions::kvOptionDescriptor::choices_t& choices) {
            // Cleared before the host check, so that without a formats host the list ends up empty
            // instead of keeping old entries.
            choices.clear();
            auto host = controller->formats();
            if (!host)
                return;
            const auto& registry = host->registry();
            for (size_t i = 0; i < registry.count(); ++i) {
                const auto info = registry.getInfoByIndex(i);
                if (info.id.empty())
                    continue;
                choices.emplace_back(info.id, texts->translate(dt::trString(info.name, info.className)));
            }
            // Building the list can also change the option: while it still holds the placeholder
            // "-", the first registered format is stored. With formats "a" and "b" registered, "-"
            // becomes "a", while a stored "b" stays.
            if (opts->getString(formatKey, std::string("-")) == "-" && registry.count() > 0)
                opts->setString(formatKey, registry.getInfoByIndex(0).id, false);
        })
        .setChangedHandler([](kvOptions::kvOptionDescriptor&) { return 1; });
    set->newDescriptor()
        ->setPage("Basic")
        .setKey(configKey)
        .setValueType(kvOptions::dvtString)
        .setOwnerClass(trContext)
        .setGroup("")
        .setOrder(11)
        .setDefaultString("-")
        .setCaption("Format configuration")
        .setChoicesBuilder([controller, texts, opts](kvOptions::kvOptionDescriptor::choices_t& choices) {
            choices.clear();
            // The format is read each time the list is built, so the configurations offered belong
            // to the format selected at that moment. With "-" the list stays empty.
            const std::string formatId = opts->getString(formatKey, std::string("-"));
            auto host = controller->formats();
            if (formatId == "-" || !host || !host->configurations())
                return;
            const auto& configurations = *host->configurations();
            for (int32_t i = 0; i < configurations.getCount(formatId); ++i) {
                const std::string id = configurations.getId(formatId, i);
                if (!id.empty())
                    choices.emplace_back(id, texts->translate(configurations.getDisplayName(formatId, i)));
            }
        });
    declareEncoding(trContext, "Data encoding", 13);
    set->newDescriptor()
        ->setPage("Basic")
        .setKey(fileMaskKey)
        .setValueType(kvOptions::dvtString)
        .setOwnerClass(trContext)
        .setGroup("")
        .setOrder(22)
        .setDefaultString(defaultFileMask)
        .setCaption("Filename mask")
        .setEditorMask("maskSingleline")
        .setEditorParam("Edit...");
}

errRet stepAddData::execute(reportContext& context) {
    auto opts = options();
    const std::string formatId = opts->getString(formatKey, std::string());
    const std::string configId = opts->getString(configKey, std::string());
    const std::string encoding = opts->getString(encodingKey, std::string());
    auto host = sequence().controller().formats();
    // An absent host and a registry that makes no format both end in the configuration error
    // below, before any target is touched.
    auto format = host ? host->registry().makeFormat(formatId) : nullptr;
    if (!format)
        return errRet(errRet::configError, dt::trString("Data format not correctly specified", trContext),
                      __LINE__, trContext, __func__);

    std::stringstream stream(std::ios::in | std::ios::out | std::ios::binary);
    executionContext& run = context.execContext();
    const auto& formatIO = sequence().controller().appServices().formatIO;
    // The context gets a bare pointer to the format, which is declared earlier and so outlives it.
    // Without a formatIO function, default-constructed services are passed.
    formats::fmtIOContext_t io(run.source(), run.data(), run.useSession() ? 1 : 0, format.get(),
                               formatIO ? formatIO() : kvApp::formatIOServices{}, configId);
    io.setPreliminary(sequence().isPreliminary());
    // Triggers can start a run with no operator present, so the save must not depend on answers.
    io.setNonInteractive(true);

    kvApp::formatContext_t macros;
    // A run may have no source; the macros then get a null session.
    macros.setSessionData(run.source() ? run.source()->macroSession() : nullptr, run.data().get());
    macros.setApp(&context.services().texts);
    macros.formatId = formatId;
    kvApp::textFormatter formatter(macros);
    // Expanded once, before the save, because both the purpose text and the targets need the same
    // name.
    const std::string fileName = formatter.format(opts->getString(fileMaskKey, std::string()));
    // A script that gets stuck is named by its report, step and file.
    io.setPurpose("report \"" + context.name() + "\" step " + uid() + " (" + sequence().stepDescription(uid()) +
                  ") into " + fileName);
    const enc::encoding_t* coder = enc::encoding_t::getCoder(encoding, true);
    if (!format->saveToStream(stream, io, coder)) {
        // The log gets the format's own error text, while the caller gets only the general
        // message.
        logFormatFailure(formatId, io.getError().text);
        // A script stuck past its limit says nothing about the other steps' data.
        if (io.isStoppedAtTimeLimit())
            context.goOnAfterThisFailure();
        return errRet(errRet::createFormatError, dt::trString("Failed to create data format", trContext),
                      __LINE__, trContext, __func__);
    }

    targetData_t data;
    // Points to a local stream that all targets share, so a target must not keep the pointer after
    // execute returns.
    data.stream = &stream;
    data.formatId = formatId;
    data.fileName = fileName;
    for (const auto& target : context.targets()) {
        if (!target)
            continue;
        // The first failure ends the loop: if the second of three targets fails, the first has
        // already received the data and the third is never called.
        errRet result = target->dataIncoming(data);
        if (result.code != errRet::success) {
            // Both records are added to the target's own result, so its code is kept and the step
            // and target are named alongside it.
            result.addRecord(result.code, dt::trString("Failed to add data to target", trContext), __LINE__,
                             trContext, __func__);
            result.addRecord(result.code,
                             dt::trString("target: " + sequence().stepDescription(target->stepUid()), ""),
                             __LINE__, trContext, __func__);
            return result;
        }
    }
    // Also reached when the run has no targets.
    return errRet(errRet::success);
}

} // namespace reports
