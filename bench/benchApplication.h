#pragma once
// The application the format benchmarks run in: the formats registry and the
// archive the caller gives, in a temporary folder that is its working folder
// while the benchmarks run. Freed memory stays in the process, so the
// per-record figures of big inputs do not count page faults that small ones
// never meet.
#include "appCore/formatServices.h"
#include "appCore/kvApplication.h"
#include "bench/benchFolder.h"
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

    // prepare runs on the application before it runs; formats: where the
    // formats host is kept (one of its own when not given; an archive made
    // over the same keeper gets its registry).
    benchApplication(const std::string& name, archiveFactory_t archive,
                     const std::function<void(kvApp::kvApplication&)>& prepare = {},
                     std::shared_ptr<formats::formatsHostKeeper> formats = nullptr)
        : formats_(formats ? std::move(formats) : std::make_shared<formats::formatsHostKeeper>()) {
        constexpr int limit = 1 << 30;
        if (mallopt(M_MMAP_THRESHOLD, limit) != 1 || mallopt(M_TRIM_THRESHOLD, limit) != 1)
            std::fputs("allocator thresholds not set: the per-record figures count page faults\n", stderr);
        folder_ = std::make_unique<benchFolder>(name);
        kvApp::kvApplication::startOptions_t options;
        // No session runs here: an application that ends without sessions
        // stops its tasks at once, and the archive's loaders, which wait for
        // the run, would never take a file.
        options.endWithoutSessions = false;
        options.formatsFactory = formats_->factory();
        options.archiveFactory = std::move(archive);
        app_ = std::make_unique<kvApp::kvApplication>(name, 1, argv_, "bench", options);
        if (prepare)
            prepare(*app_);
        app_->run();
    }
    ~benchApplication() {
        app_.reset();
        folder_.reset();
    }
    benchApplication(const benchApplication&) = delete;
    benchApplication& operator=(const benchApplication&) = delete;

    kvApp::kvApplication& app() { return *app_; }
    const std::filesystem::path& folder() const { return folder_->path(); }
    const formats::formatsFactory& registry() { return formats_->host()->registry(); }

private:
    const std::shared_ptr<formats::formatsHostKeeper> formats_;
    std::unique_ptr<benchFolder> folder_;
    char program_[10] = "kestrovin";
    char* argv_[2] = {program_, nullptr};
    std::unique_ptr<kvApp::kvApplication> app_;
};

} // namespace kvBench
