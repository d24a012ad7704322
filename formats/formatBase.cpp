/*
 * Carries out the shared part of saving and loading a format, around virtual operations whose base
 * versions do nothing or refuse. A save to a file runs from saveToFile through saveToStream to the
 * format's own saveToStreamDefault, and text bound for another encoding passes through memory on
 * the way. The result grows in a temporary file that takes the target's name only once it is
 * written, closed and flushed. A cleanup pass recognises such temporaries by the same naming
 * scheme, and helpers give derived formats their configuration and session options.
 */
#include "formats/formatBase.h"

#include "appCore/sessionOptionsTarget.h"

#include "logControl/processLogger.h"
#include "formats/fmtIOContext.h"
#include "formats/formatConfigurations.h"
#include "meteoSessions/soundingSource.h"
#include "options/kvOptDescriptors.h"
#include "options/kvOptionDescriptor.h"
#include "options/kvOptionsHolder.h"
#include "options/optionsApplication.h"
#include "platform/fileSystem.h"
#include "platform/platformInfo.h"
#include "utilities/numberText.h"
#include "utilities/pathUtils.h"
#include "utilities/textEncodings.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>
#include <vector>

KV_LOG_GROUP("fmtBase", "File formats", 4);

namespace formats {

namespace {

// Writers and readers go a record at a time; a large buffer spares a system
// call every few records. The buffer must outlive the stream.
constexpr size_t fileBufferBytes = 256 * 1024;

// The buffer is handed over before the open because the standard library may ignore it once the
// file is in use.
void openBuffered(std::fstream& file, std::vector<char>& buffer, const std::string& path,
                  std::ios::openmode mode) {
    buffer.resize(fileBufferBytes);
    file.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
    file.open(path, mode);
}

// Beside the target, so the rename stays on one file system; the thread id
// keeps two savers of one target apart, and the extension keeps the archive
// from listing the file.
constexpr const char* temporarySuffix = ".part";

// On thread 1234 the target out.txt gives out.txt.1234.part. removeLeftoverSaves takes this name
// apart again, so the two must change together.
std::string temporaryPathFor(const std::string& path) {
    return path + "." + kvUtils::integerText(platform::currentThreadId()) + temporarySuffix;
}

} // namespace

bool formatBase::saveToStreamDefault(std::iostream&, fmtIOContext_t&) {
    return false;
}

// Without a coder, or when textFormat is not 1, the writer works directly on the output, so one
// that fails midway can leave part of its bytes there.
bool formatBase::saveToStream(std::iostream& out, fmtIOContext_t& context, const enc::encoding_t* coder) {
    if (!coder || getBasicInfo().textFormat != 1)
        return saveToStreamDefault(out, context);
    std::stringstream text(std::ios::in | std::ios::out | std::ios::binary);
    if (!saveToStreamDefault(text, context))
        return false;
    // Calling str on the moved stream lets the library hand over its text instead of copying it.
    const std::string utf8 = std::move(text).str();
    const enc::encodedText_t encoded = coder->encode(utf8.data(), utf8.size());
    out.write(encoded.bytes.data(), static_cast<std::streamsize>(encoded.bytes.size()));
    return !out.fail();
}

bool formatBase::loadFromStream(std::iostream&, fmtIOContext_t&) {
    return false;
}

int32_t formatBase::prepareSaveMode() {
    return 0;
}

bool formatBase::prepareSave(fmtIOContext_t&, fmtPrepareSaveContext&) {
    return true;
}

std::shared_ptr<kvOptions::kvOptDescriptors>
formatBase::makeConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>&) {
    return {};
}

bool formatBase::checkConfiguration(const std::shared_ptr<kvOptions::optionsInterface>&) {
    return true;
}

const fmtBasicInfo_t& formatBase::getBasicInfo() const {
    return staticBasicInfo();
}

void formatBase::registerDefaultConfigs(const kvApp::sessionOptionsTarget&) {}

std::shared_ptr<kvOptions::kvOptDescriptors>
formatBase::newConfigDescriptors(const std::shared_ptr<kvOptions::optionsInterface>& options, const std::string& page,
                                 const std::string& group, const std::string& ownerClass, bool exportable) {
    if (!options)
        return {};
    using namespace kvOptions;
    // The set gets only a weak pointer, so it does not keep the options view alive.
    auto set = std::make_shared<kvOptDescriptors>(std::weak_ptr<optionsInterface>(options));
    set->setOwner(ownerInterface, options->name());
    auto declare = [&](const char* key, int32_t type, const char* caption) -> kvOptionDescriptor& {
        return set->newDescriptor()
            ->setPage(page)
            .setGroup(group)
            .setOwnerClass(ownerClass)
            .setOrder(0)
            .setKey(key)
            .setValueType(type)
            .setCaption(caption);
    };
    formatConfigurations::setNameDefault(declare("name", dvtString, "Configuration name"), *set);
    if (exportable)
        declare("exportable", dvtBool, "Add to export menu").setDefaultBool(false);
    return set;
}

void formatBase::reportLoadToSession(const fmtIOContext_t& context, bool loaded, const meteoSession::tableLock* held) {
    const auto& source = context.getSource();
    if (context.getIOMode() == 0 || !source)
        return;
    source->completeLoad(loaded, held);
}

// The common settings go in before fill, which can therefore override them; the commit comes last
// so that the tree receives the finished descriptor.
void formatBase::declareSessionOption(const kvApp::sessionOptionsTarget& target,
                                      const std::string& page, const std::string& ownerClass,
                                      const std::function<void(kvOptions::kvOptionDescriptor&)>& fill) {
    kvOptions::configurationTree* const configuration = target.configuration;
    if (!configuration)
        return;
    auto d = configuration->makeDescriptor(target.sessionUid, kvOptions::ownerMeteoSession);
    if (!d)
        return;
    d->setPage(page).setOwnerClass(ownerClass).setFlags(kvOptions::dfSoundingParameter);
    fill(*d);
    d->commit(configuration, d);
}

// The factory is set but returns a null pointer, so calling it yields no object rather than the
// exception an empty function would throw.
const fmtBasicInfo_t& formatBase::staticBasicInfo() {
    static const fmtBasicInfo_t info = [] {
        fmtBasicInfo_t i;
        i.factory = [] { return std::unique_ptr<formatBase>(); };
        return i;
    }();
    return info;
}

bool formatBase::saveToFile(const std::string& path, fmtIOContext_t& context, const enc::encoding_t* coder) {
    const std::string temporary = temporaryPathFor(path);
    bool ok = false;
    {
        // Declared before the stream so that it is destroyed after it: the stream uses this memory
        // until it is closed.
        std::vector<char> buffer;
        std::fstream file;
        openBuffered(file, buffer, temporary, std::ios::in | std::ios::out | std::ios::binary | std::ios::trunc);
        if (!file.is_open())
            return false;
        ok = saveToStream(file, context, coder);
        // Closing writes out what is still buffered, so a full disk may show only here; the stream
        // state is therefore tested after the close.
        file.close();
        ok = ok && !file.fail();
    }
    // The contents must reach the disk before the rename, or a power loss could leave the target's
    // name on an incomplete file.
    if (ok && !platform::syncToDisk(temporary, false)) {
        KVLOGO_E << "Saved file not flushed to the disk: " << temporary;
        ok = false;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        KVLOGO_E << "Saved file not renamed to " << path;
        ok = false;
    }
    if (!ok) {
        std::remove(temporary.c_str());
        return false;
    }
    // Flushing the folder makes the rename itself durable. Its result does not change the outcome,
    // since the new file is already in place. A folder equal to the path is taken as a bare file
    // name, hence the current directory.
    const std::string folder = kvUtils::directoryOfPath(path);
    platform::syncToDisk(folder == path ? std::string(".") : folder, true);
    return true;
}

size_t formatBase::removeLeftoverSaves(const std::string& path) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    const std::string prefix = target.filename().string() + ".";
    const std::string suffix = temporarySuffix;
    std::error_code ec;
    size_t removed = 0;
    // With the error code, a folder that cannot be opened gives an empty loop and a result of 0
    // instead of an exception.
    for (const auto& entry : fs::directory_iterator(target.has_parent_path() ? target.parent_path() : ".", ec)) {
        const std::string name = entry.path().filename().string();
        // At least one character must stand between prefix and suffix. For out.txt, the name
        // out.txt.part is too short and is skipped, while out.txt.1234.part leaves 1234 as the
        // thread text.
        if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
            name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
            continue;
        const std::string threadText = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
        size_t used = 0;
        const auto thread = kvUtils::parseInteger(threadText, 10, &used);
        // The whole middle part must be a positive number, so a name such as out.txt.12x.part is
        // left alone. A live thread of this process may still be writing its file, so that one
        // stays too.
        if (!thread || used != threadText.size() || *thread <= 0 ||
            platform::isThreadOfThisProcess(static_cast<uint64_t>(*thread)))
            continue;
        std::error_code removeError;
        if (fs::remove(entry.path(), removeError)) {
            KVLOG_I << "Removed the unfinished save " << entry.path().string();
            ++removed;
        }
    }
    return removed;
}

bool formatBase::loadFromFile(const std::string& path, fmtIOContext_t& context) {
    std::vector<char> buffer;
    std::fstream file;
    openBuffered(file, buffer, path, std::ios::in | std::ios::binary);
    if (!file.is_open() && !context.isLoadWithoutFile())
        return false;
    return loadFromStream(file, context);
}

} // namespace formats
