#pragma once
// The application the format benchmarks run in: the formats registry and the
// archive the caller gives, in a temporary folder that is its working folder
// while the benchmarks run. Freed memory stays in the process, so the
// per-record figures of big inputs do not count page faults that small ones
// never meet.
#include "application/core/formatServices.h"
#include "application/core/kvApplication.h"
#include "formats/formatsHost.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <malloc.h>
#include <memory>
#include <string>

namespace kvBench {

class benchApplication {
public:
    using archiveFactory_t =
        std::function<std::shared_ptr<kvApp::archiveServices>(kvApp::kvApplication&, const std::string&)>;

    // prepare runs on the application before it runs.
    benchApplication(const std::string& name, archiveFactory_t archive,
                     const std::function<void(kvApp::kvApplication&)>& prepare = {}) {
        constexpr int limit = 1 << 30;
        if (mallopt(M_MMAP_THRESHOLD, limit) != 1 || mallopt(M_TRIM_THRESHOLD, limit) != 1)
            std::fputs("allocator thresholds not set: the per-record figures count page faults\n", stderr);
        std::string pattern = (std::filesystem::temp_directory_path() / (name + "_XXXXXX")).string();
        if (!::mkdtemp(pattern.data()))
            std::abort();
        folder_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(folder_);
        kvApp::kvApplication::startOptions_t options;
        options.endWithoutSessions = false;
        options.formatsFactory = formats::makeFormatsHost;
        options.archiveFactory = std::move(archive);
        app_ = std::make_unique<kvApp::kvApplication>(name, 1, argv_, "bench", options);
        if (prepare)
            prepare(*app_);
        app_->run();
    }
    ~benchApplication() {
        app_.reset();
        std::filesystem::current_path(previous_);
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    benchApplication(const benchApplication&) = delete;
    benchApplication& operator=(const benchApplication&) = delete;

    kvApp::kvApplication& app() { return *app_; }
    const std::filesystem::path& folder() const { return folder_; }
    const formats::formatsFactory& registry() { return formats::formatsHost::of(*app_)->registry(); }

private:
    std::filesystem::path folder_;
    std::filesystem::path previous_;
    char program_[10] = "kestrovin";
    char* argv_[2] = {program_, nullptr};
    std::unique_ptr<kvApp::kvApplication> app_;
};

} // namespace kvBench
