#pragma once
// A running application with as many meteo sessions as asked (no hardware,
// no decoders) and its main window windowed, in a folder of its own that is
// the working folder while it lives.
#include "appCore/kvApplication.h"
#include "bench/benchFolder.h"
#include "meteoSessions/sessionFactory.h"
#include "options/kvOptionsHolder.h"
#include "tests/support/flatGeoid.h"

#include <functional>
#include <memory>
#include <string>

namespace kvBench {

class sessionBenchApplication {
public:
    // configure, when given, sets further application options before the start.
    explicit sessionBenchApplication(int sessions,
                                     const std::function<void(kvOptions::kvOptionsHolder&)>& configure = {}) {
        folder_ = std::make_unique<benchFolder>("kvBenchSessions");
        std::filesystem::create_directories("benchApp");
        // Heights above the geoid, and so pressures, need the grid a station has.
        kvTest::writeFlatGeoid("zmSysData/egm2.5.dat", 30.0);
        kvOptions::kvOptionsHolder holder("app");
        holder.setLLong("app.meteosessions", sessions);
        holder.setBool("gui.windowed.defaultWindow", true, false);
        if (configure)
            configure(holder);
        holder.saveToFile("benchApp/options.cfg");
        kvApp::kvApplication::startOptions_t options;
        options.sessionFactory = meteoSession::makeSessionFactory();
        app_ = std::make_unique<kvApp::kvApplication>("benchApp", 1, argv_, "runId:bench", options);
        app_->run();
    }
    ~sessionBenchApplication() {
        app_.reset();
        folder_.reset();
    }
    sessionBenchApplication(const sessionBenchApplication&) = delete;
    sessionBenchApplication& operator=(const sessionBenchApplication&) = delete;

    kvApp::kvApplication& get() { return *app_; }

private:
    std::unique_ptr<benchFolder> folder_;
    char program_[6] = "bench";
    char* argv_[2] = {program_, nullptr};
    std::unique_ptr<kvApp::kvApplication> app_;
};

} // namespace kvBench
