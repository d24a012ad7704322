#include "debugging/logReportExporter.h"

#include "application/notifications.h"
#include "application/taskControl.h"
#include "logControl/processLogger.h"
#include "options/kvOptionsHolder.h"
#include "options/optionsFile.h"
#include "options/secretKeys.h"
#include "platform/platformInfo.h"
#include "utilities/buildInfo.h"
#include "utilities/numberText.h"
#include "utilities/pathUtils.h"
#include "utilities/timeUtils.h"
#include "utilities/translationMarks.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>
#include <zip.h>

KV_LOG_GROUP("lgRepExp", "Log report exporter", 4);

namespace {

constexpr const char* trContext = "logReportExporter";

bool readWholeFile(const std::string& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

void putLe32(std::string& out, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Two entries of one name would overwrite each other when unpacked (and the
// zip library refuses them): the later ones get " (2)", " (3)" ... before the extension.
std::string uniqueEntryName(const std::string& name, std::set<std::string>& used) {
    if (used.insert(name).second)
        return name;
    const size_t slash = name.rfind('/');
    const size_t dot = name.rfind('.');
    const size_t cut =
        (dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)) ? dot : name.size();
    for (int n = 2;; ++n) {
        std::string candidate = name.substr(0, cut) + " (" + std::to_string(n) + ")" + name.substr(cut);
        if (used.insert(candidate).second)
            return candidate;
    }
}

// The in-memory archive and the source it is written into.
class memoryZip {
public:
    memoryZip() {
        zip_error_t error;
        zip_error_init(&error);
        source_ = zip_source_buffer_create(nullptr, 0, 0, &error);
        if (source_) {
            zip_source_keep(source_);
            archive_ = zip_open_from_source(source_, ZIP_TRUNCATE, &error);
        }
        zip_error_fini(&error);
    }
    ~memoryZip() {
        if (archive_)
            zip_discard(archive_);
        if (source_)
            zip_source_free(source_);
    }
    memoryZip(const memoryZip&) = delete;
    memoryZip& operator=(const memoryZip&) = delete;

    bool isOpen() const { return archive_ != nullptr; }

    bool add(const std::string& name, const std::string& data, zip_int32_t method, zip_uint32_t level) {
        void* copy = nullptr;
        if (!data.empty()) {
            copy = std::malloc(data.size());
            if (!copy)
                return false;
            std::memcpy(copy, data.data(), data.size());
        }
        zip_source_t* entry = zip_source_buffer(archive_, copy, data.size(), 1);
        if (!entry) {
            std::free(copy);
            return false;
        }
        const zip_int64_t index = zip_file_add(archive_, name.c_str(), entry, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(entry);
            return false;
        }
        return zip_set_file_compression(archive_, static_cast<zip_uint64_t>(index), method, level) == 0;
    }

    bool setComment(const std::string& text) {
        return text.size() <= 0xFFFF &&
               zip_set_archive_comment(archive_, text.c_str(), static_cast<zip_uint16_t>(text.size())) == 0;
    }

    // Finishes the archive; its bytes go to out.
    bool finish(std::string& out) {
        if (zip_close(archive_) != 0)
            return false;
        archive_ = nullptr;
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_source_stat(source_, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
            return false;
        if (zip_source_open(source_) != 0)
            return false;
        out.resize(stat.size);
        const zip_int64_t got = zip_source_read(source_, out.data(), stat.size);
        zip_source_close(source_);
        return got >= 0 && static_cast<zip_uint64_t>(got) == stat.size;
    }

private:
    zip_source_t* source_ = nullptr;
    zip_t* archive_ = nullptr;
};

} // namespace

logReportExporter::logReportExporter(std::vector<std::string> files, std::string target,
                                     const logSearchHost_t& host, uint8_t flags, std::string userText,
                                     groupLookup_t findGroup)
    : tasks_(host.tasks), notifications_(host.notifications), configFilePath_(host.configFilePath),
      files_(std::move(files)), target_(std::move(target)), flags_(flags), userText_(std::move(userText)),
      findGroup_(std::move(findGroup)) {
    KVLOGO_V << "Log report constructed:";
    KVLOGO_V << "  obj = " << static_cast<const void*>(this);
    KVLOGO_V << "  target = " << target_;
    KVLOGO_V << "  files count = " << files_.size();
}

logReportExporter::~logReportExporter() {
    KVLOGO_V << "Log report dtor:  obj = " << static_cast<const void*>(this);
}

void logReportExporter::start() {
    KVLOGO_V << "Starting report:  obj = " << static_cast<const void*>(this);
    if (started_.load())
        return;
    std::shared_ptr<logReportExporter> keep = std::move(self);
    if (!keep)
        return; // nobody holds the exporter for the worker
    try {
        std::thread([keep]() mutable {
            keep->worker();
            keep.reset();
        }).detach();
    } catch (const std::system_error& e) {
        KVLOGO_E << "Log report worker not started: " << e.what();
        return;
    }
    started_.store(true);
}

std::string logReportExporter::runFolderName(const logRunGroup_t& group) {
    std::string name = group.runId;
    bool timeAdded = false;
    if (group.launchTime > 0) {
        const std::string time = kvUtils::timeFormat(" %d.%m.%Y %H-%M-%S", group.launchTime);
        name += "    " + time;
        timeAdded = true;
    }
    if (group.toHeight > 1) {
        if (!timeAdded)
            name += "    ";
        name += " (" + kvUtils::fixedText(group.toHeight / 1000.0, 1) + " km)";
    }
    return name + "/";
}

std::string logReportExporter::headerComment() {
    return std::string("Kestrovin") + "\r\nPlatform: " + kvUtils::platformText() +
           "\r\n Version: " + kvUtils::softwareVersionText() +
           "\r\n   Build: " + kvUtils::buildCompilerText() + "\r\n    User: " + platform::userName() +
           "\r\n    Time: " + kvUtils::timeFormat("%Y.%m.%d_%H-%M-%S", kvUtils::timeNow());
}

bool logReportExporter::isConfigurationFile(const std::string& path) const {
    // The configuration file, its backup and its save in progress all hold the secrets.
    const std::string name = kvUtils::fileNameOfPath(path);
    if (name == "options.cfg" || name == "options.bak" || name == "options.cfg.new")
        return true;
    std::error_code ec;
    return !configFilePath_.empty() && std::filesystem::equivalent(path, configFilePath_, ec) && !ec;
}

bool logReportExporter::blankedOptionsCopy(const std::string& path, std::string& out) {
    kvOptions::kvOptionsHolder holder("logReportConfigCopy");
    if (!holder.loadFromFile(path))
        return false;
    for (const auto& key : holder.keys())
        if (kvOptions::isSecretKey(key))
            holder.putValue(key,
                            std::make_shared<kvOptions::zmOptionValue>(kvOptions::ovtText, std::string()));
    std::ostringstream records;
    uint64_t bytes = 0;
    uint32_t count = 0;
    if (!holder.writeToStream(records, bytes, count))
        return false;
    out.clear();
    putLe32(out, kvOptions::optionsFileMagic);
    putLe32(out, kvOptions::optionsFileHeaderLength);
    putLe32(out, count);
    out += records.str();
    return true;
}

bool logReportExporter::writeReport(const progress_t& progress) {
    const zip_int32_t method = flags_ == 0 ? ZIP_CM_STORE : ZIP_CM_DEFLATE;
    const zip_uint32_t level = flags_ == 0 ? 0 : (flags_ == 1 ? 1 : 9);
    memoryZip zip;
    if (!zip.isOpen())
        return false;

    std::set<std::string> usedNames;
    size_t entries = 0;
    const size_t n = files_.size();
    for (size_t k = 1; k <= n; ++k) {
        const std::string& path = files_[k - 1];
        std::string folder;
        logRunGroup_t group;
        if (findGroup_ && findGroup_(path, group)) {
            KVLOGO_V << "Found group: obj = " << static_cast<const void*>(this);
            KVLOGO_V << "  file name = " << path;
            KVLOGO_V << "  run id = " << group.runId;
            // Only the program's run id form may become a folder level.
            if (logFilesSearcher::isProgramRunId(group.runId))
                folder = runFolderName(group);
        }
        if (progress)
            progress(KV_TRANSLATE_NOOP("logReportExporter", "Compress file %1..."),
                     std::to_string(k) + "/" + std::to_string(n));

        const std::string fileName = kvUtils::fileNameOfPath(path);
        if (fileName.empty() || fileName == "." || fileName == "..") {
            KVLOGO_V << "Skipped, no file name: " << path;
            continue;
        }
        const std::string entryName = uniqueEntryName(folder + fileName, usedNames);
        KVLOGO_V << "Write file: obj = " << static_cast<const void*>(this);
        KVLOGO_V << "  file name = " << path;
        KVLOGO_V << "  archive name = " << entryName;
        KVLOGO_V << "  target = " << target_;

        std::string data;
        if (isConfigurationFile(path)) {
            // Never the original bytes: a copy that cannot be made stays empty.
            if (!blankedOptionsCopy(path, data)) {
                KVLOGO_V << "Configuration copy not made: " << path;
                data.clear();
            }
        } else if (!readWholeFile(path, data)) {
            data.clear();
        }
        if (!zip.add(entryName, data, method, level))
            return false;
        ++entries;
    }
    if (!userText_.empty()) {
        if (!zip.add(uniqueEntryName("problem.txt", usedNames), userText_, method, level))
            return false;
        ++entries;
    }
    if (entries == 0)
        return false; // an archive without entries is not written at all
    if (!zip.setComment(headerComment()))
        return false;

    if (progress)
        progress(KV_TRANSLATE_NOOP("logReportExporter", "Writing archive to disk..."), "");
    std::string bytes;
    if (!zip.finish(bytes))
        return false;
    std::ofstream out(target_, std::ios::binary | std::ios::trunc);
    if (!out)
        return false;
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

void logReportExporter::worker() {
    KVLOGO_V << "Starting report worker:  obj = " << static_cast<const void*>(this);
    KVLOGO_V << "  target = " << target_;
    // start sets the flag right after launching us; bounded all the same.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!started_.load() && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    auto task = tasks_.createTask(KV_TR("logReportExporter", "Log report exporter"));
    if (!task || !task->waitRun())
        return;
    task->heartbeat(kvApp::taskElement::working, 60000);

    auto note = std::make_shared<notifications::notificationElement>(notifications_);
    note->setContext(trContext);
    note->setTitle(KV_TRANSLATE_NOOP("logReportExporter", "Exporting data..."));
    note->setText(KV_TRANSLATE_NOOP("logReportExporter", "Compress report data..."));
    note->setKind({0, 5});
    note->setPriority(200);
    note->setVisible(true, true);
    notifications_.add(note);

    const bool written = writeReport([&note](const std::string& text, const std::string& arg) {
        note->setText(text);
        if (!arg.empty())
            note->setTextArg(arg);
    });
    const std::string targetName = kvUtils::fileNameOfPath(target_);
    if (written) {
        note->setTitle(KV_TRANSLATE_NOOP("logReportExporter", "Report data"));
        note->setText(KV_TRANSLATE_NOOP("logReportExporter", "Successfully writen: %1"));
        note->setTextArg(targetName);
        note->setSticky(true);
        note->setTimeout(10);
    } else {
        KVLOGO_V << "Report not written: " << target_;
        note->setSticky(true);
        note->setTimeout(10);
        note->setTitle(KV_TRANSLATE_NOOP("logReportExporter", "Report data"));
        note->setText(KV_TRANSLATE_NOOP("logReportExporter", "Failure, file not written: %1"));
        note->setTextArg(targetName);
    }
}
